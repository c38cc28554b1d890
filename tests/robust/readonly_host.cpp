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
  bool ok = framesFor(host, instance, input, target, std::chrono::milliseconds(1300));
  host.setParameter(instance, "Reload Slices", 1.0f);
  ok = ok && framesFor(host, instance, input, target, std::chrono::milliseconds(300));
  host.setParameter(instance, "Reload Slices", 0.0f);
  host.setParameterText(instance, "Preset File", std::string("  ") + argv[2] + "\t");
  ok = ok && framesFor(host, instance, input, target, std::chrono::milliseconds(1300));
  target.bind();
  host.deinstantiate(instance);
  host.deinitialise();
  host.unload();
  target.release();
  kshost::releaseTexture(input);
  if (!ok) std::fprintf(stderr, "robust_readonly_host: a frame failed\n");
  return ok ? 0 : 1;
}
