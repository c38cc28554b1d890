#include "gallery.h"

#include <algorithm>
#include <string>

#include "progress.h"
#include "session.h"

namespace preview {

namespace {

int rowsFor(int count) { return (count + SheetLayout::kColumns - 1) / SheetLayout::kColumns; }

}  // namespace

SheetLayout::SheetLayout(int tileW, int tileH, int looks, int modes, int stage, int draw)
    : tileWidth(tileW),
      tileHeight(tileH),
      labelHeight(textHeight(2) + 8),
      lookCount(looks),
      modeCount(modes),
      stageCount(stage),
      drawCount(draw) {
  const int columns = std::min(kColumns, std::max({looks, modes, stage, draw, 1}));
  const int rows = rowsFor(looks) + rowsFor(modes) + rowsFor(stage) + rowsFor(draw);
  width = kPad + columns * (tileWidth + kPad);
  height = kPad + rows * (tileHeight + labelHeight + kPad);
}

void SheetLayout::tileOrigin(int i, int& x, int& y) const {
  // The group the tile is in, and its place there.
  int first = 0;
  int rowsBefore = 0;
  if (i >= lookCount + modeCount + stageCount) {
    first = lookCount + modeCount + stageCount;
    rowsBefore = rowsFor(lookCount) + rowsFor(modeCount) + rowsFor(stageCount);
  } else if (i >= lookCount + modeCount) {
    first = lookCount + modeCount;
    rowsBefore = rowsFor(lookCount) + rowsFor(modeCount);
  } else if (i >= lookCount) {
    first = lookCount;
    rowsBefore = rowsFor(lookCount);
  }
  const int row = rowsBefore + (i - first) / kColumns;
  const int column = (i - first) % kColumns;
  x = kPad + column * (tileWidth + kPad);
  y = kPad + row * (tileHeight + labelHeight + kPad);
}

bool renderGallery(Session& session, const std::vector<Assignment>& settings, int tileWidth, int tileHeight,
                   const std::string& path, std::string& note, std::string& error, bool showProgress) {
  const Catalogue& catalogue = session.catalogue();
  const Parameter* look = catalogue.require("Look", error);
  const Parameter* slices = look ? catalogue.require("Slices", error) : nullptr;
  const Parameter* polygons = slices ? catalogue.require("Polygon Slices", error) : nullptr;
  const Parameter* marquee = polygons ? catalogue.require("Marquee", error) : nullptr;
  const Parameter* order = marquee ? catalogue.require("Slice Order", error) : nullptr;
  const Parameter* chase = order ? catalogue.require("Chase", error) : nullptr;
  const Parameter* chaseStep = chase ? catalogue.require("Chase Step", error) : nullptr;
  const Parameter* glow = chaseStep ? catalogue.require("Glow", error) : nullptr;
  const Parameter* glowSize = glow ? catalogue.require("Glow Size", error) : nullptr;
  const Parameter* draw = glowSize ? catalogue.require("Draw", error) : nullptr;
  const Parameter* drawAmount = draw ? catalogue.require("Draw Amount", error) : nullptr;
  const Parameter* drawFrom = drawAmount ? catalogue.require("Draw From", error) : nullptr;
  const Parameter* stagger = drawFrom ? catalogue.require("Stagger", error) : nullptr;
  if (stagger == nullptr) return false;

  struct Tile {
    std::string label;
    std::vector<Assignment> choices;
    double barPhase = -1.0;  // the host's bar phase for this tile; negative: the user's
  };
  const auto choice = [](const Parameter* p, size_t item) {
    return Assignment{p->hostIndex, false, static_cast<float>(item), std::string()};
  };
  std::vector<Tile> tiles;
  for (size_t j = 1; j < look->items.size(); ++j) {  // item 0, "Custom", is no look of its own
    tiles.push_back({look->items[j], {choice(look, j)}});
  }
  const int looks = static_cast<int>(tiles.size());
  for (size_t j = 0; j < slices->items.size(); ++j) {
    tiles.push_back({"Slices: " + slices->items[j], {choice(slices, j)}});
  }
  // The layout's polygon slices as their boxes and along their outlines.
  for (size_t j = 0; j < polygons->items.size(); ++j) {
    tiles.push_back({"Polygons: " + polygons->items[j], {choice(slices, 0), choice(polygons, j)}});
  }
  for (size_t j = 1; j < marquee->items.size(); ++j) {  // item 0, "Off", is every other tile
    tiles.push_back({"Marquee: " + marquee->items[j], {choice(marquee, j)}});
  }
  // The dashes under a strong glow, which goes round each dash's ends.
  const auto value = [](const Parameter* p, float v) { return Assignment{p->hostIndex, false, v, std::string()}; };
  tiles.push_back({"Marquee: glowing dashes", {choice(marquee, 1), value(glow, 1.2f), value(glowSize, 6.0f)}});
  const int modes = static_cast<int>(tiles.size()) - looks;
  // A chase of one slice at a time from left to right, in the middle of four beats running.
  constexpr int kChaseBeats = 4;
  for (int beat = 0; beat < kChaseBeats; ++beat) {
    tiles.push_back({"Chase: beat " + std::to_string(beat + 1),
                     {choice(slices, 0), choice(order, 1), choice(chase, 1)},
                     (beat + 0.5) / 4.0});
  }
  // "Build" on half-beat steps, its fourth step: four places lit, in the same order.
  const auto build = std::find(chase->items.begin(), chase->items.end(), "Build") - chase->items.begin();
  tiles.push_back({"Chase: Build",
                   {choice(slices, 0), choice(order, 1), choice(chase, static_cast<size_t>(build)), choice(chaseStep, 1)},
                   3.5 / 8.0});
  // The lines drawing themselves: by amount, both ways, slice after slice, erasing, glowing.
  const size_t drawOn = 1, drawOnAndOff = 2, byAmount = 3;
  const int drawFirst = static_cast<int>(tiles.size());
  tiles.push_back({"Draw: a third", {choice(draw, byAmount), value(drawAmount, 1.0f / 3.0f)}});
  tiles.push_back({"Draw: Both Ways", {choice(draw, byAmount), value(drawAmount, 0.5f), choice(drawFrom, 1)}});
  // Half-way through a four-beat cycle, the first slice from the left two thirds drawn.
  tiles.push_back({"Draw On: staggered", {choice(slices, 0), choice(order, 1), choice(draw, drawOn), value(stagger, 0.5f)}, 0.5});
  tiles.push_back({"Draw On and Off", {choice(draw, drawOnAndOff)}, 0.8});
  tiles.push_back({"Draw: glowing heads",
                   {choice(draw, byAmount), value(drawAmount, 1.0f / 3.0f), value(glow, 1.2f), value(glowSize, 6.0f)}});
  const SheetLayout layout(tileWidth, tileHeight, looks, modes, kChaseBeats + 1, static_cast<int>(tiles.size()) - drawFirst);

  // The look tiles use the user's slice mode, so the layout must be there for them as for the
  // Advanced Output tile.
  note = session.awaitSlices(settings, tileWidth, tileHeight);

  const Transport userBeat = session.currentTransport();
  Picture sheet(layout.width, layout.height, SheetLayout::kBackground);
  Progress progress("gallery", layout.slots(), showProgress);
  for (int i = 0; i < layout.slots(); ++i) {
    const Tile& tile = tiles[static_cast<size_t>(i)];
    std::vector<Assignment> tileSettings = settings;
    tileSettings.insert(tileSettings.end(), tile.choices.begin(), tile.choices.end());
    Picture picture;
    Transport beat = userBeat;
    if (tile.barPhase >= 0.0) beat.barPhase = tile.barPhase;
    session.setTransport(beat);
    const bool ok = session.render(tileSettings, tileWidth, tileHeight, 1, [&](int, const Picture& frame) {
      picture = frame;
      return true;
    }, error);
    if (!ok) return false;
    int x = 0;
    int y = 0;
    layout.tileOrigin(i, x, y);
    drawOver(sheet, picture, x, y);
    const int scale = textWidth(tile.label, 2) <= tileWidth ? 2 : 1;
    const int textX = x + std::max(0, (tileWidth - textWidth(tile.label, scale)) / 2);
    const int textY = y + tileHeight + (layout.labelHeight - textHeight(scale)) / 2 + 1;
    drawText(sheet, textX, textY, tile.label, scale, SheetLayout::kInk);
    progress.step(i + 1);
  }
  session.setTransport(userBeat);
  return savePng(path, sheet, error);
}

}  // namespace preview
