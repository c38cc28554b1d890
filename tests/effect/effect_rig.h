// Drives the real plug-in library the way a host does: a headless GL context, the library loaded
// at run time and spoken to only through plugMain, one instance drawing into a host framebuffer
// over an input picture. Also the effect's parameters as a scene sets them, and what the render
// pass turns them into for the CPU reference.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cut_reference.h"
#include "ffgl/ffgl_abi.h"
#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "host/plugin_host.h"

namespace rig {

// RGBA8, rows bottom first, as GL reads them.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;

  const uint8_t* at(int32_t x, int32_t y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// A smooth picture with every channel in use, so a misplaced or rescaled source shows.
Picture sourcePicture(int32_t width, int32_t height);

struct Hsva {
  float h, s, v, a;
};
Hsva hsvaFromRgb(uint32_t rgb, float alpha = 1.0f);
cutref::Vec4 rgbaFromHsva(const Hsva& c);

// Every parameter of the effect in its own units (items for options, 0/1 for switches). The
// starting values are a quiet scene, not the effect's defaults: the full frame, no stripes, fans,
// inner line, glow or fill, nothing moving, and the output over transparent black, so a pixel is
// exactly the drawn fragment.
struct Scene {
  float slices = 2;  // Full Frame
  float gridColumns = 4, gridRows = 2, gridGap = 0;
  float look = 0;  // Custom
  float cornerShape = 0, cornersAll = 0.6f;
  float topLeft = 1, topRight = 1, bottomLeft = 1, bottomRight = 1;
  float columns = 1, rows = 1, cellGap = 0, inset = 0;
  float thickness = 4, echoLines = 0, echoGap = 6;
  float innerLine = 0, innerShape = 2, innerCorners = 0.8f, innerInset = 14, innerThickness = 3;
  float spokes = 0, spokeLength = 0.6f, spokeWidth = 2.5f, spokeRotation = 0;
  Hsva color1{0.0f, 0.0f, 1.0f, 1.0f};
  Hsva color2 = hsvaFromRgb(0x39FF14);
  float stripeAmount = 0, stripeDirection = 45, stripeDensity = 3, stripeSpeed = 0, stripeWidth = 0.35f,
        stripeSoftness = 0.1f;
  float fill = 0;
  Hsva fillColor = hsvaFromRgb(0x101840);
  float fillOpacity = 0.6f, maskSource = 0;
  float cornerAnimation = 0, animationSpeed = 0, animationSpread = 0.25f, bpmSync = 0;
  float glow = 0, glowSize = 10, brightness = 1, fxOpacity = 1, frameOnly = 1, sourceMix = 0;
  // With "Slices" at Advanced Output: the layout file (empty: the test process's own layout, whose
  // slices are taken by position), which of its slices are taken, and the polygon mode.
  std::string presetFile;
  float screen = 0, sliceFrom = 0, sliceTo = 0;
  std::string nameFilter;
  float polygonSlices = 0;  // Box
  float sliceOrder = 0, stagger = 0, chase = 0, chaseStep = 2, chaseFade = 0.2f, chaseDim = 0;
  // The host's bar phase, sent before the frames (negative: none, the beat runs free from 0).
  float barPhase = -1;
  // The marquee, off, and held still when on: the frames take wall-clock time. A speed too small
  // to move a single-precision phase off 0 still sets the direction.
  float marquee = 0, dashCount = 8, dashLength = 0.5f, marqueeSpeed = 0, marqueeSync = 0, marqueeLines = 1,
        dashSoftness = 0.1f, dashOffset = 0;
  // The draw, off; its cycle beat-locked (4 Beats) or, with Free, held still: a scene that draws
  // in cycles sets its bar phase.
  float draw = 0, drawAmount = 1, drawCycle = 1, drawSpeed = 0, drawFrom = 0, drawHold = 0.25f;
};

// The one Advanced Output layout of a test process: every slice the scenes draw, in output
// pixels (y up) of a kLayoutWidth x kLayoutHeight frame, which is also its composition size.
// A scene takes its slices by position ("Slice From", "Slice To").
struct LayoutSlice {
  const char* name;
  cutref::Outline points;  // four corners of a rectangle in the order top left, top right,
                           // bottom right, bottom left; any outline otherwise
};
constexpr int32_t kLayoutWidth = 160;
constexpr int32_t kLayoutHeight = 120;
const std::vector<LayoutSlice>& testLayout();
// Position (from 1) of the layout's slice with this name; 0 when there is none.
int32_t layoutPosition(const char* name);

// What the render pass makes of a scene on a width x height output with the given input picture:
// the uniforms, the boxes of the full frame, the grid or the layout's slices, and the background
// it draws first. The slices are read from the scene's file by the library's reader; choosing
// them, placing them on the output and fitting their boxes is done here, on its own.
struct Expected {
  cutref::Uniforms uniforms;
  std::vector<cutref::Box> boxes;
  std::vector<cutref::Outline> outlines;  // per box: the outline it is drawn along, or empty
  bool clearedBackground = true;
  double sourceOpacity = 0.0;
};
Expected expectedFor(const Scene& scene, int32_t width, int32_t height, bool hasInput);

// A GL context and the library, loaded in range-aware mode (code 41), so values travel in their
// own units.
class Library {
 public:
  ~Library() { close(); }
  bool open(const std::string& path, std::string* error);
  // De-initialises the library (code 2) as a host does before it unloads it; it stays loaded.
  void shutdown();
  // Shuts down, unloads and drops the context.
  void close();
  bool isOpen() const { return plugin.loaded(); }
  const kshost::PluginHost& host() const { return plugin; }
  // Host index of a parameter by name; -1 when there is none.
  int32_t index(const std::string& name) const;

 private:
  kshost::GlContext context;
  kshost::PluginHost plugin;
  std::map<std::string, int32_t> indices;
};

// The library of the test process with its one GL context, made at the first call and kept for
// the life of the process, as a host keeps its plug-ins. Null when it cannot load.
Library* sharedLibrary(const std::string& path, std::string* error);

// Where the test layout is written: a file in the current folder, by absolute path. Every
// instance the rig makes reads its slices from there.
const std::string& layoutPath();
// Writes the test layout (once per process) and waits until the plug-in's slice watcher has
// published it; false with a message when it does not arrive.
bool ensureLayout(Library& library, std::string* error);

// One instance with its host framebuffer and input picture.
class Instance {
 public:
  ~Instance() { destroy(); }
  bool create(Library& library, int32_t width, int32_t height, const Picture* input, std::string* error);
  void destroy();

  // Code 8 by name; false when the name is unknown or the plug-in refuses.
  bool set(const std::string& name, float value);
  bool setColor(const std::string& name, const Hsva& c);
  bool setText(const std::string& name, const std::string& text);
  bool apply(const Scene& scene);
  float get(const std::string& name) const;

  // One frame into a target first filled with a colour no pass draws, read back.
  bool render(Picture& out);
  // Frames until one satisfies `done` (the layout file is read on the library's own thread), for
  // as long as `quiet` on a quiet machine allows; the last frame is left in `out`.
  bool renderUntil(Picture& out, const std::function<bool(const Picture&)>& done, std::chrono::milliseconds quiet);
  // Code 46: the parameters with pending events, in the order given, cleared.
  std::vector<ffgl::ParamEvent> takeEvents();
  uint32_t pendingEventCount();

  int32_t width() const { return target.width; }
  int32_t height() const { return target.height; }

 private:
  Library* library = nullptr;
  void* handle = nullptr;
  kshost::HostFramebuffer target;
  kshost::HostTexture input;
};

// Compares a drawn picture with the reference, channel by channel. A pixel passes when each
// channel lies within `tolerance` (in 1/255 steps) of the range the reference gives within
// `jitter` px of the pixel centre: the GPU interpolates the position in single precision, so where
// a step of the formulas falls exactly on a pixel centre it may fall either way.
struct Mismatch {
  int32_t x = -1, y = -1;
  double low[4] = {0, 0, 0, 0}, high[4] = {0, 0, 0, 0};
  uint8_t got[4] = {0, 0, 0, 0};
};
struct Comparison {
  int64_t checked = 0;
  int64_t failed = 0;
  double worst = 0.0;  // largest distance outside the reference range, in 1/255 steps
  std::vector<Mismatch> first;  // the first few failures
  std::string describe() const;
};
Comparison compare(const Picture& drawn, const Expected& expected, const Picture* input, double tolerance,
                   double jitter = 1e-3);

}  // namespace rig
