// kerbstitch-preview: renders the effect through the real plug-in library in a headless host,
// talking to it only through plugMain, as a live video host does.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "animation.h"
#include "gallery.h"
#include "host/plugin_library.h"
#include "ks_version.h"
#include "options.h"
#include "platform.h"
#include "progress.h"
#include "session.h"

namespace {

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
constexpr int kDefaultTileWidth = 320;
constexpr int kDefaultTileHeight = 180;

int fail(int status, const std::string& message) {
  std::fprintf(stderr, "kerbstitch-preview: %s\n", message.c_str());
  return status;
}

std::string defaultLibrary() {
#if defined(_WIN32)
  return kshost::executableDirectory() + "\\" + kshost::libraryFileName("Kerbstitch");
#else
  return kshost::executableDirectory() + "/" + kshost::libraryFileName("libKerbstitch");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  using namespace preview;
  Options options;
  std::string error;
  if (!parseOptions(utf8Arguments(argc, argv), options, error)) return fail(2, error);
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("kerbstitch-preview %s\n", KS_VERSION);
    return 0;
  }

  if (!options.writePattern.empty()) {
    const Picture pattern = testPattern(options.width ? options.width : kDefaultWidth,
                                        options.height ? options.height : kDefaultHeight);
    if (!savePng(options.writePattern, pattern, error)) return fail(1, error);
    std::printf("wrote %s\n", options.writePattern.c_str());
    return 0;
  }

  Session session;
  if (!session.load(options.library.empty() ? defaultLibrary() : options.library, error)) return fail(1, error);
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
  if (gallery && !makeDirectory(options.gallery)) return fail(1, "cannot create the folder " + options.gallery);
  int width = options.width;
  int height = options.height;
  if (width == 0) {
    width = gallery ? kDefaultTileWidth : (input.width ? input.width : kDefaultWidth);
    height = gallery ? kDefaultTileHeight : (input.height ? input.height : kDefaultHeight);
  }
  if (options.input.empty()) input = testPattern(width, height);

  if (!session.startGl(input, error)) return fail(1, error);
  session.setTransport(Transport{options.fps, options.bpm, options.barPhase});
  const bool terminal = stderrIsTerminal();

  if (gallery) {
    const std::string path = options.gallery + "/gallery.png";
    std::string note;
    if (!renderGallery(session, settings, width, height, path, note, error, terminal)) return fail(1, error);
    if (!note.empty()) std::fprintf(stderr, "kerbstitch-preview: note: %s\n", note.c_str());
    std::printf("wrote %s\n", path.c_str());
    return 0;
  }

  if (session.drawsSlices(settings)) {
    const std::string note = session.awaitSlices(settings, width, height);
    if (!note.empty()) std::fprintf(stderr, "kerbstitch-preview: note: %s\n", note.c_str());
  }

  const int frames = options.frames;
  std::string writeError;
  Progress progress("frame", frames, terminal);

  if (!options.animation.empty()) {
    AnimationWriter animation;
    if (!animation.begin(width, height, options.fps, error)) return fail(1, error);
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

  const std::string out = options.out.empty() ? std::string("preview.png") : options.out;
  const bool ok = session.render(settings, width, height, frames, [&](int k, const Picture& frame) {
    const std::string path = frames > 1 ? numberedPath(out, k, frames) : out;
    if (!savePng(path, frame, writeError)) return false;
    progress.step(k + 1);
    return true;
  }, error);
  if (!ok) return fail(1, writeError.empty() ? error : writeError);
  // Named once the progress line is done, so the two never share a line on a terminal.
  std::printf("wrote %s\n", frames > 1 ? numberedPath(out, 0, frames).c_str() : out.c_str());
  if (frames > 1) std::printf("wrote %s\n", numberedPath(out, frames - 1, frames).c_str());
  return 0;
}
