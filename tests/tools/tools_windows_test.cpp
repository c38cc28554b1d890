// kerbstitch-slices.exe and kerbstitch-preview.exe started as a user starts them: a wide command
// line, show files named in any language, and the messages and exit codes a user meets.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/plugin_library.h"
#include "ks_version.h"
#include "patience.h"
#include "slices/files.h"
#include "temp_tree.h"

namespace {

// The status starts at a value no check expects and keeps it when the program cannot start or is
// stopped for running too long, so a test that compares the status fails as well as the run
// itself.
struct Result {
  DWORD status = 0xffffffff;
  std::string out;  // UTF-8 as the program wrote it, line ends as \n
  std::string err;
};

// The path starts from the folder of the test program, two levels up and then down into tools, so
// the tests work from whatever folder they are started in.
std::string tool(const char* relative) { return kshost::executableDirectory() + "\\..\\..\\tools\\" + relative; }

// Quoted as CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  // Backslashes are counted instead of copied at once, because their meaning depends on what
  // follows: before a quote they must be doubled, before another character they stand for
  // themselves.
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // For a quote, the n slashes before it become 2n, and one more escapes the quote itself: a\"b
    // goes out as a\\\"b inside the outer quotes. With no slashes pending, a plain character adds
    // none.
    out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(2 * slashes, L'\\');
  return out + L"\"";
}

// Every carriage return is dropped, so expected texts can be written with \n whichever way the
// program ended its lines.
std::string readBack(const std::wstring& path) {
  std::string bytes;
  fx::readWholeFile(fx::toUtf8(path), 1 << 24, bytes);
  std::string text;
  for (char c : bytes) {
    if (c != '\r') text += c;
  }
  return text;
}

// Runs the program with its output in files (no pipe to drain), as a console user would.
Result run(const std::string& program, const std::vector<std::string>& args, const kstest::TempTree& tree) {
  std::wstring line = quoted(fx::toWide(program));
  for (const std::string& a : args) line += L" " + quoted(fx::toWide(a));
  // Both names are the same for every run in a tree, and CREATE_ALWAYS empties the files, so a
  // test may run several programs in one tree but sees only the latest output there.
  const std::wstring outPath = fx::toWide(tree.path({"stdout.txt"}));
  const std::wstring errPath = fx::toWide(tree.path({"stderr.txt"}));
  // TRUE makes the handles inheritable. Together with the inherit argument of CreateProcessW it
  // lets the child use them; without either one the child would hold handle values that mean
  // nothing to it.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  const HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  Result result;
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot make the output files";
    return result;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // With this flag all three standard handles are taken from the structure, which is why the input
  // handle is passed on as well.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring folder = fx::toWide(tree.root());
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // constant. With no program name given, the first quoted part of the line names the program, and
  // the quotes keep a path with spaces whole. The working folder is the tree, so files with
  // relative names land there.
  if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup, &process)) {
    const auto limit = kstest::patience(std::chrono::seconds(30));
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process.hProcess, &result.status);
    } else {
      TerminateProcess(process.hProcess, 99);
      // TerminateProcess only asks for the end. The second wait makes sure the process is gone
      // before its output files are read.
      WaitForSingleObject(process.hProcess, INFINITE);
      ADD_FAILURE() << fx::toUtf8(line) << " did not end";
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "cannot start " << program << " (error " << GetLastError() << ")";
  }
  // Our own handles are closed before reading back: while a write handle is open, a reader that
  // does not share writing is refused.
  CloseHandle(out);
  CloseHandle(err);
  result.out = readBack(outPath);
  result.err = readBack(errPath);
  return result;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Only backslashes are doubled, C:\a to C:\\a, which is enough here because Windows file names can
// hold neither quotes nor control characters.
std::string jsonEscaped(const std::string& path) {
  std::string out;
  for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

// Both paths are worked out before main runs, and every test shares them.
const std::string kSlices = tool("kerbstitch-slices.exe");
const std::string kPreview = tool("preview\\kerbstitch-preview.exe");

// Two good files and a missing one in a single call: the good ones must still be printed in full
// although the exit status reports the missing one.
TEST(SlicesTool, ReadsShowFilesNamedInAnyLanguage) {
  kstest::TempTree tree;
  const std::string cyrillic = tree.write({"Сцена Bühne.xml"}, kstest::presetText("Экран Größe"));
  const std::string accented = tree.write({"Scène été.xml"}, kstest::presetText("Façade"));
  const Result r = run(kSlices, {cyrillic, accented, tree.path({"Ничего.xml"})}, tree);
  EXPECT_EQ(r.status, 1u) << r.err;  // the missing third file
  EXPECT_TRUE(contains(r.out, "\"file\": \"" + jsonEscaped(cyrillic) + "\"")) << r.out;
  EXPECT_TRUE(contains(r.out, "\"file\": \"" + jsonEscaped(accented) + "\"")) << r.out;
  EXPECT_TRUE(contains(r.out, "\"name\": \"Экран Größe\"")) << r.out;
  EXPECT_TRUE(contains(r.out, "\"name\": \"Façade\"")) << r.out;
  EXPECT_TRUE(contains(r.err, "Ничего.xml: cannot be opened: ")) << r.err;
  // A conversion through a code page that lacks a character usually leaves a question mark, and
  // nothing expected in these outputs contains one.
  EXPECT_FALSE(contains(r.out + r.err, "?")) << r.out << r.err;
}

TEST(BothTools, HelpAndVersionAlike) {
  kstest::TempTree tree;
  for (const char* name : {"kerbstitch-slices", "kerbstitch-preview"}) {
    const std::string program = std::string(name) == "kerbstitch-slices" ? kSlices : kPreview;
    const Result help = run(program, {"--help"}, tree);
    EXPECT_EQ(help.status, 0u) << name << help.err;
    // A search backwards from position 0 can only match at the very start, so this checks that the
    // text begins with the usage line.
    EXPECT_EQ(help.out.rfind(std::string("usage: ") + name, 0), 0u) << name << "\n" << help.out;
    EXPECT_EQ(help.err, "") << name;
    const Result version = run(program, {"--version"}, tree);
    EXPECT_EQ(version.status, 0u) << name << version.err;
    EXPECT_EQ(version.out, std::string(name) + " " + KS_VERSION + "\n");
  }
}

// A PE header whose machine is the given one, and nothing after it: a 32-bit DLL to the eye of
// the program, or (for x64) a damaged one.
std::string peHeader(unsigned machine) {
  std::string bytes(512, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3c] = static_cast<char>(0x80);
  // The length is given because the text holds zero bytes, which would otherwise end it after PE.
  bytes.replace(0x80, 4, std::string("PE\0\0", 4));
  // The machine number follows the signature, low byte first: 0x8664 is stored as 0x64, 0x86.
  bytes[0x84] = static_cast<char>(machine & 0xff);
  bytes[0x85] = static_cast<char>(machine >> 8);
  return bytes;
}

// Each case is a mistake the program must name and must find before it writes the picture. Plug-in
// trouble ends with status 1, a wrong input, preset or output path with status 2.
TEST(PreviewTool, SaysWhatIsWrongBeforeWritingAnything) {
  kstest::TempTree tree;
  const std::string stage = tree.write({"Сцена.xml"}, kstest::presetText("Экран"));
  const std::string notes = tree.write({"notes.txt"}, "just some words, no layout here\n");
  const std::string textPicture = tree.write({"picture.png"}, "not a picture at all\n");
  const std::string textPlugin = tree.write({"text.dll"}, "not a library\n");
  const std::string plugin32 = tree.write({"old32.dll"}, peHeader(0x14c));
  const std::string damaged = tree.write({"damaged.dll"}, peHeader(0x8664));
  tree.folder({"taken.png"});
  const std::string aFile = tree.write({"a file"}, "x");
  struct Case {
    std::vector<std::string> args;
    DWORD status;
    std::string said;
  };
  const Case cases[] = {
      {{"--plugin", tree.path({"missing.dll"})}, 1, "missing.dll was not found"},
      {{"--plugin", textPlugin}, 1, "text.dll is not a plug-in (not a Windows DLL)"},
      {{"--plugin", plugin32}, 1, "old32.dll is not a 64-bit plug-in"},
      {{"--plugin", damaged}, 1, "not a 64-bit Windows DLL, or it is damaged (error 193)"},
      {{"--input", tree.path({"Ничего.png"})}, 2, "the picture " + tree.path({"Ничего.png"}) + " was not found"},
      {{"--input", textPicture}, 2, "picture.png is not a PNG or JPEG picture"},
      {{"--preset", notes}, 2, "notes.txt\" is not an Advanced Output file"},
      {{"--preset", stage, "--out", tree.path({"taken.png"})}, 2, "taken.png: it is a folder"},
      {{"--preset", stage, "--out", aFile + "\\x.png"}, 2, "cannot create the folder " + aFile + ": "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // Cases with just one option get an output path here, and the check below that never.png is
    // absent shows the program stopped in time. The last two cases bring a bad output path of
    // their own.
    if (args.size() == 2) args.insert(args.end(), {"--out", tree.path({"never.png"})});
    const Result r = run(kPreview, args, tree);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1] << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, c.said)) << c.said << "\n" << r.err;
    EXPECT_FALSE(kstest::exists(tree.path({"never.png"}))) << c.args[1];
  }
  EXPECT_FALSE(kstest::exists(aFile + "\\x.png"));
}

// Two frames asked for as frame.png must come out numbered from 0000, in folders named in two
// languages.
TEST(PreviewTool, WritesIntoFoldersItCreatesFromAPresetNamedInAnyLanguage) {
  kstest::TempTree tree;
  const std::string stage = tree.write({"Сцена Bühne.xml"}, kstest::presetText("Экран", 960.0f));
  const std::string frames = tree.path({"кадры", "neu", "frame.png"});
  const Result r = run(kPreview, {"--preset", stage, "--size", "64x36", "--frames", "2", "--out", frames}, tree);
  // Nothing below can hold if the run failed, so the test stops here and shows the program's
  // messages.
  ASSERT_EQ(r.status, 0u) << r.err;
  EXPECT_FALSE(contains(r.err, "note:")) << r.err;  // the layout arrived
  EXPECT_TRUE(kstest::exists(tree.path({"кадры", "neu", "frame_0000.png"})));
  EXPECT_TRUE(kstest::exists(tree.path({"кадры", "neu", "frame_0001.png"})));
  EXPECT_TRUE(contains(r.out, "wrote " + tree.path({"кадры", "neu", "frame_0001.png"}))) << r.out;
}

}  // namespace
