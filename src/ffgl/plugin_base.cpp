/*
 * Stores what the host may ask about parameters and the settings it hands to an instance.
 * Declaring a parameter creates its entry; the later setters refine an existing one and ignore an
 * index that has none, so declaration comes first. Changes are gathered as flags in each entry
 * until takePendingEvents reports and clears them. The instance methods below are plain default
 * handlers that record what they are given or do nothing.
 */
#include "ffgl/plugin_base.h"

#include <utility>

namespace ffgl {

// Grows the list to reach the index, so declaring index 5 first creates six entries, five of them
// with default values. Growing can move the entries, so a reference from here holds only until the
// next growth.
ParamDecl& CFFGLPluginManager::slot(uint32_t index) {
  if (index >= params.size()) params.resize(static_cast<size_t>(index) + 1);
  return params[index];
}

void CFFGLPluginManager::declareParam(uint32_t index, const char* name, uint32_t type, float defaultValue) {
  ParamDecl& p = slot(index);
  p.name = name ? name : "";
  p.type = type;
  p.defaultValue = defaultValue;
}

void CFFGLPluginManager::declareTextParam(uint32_t index, const char* name, uint32_t type,
                                          const char* defaultText) {
  ParamDecl& p = slot(index);
  p.name = name ? name : "";
  p.type = type;
  p.defaultText = defaultText ? defaultText : "";
}

void CFFGLPluginManager::declareOptionParam(uint32_t index, const char* name, uint32_t elementCount,
                                            float defaultValue) {
  declareParam(index, name, kParamOption, defaultValue);
  // Safe to index because declareParam has just made the entry. The blank elements fix the count
  // that setOptionElement checks against.
  params[index].elements.assign(elementCount, ParamElement{});
}

void CFFGLPluginManager::setOptionElement(uint32_t index, uint32_t element, const char* name, float value) {
  if (index >= params.size() || element >= params[index].elements.size()) return;
  params[index].elements[element].name = name ? name : "";
  params[index].elements[element].value = value;
}

void CFFGLPluginManager::setParamRange(uint32_t index, float min, float max) {
  if (index >= params.size()) return;
  params[index].rangeMin = min;
  params[index].rangeMax = max;
}

void CFFGLPluginManager::setParamGroup(uint32_t index, const char* group) {
  if (index >= params.size()) return;
  params[index].group = group ? group : "";
}

void CFFGLPluginManager::setFileExtensions(uint32_t index, std::vector<std::string> extensions) {
  if (index >= params.size()) return;
  params[index].fileExtensions = std::move(extensions);
}

// Unlike the declaration setters, this reports a bad index, and it leaves the element's name
// alone.
bool CFFGLPluginManager::setElementValue(uint32_t index, uint32_t element, float value) {
  if (index >= params.size() || element >= params[index].elements.size()) return false;
  params[index].elements[element].value = value;
  return true;
}

void CFFGLPluginManager::raiseParamEvent(uint32_t index, uint64_t flags) {
  // Flags are merged, so a parameter raised twice before a query still counts as one event.
  if (index < params.size()) params[index].pendingEvents |= flags;
}

uint32_t CFFGLPluginManager::pendingEventCount() const {
  uint32_t n = 0;
  for (const ParamDecl& p : params) n += p.pendingEvents != 0 ? 1u : 0u;
  return n;
}

uint32_t CFFGLPluginManager::takePendingEvents(ParamEvent* out, uint32_t capacity) {
  uint32_t written = 0;
  // Stops when the buffer is full and leaves the rest pending: with three events and room for two,
  // the third comes out on the next call.
  for (uint32_t i = 0; i < params.size() && written < capacity; ++i) {
    if (params[i].pendingEvents == 0) continue;
    out[written].index = i;
    out[written].flags = params[i].pendingEvents;
    params[i].pendingEvents = 0;
    ++written;
  }
  return written;
}

uint32_t CFFGLPlugin::setTime(double time) {
  hostTime = time;
  return kSuccess;
}

void CFFGLPlugin::setBeatInfo(float newBpm, float newBarPhase) {
  bpm = newBpm;
  barPhase = newBarPhase;
}

void CFFGLPlugin::setHostInfo(const char* name, const char* version) {
  hostName = name ? name : "";
  hostVersion = version ? version : "";
}

void CFFGLPlugin::setSampleRate(uint32_t rate) { sampleRate = rate; }

// Input 0 is the one input reported as in use; other indices are answered with failure.
uint32_t CFFGLPlugin::inputStatus(uint32_t input) { return input == 0 ? 1u : FF_FAIL; }

void CFFGLPlugin::connect() {}

void CFFGLPlugin::disconnect() {}

void CFFGLPlugin::resize(const Viewport* viewport) {
  // A null viewport keeps the previous size.
  if (viewport) lastViewport = *viewport;
}

}  // namespace ffgl
