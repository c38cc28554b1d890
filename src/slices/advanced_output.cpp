#include "slices/advanced_output.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "slices/number_text.h"
#include "slices/xml_scanner.h"

namespace fx {
namespace {

constexpr size_t maxPoints = 256;
constexpr size_t maxSlices = 4096;
constexpr float maxCoordinate = 1000000.0f;
constexpr float closingTolerance = 0.001f;

float readFloat(std::string_view text) {
  return static_cast<float>(readDecimalNumber(text));
}

bool isUsable(float v) {
  return std::isfinite(v) && std::fabs(v) < maxCoordinate;
}

// Four points whose third side runs back along the first and whose fourth runs back along the
// second, with a right angle between the first two, all within a tolerance that grows with size.
bool isRectangle(const std::vector<float>& pts) {
  if (pts.size() != 8) return false;
  const float x0 = pts[0], y0 = pts[1], x1 = pts[2], y1 = pts[3];
  const float x2 = pts[4], y2 = pts[5], x3 = pts[6], y3 = pts[7];
  const float d1x = x1 - x0, d1y = y1 - y0;
  const float d2x = x2 - x1, d2y = y2 - y1;
  const float a = std::sqrt(d1x * d1x + d1y * d1y);
  const float b = std::sqrt(d2x * d2x + d2y * d2y);
  if (a < 0.5f || b < 0.5f) return false;
  const float t = (a + b) * 0.01f + 0.5f;
  if (std::fabs(x3 - x2 + d1x) > t || std::fabs(y3 - y2 + d1y) > t) return false;
  if (std::fabs(x0 - x3 + d2x) > t || std::fabs(y0 - y3 + d2y) > t) return false;
  return std::fabs(d1x * d2x + d1y * d2y) <= a * 0.01f * b + 0.5f;
}

bool meansDisabled(std::string_view value) {
  return value.empty() || value == "0" || value == "false" || value == "False";
}

class AdvancedOutputReader final : public XmlConsumer {
 public:
  explicit AdvancedOutputReader(SliceSet& target) : set(target) {}

  bool succeeded() const { return success; }
  int screens() const { return screenCounter; }

  void start(const XmlTag& tag, int depth, std::string_view parent) override {
    const std::string_view name = tag.name;
    if (name == "ScreenSetup") {
      success = true;
      if (const XmlAttribute* a = tag.find("presetFile")) set.presetFile.assign(a->value);
      return;
    }
    if (name == "CurrentCompositionTextureSize") {
      if (const XmlAttribute* a = tag.find("width")) set.compWidth = readFloat(a->value);
      if (const XmlAttribute* a = tag.find("height")) set.compHeight = readFloat(a->value);
      return;
    }
    // The host lists video screens (`Screen`) and fixture screens (`DmxScreen`) side by side;
    // every kind it lists is one entry of its screen list, so each takes the next number.
    if (parent == "screens") {
      ++screenCounter;
      return;
    }
    if (sliceDepth < 0) {
      if (parent == "layers" && screenCounter > 0) beginSlice(name, depth);
      return;
    }
    if (name == "Param" && parent == "Params" && depth == sliceDepth + 2) {
      readParam(tag);
      return;
    }
    if (openList && name == "v") {
      addPoint(tag);
      return;
    }
    if (depth == sliceDepth + 1) {
      if (name == "InputRect") openPointList(rect, rectBeyond, rectMet, tag, depth);
      else if (name == "InputContour") openPointList(contour, contourBeyond, contourMet, tag, depth);
    }
  }

  void end(int depth) override {
    if (openList && depth == listDepth) openList = nullptr;
    if (depth == sliceDepth) endSlice();
  }

 private:
  void beginSlice(std::string_view element, int depth) {
    sliceElement = element;
    sliceDepth = depth;
    sliceName.clear();
    screen = screenCounter;
    enabled = true;
    nameSet = false;
    enabledSet = false;
    rect.clear();
    contour.clear();
    rectBeyond = {};
    contourBeyond = {};
    rectMet = false;
    contourMet = false;
    openList = nullptr;
  }

  void readParam(const XmlTag& tag) {
    const XmlAttribute* paramName = tag.find("name");
    const XmlAttribute* value = tag.find("value");
    if (!value) value = tag.find("default");
    if (!paramName || !value) return;
    if (paramName->value == "Name" && !nameSet) {
      sliceName.assign(value->value);
      nameSet = true;
    } else if (paramName->value == "Enabled" && !enabledSet) {
      enabled = !meansDisabled(value->value);
      enabledSet = true;
    }
  }

  // What a point list held beyond the points it keeps.
  struct PointsBeyond {
    size_t count = 0;     // usable points read, kept or not
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    float lastX = 0.0f, lastY = 0.0f;
  };

  void openPointList(std::vector<float>& list, PointsBeyond& beyond, bool& met, const XmlTag& tag, int depth) {
    if (met) return;  // a second list of the same kind and its points are passed over
    met = true;
    if (tag.kind == XmlTagKind::start) {
      openList = &list;
      openBeyond = &beyond;
      listDepth = depth;
    }
  }

  void addPoint(const XmlTag& tag) {
    const XmlAttribute* xa = tag.find("x");
    const XmlAttribute* ya = tag.find("y");
    if (!xa || !ya) return;
    const float x = readFloat(xa->value);
    const float y = readFloat(ya->value);
    if (!isUsable(x) || !isUsable(y)) return;
    PointsBeyond& b = *openBeyond;
    if (b.count == 0) {
      b.minX = b.maxX = x;
      b.minY = b.maxY = y;
    }
    ++b.count;
    b.minX = std::min(b.minX, x);
    b.maxX = std::max(b.maxX, x);
    b.minY = std::min(b.minY, y);
    b.maxY = std::max(b.maxY, y);
    b.lastX = x;
    b.lastY = y;
    if (openList->size() >= 2 * maxPoints) return;
    openList->push_back(x);
    openList->push_back(y);
  }

  // An outline longer than what is kept becomes the rectangle around all its points: its first
  // points closed by a chord would draw an edge that is not in the file. One point too many that
  // only closes the outline again is no loss.
  static void boundLongOutline(std::vector<float>& outline, const PointsBeyond& b) {
    if (b.count <= maxPoints) return;
    if (b.count == maxPoints + 1 && std::fabs(b.lastX - outline[0]) < closingTolerance &&
        std::fabs(b.lastY - outline[1]) < closingTolerance) {
      return;
    }
    outline.assign({b.minX, b.minY, b.maxX, b.minY, b.maxX, b.maxY, b.minX, b.maxY});
  }

  void endSlice() {
    const bool fromContour = contour.size() >= 6;
    std::vector<float>& outline = fromContour ? contour : rect;
    boundLongOutline(outline, fromContour ? contourBeyond : rectBeyond);
    const size_t n = outline.size();
    if (n >= 8 && std::fabs(outline[n - 2] - outline[0]) < closingTolerance &&
        std::fabs(outline[n - 1] - outline[1]) < closingTolerance) {
      outline.resize(n - 2);
    }
    if (sliceElement != "Mask" && outline.size() >= 6 && set.slices.size() < maxSlices) {
      Slice& s = set.slices.emplace_back();
      if (sliceName.empty()) {
        s.name.reserve(sliceElement.size() + 5);
        s.name.assign(sliceElement);
        s.name.push_back(' ');
        s.name.append(std::to_string(set.slices.size()));
      } else {
        s.name = sliceName;
      }
      s.screen = screen;
      s.enabled = enabled;
      s.isRect = isRectangle(outline);
      s.points.assign(outline.begin(), outline.end());  // exact size; the lists are reused
    }
    sliceDepth = -1;
    sliceElement = {};
    sliceName.clear();
    screen = 0;
    enabled = true;
    rect.clear();
    contour.clear();
    rectBeyond = {};
    contourBeyond = {};
    openList = nullptr;
  }

  SliceSet& set;
  bool success = false;
  int screenCounter = 0;

  int sliceDepth = -1;  // -1: no slice element open
  std::string_view sliceElement;
  std::string sliceName;
  int screen = 0;
  bool enabled = true;
  bool nameSet = false;
  bool enabledSet = false;

  std::vector<float> rect;
  std::vector<float> contour;
  bool rectMet = false;
  bool contourMet = false;
  PointsBeyond rectBeyond;
  PointsBeyond contourBeyond;
  std::vector<float>* openList = nullptr;
  PointsBeyond* openBeyond = nullptr;
  int listDepth = -1;
};

}  // namespace

bool readAdvancedOutput(std::string_view text, SliceSet& set) {
  set = SliceSet{};
  AdvancedOutputReader reader(set);
  XmlTagScanner scanner;
  const bool scanned = scanner.scan(text, reader);
  set.screenCount = reader.screens();
  return scanned && reader.succeeded();
}

namespace {

// Thrown through the scanner to end a cancelled scan; the scanner holds nothing that needs more
// than unwinding.
struct ScanCancelled {};

class CancellableConsumer final : public XmlConsumer {
 public:
  CancellableConsumer(XmlConsumer& target, const std::function<bool()>& check)
      : inner(target), cancelled(check) {}

  void start(const XmlTag& tag, int depth, std::string_view parent) override {
    if (++tags % checkEvery == 0 && cancelled && cancelled()) throw ScanCancelled();
    open = depth + 1;
    inner.start(tag, depth, parent);
  }
  void end(int depth) override {
    open = depth;
    inner.end(depth);
  }
  // Every element opened so far has been closed again.
  bool allClosed() const { return tags > 0 && open == 0; }

 private:
  static constexpr unsigned checkEvery = 4096;
  XmlConsumer& inner;
  const std::function<bool()>& cancelled;
  unsigned tags = 0;
  int open = 0;
};

}  // namespace

bool readAdvancedOutput(std::string_view text, SliceSet& set,
                        const std::function<bool()>& cancelled) {
  if (!cancelled) return readAdvancedOutput(text, set);
  bool complete = false;
  return readAdvancedOutput(text, set, cancelled, complete);
}

bool readAdvancedOutput(std::string_view text, SliceSet& set,
                        const std::function<bool()>& cancelled, bool& complete) {
  complete = false;
  set = SliceSet{};
  AdvancedOutputReader reader(set);
  CancellableConsumer consumer(reader, cancelled);
  XmlTagScanner scanner;
  bool scanned = false;
  try {
    scanned = scanner.scan(text, consumer);
  } catch (const ScanCancelled&) {
    return false;
  }
  set.screenCount = reader.screens();
  complete = consumer.allClosed();
  return scanned && reader.succeeded();
}

}  // namespace fx
