// The effect's parameters, in the order the host shows them. Everything addresses them by
// descriptor index; the host sees host indices, which differ because a colour takes four.
#pragma once

#include "shell/param_desc.h"

namespace param {

enum : int32_t {
  kSlices = 0,
  kScreen,
  kSliceFrom,
  kSliceTo,
  kNameFilter,
  kGridColumns,
  kGridRows,
  kGridGap,
  kPresetFile,
  kReloadSlices,
  kLook,
  kCornerShape,
  kCornersAll,
  kTopLeft,
  kTopRight,
  kBottomLeft,
  kBottomRight,
  kColumns,
  kRows,
  kCellGap,
  kInset,
  kThickness,
  kEchoLines,
  kEchoGap,
  kInnerLine,
  kInnerShape,
  kInnerCorners,
  kInnerInset,
  kInnerThickness,
  kSpokes,
  kSpokeLength,
  kSpokeWidth,
  kSpokeRotation,
  kColor1,
  kColor2,
  kStripeAmount,
  kStripeDirection,
  kStripeDensity,
  kStripeSpeed,
  kStripeWidth,
  kStripeSoftness,
  kFill,
  kFillColor,
  kFillOpacity,
  kMaskSource,
  kCornerAnimation,
  kAnimationSpeed,
  kAnimationSpread,
  kBpmSync,
  kGlow,
  kGlowSize,
  kBrightness,
  kFxOpacity,
  kFrameOnly,
  kSourceMix,
  kPolygonSlices,
  kSliceOrder,
  kStagger,
  kChase,
  kChaseStep,
  kChaseFade,
  kChaseDim,
  kMarquee,
  kDashCount,
  kDashLength,
  kMarqueeSpeed,
  kMarqueeSync,
  kMarqueeLines,
  kDashSoftness,
  kDashOffset,
  kResync,
  kParamCount
};

static_assert(kParamCount == 71, "the effect has 71 parameters");

extern const fx::ParamDesc kParamTable[kParamCount];

}  // namespace param
