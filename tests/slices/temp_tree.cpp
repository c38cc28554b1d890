/*
 * Builds throwaway folder trees on disk and the XML texts that go into them. Paths travel as UTF-8
 * strings and become filesystem paths only at the call that needs one. A tree holds nothing but
 * its root path, and its write goes through writeUnder, which makes the folders, writes the bytes
 * and then sets the time. A failed write is reported as a test failure, while folder, copy and
 * remove errors throw.
 */
#include "temp_tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

#include "slices/files.h"

namespace fs = std::filesystem;

namespace kstest {

TempTree::TempTree() {
  // The counter keeps trees of one process apart even if the random number repeats, and the random
  // number keeps processes apart.
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const std::string name = "ks-slices-" + std::to_string(random()) + "-" +
                           std::to_string(counter.fetch_add(1));
  const fs::path p = fs::temp_directory_path() / name;
  fs::create_directories(p);
  rootPath = p.u8string();
}

TempTree::~TempTree() {
  // With an error code a failed removal is ignored; an exception leaving the destructor would end
  // the program.
  std::error_code ec;
  fs::remove_all(fs::u8path(rootPath), ec);
}

std::string TempTree::path(std::initializer_list<std::string> parts) const {
  std::string p = rootPath;
  for (const std::string& part : parts) p = fx::joinPath(p, part);
  return p;
}

std::string TempTree::write(std::initializer_list<std::string> parts, const std::string& bytes,
                            int64_t unixSeconds) const {
  return writeUnder(rootPath, parts, bytes, unixSeconds);
}

std::string TempTree::folder(std::initializer_list<std::string> parts) const {
  const std::string p = path(parts);
  makeFolders(p);
  return p;
}

std::string writeUnder(const std::string& root, std::initializer_list<std::string> parts,
                       const std::string& bytes, int64_t unixSeconds) {
  std::string p = root;
  for (const std::string& part : parts) p = fx::joinPath(p, part);
  // An output stream creates no folders, so the parents come first. The time is set last because
  // writing the file would change it again.
  makeFolders(fs::u8path(p).parent_path().u8string());
  writeFile(p, bytes);
  if (unixSeconds != 0) setWriteTime(p, unixSeconds);
  return p;
}

void makeFolders(const std::string& path) { fs::create_directories(fs::u8path(path)); }

void writeFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps line feeds as they are on Windows, so the file holds exactly the given
  // bytes.
  std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only at that point still shows in the check
  // below.
  out.close();
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

void removeFile(const std::string& path) { fs::remove(fs::u8path(path)); }

void copyTree(const std::string& from, const std::string& to) {
  fs::copy(fs::u8path(from), fs::u8path(to), fs::copy_options::recursive);
}

bool exists(const std::string& path) { return fs::exists(fs::u8path(path)); }

// The slice's input rectangle runs from 0,0 to width,50; the default width is written as
// 100.000000. The name goes in unescaped, so it must already be valid inside a double-quoted
// attribute.
std::string presetText(const std::string& sliceName, float width) {
  const std::string w = std::to_string(width);
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<XmlState name=\"t\"><ScreenSetup name=\"ScreenSetup\">"
         "<CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/>"
         "<screens><Screen name=\"S\"><layers><Slice uniqueId=\"1\">"
         "<Params name=\"Common\"><Param name=\"Name\" value=\"" + sliceName + "\"/></Params>"
         "<InputRect><v x=\"0\" y=\"0\"/><v x=\"" + w + "\" y=\"0\"/><v x=\"" + w +
         "\" y=\"50\"/><v x=\"0\" y=\"50\"/></InputRect>"
         "</Slice></layers></Screen></screens></ScreenSetup></XmlState>\n";
}

// An empty presetFile leaves the attribute out altogether instead of writing an empty one.
std::string preferencesText(const std::string& presetFile, bool withScreens) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"p\">";
  text += presetFile.empty() ? "<ScreenSetup name=\"ScreenSetup\">"
                             : "<ScreenSetup name=\"ScreenSetup\" presetFile=\"" + presetFile + "\">";
  if (withScreens) text += "<screens><Screen name=\"Own\"/></screens>";
  text += "</ScreenSetup></XmlState>\n";
  return text;
}

}  // namespace kstest
