// kerbstitch-preview: renders the effect through the real plug-in library in a headless host,
// talking to it only through plugMain, as a live video host does.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "animation.h"
#include "console.h"
#include "gallery.h"
#include "host/plugin_library.h"
#include "ks_version.h"
#include "options.h"
#include "platform.h"
#include "progress.h"
#include "session.h"
#include "slices/files.h"
#include "slices/preset_location.h"

namespace {

// The sizes used when --size is absent. The usage text in options.cpp repeats these numbers, so
// change both together.
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
constexpr int kDefaultTileWidth = 320;
constexpr int kDefaultTileHeight = 180;

// Hands the status back, so that main can report and return in one statement.
int fail(int status, const std::string& message) {
  std::fprintf(stderr, "kerbstitch-preview: %s\n", message.c_str());
  return status;
}

// A missing or foreign plug-in file, said in words before the system's loader gives a number.
std::string pluginProblem(const std::string& path, bool isDefault) {
  // Checked first, so that a wrong path is reported as missing and not as a foreign file.
  if (!tools::isFile(path)) {
    return "the plug-in " + path + " was not found" +
           (isDefault ? " (it belongs beside kerbstitch-preview; --plugin names another)" : "");
  }
  // Only the start of the file is read. If it cannot be opened, n stays 0 and the length tests
  // below turn it down.
  unsigned char head[4096] = {};
  size_t n = 0;
  if (std::FILE* f = tools::openFile(path, "rb")) {
    n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
  }
#if defined(_WIN32)
  // Reads a little-endian number of up to four bytes. Bytes beyond the n that were read count as
  // zero, so no offset taken from the file can reach past the buffer.
  const auto word = [&](size_t at, size_t bytes) {
    unsigned long value = 0;
    for (size_t i = 0; i < bytes && at + i < n; ++i) value |= static_cast<unsigned long>(head[at + i]) << (8 * i);
    return value;
  };
  // The four bytes at 0x3c give the offset of the PE header. Its signature "PE" reads as 0x4550 in
  // little-endian order, and the two-byte machine type follows at pe + 4, hence the six bytes that
  // must lie within n.
  const unsigned long pe = word(0x3c, 4);
  if (n < 64 || head[0] != 'M' || head[1] != 'Z' || pe + 6 > n || word(pe, 4) != 0x4550) {
    return path + " is not a plug-in (not a Windows DLL)";
  }
  // 0x8664 is the machine type of x64.
  if (word(pe + 4, 2) != 0x8664) return path + " is not a 64-bit plug-in (a 32-bit or other DLL); hosts load 64-bit ones";
#else
  if (n < 20 || head[0] != 0x7f || head[1] != 'E' || head[2] != 'L' || head[3] != 'F') {
    return path + " is not a plug-in (not a shared library)";
  }
  // Byte 4 of an ELF header is the file class: 1 for 32-bit, 2 for 64-bit.
  if (head[4] != 2) return path + " is not a 64-bit plug-in";
#endif
  return std::string();
}

// Creates the output's folders when missing and makes sure the file can be written, before any
// rendering; on failure the folders made are taken away again, so nothing is left behind.
bool prepareOutput(const std::string& file, std::vector<std::string>& madeFolders, std::string& error) {
  // Taking the folders away is left to the caller, which hands madeFolders to removeFolders when
  // this answers false.
  if (!tools::makeFolders(tools::parentFolder(file), madeFolders, error)) return false;
  return tools::canWrite(file, error);
}

// Goes through the list backwards, so that a folder made inside an earlier one is removed before
// its parent.
void removeFolders(const std::vector<std::string>& folders) {
  for (auto f = folders.rbegin(); f != folders.rend(); ++f) tools::removeFolder(*f);
}

// Without a preset the user cannot see which host file the effect took; say it, or where it
// looked. `found`: whether there is one, so the wait for its slices can be spared.
std::string hostFileNote(bool& found) {
  const std::string documents = fx::documentsFolder();
  PreferencesMemo memo;
  const PresetChoice choice = locatePresetIn(documents, std::string(), memo);
  // Set before either kind of note is built, because main reads it to decide whether to wait for
  // slices.
  found = !choice.path.empty();
  if (found) return "the slices come from the host's file " + choice.path;
  std::string looked;
  std::vector<std::string> seen;  // the same folder in two spellings of case is looked at once
  for (const std::string& folder : hostFolders(documents)) {
    // Lower case serves for the comparison only; the note shows the folder as it was spelled.
    if (std::find(seen.begin(), seen.end(), fx::asciiLower(folder)) != seen.end()) continue;
    seen.push_back(fx::asciiLower(folder));
    looked += "\n  " + folder;
  }
  if (looked.empty()) return "no documents folder, so no host files to take the slices from; the effect draws the full frame";
  return "found no Advanced Output file of the host, so the effect draws the full frame; looked in:" + looked;
}

// The library is looked for beside the executable and not in the working directory, so the program
// can be started from anywhere.
std::string defaultLibrary() {
#if defined(_WIN32)
  return kshost::executableDirectory() + "\\" + kshost::libraryFileName("Kerbstitch");
#else
  return kshost::executableDirectory() + "/" + kshost::libraryFileName("libKerbstitch");
#endif
}

}  // namespace

// Goes from the cheap steps to the costly ones: options, then the test pattern, which needs no
// plug-in, then loading the library, checking settings and outputs, starting GL and rendering.
// Status 2 stands for bad input or an output that cannot be prepared, 1 for work that failed.
int main(int argc, char** argv) {
  using namespace preview;
  const tools::Utf8Console console;
  Options options;
  std::string error;
  if (!parseOptions(tools::utf8Arguments(argc, argv), options, error)) return fail(2, error);
  // Reached only when the whole command line parsed, so a bad option beside --help still ends in
  // an error.
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("kerbstitch-preview %s\n", KS_VERSION);
    return 0;
  }

  // Handled before the session exists, so the pattern can be written without a plug-in or OpenGL.
  if (!options.writePattern.empty()) {
    std::vector<std::string> made;
    if (!prepareOutput(options.writePattern, made, error)) {
      removeFolders(made);
      return fail(2, error);
    }
    const Picture pattern = testPattern(options.width ? options.width : kDefaultWidth,
                                        options.height ? options.height : kDefaultHeight);
    if (!savePng(options.writePattern, pattern, error)) return fail(1, error);
    std::printf("wrote %s\n", options.writePattern.c_str());
    return 0;
  }

  Session session;
  const std::string library = options.library.empty() ? defaultLibrary() : options.library;
  const std::string problem = pluginProblem(library, options.library.empty());
  if (!problem.empty()) return fail(1, problem);
  if (!session.load(library, error)) return fail(1, error);
  // The list comes from the loaded plug-in but needs no GL. With both switches given, Markdown
  // wins.
  if (options.list || options.listMarkdown) {
    std::fputs(options.listMarkdown ? session.catalogue().listMarkdown().c_str() : session.catalogue().listText().c_str(),
               stdout);
    return 0;
  }

  // Everything the user asked for is checked before anything is rendered or written.
  std::vector<Assignment> settings;
  for (const auto& s : options.settings) {
    if (!session.catalogue().assign(s.first, s.second, settings, error)) return fail(2, error);
  }
  Picture input;
  if (!options.input.empty()) {
    if (!loadPicture(options.input, input, error)) return fail(2, error);
  }
  const bool gallery = !options.gallery.empty();
  const std::string galleryPath = options.gallery + "/gallery.png";
  const std::string out = options.out.empty() ? std::string("preview.png") : options.out;
  // Only the first file of a sequence is tried: --out a.png --frames 3 checks a_0000.png.
  const std::string firstOutput = gallery ? galleryPath
                                  : !options.animation.empty() ? options.animation
                                  : options.frames > 1 ? numberedPath(out, 0, options.frames) : out;
  std::vector<std::string> madeFolders;
  // Both calls add to the same list, so a failure in either one also removes the folders the other
  // made.
  if ((gallery && !tools::makeFolders(options.gallery, madeFolders, error)) ||
      !prepareOutput(firstOutput, madeFolders, error)) {
    removeFolders(madeFolders);
    return fail(2, error);
  }
  int width = options.width;
  int height = options.height;
  // Zero means that --size was not given, since parseSize takes nothing below 1 and sets both
  // numbers. A 640x480 input then renders at 640x480, but with --gallery each tile is 320x180.
  if (width == 0) {
    width = gallery ? kDefaultTileWidth : (input.width ? input.width : kDefaultWidth);
    height = gallery ? kDefaultTileHeight : (input.height ? input.height : kDefaultHeight);
  }
  // Made at the size settled above, so that the pattern and the output match pixel for pixel.
  if (options.input.empty()) input = testPattern(width, height);

  if (!session.startGl(input, error)) return fail(1, error);
  session.setTransport(Transport{options.fps, options.bpm, options.barPhase});
  const bool terminal = stderrIsTerminal();

  const bool fromHost = session.drawsSlices(settings) && !session.namesPresetFile(settings);
  bool hostFile = false;
  if (fromHost) std::fprintf(stderr, "kerbstitch-preview: note: %s\n", hostFileNote(hostFile).c_str());
  // Waiting makes sense only when there is a file to take slices from: one named in the settings,
  // or one of the host's that hostFileNote found.
  const bool awaitLayout = session.drawsSlices(settings) && (!fromHost || hostFile);

  if (gallery) {
    std::string note;
    if (!renderGallery(session, settings, width, height, galleryPath, note, error, terminal)) return fail(1, error);
    if (!note.empty()) std::fprintf(stderr, "kerbstitch-preview: note: %s\n", note.c_str());
    std::printf("wrote %s\n", galleryPath.c_str());
    return 0;
  }

  if (awaitLayout) {
    const std::string note = session.awaitSlices(settings, width, height);
    if (!note.empty()) std::fprintf(stderr, "kerbstitch-preview: note: %s\n", note.c_str());
  }

  const int frames = options.frames;
  // Kept apart from error, which belongs to render. When a callback stops the rendering, its own
  // message is the one reported.
  std::string writeError;
  Progress progress("frame", frames, terminal);

  if (!options.animation.empty()) {
    AnimationWriter animation;
    if (!animation.begin(width, height, options.fps, error)) return fail(1, error);
    // The callback gets frames counted from 0, while the progress line counts finished ones, hence
    // k + 1. Answering false reports a failed write to render.
    const bool ok = session.render(settings, width, height, frames, [&](int k, const Picture& frame) {
      if (!animation.add(frame, writeError)) return false;
      progress.step(k + 1);
      return true;
    }, error);
    if (!ok) return fail(1, writeError.empty() ? error : writeError);
    if (!animation.finish(options.animation, error)) return fail(1, error);
    std::printf("wrote %s\n", options.animation.c_str());
    return 0;
  }

  const bool ok = session.render(settings, width, height, frames, [&](int k, const Picture& frame) {
    // A single picture keeps the plain name; only a sequence gets numbers.
    const std::string path = frames > 1 ? numberedPath(out, k, frames) : out;
    if (!savePng(path, frame, writeError)) return false;
    progress.step(k + 1);
    return true;
  }, error);
  if (!ok) return fail(1, writeError.empty() ? error : writeError);
  // Named once the progress line is done, so the two never share a line on a terminal.
  std::printf("wrote %s\n", frames > 1 ? numberedPath(out, 0, frames).c_str() : out.c_str());
  // A sequence is reported by its first and last file only.
  if (frames > 1) std::printf("wrote %s\n", numberedPath(out, frames - 1, frames).c_str());
  return 0;
}
