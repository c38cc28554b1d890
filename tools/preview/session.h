// One preview run: the plug-in library loaded as a host loads it, a headless GL context, the
// input picture as the host's input texture, and frames rendered through plugMain.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue.h"
#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "host/plugin_host.h"
#include "picture.h"

namespace preview {

struct Transport {
  double fps = 30.0;       // frames per second of the written sequence
  double bpm = 120.0;      // host tempo
  double barPhase = 0.0;   // bar phase (0..1) at the first written frame
};

class Session {
 public:
  Session() = default;
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Loads the library and reads its parameters (no GL needed).
  bool load(const std::string& libraryPath, std::string& error);
  const Catalogue& catalogue() const { return params; }

  bool startGl(const Picture& input, std::string& error);
  void setTransport(const Transport& t) { transport = t; }
  const Transport& currentTransport() const { return transport; }

  // True when the settings draw Advanced Output slices (the default mode).
  bool drawsSlices(const std::vector<Assignment>& settings) const {
    return settingOf(settings, slicesIndex, slicesDefault) == advancedOutputItem;
  }

  // True when the settings name a "Preset File" (the host's own files are not read then).
  bool namesPresetFile(const std::vector<Assignment>& settings) const;

  // The slices come from a file that the plug-in reads on a thread of its own. Renders small
  // throw-away frames until the layout is there; answers a note for the user when it did not
  // arrive or when the user's slice selection takes none of it (empty when all is well).
  std::string awaitSlices(const std::vector<Assignment>& settings, int width, int height);

  // Renders frames 0 .. count-1 at the given size with the given settings (later assignments
  // win); `each` gets every frame and may stop the run by answering false.
  bool render(const std::vector<Assignment>& settings, int width, int height, int count,
              const std::function<bool(int, const Picture&)>& each, std::string& error);

  // Ends the plug-in's process-wide life (its slice thread) and drops the GL objects. The library
  // itself stays loaded until the process ends.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;

  struct Instance {
    void* handle = nullptr;
    Clock::time_point lastFrame{};
  };

  bool ensureTarget(kshost::HostFramebuffer& target, int width, int height, std::string& error);
  void apply(const Instance& in, const std::vector<Assignment>& settings, bool withLook) const;
  float settingOf(const std::vector<Assignment>& settings, uint32_t hostIndex, float fallback) const;
  void setSpeeds(const Instance& in, const std::vector<Assignment>& settings, double scale) const;
  bool process(Instance& in, kshost::HostFramebuffer& target, double barPhase);
  bool timedStep(Instance& in, kshost::HostFramebuffer& target, const std::vector<Assignment>& settings,
                 double step, double barPhase);
  double phaseAt(double frames) const;

  std::unique_ptr<kshost::PluginHost> hostOwner = std::make_unique<kshost::PluginHost>();
  kshost::PluginHost& host = *hostOwner;
  Catalogue params;
  kshost::GlContext context;
  kshost::HostTexture input{};
  kshost::HostFramebuffer target;
  kshost::HostFramebuffer warmTarget;
  Transport transport;
  bool loaded = false;

  // Host indices of the parameters the preview itself drives.
  uint32_t slicesIndex = 0;
  uint32_t lookIndex = 0;
  uint32_t screenIndex = 0;
  uint32_t fromIndex = 0;
  uint32_t toIndex = 0;
  uint32_t filterIndex = 0;
  uint32_t presetFileIndex = 0;
  uint32_t cornerAnimationIndex = 0;
  std::vector<uint32_t> speedIndices;
  std::vector<float> speedDefaults;
  float slicesDefault = 0.0f;
  float advancedOutputItem = 0.0f;
  float fullFrameItem = 2.0f;
  float lookDefault = 1.0f;
};

}  // namespace preview
