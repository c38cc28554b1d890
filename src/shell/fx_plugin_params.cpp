// The parameter registry: declaration from the descriptor table, host-side setters and getters,
// display texts, and the effect's typed access by descriptor index.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shell/fx_plugin.h"

namespace fx {

namespace {

std::atomic<bool> rangeAwareHost{false};

// Longest text setTextParam keeps, in bytes; what follows is cut off.
constexpr size_t kMaxTextBytes = 4096;
// Entry c here, entry c of kColorTypes and float c of a descriptor's four in colors describe the
// same component: hue, saturation, brightness, alpha. Reordering one means reordering all three.
constexpr const char* kCompanionSuffixes[4] = {"", "_saturation", "_brightness", "_alpha"};
constexpr uint32_t kColorTypes[4] = {ffgl::kParamHue, ffgl::kParamSaturation, ffgl::kParamBrightness,
                                     ffgl::kParamAlpha};

}  // namespace

namespace {
std::atomic<ffgl::LogFn> hostLog{nullptr};
}  // namespace

void setHostLog(ffgl::LogFn log) { hostLog.store(log, std::memory_order_relaxed); }

// The pointer is loaded once into a local, so the null test and the call use the same function
// even if setHostLog swaps it in between.
void logToHost(const char* line) {
  const ffgl::LogFn log = hostLog.load(std::memory_order_relaxed);
  if (log != nullptr && line != nullptr) log(line);
}

void setRangeAwareHost() { rangeAwareHost.store(true, std::memory_order_relaxed); }
bool isRangeAwareHost() { return rangeAwareHost.load(std::memory_order_relaxed); }

// A null table or a count below one leaves zero descriptors, so the loops and index checks have
// nothing to reach. The sizes below use descCount, not count, which works because the class
// declares descCount ahead of the vectors and members initialise in declaration order. eventCounts
// gets its final size here: a vector of atomics cannot grow later, as atomics can't be moved.
FxPlugin::FxPlugin(const ParamDesc* table, int32_t count)
    : descTable(table),
      descCount(count > 0 && table ? count : 0),
      firstHostIndex(static_cast<size_t>(descCount), 0),
      values(static_cast<size_t>(descCount), 0.0f),
      colors(static_cast<size_t>(descCount) * 4, 0.0f),
      texts(static_cast<size_t>(descCount)),
      eventCounts(static_cast<size_t>(descCount)),
      eventsSeen(static_cast<size_t>(descCount), 0) {
  setMinInputs(1);
  setMaxInputs(1);
  declareParameters();
}

FxPlugin::~FxPlugin() = default;

// Hands out host indexes in table order, with one hostMap entry for each index taken, so
// hostMap.size() is the bound the host-facing methods check against. A colour takes four indexes
// and the other known kinds one: Float, Color, Bool become 0, 1 to 4 and 5, and firstHostIndex
// reads 0, 1, 5.
void FxPlugin::declareParameters() {
  uint32_t e = 0;
  for (int32_t i = 0; i < descCount; ++i) {
    const ParamDesc& d = desc(i);
    const size_t si = static_cast<size_t>(i);
    const uint32_t first = e;
    firstHostIndex[si] = static_cast<int32_t>(e);
    switch (static_cast<ParamKind>(d.kind)) {
      case ParamKind::Float:
      case ParamKind::Integer:
        values[si] = d.defaultValue;
        declareParam(e, d.name, d.kind == static_cast<int32_t>(ParamKind::Float) ? ffgl::kParamStandard
                                                                                 : ffgl::kParamInteger,
                     d.defaultValue);
        setParamRange(e, d.minValue, d.maxValue);
        hostMap.push_back({i, 0});
        ++e;
        break;
      case ParamKind::Bool:
        values[si] = d.defaultValue;
        declareParam(e, d.name, ffgl::kParamBoolean, d.defaultValue > 0.5f ? 1.0f : 0.0f);
        hostMap.push_back({i, 0});
        ++e;
        break;
      case ParamKind::Option: {
        // Every '|' and the end close an item, so "A||B" has an empty middle item and an empty
        // list one empty item.
        const char* list = d.text ? d.text : "";
        uint32_t items = 1;
        for (const char* c = list; *c; ++c) items += *c == '|' ? 1u : 0u;
        values[si] = d.defaultValue;
        declareOptionParam(e, d.name, items, d.defaultValue);
        const char* start = list;
        uint32_t j = 0;
        // The loop has no end condition because the terminator must still close the last item
        // before the break. For "Off|On" the bar at offset 3 emits item 0 "Off" and moves start to
        // 4, then the terminator emits item 1 "On". An item's value is its position, which is what
        // values holds for an option.
        for (const char* c = list;; ++c) {
          if (*c == '|' || *c == '\0') {
            std::string item(start, static_cast<size_t>(c - start));
            setOptionElement(e, j, item.c_str(), static_cast<float>(j));
            ++j;
            if (*c == '\0') break;
            start = c + 1;
          }
        }
        hostMap.push_back({i, 0});
        ++e;
        break;
      }
      case ParamKind::Event:
        declareParam(e, d.name, ffgl::kParamEvent, 0.0f);
        hostMap.push_back({i, 0});
        ++e;
        break;
      case ParamKind::Text:
        texts[si] = d.text ? d.text : "";
        declareTextParam(e, d.name, ffgl::kParamText, texts[si].c_str());
        hostMap.push_back({i, 0});
        ++e;
        break;
      case ParamKind::Color: {
        // Colours are stored as HSV because the host edits those components one by one; paramColor
        // converts back when the effect reads.
        const Hsv hsv = rgbToHsv(d.color);
        colors[si * 4 + 0] = hsv.h;
        colors[si * 4 + 1] = hsv.s;
        colors[si * 4 + 2] = hsv.v;
        colors[si * 4 + 3] = 1.0f;
        const std::string stem = d.name ? d.name : "";
        for (int32_t c = 0; c < 4; ++c) {
          const std::string name = stem + kCompanionSuffixes[c];
          declareParam(e, name.c_str(), kColorTypes[c], colors[si * 4 + static_cast<size_t>(c)]);
          hostMap.push_back({i, c});
          ++e;
        }
        break;
      }
      case ParamKind::File:
        // For a file the descriptor's text is the extension filter, not a default, so the path
        // starts out empty.
        declareTextParam(e, d.name, ffgl::kParamFile, "");
        setFileExtensions(e, d.text ? std::vector<std::string>{d.text} : std::vector<std::string>{});
        hostMap.push_back({i, 0});
        ++e;
        break;
      default:
        // An unknown kind declares nothing and takes no host index.
        break;
    }
    if (d.group && d.group[0] != '\0') {
      // Covers each index this descriptor took, so the four parts of a colour stay in one group.
      for (uint32_t h = first; h < e; ++h) setParamGroup(h, d.group);
    }
  }
}

uint32_t FxPlugin::setFloatParam(uint32_t index, float x) {
  if (index >= hostMap.size()) return ffgl::FF_FAIL;
  // NaN and infinities are refused before they can reach the stored values.
  if (!std::isfinite(x)) return ffgl::FF_FAIL;
  const HostSlot slot = hostMap[index];
  const size_t i = static_cast<size_t>(slot.descriptor);
  const ParamDesc& d = desc(slot.descriptor);
  switch (static_cast<ParamKind>(d.kind)) {
    case ParamKind::Float:
    case ParamKind::Integer: {
      double v = x;
      // A host that never asked for a range sends 0..1, which is stretched to real units here.
      // With a range of 10 to 20, 0.25 becomes 12.5, and an Integer then rounds that up to 13.
      if (!isRangeAwareHost()) {
        v = std::fmin(std::fmax(v, 0.0), 1.0);
        v = d.minValue + v * (static_cast<double>(d.maxValue) - d.minValue);
      }
      // A range-aware host skips the scaling above, so this clamp is what holds its values inside
      // the range.
      v = std::fmin(std::fmax(v, static_cast<double>(d.minValue)), static_cast<double>(d.maxValue));
      if (d.kind == static_cast<int32_t>(ParamKind::Integer)) v = std::floor(v + 0.5);
      values[i] = static_cast<float>(v);
      return ffgl::kSuccess;
    }
    case ParamKind::Bool:
      values[i] = x > 0.5f ? 1.0f : 0.0f;
      return ffgl::kSuccess;
    case ParamKind::Option:
      // Rounds to the nearest item, so 1.6 selects item 2; zero and below select item 0.
      values[i] = x > 0.0f ? std::trunc(x + 0.5f) : 0.0f;
      return ffgl::kSuccess;
    case ParamKind::Event:
      // Counts only the rise past 0.5, so a host that repeats 1 while a button is held triggers
      // once; 1, 1, 0, 1 counts two. The test needs the previous value and must come before the
      // store below.
      if (x > 0.5f && values[i] <= 0.5f) eventCounts[i].fetch_add(1, std::memory_order_relaxed);
      values[i] = x;
      return ffgl::kSuccess;
    case ParamKind::Color:
      colors[i * 4 + static_cast<size_t>(slot.component)] = std::fmin(std::fmax(x, 0.0f), 1.0f);
      return ffgl::kSuccess;
    default:
      return ffgl::FF_FAIL;
  }
}

float FxPlugin::getFloatParam(uint32_t index) {
  if (index >= hostMap.size()) return 0.0f;
  const HostSlot slot = hostMap[index];
  const size_t i = static_cast<size_t>(slot.descriptor);
  const ParamDesc& d = desc(slot.descriptor);
  const ParamKind kind = static_cast<ParamKind>(d.kind);
  if (kind == ParamKind::Color) return colors[i * 4 + static_cast<size_t>(slot.component)];
  // The inverse of the scaling in setFloatParam: 13 in a range of 10 to 20 reads back as 0.3. A
  // range with no width would divide by zero, so its stored value is returned as it is.
  if ((kind == ParamKind::Float || kind == ParamKind::Integer) && !isRangeAwareHost() &&
      d.maxValue > d.minValue) {
    return (values[i] - d.minValue) / (d.maxValue - d.minValue);
  }
  return values[i];
}

uint32_t FxPlugin::setTextParam(uint32_t index, const char* text) {
  if (index >= hostMap.size()) return ffgl::FF_FAIL;
  const char* t = text ? text : "";
  const size_t n = strnlen(t, kMaxTextBytes);
  std::lock_guard<std::mutex> lock(textLock);
  texts[static_cast<size_t>(hostMap[index].descriptor)].assign(t, n);
  return ffgl::kSuccess;
}

const char* FxPlugin::getTextParam(uint32_t index) {
  if (index >= hostMap.size()) return "";
  std::lock_guard<std::mutex> lock(textLock);
  return texts[static_cast<size_t>(hostMap[index].descriptor)].c_str();
}

// Numbers are shown in real units, whichever scale the host uses. They share one buffer per
// instance, so the next numeric display overwrites the text returned before.
const char* FxPlugin::paramDisplay(uint32_t index) {
  if (index >= hostMap.size()) return "";
  const HostSlot slot = hostMap[index];
  const size_t i = static_cast<size_t>(slot.descriptor);
  switch (static_cast<ParamKind>(desc(slot.descriptor).kind)) {
    case ParamKind::Text:
    case ParamKind::File:
      return getTextParam(index);
    case ParamKind::Color:
      std::snprintf(displayBuffer, sizeof displayBuffer, "%.2f",
                    static_cast<double>(colors[i * 4 + static_cast<size_t>(slot.component)]));
      return displayBuffer;
    case ParamKind::Float:
      std::snprintf(displayBuffer, sizeof displayBuffer, "%.2f", static_cast<double>(values[i]));
      return displayBuffer;
    default:
      std::snprintf(displayBuffer, sizeof displayBuffer, "%d", static_cast<int>(floorHalfUpToInt(values[i])));
      return displayBuffer;
  }
}

Rgba FxPlugin::paramColor(int32_t i) const {
  const size_t b = static_cast<size_t>(i) * 4;
  return hsvToRgb(colors[b], colors[b + 1], colors[b + 2], colors[b + 3]);
}

std::string FxPlugin::paramText(int32_t i) const {
  std::lock_guard<std::mutex> lock(textLock);
  return texts[static_cast<size_t>(i)];
}

void FxPlugin::copyParamText(int32_t i, std::string& out) const {
  std::lock_guard<std::mutex> lock(textLock);
  out.assign(texts[static_cast<size_t>(i)]);
}

// Reports that something was triggered since the last call, not how often: with a count of 3 and 1
// seen it returns true once, then false. Reading marks the event as seen, so a second reader in
// the same frame misses it. The count is loaded once, which leaves a trigger arriving meanwhile
// for the next call.
bool FxPlugin::consumeEvent(int32_t i) {
  const size_t si = static_cast<size_t>(i);
  const int32_t count = eventCounts[si].load(std::memory_order_relaxed);
  if (count == eventsSeen[si]) return false;
  eventsSeen[si] = count;
  return true;
}

// Takes real units and stores them without the clamping or rounding of setFloatParam, so the
// caller must pass a value that fits the range. The value is stored before the event is raised, so
// a host that reads back on it finds the new one.
void FxPlugin::setParamValue(int32_t i, float v) {
  values[static_cast<size_t>(i)] = v;
  raiseParamEvent(static_cast<uint32_t>(firstHostIndex[static_cast<size_t>(i)]), ffgl::kEventValue);
}

void FxPlugin::setParamColor(int32_t i, uint32_t rgb) {
  const Hsv hsv = rgbToHsv(rgb);
  const size_t b = static_cast<size_t>(i) * 4;
  colors[b] = hsv.h;
  colors[b + 1] = hsv.s;
  colors[b + 2] = hsv.v;
  const uint32_t first = static_cast<uint32_t>(firstHostIndex[static_cast<size_t>(i)]);
  // Alpha is left as it was, so only the first three of the four host indexes are announced.
  for (uint32_t c = 0; c < 3; ++c) raiseParamEvent(first + c, ffgl::kEventValue);
}

}  // namespace fx
