// The contact sheet of --gallery: every look, then every slice mode and both ways of drawing
// polygon slices on a row of their own, then a chase stepping across the stage on another, then
// the outlines drawing themselves on another, each tile with its label underneath.
#pragma once

#include <string>
#include <vector>

#include "catalogue.h"
#include "picture.h"

namespace preview {

class Session;

struct SheetLayout {
  static constexpr int kColumns = 5;
  static constexpr int kPad = 12;
  static constexpr Rgba8 kBackground{16, 16, 20, 255};
  static constexpr Rgba8 kInk{230, 230, 235, 255};

  int tileWidth = 0;
  int tileHeight = 0;
  int labelHeight = 0;   // the strip under each tile
  int lookCount = 0;
  int modeCount = 0;
  int stageCount = 0;
  int drawCount = 0;
  int width = 0;
  int height = 0;

  SheetLayout(int tileW, int tileH, int looks, int modes, int stage = 0, int draw = 0);
  int slots() const { return lookCount + modeCount + stageCount + drawCount; }
  // Top left of tile i's picture (looks first, then modes, the stage and the draw, each starting
  // a new row); its label strip lies right below it.
  void tileOrigin(int i, int& x, int& y) const;
};

// Renders the sheet into `path`. `note` gets what the user should know about the slices.
// `showProgress`: a line counting the tiles on a terminal.
bool renderGallery(Session& session, const std::vector<Assignment>& settings, int tileWidth, int tileHeight,
                   const std::string& path, std::string& note, std::string& error, bool showProgress = false);

}  // namespace preview
