#include "animation.h"

namespace preview {

// Empty but needed: the unique_ptr can only be destroyed where State is complete.
struct AnimationWriter::State {};

bool animationSupported() { return false; }

AnimationWriter::AnimationWriter() = default;
AnimationWriter::~AnimationWriter() = default;

bool AnimationWriter::begin(int, int, double, std::string& error) {
  error = "this build of kerbstitch-preview writes no animations (the Linux build does)";
  return false;
}

bool AnimationWriter::add(const Picture&, std::string& error) {
  error = "this build of kerbstitch-preview writes no animations";
  return false;
}

bool AnimationWriter::finish(const std::string&, std::string& error) {
  error = "this build of kerbstitch-preview writes no animations";
  return false;
}

}  // namespace preview
