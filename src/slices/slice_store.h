// The process-wide current slice layout and the watcher thread that keeps it in step with the
// host's Advanced Output files. Render threads only exchange small messages with it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "slices/preset_location.h"
#include "slices/slice_set.h"

class SliceStore {
 public:
  static SliceStore& instance();

  void ensureStarted();
  void setPresetPath(const std::string& path);
  void requestReload();
  std::shared_ptr<const fx::SliceSet> snapshot();
  void stop();

  SliceStore();
  ~SliceStore();
  SliceStore(const SliceStore&) = delete;
  SliceStore& operator=(const SliceStore&) = delete;

 private:
  void watcherMain();
  void loadCycle();

  std::mutex mutex;
  std::condition_variable wake;
  std::thread watcher;
  bool running = false;
  bool stopRequested = false;
  bool started = false;
  std::shared_ptr<const fx::SliceSet> current;
  std::string presetPath;
  bool reloadRequested = false;
  uint32_t generationCounter = 1;
  std::string lastLoadedPath;
  int64_t lastLoadedTime = -1;
  PreferencesMemo memo;
};
