/*
 * Turns inotify events into the paths of opened files. One non-blocking descriptor lives as long
 * as the object; watch() records the folder behind each watch number, and takeOpened() drains the
 * queue and looks the folder up again. Opens made before watch() are not reported.
 */
#include <sys/inotify.h>
#include <unistd.h>

#include <map>

#include "open_watch.h"

namespace ksrobust {

struct OpenWatch::Platform {
  int fd = -1;
  std::map<int, std::string> folders;
};

OpenWatch::OpenWatch() : platform(std::make_unique<Platform>()) {
  platform->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

OpenWatch::~OpenWatch() {
  if (platform->fd >= 0) close(platform->fd);
}

bool OpenWatch::supported() { return true; }

bool OpenWatch::watch(const std::string& folder) {
  if (platform->fd < 0) return false;
  const int wd = inotify_add_watch(platform->fd, folder.c_str(), IN_OPEN);
  if (wd < 0) return false;
  platform->folders[wd] = folder;
  return true;
}

std::vector<std::string> OpenWatch::takeOpened() {
  std::vector<std::string> opened;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = platform->fd >= 0 ? read(platform->fd, buffer, sizeof buffer) : -1;
    // An empty queue gives -1 instead of blocking.
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_ISDIR) == 0 && event->len > 0) {
        opened.push_back(platform->folders[event->wd] + "/" + event->name);
      }
      // The length counts the name's null padding, so it leads to the next event.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return opened;
}

}  // namespace ksrobust
