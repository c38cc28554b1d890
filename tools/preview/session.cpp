#include "session.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace preview {

namespace {

// The plug-in takes each frame's time step from its own monotonic wall clock and clamps it to
// 0.1 s, so a host cannot simply tell it "1/30 s has passed". The preview gets exact animation
// time anyway: a frame that moves the clocks runs a measured interval (at least the wanted step,
// well below the clamp) after the previous frame of the same instance, and for that frame the
// speed parameters ("Stripe Speed", "Spoke Rotation", "Animation Speed", "Marquee Speed") are
// scaled by wanted step / measured interval. Frames that must not move anything (warm-up, look priming,
// restarts of the plug-in's step after a long pause) run with the speeds at 0. Frame periods
// longer than kMaxStep are split into several such steps. The beat comes from the bar phase the
// preview sends as a host, which the plug-in follows exactly.
constexpr double kMaxStep = 0.05;   // animation time advanced by one paced frame
constexpr double kMaxGap = 0.09;    // longest measured step used; the plug-in clamps at 0.1 s
constexpr double kSliceWait = 3.0;  // seconds to wait for the slice layout
constexpr int kWarmSize = 256;      // longest side of the throw-away warm-up frames

// Plug-in hosts whose library stays loaded until the process ends (see Session::finish).
kshost::PluginHost* keptLoaded = nullptr;

double fraction(double x) { return x - std::floor(x); }

double secondsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

bool hasSetting(const std::vector<Assignment>& settings, uint32_t hostIndex) {
  return std::any_of(settings.begin(), settings.end(), [&](const Assignment& a) { return a.hostIndex == hostIndex; });
}

float itemOf(const Parameter& p, const char* name, float fallback) {
  for (size_t j = 0; j < p.items.size(); ++j) {
    if (p.items[j] == name) return static_cast<float>(j);
  }
  return fallback;
}

}  // namespace

Session::~Session() { finish(); }

bool Session::load(const std::string& libraryPath, std::string& error) {
  std::string reason;
  if (!host.load(libraryPath, &reason)) {
    error = "cannot load the plug-in " + libraryPath + ": " + reason;
    return false;
  }
  loaded = true;
  if (host.initialise() != ffgl::kSuccess) {
    error = "the plug-in failed to initialise (code 34)";
    return false;
  }
  if (!params.read(host, error)) return false;

  const Parameter* p = nullptr;
  if ((p = params.require("Slices", error)) == nullptr) return false;
  slicesIndex = p->hostIndex;
  slicesDefault = p->defaultValue;
  advancedOutputItem = itemOf(*p, "Advanced Output", 0.0f);
  fullFrameItem = itemOf(*p, "Full Frame", 2.0f);
  if ((p = params.require("Look", error)) == nullptr) return false;
  lookIndex = p->hostIndex;
  lookDefault = p->defaultValue;
  if ((p = params.require("Screen", error)) == nullptr) return false;
  screenIndex = p->hostIndex;
  if ((p = params.require("Slice From", error)) == nullptr) return false;
  fromIndex = p->hostIndex;
  if ((p = params.require("Slice To", error)) == nullptr) return false;
  toIndex = p->hostIndex;
  if ((p = params.require("Name Filter", error)) == nullptr) return false;
  filterIndex = p->hostIndex;
  if ((p = params.require("Preset File", error)) == nullptr) return false;
  presetFileIndex = p->hostIndex;
  if ((p = params.require("Corner Animation", error)) == nullptr) return false;
  cornerAnimationIndex = p->hostIndex;
  for (const char* name : {"Stripe Speed", "Spoke Rotation", "Animation Speed", "Marquee Speed"}) {
    if ((p = params.require(name, error)) == nullptr) return false;
    speedIndices.push_back(p->hostIndex);
    speedDefaults.push_back(p->defaultValue);
  }
  return true;
}

bool Session::startGl(const Picture& picture, std::string& error) {
  std::string reason;
  if (!context.create(4, 1, &reason)) {
    error = "no OpenGL 4.1 core context: " + reason;
    return false;
  }
  const std::vector<uint8_t> rows = toBottomUpRows(picture);
  input = kshost::createTexture(rows.data(), static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height));
  if (input.id == 0) {
    error = "cannot create the input texture";
    return false;
  }
  return true;
}

bool Session::ensureTarget(kshost::HostFramebuffer& fb, int width, int height, std::string& error) {
  if (fb.fbo != 0 && fb.width == width && fb.height == height) return true;
  fb.release();
  if (!fb.create(width, height)) {
    error = "cannot create a " + std::to_string(width) + "x" + std::to_string(height) + " framebuffer";
    return false;
  }
  return true;
}

void Session::apply(const Instance& in, const std::vector<Assignment>& settings, bool withLook) const {
  for (const Assignment& a : settings) {
    if (!withLook && a.hostIndex == lookIndex) continue;
    if (a.isText) {
      host.setParameterText(in.handle, a.hostIndex, a.text.c_str());
    } else {
      host.setParameter(in.handle, a.hostIndex, a.value);
    }
  }
}

float Session::settingOf(const std::vector<Assignment>& settings, uint32_t hostIndex, float fallback) const {
  for (auto a = settings.rbegin(); a != settings.rend(); ++a) {
    if (a->hostIndex == hostIndex && !a->isText) return a->value;
  }
  return fallback;
}

bool Session::namesPresetFile(const std::vector<Assignment>& settings) const {
  for (auto a = settings.rbegin(); a != settings.rend(); ++a) {
    if (a->hostIndex == presetFileIndex) return !a->text.empty();
  }
  return false;
}

void Session::setSpeeds(const Instance& in, const std::vector<Assignment>& settings, double scale) const {
  for (size_t i = 0; i < speedIndices.size(); ++i) {
    const double speed = settingOf(settings, speedIndices[i], speedDefaults[i]);
    host.setParameter(in.handle, speedIndices[i], static_cast<float>(speed * scale));
  }
}

double Session::phaseAt(double frames) const {
  return fraction(transport.barPhase + frames / transport.fps * transport.bpm / 240.0);
}

bool Session::process(Instance& in, kshost::HostFramebuffer& fb, double barPhase) {
  host.setBeat(in.handle, static_cast<float>(transport.bpm), static_cast<float>(barPhase));
  fb.bind();
  in.lastFrame = Clock::now();
  return host.processFrame(in.handle, &input, fb.fbo) == ffgl::kSuccess;
}

bool Session::timedStep(Instance& in, kshost::HostFramebuffer& fb, const std::vector<Assignment>& settings,
                        double step, double barPhase) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (secondsBetween(in.lastFrame, Clock::now()) > kMaxGap - step) {
      // Too long since the last frame (reading back and writing files take time): a frame with
      // the speeds at 0 restarts the plug-in's step without moving anything.
      setSpeeds(in, settings, 0.0);
      if (!process(in, fb, barPhase)) return false;
    }
    std::this_thread::sleep_until(in.lastFrame + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(step)));
    const double measured = secondsBetween(in.lastFrame, Clock::now());
    if (measured > kMaxGap) continue;  // the machine was busy; try again
    setSpeeds(in, settings, step / measured);
    return process(in, fb, barPhase);
  }
  return false;
}

std::string Session::awaitSlices(const std::vector<Assignment>& settings, int width, int height) {
  // The plug-in's slice store reads the preset file on a watcher thread of its own, which the
  // first frame of the first instance starts; until that thread has published the layout, every
  // instance draws its full-frame fallback. So a small throw-away instance renders the full frame
  // once as a reference, then Advanced Output frames until its picture differs from that (the
  // layout has arrived, and being process-wide it is there for the real instances from their
  // first frame) or the wait is over. All clocks stand still meanwhile.
  const double fit = std::min(1.0, static_cast<double>(kWarmSize) / std::max(width, height));
  const int w = std::max(16, static_cast<int>(std::lround(width * fit)));
  const int h = std::max(16, static_cast<int>(std::lround(height * fit)));
  std::string error;
  if (!ensureTarget(warmTarget, w, h, error)) return error;
  Instance in;
  in.handle = host.instantiate(ffgl::Viewport{0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)});
  if (in.handle == nullptr) return "the plug-in refused an instance (code 18)";

  const auto still = [&] {
    apply(in, settings, false);
    setSpeeds(in, settings, 0.0);
    host.setParameter(in.handle, cornerAnimationIndex, 0.0f);
  };
  still();
  host.setParameter(in.handle, slicesIndex, fullFrameItem);
  process(in, warmTarget, transport.barPhase);
  const std::vector<uint8_t> fallback = warmTarget.readPixels();

  host.setParameter(in.handle, slicesIndex, advancedOutputItem);
  host.setParameter(in.handle, screenIndex, 0.0f);
  host.setParameter(in.handle, fromIndex, 0.0f);
  host.setParameter(in.handle, toIndex, 0.0f);
  host.setParameterText(in.handle, filterIndex, "");
  const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kSliceWait));
  bool arrived = false;
  while (!arrived) {
    process(in, warmTarget, transport.barPhase);
    arrived = warmTarget.readPixels() != fallback;
    if (arrived || Clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  std::string note;
  if (arrived) {
    still();
    host.setParameter(in.handle, slicesIndex, advancedOutputItem);
    process(in, warmTarget, transport.barPhase);
    if (warmTarget.readPixels() == fallback) {
      note = "the slice selection (Screen, Slice From, Slice To, Name Filter) takes none of the layout's slices, "
             "so the effect draws the full frame";
    }
  } else {
    note = "no slices arrived within " + formatNumber(static_cast<float>(kSliceWait)) +
           " s, so the effect draws the full frame: the Advanced Output file was not found or is not one, "
           "it has no enabled slice with an outline, or its slices cover the whole composition";
  }
  host.deinstantiate(in.handle);
  return note;
}

bool Session::render(const std::vector<Assignment>& settings, int width, int height, int count,
                     const std::function<bool(int, const Picture&)>& each, std::string& error) {
  if (!ensureTarget(target, width, height, error)) return false;
  Instance in;
  in.handle = host.instantiate(ffgl::Viewport{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
  if (in.handle == nullptr) {
    error = "the plug-in refused an instance (code 18)";
    return false;
  }

  // A look applies only when "Look" changes after the instance's first frame (a host restoring a
  // saved composition must not have it applied over the saved values). So a chosen look is set
  // after a first frame at "Custom", and then the user's other settings go on top of it, as if
  // they had been edited after choosing the look.
  const float look = settingOf(settings, lookIndex, lookDefault);
  const bool chooseLook = hasSetting(settings, lookIndex) && std::lround(look) > 0;
  apply(in, settings, !chooseLook);
  if (chooseLook) host.setParameter(in.handle, lookIndex, 0.0f);
  setSpeeds(in, settings, 0.0);
  // Priming frames run at another bar phase, so the first real frame moves the phase and the
  // plug-in takes its beat from the phase rather than from its free-running clock.
  const double primingPhase = fraction(transport.barPhase + 0.25);
  bool ok = process(in, target, primingPhase);
  if (ok && chooseLook) {
    host.setParameter(in.handle, lookIndex, look);
    ok = process(in, target, primingPhase);
    apply(in, settings, false);
    setSpeeds(in, settings, 0.0);
  }
  ok = ok && process(in, target, phaseAt(0.0));

  const double period = 1.0 / transport.fps;
  const int steps = std::max(1, static_cast<int>(std::ceil(period / kMaxStep - 1e-9)));
  bool stopped = false;
  for (int k = 0; ok && k < count; ++k) {
    for (int j = 1; ok && k > 0 && j <= steps; ++j) {
      ok = timedStep(in, target, settings, period / steps, phaseAt(k - 1 + static_cast<double>(j) / steps));
    }
    if (!ok) break;
    if (!each(k, fromBottomUpRows(target.readPixels(), width, height))) {
      stopped = true;
      break;
    }
  }
  host.deinstantiate(in.handle);
  if (!ok && !stopped) error = "the plug-in failed to process a frame (code 17)";
  return ok && !stopped;
}

void Session::finish() {
  if (loaded) {
    host.deinitialise();
    loaded = false;
    // Hosts keep a plug-in's code mapped until they exit, and so does the preview: the effect
    // keeps process-wide state for as long as its code is there.
    keptLoaded = hostOwner.release();
  }
  if (context.valid()) {
    context.makeCurrent();
    kshost::releaseTexture(input);
    target.release();
    warmTarget.release();
  }
  context.destroy();
}

}  // namespace preview
