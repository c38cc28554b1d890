// kerbstitch-preview run as a user runs it: its command line and errors, the pictures it writes,
// its handling of the slice thread and of time, its gallery, and the README's parameter table.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gallery.h"
#include "ks_version.h"
#include "picture.h"

#include "missing.h"

namespace {

using preview::Picture;

// The build has to supply KS_PREVIEW_TOOL and KS_SOURCE_DIR as strings. Constants at this scope
// are set up in the order they stand in, so kSource must stay above the two paths joined from it.
const std::string kTool = KS_PREVIEW_TOOL;
const std::string kSource = KS_SOURCE_DIR;
const std::string kStagePicture = kSource + "/examples/stage.png";
const std::string kStagePreset = kSource + "/examples/stage.xml";

// A status of -1 means there is no exit code: the command could not be started or did not end by
// exiting. The tables below expect 0, 1 or 2, so -1 can never pass for one of them.
struct Result {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// Makes one shell word of any text. Inside single quotes the shell leaves everything alone but the
// quote itself, so a quote closes the word, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. This is what lets values such as "#00E5FF", names with spaces and "/a file/" paths
// reach the tool whole.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What a shell command printed, both streams, and how it ended.
Result runCommand(const std::string& command) {
  // The result starts as a failure and is filled in step by step, so the early return for a failed
  // popen already carries status -1 and no output.
  Result result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  // The pipe has been read to its end by now. Closing it sooner could cut off a command that is
  // still writing, and the status exists only once pclose has waited for the command.
  const int status = pclose(pipe);
  // The raw status packs the exit code with other facts, so it is unpacked before use: a command
  // that exits with 2 gives 2 here, not the packed number.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Runs the tool with each argument quoted as a word of its own. Standard error joins standard
// output in the one pipe popen offers, so a test can look for messages without caring which stream
// they went to, but can't tell the streams apart either.
Result run(const std::vector<std::string>& args) {
  std::string command = quoted(kTool);
  for (const std::string& a : args) command += " " + quoted(a);
  return runCommand(command + " 2>&1");
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The same command line with standard error on a terminal: `script` runs it on a
// pseudo-terminal and copies what it writes there to its own output.
Result runOnTerminal(const std::vector<std::string>& args) {
  std::string inner = quoted(kTool);
  for (const std::string& a : args) inner += " " + quoted(a);
  // The command passes through two shells, popen's and the one `script` starts, so the arguments
  // are quoted once each and the joined line once more. -e hands back the tool's own exit status,
  // -q drops the start and end notices, and /dev/null takes the transcript. Input comes from
  // /dev/null so that nothing waits for typing.
  return runCommand("script -qec " + (quoted)(inner) + " /dev/null 2>&1 </dev/null");
}

// Channel values of two pictures of one size that differ by more than `tolerance`.
size_t differingValues(const Picture& a, const Picture& b, int tolerance) {
  // Counts channel values, not pixels, so one RGBA pixel can add up to 4. A difference equal to
  // the tolerance does not count. The comparison ends with the shorter picture, so a caller for
  // whom the size matters has to check it separately.
  size_t count = 0;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
    count += std::abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i])) > tolerance ? 1 : 0;
  }
  return count;
}

// Gives each test a new folder of its own, which goes away with all its contents afterwards. Tests
// name files relative to it through path(), exists() and load(), and run the tool through render()
// so that a machine without GL is noticed.
class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "ks-preview-XXXXXX";
    // mkdtemp writes the folder's real name over the six X's, so it needs the string's own
    // writable characters, and `dir` may take the text only after the call.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string path(const std::string& name) const { return dir + "/" + name; }
  bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

  // Runs a command line that renders; the test is skipped on a machine without GL 4.1.
  Result render(const std::vector<std::string>& args) {
    Result r = run(args);
    // Both the failure and the message are needed: any other failure must stay visible to the test
    // as a failure. The flag is only recorded here, because the skip itself has to happen in the
    // test body.
    if (r.status != 0 && contains(r.output, "no OpenGL 4.1 core context")) noGl = true;
    return r;
  }

  Picture load(const std::string& name) {
    Picture p;
    std::string error;
    // This has to be EXPECT: the ASSERT macros return without a value and don't compile in a
    // function that returns a Picture. A test therefore runs on after a failed load, with whatever
    // the picture holds.
    EXPECT_TRUE(preview::loadPicture(path(name), p, error)) << error;
    return p;
  }

  std::string dir;
  // Never set back to false, which is fine because gtest makes a new fixture object for each test.
  bool noGl = false;
};

// A macro and not a method, since gtest skips by returning from the function the skip stands in,
// and that must be the test. It belongs after a test's first render and before the status is
// checked, or a missing context would be reported as a failure.
#define SKIP_WITHOUT_GL()                                        \
  do {                                                           \
    if (noGl) KS_SKIP_FOR_MISSING() << "no OpenGL 4.1 core context here"; \
  } while (0)

// Runs the tool once per table row and checks the exit status, the text and whether a picture
// appeared. In the table 0 is a finished render, 2 a refused command line or input file, and 1 a
// plug-in that can't be loaded.
TEST_F(PreviewTest, CommandLines) {
  // All the fragments must occur in the output, in any order. A row without fragments still has
  // its status and its output file checked.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> fragments;
  };
  // The first five rows are the accepted spellings: an item by name or by number ("Tile Grid" is
  // 7), a parameter name in other case ("inner line"), a colour with or without # and with 6 or 8
  // digits, and an empty value. The refusals sit next to the limits: the last item is "Blade
  // (10)", so "Look=11" is refused.
  const std::vector<Case> cases = {
      {{"--full-frame", "--size", "64x36"}, 0, {"wrote "}},
      {{"--grid", "--size", "64x36", "--set", "Look=Tile Grid", "--set", "Glow=1.2", "--set", "Color 1=#00E5FF"}, 0, {}},
      {{"--full-frame", "--size", "64x36", "--set", "Look=7", "--set", "inner line=off", "--set", "Fill Color=101840C0"}, 0, {}},
      {{"--preset", kStagePreset, "--size", "64x36", "--set", "Screen=2", "--set", "Name Filter=riser"}, 0, {}},
      {{"--input", kStagePicture, "--full-frame", "--set", "Frame Only=on", "--set", "Preset File="}, 0, {}},
      {{"--set", "Glw=1"}, 2, {"unknown parameter \"Glw\"", "the parameters are: Slices, Screen", "Glow", "Source Mix"}},
      {{"--set", "Glow=5"}, 2, {"\"Glow\" takes a number from 0 to 3; got \"5\""}},
      {{"--set", "Glow=lots"}, 2, {"\"Glow\" takes a number from 0 to 3"}},
      {{"--set", "Spokes=2.5"}, 2, {"\"Spokes\" takes a whole number from 0 to 24"}},
      {{"--set", "Grid Columns=0"}, 2, {"whole number from 1 to 64"}},
      {{"--set", "Look=Neon"}, 2, {"\"Look\" has no item \"Neon\"", "Custom (0)", "Tile Grid (7)", "Blade (10)"}},
      {{"--set", "Look=11"}, 2, {"has no item \"11\""}},
      {{"--set", "Color 1=red"}, 2, {"\"Color 1\" takes a colour as #RRGGBB or #RRGGBBAA"}},
      {{"--set", "Color 2=#12345"}, 2, {"#RRGGBB or #RRGGBBAA"}},
      {{"--set", "Inner Line=maybe"}, 2, {"\"Inner Line\" is on or off"}},
      {{"--preset", "/no/such/stage.xml"}, 2, {"\"Preset File\": no such file \"/no/such/stage.xml\""}},
      {{"--input", "/no/such/picture.png"}, 2, {"the picture /no/such/picture.png was not found"}},
      {{"--input", kSource + "/LICENSE"}, 2, {"LICENSE is not a PNG or JPEG picture"}},
      {{"--input", kSource + "/examples"}, 2, {"examples is a folder"}},
      {{"--preset", kSource + "/LICENSE"}, 2, {"LICENSE\" is not an Advanced Output file"}},
      {{"--set", "Glow"}, 2, {"--set takes NAME=VALUE"}},
      {{"--set"}, 2, {"--set needs a value"}},
      {{"--frobnicate"}, 2, {"unknown option \"--frobnicate\""}},
      {{"--size", "0x10"}, 2, {"--size takes WIDTHxHEIGHT"}},
      {{"--size", "640"}, 2, {"--size takes WIDTHxHEIGHT"}},
      {{"--frames", "2.5"}, 2, {"--frames takes a whole number"}},
      {{"--fps", "0"}, 2, {"--fps takes a number from 1 to 1000"}},
      {{"--bpm", "1"}, 2, {"--bpm takes a number above 1 and below 1000"}},
      {{"--bar-phase", "1"}, 2, {"--bar-phase takes a number from 0 to below 1"}},
      {{"--out", "preview.jpg"}, 2, {"--out names a .png file"}},
      {{"--gallery", "sheet", "--frames", "3"}, 2, {"--gallery writes one contact sheet"}},
      {{"--animation", "loop.gif"}, 2, {"--animation names a .webp file"}},
      {{"--out", "x.png", "--animation", "loop.webp"}, 2, {"--animation writes the frames into one file"}},
      {{"--gallery", "sheet", "--animation", "loop.webp"}, 2, {"--gallery writes one contact sheet"}},
      {{"--plugin", "/no/such/libKerbstitch.so"}, 1, {"the plug-in /no/such/libKerbstitch.so was not found"}},
      {{"--plugin", kSource + "/LICENSE"}, 1, {"LICENSE is not a plug-in (not a shared library)"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Each row gets a file name of its own, so a picture left by an earlier row can't satisfy or
    // spoil the check of a later one.
    const std::string out = "case" + std::to_string(i) + ".png";
    // Every case names its own output first: a failing one must leave it unwritten.
    const bool namesOut = std::find(c.args.begin(), c.args.end(), "--out") != c.args.end() ||
                          std::find(c.args.begin(), c.args.end(), "--gallery") != c.args.end();
    std::vector<std::string> args;
    // The output option goes in front because the row {"--set"} tests an option without its value:
    // with "--out" after it, "--set" would have a following word to take. Rows that name an output
    // themselves are left as they are.
    if (!namesOut) args = {"--out", path(out)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = render(args);
    // The first row is one that renders, so without GL the test ends there, before the rows that
    // are refused.
    SKIP_WITHOUT_GL();
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    EXPECT_EQ(r.status, c.status) << shown << "\n" << r.output;
    for (const std::string& fragment : c.fragments) EXPECT_TRUE(contains(r.output, fragment)) << shown << "\n" << r.output;
    if (!namesOut) {
      // Checks both directions at once: a picture for a row that should succeed, none for a row
      // that should be refused.
      EXPECT_EQ(exists(out), c.status == 0) << shown;
    }
  }
  // Help and version go through run(), as they draw nothing.
  const Result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(contains(help.output, "usage: kerbstitch-preview"));
  const Result version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  // The whole output is compared, with both streams in it, so a single stray warning next to the
  // version line fails the test.
  EXPECT_EQ(version.output, std::string("kerbstitch-preview ") + KS_VERSION + "\n");
}

// A 32-bit library looks like a plug-in until its class byte is read.
std::string elf32Header() {
  std::string bytes(64, '\0');
  // The literal is split because a hex escape takes in all the hex digits that follow it, and the
  // E of ELF is one: written together, "\x7fE" would be read as a single escape.
  bytes.replace(0, 4, "\x7f" "ELF");
  bytes[4] = 1;  // ELFCLASS32
  bytes[5] = 1;
  bytes[6] = 1;
  return bytes;
}

// Sets up obstacles in the test's folder, then runs refused and accepted outputs against them. At
// the end it lists the folder, which shows whether a refused run left something behind.
TEST_F(PreviewTest, OutputsAreCheckedAndTheirFoldersMadeBeforeRendering) {
  // A plain file where the rows below need a folder: nothing can be created beneath "a file/",
  // whatever rights the user has. The space in the name also has to survive the shell.
  std::ofstream(path("a file")) << "x";
  // A folder with the name of a picture, so the name passes as a .png but can't be opened for
  // writing.
  std::filesystem::create_directory(path("taken.png"));
  std::ofstream(path("old32.so"), std::ios::binary) << elf32Header();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string said;
    std::vector<std::string> written;  // relative to the test's folder
  };
  const std::vector<Case> cases = {
      {{"--out", path("a file/x.png")}, 2, "cannot create the folder " + path("a file") + ": ", {}},
      {{"--out", path("taken.png")}, 2, "cannot write " + path("taken.png") + ": it is a folder", {}},
      {{"--frames", "2", "--out", path("a file/seq.png")}, 2, "cannot create the folder", {}},
      {{"--gallery", path("a file/sheets")}, 2, "cannot create the folder", {}},
      {{"--write-pattern", path("a file/p.png")}, 2, "cannot create the folder", {}},
      {{"--plugin", path("old32.so")}, 1, path("old32.so") + " is not a 64-bit plug-in", {}},
      {{"--out", path("new/deeper/one.png")}, 0, "wrote " + path("new/deeper/one.png"), {"new/deeper/one.png"}},
      {{"--frames", "2", "--out", path("seq/frame.png")}, 0, "wrote", {"seq/frame_0000.png", "seq/frame_0001.png"}},
      {{"--write-pattern", path("pattern/p.png")}, 0, "wrote", {"pattern/p.png"}},
  };
  for (const Case& c : cases) {
    // The shared options come first and the row's own last, so that front() and back() of the row
    // are enough to identify it in a failure message.
    std::vector<std::string> args = {"--full-frame", "--size", "32x18"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = render(args);
    SKIP_WITHOUT_GL();
    const std::string shown = c.args.front() + " " + c.args.back();
    EXPECT_EQ(r.status, c.status) << shown << "\n" << r.output;
    EXPECT_TRUE(contains(r.output, c.said)) << shown << "\n" << r.output;
    for (const std::string& name : c.written) EXPECT_TRUE(exists(name)) << shown << ": " << name;
    if (c.status != 0) {
      // A refused run must not claim a picture at any point, which is how the test sees that the
      // output was checked before the work and not after it.
      EXPECT_FALSE(contains(r.output, "wrote")) << shown << "\n" << r.output;
    }
  }
  // Nothing was left behind by the refused ones: the folder holds the fixtures and the successes.
  std::vector<std::string> names;
  // Lists the top level only, in no set order, hence the sort. "new", "pattern" and "seq" come
  // from the accepted rows and the other three are the fixtures, so a new row that writes
  // elsewhere must add its name to the expected list.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a file", "new", "old32.so", "pattern", "seq", "taken.png"}));
  EXPECT_TRUE(std::filesystem::is_empty(path("taken.png")));
}

// Without a preset the slices come from the host's files under the documents folder: the tool
// names the one it took, or the folders it looked in.
TEST_F(PreviewTest, SaysWhichHostFileItUsedOrWhereItLooked) {
  // A home folder of the test's own keeps the result independent of host files the user may really
  // have.
  const std::string home = path("home");
  const std::string preferences = home + "/Documents/Resolume Arena/Preferences";
  // Only Documents is made at first. The Preferences folder has to stay absent until the first run
  // is over, because that run is the one that must find nothing.
  std::filesystem::create_directories(home + "/Documents");
  const auto withHome = [&] {
    // The HOME setting must stand in front of the command, which run() and render() have no place
    // for. That is why the check for a missing GL context is written out again after the first
    // call.
    std::string command = "HOME=" + quoted(home) + " " + quoted(kTool);
    for (const char* a : {"--size", "32x18", "--out"}) command += std::string(" ") + a;
    return runCommand(command + " " + quoted(path("host.png")) + " 2>&1");
  };
  const Result none = withHome();
  if (none.status != 0 && contains(none.output, "no OpenGL 4.1 core context")) noGl = true;
  SKIP_WITHOUT_GL();
  EXPECT_EQ(none.status, 0) << none.output;
  EXPECT_TRUE(contains(none.output, "found no Advanced Output file of the host, so the effect draws the full frame; looked in:\n  " + preferences))
      << none.output;
  EXPECT_FALSE(contains(none.output, "no slices arrived")) << "waited for slices from no file\n" << none.output;

  std::filesystem::create_directories(preferences);
  // The same command now finds a layout at the place the first run listed, so the two runs differ
  // by this one file.
  std::filesystem::copy_file(kStagePreset, preferences + "/AdvancedOutput.xml");
  const Result found = withHome();
  EXPECT_EQ(found.status, 0) << found.output;
  EXPECT_TRUE(contains(found.output, "the slices come from the host's file " + preferences + "/AdvancedOutput.xml"))
      << found.output;
  EXPECT_FALSE(contains(found.output, "no slices arrived")) << found.output;
}

TEST_F(PreviewTest, SequenceWritesNumberedFilesWithProgressOnATerminalOnly) {
  const Result r = render({"--full-frame", "--size", "48x27", "--frames", "3", "--out", path("seq.png")});
  SKIP_WITHOUT_GL();
  ASSERT_EQ(r.status, 0) << r.output;
  // The output of render() goes into a pipe, so neither the progress bar nor the carriage returns
  // that redraw it may appear.
  EXPECT_FALSE(contains(r.output, "frame [")) << "progress into a pipe\n" << r.output;
  EXPECT_FALSE(contains(r.output, "\r")) << r.output;
  for (const char* name : {"seq_0000.png", "seq_0001.png", "seq_0002.png"}) EXPECT_TRUE(exists(name)) << name;
  // With more than one frame the name becomes a pattern: seq.png turns into seq_0000.png and on,
  // counted from 0. The plain name must not be written as well, nor a fourth file for three
  // frames.
  EXPECT_FALSE(exists("seq.png"));
  EXPECT_FALSE(exists("seq_0003.png"));

  const Result t = runOnTerminal({"--full-frame", "--size", "48x27", "--frames", "3", "--out", path("tty.png")});
  ASSERT_EQ(t.status, 0) << t.output;
  // The bar has 30 cells: frame 1 of 3 fills 30 * 1 / 3 = 10 of them, and the last frame fills all
  // 30.
  EXPECT_TRUE(contains(t.output, "\rframe [##########....................] 1/3")) << t.output;
  EXPECT_TRUE(contains(t.output, "\rframe [##############################] 3/3")) << t.output;
  EXPECT_TRUE(exists("tty_0002.png"));
}

TEST_F(PreviewTest, AnimationIsOneLoopingWebPOfEveryFrame) {
  // Both renders below share this scene, so that frame n of the animation and file n of the
  // sequence show the same moment. The stripes and spokes move, so a frame that was dropped or
  // repeated can show as a difference.
  const std::vector<std::string> scene = {"--full-frame", "--size", "96x54", "--fps", "10", "--frames", "7",
                                          "--set", "Stripe Speed=0.5", "--set", "Spoke Rotation=1"};
  auto args = scene;
  args.insert(args.end(), {"--animation", path("loop.webp")});
  const Result r = render(args);
  SKIP_WITHOUT_GL();
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "wrote " + path("loop.webp"))) << r.output;
  EXPECT_FALSE(exists("preview.png"));
  // The sequence needs a run of its own, because the tool refuses --out together with --animation.
  args = scene;
  args.insert(args.end(), {"--out", path("seq.png")});
  ASSERT_EQ(render(args).status, 0);

  std::ifstream file(path("loop.webp"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  WebPAnimDecoderOptions options;
  // The call fails when the header and the library disagree on their interface version, so its
  // result is checked before the options are used.
  ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
  // RGBA order matches the pixels of the loaded PNG, so the two buffers can be compared index by
  // index.
  options.color_mode = MODE_RGBA;
  // This only points at `bytes`, which must stay unchanged for as long as the decoder lives.
  const WebPData data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  ASSERT_NE(decoder, nullptr);
  WebPAnimInfo info;
  ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
  EXPECT_EQ(info.canvas_width, 96u);
  EXPECT_EQ(info.canvas_height, 54u);
  EXPECT_EQ(info.frame_count, 7u);
  EXPECT_EQ(info.loop_count, 0u);  // forever
  int frames = 0;
  int timestamp = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    // The decoder owns this buffer and reuses it for the next frame, so the comparison is finished
    // within the loop and nothing is freed here.
    uint8_t* rgba = nullptr;
    ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &rgba, &timestamp));
    // Each frame is the PNG of the same frame, within what lossy coding changes.
    char name[32];
    std::snprintf(name, sizeof name, "seq_%04d.png", frames);
    const Picture png = load(name);
    // Guards the loop below, which reads the decoder's 96x54 canvas with the PNG's index: both
    // must hold 96 * 54 * 4 = 20736 values.
    ASSERT_EQ(png.pixels.size(), size_t{96} * 54 * 4);
    double difference = 0.0;
    for (size_t i = 0; i < png.pixels.size(); ++i) difference += std::abs(int{rgba[i]} - int{png.pixels[i]});
    // The limit is on the mean over all channel values, so strong errors at a few edges are
    // allowed but a picture of another moment or colour is not.
    EXPECT_LT(difference / static_cast<double>(png.pixels.size()), 6.0) << name;
    ++frames;
  }
  WebPAnimDecoderDelete(decoder);
  EXPECT_EQ(frames, 7);
  EXPECT_EQ(timestamp, 700);  // the last frame ends 7 frames of 1/10 s after the start
}

TEST_F(PreviewTest, DrawsTheEffectOverTheInput) {
  // Uses run() and demands success, so writing the test pattern has to work on a machine without a
  // GL context too.
  ASSERT_EQ(run({"--write-pattern", path("input.png"), "--size", "160x90"}).status, 0);
  const Result effect = render({"--input", path("input.png"), "--full-frame", "--out", path("effect.png")});
  SKIP_WITHOUT_GL();
  ASSERT_EQ(effect.status, 0) << effect.output;
  // At "FX Opacity" 0 the effect adds nothing, which leaves the path of the picture through the
  // tool and the plug-in. A flip or a colour shift on that path would show in the comparison with
  // the input.
  const Result bare = render({"--input", path("input.png"), "--full-frame", "--set", "FX Opacity=0", "--out", path("bare.png")});
  ASSERT_EQ(bare.status, 0) << bare.output;

  const Picture input = load("input.png");
  const Picture drawn = load("effect.png");
  // No --size was given, so these figures show that the output takes the size of the input
  // picture.
  ASSERT_EQ(drawn.width, 160);
  ASSERT_EQ(drawn.height, 90);
  // The lines, fans and glow of the default look cover a good part of the frame...
  EXPECT_GT(differingValues(drawn, input, 40), input.pixels.size() / 20);
  // ...and without them the picture is the input itself, the right way up.
  EXPECT_EQ(differingValues(load("bare.png"), input, 1), 0u);
}

TEST_F(PreviewTest, ColoursReachThePlugInAsWritten) {
  // One clean line colour: no stripes, no glow, nothing under the lines. A pixel inside the left
  // outline, halfway up, shows "Color 1" as it is.
  const std::vector<std::string> plain = {"--full-frame", "--size", "160x90", "--set", "Frame Only=on", "--set",
                                          "Glow=0", "--set", "Stripe Amount=0"};
  for (const char* colour : {"#00E5FF", "#FF2BD6", "#39FF14", "#FFC107", "#101840", "#808080", "#FFFFFF", "#000000"}) {
    std::vector<std::string> args = plain;
    args.insert(args.end(), {"--set", std::string("Color 1=") + colour, "--out", path("line.png")});
    const Result r = render(args);
    SKIP_WITHOUT_GL();
    ASSERT_EQ(r.status, 0) << r.output;
    const Picture p = load("line.png");
    uint32_t expected = 0;
    ASSERT_TRUE(preview::parseColour(colour, expected));
    const uint8_t* px = p.at(2, 45);
    // The colour is packed with red in the top byte, so channel c sits 24 - 8 * c bits up. For
    // #00E5FF green is c = 1, a shift of 16, which gives 0xE5 = 229; the pixel may be off by 1.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], (expected >> (24 - 8 * c)) & 0xff, 1) << colour << " channel " << c;
    EXPECT_EQ(px[3], 255) << colour;
  }
  // The alpha of a colour travels too: a half-transparent fill (read back premultiplied).
  std::vector<std::string> args = plain;
  args.insert(args.end(), {"--set", "Fill=Color", "--set", "Fill Opacity=1", "--set", "Fill Color=#FF000080", "--out",
                           path("fill.png")});
  const Result r = render(args);
  ASSERT_EQ(r.status, 0) << r.output;
  const Picture fill = load("fill.png");
  const uint8_t* centre = fill.at(80, 45);
  // The alpha 0x80 is 128, and premultiplied red is 255 * 128 / 255 = 128. Straight alpha would
  // read back as 255 here, so the check tells the two forms apart.
  EXPECT_NEAR(centre[0], 128, 2);
  EXPECT_NEAR(centre[1], 0, 1);
  EXPECT_NEAR(centre[2], 0, 1);
  EXPECT_NEAR(centre[3], 128, 2);
}

TEST_F(PreviewTest, WritesTheSlicesNotTheFallbackWhileTheLayoutLoads) {
  const std::vector<std::string> common = {"--input", kStagePicture, "--size", "192x108"};
  const auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = common;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  // The full frame is the reference for the rest of the test: it is what the effect draws when it
  // has no slices.
  const Result full = render(with({"--full-frame", "--out", path("full.png")}));
  SKIP_WITHOUT_GL();
  ASSERT_EQ(full.status, 0) << full.output;
  const Result slices = render(with({"--preset", kStagePreset, "--out", path("slices.png")}));
  ASSERT_EQ(slices.status, 0) << slices.output;
  // A note here would mean that the tool gave up waiting and wrote the fallback.
  EXPECT_FALSE(contains(slices.output, "note:")) << slices.output;
  const Result floor = render(with({"--preset", kStagePreset, "--set", "Screen=2", "--out", path("floor.png")}));
  ASSERT_EQ(floor.status, 0) << floor.output;
  const Result none = render(with({"--preset", kStagePreset, "--set", "Name Filter=nothing", "--out", path("none.png")}));
  ASSERT_EQ(none.status, 0) << none.output;
  EXPECT_TRUE(contains(none.output, "takes none of the layout's slices")) << none.output;

  // A layout without a single slice never yields one: the wait ends with a note.
  std::ofstream(path("empty.xml")) << "<?xml version=\"1.0\"?>\n<XmlState name=\"e\"><ScreenSetup name=\"ScreenSetup\">"
                                      "<screens/></ScreenSetup></XmlState>\n";
  // A proper layout that happens to be empty is accepted: status 0 with a note. The document with
  // another root element further down is an error: status 2 and no picture.
  const Result other = render(with({"--preset", path("empty.xml"), "--out", path("other.png")}));
  ASSERT_EQ(other.status, 0) << other.output;
  EXPECT_TRUE(contains(other.output, "no slices arrived")) << other.output;
  // A file that is no Advanced Output document is refused before anything is drawn.
  std::ofstream(path("composition.xml")) << "<?xml version=\"1.0\"?>\n<Composition name=\"not a layout\"/>\n";
  const Result refused = render(with({"--preset", path("composition.xml"), "--out", path("refused.png")}));
  EXPECT_EQ(refused.status, 2) << refused.output;
  EXPECT_TRUE(contains(refused.output, "composition.xml\" is not an Advanced Output file")) << refused.output;
  EXPECT_FALSE(exists("refused.png"));

  const Picture fullFrame = load("full.png");
  const Picture all = load("slices.png");
  const Picture screen2 = load("floor.png");
  EXPECT_GT(differingValues(all, fullFrame, 40), fullFrame.pixels.size() / 20);
  // Screen 2 alone must differ from all the slices, or the "Screen" setting could be ignored
  // unnoticed. The picture has 192 * 108 * 4 = 82944 values, so more than 1658 have to differ.
  EXPECT_GT(differingValues(screen2, all, 40), fullFrame.pixels.size() / 50);
  // A filter that matches nothing and a layout without slices both end in the full frame, equal to
  // the reference within 1 per value.
  EXPECT_EQ(differingValues(load("none.png"), fullFrame, 1), 0u);
  EXPECT_EQ(differingValues(load("other.png"), fullFrame, 1), 0u);
}

TEST_F(PreviewTest, AnimationAdvancesByExactFrameTimes) {
  // Frame 2 at a speed is frame 1 at twice that speed when every frame is exactly 1/fps apart.
  const std::vector<std::string> still = {"--full-frame", "--size", "128x72", "--fps", "12"};
  auto args = still;
  args.insert(args.end(), {"--frames", "3", "--set", "Stripe Speed=0.4", "--set", "Spoke Rotation=1", "--set",
                           "Corner Animation=0.5", "--set", "Animation Speed=0.75", "--set", "Marquee=Dashes",
                           "--set", "Marquee Speed=0.4", "--out", path("slow.png")});
  const Result slow = render(args);
  SKIP_WITHOUT_GL();
  ASSERT_EQ(slow.status, 0) << slow.output;
  // The speeds are doubled and "Corner Animation" is kept, as it has to be equal in both runs. For
  // the stripes, two frames at 0.4 give 2/12 * 0.4 = 0.067, the same as one frame at 0.8, 1/12 *
  // 0.8.
  args = still;
  args.insert(args.end(), {"--frames", "2", "--set", "Stripe Speed=0.8", "--set", "Spoke Rotation=2", "--set",
                           "Corner Animation=0.5", "--set", "Animation Speed=1.5", "--set", "Marquee=Dashes",
                           "--set", "Marquee Speed=0.8", "--out", path("fast.png")});
  const Result fast = render(args);
  ASSERT_EQ(fast.status, 0) << fast.output;
  EXPECT_GT(differingValues(load("slow_0001.png"), load("slow_0000.png"), 40), 100u);  // it moves
  // At frame 0 no time has passed, so the speeds must not show yet.
  EXPECT_EQ(differingValues(load("slow_0000.png"), load("fast_0000.png"), 1), 0u);
  // The plug-in reads its clock a little after the preview reads its own; on a busy machine
  // that gap varies, which shifts an edge by a fraction of a pixel now and then.
  const Picture slow2 = load("slow_0002.png");
  // Allows 36864 / 200 = 184 values to differ, where real movement between two frames changes more
  // than 100 even at the stricter tolerance of 40.
  EXPECT_LE(differingValues(slow2, load("fast_0001.png"), 24), slow2.pixels.size() / 200);

  // The beat follows the host's tempo and bar phase: at 120 bpm and 8 frames per second frame 1
  // is a quarter beat on, which is where a still frame at bar phase 1/16 stands.
  const std::vector<std::string> beat = {"--full-frame", "--size", "128x72", "--set", "BPM Sync=1 Beat", "--set",
                                         "Corner Animation=1", "--set", "Stripe Speed=0"};
  // "Stripe Speed" is 0 because the two pictures compared below are taken at different times, 1/8
  // s and 0. Stripes moving with the clock would differ even when the beat agrees.
  args = beat;
  args.insert(args.end(), {"--bpm", "120", "--fps", "8", "--frames", "2", "--out", path("beat.png")});
  ASSERT_EQ(render(args).status, 0);
  args = beat;
  // At 120 bpm two beats pass in a second, so 1/8 s is 0.25 beat. In a bar of four beats that is
  // 0.25 / 4 = 0.0625.
  args.insert(args.end(), {"--bar-phase", "0.0625", "--out", path("phase.png")});
  ASSERT_EQ(render(args).status, 0);
  EXPECT_GT(differingValues(load("beat_0001.png"), load("beat_0000.png"), 40), 100u);
  EXPECT_LE(differingValues(load("beat_0001.png"), load("phase.png"), 2), 10u);
}

TEST_F(PreviewTest, GalleryShowsEveryLookAndModeWithLabels) {
  const Result r = render({"--preset", kStagePreset, "--size", "160x90", "--gallery", path("sheet")});
  SKIP_WITHOUT_GL();
  ASSERT_EQ(r.status, 0) << r.output;
  const Picture sheet = load("sheet/gallery.png");
  // These counts repeat what the tool lays out by itself. A look, mode or row tile added to the
  // gallery has to be added here too, or the positions worked out below point at the wrong tiles.
  const preview::SheetLayout layout(160, 90, 10, 8, 5, 5);
  ASSERT_EQ(sheet.width, layout.width);
  ASSERT_EQ(sheet.height, layout.height);
  const preview::Rgba8 bg = preview::SheetLayout::kBackground;
  // Counts the pixels of a rectangle that are not background, looking at red, green and blue but
  // not alpha. It serves both to find empty tiles and to find missing labels.
  const auto inked = [&](int x0, int y0, int w, int h) {
    int count = 0;
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) {
        const uint8_t* px = sheet.at(x, y);
        count += px[0] != bg.r || px[1] != bg.g || px[2] != bg.b ? 1 : 0;
      }
    }
    return count;
  };
  for (int i = 0; i < layout.slots(); ++i) {
    int x = 0;
    int y = 0;
    layout.tileOrigin(i, x, y);
    // More than half of a tile must be covered by its picture. The label strip lies directly below
    // the tile and needs just over 40 pixels, enough to show that some text is there, not that it
    // is the right text.
    EXPECT_GT(inked(x, y, layout.tileWidth, layout.tileHeight), layout.tileWidth * layout.tileHeight / 2) << "tile " << i;
    EXPECT_GT(inked(x, y + layout.tileHeight, layout.tileWidth, layout.labelHeight), 40) << "label " << i;
  }
  // Unlike differingValues() this counts whole pixels and has no tolerance, as both tiles come
  // from one sheet and one run.
  const auto differingPixels = [&](int a, int b) {
    int ax = 0, ay = 0, bx = 0, by = 0;
    layout.tileOrigin(a, ax, ay);
    layout.tileOrigin(b, bx, by);
    int differing = 0;
    for (int y = 0; y < layout.tileHeight; ++y) {
      for (int x = 0; x < layout.tileWidth; ++x) {
        const uint8_t* p = sheet.at(ax + x, ay + y);
        const uint8_t* q = sheet.at(bx + x, by + y);
        differing += p[0] != q[0] || p[1] != q[1] || p[2] != q[2] ? 1 : 0;
      }
    }
    return differing;
  };
  // The modes end with the stage's polygon slices as boxes, then along their outlines, then the
  // marquee's dashes and comets, then its dashes glowing.
  const int modesEnd = layout.lookCount + layout.modeCount;
  // Counted back from the end of the modes: 5 is the boxes, 4 the outlines, 3 the dashes, 2 the
  // comets and 1 the glowing dashes. A mode added at the end shifts them all.
  EXPECT_GT(differingPixels(modesEnd - 5, modesEnd - 4), layout.tileWidth * layout.tileHeight / 50) << "the Box and Shape tiles look alike";
  EXPECT_GT(differingPixels(modesEnd - 3, modesEnd - 2), layout.tileWidth * layout.tileHeight / 100) << "the Dashes and Comets tiles look alike";
  EXPECT_GT(differingPixels(modesEnd - 3, modesEnd - 1), layout.tileWidth * layout.tileHeight / 100) << "the dashes glow no more under a strong glow";

  // The stage row, on a row of its own: a chase moving from beat to beat, then "Build".
  const int firstBeat = modesEnd;
  int mx = 0, my = 0, px = 0, py = 0;
  // The last mode and the first beat are neighbours by index, so a larger y for the second shows
  // that a new row was begun.
  layout.tileOrigin(modesEnd - 1, mx, my);
  layout.tileOrigin(firstBeat, px, py);
  EXPECT_GT(py, my) << "the stage row starts a row";
  const int firstDraw = firstBeat + layout.stageCount;
  // Starts at the second tile, since each one is compared with the tile before it; the last pair
  // is the final beat and "Build".
  for (int i = firstBeat + 1; i < firstDraw; ++i) {
    EXPECT_GT(differingPixels(i - 1, i), layout.tileWidth * layout.tileHeight / 100) << "beat " << i - firstBeat + 1 << " looks as the beat before";
  }

  // The draw row, on a row of its own: each tile draws other parts of the lines.
  int sx = 0, sy = 0, dx = 0, dy = 0;
  layout.tileOrigin(firstDraw - 1, sx, sy);
  layout.tileOrigin(firstDraw, dx, dy);
  EXPECT_GT(dy, sy) << "the draw row starts a row";
  // Runs to the end of the slots, so the draw row has to remain the last group of the sheet.
  for (int i = firstDraw + 1; i < layout.slots(); ++i) {
    EXPECT_GT(differingPixels(i - 1, i), layout.tileWidth * layout.tileHeight / 100) << "draw tile " << i - firstDraw + 1 << " looks as the one before";
  }
}

// Compares the text between two markers in README.md with what the tool prints. It needs neither
// GL nor a folder, hence the plain TEST.
TEST(PreviewReadme, ParameterTablesAreTheToolsListing) {
  std::ifstream file(kSource + "/README.md");
  ASSERT_TRUE(file) << "README.md";
  std::stringstream text;
  text << file.rdbuf();
  const std::string readme = text.str();
  // The opening marker is left unclosed on purpose in the search, so the comment in the README may
  // go on with other words. The tables begin on the line after it.
  const std::string begin = "<!-- parameters:begin";
  const std::string end = "<!-- parameters:end -->";
  const size_t b = readme.find(begin);
  const size_t e = readme.find(end);
  ASSERT_NE(b, std::string::npos) << "README.md lacks the " << begin << " marker";
  ASSERT_NE(e, std::string::npos) << "README.md lacks the " << end << " marker";
  const size_t start = readme.find('\n', b) + 1;
  // Markers in the wrong order would make e - start wrap round to a huge length, so the order is
  // settled before the text is cut out.
  ASSERT_LT(start, e);
  std::string inReadme = readme.substr(start, e - start);
  while (!inReadme.empty() && inReadme.front() == '\n') inReadme.erase(0, 1);
  // Blank lines around the tables are a matter of layout: leading ones go and trailing ones shrink
  // to the single newline that ends the last row. Everything between is compared byte for byte.
  while (inReadme.size() > 1 && inReadme[inReadme.size() - 1] == '\n' && inReadme[inReadme.size() - 2] == '\n') {
    inReadme.pop_back();
  }

  const Result listing = run({"--list-markdown"});
  ASSERT_EQ(listing.status, 0) << listing.output;
  EXPECT_EQ(inReadme, listing.output)
      << "the parameter tables in README.md differ from the library's; regenerate them with\n"
         "  kerbstitch-preview --list-markdown";
  // Every parameter has its explanation.
  std::istringstream lines(listing.output);
  std::string line;
  int rows = 0;
  while (std::getline(lines, line)) {
    // rfind with position 0 tests the start of the line only. Lines that don't begin with a bar
    // and a space are passed over, and so is the heading row of each table.
    if (line.rfind("| ", 0) != 0 || line.rfind("| Parameter ", 0) == 0) continue;
    ++rows;
    // Two bars with just two spaces between them are an empty cell, which is how a parameter
    // without an explanation shows up.
    EXPECT_EQ(line.find("|  |"), std::string::npos) << line;
  }
  // The comparison with the README would still pass if a parameter vanished from both sides, so
  // the number is fixed here and has to change along with the parameter list.
  EXPECT_EQ(rows, 77);
}

}  // namespace
