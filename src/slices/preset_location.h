// Chooses the Advanced Output file to show: the user's own path, the preset the host's
// preferences name, or the newest preset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "slices/files.h"

// Kept between calls so that an unchanged preferences file is not read again, and an unchanged
// presets folder not listed again.
struct PreferencesMemo {
  std::string lastPreferencesPath;
  int64_t lastPreferencesTime = -1;
  std::string chosenPreset;
  // The newest preset of the last listing of `scannedFolder` (empty: none). The caller clears
  // `presetsMayHaveChanged` when it knows the folder is unchanged since; each listing sets it
  // again, so that only the caller's word spares the next one.
  std::string scannedFolder;
  std::string newestPreset;
  bool presetsMayHaveChanged = true;
  uint64_t listings = 0;
};

struct PresetChoice {
  std::string path;      // UTF-8, empty when there is no file
  int64_t writeTime = 0; // 100-ns units, 0 for no file
};

PresetChoice locatePreset(const std::string& overridePath, PreferencesMemo& memo);

// The same, giving up early (with an empty choice) once `cancelled` answers true.
PresetChoice locatePreset(const std::string& overridePath, PreferencesMemo& memo,
                          const fx::CancelCheck& cancelled);

// The same below the given documents folder instead of the user's.
PresetChoice locatePresetIn(const std::string& documents, const std::string& overridePath,
                            PreferencesMemo& memo, const fx::CancelCheck& cancelled = nullptr);

// Every folder below `documents` where the host keeps the files the choice above reads (its
// preferences and presets folders, for each product), whether or not they exist yet.
std::vector<std::string> hostFolders(const std::string& documents);
