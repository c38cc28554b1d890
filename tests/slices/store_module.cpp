// A library holding its own slice store, for the test that unloads it while its watcher runs.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#define KS_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define KS_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#include <string>

#include "slices/slice_store.h"

#include "patience.h"

namespace {

// Never destroyed, like the plug-in's own store.
SliceStore* store = nullptr;

void startOn(const char* path) {
  store->setPresetPath(path);
  store->ensureStarted();
}

}  // namespace

#ifdef _WIN32
// Starts the store on `path` with a read hook that, at the first chunk, signals `arrivedEvent`
// and then waits for `releaseEvent`, deaf to cancellation like a read stuck in the system.
KS_MODULE_EXPORT void ksStartHeld(const char* path, const wchar_t* arrivedEvent, const wchar_t* releaseEvent) {
  const std::wstring arrived = arrivedEvent;
  const std::wstring release = releaseEvent;
  bool first = true;
  SliceStore::Options options;
  options.readHook = [arrived, release, first]() mutable {
    if (!first) return;
    first = false;
    HANDLE a = OpenEventW(EVENT_MODIFY_STATE, FALSE, arrived.c_str());
    HANDLE r = OpenEventW(SYNCHRONIZE, FALSE, release.c_str());
    if (a != nullptr) SetEvent(a);
    if (r != nullptr) WaitForSingleObject(r, static_cast<DWORD>(kstest::patience(std::chrono::seconds(20)).count()));
    if (a != nullptr) CloseHandle(a);
    if (r != nullptr) CloseHandle(r);
  };
  store = new SliceStore(options);
  startOn(path);
}
#else
// The same with the test program's own functions: `hold` is called at the first chunk and
// returns when the test lets the read go on.
KS_MODULE_EXPORT void ksStartHeld(const char* path, void (*hold)()) {
  bool first = true;
  SliceStore::Options options;
  options.readHook = [hold, first]() mutable {
    if (!first) return;
    first = false;
    hold();
  };
  store = new SliceStore(options);
  startOn(path);
}
#endif

KS_MODULE_EXPORT int ksStop() {
  store->stop();
  return store->progress().detached;
}

KS_MODULE_EXPORT int ksLiveWatchers() { return store->progress().liveWatchers; }
