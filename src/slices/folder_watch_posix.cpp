#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <thread>

#include "slices/folder_watch.h"

namespace fx {

namespace {
// What a save can do to a file in a folder; reads and opens are left out, so the watcher's own
// reads wake nobody.
constexpr uint32_t kChanges = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM |
                              IN_CREATE | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
}  // namespace

struct FolderWatch::Platform {
  int notify = -1;
  int signal = -1;
  std::map<std::string, int> watched;  // folder -> watch descriptor
};

FolderWatch::FolderWatch() : platform(std::make_unique<Platform>()) {
  platform->notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  platform->signal = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

FolderWatch::~FolderWatch() {
  if (platform->notify >= 0) close(platform->notify);
  if (platform->signal >= 0) close(platform->signal);
}

bool FolderWatch::usable() const { return platform->signal >= 0; }
size_t FolderWatch::watchedCount() const { return platform->watched.size(); }

size_t FolderWatch::watch(const std::vector<std::string>& folders) {
  Platform& p = *platform;
  if (p.notify < 0 || p.signal < 0) return 0;
  for (auto it = p.watched.begin(); it != p.watched.end();) {
    if (std::find(folders.begin(), folders.end(), it->first) == folders.end()) {
      inotify_rm_watch(p.notify, it->second);
      it = p.watched.erase(it);
    } else {
      ++it;
    }
  }
  for (const std::string& folder : folders) {
    if (folder.empty() || p.watched.count(folder) != 0) continue;
    const int wd = inotify_add_watch(p.notify, folder.c_str(), kChanges | IN_ONLYDIR);
    if (wd >= 0) p.watched[folder] = wd;
  }
  return p.watched.size();
}

FolderWatch::Woken FolderWatch::wait(std::chrono::milliseconds timeout) {
  Platform& p = *platform;
  if (p.signal < 0) {
    std::this_thread::sleep_for(timeout);
    return Woken::timeout;
  }
  pollfd fds[2] = {{p.signal, POLLIN, 0}, {p.notify, POLLIN, 0}};
  const nfds_t count = p.notify >= 0 ? 2 : 1;
  const int ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, 60000));
  const int ready = poll(fds, count, ms);
  if (ready <= 0) return Woken::timeout;  // EINTR too: the caller's loop waits again
  bool changed = false;
  if (count == 2 && (fds[1].revents & POLLIN) != 0) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = read(p.notify, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // A folder that went away is watched again once it is back.
        if ((event->mask & IN_IGNORED) != 0) {
          for (auto it = p.watched.begin(); it != p.watched.end(); ++it) {
            if (it->second == event->wd) {
              p.watched.erase(it);
              break;
            }
          }
        }
        changed = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }
  bool signalled = false;
  if ((fds[0].revents & POLLIN) != 0) {
    uint64_t value = 0;
    signalled = read(p.signal, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
  }
  if (changed) return Woken::change;
  return signalled ? Woken::signal : Woken::timeout;
}

void FolderWatch::signal() {
  if (platform->signal < 0) return;
  const uint64_t one = 1;
  // A full counter still wakes the waiter, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t written = write(platform->signal, &one, sizeof one);
}

std::string parentFolder(const std::string& path) {
  const size_t at = path.find_last_of('/');
  if (at == std::string::npos) return std::string();
  return at == 0 ? std::string("/") : path.substr(0, at);
}

}  // namespace fx
