// One load of one followed path: finds its file, reads it when it may have changed, and
// interprets it, keeping what the next load of the path needs to spare work. Runs on whichever
// thread serves the path, without the store's lock; the store publishes what it returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "slices/files.h"
#include "slices/preset_location.h"
#include "slices/slice_set.h"

// What the folder watch told the cycle that asked for the load.
struct FolderNews {
  std::vector<std::string> changedFolders;  // reported a change since the last cycle
  bool anyChanged = false;                  // the system lost track: any folder may have
  bool watching = false;                    // notifications are in use
  std::vector<std::string> unwatched;       // asked to be watched, but not (only the poll)
};

class PathLoad {
 public:
  using Clock = std::chrono::steady_clock;
  using StampCheck = std::function<fx::FileStamp(const std::string&)>;

  // The same for every load of a store.
  struct Settings {
    std::string documents;  // the empty path is looked up below it; empty: the user's
    // How long a cut-off document must stay the same to be shown as it stands.
    std::chrono::milliseconds cutOffSettle{500};
    // How long a layout is kept while its file is missing.
    std::chrono::milliseconds missingGrace{1000};
    StampCheck stampOf = fx::fileStamp;
  };

  // How the load learns that it is to end, and tells that it still goes on.
  struct Calls {
    // Handed to the file work, which asks it between chunks; true abandons the load.
    fx::CancelCheck checkpoint;
    // Asked between the load's own steps; true abandons it.
    fx::CancelCheck stopping;
    // Told once the load is past its last call to the file system: what is left cannot hang
    // as a call to an unreachable share can.
    std::function<void()> filesDone;
  };

  struct Counts {
    uint64_t reads = 0;           // preset files set out to read
    uint64_t confirmReads = 0;    // files read only to compare their bytes, their stamp the same
    uint64_t heldBack = 0;        // documents found cut off and held back as a save in progress
    uint64_t missingHeld = 0;     // times the layout was kept while its file was missing
    uint64_t presetListings = 0;  // listings of a presets folder for the newest-preset rule
  };

  struct Outcome {
    bool finished = false;                 // false: stopped on the way
    std::shared_ptr<fx::SliceSet> layout;  // to publish; none when nothing changed
    Clock::time_point recheck = Clock::time_point::max();  // when to look again at the latest
    Counts counts;
  };

  // Loads `path`, whose published layout is `shown` (the empty one before its first load).
  // `out` is filled as the load goes, so that what it counted stands even when it throws.
  void run(const std::string& path, bool reload, const FolderNews& news, const fx::SliceSet& shown,
           const Settings& settings, const Calls& calls, Outcome& out);

 private:
  // True once a document cut off before its end has stayed the same long enough to be taken as
  // it stands rather than as a file still being written.
  bool cutOffSettled(const std::string& path, int64_t writeTime, size_t size,
                     std::chrono::milliseconds settle, Outcome& out);

  bool loaded = false;  // a load has finished: the next one returns only a change
  std::string lastLoadedPath;
  fx::FileStamp lastStamp;  // of the file last loaded
  uint64_t lastHash = 0;    // of its bytes, when it had any
  bool hashKnown = false;
  struct Missing {  // since when the file of a path that had one is missing
    Clock::time_point since;
    bool valid = false;
  } missing;
  PreferencesMemo memo;
  Clock::time_point lastListing;  // of the presets folder, for the host's own layout
  struct CutOff {                 // the last cut-off document seen
    std::string path;
    int64_t writeTime = 0;
    size_t size = 0;
    Clock::time_point seen;
    bool valid = false;
  } cutOff;
  struct Refused {  // a whole, steady file that could not be used
    std::string path;
    fx::FileStamp stamp;
    bool valid = false;
  } refused;
};
