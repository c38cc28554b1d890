#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <map>

#include "slices/files.h"
#include "slices/folder_watch.h"

namespace fx {

namespace {
// What a save can do to a file in a folder; last-access is left out, so the watcher's own reads
// wake nobody.
constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                           FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
// One wait takes at most MAXIMUM_WAIT_OBJECTS handles, the signal among them; folders beyond
// that are left to the poll.
constexpr size_t kMostFolders = MAXIMUM_WAIT_OBJECTS - 1;
}  // namespace

struct FolderWatch::Platform {
  HANDLE signal = nullptr;
  std::map<std::string, HANDLE> watched;  // folder -> change notification
};

FolderWatch::FolderWatch() : platform(std::make_unique<Platform>()) {
  platform->signal = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

FolderWatch::~FolderWatch() {
  for (const auto& entry : platform->watched) FindCloseChangeNotification(entry.second);
  if (platform->signal != nullptr) CloseHandle(platform->signal);
}

bool FolderWatch::usable() const { return platform->signal != nullptr; }
size_t FolderWatch::watchedCount() const { return platform->watched.size(); }

size_t FolderWatch::watch(const std::vector<std::string>& folders) {
  Platform& p = *platform;
  if (p.signal == nullptr) return 0;
  for (auto it = p.watched.begin(); it != p.watched.end();) {
    if (std::find(folders.begin(), folders.end(), it->first) == folders.end()) {
      FindCloseChangeNotification(it->second);
      it = p.watched.erase(it);
    } else {
      ++it;
    }
  }
  for (const std::string& folder : folders) {
    if (p.watched.size() >= kMostFolders) break;
    if (folder.empty() || p.watched.count(folder) != 0) continue;
    const HANDLE h = FindFirstChangeNotificationW(toWide(folder).c_str(), FALSE, kChanges);
    if (h != INVALID_HANDLE_VALUE && h != nullptr) p.watched[folder] = h;
  }
  return p.watched.size();
}

FolderWatch::Woken FolderWatch::wait(std::chrono::milliseconds timeout) {
  Platform& p = *platform;
  const DWORD ms = static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, 60000));
  if (p.signal == nullptr) {
    Sleep(ms);
    return Woken::timeout;
  }
  HANDLE handles[MAXIMUM_WAIT_OBJECTS];
  std::string folders[MAXIMUM_WAIT_OBJECTS];
  DWORD count = 0;
  handles[count++] = p.signal;
  for (const auto& entry : p.watched) {
    folders[count] = entry.first;
    handles[count++] = entry.second;
  }
  const DWORD woken = WaitForMultipleObjects(count, handles, FALSE, ms);
  if (woken == WAIT_OBJECT_0) return Woken::signal;
  if (woken > WAIT_OBJECT_0 && woken < WAIT_OBJECT_0 + count) {
    const DWORD i = woken - WAIT_OBJECT_0;
    // Rearmed for the next change; one that cannot be is dropped and set up again by watch().
    if (!FindNextChangeNotification(handles[i])) {
      FindCloseChangeNotification(handles[i]);
      p.watched.erase(folders[i]);
    }
    return Woken::change;
  }
  return Woken::timeout;
}

void FolderWatch::signal() {
  if (platform->signal != nullptr) SetEvent(platform->signal);
}

std::string parentFolder(const std::string& path) {
  const size_t at = path.find_last_of("/\\");
  if (at == std::string::npos) return std::string();
  // "C:\" keeps its separator: "C:" alone names the drive's current folder.
  if (at == 0 || (at == 2 && path[1] == ':')) return path.substr(0, at + 1);
  return path.substr(0, at);
}

}  // namespace fx
