// Draws the named scenes through the real plug-in library and writes each frame's raw RGBA8
// pixels (rows bottom first) to NAME.rgba, or compares two such folders. Built for Linux and for
// Windows, so the same frames drawn by the native library and by the DLL under Wine can be held
// side by side.
//
//   effect_render render FOLDER [LIBRARY]
//   effect_render compare FOLDER_A FOLDER_B
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effect_rig.h"
#include "scenes.h"

namespace {

// Both sides run the same rasteriser; what may differ is the maths library that computes the
// stripe direction's cosine and sine on the CPU, whose last bit can tip a pixel that lies at a
// rounding edge by one step.
constexpr int kTolerance = 1;

std::string fileFor(const std::string& folder, const char* name) { return folder + "/" + name + ".rgba"; }

int render(const std::string& folder, const std::string& libraryPath) {
  std::string error;
  rig::Library* library = rig::sharedLibrary(libraryPath, &error);
  if (library == nullptr) {
    std::fprintf(stderr, "render: cannot load %s: %s\n", libraryPath.c_str(), error.c_str());
    return 1;
  }
  if (!rig::ensureLayout(*library, &error)) {
    std::fprintf(stderr, "render: %s\n", error.c_str());
    return 1;
  }
  int written = 0;
  for (const rig::NamedScene& n : rig::namedScenes()) {
    const rig::Picture source = rig::sourcePicture(n.width, n.height);
    rig::Instance instance;
    rig::Picture frame;
    if (!instance.create(*library, n.width, n.height, &source, &error) || !instance.apply(n.scene) ||
        !instance.render(frame)) {
      std::fprintf(stderr, "render: %s: the frame failed %s\n", n.name, error.c_str());
      return 1;
    }
    if (!n.scene.presetFile.empty()) {
      // The layout is read on the library's own thread: the frame to compare is the first that
      // shows it, which the CPU reference recognises.
      const rig::Expected expected = rig::expectedFor(n.scene, n.width, n.height, true);
      const double tolerance = expected.sourceOpacity > 0.0 || expected.boxes.size() > 1 ? 2.0 : 0.75;
      if (!instance.renderUntil(frame, [&](const rig::Picture& p) {
            return rig::compare(p, expected, &source, tolerance).failed == 0;
          }, std::chrono::seconds(10))) {
        std::fprintf(stderr, "render: %s: the layout never showed as the reference has it\n", n.name);
        return 1;
      }
    }
    const std::string path = fileFor(folder, n.name);
    FILE* out = std::fopen(path.c_str(), "wb");
    const bool ok = out != nullptr && std::fwrite(frame.rgba.data(), 1, frame.rgba.size(), out) == frame.rgba.size();
    if (out != nullptr && std::fclose(out) != 0) {
      std::fprintf(stderr, "render: cannot write %s\n", path.c_str());
      return 1;
    }
    if (!ok) {
      std::fprintf(stderr, "render: cannot write %s\n", path.c_str());
      return 1;
    }
    ++written;
  }
  library->shutdown();
  std::printf("render: %d scenes written to %s\n", written, folder.c_str());
  return 0;
}

bool readAll(const std::string& path, std::vector<uint8_t>& bytes) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  bytes.clear();
  uint8_t chunk[65536];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(in);
  return true;
}

bool isFlat(const std::vector<uint8_t>& rgba) {
  for (size_t i = 4; i < rgba.size(); ++i) {
    if (rgba[i] != rgba[i % 4]) return false;
  }
  return true;
}

// Whether the frame is the one the CPU reference draws for the scene.
bool isReference(const rig::NamedScene& n, const std::vector<uint8_t>& rgba) {
  const rig::Picture source = rig::sourcePicture(n.width, n.height);
  rig::Picture frame;
  frame.width = n.width;
  frame.height = n.height;
  frame.rgba = rgba;
  const rig::Expected expected = rig::expectedFor(n.scene, n.width, n.height, true);
  return rig::compare(frame, expected, &source, 2.0).failed == 0;
}

int compare(const std::string& first, const std::string& second) {
  int failures = 0;
  int largest = 0;
  for (const rig::NamedScene& n : rig::namedScenes()) {
    const size_t size = static_cast<size_t>(n.width) * static_cast<size_t>(n.height) * 4;
    std::vector<uint8_t> a, b;
    if (!readAll(fileFor(first, n.name), a) || !readAll(fileFor(second, n.name), b) || a.size() != size ||
        b.size() != size) {
      std::printf("compare: %s: missing or not %dx%d RGBA8\n", n.name, n.width, n.height);
      ++failures;
      continue;
    }
    // A frame of one flat colour would agree with the other side without showing anything, unless
    // flat is what the scene draws.
    const std::string* blank = isFlat(a) && !isReference(n, a)   ? &first
                               : isFlat(b) && !isReference(n, b) ? &second
                                                                 : nullptr;
    if (blank != nullptr) {
      std::printf("compare: %s: the frame of %s is one flat colour\n", n.name, blank->c_str());
      ++failures;
      continue;
    }
    int worst = 0;
    size_t over = 0;
    for (size_t i = 0; i < size; ++i) {
      const int d = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
      worst = std::max(worst, d);
      over += d > kTolerance;
    }
    largest = std::max(largest, worst);
    if (over > 0) {
      std::printf("compare: %s: %zu channels differ by more than %d, by up to %d\n", n.name, over, kTolerance, worst);
      ++failures;
    }
  }
  const size_t count = rig::namedScenes().size();
  if (failures > 0) {
    std::printf("compare: %d of %zu scenes differ\n", failures, count);
    return 1;
  }
  std::printf("compare: all %zu scenes agree within %d step (largest difference %d)\n", count, kTolerance, largest);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "render") == 0) {
    return render(argv[2], argc >= 4 ? argv[3] : KS_PLUGIN_PATH);
  }
  if (argc == 4 && std::strcmp(argv[1], "compare") == 0) return compare(argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s render FOLDER [LIBRARY] | compare FOLDER_A FOLDER_B\n", argv[0]);
  return 2;
}
