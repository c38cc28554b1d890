/*
 * Declares, as constant data, the parameters the plug-in offers, one row each: name, kind,
 * default, minimum, maximum, group, a string whose meaning depends on the kind, and a colour
 * default. The Kerbstitch constructor hands the table to FxPlugin, and the effect then reads
 * values back with paramValue and the enumerators of param. A row's position is therefore its
 * identity: moving a row, or inserting one between others, shifts the index of those after it.
 */
#include "effect/param_table.h"

namespace param {

namespace {

using fx::ParamDesc;
using fx::ParamKind;

// The numbers of such a row are default, minimum and maximum in that order: "Echo Gap" starts at 6
// and runs from 0 to 80. The minimum may be negative, as in "Spoke Rotation" with -4 to 4.
constexpr int32_t F = static_cast<int32_t>(ParamKind::Float);
// Number order as for F, in whole steps. "Columns" and "Rows" start at 1, so a cell grid keeps at
// least one cell, while "Spokes" and "Echo Lines" may go down to 0.
constexpr int32_t I = static_cast<int32_t>(ParamKind::Integer);
// The default is 0 or 1 and both range numbers stay 0. The value is read back as a float, so
// renderEffect tests it with > 0.5f.
constexpr int32_t B = static_cast<int32_t>(ParamKind::Bool);
// The default is an item number counted from 0 in the row's '|' list, and the range stays 0:
// "Chase Step" with 2 starts on "1 Beat". Code works with the item number, not its label, so new
// items belong at the end of a list. The items of "Look" after "Custom" must keep the order of
// kLooks.
constexpr int32_t O = static_cast<int32_t>(ParamKind::Option);
// An event carries no value, so its numbers stay 0. renderEffect takes "Resync" with consumeEvent
// instead of paramValue.
constexpr int32_t E = static_cast<int32_t>(ParamKind::Event);
// The value is a string, so the numbers stay 0 in "Name Filter", the one row of this kind.
constexpr int32_t T = static_cast<int32_t>(ParamKind::Text);
// The default is the packed number in the last column, which is 0 for the other kinds. Each colour
// takes four host indices, so host and descriptor indices part after the first one: "Color 1" is
// 33 in both, "Color 2" is descriptor 34 but host 37, and "Stripe Amount" is 35 but 41.
constexpr int32_t C = static_cast<int32_t>(ParamKind::Color);
// The string column holds the file extension to offer, "xml" for "Preset File", not a default
// path.
constexpr int32_t P = static_cast<int32_t>(ParamKind::File);

// Shared by "Corner Shape" and "Inner Shape", so an item number names the same shape in both:
// their defaults 0 and 2 are "Curve In" and "Chamfer". A change of order here renumbers both lists
// at once.
constexpr const char* kShapes = "Curve In|Curve Out|Chamfer|Notch|Steps";

}  // namespace

// The defaults of everything a look governs are the "Curve Classic" look, which "Look" defaults to.
const ParamDesc kParamTable[kParamCount] = {
    {"Slices", O, 0, 0, 0, "Slices", "Advanced Output|Grid|Full Frame", 0},
    {"Screen", O, 0, 0, 0, "Slices", "All|1|2|3|4|5|6|7|8|9|10|11|12", 0},
    {"Slice From", I, 0, 0, 512, "Slices", nullptr, 0},
    {"Slice To", I, 0, 0, 512, "Slices", nullptr, 0},
    {"Name Filter", T, 0, 0, 0, "Slices", "", 0},
    {"Grid Columns", I, 4, 1, 64, "Slices", nullptr, 0},
    {"Grid Rows", I, 2, 1, 64, "Slices", nullptr, 0},
    {"Grid Gap", F, 0, 0, 200, "Slices", nullptr, 0},
    {"Preset File", P, 0, 0, 0, "Slices", "xml", 0},
    {"Reload Slices", E, 0, 0, 0, "Slices", nullptr, 0},
    {"Look", O, 1, 0, 0, "Look",
     "Custom|Curve Classic|Hex Chain|Star Fans|Soft Pills|Notch Tech|Stairs|Tile Grid|Deco Double|Ticket|Blade", 0},
    {"Corner Shape", O, 0, 0, 0, "Corners", kShapes, 0},
    {"Corners All", F, 0.6f, 0, 1, "Corners", nullptr, 0},
    {"Top Left", F, 1, -1, 1, "Corners", nullptr, 0},
    {"Top Right", F, 1, -1, 1, "Corners", nullptr, 0},
    {"Bottom Left", F, 1, -1, 1, "Corners", nullptr, 0},
    {"Bottom Right", F, 1, -1, 1, "Corners", nullptr, 0},
    {"Columns", I, 1, 1, 16, "Cells", nullptr, 0},
    {"Rows", I, 1, 1, 16, "Cells", nullptr, 0},
    {"Cell Gap", F, 0, 0, 200, "Cells", nullptr, 0},
    {"Inset", F, 0, 0, 300, "Cells", nullptr, 0},
    {"Thickness", F, 4, 0, 60, "Lines", nullptr, 0},
    {"Echo Lines", I, 0, 0, 4, "Lines", nullptr, 0},
    {"Echo Gap", F, 6, 0, 80, "Lines", nullptr, 0},
    {"Inner Line", B, 1, 0, 0, "Inner", nullptr, 0},
    {"Inner Shape", O, 2, 0, 0, "Inner", kShapes, 0},
    {"Inner Corners", F, 0.8f, -1, 1, "Inner", nullptr, 0},
    {"Inner Inset", F, 14, 0, 300, "Inner", nullptr, 0},
    {"Inner Thickness", F, 3, 0, 60, "Inner", nullptr, 0},
    {"Spokes", I, 9, 0, 24, "Fans", nullptr, 0},
    {"Spoke Length", F, 0.6f, 0, 1, "Fans", nullptr, 0},
    {"Spoke Width", F, 2.5f, 0.5f, 20, "Fans", nullptr, 0},
    {"Spoke Rotation", F, 0, -4, 4, "Fans", nullptr, 0},
    {"Color 1", C, 0, 0, 0, "Colors", nullptr, 0xFFFFFF},
    {"Color 2", C, 0, 0, 0, "Colors", nullptr, 0x39FF14},
    {"Stripe Amount", F, 1, 0, 1, "Colors", nullptr, 0},
    {"Stripe Direction", F, 45, 0, 360, "Colors", nullptr, 0},
    {"Stripe Density", F, 3, 0.1f, 40, "Colors", nullptr, 0},
    {"Stripe Speed", F, 0.3f, -4, 4, "Colors", nullptr, 0},
    {"Stripe Width", F, 0.35f, 0, 1, "Colors", nullptr, 0},
    {"Stripe Softness", F, 0.1f, 0, 1, "Colors", nullptr, 0},
    {"Fill", O, 0, 0, 0, "Fill", "None|Color|Stripes", 0},
    {"Fill Color", C, 0, 0, 0, "Fill", nullptr, 0x101840},
    {"Fill Opacity", F, 0.6f, 0, 1, "Fill", nullptr, 0},
    {"Mask Source", B, 0, 0, 0, "Fill", nullptr, 0},
    {"Corner Animation", F, 0, 0, 1, "Animation", nullptr, 0},
    {"Animation Speed", F, 0.5f, 0, 8, "Animation", nullptr, 0},
    {"Animation Spread", F, 0.25f, 0, 1, "Animation", nullptr, 0},
    {"BPM Sync", O, 0, 0, 0, "Animation", "Off|4 Beats|2 Beats|1 Beat|1/2 Beat|1/4 Beat", 0},
    {"Glow", F, 0.6f, 0, 3, "Output", nullptr, 0},
    {"Glow Size", F, 10, 0, 80, "Output", nullptr, 0},
    {"Brightness", F, 1, 0, 3, "Output", nullptr, 0},
    {"FX Opacity", F, 1, 0, 1, "Output", nullptr, 0},
    {"Frame Only", B, 0, 0, 0, "Output", nullptr, 0},
    {"Source Mix", F, 1, 0, 1, "Output", nullptr, 0},
    // Hosts keep compositions by parameter index, so a later parameter goes at the end whatever
    // its group.
    {"Polygon Slices", O, 0, 0, 0, "Slices", "Box|Shape", 0},
    {"Slice Order", O, 0, 0, 0, "Stage",
     "Layout|Left to Right|Right to Left|Top to Bottom|Bottom to Top|From Centre|Random", 0},
    {"Stagger", F, 0, 0, 1, "Stage", nullptr, 0},
    {"Chase", O, 0, 0, 0, "Stage", "Off|One|Two|Every Other|Half|Random|Bounce|Build", 0},
    {"Chase Step", O, 2, 0, 0, "Stage", "1/4 Beat|1/2 Beat|1 Beat|2 Beats|4 Beats", 0},
    {"Chase Fade", F, 0.2f, 0, 1, "Stage", nullptr, 0},
    {"Chase Dim", F, 0, 0, 1, "Stage", nullptr, 0},
    {"Marquee", O, 0, 0, 0, "Marquee", "Off|Dashes|Comets", 0},
    {"Dash Count", I, 8, 1, 64, "Marquee", nullptr, 0},
    {"Dash Length", F, 0.5f, 0, 1, "Marquee", nullptr, 0},
    {"Marquee Speed", F, 0.5f, -4, 4, "Marquee", nullptr, 0},
    {"Marquee Sync", O, 0, 0, 0, "Marquee", "Off|4 Beats|2 Beats|1 Beat|1/2 Beat|1/4 Beat", 0},
    {"Marquee Lines", O, 1, 0, 0, "Marquee", "Outline|Outline and Echoes|All Lines", 0},
    {"Dash Softness", F, 0.1f, 0, 1, "Marquee", nullptr, 0},
    {"Dash Offset", F, 0, 0, 1, "Marquee", nullptr, 0},
    {"Resync", E, 0, 0, 0, "Stage", nullptr, 0},
    {"Draw", O, 0, 0, 0, "Draw", "Off|Draw On|Draw On and Off|By Amount", 0},
    {"Draw Amount", F, 1, 0, 1, "Draw", nullptr, 0},
    {"Draw Cycle", O, 1, 0, 0, "Draw", "8 Beats|4 Beats|2 Beats|1 Beat|1/2 Beat|Free", 0},
    {"Draw Speed", F, 0.25f, 0, 4, "Draw", nullptr, 0},
    {"Draw From", O, 0, 0, 0, "Draw", "One Way|Both Ways", 0},
    {"Draw Hold", F, 0.25f, 0, 1, "Draw", nullptr, 0},
};

}  // namespace param
