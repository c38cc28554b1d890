/*
 * Runs the preset lookup over throwaway documents folders whose file times are set by hand, then
 * checks which file it picks and which write time it reports. A typical test writes a preferences
 * file and some presets at offsets from one base time, runs the lookup, and compares the answer
 * with the path the write returned. The fixture's folder tree and memo last for one test, so
 * repeated locate() calls inside a test share what the memo has kept. Where an answer must owe
 * nothing to earlier looks, the test passes a new memo instead.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "slices/files.h"
#include "slices/preset_location.h"
#include "temp_tree.h"

namespace {

using kstest::fileTimeOf;
using kstest::preferencesText;
using kstest::presetText;

constexpr int64_t kT0 = 1700000000;  // a base time; files get kT0 + seconds

// A documents folder with one product's preferences and presets, times set explicitly.
class PresetLocation : public ::testing::Test {
 protected:
  // Returns the full path written, which is what a lookup falling back to the preferences file
  // must give. Calling it again for the same product and folder replaces the file and its time.
  std::string prefs(const std::string& text, int64_t offset, const char* product = "Resolume Arena",
                    const char* folder = "Preferences") {
    return tree.write({product, folder, "AdvancedOutput.xml"}, text, kT0 + offset);
  }
  std::string preset(const std::string& name, int64_t offset, const char* product = "Resolume Arena") {
    return tree.write({product, "Presets", "Advanced Output", name}, presetText(name), kT0 + offset);
  }
  // The empty second argument means no override, so the choice starts from the preferences file.
  PresetChoice locate() { return locatePresetIn(tree.root(), "", memo); }

  kstest::TempTree tree;
  PreferencesMemo memo;
};

TEST_F(PresetLocation, NoPreferencesFileGivesNoFile) {
  // A preset alone is not enough: without a preferences file the answer is an empty path with time
  // 0.
  preset("Lone.xml", 10);
  const PresetChoice c = locate();
  EXPECT_EQ("", c.path);
  EXPECT_EQ(0, c.writeTime);
}

TEST_F(PresetLocation, ProductsAreTriedInOrderWhateverTheirTimes) {
  // Each file written here is older than the one before (50, 40, 0) yet has to win over it, so a
  // choice by time would fail at both looks.
  prefs(preferencesText(""), 50, "Resolume Avenue");
  const std::string arena7 = prefs(preferencesText(""), 40, "Resolume Arena 7");
  EXPECT_EQ(arena7, locate().path);
  const std::string arena = prefs(preferencesText(""), 0, "Resolume Arena");
  EXPECT_EQ(arena, locate().path);
  EXPECT_EQ(fileTimeOf(kT0), locate().writeTime);
}

#ifndef _WIN32
// Folder names differ only in case, which a Windows file system keeps apart only by name.
TEST_F(PresetLocation, LowerCasePreferencesFolderIsTheFallback) {
  prefs(preferencesText(""), 0, "Resolume Arena 7");
  const std::string lower = prefs(preferencesText(""), 20, "Resolume Arena", "preferences");
  EXPECT_EQ(lower, locate().path);
  const std::string upper = prefs(preferencesText(""), 0, "Resolume Arena", "Preferences");
  EXPECT_EQ(upper, locate().path);
}
#endif

TEST_F(PresetLocation, NamedPresetWinsOverNewerOnes) {
  prefs(preferencesText("Two"), 0);
  const std::string two = preset("Two.xml", 5);
  // At 100 against 5 this preset would win any choice by time, so only the name in the preferences
  // can lead to Two.xml.
  preset("Newer.xml", 100);
  const PresetChoice c = locate();
  EXPECT_EQ(two, c.path);
  EXPECT_EQ(fileTimeOf(kT0 + 5), c.writeTime);
}

TEST_F(PresetLocation, NewestPresetWhenNoneIsFollowed) {
  struct Case {
    const char* what;
    std::string preferences;
  } cases[] = {
      {"no preset named", preferencesText("")},
      {"named preset missing", preferencesText("Gone")},
      {"preferences with screens of their own", preferencesText("Two", true)},
      {"preferences whose only screen drives fixtures",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"p\"><ScreenSetup name=\"ScreenSetup\" "
       "presetFile=\"Two\"><screens><DmxScreen name=\"Lumiverse 1\"/></screens></ScreenSetup></XmlState>\n"},
      {"preferences not understood", "this is no Advanced Output file at all"},
  };
  for (const Case& c : cases) {
    // A tree and memo for each case keep the presets and choices of one case out of the next.
    kstest::TempTree fresh;
    PreferencesMemo m;
    const std::string p = fresh.write({"Resolume Arena", "Preferences", "AdvancedOutput.xml"},
                                      c.preferences, kT0);
    auto put = [&](const std::string& name, int64_t offset) {
      return fresh.write({"Resolume Arena", "Presets", "Advanced Output", name}, presetText(name),
                         kT0 + offset);
    };
    put("Two.xml", 5);
    // Written second of three, so neither the first nor the last file written can pass for the
    // newest.
    const std::string newest = put("Newest.xml", 30);
    put("Middle.xml", 20);
    PresetChoice got = locatePresetIn(fresh.root(), "", m);
    EXPECT_EQ(newest, got.path) << c.what;
    EXPECT_EQ(fileTimeOf(kT0 + 30), got.writeTime) << c.what;
    // Presets older than the preferences file leave the preferences file chosen.
    for (const char* name : {"Two.xml", "Newest.xml", "Middle.xml"}) {
      kstest::setWriteTime(fresh.path({"Resolume Arena", "Presets", "Advanced Output", name}), kT0 - 5);
    }
    // The preferences file has not changed since the first look, so a new memo makes sure that
    // this answer comes from reading it again.
    m = PreferencesMemo();
    got = locatePresetIn(fresh.root(), "", m);
    EXPECT_EQ(p, got.path) << c.what;
    EXPECT_EQ(fileTimeOf(kT0), got.writeTime) << c.what;
  }
}

// A tie never replaces what was chosen first, so the preferences file beats a preset of its own
// time; between two tied presets the answer is one of them, the same on every look, until a
// newer one comes.
TEST_F(PresetLocation, EqualTimesKeepTheEarlierChoice) {
  const std::string p = prefs(preferencesText(""), 10);
  preset("Same.xml", 10);
  EXPECT_EQ(p, locate().path) << "the preferences file wins a tie";
  const std::string later1 = preset("Later1.xml", 20);
  const std::string later2 = preset("Later2.xml", 20);
  const std::string tied = locate().path;
  EXPECT_TRUE(tied == later1 || tied == later2) << tied;
  for (int look = 0; look < 3; ++look) {
    // A new memo for each look shows that the tie is settled alike by every scan, not remembered
    // from the one before.
    PreferencesMemo fresh;
    EXPECT_EQ(tied, locatePresetIn(tree.root(), "", fresh).path) << "look " << look;
  }
  // One second past the tied presets (21 against 20) is enough to replace them.
  const std::string newer = preset("Later3.xml", 21);
  EXPECT_EQ(newer, locate().path);
}

TEST_F(PresetLocation, ScanSeesCapitalisedExtensionsButNoFolders) {
  prefs(preferencesText(""), 0);
  const std::string upper = preset("Upper.XML", 10);
  const std::string folder = tree.folder({"Resolume Arena", "Presets", "Advanced Output", "Folder.xml"});
  // The folder at 50 and the text file at 60 are both newer than Upper.XML at 10, so either would
  // be chosen if the scan let it through.
  kstest::setWriteTime(folder, kT0 + 50);
  tree.write({"Resolume Arena", "Presets", "Advanced Output", "Notes.txt"}, "x", kT0 + 60);
  EXPECT_EQ(upper, locate().path);
}

TEST_F(PresetLocation, MemoSkipsAnUnchangedPreferencesFile) {
  const std::string p = prefs(preferencesText("Two"), 0);
  const std::string two = preset("Two.xml", 5);
  // Three.xml is older than Two.xml (1 against 5), so whenever it is chosen below, its name in the
  // preferences decided it and not its time.
  const std::string three = preset("Three.xml", 1);
  EXPECT_EQ(two, locate().path);
  EXPECT_EQ(p, memo.lastPreferencesPath);
  EXPECT_EQ(fileTimeOf(kT0), memo.lastPreferencesTime);
  EXPECT_EQ(two, memo.chosenPreset);

  // New content under the old time: a fresh read would choose Three, the memo keeps Two.
  kstest::writeFile(p, preferencesText("Three"));
  // Writing gives the file a new time; putting the old one back makes it look unchanged to the
  // memo.
  kstest::setWriteTime(p, kT0);
  EXPECT_EQ(two, locate().path);
  // The control: with nothing remembered, the same files lead to Three.xml, so the new text really
  // is on disk.
  PreferencesMemo fresh;
  EXPECT_EQ(three, locatePresetIn(tree.root(), "", fresh).path);

  // Touching the file makes it read again.
  kstest::setWriteTime(p, kT0 + 2);
  // The memo holds the time kT0 and the file now has kT0 + 2; that mismatch alone causes the new
  // read.
  EXPECT_EQ(three, locate().path);
  EXPECT_EQ(fileTimeOf(kT0 + 2), memo.lastPreferencesTime);
  EXPECT_EQ(three, memo.chosenPreset);
}

TEST_F(PresetLocation, UnreadablePreferencesLeaveTheMemoAndAreTriedAgain) {
  const std::string p = prefs("garbage that is long enough to scan", 0);
  // With no presets there is nothing newer to choose, so even a file that cannot be understood is
  // the answer.
  EXPECT_EQ(p, locate().path);
  // The empty path and -1 are the memo's untouched state. Had the failed read been recorded, the
  // repair below, which keeps the same time, would go unnoticed.
  EXPECT_EQ("", memo.lastPreferencesPath);
  EXPECT_EQ(-1, memo.lastPreferencesTime);
  // Repaired under the same time: the next call reads it, since the memo never took it.
  const std::string two = preset("Two.xml", -5);
  // Two.xml is five seconds older than the preferences file, so the newest-preset scan would pass
  // it over; only reading the repaired name can choose it.
  kstest::writeFile(p, preferencesText("Two"));
  kstest::setWriteTime(p, kT0);
  EXPECT_EQ(two, locate().path);
}

TEST_F(PresetLocation, OverridePathIsTakenAsItStands) {
  prefs(preferencesText("Two"), 0);
  preset("Two.xml", 5);
  const std::string mine = tree.write({"elsewhere", "Mine.xml"}, presetText("Mine"), kT0 + 7);
  PresetChoice c = locatePresetIn(tree.root(), mine, memo);
  EXPECT_EQ(mine, c.path);
  EXPECT_EQ(fileTimeOf(kT0 + 7), c.writeTime);
  EXPECT_EQ("", memo.lastPreferencesPath) << "the preferences file is not looked at";

  const std::string missing = tree.path({"elsewhere", "Missing.xml"});
  c = locatePresetIn(tree.root(), missing, memo);
  // A missing override is still the answer, with time 0. It does not fall back to the preferences
  // and preset that exist here.
  EXPECT_EQ(missing, c.path);
  EXPECT_EQ(0, c.writeTime);
  EXPECT_EQ(missing, locatePreset(missing, memo).path);
}

TEST_F(PresetLocation, PresetNamesThatLeaveThePresetsFolderAreNotFollowed) {
  // Each named target exists (older than the preferences file), so following it would show.
  tree.write({"Resolume Arena", "Presets", "Advanced Output", "sub", "Two.xml"}, presetText("Two"), kT0 - 10);
  // This is where "../Other" leads when followed from the "Advanced Output" folder.
  tree.write({"Resolume Arena", "Presets", "Other.xml"}, presetText("Other"), kT0 - 10);
  const char* names[] = {"sub/Two", "../Other", "sub\\Two", "C:Two", ":Two"};
#ifndef _WIN32
  // Backslashes and colons are ordinary name bytes here; give those names real files.
  tree.write({"Resolume Arena", "Presets", "Advanced Output", "sub\\Two.xml"}, presetText("B"), kT0 - 10);
  tree.write({"Resolume Arena", "Presets", "Advanced Output", "C:Two.xml"}, presetText("C"), kT0 - 10);
  tree.write({"Resolume Arena", "Presets", "Advanced Output", ":Two.xml"}, presetText("D"), kT0 - 10);
#endif
  for (const char* name : names) {
    PreferencesMemo m;
    // Every target is ten seconds older than this file, so a result other than the preferences
    // file could only come from following the name.
    const std::string p = prefs(preferencesText(name), 0);
    const PresetChoice c = locatePresetIn(tree.root(), "", m);
    EXPECT_EQ(p, c.path) << name;
    // The refused name still leaves a choice in the memo, the preferences file itself, because the
    // document was understood. Garbage leaves the memo empty.
    EXPECT_EQ(p, m.chosenPreset) << name;
  }
}

TEST_F(PresetLocation, PresetsBeyondTheListingLimitAreNeverConsidered) {
  prefs(preferencesText(""), 0);
  const std::string folder = tree.folder({"Resolume Arena", "Presets", "Advanced Output"});
  std::set<std::string> all;
  for (int i = 0; i < 2001; ++i) {
    const std::string name = "p" + std::to_string(i) + ".xml";
    kstest::writeFile(fx::joinPath(folder, name), "");
    // Older than the preferences file, so no preset can win until its time is raised below.
    kstest::setWriteTime(fx::joinPath(folder, name), kT0 - 100);
    all.insert(name);
  }
  const std::vector<std::string> listed = fx::listFiles(folder, ".xml");
  // Stops the test here if the limit differs, as the index 1234 and the single name left over
  // below depend on it.
  ASSERT_EQ(2000u, listed.size());
  // Which file falls outside the limit is up to the listing, so it is found by elimination: 2001
  // names less the 2000 listed leaves one.
  for (const std::string& n : listed) all.erase(n);
  ASSERT_EQ(1u, all.size());
  // The left-out file gets the newest time of all, 100 against 50, so it would win if the lookup
  // considered it. The test relies on the lookup leaving out the same file as the listing above.
  kstest::setWriteTime(fx::joinPath(folder, *all.begin()), kT0 + 100);
  kstest::setWriteTime(fx::joinPath(folder, listed[1234]), kT0 + 50);
  EXPECT_EQ(fx::joinPath(folder, listed[1234]), locate().path);
}

TEST_F(PresetLocation, NonAsciiFoldersAndNames) {
  kstest::TempTree outer;
  const std::string docs = outer.folder({"Dok\xC3\xBCmente \xE2\x9C\x93"});
  auto put = [&](std::initializer_list<std::string> parts, const std::string& text, int64_t t) {
    return kstest::writeUnder(docs, parts, text, t);
  };
  // The literal is split after \xA4 because the "c" that follows is a hex digit and would be read
  // as part of the escape.
  put({"Resolume Arena", "Preferences", "AdvancedOutput.xml"}, preferencesText("Decke Fl\xC3\xA4" "che"), kT0);
  const std::string named = put({"Resolume Arena", "Presets", "Advanced Output", "Decke Fl\xC3\xA4" "che.xml"},
                                presetText("A"), kT0 + 1);
  put({"Resolume Arena", "Presets", "Advanced Output", "Newer.xml"}, presetText("N"), kT0 + 5);
  PresetChoice c = locatePresetIn(docs, "", memo);
  EXPECT_EQ(named, c.path);
  EXPECT_EQ(fileTimeOf(kT0 + 1), c.writeTime);

  // The newest-preset scan spells non-ASCII names as the file system does.
  const std::string newest = put({"Resolume Arena", "Presets", "Advanced Output", "\xC3\x9C" "ber \xE2\x9C\x93.XML"},
                                 presetText("U"), kT0 + 9);
  // The later time, kT0 + 2, makes the memo read the file again; it now names no preset, so the
  // scan decides.
  put({"Resolume Arena", "Preferences", "AdvancedOutput.xml"}, preferencesText(""), kT0 + 2);
  c = locatePresetIn(docs, "", memo);
  EXPECT_EQ(newest, c.path);
  EXPECT_EQ(fileTimeOf(kT0 + 9), c.writeTime);
}

TEST_F(PresetLocation, RealHostDocumentsChooseTheNamedPreset) {
  const std::string fixture = std::string(KS_SHARED_FIXTURES) + "/documents";
  // Only a machine without the shared fixtures skips; a folder with its documents missing fails.
  if (!kstest::exists(KS_SHARED_FIXTURES)) GTEST_SKIP() << "no shared fixtures at " << KS_SHARED_FIXTURES;
  ASSERT_TRUE(kstest::exists(fixture)) << "no host files at " << fixture;
  const std::string docs = tree.path({"docs"});
  // Works on a copy, so the times set below do not touch the shared files.
  kstest::copyTree(fixture, docs);
  const std::string folder = fx::joinPath(fx::joinPath(fx::joinPath(docs, "Resolume Arena"), "Presets"), "Advanced Output");
  kstest::setWriteTime(fx::joinPath(fx::joinPath(fx::joinPath(docs, "Resolume Arena"), "Preferences"), "AdvancedOutput.xml"), kT0);
  kstest::setWriteTime(fx::joinPath(folder, "2 Faces.xml"), kT0 + 1);
  // The newer of the two at 9 against 1, so a choice by time would not give "2 Faces.xml".
  kstest::setWriteTime(fx::joinPath(folder, "Decke Fl\xC3\xA4" "che.xml"), kT0 + 9);
  const PresetChoice c = locatePresetIn(docs, "", memo);
  EXPECT_EQ(fx::joinPath(folder, "2 Faces.xml"), c.path);
  EXPECT_EQ(fileTimeOf(kT0 + 1), c.writeTime);
}

#ifndef _WIN32
TEST_F(PresetLocation, DocumentsFolderComesFromHome) {
  const char* saved = std::getenv("HOME");
  // Copied before HOME is changed, since setenv may invalidate the text that getenv returned.
  const std::string old = saved ? saved : "";
  const std::string home = tree.folder({"home"});
  const std::string p = tree.write({"home", "Documents", "Resolume Avenue", "Preferences", "AdvancedOutput.xml"},
                                   preferencesText(""), kT0);
  setenv("HOME", home.c_str(), 1);
  const PresetChoice c = locatePreset("", memo);
  // Restored before the checks. An unset HOME and an empty one both leave `old` empty, so the
  // pointer tells them apart.
  if (saved) setenv("HOME", old.c_str(), 1); else unsetenv("HOME");
  EXPECT_EQ(p, c.path);
  EXPECT_EQ(fileTimeOf(kT0), c.writeTime);
}
#endif

TEST_F(PresetLocation, CancellationGivesUpWithoutTouchingTheMemo) {
  prefs(preferencesText("Two"), 0);
  preset("Two.xml", 5);
  // The callback asks to stop at its first call. Without it this lookup would choose Two.xml and
  // fill the memo.
  const PresetChoice c = locatePresetIn(tree.root(), "", memo, [] { return true; });
  EXPECT_EQ("", c.path);
  EXPECT_EQ("", memo.lastPreferencesPath);
}

}  // namespace
