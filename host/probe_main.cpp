// ks_host_probe: loads an FFGL plug-in library the way a live video host does, lists what it
// declares, and runs frames through it on a headless GL context, checking after each frame that
// the plug-in left the host's GL state as it found it. Exit status 0 when all of that worked.
#include <glad/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "host/plugin_host.h"

namespace {

const char kUsage[] =
    "usage: ks_host_probe PLUGIN [--size WxH] [--frames N] [--set NAME=VALUE]... [--text NAME=TEXT]...\n"
    "                     [--ppm FILE]\n"
    "  PLUGIN   the plug-in library (.dll / .so)\n"
    "  --size   output and input picture size (default 320x180; the input texture is allocated larger)\n"
    "  --frames frames to process, 1/60 s apart (default 3)\n"
    "  --set    float value for the parameter with that host name, before the first frame\n"
    "  --text   text value for the parameter with that host name\n"
    "  --ppm    writes the last frame's colour as a binary PPM\n";

// What the command line asks for, with the defaults from the usage text. Assignments are lists
// rather than maps: they are applied in the order given, so a name given twice is set twice and
// the later value stands.
struct Options {
  std::string plugin;
  int width = 320;
  int height = 180;
  int frames = 3;
  std::vector<std::pair<std::string, float>> floats;
  std::vector<std::pair<std::string, std::string>> texts;
  std::string ppm;
};

// Splits at the first equals sign, so "a=b=c" gives the name "a" and the value "b=c". An empty
// name is refused, while "Title=" is accepted and gives an empty value.
bool splitAssignment(const char* text, std::string& name, std::string& value) {
  const char* equals = std::strchr(text, '=');
  if (equals == nullptr || equals == text) return false;
  name.assign(text, static_cast<size_t>(equals - text));
  value.assign(equals + 1);
  return true;
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Tested in each branch before the index moves on, so an option at the very end never reads
    // past the arguments; it falls through to the last branch and fails.
    const bool hasValue = i + 1 < argc;
    std::string name;
    std::string value;
    if (arg == "--size" && hasValue) {
      if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2 || options.width < 1 ||
          options.height < 1) {
        return false;
      }
    } else if (arg == "--frames" && hasValue) {
      options.frames = std::atoi(argv[++i]);
      if (options.frames < 0) return false;
    } else if (arg == "--set" && hasValue && splitAssignment(argv[++i], name, value)) {
      options.floats.emplace_back(name, static_cast<float>(std::atof(value.c_str())));
    } else if (arg == "--text" && hasValue && splitAssignment(argv[++i], name, value)) {
      options.texts.emplace_back(name, value);
    } else if (arg == "--ppm" && hasValue) {
      options.ppm = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && options.plugin.empty()) {
      options.plugin = arg;
    } else {
      return false;
    }
  }
  return !options.plugin.empty();
}

const char* typeName(uint32_t type) {
  switch (type) {
    case ffgl::kParamBoolean: return "boolean";
    case ffgl::kParamEvent: return "event";
    case ffgl::kParamStandard: return "float";
    case ffgl::kParamOption: return "option";
    case ffgl::kParamInteger: return "integer";
    case ffgl::kParamFile: return "file";
    case ffgl::kParamText: return "text";
    case ffgl::kParamHue: return "hue";
    case ffgl::kParamSaturation: return "saturation";
    case ffgl::kParamBrightness: return "brightness";
    case ffgl::kParamAlpha: return "alpha";
    default: return "?";
  }
}

// The smallest power of two not below n: 180 gives 256, and 256 stays 256. n must not exceed 2^31,
// or the shift would run out of bits; picture sizes are positive ints and stay below that.
uint32_t nextPowerOfTwo(uint32_t n) {
  uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// A picture that shows orientation and scaling faults: red rises left to right, green bottom to
// top, blue in a checker of 16-pixel squares.
std::vector<uint8_t> testPicture(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
      // Dividing by width - 1 makes the last column reach 255: for a width of 320, x = 160 gives
      // 127 and x = 319 gives 255. A picture one pixel wide divides by 1 instead of 0.
      p[0] = static_cast<uint8_t>(255 * x / (width > 1 ? width - 1 : 1));
      p[1] = static_cast<uint8_t>(255 * y / (height > 1 ? height - 1 : 1));
      // The square numbers are added and their parity picks the shade: (16, 0) gives 1 and 200,
      // (16, 16) gives 2 and 40.
      p[2] = ((x / 16 + y / 16) % 2) != 0 ? 200 : 40;
      p[3] = 255;
    }
  }
  return pixels;
}

bool writePpm(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  for (int y = height - 1; y >= 0; --y) {  // PPM rows run top down, GL's bottom up
    const uint8_t* source = &rgba[static_cast<size_t>(y) * static_cast<size_t>(width) * 4];
    // Copies three of every four bytes, since this format holds no alpha.
    for (int x = 0; x < width; ++x) std::memcpy(&row[static_cast<size_t>(x) * 3], source + x * 4, 3);
    std::fwrite(row.data(), 1, row.size(), file);
  }
  // fclose writes out what is still buffered, so an error at that point is reported too.
  return std::fclose(file) == 0;
}

}  // namespace

// Exits with 2 for a bad command line and 1 when a setup step or a counted check fails. Setup
// failures end the run at once, because nothing after them could work.
int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  // Created before the plug-in is loaded, since the later steps need a GL context. Being declared
  // first, it is also destroyed after the host and the framebuffer.
  kshost::GlContext context;
  std::string error;
  if (!context.create(4, 1, &error)) {
    std::fprintf(stderr, "probe: no GL context: %s\n", error.c_str());
    return 1;
  }
  std::printf("context: %s | %s\n", context.version().c_str(), context.renderer().c_str());

  kshost::PluginHost host;
  if (!host.load(options.plugin, &error)) {
    std::fprintf(stderr, "probe: cannot load %s: %s\n", options.plugin.c_str(), error.c_str());
    return 1;
  }
  const ffgl::PluginInfo* info = host.info();
  if (info == nullptr) {
    std::fprintf(stderr, "probe: the plug-in gives no information record\n");
    return 1;
  }
  // The precisions limit reading to 16 and 4 bytes, so the two fields need no terminating zero.
  std::printf("plug-in: \"%.16s\" id \"%.4s\" type %u api %u.%u\n", info->name, info->uniqueId, info->type,
              info->apiMajor, info->apiMinor);
  if (host.initialise() != ffgl::kSuccess) std::printf("initialise: FF_FAIL\n");
  const uint32_t count = host.parameterCount();
  std::printf("parameters: %u\n", count);
  for (uint32_t i = 0; i < count; ++i) {
    std::printf("  %3u %-10s %s\n", i, typeName(host.parameterType(i)), host.parameterName(i).c_str());
  }

  // From here on, problems with the plug-in are counted instead of ending the run, so one run
  // shows as many of them as it can.
  int failures = 0;
  kshost::HostFramebuffer target;
  if (!target.create(options.width, options.height)) {
    std::fprintf(stderr, "probe: cannot create a %dx%d framebuffer\n", options.width, options.height);
    return 1;
  }
  const std::vector<uint8_t> picture = testPicture(options.width, options.height);
  // The picture fills only part of the texture: 320x180 inside 512x256 covers 0.625 of the width
  // and about 0.703 of the height. A plug-in that samples the full 0 to 1 range would show the
  // unused area.
  kshost::HostTexture input = kshost::createTexture(picture.data(), static_cast<uint32_t>(options.width),
                                                    static_cast<uint32_t>(options.height),
                                                    nextPowerOfTwo(static_cast<uint32_t>(options.width)),
                                                    nextPowerOfTwo(static_cast<uint32_t>(options.height)));
  const ffgl::Viewport viewport{0, 0, static_cast<uint32_t>(options.width), static_cast<uint32_t>(options.height)};
  void* instance = host.instantiate(viewport);
  if (instance == nullptr) {
    std::fprintf(stderr, "probe: instantiate answered FF_FAIL\n");
    ++failures;
  } else {
    // Floats go in before texts, whatever their order on the command line, and all of them before
    // the first frame. A name the plug-in does not know counts as a failure.
    for (const auto& assignment : options.floats) {
      if (host.setParameter(instance, assignment.first, assignment.second) != ffgl::kSuccess) {
        std::fprintf(stderr, "probe: setting \"%s\" failed\n", assignment.first.c_str());
        ++failures;
      }
    }
    for (const auto& assignment : options.texts) {
      if (host.setParameterText(instance, assignment.first, assignment.second) != ffgl::kSuccess) {
        std::fprintf(stderr, "probe: setting \"%s\" failed\n", assignment.first.c_str());
        ++failures;
      }
    }
    for (int frame = 0; frame < options.frames; ++frame) {
      // Dividing by 60.0 keeps the fraction: frame 30 runs at 0.5 s. Integer division would hold
      // the clock at 0 for the first 60 frames.
      host.setTime(instance, frame / 60.0);
      target.clear(0, 0, 0, 0);
      target.bind();
      // Taken after the host's own clear and bind, so any difference afterwards comes from the
      // plug-in's call. Moving it above them would blame the plug-in for the host's changes.
      const kshost::GlState before = kshost::queryGlState();
      const uint32_t result = host.processFrame(instance, &input, target.fbo);
      const kshost::GlState after = kshost::queryGlState();
      const uint32_t glError = kshost::takeGlError();
      std::printf("frame %d: %s", frame, result == ffgl::kSuccess ? "success" : "FF_FAIL");
      if (result != ffgl::kSuccess) ++failures;
      if (after != before) {
        std::printf(", state left changed: %s", after.differences(before).c_str());
        ++failures;
      }
      // A pending GL error is printed for information and does not add to the failures.
      if (glError != GL_NO_ERROR) std::printf(", GL error 0x%04x pending", glError);
      std::printf("\n");
    }
    // Read once after the loop, so the centre pixel and the PPM both show the last frame.
    const std::vector<uint8_t> pixels = target.readPixels();
    // Byte offset of the middle pixel at four bytes each: for 320x180 it is (90 * 320 + 160) * 4 =
    // 115840.
    const size_t centre = (static_cast<size_t>(options.height / 2) * static_cast<size_t>(options.width) +
                           static_cast<size_t>(options.width / 2)) * 4;
    std::printf("centre pixel: %u %u %u %u\n", pixels[centre], pixels[centre + 1], pixels[centre + 2],
                pixels[centre + 3]);
    if (!options.ppm.empty() && !writePpm(options.ppm, pixels, options.width, options.height)) {
      std::fprintf(stderr, "probe: cannot write %s\n", options.ppm.c_str());
      ++failures;
    }
    // The instance goes first, then the plug-in's global state, then the library; each step calls
    // code that the next one takes away. Deinitialising also runs when no instance was made.
    if (host.deinstantiate(instance) != ffgl::kSuccess) ++failures;
  }
  if (host.deinitialise() != ffgl::kSuccess) ++failures;
  host.unload();
  // The input is released only now, when no plug-in code is left that could use it, and while the
  // context still exists.
  kshost::releaseTexture(input);
  target.release();
  std::printf("%s\n", failures == 0 ? "probe: ok" : "probe: FAILED");
  return failures == 0 ? 0 : 1;
}
