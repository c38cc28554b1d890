/*
 * Checks the path, text and file helpers of fx, the file ones against real files and folders in a
 * temporary tree. The bounded reader appends to the caller's string, which must be exactly as
 * before when a read fails or is cancelled. A missing path is ordinary input, answered with 0,
 * false or an empty list. The last tests differ by platform: Windows checks UTF-16 conversion,
 * other systems change HOME and put it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "slices/files.h"
#include "temp_tree.h"

namespace {

using kstest::TempTree;

// A separator goes in only after a non-empty first part that does not already end in one, so a
// bare name stays relative. An empty second part still gets it: "dir" becomes "dir/" outside
// Windows.
TEST(JoinPath, SeparatorRules) {
#ifdef _WIN32
  const char* sep = "\\";
#else
  const char* sep = "/";
#endif
  struct Case {
    std::string a, b, joined;
  } cases[] = {
      {"", "b.xml", "b.xml"},
      {"dir", "b.xml", std::string("dir") + sep + "b.xml"},
      {"dir/", "b.xml", "dir/b.xml"},
#ifdef _WIN32
      {"C:\\dir\\", "b.xml", "C:\\dir\\b.xml"},
#endif
      {"dir", "", std::string("dir") + sep},
  };
  for (const Case& c : cases) EXPECT_EQ(c.joined, fx::joinPath(c.a, c.b)) << c.a << " + " << c.b;
}

TEST(AsciiLower, OnlyAsciiLettersChange) {
  EXPECT_EQ("preset.xml", fx::asciiLower("PreSet.XML"));
  // C3 84 is one non-ASCII letter in UTF-8 and must pass unchanged. @ [ ` { lie just outside A-Z
  // and a-z and would expose a bound that is off by one. Without the split literal, the hex escape
  // would swallow the c after it.
  EXPECT_EQ("fl\xC3\x84" "che @[`{", fx::asciiLower("FL\xC3\x84" "CHE @[`{"));
  EXPECT_EQ("", fx::asciiLower(""));
}

TEST(FileWriteTime, ReportsTheFileTimeFoldersAndMissingPaths) {
  TempTree tree;
  const std::string file = tree.write({"a.xml"}, "x", 1700000000);
  EXPECT_EQ(kstest::fileTimeOf(1700000000), fx::fileWriteTime(file));
  // A folder counts as existing too.
  const std::string folder = tree.folder({"sub.xml"});
  kstest::setWriteTime(folder, 1600000000);
  EXPECT_EQ(kstest::fileTimeOf(1600000000), fx::fileWriteTime(folder));
  EXPECT_EQ(0, fx::fileWriteTime(tree.path({"missing.xml"})));
  EXPECT_EQ(0, fx::fileWriteTime(""));
}

class ReadWholeFile : public ::testing::Test {
 protected:
  // The letters repeat every 23 bytes, which does not divide a 64 KiB chunk: offset 65536 holds
  // 'a' + 9, not 'a'. A chunk that is lost or repeated therefore shifts the pattern.
  std::string fileOf(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    return tree.write({"f" + std::to_string(size) + ".bin"}, bytes);
  }
  TempTree tree;
};

TEST_F(ReadWholeFile, LimitIsInclusiveAtAnyChunkBoundary) {
  const size_t chunk = 64 * 1024;
  struct Case {
    size_t size, limit;
    bool ok;
  } cases[] = {
      {0, 0, true},           {0, 10, true},
      {10, 10, true},         {11, 10, false},
      {chunk, chunk, true},   {chunk + 1, chunk, false},
      {chunk - 1, chunk, true}, {3 * chunk, 3 * chunk, true},
      {3 * chunk + 5, 3 * chunk + 4, false}, {3 * chunk + 5, 10 * chunk, true},
  };
  for (const Case& c : cases) {
    const std::string path = fileOf(c.size);
    std::string bytes = "kept";
    const bool ok = fx::readWholeFile(path, c.limit, bytes);
    EXPECT_EQ(c.ok, ok) << "size " << c.size << " limit " << c.limit;
    if (c.ok) {
      ASSERT_EQ(4 + c.size, bytes.size());
      EXPECT_EQ("kept", bytes.substr(0, 4));
      // Each sample is three letters on from the last (4097 % 23 is 3), so 48 samples cover three
      // chunks without testing every byte.
      for (size_t i = 0; i < c.size; i += 4097) {
        ASSERT_EQ(static_cast<char>('a' + i % 23), bytes[4 + i]) << "offset " << i;
      }
    } else {
      EXPECT_EQ("kept", bytes) << "a failed read leaves the bytes as they were";
    }
  }
}

TEST_F(ReadWholeFile, PresetLimitAcceptsExactly48MiB) {
  ASSERT_EQ(50331648u, fx::kPresetReadLimit);
  const std::string path = tree.path({"big.xml"});
  kstest::writeFile(path, "");
  // resize_file needs an existing file, hence the empty write above, and fills the new length with
  // zero bytes.
  std::filesystem::resize_file(std::filesystem::u8path(path), fx::kPresetReadLimit);
  std::string bytes;
  EXPECT_TRUE(fx::readWholeFile(path, fx::kPresetReadLimit, bytes));
  EXPECT_EQ(fx::kPresetReadLimit, bytes.size());
  std::filesystem::resize_file(std::filesystem::u8path(path), fx::kPresetReadLimit + 1);
  bytes.clear();
  EXPECT_FALSE(fx::readWholeFile(path, fx::kPresetReadLimit, bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST_F(ReadWholeFile, MissingFileAndFolderFail) {
  std::string bytes;
  EXPECT_FALSE(fx::readWholeFile(tree.path({"missing"}), 100, bytes));
  EXPECT_FALSE(fx::readWholeFile("", 100, bytes));
  // On POSIX systems a folder can often be opened like a file and fails only at the first read.
  EXPECT_FALSE(fx::readWholeFile(tree.root(), 100, bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST_F(ReadWholeFile, CancellationEndsTheReadBetweenChunks) {
  const std::string path = fileOf(10 * 64 * 1024 + 3);
  int checks = 0;
  std::string bytes;
  // The third question comes after two chunks have been read, and those must not show up in the
  // result.
  EXPECT_FALSE(fx::readWholeFile(path, fx::kPresetReadLimit, bytes, [&] { return ++checks == 3; }));
  EXPECT_EQ(3, checks) << "asked once before every chunk, and no more once it answered true";
  EXPECT_TRUE(bytes.empty());

  checks = 0;
  EXPECT_TRUE(fx::readWholeFile(path, fx::kPresetReadLimit, bytes, [&] { return ++checks > 100; }));
  // Ten full chunks and the tail of 3 bytes make eleven questions, with none extra for finding the
  // end.
  EXPECT_EQ(11, checks);
  EXPECT_EQ(10u * 64 * 1024 + 3, bytes.size());
}

TEST(ListFiles, MatchesTheExtensionInAnyCaseAndSkipsFolders) {
  TempTree tree;
  tree.write({"a.xml"}, "");
  tree.write({"B.XML"}, "");
  tree.write({"c.Xml"}, "");
  tree.write({"notes.txt"}, "");
  tree.write({"xml"}, "");
  tree.write({"d.xml.bak"}, "");
  tree.write({"Fl\xC3\xA4" "che.xml"}, "");
  tree.folder({"folder.xml"});
  tree.write({"folder.xml", "inner.xml"}, "");
  std::vector<std::string> names = fx::listFiles(tree.root(), ".xml");
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected = {"B.XML", "Fl\xC3\xA4" "che.xml", "a.xml", "c.Xml"};
  EXPECT_EQ(expected, names);
  EXPECT_EQ(1u, fx::listFiles(tree.root(), ".TXT").size());
  EXPECT_TRUE(fx::listFiles(tree.path({"missing"}), ".xml").empty());
  EXPECT_TRUE(fx::listFiles(tree.path({"a.xml"}), ".xml").empty()) << "a file is no folder";
}

TEST(ListFiles, StopsAt2000Names) {
  TempTree tree;
  const std::string folder = tree.folder({"many"});
  for (int i = 0; i < 2001; ++i) kstest::writeFile(fx::joinPath(folder, "p" + std::to_string(i) + ".xml"), "");
  const std::vector<std::string> names = fx::listFiles(folder, ".xml");
  EXPECT_EQ(2000u, names.size());
  // The set drops duplicates, so this proves 2000 different names; which of the 2001 files is left
  // out stays open.
  EXPECT_EQ(2000u, std::set<std::string>(names.begin(), names.end()).size());
}

#ifdef _WIN32
TEST(DocumentsFolder, IsAnExistingFolder) {
  const std::string docs = fx::documentsFolder();
  ASSERT_FALSE(docs.empty());
  EXPECT_NE(0, fx::fileWriteTime(docs)) << docs;
}

TEST(Utf, ConvertsBothWaysAndReplacesInvalidBytes) {
  // Sequences of two, three and four bytes; the last is above U+FFFF and needs a surrogate pair in
  // the 16-bit wchar_t of Windows.
  const std::string text = "Decke Fl\xC3\xA4" "che \xE2\x9C\x93 \xF0\x9F\x8E\xA5";
  const std::wstring wide = fx::toWide(text);
  EXPECT_EQ(std::wstring(L"Decke Fl\u00E4che \u2713 \U0001F3A5"), wide);
  EXPECT_EQ(text, fx::toUtf8(wide));
  EXPECT_EQ(std::wstring(L"a\uFFFDb"), fx::toWide("a\xFF" "b"));
  EXPECT_TRUE(fx::toWide("").empty());
  EXPECT_TRUE(fx::toUtf8(L"").empty());
}
#else
TEST(DocumentsFolder, IsDocumentsInHome) {
  const char* saved = std::getenv("HOME");
  // Copied before the first setenv, which may invalidate the pointer from getenv.
  const std::string old = saved ? saved : "";
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ("/home/someone/Documents", fx::documentsFolder());
  setenv("HOME", "/", 1);
  EXPECT_EQ("/Documents", fx::documentsFolder());
  setenv("HOME", "", 1);
  EXPECT_EQ("", fx::documentsFolder());
  unsetenv("HOME");
  EXPECT_EQ("", fx::documentsFolder());
  // If HOME was unset at the start, the unsetenv above has already restored that state.
  if (saved) setenv("HOME", old.c_str(), 1);
}
#endif

}  // namespace
