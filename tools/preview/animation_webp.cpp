/*
 * Encodes frames into an animated WebP held in memory and writes the file at the very end. The
 * calls must come in the order begin, add for each frame, finish; State carries the encoder, the
 * settings and the frame count between them. A begin that failed leaves no encoder behind, so add
 * and finish then refuse with a message.
 */
#include <webp/encode.h>
#include <webp/mux.h>

#include <cmath>
#include <cstdio>

#include "animation.h"

namespace preview {

struct AnimationWriter::State {
  WebPAnimEncoder* encoder = nullptr;
  WebPConfig config;
  WebPPicture picture;
  bool pictureReady = false;
  int width = 0;
  int height = 0;
  double fps = 30.0;
  int frames = 0;

  // Runs on every way out, a begin that stopped halfway included, so it frees only what was really
  // set up.
  ~State() {
    if (pictureReady) WebPPictureFree(&picture);
    if (encoder) WebPAnimEncoderDelete(encoder);
  }
  // Start time of a frame in milliseconds, worked out from the frame number and not by adding
  // rounded steps, so errors do not pile up: at 30 fps frames 1, 2 and 3 start at 33, 67 and 100.
  // The rate must be above 0.
  int timestamp(int frame) const { return static_cast<int>(std::lround(frame * 1000.0 / fps)); }
};

bool animationSupported() { return true; }

AnimationWriter::AnimationWriter() = default;
AnimationWriter::~AnimationWriter() = default;

bool AnimationWriter::begin(int width, int height, double fps, std::string& error) {
  // A new State drops whatever an earlier animation left unfinished.
  state = std::make_unique<State>();
  state->width = width;
  state->height = height;
  state->fps = fps;
  WebPAnimEncoderOptions options;
  // These calls compare library versions and return false on a mismatch, before any of the
  // structures is used.
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&state->config) ||
      !WebPPictureInit(&state->picture)) {
    error = "the WebP library on this machine does not match the one the tool was built with";
    return false;
  }
  options.anim_params.loop_count = 0;  // forever
  // Lossy frames: the effect's glow and the input picture are soft, and a README loop must stay
  // small; the encoder still sends only the part of each frame that changed.
  state->config.lossless = 0;
  state->config.quality = 75.0f;
  state->config.method = 4;
  if (!WebPValidateConfig(&state->config)) {
    error = "the WebP encoder refused its settings";
    return false;
  }
  state->picture.width = width;
  state->picture.height = height;
  // Set before the allocation, which looks at it to decide which kind of pixel buffer to make.
  state->picture.use_argb = 1;
  if (!WebPPictureAlloc(&state->picture)) {
    error = "out of memory for a " + std::to_string(width) + "x" + std::to_string(height) + " WebP frame";
    return false;
  }
  state->pictureReady = true;
  state->encoder = WebPAnimEncoderNew(width, height, &options);
  if (state->encoder == nullptr) {
    error = "cannot start a WebP animation of " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  return true;
}

bool AnimationWriter::add(const Picture& frame, std::string& error) {
  if (!state || !state->encoder) {
    error = "the animation was not started";
    return false;
  }
  if (frame.width != state->width || frame.height != state->height) {
    error = "an animation frame of another size";
    return false;
  }
  // WebP keeps colour and alpha separate, so the frame is converted to straight alpha first.
  const std::vector<uint8_t> straight = straightAlpha(frame);
  if (!WebPPictureImportRGBA(&state->picture, straight.data(), frame.width * 4)) {
    error = "out of memory for a WebP frame";
    return false;
  }
  if (!WebPAnimEncoderAdd(state->encoder, &state->picture, state->timestamp(state->frames), &state->config)) {
    error = std::string("the WebP encoder failed: ") + WebPAnimEncoderGetError(state->encoder);
    return false;
  }
  // Counted only once the encoder has taken the frame, so a refused one leaves no gap in the
  // timing.
  ++state->frames;
  return true;
}

bool AnimationWriter::finish(const std::string& path, std::string& error) {
  if (!state || !state->encoder || state->frames == 0) {
    error = "an animation needs at least one frame";
    return false;
  }
  // The closing timestamp gives the last frame its time on screen.
  WebPData data;
  WebPDataInit(&data);
  const bool assembled = WebPAnimEncoderAdd(state->encoder, nullptr, state->timestamp(state->frames), nullptr) &&
                         WebPAnimEncoderAssemble(state->encoder, &data);
  if (!assembled) {
    // The message belongs to the encoder, so it is copied before the reset deletes it.
    error = std::string("the WebP encoder failed: ") + WebPAnimEncoderGetError(state->encoder);
    WebPDataClear(&data);
    state.reset();
    return false;
  }
  bool written = false;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    written = std::fwrite(data.bytes, 1, data.size, f) == data.size;
    // Closing writes out what is still buffered and can fail by itself. It stands first in the
    // condition so that the file is closed even after a short write.
    written = std::fclose(f) == 0 && written;
  }
  WebPDataClear(&data);
  state.reset();
  if (!written) error = "cannot write " + path;
  return written;
}

}  // namespace preview
