// Change notifications for a few folders, waited on together with a signal other threads raise.
// Lets the watcher sleep until a followed file may have changed instead of until its next poll.
// Created, used and destroyed on one thread (the watcher's); only signal() is for other threads,
// and only while the owner keeps the object alive.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fx {

class FolderWatch {
 public:
  FolderWatch();  // without notifications when the system gives none: wait() then only sleeps
  ~FolderWatch();  // closes every handle and descriptor it holds
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Watches exactly these folders from now on. A folder that does not exist is watched through
  // its nearest existing parent, so that its making wakes the waiter; one that was moved away or
  // deleted and made again is watched anew; one on a removable drive is left to the poll, so that
  // no handle keeps the drive from being taken out. Answers how many folders are watched.
  size_t watch(const std::vector<std::string>& folders);
  // Whether a change in this folder (or, while it does not exist, its making) wakes the waiter:
  // false for one left to the poll. Of the folders given to the last watch().
  bool watching(const std::string& folder) const;
  // Hands over (appends) the watched folders that reported a change since the last call. True
  // when the system lost track of changes, so that any folder may have changed.
  bool takeChanged(std::vector<std::string>& folders);
  // Folders newly watched so far: a file may have appeared in one before its watch began.
  uint64_t additions() const;
  // Tells whether a folder lies on a removable drive; the system's answer unless a test sets it.
  void setRemovableCheck(std::function<bool(const std::string&)> check);

  enum class Woken { timeout, change, signal };
  // Sleeps until a watched folder changes, signal() is called, or `timeout` passes; a change
  // seen together with a signal answers `change`. A signal raised before the wait began is not
  // lost.
  Woken wait(std::chrono::milliseconds timeout);
  void signal();

  // Folders watched, and whether the signal could be set up at all (false: wait() just sleeps).
  size_t watchedCount() const;
  bool usable() const;
  // Handles and descriptors every folder watch of the process holds now, to show none is left.
  static size_t openHandles();

 private:
  struct Platform;
  std::unique_ptr<Platform> platform;
};

// The folder holding `path`: everything before its last separator, empty when there is none.
std::string parentFolder(const std::string& path);

}  // namespace fx
