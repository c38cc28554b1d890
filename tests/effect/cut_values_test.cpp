// The cut pass's values: the C++ struct and the programs' uniform block hold one layout, the fill
// turns parameters and the frame into named values without GL, and the polygon reach the edges
// are sorted by covers the reach every program walks with.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "effect/cut_shader.h"
#include "effect/cut_values.h"
#include "effect/param_table.h"
#include "effect/slice_request.h"
#include "gl/gl_toolkit.h"
#include "host/gl_context.h"
#include "missing.h"

namespace {

// A plugin with the real parameter table and empty GL hooks, so cutValues, polygonReach and
// CutVariant::forFrame can read parameters without a context. The tests build a new one for each
// case: a setting cannot leak into the next row, and whatever a row leaves unset stays at the
// table's default.
class ValuesPlugin : public fx::FxPlugin {
 public:
  ValuesPlugin() : fx::FxPlugin(param::kParamTable, param::kParamCount) {}
  bool initEffectGL() override { return true; }
  void releaseEffectGL() override {}
  void renderEffect(const fx::FrameInfo&) override {}
};

// The one list of block members the layout test works from. Each name has to be spelled alike in
// the C++ struct and in the GLSL block, since members() uses it both for offsetof and for the GL
// lookup. The order is free, as every member is looked up by name. A member added to the block has
// to be added here too, or the count of active uniforms no longer matches.
#define KS_CUT_VALUE_MEMBERS(X)                                                                                    \
  X(corners) X(lineColour1) X(lineColour2) X(fillColour) X(viewSize) X(sourceScale) X(cellCounts) X(stripeAxis)  \
  X(cellGap) X(inset) X(cornerShape) X(innerShape) X(innerCorners) X(innerInset) X(thickness) X(echoCount)       \
  X(echoGap) X(innerThickness) X(spokeCount) X(spokeLength) X(spokeWidth) X(spokePhase) X(stripeDensity)         \
  X(stripePhase) X(stripeWidth) X(stripeSoftness) X(stripeAmount) X(swing) X(swingPhase) X(swingSpread)          \
  X(fillMode) X(fillOpacity) X(glow) X(glowSigma) X(brightness) X(opacity) X(maskSource) X(shapes) X(cornersAll) \
  X(grow) X(chaseStart) X(chaseLength) X(chaseStride) X(placeCount) X(chaseBeforeStart) X(chaseBeforeLength)       \
  X(chaseBeforeStride) X(chaseFading) X(stagger) X(stripeTurn) X(spokeTurn) X(chaseDarkening) X(marqueeMode)     \
  X(dashCount) X(dashLength) X(marqueePhase) X(marqueeLines) X(dashSoftness) X(marqueeTravel) X(marqueeTurn)     \
  X(glowReach) X(dashOffset) X(drawMode) X(drawPhase) X(drawAmount) X(drawHold) X(drawBoth)

// A block member under the name GL knows it by, with its byte offset in the C++ struct.
struct Member {
  std::string name;
  size_t offset;
};

std::vector<Member> members() {
  std::vector<Member> list;
// GL names the members of a block that has an instance name after the block, not the instance,
// hence the prefix: `corners` becomes "CutValues.corners", paired with offsetof(CutValues,
// corners).
#define KS_CUT_VALUE_MEMBER(name) list.push_back({"CutValues." #name, offsetof(CutValues, name)});
  KS_CUT_VALUE_MEMBERS(KS_CUT_VALUE_MEMBER)
#undef KS_CUT_VALUE_MEMBER
  return list;
}

// Every program of every variant, test switches included, reads the block at the C++ offsets.
TEST(CutValuesLayout, EveryProgramsBlockHasTheStructsOffsets) {
  // Offsets are the driver's answer about a linked program, so this test needs a live context,
  // unlike the tests of the values below.
  kshost::GlContext context;
  std::string error;
  if (!context.create(4, 1, &error)) KS_SKIP_FOR_MISSING() << "no GL 4.1 context: " << error;
  ASSERT_TRUE(loadGl());
  const std::vector<Member> expected = members();
  // Two rounds over the whole set, one with every test switch off and one with all three on. The
  // switches are static state that the shader sources are built from, so they are set before any
  // source is asked for.
  for (const CutSwitches switches : {CutSwitches{}, CutSwitches{true, true, true}}) {
    CutVariant::setSwitches(switches);
    for (int index = 0; index < CutVariant::kCount; ++index) {
      const CutVariant variant = CutVariant::at(index);
      // Naming plainCut alone is enough to tell the rounds apart, as the two sets of switches
      // differ in it.
      const std::string label = "variant " + std::to_string(index) + (switches.plainCut ? " plain" : "");
      GlProgram program;
      std::string diagnostics;
      // The fragment body goes in before the vertex source. A program that does not build stops
      // the test, since none of the queries below would mean anything.
      ASSERT_TRUE(buildProgram(program, variant.fragmentBody().c_str(), variant.vertexSource().c_str(), &diagnostics))
          << label << ": " << diagnostics;
      const GLuint block = glGetUniformBlockIndex(program.id, kCutValuesBlock);
      ASSERT_NE(block, GL_INVALID_INDEX) << label;
      GLint size = 0;
      glGetActiveUniformBlockiv(program.id, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
      // At most, not equal: the struct may end in padding that the block's size leaves out. A
      // block larger than the struct would read past the bytes a CutValues can supply.
      EXPECT_LE(static_cast<size_t>(size), sizeof(CutValues)) << label;
      GLint active = 0;
      glGetActiveUniformBlockiv(program.id, block, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &active);
      // The only check that catches a block member absent from the list, as the loop below asks
      // only for listed names. It expects every member to be active in every program, which std140
      // and shared layouts guarantee even for members a program never reads; a packed block could
      // drop some.
      EXPECT_EQ(static_cast<size_t>(active), expected.size()) << label << ": a member of one side is missing on the other";
      for (const Member& m : expected) {
        const char* name = m.name.c_str();
        // Starts out invalid, so a query that fails and writes nothing still ends in the assertion
        // below.
        GLuint uniform = GL_INVALID_INDEX;
        glGetUniformIndices(program.id, 1, &name, &uniform);
        ASSERT_NE(uniform, GL_INVALID_INDEX) << label << ": " << m.name;
        // -1 is no valid offset in a block; GL itself gives it for uniforms outside any block. A
        // query that writes nothing therefore cannot pass as the first member at offset 0.
        GLint offset = -1;
        glGetActiveUniformsiv(program.id, 1, &uniform, GL_UNIFORM_OFFSET, &offset);
        // Goes on after a mismatch, so one misplaced member shows up together with all those it
        // shifts.
        EXPECT_EQ(offset, static_cast<GLint>(m.offset)) << label << ": " << m.name;
      }
      program.release();
    }
  }
  // The switches outlive this test, so they go back to their defaults for whatever runs next in
  // the process.
  CutVariant::setSwitches(CutSwitches{});
}

// Parameters in, named values out, with the rules the shaders rely on.
TEST(CutValuesFill, ParametersBecomeNamedValues) {
  // One row: the parameters to set, a getter for the value under test and what it should come to,
  // within 1e-5 because some values pass through float arithmetic.
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, float>> settings;  // descriptor, value in its own range
    std::function<float(const CutValues&)> field;
    float expected;
  };
  const auto echoes = [](const CutValues& v) { return v.echoCount; };
  const auto inner = [](const CutValues& v) { return v.innerThickness; };
  const auto grow = [](const CutValues& v) { return v.grow; };
  const auto sigma = [](const CutValues& v) { return v.glowSigma; };
  const auto travel = [](const CutValues& v) { return v.marqueeTravel; };
  const auto turn = [](const CutValues& v) { return v.marqueeTurn; };
  // Some rows worked through: a glow size of 10 gives a sigma of 7, and by that ratio 0.1 would
  // give 0.07, which the floor lifts to 0.5. A top right corner of 0.5 times Corners All of 0.5
  // gives 0.25 in corners[1], and a chase dim of 0.25 leaves 0.75. At marquee speed 0 the clock's
  // turn is 0 but the travel stays 1, so the dashes keep a direction while standing still. Draw
  // item 7 ends at 3, the last mode.
  const std::vector<Case> cases = {
      {"echo lines rounded", {{param::kEchoLines, 2.6f}}, echoes, 3.0f},
      {"inner line off leaves no inner thickness", {{param::kInnerLine, 0.0f}, {param::kInnerThickness, 5.0f}}, inner,
       0.0f},
      {"inner line on", {{param::kInnerLine, 1.0f}, {param::kInnerThickness, 5.0f}}, inner, 5.0f},
      {"no glow: tiles grow by a pixel", {{param::kGlow, 0.0f}, {param::kGlowSize, 30.0f}}, grow, 1.0f},
      {"glow grows the tiles", {{param::kGlow, 1.0f}, {param::kGlowSize, 10.0f}}, grow, 23.0f},
      {"glow sigma at its floor", {{param::kGlow, 1.0f}, {param::kGlowSize, 0.1f}}, sigma, 0.5f},
      {"glow sigma", {{param::kGlow, 1.0f}, {param::kGlowSize, 10.0f}}, sigma, 7.0f},
      {"no glow reaches nowhere", {{param::kGlow, 0.0f}}, [](const CutValues& v) { return v.glowReach; }, 0.0f},
      {"no dashes counts as one", {{param::kDashCount, 0.0f}}, [](const CutValues& v) { return v.dashCount; }, 1.0f},
      {"backwards marquee travels back", {{param::kMarqueeSpeed, -2.0f}}, travel, -1.0f},
      {"backwards marquee's clock", {{param::kMarqueeSpeed, -2.0f}}, turn, -1.0f},
      {"still marquee's clock", {{param::kMarqueeSpeed, 0.0f}}, turn, 0.0f},
      {"still marquee travels forward", {{param::kMarqueeSpeed, 0.0f}}, travel, 1.0f},
      {"dashes placed by hand", {{param::kDashOffset, 0.25f}}, [](const CutValues& v) { return v.dashOffset; }, 0.25f},
      {"chase dim darkens", {{param::kChaseDim, 0.25f}}, [](const CutValues& v) { return v.chaseDarkening; }, 0.75f},
      {"stripes at 90 degrees", {{param::kStripeDirection, 90.0f}}, [](const CutValues& v) { return v.stripeAxis[1]; },
       1.0f},
      {"corners times Corners All", {{param::kTopRight, 0.5f}, {param::kCornersAll, 0.5f}},
       [](const CutValues& v) { return v.corners[1]; }, 0.25f},
      {"one box still counts one", {}, [](const CutValues& v) { return v.placeCount; }, 1.0f},
      {"draw item past the list draws by amount", {{param::kDraw, 7.0f}}, [](const CutValues& v) { return v.drawMode; },
       3.0f},
      {"draw both ways", {{param::kDrawFrom, 1.0f}}, [](const CutValues& v) { return v.drawBoth; }, 1.0f},
      {"draw one way", {}, [](const CutValues& v) { return v.drawBoth; }, 0.0f},
      {"draw amount", {{param::kDrawAmount, 0.3f}}, [](const CutValues& v) { return v.drawAmount; }, 0.3f},
      {"draw hold", {{param::kDrawHold, 0.6f}}, [](const CutValues& v) { return v.drawHold; }, 0.6f},
  };
  for (const Case& c : cases) {
    ValuesPlugin plugin;
    for (const auto& [descriptor, value] : c.settings) plugin.setParamValue(descriptor, value);
    // Only the view size is set; all else stays at the frame's defaults, which the place count row
    // relies on.
    CutFrame frame;
    frame.viewWidth = 640.0f;
    frame.viewHeight = 360.0f;
    const CutValues values = cutValues(plugin, frame);
    EXPECT_NEAR(c.field(values), c.expected, 1e-5f) << c.what;
    EXPECT_EQ(values.viewSize[0], 640.0f) << c.what;
  }
}

// The frame's own values pass through as they are.
TEST(CutValuesFill, TheFrameIsCarriedOver) {
  ValuesPlugin plugin;
  // The five phases all differ, so two of them swapped on the way would show. The fractions are
  // sums of powers of two, which a float holds exactly, so the checks can ask for equality.
  CutFrame frame;
  frame.viewWidth = 320.0f;
  frame.viewHeight = 200.0f;
  frame.maxU = 0.625f;
  frame.maxV = 0.75f;
  frame.mask = true;
  frame.shapes = true;
  frame.placeCount = 7;
  frame.lfoPhase = 0.125f;
  frame.stripePhase = 0.25f;
  frame.spokePhase = 0.375f;
  frame.marqueePhase = 0.5f;
  frame.drawPhase = 0.625f;
  const CutValues v = cutValues(plugin, frame);
  EXPECT_EQ(v.viewSize[1], 200.0f);
  EXPECT_EQ(v.sourceScale[0], 0.625f);
  EXPECT_EQ(v.sourceScale[1], 0.75f);
  // Flags arrive as floats, 1 for true, because the block holds them as numbers.
  EXPECT_EQ(v.maskSource, 1.0f);
  EXPECT_EQ(v.shapes, 1.0f);
  EXPECT_EQ(v.placeCount, 7.0f);
  // The frame's lfoPhase goes by the name swingPhase in the block.
  EXPECT_EQ(v.swingPhase, 0.125f);
  EXPECT_EQ(v.stripePhase, 0.25f);
  EXPECT_EQ(v.spokePhase, 0.375f);
  EXPECT_EQ(v.marqueePhase, 0.5f);
  EXPECT_EQ(v.drawPhase, 0.625f);
}

// The reach the polygon edges are sorted by at a rebuild is never shorter than the reach a
// program walks them with, whatever the colours and the opacity: otherwise a pixel would skip
// the bins and walk every edge, or worse, miss one.
TEST(CutValuesReach, TheSortingReachCoversTheProgramsReach) {
  // The settings the reach depends on; `red` is a share from 0 to 1 that is packed into a colour
  // below.
  struct Case {
    const char* what;
    float glow, glowSize, opacity, red, inset, thickness, echoes;
  };
  const std::vector<Case> cases = {
      {"default glow", 1.0f, 10.0f, 1.0f, 1.0f, 0.0f, 2.0f, 0.0f},
      {"dim colour", 1.0f, 10.0f, 1.0f, 0.1f, 0.0f, 2.0f, 0.0f},
      {"half opacity", 0.8f, 40.0f, 0.5f, 1.0f, 6.0f, 3.0f, 2.0f},
      {"negative inset", 0.5f, 20.0f, 1.0f, 1.0f, -8.0f, 1.0f, 4.0f},
      {"no glow", 0.0f, 20.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f},
      {"wide glow", 1.0f, 80.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    ValuesPlugin plugin;
    plugin.setParamValue(param::kGlow, c.glow);
    plugin.setParamValue(param::kGlowSize, c.glowSize);
    plugin.setParamValue(param::kFxOpacity, c.opacity);
    // The share becomes a byte in bits 16 to 23 with the other bytes 0: 1.0 gives 0xFF0000, and
    // 0.1 gives 26 in that byte. Both colours get the same value, so neither is brighter than the
    // other.
    plugin.setParamColor(param::kColor1, static_cast<uint32_t>(std::lround(c.red * 255.0f)) << 16);
    plugin.setParamColor(param::kColor2, static_cast<uint32_t>(std::lround(c.red * 255.0f)) << 16);
    plugin.setParamValue(param::kInset, c.inset);
    plugin.setParamValue(param::kThickness, c.thickness);
    plugin.setParamValue(param::kEchoLines, c.echoes);
    // Off because the sum below counts only the outline and its echoes.
    plugin.setParamValue(param::kInnerLine, 0.0f);
    const CutValues values = cutValues(plugin, CutFrame{});
    // As the polygon program adds it up: glow, inset, the deepest line, and two pixels.
    const float lines = c.thickness > 0.01f ? c.thickness + std::min(c.echoes + 0.5f, 4.0f) * (c.thickness + 6.0f) : 0.0f;
    // The half opacity row has thickness 3 and 2 echoes: lines = 3 + 2.5 * 9 = 25.5, and with
    // inset 6 and the two pixels that is 33.5 plus the glow's reach. With 4 echoes the count of
    // 4.5 is capped at 4. The inset counts by its size, since a negative one moves the lines just
    // as far the other way.
    const float walked = values.glowReach + std::fabs(c.inset) + lines + 2.0f;
    EXPECT_GE(polygonReach(plugin), walked) << c.what;
    // Colour and opacity may only shorten the glow's reach: it never exceeds what glowReach gives
    // for the same sigma and glow with its last two arguments at 1.
    EXPECT_LE(values.glowReach, glowReach(values.glowSigma, c.glow, 1.0f, 1.0f)) << c.what;
  }
}

// The frame's variant: how its lines are measured, by how many lines the marquee dashes or the
// draw trims and whether the corner animation sets the cells of a box apart, and whether it draws.
TEST(CutVariantChoice, TheFrameGetsTheProgramItNeeds) {
  // One row: the settings, and the measure, draw and dashes the chosen variant should have.
  // `dashes` defaults to false so that rows without a marquee can leave it out.
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, float>> settings;  // descriptor, value in its own range
    LineMeasure expected;
    bool draw;
    bool dashes = false;
  };
  // Several rows rest on the table's defaults. With the draw on and nothing else set, two lines
  // are expected because the inner line is on by default, which is why the row for the outline
  // alone turns it off. Per cell needs three things at once: corner animation, a spread, and more
  // than one column or row. Without the spread, or with a single cell, the choice falls back to
  // one line.
  const std::vector<Case> cases = {
      {"marquee off", {{param::kMarquee, 0.0f}, {param::kEchoLines, 3.0f}}, LineMeasure::kOff, false, false},
      {"the outline alone", {{param::kMarquee, 1.0f}}, LineMeasure::kOneLine, false, true},
      {"outline and echoes", {{param::kMarquee, 1.0f}, {param::kEchoLines, 2.0f}}, LineMeasure::kPerBox, false, true},
      {"echoes the marquee leaves out", {{param::kMarquee, 1.0f}, {param::kEchoLines, 2.0f}, {param::kMarqueeLines, 0.0f}},
       LineMeasure::kOneLine, false, true},
      {"outline and inner line", {{param::kMarquee, 2.0f}, {param::kMarqueeLines, 2.0f}}, LineMeasure::kPerBox, false, true},
      {"inner line alone", {{param::kMarquee, 1.0f}, {param::kThickness, 0.0f}, {param::kMarqueeLines, 2.0f}},
       LineMeasure::kOneLine, false, true},
      {"cells set apart",
       {{param::kMarquee, 1.0f}, {param::kCornerAnimation, 0.5f}, {param::kAnimationSpread, 0.25f}, {param::kColumns, 2.0f}},
       LineMeasure::kPerCell, false, true},
      {"one cell is never apart", {{param::kMarquee, 1.0f}, {param::kCornerAnimation, 0.5f}}, LineMeasure::kOneLine, false, true},
      {"no spread keeps cells alike",
       {{param::kMarquee, 1.0f}, {param::kCornerAnimation, 0.5f}, {param::kAnimationSpread, 0.0f}, {param::kRows, 3.0f}},
       LineMeasure::kOneLine, false, true},
      // The draw trims every line, whatever the marquee takes in.
      {"draw: outline and inner line", {{param::kDraw, 1.0f}}, LineMeasure::kPerBox, true},
      {"draw: the outline alone", {{param::kDraw, 3.0f}, {param::kInnerLine, 0.0f}}, LineMeasure::kOneLine, true},
      {"draw: the inner line alone", {{param::kDraw, 2.0f}, {param::kThickness, 0.0f}}, LineMeasure::kOneLine, true},
      {"draw: echoes the marquee leaves out",
       {{param::kDraw, 1.0f}, {param::kInnerLine, 0.0f}, {param::kEchoLines, 1.0f}, {param::kMarquee, 1.0f},
        {param::kMarqueeLines, 0.0f}},
       LineMeasure::kPerBox, true, true},
      {"draw: cells set apart",
       {{param::kDraw, 1.0f}, {param::kCornerAnimation, 0.5f}, {param::kAnimationSpread, 0.25f}, {param::kRows, 2.0f}},
       LineMeasure::kPerCell, true},
      {"draw off", {{param::kDraw, 0.0f}, {param::kEchoLines, 3.0f}}, LineMeasure::kOff, false},
  };
  for (const Case& c : cases) {
    // Each row runs for boxes and for polygon shapes: the flag must come through in the variant
    // and change none of the other choices.
    for (const bool shapes : {false, true}) {
      ValuesPlugin plugin;
      for (const auto& [descriptor, value] : c.settings) plugin.setParamValue(descriptor, value);
      const CutVariant variant = CutVariant::forFrame(plugin, shapes);
      EXPECT_EQ(variant.measure, c.expected) << c.what;
      EXPECT_EQ(variant.draw, c.draw) << c.what;
      EXPECT_EQ(variant.dashes, c.dashes) << c.what;
      EXPECT_EQ(variant.shapes, shapes) << c.what;
      // index() and at() have to undo each other, or a frame would be drawn with another variant's
      // program. All four fields are compared, so none can get lost in the index.
      const CutVariant same = CutVariant::at(variant.index());
      EXPECT_EQ(same.measure, variant.measure) << c.what;
      EXPECT_EQ(same.draw, variant.draw) << c.what;
      EXPECT_EQ(same.dashes, variant.dashes) << c.what;
      EXPECT_EQ(same.shapes, variant.shapes) << c.what;
    }
  }
}

// Every program of the set is a variant of its own: no two indices name the same one, and none
// draws without measuring its lines.
TEST(CutVariantChoice, EveryIndexNamesOneVariant) {
  std::vector<std::string> seen;
  for (int index = 0; index < CutVariant::kCount; ++index) {
    const CutVariant variant = CutVariant::at(index);
    EXPECT_EQ(variant.index(), index);
    // The draw trims a line by the position along it, which a variant that measures nothing does
    // not have.
    EXPECT_FALSE(variant.draw && variant.measure == LineMeasure::kOff) << index;
    seen.push_back(variant.defines());
  }
  // std::unique only drops equal neighbours, so the defines are sorted first; it returns end()
  // exactly when no two are alike.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

// How many bands the dashes run along, from the thickness, the echo lines and the marquee's choice
// of lines. Echoes are rounded and capped before they are added to the outline.
TEST(CutVariantChoice, DashedBandsAsTheShadersCountThem) {
  struct Case {
    float thickness, echoes, lines;
    int expected;
  };
  const Case cases[] = {
      {0.0f, 3.0f, 1.0f, 0}, {0.01f, 3.0f, 1.0f, 0}, {4.0f, 3.0f, 0.0f, 1}, {4.0f, 3.0f, 1.0f, 4},
      {4.0f, 9.0f, 2.0f, 5}, {4.0f, 2.4f, 1.0f, 3}, {4.0f, 2.6f, 1.0f, 4}, {4.0f, 0.0f, 2.0f, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutVariant::dashedBandCount(c.thickness, c.echoes, c.lines), c.expected)
        << c.thickness << " " << c.echoes << " " << c.lines;
  }
}

}  // namespace
