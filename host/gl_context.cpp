#include "host/gl_context.h"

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
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  return true;
}

}  // namespace kshost
