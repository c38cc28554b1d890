/*
 * Builds preset texts from a fixed head, a run of numbered slices and a fixed tail. Both public
 * functions count slices from 0 through the same helper, so equal arguments give equal text.
 */
#include "robust_support.h"

namespace ksrobust {

namespace {

void appendSlice(std::string& text, const std::string& name, int index) {
  // A grid of 32 columns and 16 rows that stays inside 1920 x 1080. Index 33 is column 1, row 1: x
  // 68 to 118, y 76 to 136. Index 512 wraps onto the rectangle of index 0.
  const int column = index % 32;
  const int row = index / 32 % 16;
  const std::string x0 = std::to_string(10 + column * 58), x1 = std::to_string(60 + column * 58);
  const std::string y0 = std::to_string(10 + row * 66), y1 = std::to_string(70 + row * 66);
  text += "<Slice uniqueId=\"" + std::to_string(index + 1) +
          "\"><Params name=\"Common\"><Param name=\"Name\" value=\"" + name +
          "\"/><Param name=\"Enabled\" value=\"1\"/></Params><InputRect><v x=\"" + x0 + "\" y=\"" + y0 +
          "\"/><v x=\"" + x1 + "\" y=\"" + y0 + "\"/><v x=\"" + x1 + "\" y=\"" + y1 + "\"/><v x=\"" + x0 +
          "\" y=\"" + y1 + "\"/></InputRect></Slice>\n";
}

const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"robust\"><ScreenSetup name=\"ScreenSetup\">"
    "<CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/><screens><Screen name=\"One\"><layers>\n";
const char kTail[] = "</layers></Screen></screens></ScreenSetup></XmlState>\n";

}  // namespace

std::string presetXml(const std::string& stem, int slices) {
  std::string text = kHead;
  for (int i = 0; i < slices; ++i) appendSlice(text, stem + std::to_string(i), i);
  return text + kTail;
}

std::string largePresetXml(const std::string& stem, size_t bytes) {
  std::string text = kHead;
  text.reserve(bytes + 4096);
  // The size is tested before each slice, so the last one may pass `bytes`; the tail comes on top.
  for (int i = 0; text.size() < bytes; ++i) appendSlice(text, stem + std::to_string(i), i);
  return text + kTail;
}

}  // namespace ksrobust
