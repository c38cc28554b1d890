/*
 * Tells a WebP name by its last five characters, lowering only A to Z, so the locale plays no
 * part.
 */
#include "animation.h"

namespace preview {

bool isAnimationPath(const std::string& path) {
  if (path.size() < 5) return false;
  std::string tail = path.substr(path.size() - 5);
  for (char& c : tail) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return tail == ".webp";
}

}  // namespace preview
