#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "slices/advanced_output.h"
#include "slices/files.h"
#include "slices/folder_watch.h"
#include "slices/slice_store.h"
#include "missing.h"
#include "patience.h"
#include "temp_tree.h"

namespace {

using namespace std::chrono_literals;
using Progress = SliceStore::Progress;
using kstest::presetText;

constexpr int64_t kT0 = 1700000000;

// A gate a read hook can wait at until the test opens it.
class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(mutex);
    isOpen = true;
    cv.notify_all();
  }
  void arrive() {
    std::lock_guard<std::mutex> lock(mutex);
    arrived = true;
    cv.notify_all();
  }
  void arriveAndWait() {
    arrive();
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait_for(lock, kstest::patience(20s), [&] { return isOpen; });
  }
  // `quiet`: how long the way to the gate takes on a quiet machine.
  bool waitArrived(std::chrono::milliseconds quiet) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, kstest::patience(quiet), [&] { return arrived; });
  }

 private:
  std::mutex mutex;
  std::condition_variable cv;
  bool isOpen = false;
  bool arrived = false;
};

class Store : public ::testing::Test {
 protected:
  // The store goes first so that its watchers end before the files and hooks they use.
  void TearDown() override { store.reset(); }

  std::string file(const std::string& name, const std::string& text, int64_t offset) {
    return tree.write({name}, text, kT0 + offset);
  }
  // `quiet`: how long the step takes on a quiet machine; the wait grows with the build.
  bool waitFor(const std::function<bool(const Progress&)>& done, std::chrono::milliseconds quiet = 5s) {
    return store->waitFor(done, kstest::patience(quiet));
  }
  // Waits until every reload asked for so far has been served by a finished cycle.
  bool settled() {
    return waitFor([](const Progress& p) { return p.cycles > 0 && !p.requestPending; });
  }
  // Names `path` as an instance does every frame; shown() is then its layout.
  void name(const std::string& path) {
    named = path;
    store->setPresetPath(path);
  }
  std::shared_ptr<const fx::SliceSet> shown() { return store->snapshot(named); }
  // The first slice's name of the layout shown, named again as an instance does every frame.
  std::string shownName() {
    store->setPresetPath(named);
    const auto set = shown();
    return set->slices.empty() ? std::string() : set->slices[0].name;
  }
  // A store of its own settings in place of the default one; not started yet.
  void make(const SliceStore::Options& options) { store = std::make_unique<SliceStore>(options); }
  // Starts on `path` and waits for its first publication.
  void startOn(const std::string& path) {
    name(path);
    store->ensureStarted();
    ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 2; }));
  }

  kstest::TempTree tree;
  std::unique_ptr<SliceStore> store = std::make_unique<SliceStore>();
  std::string named;
};

TEST_F(Store, FirstCyclePublishesGenerationTwo) {
  const std::string path = file("a.xml", presetText("A"), 0);
  const auto before = shown();
  EXPECT_EQ(0u, before->generation);
  EXPECT_TRUE(before->slices.empty());
  name(path);
  EXPECT_EQ(before, shown()) << "nothing is read before the watcher starts";

  store->ensureStarted();
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation != 0; }));
  const auto set = shown();
  EXPECT_EQ(2u, set->generation);
  ASSERT_EQ(1u, set->slices.size());
  EXPECT_EQ("A", set->slices[0].name);
  EXPECT_EQ(path, set->sourcePath);
  EXPECT_EQ(0u, before->generation) << "a snapshot already taken stays as it was";
}

// How soon is bench/reload_bench's figure; here only that the change is seen unasked.
TEST_F(Store, ChangedFileIsPublishedWithoutAReload) {
  const std::string path = file("a.xml", presetText("A"), 0);
  startOn(path);
  ASSERT_TRUE(settled());
  kstest::writeFile(path, presetText("A", 300.0f));
  kstest::setWriteTime(path, kT0 + 10);
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 3; }));
  EXPECT_EQ(300.0f, shown()->slices[0].points[2]);
}

TEST_F(Store, ReloadOfAnUnchangedFilePublishesNothing) {
  const std::string path = file("a.xml", presetText("A"), 0);
  startOn(path);
  ASSERT_TRUE(settled());
  const auto set = shown();
  const uint64_t reads = store->progress().reads;
  store->requestReload(named);
  ASSERT_TRUE(settled());
  EXPECT_EQ(reads + 1, store->progress().reads) << "a reload reads the file again";
  EXPECT_EQ(set, shown());
  EXPECT_EQ(2u, shown()->generation);
}

TEST_F(Store, SamePathSetTwiceReloadsOnce) {
  const std::string a = file("a.xml", presetText("A"), 0);
  const std::string b = file("b.xml", presetText("B"), 0);
  startOn(a);
  ASSERT_TRUE(settled());
  const uint64_t reads = store->progress().reads;
  name(b);
  name(b);
  ASSERT_TRUE(settled());
  EXPECT_EQ(reads + 1, store->progress().reads);
  EXPECT_EQ(3u, shown()->generation);
  EXPECT_EQ("B", shown()->slices[0].name);
  name(b);
  EXPECT_FALSE(store->progress().requestPending) << "the same text again is no new request";
}

TEST_F(Store, RefusedFileKeepsTheOldLayoutAndIsReadAgainOnlyOnceChanged) {
  // Over the read limit (refused by its size, before a byte is read) and not a document at all.
  struct Case {
    const char* what;
    bool oversized;
    int chunksRead;  // chunks of the refused file the watcher may read
  };
  const Case cases[] = {{"over the limit", true, 0}, {"not a document", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto chunks = std::make_shared<std::atomic<int>>(0);
    auto counting = std::make_shared<std::atomic<bool>>(false);
    SliceStore::Options options;
    options.idleWait = 50ms;
    options.readHook = [chunks, counting] {
      if (counting->load()) chunks->fetch_add(1);
    };
    make(options);
    const std::string path = file("a.xml", presetText("A"), 0);
    startOn(path);
    ASSERT_TRUE(settled());
    const auto good = shown();
    const uint64_t reads = store->progress().reads;
    // Counting before the file changes, so that every chunk of its reads is counted.
    counting->store(true);
    if (c.oversized) {
      kstest::writeFile(path, presetText("B"));
      std::filesystem::resize_file(std::filesystem::u8path(path), fx::kPresetReadLimit + 1);
    } else {
      kstest::writeFile(path, "<not an advanced output document>");
    }
    kstest::setWriteTime(path, kT0 + 10);
    ASSERT_TRUE(waitFor([&](const Progress& p) { return p.reads == reads + 1; }, 5s));
    const uint64_t cycles = store->progress().cycles;
    ASSERT_TRUE(waitFor([&](const Progress& p) { return p.cycles >= cycles + 3; }, 10s));
    EXPECT_EQ(reads + 1, store->progress().reads) << "a refused file that stays as it is is not read again";
    EXPECT_LE(chunks->load(), c.chunksRead);
    EXPECT_EQ(good, shown());

    store->requestReload(path);
    ASSERT_TRUE(settled());
    EXPECT_EQ(reads + 2, store->progress().reads) << "a reload reads it all the same";

    kstest::writeFile(path, presetText("Fixed"));
    kstest::setWriteTime(path, kT0 + 20);
    ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 3; }, 5s));
    EXPECT_EQ("Fixed", shown()->slices[0].name);
    store.reset();
  }
}

TEST_F(Store, DeletedFileGivesTheEmptyLayoutOnce) {
  SliceStore::Options options;
  options.missingGrace = 100ms;
  make(options);
  const std::string path = file("a.xml", presetText("A"), 0);
  startOn(path);
  kstest::removeFile(path);
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 3; }));
  const auto set = shown();
  EXPECT_TRUE(set->slices.empty());
  EXPECT_EQ("", set->sourcePath);
  store->requestReload(named);
  ASSERT_TRUE(settled());
  EXPECT_EQ(set, shown()) << "an empty layout equals itself";
}

// How soon stop returns is bench/stop_bench's figure; here that it joins the watcher.
TEST_F(Store, StopWhileIdleJoinsTheWatcherAndTwiceIsHarmless) {
  const std::string path = file("a.xml", presetText("A"), 0);
  startOn(path);
  ASSERT_TRUE(settled());
  store->stop();
  Progress p = store->progress();
  EXPECT_FALSE(p.running);
  EXPECT_EQ(0, p.liveWatchers) << "the watcher was joined";
  EXPECT_EQ(0, p.detached);

  store->stop();
  EXPECT_EQ(0, store->progress().detached);
  EXPECT_EQ(2u, shown()->generation) << "the layout outlives the watcher";
}

TEST_F(Store, StopBeforeStartDoesNothing) {
  store->stop();
  EXPECT_FALSE(store->progress().running);
  const std::string path = file("a.xml", presetText("A"), 0);
  startOn(path);
}

TEST_F(Store, RestartAfterStopContinuesTheGenerations) {
  const std::string path = file("a.xml", presetText("A"), 0);
  startOn(path);
  store->stop();
  kstest::writeFile(path, presetText("B"));
  kstest::setWriteTime(path, kT0 + 10);
  store->ensureStarted();
  EXPECT_TRUE(store->progress().running);
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 3; }));
  EXPECT_EQ("B", shown()->slices[0].name);
}

TEST_F(Store, StopDuringALargeReadCancelsItAndJoins) {
  // A 48 MiB file read over a slow disk: 768 chunks at 5 ms each would take almost 4 s, longer
  // than stop waits for.
  const std::string path = tree.path({"big.xml"});
  kstest::writeFile(path, "");
  std::filesystem::resize_file(std::filesystem::u8path(path), fx::kPresetReadLimit);
  // Hook state is owned by the hook, which the store may call until it is destroyed.
  auto chunks = std::make_shared<std::atomic<int>>(0);
  auto begun = std::make_shared<Gate>();
  // Slower where the whole build is slower, so the read stays far from its end however long the
  // test thread takes to call stop.
  const auto pause = kstest::patience(5ms);
  SliceStore::Options options;
  // Slowed down, the read is still going, not stuck.
  options.stuckAfter = kstest::patience(1s);
  options.readHook = [chunks, begun, pause] {
    if (chunks->fetch_add(1) == 3) begun->arrive();
    std::this_thread::sleep_for(pause);
  };
  make(options);
  name(path);
  store->ensureStarted();
  ASSERT_TRUE(begun->waitArrived(5s));
  store->stop();
  const Progress p = store->progress();
  EXPECT_EQ(0, p.detached) << "the watcher ended in time to be joined";
  EXPECT_EQ(0, p.liveWatchers);
  EXPECT_LT(chunks->load(), 700) << "the read did not run to its end";
  EXPECT_EQ(0u, shown()->generation);
}

TEST_F(Store, StopDuringTheScanOfALargeDocumentCancelsIt) {
  // Close to 48 MiB of slices and points: far more scanning than the moment between the end of
  // the read and the stop below.
  std::string slice = "<Slice><Params name=\"Common\"><Param name=\"Name\" value=\"S\"/></Params>"
                      "<InputContour><points>";
  for (int i = 0; i < 20; ++i) slice += "<v x=\"12.5\" y=\"300.25\"/>";
  slice += "</points></InputContour></Slice>\n";
  std::string text = "<XmlState><ScreenSetup><screens><Screen><layers>";
  int slices = 0;
  for (; text.size() + slice.size() + 100 < fx::kPresetReadLimit; ++slices) text += slice;
  text += "</layers></Screen></screens></ScreenSetup></XmlState>";
  const std::string path = file("big.xml", text, 0);
  const int readChecks = static_cast<int>(text.size() / (64 * 1024)) + 1;
  // How often the whole scan asks whether to go on, as it runs uncancelled.
  int scanChecks = 0;
  {
    fx::SliceSet whole;
    ASSERT_TRUE(fx::readAdvancedOutput(text, whole, [&] { return ++scanChecks < 0; }));
  }
  ASSERT_GT(scanChecks, 20);
  text.clear();

  auto checks = std::make_shared<std::atomic<int>>(0);
  auto scanning = std::make_shared<Gate>();
  // Each check of the scan waits a little, so that however long the test thread takes to call
  // stop after the gate, the scan is far from its end by then.
  const auto pause = kstest::patience(5ms);
  SliceStore::Options options;
  options.stuckAfter = kstest::patience(1s);
  options.readHook = [checks, scanning, readChecks, pause] {
    const int n = checks->fetch_add(1) + 1;
    if (n == readChecks + 1) scanning->arrive();
    if (n > readChecks) std::this_thread::sleep_for(pause);
  };
  make(options);
  name(path);
  store->ensureStarted();
  ASSERT_TRUE(scanning->waitArrived(10s)) << "the scan asks whether to go on";
  store->stop();
  const Progress p = store->progress();
  EXPECT_EQ(0, p.detached) << "the scan ended in time for its watcher to be joined";
  EXPECT_EQ(0, p.liveWatchers);
  EXPECT_LT(checks->load() - readChecks, scanChecks / 2) << "the scan ended early";
  EXPECT_EQ(0u, shown()->generation);
}

TEST_F(Store, StopLeavesALoadStuckInTheSystemAndItsSuccessorNeverLoadsBesideIt) {
  // Once armed, the next read hangs in the system, deaf to cancellation, until the gate opens.
  struct Hold {
    Gate gate;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<bool> holdNext{false};
  };
  auto hold = std::make_shared<Hold>();
  SliceStore::Options options;
  options.readHook = [hold] {
    const int n = hold->inside.fetch_add(1) + 1;
    int seen = hold->most.load();
    while (n > seen && !hold->most.compare_exchange_weak(seen, n)) {
    }
    if (hold->holdNext.exchange(false)) hold->gate.arriveAndWait();
    hold->inside.fetch_sub(1);
  };
  // Stop waits for nothing stuck in the system (however long the wait it would give it).
  options.stopWait = std::chrono::hours(1);
  make(options);
  // Whatever happens below, the held load is let go before the store waits for it.
  struct OpenAtExit {
    std::shared_ptr<Hold> hold;
    ~OpenAtExit() { hold->gate.open(); }
  } openAtExit{hold};
  const std::string path = file("a.xml", presetText("A"), 0);
  startOn(path);
  ASSERT_TRUE(settled());
  hold->holdNext = true;
  store->requestReload(named);
  ASSERT_TRUE(hold->gate.waitArrived(5s));
  store->stop();
  Progress p = store->progress();
  EXPECT_EQ(1, p.detached);
  EXPECT_EQ(0, p.liveWatchers);
  EXPECT_EQ(1, p.liveWorkers);

  kstest::writeFile(path, presetText("B"));
  kstest::setWriteTime(path, kT0 + 10);
  store->ensureStarted();
  EXPECT_TRUE(store->progress().running);
  // The new watcher's cycles go on while the old load is held, without loading its path.
  const uint64_t cycles = store->progress().cycles;
  ASSERT_TRUE(waitFor([&](const Progress& q) { return q.cycles >= cycles + 2; }));
  EXPECT_EQ(2u, shown()->generation);
  hold->gate.open();
  ASSERT_TRUE(waitFor([](const Progress& q) { return q.generation == 3 && q.liveWorkers == 1; }));
  EXPECT_EQ(1, hold->most.load()) << "two reads ran at once";
  EXPECT_EQ("B", shown()->slices[0].name);
  EXPECT_TRUE(store->progress().running);
}

TEST_F(Store, CycleThatThrowsIsAbandonedAndTheNextOneRuns) {
  const std::string path = file("a.xml", presetText("A"), 0);
  auto throwNext = std::make_shared<std::atomic<bool>>(true);
  SliceStore::Options options;
  options.idleWait = 50ms;
  options.readHook = [throwNext] {
    if (throwNext->exchange(false)) throw std::runtime_error("out of memory, say");
  };
  make(options);
  name(path);
  store->ensureStarted();
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.cycles >= 1; }));
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 2; }));
  EXPECT_EQ(2u, store->progress().reads);
  EXPECT_EQ("A", shown()->slices[0].name);
}

TEST_F(Store, EachPathKeepsItsOwnLayout) {
  SliceStore::Options options;
  options.idleWait = 50ms;
  make(options);
  const std::string a = file("a.xml", presetText("A"), 0);
  const std::string b = file("b.xml", presetText("B"), 0);
  store->ensureStarted();
  std::atomic<bool> go{true};
  std::atomic<int> wrongSets{0};
  std::atomic<int> loaded{0};
  // Two instances naming their own paths every frame, as two layers do.
  auto instance = [&](const std::string& path, const char* slice) {
    uint32_t lastGeneration = 0;
    bool seen = false;
    while (go.load()) {
      store->ensureStarted();
      store->setPresetPath(path);
      const auto set = store->snapshot(path);
      if (set->generation < lastGeneration) wrongSets.fetch_add(1);
      lastGeneration = set->generation;
      if (set->generation != 0) {
        if (set->sourcePath != path || set->slices.size() != 1 || set->slices[0].name != slice) {
          wrongSets.fetch_add(1);
        }
        if (!seen) loaded.fetch_add(1);
        seen = true;
      }
      std::this_thread::sleep_for(1ms);
    }
  };
  std::thread first(instance, a, "A");
  std::thread second(instance, b, "B");
  EXPECT_TRUE(waitFor([&](const Progress& p) { return loaded.load() == 2 && p.cycles >= 4; }, 10s));
  const Progress before = store->progress();
  EXPECT_EQ(2u, before.reads) << "each file is read once, however often it is named";
  const uint32_t generationOfA = store->snapshot(a)->generation;

  // Rewriting one path's file publishes that path alone.
  kstest::writeFile(b, presetText("B", 300.0f));
  kstest::setWriteTime(b, kT0 + 10);
  EXPECT_TRUE(kstest::eventually([&] {
    const auto set = store->snapshot(b);
    return !set->slices.empty() && set->slices[0].points[2] == 300.0f;
  }, 5s));
  go = false;
  first.join();
  second.join();
  EXPECT_EQ(0, wrongSets.load());
  EXPECT_EQ(generationOfA, store->snapshot(a)->generation);
  EXPECT_EQ(2u, store->progress().paths);
}

TEST_F(Store, ReloadReadsThePathItNames) {
  SliceStore::Options options;
  options.idleWait = 50ms;
  make(options);
  const std::string a = file("a.xml", presetText("A"), 0);
  const std::string b = file("b.xml", presetText("B"), 0);
  name(b);
  name(a);
  store->ensureStarted();
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.reads == 2 && !p.requestPending; }));
  store->requestReload(a);
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.reads == 3 && !p.requestPending; }));
  const uint64_t cycles = store->progress().cycles;
  ASSERT_TRUE(waitFor([&](const Progress& p) { return p.cycles >= cycles + 2; }, 10s));
  EXPECT_EQ(3u, store->progress().reads) << "b was not read again";
}

TEST_F(Store, PathNobodyNamesIsDroppedWithItsLayout) {
  SliceStore::Options options;
  options.unusedLimit = 1500ms;
  make(options);
  const std::string kept = file("kept.xml", presetText("K"), 0);
  const std::string left = file("left.xml", presetText("L"), 0);
  startOn(kept);
  name(left);
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.paths == 2 && p.reads == 2 && !p.requestPending; }));
  std::weak_ptr<const fx::SliceSet> leftSet = store->snapshot(left);
  ASSERT_FALSE(leftSet.expired());
  // Only `kept` is named from now on.
  std::atomic<bool> go{true};
  std::thread instance([&] {
    while (go.load()) {
      store->setPresetPath(kept);
      std::this_thread::sleep_for(10ms);
    }
  });
  const bool dropped = waitFor([](const Progress& p) { return p.paths == 1; }, 10s);
  go = false;
  instance.join();
  ASSERT_TRUE(dropped);
  // The store counts the path gone under its lock and frees the layout just after letting go.
  EXPECT_TRUE(kstest::eventually([&] { return leftSet.expired(); }, 1s)) << "the dropped path's layout is freed";
  EXPECT_EQ(0u, store->snapshot(left)->generation);
  EXPECT_EQ("K", store->snapshot(kept)->slices[0].name);

  // Named again, it is read again.
  const uint64_t reads = store->progress().reads;
  name(left);
  ASSERT_TRUE(waitFor([&](const Progress& p) { return p.paths == 2 && p.reads == reads + 1 && !p.requestPending; }));
  EXPECT_EQ("L", store->snapshot(left)->slices[0].name);
}

TEST_F(Store, ReloadOfAFileCutOffUnderItsOldWriteTimeIsNotLost) {
  SliceStore::Options options;
  options.cutOffSettle = 50ms;
  make(options);
  const std::string path = file("a.xml", presetText("A"), 0);
  startOn(path);
  ASSERT_TRUE(settled());
  // Rewritten cut off after its slice, keeping the write time it had: only the reload tells.
  const std::string whole = presetText("Cut");
  kstest::writeFile(path, whole.substr(0, whole.find("</Slice>") + 8));
  kstest::setWriteTime(path, kT0);
  store->requestReload(path);
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 3; }, 10s))
      << "the document held back as cut off was not looked at again";
  EXPECT_EQ("Cut", shown()->slices[0].name);
}

// With the poll pushed far away, a change can only be published because a folder notification
// woke the watcher.
constexpr auto kNoPoll = std::chrono::minutes(10);

struct NotifiedChange {
  const char* what;
  void (*change)(const kstest::TempTree& t);
  const char* shownAfter;
  bool atomic;  // the followed file changes in one step, so that it is read exactly once
};

std::string documentsOf(const kstest::TempTree& t) { return t.path({"docs"}); }
std::string presetsOf(const kstest::TempTree& t) {
  return t.path({"docs", "Resolume Arena", "Presets", "Advanced Output"});
}
std::string preferencesOf(const kstest::TempTree& t) {
  return t.path({"docs", "Resolume Arena", "Preferences", "AdvancedOutput.xml"});
}

TEST_F(Store, ChangesInWatchedFoldersArePublishedBeforeThePollWouldRun) {
  const NotifiedChange cases[] = {
      {"preset rewritten in place",
       [](const kstest::TempTree& t) {
         const std::string path = fx::joinPath(presetsOf(t), "P1.xml");
         kstest::writeFile(path, presetText("Rewritten"));
         kstest::setWriteTime(path, kT0 + 20);
       },
       "Rewritten", false},
      {"preset saved as a temporary file renamed over it",
       [](const kstest::TempTree& t) {
         const std::string temp = fx::joinPath(presetsOf(t), "P1.xml.tmp");
         kstest::writeFile(temp, presetText("Renamed"));
         kstest::setWriteTime(temp, kT0 + 20);
         std::filesystem::rename(std::filesystem::u8path(temp),
                                 std::filesystem::u8path(fx::joinPath(presetsOf(t), "P1.xml")));
       },
       "Renamed", true},
      {"preferences naming another preset",
       [](const kstest::TempTree& t) {
         kstest::writeFile(preferencesOf(t), kstest::preferencesText("P2"));
         kstest::setWriteTime(preferencesOf(t), kT0 + 20);
       },
       "Two", false},
  };
  for (const NotifiedChange& c : cases) {
    SCOPED_TRACE(c.what);
    kstest::TempTree t;
    t.write({"docs", "Resolume Arena", "Preferences", "AdvancedOutput.xml"},
               kstest::preferencesText("P1"), kT0);
    t.write({"docs", "Resolume Arena", "Presets", "Advanced Output", "P1.xml"}, presetText("One"), kT0);
    t.write({"docs", "Resolume Arena", "Presets", "Advanced Output", "P2.xml"}, presetText("Two"), kT0);
    SliceStore::Options options;
    options.documents = documentsOf(t);
    options.idleWait = kNoPoll;
    make(options);
    startOn("");
    ASSERT_EQ("One", shown()->slices[0].name);
    // Preferences and presets folders.
    ASSERT_TRUE(waitFor([](const Progress& p) { return p.watchedFolders >= 2; }));
    const Progress before = store->progress();

    c.change(t);
    ASSERT_TRUE(kstest::eventually(
        [&] {
          const auto set = shown();
          return set->slices.size() == 1 && set->slices[0].name == c.shownAfter;
        },
        10s));
    const Progress after = store->progress();
    EXPECT_GT(after.notifiedCycles, before.notifiedCycles);
    EXPECT_FALSE(after.requestPending) << "no reload was asked for";
    if (c.atomic) {
      EXPECT_EQ(before.reads + 1, after.reads) << "the saved file is read once, whole";
    }
    store.reset();
  }
}

TEST_F(Store, FolderThatAppearsLaterIsSeenThroughItsParentThenWatched) {
  const std::string path = tree.path({"later", "a.xml"});
  SliceStore::Options options;
  options.idleWait = kNoPoll;
  options.missingGrace = 0ms;
  make(options);
  startOn(path);
  EXPECT_TRUE(shown()->slices.empty());
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.watchedFolders == 1; }))
      << "the nearest existing parent is watched";

  // With the poll pushed away, only notifications show the folder and then the file.
  tree.write({"later", "a.xml"}, presetText("Made"), kT0);
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 3; }, 10s));
  EXPECT_EQ("Made", shown()->slices[0].name);
  EXPECT_GE(store->progress().notifiedCycles, 1u);

  kstest::writeFile(path, presetText("Notified"));
  kstest::setWriteTime(path, kT0 + 20);
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 4; }, 10s));
  EXPECT_EQ("Notified", shown()->slices[0].name);
}

TEST_F(Store, WithoutNotificationsThePollFollowsChanges) {
  SliceStore::Options options;
  options.idleWait = 50ms;
  options.notifications = false;
  make(options);
  const std::string path = file("a.xml", presetText("A"), 0);
  startOn(path);
  ASSERT_TRUE(settled());
  kstest::writeFile(path, presetText("B"));
  kstest::setWriteTime(path, kT0 + 20);
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 3; }, 10s));
  EXPECT_EQ("B", shown()->slices[0].name);
  const Progress p = store->progress();
  EXPECT_EQ(0u, p.watchedFolders);
  EXPECT_EQ(0u, p.notifiedCycles);
}

TEST_F(Store, StopDuringAWaitOnNotificationsEndsTheWatcherAndClosesEverything) {
  const std::string path = file("a.xml", presetText("A"), 0);
#ifndef _WIN32
  // Descriptors are the process's own; Windows handles are counted by the store's own count
  // below, as the system (and Wine) open handles of their own meanwhile.
  const size_t openBefore = kstest::openHandles();
#endif
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    SliceStore::Options options;
    options.idleWait = kNoPoll;
    make(options);
    startOn(path);
    ASSERT_TRUE(waitFor([](const Progress& p) { return p.watchedFolders == 1 && !p.requestPending; }));
    // Well inside the wait: nothing but the stop would end it for minutes.
    store->stop();
    const Progress p = store->progress();
    EXPECT_FALSE(p.running);
    EXPECT_EQ(0, p.liveWatchers);
    EXPECT_EQ(0, p.detached) << "the stop had to leave the watcher behind";
    EXPECT_EQ(0u, p.watchedFolders);
    EXPECT_EQ(0u, fx::FolderWatch::openHandles()) << "a notification handle was left open";
    store.reset();
    named.clear();
  }
#ifndef _WIN32
  EXPECT_EQ(openBefore, kstest::openHandles()) << "a descriptor was left open";
#endif
}

TEST_F(Store, FailedStartAfterATimedOutStopLeavesNothingToWaitFor) {
  // Once armed, the next read hangs in the system, deaf to cancellation, until the gate opens.
  auto gate = std::make_shared<Gate>();
  auto holdNext = std::make_shared<std::atomic<bool>>(false);
  // While set, creating a watcher thread fails as the system may make it fail.
  auto refuseStart = std::make_shared<std::atomic<bool>>(false);
  SliceStore::Options options;
  options.readHook = [gate, holdNext] {
    if (holdNext->exchange(false)) gate->arriveAndWait();
  };
  options.startHook = [refuseStart] { return !refuseStart->load(); };
  make(options);
  struct OpenAtExit {
    std::shared_ptr<Gate> gate;
    ~OpenAtExit() { gate->open(); }
  } openAtExit{gate};
  const std::string path = file("a.xml", presetText("A"), 0);
  startOn(path);
  ASSERT_TRUE(settled());
  holdNext->store(true);
  store->requestReload(path);
  ASSERT_TRUE(gate->waitArrived(5s));
  store->stop();
  ASSERT_EQ(1, store->progress().detached);

  refuseStart->store(true);
  store->ensureStarted();
  EXPECT_FALSE(store->progress().running) << "no watcher was created";
  store->stop();
  EXPECT_EQ(1, store->progress().detached) << "stop waited for a watcher that does not exist";

  refuseStart->store(false);
  gate->open();
  store->ensureStarted();
  EXPECT_TRUE(store->progress().running);
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.liveWatchers == 1 && !p.requestPending; }, 5s));
}


// Saves the watcher must show, each with the poll pushed away and a missing file kept for long:
// only a notification can show them, and an empty layout in between would show up as a second
// publication.
struct KeptSave {
  const char* what;
  // A folder moved away sends no notice on Windows: its watch is found stale at the next poll.
  bool polledOnWindows;
  // Takes the file away (or nothing); the watcher is let see the gap before the file comes back.
  void (*gone)(const std::string& folder, const std::string& path);
  void (*back)(const std::string& folder, const std::string& path);
};

void rewriteAsB(const std::string& folder, const std::string& path) {
  kstest::makeFolders(folder);
  kstest::writeFile(path, presetText("B"));
  kstest::setWriteTime(path, kT0);
}

TEST_F(Store, SavesThatKeepTheirStampOrLoseTheirFolderAreShownOnce) {
  const KeptSave cases[] = {
      {"rewritten in place with the same length and its old write time", false, nullptr, rewriteAsB},
      {"file deleted and written again", false, [](const std::string&, const std::string& path) { kstest::removeFile(path); },
       rewriteAsB},
      {"folder deleted and made again", false,
       [](const std::string& folder, const std::string&) {
         std::filesystem::remove_all(std::filesystem::u8path(folder));
       },
       rewriteAsB},
      {"folder renamed away and made again", true,
       [](const std::string& folder, const std::string&) {
         std::filesystem::rename(std::filesystem::u8path(folder), std::filesystem::u8path(folder + ".old"));
       },
       rewriteAsB},
      {"folder renamed away and made again at once", true, nullptr,
       [](const std::string& folder, const std::string& path) {
         std::filesystem::rename(std::filesystem::u8path(folder), std::filesystem::u8path(folder + ".old"));
         rewriteAsB(folder, path);
       }},
  };
  for (const KeptSave& c : cases) {
    SCOPED_TRACE(c.what);
    kstest::TempTree t;
    const std::string folder = t.path({"show"});
    const std::string path = t.write({"show", "a.xml"}, presetText("A"), kT0);
    SliceStore::Options options;
#ifdef _WIN32
    options.idleWait = c.polledOnWindows ? 200ms : kNoPoll;
#else
    options.idleWait = kNoPoll;
#endif
    options.missingGrace = std::chrono::hours(1);
    make(options);
    startOn(path);
    ASSERT_TRUE(waitFor([](const Progress& p) { return p.watchedFolders == 1 && !p.requestPending; }));
    const Progress before = store->progress();
    if (c.gone != nullptr) {
      c.gone(folder, path);
      // Seen missing, and the watches brought up to date after that cycle.
      ASSERT_TRUE(waitFor([&](const Progress& p) {
        return p.missingHeld > before.missingHeld && p.watchRounds == p.cycles;
      }));
      EXPECT_EQ("A", shown()->slices[0].name) << "the layout is kept while the file is away";
    }
    c.back(folder, path);
    ASSERT_TRUE(kstest::eventually(
        [&] {
          const auto set = shown();
          return set->slices.size() == 1 && set->slices[0].name == "B";
        },
        5s));
    EXPECT_EQ(before.generation + 1, store->progress().generation) << "one change, nothing in between";
    // The folder the path leads to now is the one watched: the next save is seen as soon.
    kstest::writeFile(path, presetText("Next", 300.0f));
    kstest::setWriteTime(path, kT0 + 30);
    ASSERT_TRUE(kstest::eventually([&] { return shownName() == "Next"; }, 5s));
    EXPECT_EQ(before.generation + 2, store->progress().generation);
    store.reset();
  }
}

// An editor that saves by deleting the file and writing it anew leaves a gap each time: every
// save, however long after the one before, keeps the layout over its gap.
TEST_F(Store, FileSavedByDeleteAndWriteIsHeldAtEverySave) {
  SliceStore::Options options;
  options.idleWait = 20ms;
  // Long enough that the file is back before a cycle could count the gap as over.
  const auto grace = kstest::patience(300ms);
  options.missingGrace = grace;
  // Nobody names the path during the pauses, which the slower builds make longer than a path
  // stays followed unnamed.
  options.unusedLimit = std::chrono::hours(1);
  make(options);
  const std::string path = file("a.xml", presetText("Save 0"), 0);
  startOn(path);
  for (int save = 1; save <= 3; ++save) {
    SCOPED_TRACE(save);
    std::this_thread::sleep_for(grace + 100ms);  // more than the grace after the last gap
    const Progress before = store->progress();
    kstest::removeFile(path);
    ASSERT_TRUE(waitFor([&](const Progress& p) { return p.missingHeld > before.missingHeld; }))
        << "the gap was not held";
    const std::string saved = "Save " + std::to_string(save);
    file("a.xml", presetText(saved), save);
    ASSERT_TRUE(kstest::eventually([&] { return shownName() == saved; }, 5s));
    EXPECT_EQ(before.generation + 1, store->progress().generation) << "an empty layout was shown in between";
  }
}

// Where a save leaves the stamp as it was (FAT's whole-second times without a change time, some
// shares), a change reported in the file's folder is settled by the bytes: an edit is shown, and
// the same bytes written again are compared but not interpreted.
TEST_F(Store, EditUnderAnUnchangedStampIsShownWhenItsFolderReportsIt) {
  const std::string path = tree.write({"show", "a.xml"}, presetText("A"), kT0);
  SliceStore::Options options;
  options.idleWait = kNoPoll;
  // The size is the file's; its times stay put.
  options.stampCheck = [](const std::string& file) {
    fx::FileStamp stamp = fx::fileStamp(file);
    stamp.writeTime = 1;
    stamp.changeTime = 0;
    return stamp;
  };
  make(options);
  startOn(path);
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.watchedFolders == 1 && !p.requestPending; }));
  const Progress before = store->progress();
  kstest::writeFile(path, presetText("B"));  // as long as before
  ASSERT_TRUE(kstest::eventually([&] { return shownName() == "B"; }, 5s)) << "the edit was not read";
  EXPECT_EQ(before.generation + 1, store->progress().generation);

  const Progress edited = store->progress();
  kstest::writeFile(path, presetText("B"));
  ASSERT_TRUE(waitFor([&](const Progress& p) { return p.confirmReads > edited.confirmReads; }))
      << "the same bytes were not compared";
  const Progress after = store->progress();
  EXPECT_EQ(edited.reads, after.reads) << "the same bytes were interpreted again";
  EXPECT_EQ(edited.generation, after.generation);
}

TEST_F(Store, PathWhoseLayoutAnInstanceStillHoldsIsKept) {
  SliceStore::Options options;
  options.unusedLimit = 0ms;
  options.idleWait = 50ms;
  make(options);
  const std::string a = file("a.xml", presetText("A"), 0);
  startOn(a);
  // An instance (a layer not drawn for a while) keeps the layout; nobody names its path.
  std::shared_ptr<const fx::SliceSet> held = shown();
  const uint64_t cycles = store->progress().cycles;
  ASSERT_TRUE(waitFor([&](const Progress& p) { return p.cycles >= cycles + 3; }));
  EXPECT_EQ(1u, store->progress().paths);
  EXPECT_EQ(held, store->snapshot(a)) << "a new instance on the path draws its layout at once";

  held.reset();
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.paths == 0; }))
      << "dropped once nobody holds its layout";
}

TEST_F(Store, PathJustNamedWithoutItsFileWaitsBeforeItCountsAsEmpty) {
  SliceStore::Options options;
  options.idleWait = 50ms;
  options.missingGrace = std::chrono::hours(1);
  make(options);
  const std::string path = tree.path({"typed.xml"});
  name(path);
  store->ensureStarted();
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.missingHeld >= 1 && p.cycles >= 2; }, 10s));
  EXPECT_EQ(0u, shown()->generation) << "not loaded yet, rather than loaded empty";
  file("typed.xml", presetText("Typed"), 0);
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 2; }, 10s));
  ASSERT_EQ(1u, shown()->slices.size());
  EXPECT_EQ("Typed", shown()->slices[0].name);

  // Once the wait is over, a path without a file is loaded as the empty layout.
  options.missingGrace = 0ms;
  make(options);
  name(tree.path({"never.xml"}));
  store->ensureStarted();
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 2; }, 10s));
  EXPECT_TRUE(shown()->slices.empty());
}

// A gate that a file hook waits at for one path, deaf to cancellation as a call to an unreachable
// share is.
TEST_F(Store, OneSlowPathHoldsUpNeitherAnotherPathNorAStopNorTheNextStart) {
  const std::string slow = tree.write({"share", "slow.xml"}, presetText("S"), kT0);
  const std::string local = tree.write({"local", "local.xml"}, presetText("L"), kT0);
  auto gate = std::make_shared<Gate>();
  auto armed = std::make_shared<std::atomic<bool>>(false);
  SliceStore::Options options;
  options.fileHook = [gate, armed, slow](const std::string& path) {
    if (path == slow && armed->load()) gate->arriveAndWait();
  };
  options.idleWait = kNoPoll;
  options.stopWait = std::chrono::hours(1);
  make(options);
  struct OpenAtExit {
    std::shared_ptr<Gate> gate;
    ~OpenAtExit() { gate->open(); }
  } openAtExit{gate};
  store->setPresetPath(slow);
  name(local);
  store->ensureStarted();
  ASSERT_TRUE(waitFor([](const Progress& p) {
    return p.generation == 3 && p.watchedFolders == 2 && !p.requestPending;
  }));

  armed->store(true);
  store->requestReload(slow);
  ASSERT_TRUE(gate->waitArrived(5s));
  // The local save is shown by its notification while the slow path's call hangs.
  kstest::writeFile(local, presetText("M"));
  kstest::setWriteTime(local, kT0 + 10);
  ASSERT_TRUE(kstest::eventually([&] { return shownName() == "M"; }, 5s));
  EXPECT_TRUE(waitFor([](const Progress& p) { return p.slowPaths == 1; }));

  store->stop();
  Progress p = store->progress();
  EXPECT_EQ(1, p.detached) << "the stop waited for the hanging call";
  EXPECT_EQ(1, p.liveWorkers);
  EXPECT_EQ(0, p.liveWatchers);

  const uint64_t rounds = store->progress().watchRounds;
  store->ensureStarted();
  // The new watcher has looked at the local folder and watches it (the slow one it leaves alone).
  ASSERT_TRUE(waitFor([&](const Progress& q) { return q.watchRounds > rounds && q.watchedFolders == 1; }))
      << "the next start waited behind the hanging call";
  kstest::writeFile(local, presetText("N"));
  kstest::setWriteTime(local, kT0 + 20);
  ASSERT_TRUE(kstest::eventually([&] { return shownName() == "N"; }, 5s))
      << "the next start waited behind the hanging call";

  armed->store(false);
  gate->open();
  store->requestReload(slow);
  ASSERT_TRUE(waitFor([](const Progress& q) { return q.liveWorkers == 2 && !q.requestPending; }, 10s));
  EXPECT_EQ("S", store->snapshot(slow)->slices[0].name);
}

// A layout saved again with other bytes but the same slices: parsed and compared, never
// published, and the comparison leaves the render threads' lock free.
TEST_F(Store, ComparingAnUnchangedLayoutLeavesTheLockFree) {
  std::string text = "<XmlState><ScreenSetup><screens><Screen><layers>";
  for (int i = 0; i < 3000; ++i) {
    text += "<Slice><Params name=\"Common\"><Param name=\"Name\" value=\"S" + std::to_string(i) +
            "\"/></Params><InputRect><v x=\"0\" y=\"0\"/><v x=\"9\" y=\"0\"/><v x=\"9\" y=\"9\"/>"
            "<v x=\"0\" y=\"9\"/></InputRect></Slice>";
  }
  text += "</layers></Screen></screens></ScreenSetup></XmlState>";
  struct Probe {
    std::mutex mutex;
    std::vector<std::thread> helpers;
    SliceStore* store = nullptr;
    bool closed = false;  // no helpers started any more
    std::atomic<int> calls{0};
    std::atomic<int> blocked{0};
  };
  auto probe = std::make_shared<Probe>();
  const std::string path = file("big.xml", text, 0);
  SliceStore::Options options;
  // Every time the watcher's work checks for a stop, another thread takes a snapshot, as a
  // render thread does; it must not have to wait for the watcher.
  options.readHook = [probe, path] {
    probe->calls.fetch_add(1);
    auto done = std::make_shared<Gate>();
    std::lock_guard<std::mutex> lock(probe->mutex);
    if (probe->closed) return;
    probe->helpers.emplace_back([s = probe->store, path, done] {
      s->snapshot(path);
      done->arrive();
    });
    if (!done->waitArrived(1s)) probe->blocked.fetch_add(1);
  };
  make(options);
  probe->store = store.get();
  struct JoinAtExit {
    std::shared_ptr<Probe> probe;
    ~JoinAtExit() {
      {
        std::lock_guard<std::mutex> lock(probe->mutex);
        probe->closed = true;
      }
      probe->store->stop();
      for (std::thread& t : probe->helpers) t.join();
    }
  } joinAtExit{probe};
  startOn(path);
  ASSERT_TRUE(settled());
  const int firstLoad = probe->calls.load();

  kstest::writeFile(path, text + "\n");
  kstest::setWriteTime(path, kT0 + 10);
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.reads == 2 && !p.requestPending; }, 10s));
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.cycles >= 3; }));
  EXPECT_EQ(2u, store->progress().generation) << "the same layout is not published again";
  EXPECT_GT(probe->calls.load() - firstLoad, firstLoad) << "the comparison asked whether to go on";
  EXPECT_EQ(0, probe->blocked.load()) << "a snapshot waited for the watcher's work";
}

TEST_F(Store, WaitThatRunsOutOfMemoryLeavesTheWatcherRunning) {
  const std::string path = file("a.xml", presetText("A"), 0);
  auto thrown = std::make_shared<std::atomic<int>>(0);
  SliceStore::Options options;
  options.idleWait = 50ms;
  options.waitHook = [thrown] {
    if (thrown->fetch_add(1) == 0) throw std::bad_alloc();
  };
  make(options);
  startOn(path);
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.cycles >= 2; }));
  EXPECT_GE(thrown->load(), 1);
  store->requestReload(path);
  kstest::writeFile(path, presetText("B"));
  kstest::setWriteTime(path, kT0 + 10);
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 3; }, 10s));
  EXPECT_TRUE(store->progress().running);
  store->stop();
  const Progress p = store->progress();
  EXPECT_EQ(0, p.detached);
  EXPECT_EQ(0, p.liveWatchers);
  EXPECT_EQ(0u, p.watchedFolders);
}

TEST_F(Store, FolderOnARemovableDriveIsFollowedByThePollAlone) {
  const std::string path = file("a.xml", presetText("A"), 0);
  auto asked = std::make_shared<std::atomic<int>>(0);
  SliceStore::Options options;
  options.idleWait = 50ms;
  options.removableCheck = [asked](const std::string&) {
    asked->fetch_add(1);
    return true;
  };
  make(options);
  startOn(path);
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.watchRounds >= 1 && !p.requestPending; }));
  EXPECT_GT(asked->load(), 0);
  EXPECT_EQ(0u, store->progress().watchedFolders) << "a handle keeps the drive";
  kstest::writeFile(path, presetText("B"));
  kstest::setWriteTime(path, kT0 + 10);
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 3; }, 10s));
  EXPECT_EQ("B", shown()->slices[0].name);
}

#ifdef _WIN32
TEST_F(Store, TwoSpellingsOfOnePathAreOnePath) {
  const std::string path = file("Shows.xml", presetText("A"), 0);
  std::string other = path;
  for (char& c : other) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '\\') c = '/';
  }
  startOn(path);
  store->setPresetPath(other);
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitFor([](const Progress& q) { return q.watchRounds >= q.cycles && q.watchedFolders > 0; }));
  const Progress p = store->progress();
  EXPECT_EQ(1u, p.paths);
  EXPECT_EQ(1u, p.reads) << "read and held once";
  EXPECT_EQ(shown(), store->snapshot(other));
  EXPECT_EQ(1u, p.watchedFolders);
}
#endif

TEST_F(Store, HostLayoutListsItsPresetsOnlyWhenTheirFolderChanges) {
  kstest::TempTree t;
  t.write({"docs", "Resolume Arena", "Preferences", "AdvancedOutput.xml"}, kstest::preferencesText(""), kT0);
  for (const char* name : {"P1.xml", "P2.xml", "P3.xml"}) {
    t.write({"docs", "Resolume Arena", "Presets", "Advanced Output", name}, presetText(name), kT0 + 10);
  }
  SliceStore::Options options;
  options.documents = documentsOf(t);
  options.idleWait = 50ms;
  make(options);
  startOn("");
  ASSERT_EQ(1u, shown()->slices.size()) << "one of the newest presets";
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.watchedFolders >= 2 && !p.requestPending; }));
  const Progress before = store->progress();
  ASSERT_TRUE(waitFor([&](const Progress& p) { return p.cycles >= before.cycles + 10; }));
  // The slow listing every few seconds may fall in a slow machine's wait, no more.
  EXPECT_LE(store->progress().presetListings, before.presetListings + 1);
  EXPECT_GE(before.presetListings, 1u);

  // A new preset: only a listing finds it.
  t.write({"docs", "Resolume Arena", "Presets", "Advanced Output", "P4.xml"}, presetText("Newer"), kT0 + 20);
  ASSERT_TRUE(kstest::eventually([&] { return shownName() == "Newer"; }, 5s));
  EXPECT_GT(store->progress().presetListings, before.presetListings);
}

#ifdef __linux__
// More changes than the system queues for the watcher while it is busy: the queue overflows and
// the changes after that are lost, among them a save of the followed file. The watcher must still
// look, and its folder stay watched for the saves after.
TEST_F(Store, NotificationQueueOverflowLosesNoSave) {
  size_t queued = 16384;
  if (std::FILE* f = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
    unsigned long value = 0;
    if (std::fscanf(f, "%lu", &value) == 1 && value > 0) queued = value;
    std::fclose(f);
  }
  if (queued > 200000) KS_SKIP_FOR_MISSING() << "a notification queue of " << queued << " events";
  const std::string path = tree.write({"show", "a.xml"}, presetText("A"), kT0);
  const std::string other = tree.write({"other", "b.xml"}, presetText("B"), kT0);
  auto gate = std::make_shared<Gate>();
  auto holdNext = std::make_shared<std::atomic<bool>>(false);
  SliceStore::Options options;
  options.idleWait = kNoPoll;
  // The watcher waits for the held load below instead of reading its notifications.
  options.stuckAfter = std::chrono::hours(1);
  options.readHook = [gate, holdNext] {
    if (holdNext->exchange(false)) gate->arriveAndWait();
  };
  make(options);
  struct OpenAtExit {
    std::shared_ptr<Gate> gate;
    ~OpenAtExit() { gate->open(); }
  } openAtExit{gate};
  store->setPresetPath(other);
  name(path);
  store->ensureStarted();
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 3 && p.watchedFolders == 2 && !p.requestPending; }));
  holdNext->store(true);
  store->requestReload(other);
  ASSERT_TRUE(gate->waitArrived(5s));

  const std::string folder = tree.path({"show"});
  for (size_t i = 0; i < queued / 2 + 100; ++i) {
    const std::string noise = fx::joinPath(folder, "n" + std::to_string(i));
    kstest::writeFile(noise, "");
    kstest::removeFile(noise);
  }
  kstest::writeFile(path, presetText("Lost", 300.0f));
  kstest::setWriteTime(path, kT0 + 10);
  gate->open();
  ASSERT_TRUE(kstest::eventually([&] { return shownName() == "Lost"; }, 10s));
  kstest::writeFile(path, presetText("After"));
  kstest::setWriteTime(path, kT0 + 20);
  ASSERT_TRUE(kstest::eventually([&] { return shownName() == "After"; }, 5s));
}
#endif

TEST(SliceStoreInstance, OneStoreForTheProcess) {
  std::vector<SliceStore*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &SliceStore::instance(); });
  }
  for (std::thread& t : threads) t.join();
  for (SliceStore* s : seen) EXPECT_EQ(&SliceStore::instance(), s);
}

#ifndef _WIN32
std::atomic<bool> lockHeld{false};

// At process exit without de-initialisation, the process's store is left alone when its lock is
// taken (on Windows the system has by then ended every other thread, maybe one that held it):
// waiting for the lock there would hang the exit.
TEST(SliceStoreInstance, ExitWithTheStoreLockTakenDoesNotHang) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SliceStore& store = SliceStore::instance();
    std::thread([&store] {
      // The progress check runs under the store's lock; this one never returns.
      store.waitFor(
          [](const Progress&) {
            lockHeld = true;
            for (;;) pause();
            return true;
          },
          std::chrono::hours(1));
    }).detach();
    while (!lockHeld.load()) std::this_thread::sleep_for(1ms);
    std::exit(0);  // runs the static destructors, the store's holder among them
  }
  int status = 0;
  pid_t done = 0;
  kstest::eventually([&] { return (done = waitpid(child, &status, WNOHANG)) != 0; }, 10s);
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_NE(0, done) << "the exit hung on the store's lock";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
#endif

}  // namespace
