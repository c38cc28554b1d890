#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "slices/folder_watch.h"

namespace fx {

namespace {
// What a save can do to a file in a folder; reads and opens are left out, so the watcher's own
// reads wake nobody.
constexpr uint32_t kChanges = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM |
                              IN_CREATE | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

std::atomic<size_t> handlesHeld{0};

int counted(int fd) {
  if (fd >= 0) handlesHeld.fetch_add(1);
  return fd;
}

void closeCounted(int fd) {
  if (fd < 0) return;
  close(fd);
  handlesHeld.fetch_sub(1);
}

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity& other) const {
    return device == other.device && inode == other.inode;
  }
};

// The folder itself when it exists, else its nearest existing parent; empty when none is left.
std::string nearestExisting(std::string folder, Identity& identity) {
  while (!folder.empty()) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      identity = {st.st_dev, st.st_ino};
      return folder;
    }
    std::string up = parentFolder(folder);
    if (up == folder) break;
    folder = std::move(up);
  }
  return std::string();
}

}  // namespace

struct FolderWatch::Platform {
  using Less = std::less<>;
  int notify = -1;
  int signal = -1;
  struct Entry {
    int wd = -1;
    Identity identity;
    bool changed = false;
  };
  std::map<std::string, Entry> watched;
  bool lost = false;
  uint64_t additions = 0;
  std::set<std::string, Less> covered;  // folders asked for whose change (or making) is seen
  std::function<bool(const std::string&)> removable;
};

FolderWatch::FolderWatch() : platform(std::make_unique<Platform>()) {
  platform->notify = counted(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  platform->signal = counted(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
}

FolderWatch::~FolderWatch() {
  closeCounted(platform->notify);
  closeCounted(platform->signal);
}

size_t FolderWatch::openHandles() { return handlesHeld.load(); }

bool FolderWatch::usable() const { return platform->signal >= 0; }
size_t FolderWatch::watchedCount() const { return platform->watched.size(); }
uint64_t FolderWatch::additions() const { return platform->additions; }
bool FolderWatch::watching(const std::string& folder) const {
  return platform->covered.count(folder) != 0;
}

void FolderWatch::setRemovableCheck(std::function<bool(const std::string&)> check) {
  platform->removable = std::move(check);
}

size_t FolderWatch::watch(const std::vector<std::string>& folders) {
  Platform& p = *platform;
  if (p.notify < 0 || p.signal < 0) return 0;
  std::map<std::string, Identity> targets;
  std::vector<std::pair<std::string, std::string>> asked;  // folder, the one watched for it
  for (const std::string& folder : folders) {
    if (folder.empty() || (p.removable && p.removable(folder))) continue;
    Identity identity;
    std::string target = nearestExisting(folder, identity);
    if (target.empty()) continue;
    asked.emplace_back(folder, target);
    targets.emplace(std::move(target), identity);
  }
  for (auto it = p.watched.begin(); it != p.watched.end();) {
    const auto target = targets.find(it->first);
    // A folder under the same name that is not the one watched was made anew.
    if (target == targets.end() || !(target->second == it->second.identity)) {
      inotify_rm_watch(p.notify, it->second.wd);
      it = p.watched.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& target : targets) {
    if (p.watched.count(target.first) != 0) continue;
    const int wd = inotify_add_watch(p.notify, target.first.c_str(), kChanges | IN_ONLYDIR);
    if (wd < 0) continue;
    p.watched[target.first] = {wd, target.second, false};
    ++p.additions;
  }
  p.covered.clear();
  for (const auto& one : asked) {
    if (p.watched.count(one.second) != 0) p.covered.insert(one.first);
  }
  return p.watched.size();
}

bool FolderWatch::takeChanged(std::vector<std::string>& folders) {
  Platform& p = *platform;
  for (auto& entry : p.watched) {
    if (!entry.second.changed) continue;
    entry.second.changed = false;
    folders.push_back(entry.first);
  }
  const bool lost = p.lost;
  p.lost = false;
  return lost;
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
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        changed = true;
        // Events were dropped: nothing tells which folders changed.
        if ((event->mask & IN_Q_OVERFLOW) != 0) p.lost = true;
        const auto it = std::find_if(p.watched.begin(), p.watched.end(),
                                     [&](const auto& entry) { return entry.second.wd == event->wd; });
        if (it == p.watched.end()) continue;
        it->second.changed = true;
        // A folder moved away or gone is no longer the one its name leads to: its watch is
        // dropped, and watch() takes up whatever the name leads to now.
        if ((event->mask & (IN_IGNORED | IN_MOVE_SELF | IN_DELETE_SELF)) != 0) {
          if ((event->mask & IN_IGNORED) == 0) inotify_rm_watch(p.notify, it->second.wd);
          p.watched.erase(it);
        }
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
