// The slice watcher's thread handle. Dropping the handle never joins and never terminates the
// process: a thread still held is left to end by itself. On Windows the thread holds a reference
// to the library that contains it for its whole life, so a thread left running can never outlive
// the code it runs.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace fx {

class WatcherThread {
 public:
  WatcherThread() = default;
  ~WatcherThread() { detach(); }
  WatcherThread(WatcherThread&& other) noexcept;
  WatcherThread& operator=(WatcherThread&& other) noexcept;
  WatcherThread(const WatcherThread&) = delete;
  WatcherThread& operator=(const WatcherThread&) = delete;

  // Runs `body` on a new thread; false when the thread cannot be created. `body` must not throw.
  bool start(std::function<void()> body);
  bool joinable() const;
  // Waits for a thread that has finished its work to exit. On Windows the wait is bounded (a
  // thread's exit needs the loader lock, which the caller might hold) and the thread is left
  // to exit by itself after `limit`; false then.
  bool join(std::chrono::milliseconds limit);
  void detach();

 private:
#ifdef _WIN32
  void* handle = nullptr;
#else
  std::thread thread;
#endif
};

}  // namespace fx
