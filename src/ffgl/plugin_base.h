// The small framework a host ABI layer supplies: a store of parameter declarations
// (CFFGLPluginManager) and the instance base class with its virtual slots (CFFGLPlugin).
// The dispatch of function codes onto these lives in the shell's entry point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ffgl/ffgl_abi.h"

namespace ffgl {

struct ParamElement {
  std::string name;
  float value = 0.0f;
};

// Everything the host can learn about one parameter before it has an instance.
struct ParamDecl {
  std::string name;
  uint32_t type = kParamStandard;
  float defaultValue = 0.0f;
  std::string defaultText;
  float rangeMin = 0.0f;
  float rangeMax = 1.0f;
  std::vector<ParamElement> elements;
  std::string group;
  std::string displayName;
  std::vector<std::string> fileExtensions;
  uint64_t pendingEvents = 0;
};

// Parameter declarations and instance settings. Not polymorphic, so that CFFGLPlugin's virtual
// slots start right after its destructors.
class CFFGLPluginManager {
 public:
  uint32_t paramCount() const { return static_cast<uint32_t>(params.size()); }
  bool hasParam(uint32_t index) const { return index < params.size(); }
  const ParamDecl* param(uint32_t index) const { return hasParam(index) ? &params[index] : nullptr; }

  // Declaration operations used while an instance is constructed.
  void declareParam(uint32_t index, const char* name, uint32_t type, float defaultValue);
  void declareTextParam(uint32_t index, const char* name, uint32_t type, const char* defaultText);
  void declareOptionParam(uint32_t index, const char* name, uint32_t elementCount, float defaultValue);
  void setOptionElement(uint32_t index, uint32_t element, const char* name, float value);
  void setParamRange(uint32_t index, float min, float max);
  void setParamGroup(uint32_t index, const char* group);
  void setFileExtensions(uint32_t index, std::vector<std::string> extensions);

  // Host-driven changes of a declaration.
  bool setElementValue(uint32_t index, uint32_t element, float value);

  // Pending parameter events, reported and cleared through the parameter events query.
  void raiseParamEvent(uint32_t index, uint64_t flags);
  uint32_t pendingEventCount() const;
  // Writes at most `capacity` pending events in host index order and clears them; answers how many.
  uint32_t takePendingEvents(ParamEvent* out, uint32_t capacity);

  void setMinInputs(uint32_t n) { minInputs = n; }
  void setMaxInputs(uint32_t n) { maxInputs = n; }
  uint32_t minInputCount() const { return minInputs; }
  uint32_t maxInputCount() const { return maxInputs; }
  // Every instance takes the host's time.
  bool isTimeSupported() const { return true; }

 private:
  ParamDecl& slot(uint32_t index);

  std::vector<ParamDecl> params;
  uint32_t minInputs = 0;
  uint32_t maxInputs = 0;
};

// One instance as the host sees it. The virtual slots after the two destructor slots are, in
// order: GL initialisation, GL release, parameter display, set float, set text, get float,
// get text, process, set time, set beat, set host information, set sample rate, input status,
// connect, disconnect, resize.
class CFFGLPlugin : public CFFGLPluginManager {
 public:
  CFFGLPlugin() = default;
  CFFGLPlugin(const CFFGLPlugin&) = delete;
  CFFGLPlugin& operator=(const CFFGLPlugin&) = delete;
  virtual ~CFFGLPlugin() = default;

  virtual uint32_t initGL(const Viewport* viewport) = 0;
  virtual uint32_t deInitGL() = 0;
  virtual const char* paramDisplay(uint32_t index) = 0;
  virtual uint32_t setFloatParam(uint32_t index, float value) = 0;
  virtual uint32_t setTextParam(uint32_t index, const char* text) = 0;
  virtual float getFloatParam(uint32_t index) = 0;
  virtual const char* getTextParam(uint32_t index) = 0;
  virtual uint32_t processOpenGL(const ProcessOpenGLRecord* record) = 0;
  virtual uint32_t setTime(double time);
  virtual void setBeatInfo(float bpm, float barPhase);
  virtual void setHostInfo(const char* name, const char* version);
  virtual void setSampleRate(uint32_t rate);
  virtual uint32_t inputStatus(uint32_t input);
  virtual void connect();
  virtual void disconnect();
  virtual void resize(const Viewport* viewport);

  bool connected = false;
  Viewport lastViewport{0, 0, 0, 0};
  double hostTime = 0.0;
  float bpm = 120.0f;
  float barPhase = 0.0f;
  std::string hostName;
  std::string hostVersion;
  uint32_t sampleRate = 0;
};

}  // namespace ffgl
