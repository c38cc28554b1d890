/*
 * Reads what a newly current context reports about itself and words the message for a driver that
 * can't supply the wanted version. Each platform's create() calls versionShortfall when the
 * versioned context is refused, and readVersion as its last step, once GLAD has loaded.
 */
#include "host/gl_context.h"

#include <cstdio>

#include <glad/gl.h>

namespace kshost {

bool GlContext::readVersion() {
  if (glad_glGetIntegerv == nullptr || glad_glGetString == nullptr) return false;
  GLint major = 0;
  GLint minor = 0;
  GLint profile = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  versionMajor = major;
  versionMinor = minor;
  core = (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  rendererText = renderer != nullptr ? renderer : "";
  versionText = version != nullptr ? version : "";
  // A context older than 3.2 rejects GL_CONTEXT_PROFILE_MASK, leaving `profile` at 0 and an error
  // queued; draining it keeps it out of later checks. The bound of 16 keeps the loop finite.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  return true;
}

std::string versionShortfall(const char* offered, int major, int minor) {
  const std::string needed = "; the effect needs " + std::to_string(major) + "." + std::to_string(minor);
  int offeredMajor = 0;
  int offeredMinor = 0;
  // "4.5 (Core Profile) Mesa 23.2" or "OpenGL ES 3.2 ..."; the first X.Y is the version.
  const char* p = offered;
  while (p != nullptr && *p != '\0' && !(*p >= '0' && *p <= '9')) ++p;
  // Null, empty or digitless text ends here, as does a number without a ".Y" part.
  if (p == nullptr || std::sscanf(p, "%d.%d", &offeredMajor, &offeredMinor) != 2) {
    return "this graphics driver offers no OpenGL context" + needed;
  }
  return "this graphics driver offers OpenGL " + std::to_string(offeredMajor) + "." + std::to_string(offeredMinor) +
         needed;
}

}  // namespace kshost
