// --animation: the rendered frames as one looping animated WebP, through libwebp's animation
// encoder (Debian's libwebp-dev). The Windows build of the tool has no libwebp to link, so there
// `animationSupported()` is false and the option says so.
#pragma once

#include <memory>
#include <string>

#include "picture.h"

namespace preview {

bool animationSupported();

// True when the name ends in ".webp" (any case).
bool isAnimationPath(const std::string& path);

class AnimationWriter {
 public:
  AnimationWriter();
  ~AnimationWriter();
  AnimationWriter(const AnimationWriter&) = delete;
  AnimationWriter& operator=(const AnimationWriter&) = delete;

  // Frames of width x height, shown for 1/fps seconds each, looping forever.
  bool begin(int width, int height, double fps, std::string& error);
  bool add(const Picture& frame, std::string& error);
  // Writes the file; the writer is spent afterwards.
  bool finish(const std::string& path, std::string& error);

 private:
  struct State;
  std::unique_ptr<State> state;
};

}  // namespace preview
