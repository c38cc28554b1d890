// Writes every shader stage the plug-in can build, assembled as the plug-in assembles them, to
// files a stricter compiler than the test machine's driver can be run on, and programs.txt: one
// line per program, its name, vertex stage and fragment stage.
//   cut[_shapes][_one_line|_lines|_lines_cells][_draw[_dashes]].vert/.frag
//                      every cut program the plug-in draws with
//   cut_plain.frag     the fragment stage with shapes and without the early exits (the tests' variant)
//   cut_whole.vert/.frag the stages keeping every tile and walking every edge (the tests' variant)
//   copy.vert copy.frag the copy program
#include <cstdio>
#include <string>

#include "effect/cut_shader.h"
#include "gl/gl_toolkit.h"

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
  for (int index = 0; index < CutVariant::kCount; ++index) {
    const CutVariant variant = CutVariant::at(index);
    const LineMeasure measure = variant.measure;
    const std::string name = std::string("cut") + (variant.shapes ? "_shapes" : "") +
                             (measure == LineMeasure::kOneLine   ? "_one_line"
                              : measure == LineMeasure::kPerBox  ? "_lines"
                              : measure == LineMeasure::kPerCell ? "_lines_cells"
                                                                 : "") +
                             (variant.draw ? (variant.dashes ? "_draw_dashes" : "_draw") : "");
    ok = ok && write(folder, (name + ".vert").c_str(), variant.vertexSource()) &&
         write(folder, (name + ".frag").c_str(), fragmentSource(variant.fragmentBody().c_str()));
    programs += name + " " + name + ".vert " + name + ".frag\n";
  }
  // The comparisons' plain passes, built through the same switches the tests turn on.
  const CutVariant shapes{true, LineMeasure::kOff, false, false};
  CutVariant::setSwitches(CutSwitches{true, false, false});
  const std::string plain = fragmentSource(shapes.fragmentBody().c_str());
  CutVariant::setSwitches(CutSwitches{true, true, true});
  const std::string whole = shapes.vertexSource();
  const std::string wholePlain = fragmentSource(shapes.fragmentBody().c_str());
  CutVariant::setSwitches(CutSwitches{});
  const CutSwitchBuilds built = CutVariant::switchedBuilds();
  if (built.plainCut != 2 || built.wholeBoxes != 1 || built.wholeOutlines != 1) {
    std::fprintf(stderr, "shader_stages: the cut's switches were not all assembled\n");
    return 1;
  }
  programs += "cut_plain cut_shapes.vert cut_plain.frag\ncut_whole cut_whole.vert cut_whole.frag\ncopy copy.vert copy.frag\n";
  ok = ok && write(folder, "cut_whole.vert", whole) && write(folder, "cut_plain.frag", plain) &&
       write(folder, "cut_whole.frag", wholePlain) &&
       write(folder, "copy.vert", kFullFrameVertexSource) && write(folder, "copy.frag", fragmentSource(kCopyFragmentBody)) &&
       write(folder, "programs.txt", programs);
  return ok ? 0 : 1;
}
