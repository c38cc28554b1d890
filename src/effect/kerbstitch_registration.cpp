// Registers the effect with the entry point during the library's static initialisation, before
// the host can call anything.
#include "effect/kerbstitch.h"
#include "shell/plugin_entry.h"
#include "slices/slice_store.h"

namespace {

uint32_t createKerbstitch(ffgl::CFFGLPlugin** instance) {
  if (!instance) return ffgl::FF_FAIL;
  *instance = new Kerbstitch();
  return ffgl::kSuccess;
}

// The host is unloading the library: the watcher thread must not outlive its code.
void shutdownLibrary() { SliceStore::instance().stop(); }

const bool registeredAtLoad = [] {
  fx::registerPlugin(fx::PluginDescription{
      "Qz7K", "Tarvo Kerbstitch", 2, 1, ffgl::kTypeEffect, 1, 0,
      "Cuts every Advanced Output slice along curved corners, with inner lines, fans and moving colour stripes.",
      "Kerbstitch by Tarvo", createKerbstitch, nullptr, shutdownLibrary});
  return true;
}();

}  // namespace
