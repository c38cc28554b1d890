// The cut pass with its early exits draws what the plain pass draws, within 1/255 per channel, over
// a table of parameter scenes chosen to put pixels at the edges of the exits' reasoning: glow that
// fades inside the grown margin, fans in the cut-away corners, echoes and the inner line, fill and
// masked source, no lines at all, cells with gaps, negative corners and the oscillator; and, with a
// short glow so that the interior exit has room, thick lines, four echoes, a large inner inset with
// rounded inner corners, negative inner corners, tiny cells. A scene meant to reach an exit must
// also show that pixels left there: the plain pass lets more fragments through than the other.
// The plain pass draws every tile of every box; the tiles the vertex stage drops are compared on
// their own too, both passes without the fragment exits, so that the tiles' bounds are seen apart
// from the exits they stand in front of, and a scene meant to drop tiles shades fewer fragments.
#include <gtest/gtest.h>

#include <glad/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "effect/cut_shader.h"
#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "patience.h"
#include "tests/perf/plugin_frames.h"

#include "missing.h"

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 180;

struct Setting {
  const char* name;
  float value;  // normalised
};

struct Scene {
  const char* label;
  std::vector<Setting> settings;
  bool leaves = false;  // some pixels are expected to leave early
  bool drops = false;   // some tiles are expected to be dropped
};

// Which of the two ways of skipping work a frame uses.
enum class Pass { Shipped, Plain, PlainTiled };

// What one frame drew, and how many fragments reached the framebuffer (the background pass's
// included): a pixel that leaves by a discard is not counted.
struct Frame {
  std::vector<float> pixels;
  GLuint fragments = 0;
};

// A real or whole-number parameter's value, normalised as a host that is not range aware sends it.
float real(float value, float lo, float hi) { return (value - lo) / (hi - lo); }

// A float framebuffer, so differences below one 8-bit level are seen as they are.
struct FloatTarget {
  GLuint fbo = 0;
  GLuint texture = 0;
  bool create() {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kWidth, kHeight, 0, GL_RGBA, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  void bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, kWidth, kHeight);
  }
  std::vector<float> read() const {
    std::vector<float> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
  }
  void release() {
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    fbo = texture = 0;
  }
};

class EarlyExit : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!context.create(4, 1, &error)) KS_SKIP_FOR_MISSING() << "no GL context: " << error;
    std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 4);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>((i * 37) >> 2);
    input = kshost::createTexture(picture.data(), kWidth, kHeight, 512, 256);
    ASSERT_TRUE(target.create());
    glGenQueries(1, &query);
  }
  void TearDown() override {
    if (!context.valid()) return;
    CutVariant::setSwitches(CutSwitches{});
    plugMain(ffgl::kDeinitialise, ffgl::mixedFromUInt(0), nullptr);
    glDeleteQueries(1, &query);
    query = 0;
    target.release();
    kshost::releaseTexture(input);
  }

  // One frame of a fresh instance (first frame: no time step, so every phase is 0 in both).
  Frame render(const Scene& scene, Pass pass) {
    target.bind();
    ffgl::Viewport viewport{0, 0, kWidth, kHeight};
    void* instance = plugMain(ffgl::kInstantiateGL, ffgl::mixedFromPointer(&viewport), nullptr).PointerValue;
    EXPECT_TRUE(instance && reinterpret_cast<uintptr_t>(instance) != uintptr_t{ffgl::FF_FAIL});
    if (!instance || reinterpret_cast<uintptr_t>(instance) == uintptr_t{ffgl::FF_FAIL}) return {};
    for (const Setting& s : scene.settings) EXPECT_TRUE(perf::setParam(instance, s.name, s.value)) << s.name;
    if (!presetPath.empty()) {
      EXPECT_TRUE(perf::setText(instance, "Preset File", presetPath.c_str()));
    }
    ffgl::Texture record = input.record();
    ffgl::Texture* inputs[1] = {&record};
    ffgl::ProcessOpenGLRecord frame{1, inputs, target.fbo};
    target.bind();
    // The programs are built at the first frame, with the switches on at that moment.
    CutVariant::setSwitches(CutSwitches{pass != Pass::Shipped, pass == Pass::Plain, pass == Pass::Plain});
    Frame drawn;
    glBeginQuery(GL_SAMPLES_PASSED, query);
    EXPECT_EQ(plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&frame), instance).UIntValue, 0u);
    glEndQuery(GL_SAMPLES_PASSED);
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &drawn.fragments);
    CutVariant::setSwitches(CutSwitches{});
    drawn.pixels = target.read();
    plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), instance);
    return drawn;
  }

  // The largest difference of one frame from another, with where it lies.
  static ::testing::AssertionResult within(const Frame& a, const Frame& b, const char* what) {
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return ::testing::AssertionFailure() << what << ": no frame";
    float worst = 0.0f;
    size_t at = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
      const float d = std::fabs(a.pixels[i] - b.pixels[i]);
      if (!(d <= worst)) {
        worst = d;
        at = i;
      }
    }
    if (worst <= 1.0f / 255.0f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " at pixel " << at / 4 % kWidth << "," << at / 4 / kWidth
                                         << " channel " << at % 4 << ": " << a.pixels[at] << " vs " << b.pixels[at];
  }

  // Shipped and tiled-only passes against the plain one; fragment counts as the scene expects.
  void compare(const Scene& scene) {
    const CutSwitchBuilds before = CutVariant::switchedBuilds();
    const Frame early = render(scene, Pass::Shipped);
    const Frame plain = render(scene, Pass::Plain);
    const Frame tiled = render(scene, Pass::PlainTiled);
    // Each pass builds every cut program: with and without polygon outlines, by four marquee kinds.
    constexpr int kCutPrograms = CutVariant::kCount;
    const CutSwitchBuilds after = CutVariant::switchedBuilds();
    ASSERT_EQ(after.plainCut, before.plainCut + 2 * kCutPrograms) << "the plain pass was not built";
    ASSERT_EQ(after.wholeBoxes, before.wholeBoxes + kCutPrograms) << "the untiled pass was not built";
    ASSERT_EQ(after.wholeOutlines, before.wholeOutlines + kCutPrograms) << "the whole outlines were not built";
    EXPECT_TRUE(within(early, plain, "exits and tiles"));
    EXPECT_TRUE(within(tiled, plain, "tiles alone"));
    EXPECT_LE(early.fragments, plain.fragments);
    EXPECT_LE(tiled.fragments, plain.fragments);
    if (scene.leaves) {
      EXPECT_LT(early.fragments, plain.fragments) << "no pixel left early";
    }
    if (scene.drops) {
      EXPECT_LT(tiled.fragments, plain.fragments) << "no tile was dropped";
    }
    last = plain;
  }

  kshost::GlContext context;
  Frame last;  // the plain frame of the last comparison
  kshost::HostTexture input;
  FloatTarget target;
  GLuint query = 0;
  std::string presetPath;  // every instance's "Preset File" when not empty
};

TEST_F(EarlyExit, DrawsWhatThePlainPassDraws) {
  // Option parameters take the item's number, not a normalised value.
  const float grid = 1.0f;  // "Slices": Grid
  const Setting full{"Slices", 2.0f};
  // Glow Size 3 (sigma 2.1 px): the default glow fades within some 9 px, so the 320 x 180 frame
  // has an interior deeper than every line and its glow.
  const Setting shortGlow{"Glow Size", real(3, 0, 80)};
  const float curveOut = 1.0f, chamfer = 2.0f, notch = 3.0f, steps = 4.0f;  // "Corner Shape", "Inner Shape"
  const float colourFill = 1.0f, stripeFill = 2.0f;                            // "Fill"
  const std::vector<Scene> scenes = {
      {"default look, full frame", {full}, true, true},
      {"grid 4x2, default look", {{"Slices", grid}}},
      {"faint wide glow fading inside the margin",
       {{"Slices", grid}, {"Glow", real(0.1f, 0, 3)}, {"Glow Size", real(40, 0, 80)}}},
      {"strong glow, bright, half opacity",
       {{"Slices", grid}, {"Glow", 1.0f}, {"Glow Size", real(20, 0, 80)}, {"Brightness", 1.0f},
        {"FX Opacity", 0.5f}}},
      {"no glow at all", {{"Slices", grid}, {"Glow", 0.0f}}, true},
      {"no lines, glow on", {{"Slices", grid}, {"Thickness", 0.0f}, {"Inner Line", 0.0f}}, true, true},
      {"no outline, inner line only", {{"Slices", grid}, {"Thickness", 0.0f}, {"Inner Inset", 0.0f}}},
      {"fans in full-size cut corners",
       {{"Slices", grid}, {"Corners All", 1.0f}, {"Spokes", real(24, 0, 24)}, {"Spoke Length", 1.0f},
        {"Spoke Width", 1.0f}, {"Glow", real(0.05f, 0, 3)}}, true},
      {"negative corners, curve out, fans",
       {{"Slices", grid}, {"Corners All", 1.0f}, {"Top Left", 0.0f}, {"Bottom Right", 0.0f},
        {"Corner Shape", curveOut}, {"Glow", real(0.05f, 0, 3)}}, true},
      {"cells with gaps, inset and echoes",
       {{"Slices", grid}, {"Columns", real(3, 1, 16)}, {"Rows", real(2, 1, 16)}, {"Cell Gap", real(12, 0, 200)},
        {"Inset", real(6, 0, 300)}, {"Echo Lines", 1.0f}, {"Echo Gap", real(2, 0, 80)},
        {"Glow", real(0.2f, 0, 3)}}, true, true},
      {"stripe fill and masked source",
       {{"Slices", grid}, {"Fill", stripeFill}, {"Fill Opacity", 1.0f}, {"Mask Source", 1.0f},
        {"Glow", real(0.1f, 0, 3)}}},
      {"colour fill, frame only, steps",
       {{"Slices", grid}, {"Fill", colourFill}, {"Frame Only", 1.0f}, {"Corner Shape", steps}, {"Glow", 0.0f}}, true},
      {"oscillating corners, notch, chamfer inner",
       {{"Slices", grid}, {"Corner Animation", 1.0f}, {"Animation Spread", 1.0f}, {"Corner Shape", notch},
        {"Inner Shape", chamfer}, {"Inner Corners", 0.0f}, {"Glow", real(0.1f, 0, 3)}}},
      {"large grid, widest glow", {{"Slices", grid}, {"Grid Columns", real(8, 1, 64)},
                                   {"Grid Rows", real(6, 1, 64)}, {"Glow Size", 1.0f}}},
      // The interior exit's bounds, each reached in a full frame with a short glow.
      {"thick outline and four echoes, no inner line",
       {full, shortGlow, {"Thickness", real(10, 0, 60)}, {"Echo Lines", 1.0f}, {"Echo Gap", real(4, 0, 80)},
        {"Inner Line", 0.0f}}, true},
      {"widest outline and a thick inner line",
       {full, shortGlow, {"Thickness", real(30, 0, 60)}, {"Inner Inset", real(10, 0, 300)},
        {"Inner Thickness", real(25, 0, 60)}, {"Echo Lines", real(1, 0, 4)}, {"Echo Gap", 0.0f}}, true, true},
      {"large inner inset, full-size curve out inner corners",
       {full, shortGlow, {"Inner Inset", real(50, 0, 300)}, {"Inner Shape", curveOut}, {"Inner Corners", 1.0f},
        {"Inner Thickness", real(6, 0, 60)}}, true, true},
      {"negative inner and outer corners, chamfer and steps, fans",
       {full, shortGlow, {"Inner Inset", real(40, 0, 300)}, {"Inner Shape", curveOut}, {"Inner Corners", 0.0f},
        {"Corner Shape", chamfer}, {"Corners All", 1.0f}, {"Top Left", 0.0f}, {"Bottom Right", 0.2f}}, true, true},
      {"negative steps inner corners under the oscillator",
       {full, shortGlow, {"Inner Shape", steps}, {"Inner Corners", real(-0.7f, -1, 1)}, {"Inner Inset", real(30, 0, 300)},
        {"Corner Animation", 1.0f}, {"Animation Spread", 1.0f}}, true, true},
      {"huge glow, full frame", {full, {"Glow", 1.0f}, {"Glow Size", 1.0f}}},
      {"stripe fill and masked source inside, short glow",
       {full, shortGlow, {"Fill", stripeFill}, {"Fill Opacity", real(0.7f, 0, 1)}, {"Mask Source", 1.0f}}, true},
      {"colour fill at zero opacity, short glow",
       {full, shortGlow, {"Fill", colourFill}, {"Fill Opacity", 0.0f}}, true, true},
      {"gapped cells, short glow, no fans",
       {full, {"Glow Size", real(2, 0, 80)}, {"Columns", real(4, 1, 16)}, {"Rows", real(3, 1, 16)},
        {"Cell Gap", real(16, 0, 200)}, {"Spokes", 0.0f}}, true},
      {"tiny cells", {full, shortGlow, {"Columns", 1.0f}, {"Rows", 1.0f}, {"Cell Gap", real(6, 0, 200)}}},
      {"cells too thin to draw", {full, {"Columns", 1.0f}, {"Rows", 1.0f}, {"Cell Gap", real(11, 0, 200)}}},
      // Bounds a tile could get too tight: the oscillator driving corners to both ends of their
      // range, negative corners, a glow reaching past many boxes, echoes far apart.
      {"oscillator at both extremes over a grid, full corners",
       {{"Slices", grid}, {"Grid Columns", real(8, 1, 64)}, {"Grid Rows", real(6, 1, 64)}, {"Corners All", 1.0f},
        {"Corner Animation", 1.0f}, {"Animation Spread", 1.0f}, shortGlow, {"Glow", real(0.1f, 0, 3)}},
       true},
      {"negative corners under the oscillator",
       {full, shortGlow, {"Corners All", 1.0f}, {"Top Left", 0.0f}, {"Top Right", 0.0f}, {"Bottom Left", 0.0f},
        {"Bottom Right", 0.0f}, {"Corner Animation", 1.0f}, {"Animation Spread", 1.0f}},
       true, true},
      {"negative corners under the oscillator, cells",
       {full, shortGlow, {"Corners All", 1.0f}, {"Top Left", 0.0f}, {"Top Right", 0.0f}, {"Bottom Left", 0.0f},
        {"Bottom Right", 0.0f}, {"Corner Animation", 1.0f}, {"Animation Spread", 1.0f},
        {"Columns", real(3, 1, 16)}, {"Rows", real(2, 1, 16)}},
       true},
      {"huge glow over a 32x32 grid",
       {{"Slices", grid}, {"Grid Columns", real(32, 1, 64)}, {"Grid Rows", real(32, 1, 64)}, {"Glow", 1.0f},
        {"Glow Size", 1.0f}}},
      {"thick echoes far apart",
       {full, shortGlow, {"Thickness", 1.0f}, {"Echo Lines", 1.0f}, {"Echo Gap", 1.0f}, {"Inner Line", 0.0f}},
       true},
      // Every tile of a box takes the box's place: lit, dimmed and staggered boxes as one.
      {"chase of every other box, dimmed, staggered corners",
       {{"Slices", grid}, {"Grid Columns", real(5, 1, 64)}, {"Grid Rows", real(3, 1, 64)}, {"Slice Order", 2.0f},
        {"Chase", 3.0f}, {"Chase Fade", 0.0f}, {"Chase Dim", 0.3f}, {"Stagger", 1.0f}, {"Corner Animation", 1.0f},
        {"Animation Spread", 1.0f}, {"Corners All", 1.0f}, shortGlow},
       true},
      // Held still: the two passes are drawn at different times.
      {"marquee comets on every line with an echo, short glow",
       {full, shortGlow, {"Marquee", 2.0f}, {"Marquee Lines", 2.0f}, {"Marquee Speed", real(0, -4, 4)},
        {"Dash Count", real(5, 1, 64)}, {"Echo Lines", real(1, 0, 4)}, {"Columns", real(2, 1, 16)}}, true},
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.label);
    compare(scene);
    size_t drawn = 0;
    for (const float x : last.pixels) drawn += x != 0.0f;
    EXPECT_GT(drawn, 0u) << "the scene drew nothing";
  }
}

// The tiles' drop bound on every corner profile: a line at a notch's or a step's inner corner lies
// nearer the corner square along one axis than round, so a bound too generous there clips the
// line's soft inner edge and glow. Thin and thick lines, short and long glows, small and large
// corners, with nothing inside to show; at this frame size the thick line's inner corner lies where
// the tiles' corners meet it.
TEST_F(EarlyExit, TilesDropNothingThatShowsOnAnyCornerProfile) {
  const char* const profiles[] = {"Curve In", "Curve Out", "Chamfer", "Notch", "Steps"};
  for (int profile = 0; profile < 5; ++profile) {
    for (const float thickness : {4.0f, 32.0f}) {
      for (const float glowSize : {2.0f, 8.0f}) {
        for (const float corners : {0.3f, 0.5f}) {
          const Scene scene{"", {{"Slices", 2.0f}, {"Corner Shape", static_cast<float>(profile)},
                                 {"Thickness", real(thickness, 0, 60)}, {"Corners All", corners},
                                 {"Glow", real(0.3f, 0, 3)}, {"Glow Size", real(glowSize, 0, 80)},
                                 {"Inner Line", 0.0f}, {"Frame Only", 1.0f}}};
          SCOPED_TRACE(std::string(profiles[profile]) + ", thickness " + std::to_string(thickness) +
                       ", glow size " + std::to_string(glowSize) + ", corners " + std::to_string(corners));
          const Frame plain = render(scene, Pass::Plain);
          const Frame tiled = render(scene, Pass::PlainTiled);
          EXPECT_TRUE(within(tiled, plain, "tiles alone"));
          EXPECT_LT(tiled.fragments, plain.fragments) << "no tile was dropped";
        }
      }
    }
  }
}

// A box a chase leaves wholly dark shades nothing: all its tiles collapse, not only some.
TEST_F(EarlyExit, BoxesAChaseLeavesDarkShadeNothing) {
  // "Frame Only" clears instead of copying the source, so every fragment counted is the cut pass's.
  const std::vector<Setting> grid = {{"Slices", 1.0f}, {"Grid Columns", real(8, 1, 64)},
                                     {"Grid Rows", real(6, 1, 64)}, {"Frame Only", 1.0f}};
  Scene off{"no chase", grid};
  Scene one{"one box lit", grid};
  one.settings.push_back({"Chase", 1.0f});  // "One"
  one.settings.push_back({"Chase Fade", 0.0f});
  for (const Pass pass : {Pass::Shipped, Pass::PlainTiled}) {
    const Frame all = render(off, pass);
    const Frame lit = render(one, pass);
    ASSERT_GT(all.fragments, 0u);
    // One of 48 boxes lit; its glow reaches over a few neighbours, never over a quarter of them.
    EXPECT_LT(static_cast<double>(lit.fragments), all.fragments / 4.0) << (pass == Pass::Shipped ? "shipped" : "tiles");
  }
}

// Fill and masked source are all an interior pixel shows, so where neither shows it leaves, and
// where an opaque fill shows it stays: the difference is the interior exit alone, since the
// outside exit is blind to the fill.
TEST_F(EarlyExit, InteriorLeavesOnlyWhereNothingShows) {
  const std::vector<Setting> look = {{"Slices", 2.0f}, {"Glow Size", real(3, 0, 80)}};  // full frame
  Scene bare{"bare", look};
  Scene filled{"filled", look};
  filled.settings.push_back({"Fill", 1.0f});  // colour
  filled.settings.push_back({"Fill Opacity", 1.0f});
  const Frame bareFrame = render(bare, Pass::Shipped);
  const Frame filledFrame = render(filled, Pass::Shipped);
  // The interior of the default look at this glow: inside the inner line (14 px in, 3 px thick)
  // by more than the glow's reach (under 9 px), away from its chamfered corners.
  EXPECT_GT(filledFrame.fragments, bareFrame.fragments + static_cast<GLuint>(kWidth * kHeight / 4));
}

// Polygon slices drawn along their outlines leave early only where their distance says nothing
// shows, as the boxes do: an L with a concave vertex, a triangle, a polygon off the frame, a bow
// tie and a figure eight crossing themselves, and a star of 200 points. The plain pass walks every
// edge of an outline, the others only the edges sorted into the pixel's bin.
TEST_F(EarlyExit, PolygonShapesDrawWhatThePlainPassDraws) {
  const std::string path = (std::filesystem::current_path() / "early_exit_polygons.xml").string();
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::string star;
  for (int i = 0; i < 200; ++i) {
    const double a = 6.283185307179586 * i / 200;
    const double r = i % 2 ? 28 : 44;
    char v[64];
    std::snprintf(v, sizeof v, "<v x=\"%.3f\" y=\"%.3f\"/>", 250 + r * std::cos(a), 130 + r * std::sin(a));
    star += v;
  }
  std::fprintf(file, "%s%s%s", "<XmlState name=\"Polygons\"><ScreenSetup name=\"ScreenSetup\">"
             "<CurrentCompositionTextureSize width=\"320\" height=\"180\"/><screens><Screen name=\"A\"><layers>"
             "<Polygon><InputContour closed=\"1\"><points><v x=\"90\" y=\"90\"/><v x=\"160\" y=\"170\"/>"
             "<v x=\"160\" y=\"90\"/><v x=\"90\" y=\"170\"/></points></InputContour></Polygon>"
             "<Polygon><InputContour closed=\"1\"><points><v x=\"10\" y=\"120\"/><v x=\"40\" y=\"150\"/>"
             "<v x=\"80\" y=\"95\"/><v x=\"115\" y=\"130\"/><v x=\"80\" y=\"165\"/><v x=\"40\" y=\"100\"/>"
             "</points></InputContour></Polygon><Polygon><InputContour closed=\"1\"><points>",
             star.c_str(), "</points></InputContour></Polygon>"
             "<Polygon><InputContour closed=\"1\"><points><v x=\"20\" y=\"20\"/><v x=\"150\" y=\"20\"/>"
             "<v x=\"150\" y=\"70\"/><v x=\"70\" y=\"70\"/><v x=\"70\" y=\"160\"/><v x=\"20\" y=\"160\"/>"
             "</points></InputContour></Polygon>"
             "<Polygon><InputContour closed=\"1\"><points><v x=\"170\" y=\"30\"/><v x=\"300\" y=\"90\"/>"
             "<v x=\"200\" y=\"170\"/></points></InputContour></Polygon>"
             "<Polygon><InputContour closed=\"1\"><points><v x=\"100\" y=\"100\"/><v x=\"400\" y=\"120\"/>"
             "<v x=\"260\" y=\"260\"/></points></InputContour></Polygon>"
             "</layers></Screen></screens></ScreenSetup></XmlState>\n");
  ASSERT_EQ(std::fclose(file), 0);
  presetPath = path;

  const Setting shape{"Polygon Slices", 1.0f};
  const Setting slices{"Slices", 0.0f};
  // The slice watcher publishes the layout in its own time; until then the full frame is drawn.
  Scene probe{"probe", {{"Slices", 2.0f}}};
  const Frame fullFrame = render(probe, Pass::Shipped);
  probe.settings = {slices, shape};
  ASSERT_TRUE(kstest::eventually(
      [&] { return render(probe, Pass::Shipped).pixels != fullFrame.pixels; },
      std::chrono::seconds(5), std::chrono::milliseconds(20)))
      << "the layout did not arrive";

  const float chamfer = 2.0f;
  const std::vector<Scene> scenes = {
      {"default look", {slices, shape}},
      {"short glow, thick lines, four echoes, inner line",
       {slices, shape, {"Glow Size", real(2, 0, 80)}, {"Thickness", real(6, 0, 60)}, {"Echo Lines", 1.0f},
        {"Echo Gap", real(3, 0, 80)}, {"Inner Inset", real(30, 0, 300)}},
       true},
      {"no lines, colour fill, chamfer",
       {slices, shape, {"Thickness", 0.0f}, {"Inner Line", 0.0f}, {"Fill", 1.0f}, {"Fill Opacity", 1.0f},
        {"Corner Shape", chamfer}, {"Corners All", 1.0f}},
       true, true},
      {"masked source, curve out, inset, faint wide glow",
       {slices, shape, {"Mask Source", 1.0f}, {"Corner Shape", 1.0f}, {"Inset", real(8, 0, 300)},
        {"Glow", real(0.1f, 0, 3)}, {"Glow Size", real(40, 0, 80)}}},
      {"oscillating steps", {slices, shape, {"Corner Shape", 4.0f}, {"Corner Animation", 1.0f},
                             {"Animation Spread", 1.0f}, {"Glow Size", real(3, 0, 80)}},
       true},
      {"oscillator at both extremes, full corners, huge glow",
       {slices, shape, {"Corners All", 1.0f}, {"Corner Animation", 1.0f}, {"Animation Spread", 1.0f},
        {"Glow", 1.0f}, {"Glow Size", 1.0f}}},
      {"thick echoes far apart, short glow",
       {slices, shape, {"Glow Size", real(2, 0, 80)}, {"Thickness", 1.0f}, {"Echo Lines", 1.0f},
        {"Echo Gap", 1.0f}, {"Inner Line", 0.0f}},
       true},
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.label);
    compare(scene);
    EXPECT_NE(last.pixels, fullFrame.pixels);
  }
  std::remove(path.c_str());
}

}  // namespace
