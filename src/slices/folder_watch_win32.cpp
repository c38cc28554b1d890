#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <utility>
#include <vector>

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

std::atomic<size_t> handlesHeld{0};

struct Identity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const Identity& other) const {
    return volume == other.volume && index == other.index;
  }
};

bool isFolder(const std::wstring& wide) {
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Identity identityOf(const std::wstring& wide) {
  Identity identity;
  const HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return identity;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info)) {
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  CloseHandle(h);
  return identity;
}

// The folder itself when it exists, else its nearest existing parent; empty when none is left.
std::string nearestExisting(std::string folder, Identity& identity) {
  while (!folder.empty()) {
    const std::wstring wide = toWide(folder);
    if (isFolder(wide)) {
      identity = identityOf(wide);
      return folder;
    }
    std::string up = parentFolder(folder);
    if (up == folder) break;
    folder = std::move(up);
  }
  return std::string();
}

bool onRemovableDrive(const std::string& folder) {
  wchar_t root[MAX_PATH + 1];
  if (!GetVolumePathNameW(toWide(folder).c_str(), root, MAX_PATH + 1)) return false;
  return GetDriveTypeW(root) == DRIVE_REMOVABLE;
}

}  // namespace

struct FolderWatch::Platform {
  using Less = PathLess;
  HANDLE signal = nullptr;
  struct Entry {
    HANDLE handle = nullptr;
    Identity identity;
    bool changed = false;
  };
  // Two spellings of one folder take one handle.
  std::map<std::string, Entry, PathLess> watched;
  uint64_t additions = 0;
  std::set<std::string, Less> covered;  // folders asked for whose change (or making) is seen
  std::function<bool(const std::string&)> removable = onRemovableDrive;
};

FolderWatch::FolderWatch() : platform(std::make_unique<Platform>()) {
  platform->signal = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (platform->signal != nullptr) handlesHeld.fetch_add(1);
}

FolderWatch::~FolderWatch() {
  for (const auto& entry : platform->watched) FindCloseChangeNotification(entry.second.handle);
  handlesHeld.fetch_sub(platform->watched.size());
  if (platform->signal != nullptr) {
    CloseHandle(platform->signal);
    handlesHeld.fetch_sub(1);
  }
}

size_t FolderWatch::openHandles() { return handlesHeld.load(); }

bool FolderWatch::usable() const { return platform->signal != nullptr; }
size_t FolderWatch::watchedCount() const { return platform->watched.size(); }
uint64_t FolderWatch::additions() const { return platform->additions; }
bool FolderWatch::watching(const std::string& folder) const {
  return platform->covered.count(folder) != 0;
}

void FolderWatch::setRemovableCheck(std::function<bool(const std::string&)> check) {
  platform->removable = check ? std::move(check) : onRemovableDrive;
}

size_t FolderWatch::watch(const std::vector<std::string>& folders) {
  Platform& p = *platform;
  if (p.signal == nullptr) return 0;
  std::map<std::string, Identity, PathLess> targets;
  std::vector<std::pair<std::string, std::string>> asked;  // folder, the one watched for it
  for (const std::string& folder : folders) {
    if (folder.empty() || p.removable(folder)) continue;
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
      FindCloseChangeNotification(it->second.handle);
      handlesHeld.fetch_sub(1);
      it = p.watched.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& target : targets) {
    if (p.watched.size() >= kMostFolders) break;
    if (p.watched.count(target.first) != 0) continue;
    const HANDLE h = FindFirstChangeNotificationW(toWide(target.first).c_str(), FALSE, kChanges);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) continue;
    handlesHeld.fetch_add(1);
    p.watched[target.first] = {h, target.second, false};
    ++p.additions;
  }
  p.covered.clear();
  for (const auto& one : asked) {
    if (p.watched.count(one.second) != 0) p.covered.insert(one.first);
  }
  return p.watched.size();
}

bool FolderWatch::takeChanged(std::vector<std::string>& folders) {
  for (auto& entry : platform->watched) {
    if (!entry.second.changed) continue;
    entry.second.changed = false;
    folders.push_back(entry.first);
  }
  return false;
}

FolderWatch::Woken FolderWatch::wait(std::chrono::milliseconds timeout) {
  Platform& p = *platform;
  const DWORD ms = static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, 60000));
  if (p.signal == nullptr) {
    Sleep(ms);
    return Woken::timeout;
  }
  // Nothing here allocates: the wait runs where running out of memory must not end the watcher.
  HANDLE handles[MAXIMUM_WAIT_OBJECTS];
  std::map<std::string, Platform::Entry, PathLess>::iterator entries[MAXIMUM_WAIT_OBJECTS];
  DWORD count = 0;
  handles[count++] = p.signal;
  for (auto it = p.watched.begin(); it != p.watched.end() && count < MAXIMUM_WAIT_OBJECTS; ++it) {
    entries[count] = it;
    handles[count++] = it->second.handle;
  }
  const DWORD woken = WaitForMultipleObjects(count, handles, FALSE, ms);
  if (woken == WAIT_OBJECT_0) return Woken::signal;
  if (woken > WAIT_OBJECT_0 && woken < WAIT_OBJECT_0 + count) {
    const DWORD i = woken - WAIT_OBJECT_0;
    entries[i]->second.changed = true;
    // Rearmed for the next change; one that cannot be is dropped and set up again by watch().
    if (!FindNextChangeNotification(handles[i])) {
      FindCloseChangeNotification(handles[i]);
      handlesHeld.fetch_sub(1);
      p.watched.erase(entries[i]);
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
