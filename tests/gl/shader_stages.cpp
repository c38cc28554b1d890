// Writes every shader stage the plug-in can build, assembled as the plug-in assembles them, to
// files a stricter compiler than the test machine's driver can be run on, and programs.txt: one
// line per program, its name, vertex stage and fragment stage.
//   cut[_shapes][_marquee_one|_marquee|_marquee_cells].vert/.frag
//                      every cut program the plug-in draws with
//   cut_plain.frag     the fragment stage with shapes and without the early exit (the tests' variant)
//   cut_whole.vert     the vertex stage keeping every tile (the tests' variant)
//   copy.vert copy.frag the copy program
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
  std::string programs;
  bool ok = true;
  for (const bool shapes : {false, true}) {
    for (const CutMarquee marquee :
         {CutMarquee::kOff, CutMarquee::kOneLine, CutMarquee::kPerBox, CutMarquee::kPerCell}) {
      const CutVariant variant{shapes, marquee};
      const std::string name = std::string("cut") + (shapes ? "_shapes" : "") +
                               (marquee == CutMarquee::kOneLine   ? "_marquee_one"
                                : marquee == CutMarquee::kPerBox  ? "_marquee"
                                : marquee == CutMarquee::kPerCell ? "_marquee_cells"
                                                                  : "");
      ok = ok && write(folder, (name + ".vert").c_str(), cutVertexSource(variant)) &&
           write(folder, (name + ".frag").c_str(), fragmentSource(cutFragmentBody(variant).c_str()));
      programs += name + " " + name + ".vert " + name + ".frag\n";
    }
  }
  const std::string vertex = cutVertexSource(CutVariant{true, CutMarquee::kOff});
  const std::string cut = fragmentSource(cutFragmentBody(CutVariant{true, CutMarquee::kOff}).c_str());
  const std::string plain = perf::plainCutSource(cut.c_str());
  if (plain.empty()) {
    std::fprintf(stderr, "shader_stages: the cut program's source has no place for its plain switch\n");
    return 1;
  }
  const std::string whole = perf::wholeBoxesSource(vertex.c_str());
  if (whole.empty()) {
    std::fprintf(stderr, "shader_stages: the box vertex stage has no place for its whole-boxes switch\n");
    return 1;
  }
  programs += "cut_plain cut_shapes.vert cut_plain.frag\ncut_whole cut_whole.vert cut_plain.frag\ncopy copy.vert copy.frag\n";
  ok = ok && write(folder, "cut_whole.vert", whole) && write(folder, "cut_plain.frag", plain) &&
       write(folder, "copy.vert", kFullFrameVertexSource) && write(folder, "copy.frag", fragmentSource(kCopyFragmentBody)) &&
       write(folder, "programs.txt", programs);
  return ok ? 0 : 1;
}
