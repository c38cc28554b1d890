// A library holding its own slice store, for the test that unloads it while its watcher runs.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "slices/slice_store.h"

#include "patience.h"

namespace {

// Never destroyed, like the plug-in's own store.
SliceStore* store = nullptr;

}  // namespace

// Starts the store on `path` with a read hook that, at the first chunk, signals `arrivedEvent`
// and then waits for `releaseEvent`, deaf to cancellation like a read stuck in the system.
extern "C" __declspec(dllexport) void ksStartHeld(const char* path, const wchar_t* arrivedEvent,
                                                  const wchar_t* releaseEvent) {
  store = new SliceStore();
  const std::wstring arrived = arrivedEvent;
  const std::wstring release = releaseEvent;
  bool first = true;
  store->setReadHook([arrived, release, first]() mutable {
    if (!first) return;
    first = false;
    HANDLE a = OpenEventW(EVENT_MODIFY_STATE, FALSE, arrived.c_str());
    HANDLE r = OpenEventW(SYNCHRONIZE, FALSE, release.c_str());
    if (a != nullptr) SetEvent(a);
    if (r != nullptr) WaitForSingleObject(r, static_cast<DWORD>(kstest::patience(std::chrono::seconds(20)).count()));
    if (a != nullptr) CloseHandle(a);
    if (r != nullptr) CloseHandle(r);
  });
  store->setPresetPath(path);
  store->ensureStarted();
}

extern "C" __declspec(dllexport) int ksStop() {
  store->stop();
  return store->progress().detached;
}
