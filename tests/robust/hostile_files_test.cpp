// Damaged and hostile layout files through a store of the test's own, with its real watcher
// thread: whatever the files hold, the old layout stays or the right new one appears, nothing
// hangs, and nothing outside the chosen folders is opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif
#include <condition_variable>
#include <functional>
#include <mutex>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "open_watch.h"
#include "patience.h"
#include "robust_support.h"
#include "slices/advanced_output.h"
#include "slices/files.h"
#include "slices/slice_store.h"
#include "temp_tree.h"

namespace {

using namespace std::chrono_literals;
using Progress = SliceStore::Progress;
using ksrobust::presetXml;

constexpr int64_t kT0 = 1700000000;

fx::SliceSet parsed(const std::string& text) {
  fx::SliceSet set;
  EXPECT_TRUE(fx::readAdvancedOutput(text, set));
  return set;
}

class HostileFiles : public ::testing::Test {
 protected:
  // The store goes first so that its watchers end before the files they use.
  void TearDown() override { store.reset(); }

  // `quiet`: how long the step takes on a quiet machine; the wait grows with the build.
  bool waitFor(const std::function<bool(const Progress&)>& done, std::chrono::milliseconds quiet = 10s) {
    return store->waitFor(done, kstest::patience(quiet));
  }
  // Every reload asked for so far has been served by a finished cycle.
  bool settled() {
    return waitFor([](const Progress& p) { return p.cycles > 0 && !p.requestPending; });
  }
  // Names `path` as an instance does every frame; shown() is then its layout.
  void name(const std::string& path) {
    named = path;
    store->setPresetPath(path);
  }
  std::shared_ptr<const fx::SliceSet> shown() { return store->snapshot(named); }
  // Starts on a good layout and waits for it: generation 2.
  void startOnGood() {
    good = tree.write({"good.xml"}, presetXml("good", 3), kT0);
    name(good);
    store->ensureStarted();
    ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 2; }));
  }
  // Points the store at `path`, waits for the cycle that serves it, and a second one (a failed
  // read is tried again each cycle).
  void showAndSettle(const std::string& path) {
    name(path);
    ASSERT_TRUE(settled()) << path;
    store->requestReload(path);
    ASSERT_TRUE(settled()) << path;
  }

  kstest::TempTree tree;
  std::unique_ptr<SliceStore> store = std::make_unique<SliceStore>();
  std::string good;
  std::string named;
};

std::string nested(int depth) {
  std::string text = "<?xml version=\"1.0\"?>\n<XmlState><ScreenSetup><screens><Screen><layers>";
  for (int i = 5; i < depth; ++i) text += "<d>";
  for (int i = 5; i < depth; ++i) text += "</d>";
  return text + "</layers></Screen></screens></ScreenSetup></XmlState>";
}

std::string randomBytes(size_t n) {
  std::mt19937 random(20240611u);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Files the store must refuse, keeping the layout it shows.
TEST_F(HostileFiles, DamagedFilesKeepTheOldLayout) {
  startOnGood();
  const fx::SliceSet before = *shown();
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"66 nested elements", nested(66)},
      {"empty", ""},
      {"15 bytes", "<ScreenSetup/> "},
      {"no ScreenSetup", "<?xml version=\"1.0\"?><XmlState><screens/></XmlState>"},
      {"random bytes", randomBytes(200000)},
      {"a text of zero bytes", std::string(4096, '\0')},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Saved over the file shown, and as a file of its own that a layer names.
    tree.write({"good.xml"}, c.bytes, kT0 + ++n);
    const std::string path = tree.write({"damaged" + std::to_string(n) + ".xml"}, c.bytes, kT0);
    showAndSettle(good);
    const auto now = shown();
    EXPECT_EQ(now->generation, 2u);
    EXPECT_EQ(now->sourcePath, good);
    EXPECT_TRUE(fx::sameLayout(*now, before));
    showAndSettle(path);
    EXPECT_EQ(shown()->generation, 0u) << "nothing was published for it";
  }
  // A folder where the file should be.
  showAndSettle(tree.folder({"a folder.xml"}));
  EXPECT_EQ(shown()->generation, 0u);
  EXPECT_EQ(store->snapshot(good)->generation, 2u);
  EXPECT_EQ(store->progress().generation, 2u);
}

// Hostile but readable files: the store publishes what the reader makes of them, and nothing
// else.
TEST_F(HostileFiles, HostileButReadableFilesPublishWhatTheyHold) {
  startOnGood();
  const std::string head =
      "<?xml version=\"1.0\"?><XmlState><ScreenSetup><screens><Screen><layers>";
  const std::string tail = "</layers></Screen></screens></ScreenSetup></XmlState>";
  const auto slice = [](const std::string& name, const std::string& points) {
    return "<Slice><Params><Param name=\"Name\" value=\"" + name + "\"/></Params><InputRect>" + points +
           "</InputRect></Slice>";
  };
  const std::string square = "<v x=\"0\" y=\"0\"/><v x=\"10\" y=\"0\"/><v x=\"10\" y=\"10\"/><v x=\"0\" y=\"10\"/>";
  const std::string longName(100000, 'n');
  const std::string badUtf8 = "\xff\xfe\xc3(\xed\xa0\x80\xf4\x90\x80\x80";
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"invalid UTF-8 in a name", head + slice(badUtf8, square) + tail, {badUtf8}},
      {"a name of 100,000 bytes", head + slice(longName, square) + tail, {longName}},
      {"NaN, infinite and 1e7 coordinates",
       head +
           slice("dropped", "<v x=\"nan\" y=\"0\"/><v x=\"inf\" y=\"0\"/><v x=\"1e7\" y=\"5\"/>"
                            "<v x=\"-inf\" y=\"1e30\"/><v x=\"1\" y=\"1\"/>") +
           slice("three left", "<v x=\"0\" y=\"0\"/><v x=\"NaN\" y=\"1\"/><v x=\"10\" y=\"0\"/>"
                               "<v x=\"10\" y=\"10\"/><v x=\"-1e7\" y=\"10\"/>") +
           tail,
       {"three left"}},
      {"65 nested elements", nested(65), {}},
  };
  std::string previous = good;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t generation = shown()->generation;
    const std::string path = tree.write({"hostile" + std::to_string(n++) + ".xml"}, c.text, kT0);
    name(path);
    ASSERT_TRUE(settled());
    const auto now = shown();
    EXPECT_EQ(now->sourcePath, path);
    EXPECT_EQ(now->generation, generation + 1);
    ASSERT_EQ(now->slices.size(), c.names.size());
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(now->slices[i].name, c.names[i]);
    previous = path;
  }
}

// One byte over the read limit is refused; exactly the limit is read.
TEST_F(HostileFiles, FileOverTheLimitKeepsTheOldLayout) {
  startOnGood();
  std::string text = presetXml("big", 2);
  const std::string open = "<!--", close = "-->\n";
  const size_t fill = fx::kPresetReadLimit + 1 - text.size() - open.size() - close.size();
  text += open + std::string(fill, '-') .replace(0, 1, " ") + close;
  ASSERT_EQ(text.size(), fx::kPresetReadLimit + 1);
  const std::string path = tree.write({"big.xml"}, text, kT0);
  showAndSettle(path);
  EXPECT_EQ(shown()->generation, 0u) << "nothing was published for it";
  EXPECT_EQ(store->progress().generation, 2u);

  text.erase(text.size() - close.size() - 1, 1);
  ASSERT_EQ(text.size(), fx::kPresetReadLimit);
  tree.write({"big.xml"}, text, kT0 + 10);
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 3; }));
  EXPECT_EQ(shown()->sourcePath, path);
  EXPECT_EQ(shown()->slices.size(), 2u);
}

// A host saving over the preset in pieces while the watcher reads it: every layout the store
// publishes is one of the complete files, never a piece of one or a mix of two.
TEST_F(HostileFiles, PresetRewrittenInChunksWhileRead) {
  const std::string a = ksrobust::largePresetXml("a", 150 * 1024);
  const std::string b = ksrobust::largePresetXml("b", 230 * 1024);
  const std::string path = tree.write({"live.xml"}, a, kT0);
  fx::SliceSet setA = parsed(a), setB = parsed(b);
  setA.sourcePath = setB.sourcePath = path;
  auto slowReads = std::make_shared<std::atomic<bool>>(false);
  SliceStore::Options options;
  options.readHook = [slowReads] {
    if (slowReads->load()) std::this_thread::sleep_for(1ms);
  };
  store = std::make_unique<SliceStore>(options);
  name(path);
  store->ensureStarted();
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 2; }));
  // Reads span several of the writer's pieces.
  slowReads->store(true);

  // Odd, so that the last file written is b: only a publication can show it.
  constexpr int kRounds = 13;
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    for (int round = 0; round < kRounds; ++round) {
      const std::string& text = round % 2 == 0 ? b : a;
      // The reader may hold the file a moment where the system locks an open file.
      std::FILE* f = nullptr;
      kstest::eventually([&] { return (f = std::fopen(path.c_str(), "wb")) != nullptr; }, 1s, 1ms);
      if (f == nullptr) {
        ADD_FAILURE() << "the preset could not be opened for writing in round " << round;
        continue;
      }
      for (size_t at = 0; at < text.size(); at += 6000) {
        std::fwrite(text.data() + at, 1, std::min<size_t>(6000, text.size() - at), f);
        std::fflush(f);
        store->requestReload(path);
        // Once, halfway through, the writer waits until the reader has met the cut-off file:
        // however the two are scheduled, the case is tried.
        if (round == 0 && at / 6000 == text.size() / 12000) {
          const uint64_t held = store->progress().heldBack;
          store->waitFor([held](const Progress& p) { return p.heldBack > held; }, kstest::patience(5s));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300 + 200 * (at / 6000 % 5)));
      }
      std::fclose(f);
      std::this_thread::sleep_for(30ms);
    }
    writing = false;
  });

  uint32_t seen = 2;
  int published = 0;
  std::vector<size_t> wrong;  // slice counts of layouts that were neither file
  while (writing) {
    const auto now = shown();
    if (now->generation != seen) {
      seen = now->generation;
      ++published;
      if (!fx::sameLayout(*now, setA) && !fx::sameLayout(*now, setB)) wrong.push_back(now->slices.size());
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  writer.join();
  slowReads->store(false);
  store->requestReload(path);
  ASSERT_TRUE(settled());
  const auto last = shown();
  EXPECT_TRUE(fx::sameLayout(*last, setB)) << "the last file written holds " << setB.slices.size()
                                           << " slices; shown: " << last->slices.size();
  EXPECT_GT(store->progress().heldBack, 0u) << "the reader never met a file cut off by the writer";
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << published << " published layouts were pieces, the first with "
                             << wrong.front() << " slices";
  std::printf("rewritten in pieces: %d layouts published while %d files were written\n", published, kRounds);
}

// A file that stays cut off (its end never comes) is still shown as far as it goes, once it has
// stayed so for a moment: only a file that is still changing is held back.
TEST_F(HostileFiles, FileLeftCutOffIsShownOnceSettled) {
  startOnGood();
  const std::string whole = presetXml("cut", 3);
  const std::string cut = whole.substr(0, whole.find("cut2"));
  const std::string path = tree.write({"cut.xml"}, cut, kT0);
  name(path);
  ASSERT_TRUE(settled());
  EXPECT_EQ(shown()->generation, 0u) << "a cut-off file shown at first sight";
  ASSERT_TRUE(waitFor([](const Progress& p) { return p.generation == 3; }, 5s));
  const auto set = shown();
  EXPECT_EQ(set->sourcePath, path);
  ASSERT_EQ(set->slices.size(), 2u);
  EXPECT_EQ(set->slices[1].name, "cut1");
}

#ifdef _WIN32
// The host deleting the preset (to save it anew) while the watcher is in the middle of reading
// it: the watcher's open file must not make the host's operation fail.
TEST_F(HostileFiles, FileBeingReadCanBeDeleted) {
  struct Hold {
    std::mutex mutex;
    std::condition_variable cv;
    bool arrived = false, released = false, holding = false;
  };
  auto hold = std::make_shared<Hold>();
  SliceStore::Options options;
  // Once armed, holds the first chunk of the next read while the test acts on the open file.
  options.readHook = [hold] {
    std::unique_lock<std::mutex> lock(hold->mutex);
    if (!hold->holding) return;
    hold->holding = false;
    hold->arrived = true;
    hold->cv.notify_all();
    hold->cv.wait_for(lock, kstest::patience(10s), [&] { return hold->released; });
  };
  store = std::make_unique<SliceStore>(options);
  startOnGood();
  const std::string held = tree.write({"held.xml"}, ksrobust::largePresetXml("held", 300 * 1024), kT0);
  {
    std::lock_guard<std::mutex> lock(hold->mutex);
    hold->holding = true;
  }
  name(held);
  {
    std::unique_lock<std::mutex> lock(hold->mutex);
    ASSERT_TRUE(hold->cv.wait_for(lock, kstest::patience(5s), [&] { return hold->arrived; }));
  }
  EXPECT_TRUE(DeleteFileW(fx::toWide(held).c_str()))
      << "deleting a file being read failed with error " << GetLastError();
  {
    std::lock_guard<std::mutex> lock(hold->mutex);
    hold->released = true;
    hold->cv.notify_all();
  }

  // Once the file is gone for good its path shows the empty layout (published, not merely not
  // loaded yet); written anew, it is read again.
  const auto waitForSlices = [&](size_t n, const std::string& from) {
    return kstest::eventually([&] {
      const auto now = shown();
      return now->generation != 0 && now->slices.size() == n && now->sourcePath == from;
    }, 5s);
  };
  ASSERT_TRUE(waitForSlices(0, ""));
  tree.write({"held.xml"}, presetXml("fresh", 2), kT0 + 5);
  EXPECT_TRUE(waitForSlices(2, held)) << "shown: " << shown()->slices.size() << " slices from \""
                                << shown()->sourcePath << "\", generation " << shown()->generation;
}
#endif

#ifndef _WIN32
// A path naming something that never ends (a pipe nobody writes) must not hold the watcher:
// the old layout stays and the store still stops without giving up on its watcher, leaving no
// thread behind. (A stuck watcher would make stop wait its full time and leave it detached;
// how fast stop returns is measured by bench/stop_bench.)
TEST_F(HostileFiles, PipeAsPresetDoesNotHoldTheWatcher) {
  startOnGood();
  const std::string pipe = tree.path({"pipe.xml"});
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  name(pipe);
  EXPECT_TRUE(settled()) << "the cycle that met the pipe ended";
  store->stop();
  EXPECT_EQ(store->progress().detached, 0);
  EXPECT_EQ(store->progress().liveWatchers, 0);
  EXPECT_EQ(shown()->generation, 0u);
  EXPECT_EQ(store->snapshot(good)->sourcePath, good);
  // Should a reader still wait on the pipe, a writer that comes and goes lets it end.
  const int unblock = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
  if (unblock >= 0) close(unblock);
}

// The preferences file names the preset in use; a name that climbs out of the presets folder
// or names a drive or an absolute path is not followed, and nothing outside the host's folders
// is opened. Sentinel files wait where each escape would land, and the system reports every
// file opened in their folders.
TEST(HostilePreferences, PresetNamesThatLeaveThePresetsFolderAreNotFollowed) {
  const std::vector<std::string> escapes = {"..\\..\\x", "C:x", "/etc/x", "../../x", "../x", "./x"};
  const char* const homeBefore = std::getenv("HOME");
  const std::string savedHome = homeBefore != nullptr ? homeBefore : "";
  for (const std::string& escape : escapes) {
    SCOPED_TRACE(escape);
    kstest::TempTree tree;
    const std::string home = tree.folder({"home"});
    ASSERT_EQ(0, setenv("HOME", home.c_str(), 1));
    const std::string product = tree.folder({"home", "Documents", "Resolume Arena"});
    const std::string presets = tree.folder({"home", "Documents", "Resolume Arena", "Presets", "Advanced Output"});
    kstest::writeUnder(product, {"Preferences", "AdvancedOutput.xml"}, kstest::preferencesText(escape), kT0);
    const std::string fallback = kstest::writeUnder(presets, {"fallback.xml"}, presetXml("fallback", 2), kT0 + 100);
    // Where each name would lead if followed; older than the fallback, so only following it
    // could choose one of them.
    const std::vector<std::string> sentinels = {
        kstest::writeUnder(presets, {"..\\..\\x.xml"}, presetXml("sentinel", 1), kT0 - 100),
        kstest::writeUnder(presets, {"C:x.xml"}, presetXml("sentinel", 1), kT0 - 100),
        kstest::writeUnder(presets, {"etc", "x.xml"}, presetXml("sentinel", 1), kT0 - 100),
        kstest::writeUnder(product, {"x.xml"}, presetXml("sentinel", 1), kT0 - 100),
        kstest::writeUnder(product, {"Presets", "x.xml"}, presetXml("sentinel", 1), kT0 - 100),
        kstest::writeUnder(presets, {"x.xml"}, presetXml("sentinel", 1), kT0 - 100),
    };
    ksrobust::OpenWatch opens;
    for (const std::string& folder : {product, product + "/Presets", presets, presets + "/etc"}) {
      ASSERT_TRUE(opens.watch(folder)) << folder;
    }

    auto store = std::make_unique<SliceStore>();
    store->setPresetPath("");
    store->ensureStarted();
    ASSERT_TRUE(store->waitFor([](const Progress& p) { return p.generation == 2; }, kstest::patience(10s)));
    store->requestReload("");
    ASSERT_TRUE(store->waitFor([](const Progress& p) { return !p.requestPending; }, kstest::patience(10s)));
    const auto shown = store->snapshot("");
    store.reset();

    EXPECT_EQ(shown->sourcePath, fallback);
    ASSERT_EQ(shown->slices.size(), 2u);
    EXPECT_EQ(shown->slices[0].name, "fallback0");
    const std::vector<std::string> opened = opens.takeOpened();
    EXPECT_NE(std::find(opened.begin(), opened.end(), fallback), opened.end())
        << "the opens in these folders were not seen";
    for (const std::string& one : opened) {
      EXPECT_EQ(one, fallback) << "opened outside the chosen files";
    }
  }
  if (homeBefore != nullptr) {
    setenv("HOME", savedHome.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}
#endif

}  // namespace
