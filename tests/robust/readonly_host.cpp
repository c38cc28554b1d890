// A small host for the traced read-only run: loads the plug-in library, lets it find the layout
// through the host's preferences in $HOME/Documents, then through an explicit "Preset File",
// with a reload in between, and lets go. It writes nothing itself: every file it needs was
// made before it started.
//
//   robust_readonly_host PLUGIN OVERRIDE_PRESET
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "host/plugin_host.h"
#include "patience.h"

namespace {

using Clock = std::chrono::steady_clock;

// Frames for a while, so the watcher runs a few of its cycles: `quiet` on a quiet machine, longer
// on a slow one (the tracer slows every file call).
bool framesFor(const kshost::PluginHost& host, void* instance, const kshost::HostTexture& input,
               const kshost::HostFramebuffer& target, std::chrono::milliseconds quiet) {
  const Clock::time_point end = Clock::now() + kstest::patience(quiet);
  while (Clock::now() < end) {
    target.bind();
    if (host.processFrame(instance, &input, target.fbo) != ffgl::kSuccess) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  return true;
}

// Frames until the picture differs from `before`: the watcher has read a new layout. False when a
// frame fails or nothing changed for as long as `quiet` on a quiet machine allows.
bool framesUntilChanged(const kshost::PluginHost& host, void* instance, const kshost::HostTexture& input,
                        const kshost::HostFramebuffer& target, std::vector<uint8_t>& picture,
                        std::chrono::milliseconds quiet) {
  const std::vector<uint8_t> before = picture;
  bool framed = true;
  const bool changed = kstest::eventually(
      [&] {
        target.bind();
        framed = host.processFrame(instance, &input, target.fbo) == ffgl::kSuccess;
        picture = target.readPixels();
        return !framed || picture != before;
      },
      quiet, std::chrono::milliseconds(15));
  return framed && changed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: robust_readonly_host PLUGIN OVERRIDE_PRESET\n");
    return 2;
  }
  kshost::GlContext context;
  std::string error;
  if (!context.create(4, 1, &error)) {
    std::fprintf(stderr, "robust_readonly_host: no GL context: %s\n", error.c_str());
    return 1;
  }
  const uint8_t grey[4] = {128, 128, 128, 255};
  kshost::HostTexture input = kshost::createTexture(grey, 1, 1);
  kshost::HostFramebuffer target;
  if (!target.create(64, 36)) return 1;

  kshost::PluginHost host;
  if (!host.load(argv[1], &error)) {
    std::fprintf(stderr, "robust_readonly_host: %s\n", error.c_str());
    return 1;
  }
  host.initialise();
  target.bind();
  void* instance = host.instantiate(ffgl::Viewport{0, 0, 64, 36});
  if (instance == nullptr) return 1;
  // Nothing moves, so a frame changes only with the layout.
  host.setParameter(instance, "Stripe Speed", 0.0f);
  host.setParameter(instance, "Spoke Rotation", 0.0f);
  // A few frames of the full frame (the first ones start the watcher and settle the effect's
  // clocks), then the slices: the next change is the layout found through the preferences.
  host.setParameter(instance, "Slices", 2.0f);
  bool ok = framesFor(host, instance, input, target, std::chrono::milliseconds(100));
  std::vector<uint8_t> picture = target.readPixels();
  host.setParameter(instance, "Slices", 0.0f);
  if (ok && !framesUntilChanged(host, instance, input, target, picture, std::chrono::seconds(10))) {
    std::fprintf(stderr, "robust_readonly_host: the layout of the preferences never showed\n");
    ok = false;
  }
  host.setParameter(instance, "Reload Slices", 1.0f);
  ok = ok && framesFor(host, instance, input, target, std::chrono::milliseconds(300));
  host.setParameter(instance, "Reload Slices", 0.0f);
  // The named preset's slice differs from the preferences' one.
  host.setParameterText(instance, "Preset File", std::string("  ") + argv[2] + "\t");
  if (ok && !framesUntilChanged(host, instance, input, target, picture, std::chrono::seconds(10))) {
    std::fprintf(stderr, "robust_readonly_host: the layout of the named preset never showed\n");
    ok = false;
  }
  target.bind();
  host.deinstantiate(instance);
  host.deinitialise();
  host.unload();
  target.release();
  kshost::releaseTexture(input);
  if (!ok) std::fprintf(stderr, "robust_readonly_host: a frame failed or a layout never showed\n");
  return ok ? 0 : 1;
}
