#include "slices/path_load.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "slices/advanced_output.h"
#include "slices/folder_watch.h"

namespace {

// A presets folder that reports no change is listed again this often all the same.
constexpr std::chrono::seconds kListAgain{10};

}  // namespace

void PathLoad::run(const std::string& path, bool reload, const FolderNews& news,
                   const fx::SliceSet& shown, const Settings& settings, const Calls& calls,
                   Outcome& out) {
  const fx::CancelCheck& stopping = calls.stopping;
  const fx::CancelCheck& checkpoint = calls.checkpoint;
  const std::string& docs = settings.documents;
  if (stopping()) return;
  const uint64_t listings = memo.listings;
  if (path.empty()) {
    // The host's own layout may list every preset to find the newest: only when its folder
    // reports a change, cannot be watched, or now and then all the same.
    const Clock::time_point now = Clock::now();
    const auto changedOrUnwatched = [&](const std::string& folder) {
      const auto same = [&](const std::string& other) { return fx::samePath(folder, other); };
      return std::any_of(news.changedFolders.begin(), news.changedFolders.end(), same) ||
             std::any_of(news.unwatched.begin(), news.unwatched.end(), same);
    };
    bool mayHaveChanged = reload || !news.watching || news.anyChanged || now - lastListing >= kListAgain;
    if (!mayHaveChanged) {
      const std::vector<std::string> folders = hostFolders(docs.empty() ? fx::documentsFolder() : docs);
      mayHaveChanged = std::any_of(folders.begin(), folders.end(), changedOrUnwatched);
    }
    memo.presetsMayHaveChanged = mayHaveChanged;
    if (mayHaveChanged) lastListing = now;
  }
  const PresetChoice choice = docs.empty() || !path.empty()
                                  ? locatePreset(path, memo, checkpoint)
                                  : locatePresetIn(docs, path, memo, checkpoint);
  out.counts.presetListings += memo.listings - listings;
  if (stopping()) return;
  const bool hasFile = !choice.path.empty() && choice.writeTime != 0;
  const fx::FileStamp stamp = hasFile ? settings.stampOf(choice.path) : fx::FileStamp();

  if (!hasFile) {
    // A file that is there one moment and gone the next is being replaced (a save by delete and
    // write, a folder restored or synced): the layout is kept for a moment rather than the whole
    // frame shown. A path just named waits as long before it counts as having no file.
    const bool hadFile = !loaded || !shown.sourcePath.empty();
    if (hadFile) {
      const Clock::time_point now = Clock::now();
      if (!missing.valid) {
        missing.valid = true;
        missing.since = now;
      }
      if (now - missing.since < settings.missingGrace) {
        out.recheck = std::min(out.recheck, missing.since + settings.missingGrace);
        ++out.counts.missingHeld;
        out.finished = true;
        return;
      }
    }
  } else {
    missing.valid = false;
  }

  // A document held back as cut off is looked at again even when its stamp stayed.
  const bool deferred = cutOff.valid && cutOff.path == choice.path;
  const bool sameFile = loaded && choice.path == lastLoadedPath && stamp == lastStamp;
  // A stamp can stay the same over a change (times kept in whole seconds, a time set back): a
  // change reported in the file's folder is settled by its bytes.
  const bool notified =
      hasFile && (news.anyChanged ||
                  std::any_of(news.changedFolders.begin(), news.changedFolders.end(),
                              [&](const std::string& folder) {
                                return fx::samePath(folder, fx::parentFolder(choice.path));
                              }));
  const bool confirming = !reload && !deferred && sameFile;
  if (confirming && !notified) {
    out.finished = true;
    return;
  }
  const bool comparing = confirming && hashKnown;
  if (hasFile) {
    // A file refused as it stands costs nothing more until it changes or a reload asks.
    if (!reload && refused.valid && refused.path == choice.path && refused.stamp == stamp) {
      out.finished = true;
      return;
    }
    ++(comparing ? out.counts.confirmReads : out.counts.reads);
  }

  std::shared_ptr<fx::SliceSet> next = std::make_shared<fx::SliceSet>();
  uint64_t hash = 0;
  if (hasFile) {
    std::string text;
    bool complete = false;
    bool ok = fx::readWholeFile(choice.path, fx::kPresetReadLimit, text, checkpoint);
    if (stopping()) return;
    // From here on the work is the processor's alone, which cannot hang as a share can: however
    // long a large layout takes on a slow machine, it is not taken as stuck.
    if (calls.filesDone) calls.filesDone();
    if (ok) {
      hash = fx::contentHash(text);
      // The same bytes as the layout shown: nothing to interpret or publish.
      if (!deferred && hashKnown && hash == lastHash && choice.path == lastLoadedPath) {
        lastStamp = stamp;
        refused.valid = false;
        out.finished = true;
        return;
      }
      if (comparing) {
        // Read only to compare; it differs, so it counts as a read of a changed file.
        --out.counts.confirmReads;
        ++out.counts.reads;
      }
      ok = fx::readAdvancedOutput(std::string_view(text), *next, checkpoint, complete);
    }
    if (stopping()) return;
    if (!ok) {
      // The old layout stays. A file that changed meanwhile is tried again next cycle; one that
      // stayed as it was is refused until it changes.
      refused.valid = settings.stampOf(choice.path) == stamp;
      refused.path = choice.path;
      refused.stamp = stamp;
      out.finished = true;
      return;
    }
    refused.valid = false;
    // A host saving in pieces is caught between two of them: no layout of half a file. One
    // that stays cut off is shown as it stands at a later cycle.
    if (!complete && !cutOffSettled(choice.path, choice.writeTime, text.size(), settings.cutOffSettle, out)) {
      out.finished = true;
      return;
    }
    cutOff.valid = false;
    next->sourcePath = choice.path;
  }

  // A large layout takes a while to compare, which is why the load runs without the store's
  // lock; only this path's loads replace `shown`, so it cannot change meanwhile. The first load
  // of a path is published even when empty, so that its instances can tell a path without a
  // file from one not loaded yet.
  const bool changed = !loaded || !fx::sameLayout(*next, shown, checkpoint);
  if (stopping()) return;
  lastStamp = stamp;
  lastHash = hash;
  hashKnown = hasFile;
  lastLoadedPath = choice.path;
  loaded = true;
  if (changed) out.layout = std::move(next);
  out.finished = true;
}

bool PathLoad::cutOffSettled(const std::string& path, int64_t writeTime, size_t size,
                             std::chrono::milliseconds settle, Outcome& out) {
  const Clock::time_point now = Clock::now();
  ++out.counts.heldBack;
  if (cutOff.valid && cutOff.path == path && cutOff.writeTime == writeTime && cutOff.size == size) {
    if (now - cutOff.seen >= settle) return true;
  } else {
    cutOff.path = path;
    cutOff.writeTime = writeTime;
    cutOff.size = size;
    cutOff.seen = now;
    cutOff.valid = true;
  }
  out.recheck = std::min(out.recheck, cutOff.seen + settle);
  return false;
}
