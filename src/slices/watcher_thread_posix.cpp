/*
 * Holds at most one std::thread; start and move assignment detach a running one first, because
 * assigning over a joinable std::thread terminates the process.
 */
#include <system_error>
#include <utility>

#include "slices/watcher_thread.h"

namespace fx {

WatcherThread::WatcherThread(WatcherThread&& other) noexcept : thread(std::move(other.thread)) {}

WatcherThread& WatcherThread::operator=(WatcherThread&& other) noexcept {
  if (this != &other) {
    detach();
    thread = std::move(other.thread);
  }
  return *this;
}

bool WatcherThread::start(std::function<void()> body) {
  detach();
  try {
    thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool WatcherThread::joinable() const { return thread.joinable(); }

// Blocks until the body returns, whatever limit is passed, so the result is true each time.
bool WatcherThread::join(std::chrono::milliseconds) {
  if (thread.joinable()) thread.join();
  return true;
}

void WatcherThread::detach() {
  if (thread.joinable()) thread.detach();
}

}  // namespace fx
