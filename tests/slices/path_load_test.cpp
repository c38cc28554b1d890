// One path's load on its own, where the store's tests cannot look: when a held-back load asks to
// be looked at again, what a load stopped or thrown out of on the way leaves counted, and what it
// leaves for the next one.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "slices/path_load.h"
#include "slices/slice_set.h"
#include "temp_tree.h"

namespace {

using namespace std::chrono_literals;
using Clock = PathLoad::Clock;
using kstest::presetText;

constexpr int64_t kT0 = 1700000000;

// Loads `path` once into `out`, stopping at the `stopAt`th step check (0: never) and throwing
// from the `throwAt`th chunk check (0: never); false when the load threw.
bool load(PathLoad& path, const std::string& file, const fx::SliceSet& shown,
          const PathLoad::Settings& settings, PathLoad::Outcome& out, int stopAt = 0, int throwAt = 0) {
  auto steps = std::make_shared<int>(0);
  auto chunks = std::make_shared<int>(0);
  PathLoad::Calls calls;
  calls.stopping = [steps, stopAt] { return ++*steps == stopAt; };
  calls.checkpoint = [chunks, throwAt] {
    if (++*chunks == throwAt) throw std::runtime_error("out of memory, say");
    return false;
  };
  try {
    path.run(file, false, FolderNews(), shown, settings, calls, out);
  } catch (const std::runtime_error&) {
    return false;
  }
  return true;
}

TEST(PathLoad, HeldBackLoadAsksToBeLookedAtOnceItsWaitIsOver) {
  struct Case {
    const char* what;
    bool cutOff;  // else the file goes missing after a first load
  };
  const Case cases[] = {{"document cut off before its end", true}, {"file missing after a load", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kstest::TempTree tree;
    const std::string whole = presetText("A");
    const std::string file =
        tree.write({"a.xml"}, c.cutOff ? whole.substr(0, whole.find("</Slice>") + 8) : whole, kT0);
    PathLoad::Settings settings;
    settings.cutOffSettle = 700ms;
    settings.missingGrace = 900ms;
    const std::chrono::milliseconds wait = c.cutOff ? settings.cutOffSettle : settings.missingGrace;
    PathLoad path;
    fx::SliceSet shown;
    if (!c.cutOff) {
      PathLoad::Outcome first;
      ASSERT_TRUE(load(path, file, shown, settings, first));
      ASSERT_TRUE(first.layout);
      shown = *first.layout;
      kstest::removeFile(file);
    }
    const Clock::time_point before = Clock::now();
    PathLoad::Outcome held;
    ASSERT_TRUE(load(path, file, shown, settings, held));
    const Clock::time_point after = Clock::now();
    EXPECT_TRUE(held.finished);
    EXPECT_FALSE(held.layout) << "nothing to publish while held";
    EXPECT_EQ(c.cutOff ? 1u : 0u, held.counts.heldBack);
    EXPECT_EQ(c.cutOff ? 0u : 1u, held.counts.missingHeld);
    EXPECT_GE(held.recheck, before + wait);
    EXPECT_LE(held.recheck, after + wait);
  }
}

TEST(PathLoad, LoadStoppedOrThrownOutOfKeepsItsCountsAndLeavesTheNextToRead) {
  struct Case {
    const char* what;
    int stopAt;
    int throwAt;
    uint64_t reads;  // counted by the interrupted load, which publishes them all the same
  };
  const Case cases[] = {
      {"stopped before it began", 1, 0, 0},
      {"stopped after the file was located", 2, 0, 0},
      {"stopped after the read", 3, 0, 1},
      {"stopped after the interpretation", 4, 0, 1},
      {"stopped after the comparison", 5, 0, 1},
      {"thrown out of the read", 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kstest::TempTree tree;
    const std::string file = tree.write({"a.xml"}, presetText("A"), kT0);
    const PathLoad::Settings settings;
    const fx::SliceSet shown;
    PathLoad path;
    PathLoad::Outcome cut;
    EXPECT_EQ(c.throwAt == 0, load(path, file, shown, settings, cut, c.stopAt, c.throwAt));
    EXPECT_FALSE(cut.finished);
    EXPECT_FALSE(cut.layout);
    EXPECT_EQ(c.reads, cut.counts.reads);
    PathLoad::Outcome next;
    ASSERT_TRUE(load(path, file, shown, settings, next));
    EXPECT_TRUE(next.finished);
    EXPECT_EQ(1u, next.counts.reads) << "the next load reads the file again";
    ASSERT_TRUE(next.layout) << "and has the layout to publish";
    EXPECT_EQ("A", next.layout->slices.at(0).name);
  }
}

}  // namespace
