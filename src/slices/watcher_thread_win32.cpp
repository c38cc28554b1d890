/*
 * Runs a callable on a Win32 thread that keeps its own reference to the module holding this code.
 * start takes that reference and hands it to threadMain with the callable; threadMain gives it
 * back as its last act, so the code stays loaded even after detach or a timed-out join. A null
 * handle means no thread is held.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <new>
#include <utility>

#include "slices/watcher_thread.h"

namespace fx {
namespace {

struct ThreadStart {
  std::function<void()> body;
  HMODULE module;
};

DWORD WINAPI threadMain(LPVOID param) {
  ThreadStart* start = static_cast<ThreadStart*>(param);
  // Copied out because start is deleted before the exit call needs the module.
  const HMODULE module = start->module;
  try {
    start->body();
  } catch (...) {
  }
  delete start;
  // The library may have been released by its host meanwhile; our reference is then the last
  // one, and the system drops it only after this thread has left the library's code.
  FreeLibraryAndExitThread(module, 0);
}

}  // namespace

WatcherThread::WatcherThread(WatcherThread&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)) {}

WatcherThread& WatcherThread::operator=(WatcherThread&& other) noexcept {
  if (this != &other) {
    detach();
    handle = std::exchange(other.handle, nullptr);
  }
  return *this;
}

bool WatcherThread::start(std::function<void()> body) {
  detach();
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&threadMain), &module)) {
    return false;
  }
  ThreadStart* start = new (std::nothrow) ThreadStart{std::move(body), module};
  HANDLE thread = start != nullptr ? CreateThread(nullptr, 0, &threadMain, start, 0, nullptr)
                                   : nullptr;
  if (thread == nullptr) {
    // No thread took ownership, so the block, which may be null, and the module reference are
    // released here.
    delete start;
    FreeLibrary(module);
    return false;
  }
  handle = thread;
  return true;
}

bool WatcherThread::joinable() const { return handle != nullptr; }

bool WatcherThread::join(std::chrono::milliseconds limit) {
  if (handle == nullptr) return true;
  const DWORD waited = WaitForSingleObject(static_cast<HANDLE>(handle),
                                           static_cast<DWORD>(limit.count()));
  // Closed after a timeout too: the thread runs on, and a second join returns true at once.
  CloseHandle(static_cast<HANDLE>(handle));
  handle = nullptr;
  return waited == WAIT_OBJECT_0;
}

void WatcherThread::detach() {
  if (handle == nullptr) return;
  CloseHandle(static_cast<HANDLE>(handle));
  handle = nullptr;
}

}  // namespace fx
