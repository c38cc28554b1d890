/*
 * Finds a layout file by falling back step by step. An override path is taken as given; otherwise
 * the first preferences file found fixes the product, and the preset it names is used if it
 * exists. Failing that, the preferences file competes with the newest preset by write time. The
 * memo carries both answers from call to call. A cancelled lookup returns the same empty choice as
 * a lookup that found nothing, so the caller has to ask its own stop check before acting on it, as
 * PathLoad::run does.
 */
#include "slices/preset_location.h"

#include <string_view>

#include "slices/advanced_output.h"
#include "slices/slice_set.h"

namespace {

const char* const kProducts[] = {"Resolume Arena", "Resolume Arena 7", "Resolume Avenue"};
// On a case-sensitive file system these are two different folders.
const char* const kPreferencesFolders[] = {"Preferences", "preferences"};

// A write-time query per preset is cheap, but a folder can hold 2000 of them and a stopping
// watcher should not finish the round.
constexpr size_t kCancelEvery = 64;

bool isCancelled(const fx::CancelCheck& cancelled) { return cancelled && cancelled(); }

// A preset name is a bare file name; anything that could lead out of the presets folder is
// not followed.
bool isBareName(const std::string& name) {
  // ".." passes, but with ".xml" appended it becomes "...xml", still a file inside the folder.
  return name.find_first_of("/\\:") == std::string::npos;
}

// The preset the preferences file names, if it names an existing one; `ok` tells whether the
// preferences file was read and understood at all.
std::string namedPreset(const std::string& preferences, const std::string& presetsFolder,
                        const fx::CancelCheck& cancelled, bool& ok) {
  ok = false;
  std::string text;
  if (!fx::readWholeFile(preferences, fx::kPresetReadLimit, text, cancelled)) return {};
  fx::SliceSet scratch;
  if (!fx::readAdvancedOutput(std::string_view(text), scratch, cancelled)) return {};
  ok = true;
  // These cases return with `ok` already true, so the caller remembers that the preferences file
  // itself is the choice.
  if (scratch.screenCount != 0 || scratch.presetFile.empty() || !isBareName(scratch.presetFile)) {
    return {};
  }
  std::string candidate = fx::joinPath(presetsFolder, scratch.presetFile + ".xml");
  return fx::fileWriteTime(candidate) != 0 ? candidate : std::string();
}

}  // namespace

PresetChoice locatePresetIn(const std::string& documents, const std::string& overridePath,
                            PreferencesMemo& memo, const fx::CancelCheck& cancelled) {
  // The path comes back even when the file is missing; only the time of 0 tells.
  if (!overridePath.empty()) return {overridePath, fx::fileWriteTime(overridePath)};

  std::string preferences;
  std::string product;
  int64_t preferencesTime = 0;
  for (const char* p : kProducts) {
    for (const char* folder : kPreferencesFolders) {
      std::string candidate = fx::joinPath(
          fx::joinPath(fx::joinPath(documents, p), folder), "AdvancedOutput.xml");
      preferencesTime = fx::fileWriteTime(candidate);
      if (preferencesTime != 0) {
        preferences = std::move(candidate);
        product = p;
        break;
      }
    }
    if (!preferences.empty()) break;
  }
  if (preferences.empty()) return {};

  const std::string presetsFolder =
      fx::joinPath(fx::joinPath(fx::joinPath(documents, product), "Presets"), "Advanced Output");

  std::string chosen;
  // A hit needs path and time together, since another product's file may carry the same time.
  if (preferences == memo.lastPreferencesPath && preferencesTime == memo.lastPreferencesTime) {
    chosen = memo.chosenPreset;
  } else {
    bool ok = false;
    std::string named = namedPreset(preferences, presetsFolder, cancelled, ok);
    chosen = named.empty() ? preferences : std::move(named);
    // After a failed or cancelled read the memo keeps its old entry, so the next call reads again.
    if (ok) {
      memo.lastPreferencesPath = preferences;
      memo.lastPreferencesTime = preferencesTime;
      memo.chosenPreset = chosen;
    }
  }
  // A read cut short leaves `chosen` at the preferences file, which must not pass for a real
  // answer.
  if (isCancelled(cancelled)) return {};

  // Asked even on a memo hit: the preset can be saved while the preferences file stays the same.
  int64_t writeTime = fx::fileWriteTime(chosen);
  if (chosen == preferences) {
    // Newest preset wins; on equal times the earlier one (and the preferences file) stays.
    int64_t newestTime = memo.newestPreset.empty() ? 0 : fx::fileWriteTime(memo.newestPreset);
    // A remembered preset whose time is now 0 has gone, so another must be found.
    const bool listAgain = memo.presetsMayHaveChanged || memo.scannedFolder != presetsFolder ||
                           (!memo.newestPreset.empty() && newestTime == 0);
    if (listAgain) {
      std::string newest;
      newestTime = 0;
      const std::vector<std::string> names = fx::listFiles(presetsFolder, ".xml");
      for (size_t i = 0; i < names.size(); ++i) {
        // Leaving here keeps the memo's previous listing; a half-scanned folder is never recorded.
        if (i % kCancelEvery == 0 && isCancelled(cancelled)) return {};
        std::string path = fx::joinPath(presetsFolder, names[i]);
        const int64_t t = fx::fileWriteTime(path);
        // Starting from 0 also skips a file that vanished after the listing.
        if (t > newestTime) {
          newestTime = t;
          newest = std::move(path);
        }
      }
      memo.scannedFolder = presetsFolder;
      memo.newestPreset = std::move(newest);
      ++memo.listings;
    }
    // Set after a reused result too, so the caller must clear it before each call that may skip
    // the listing.
    memo.presetsMayHaveChanged = true;
    if (newestTime > writeTime) {
      writeTime = newestTime;
      chosen = memo.newestPreset;
    }
  }
  return {chosen, writeTime};
}

PresetChoice locatePreset(const std::string& overridePath, PreferencesMemo& memo,
                          const fx::CancelCheck& cancelled) {
  if (!overridePath.empty()) return locatePresetIn(std::string(), overridePath, memo, cancelled);
  return locatePresetIn(fx::documentsFolder(), overridePath, memo, cancelled);
}

PresetChoice locatePreset(const std::string& overridePath, PreferencesMemo& memo) {
  return locatePreset(overridePath, memo, nullptr);
}

// Gives three folders per product, nine in all. The paths must match those built in
// locatePresetIn, or a change there would go unnoticed by a caller watching these.
std::vector<std::string> hostFolders(const std::string& documents) {
  std::vector<std::string> folders;
  if (documents.empty()) return folders;
  for (const char* p : kProducts) {
    const std::string product = fx::joinPath(documents, p);
    for (const char* folder : kPreferencesFolders) folders.push_back(fx::joinPath(product, folder));
    folders.push_back(fx::joinPath(fx::joinPath(product, "Presets"), "Advanced Output"));
  }
  return folders;
}
