// The presets the watcher benchmarks write: `slices` rectangles side by side in a 1920 by 1080
// composition, saved in place or as a temporary file renamed over the old one.
#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace benchpresets {

inline bool writePreset(const std::filesystem::path& path, int slices) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) return false;
  std::fprintf(f,
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"Bench\">\n"
               "<ScreenSetup name=\"ScreenSetup\">\n<CurrentCompositionTextureSize width=\"1920\" "
               "height=\"1080\"/>\n<screens>\n<Screen name=\"A\" uniqueId=\"1\">\n<layers>\n");
  const int w = 1920 / slices;
  for (int i = 0; i < slices; ++i) {
    std::fprintf(f,
                 "<Slice uniqueId=\"%d\"><Params name=\"Common\"><Param name=\"Name\" T=\"STRING\" value=\"S%d\"/>"
                 "<Param name=\"Enabled\" T=\"BOOL\" value=\"1\"/></Params>\n<InputRect orientation=\"0\">"
                 "<v x=\"%d\" y=\"100\"/><v x=\"%d\" y=\"100\"/><v x=\"%d\" y=\"900\"/><v x=\"%d\" y=\"900\"/>"
                 "</InputRect></Slice>\n",
                 10 + i, i + 1, i * w + 10, (i + 1) * w - 10, (i + 1) * w - 10, i * w + 10);
  }
  std::fprintf(f, "</layers>\n</Screen>\n</screens>\n</ScreenSetup>\n</XmlState>\n");
  return std::fclose(f) == 0;
}

// As many editors save: the whole file beside the old one, then renamed over it (replacing it on
// Windows too, which the C library's rename does not).
inline bool renamePreset(const std::filesystem::path& path, int slices) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  if (!writePreset(temp, slices)) return false;
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

}  // namespace benchpresets
