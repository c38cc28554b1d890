// Writes every shader stage the plug-in can build, assembled as the plug-in assembles them, to
// files a stricter compiler than the test machine's driver can be run on:
//   cut.vert cut.frag       the slice-cut program
//   cut_marquee.frag        its fragment stage with the marquee built in
//   cut_plain.frag          its fragment stage without the early exit (the tests' variant)
//   cut_whole.vert          its vertex stage keeping every tile (the tests' variant)
//   copy.vert copy.frag     the copy program
#include <cstdio>
#include <string>

#include "effect/cut_shader.h"
#include "gl/gl_toolkit.h"
#include "tests/perf/plugin_frames.h"

namespace {

bool write(const std::string& folder, const char* name, const std::string& text) {
  const std::string path = folder + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "shader_stages: cannot write %s\n", path.c_str());
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shader_stages FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string cut = fragmentSource(kCutFragmentBody);
  const std::string plain = perf::plainCutSource(cut.c_str());
  if (plain.empty()) {
    std::fprintf(stderr, "shader_stages: the cut program's source has no place for its plain switch\n");
    return 1;
  }
  const std::string whole = perf::wholeBoxesSource(kBoxVertexSource);
  if (whole.empty()) {
    std::fprintf(stderr, "shader_stages: the box vertex stage has no place for its whole-boxes switch\n");
    return 1;
  }
  const bool ok = write(folder, "cut.vert", kBoxVertexSource) && write(folder, "cut.frag", cut) &&
                  write(folder, "cut_marquee.frag", fragmentSource(marqueeFragmentBody().c_str())) &&
                  write(folder, "cut_whole.vert", whole) &&
                  write(folder, "cut_plain.frag", plain) && write(folder, "copy.vert", kFullFrameVertexSource) &&
                  write(folder, "copy.frag", fragmentSource(kCopyFragmentBody));
  return ok ? 0 : 1;
}
