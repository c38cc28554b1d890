// The values every cut program reads, as one std140 uniform block: CutValues below mirrors the
// block of shaders/cut_common.glsl member for member, and cutValues fills it from the parameters
// and the frame without touching GL.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fx {
class FxPlugin;
}

struct CutValues {
  float corners[4];  // top-left, top-right, bottom-left, bottom-right, times "Corners All"
  float lineColour1[4];
  float lineColour2[4];
  float fillColour[4];
  float viewSize[2];     // output pixels
  float sourceScale[2];  // the share of the input texture the picture fills
  float cellCounts[2];   // columns, rows
  float stripeAxis[2];   // unit vector across the stripes
  float cellGap;
  float inset;
  float cornerShape;  // the outline's corner profile
  float innerShape;   // the inner line's
  float innerCorners;
  float innerInset;
  float thickness;  // of the outline and each echo line
  float echoCount;
  float echoGap;
  float innerThickness;  // 0 without an inner line
  float spokeCount;
  float spokeLength;
  float spokeWidth;
  float spokePhase;
  float stripeDensity;
  float stripePhase;
  float stripeWidth;
  float stripeSoftness;
  float stripeAmount;
  float swing;  // how far the oscillator moves the corners
  float swingPhase;
  float swingSpread;  // how far apart boxes and cells swing
  float fillMode;     // 0 none, 1 the fill colour, 2 the stripes' colour
  float fillOpacity;
  float glow;
  float glowSigma;
  float brightness;
  float opacity;
  float maskSource;  // 1 when the source shows only inside the shapes
  float shapes;      // 1 when polygons are drawn along their outlines
  float cornersAll;
  float grow;        // how far a box's tiles reach past it, for the glow
  float chaseStart;  // the chase step's window of places: start, length, stride
  float chaseLength;
  float chaseStride;
  float placeCount;  // places in the slice order; boxes that tie share one
  float chaseBeforeStart;  // the step before's window, and how much of its light is left
  float chaseBeforeLength;
  float chaseBeforeStride;
  float chaseFading;
  float stagger;     // how many periods the last box lags the first
  float stripeTurn;  // which way the stripes and the spokes run: a box behind is moved back
  float spokeTurn;
  float chaseDarkening;  // how much a box the chase leaves is darkened
  float marqueeMode;     // 0 off, 1 dashes, 2 comets
  float dashCount;       // dashes per outline
  float dashLength;      // lit share of a period
  float marqueePhase;    // in periods
  float marqueeLines;    // 0 the outline, 1 and the echoes, 2 every line
  float dashSoftness;
  float marqueeTravel;  // +1 or -1: the way the dashes travel
  float marqueeTurn;    // the way the marquee's clock runs, 0 when still
  float glowReach;      // glowReach of the frame's glow, colours and opacity
  float dashOffset;     // in periods, clockwise: where the dashes stand when the clock is still
  float drawMode;       // 0 off, 1 draw on, 2 draw on and off, 3 by amount
  float drawPhase;      // in cycles
  float drawAmount;     // the share of each line drawn by amount
  float drawHold;       // the share of a cycle the closed lines stay whole
  float drawBoth;       // 1 when two heads run both ways from the anchor
  float spare;          // the buffer holds the block rounded up to 16 bytes
};
static_assert(sizeof(CutValues) == 336, "CutValues is the block's 332 bytes, std140, without gaps, and 4 spare");
static_assert(offsetof(CutValues, viewSize) == 64 && offsetof(CutValues, cellGap) == 96,
              "two-float members lie on 8 bytes, as std140 puts them");

// The block's name in every cut program; it is read from fx::kEffectUniformBinding.
constexpr const char* kCutValuesBlock = "CutValues";

// What a frame gives the cut besides its parameters.
struct CutFrame {
  float viewWidth = 0.0f;
  float viewHeight = 0.0f;
  float maxU = 1.0f;
  float maxV = 1.0f;
  bool mask = false;    // the source shows only inside the shapes
  bool shapes = false;  // polygon outlines are bound
  int32_t placeCount = 0;
  double beat = 0.0;
  float lfoPhase = 0.0f;
  float stripePhase = 0.0f;
  float spokePhase = 0.0f;
  float marqueePhase = 0.0f;
  float drawPhase = 0.0f;
};

CutValues cutValues(const fx::FxPlugin& plugin, const CutFrame& frame);

// The glow's size in output pixels: 0 while "Glow" is off.
float glowSize(const fx::FxPlugin& plugin);
// The spread of the glow's falloff for a glow of that size.
float glowSigma(float glowSize);
// How far from the nearest line the glow still shows: past it, even 64 overlapping quads change a
// pixel by less than one level. gain holds the glow, the brighter line colour and the opacity.
float glowReach(float sigma, float glow, float brightestColour, float opacity);
