// An OpenGL core context without a window, current on the thread that created it. The host's
// own GL calls go through its GLAD copy, loaded here; a plug-in library loads its own.
#pragma once

#include <memory>
#include <string>

namespace kshost {

class GlContext {
 public:
  GlContext();
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  enum class Profile { Core, Compatibility };

  // Creates a context of at least major.minor (core profile unless asked otherwise), makes it
  // current and loads the host's GL entry points. On failure nothing is left behind and `error`
  // says why (for a driver without that version, in versionShortfall's words).
  bool create(int major = 4, int minor = 1, std::string* error = nullptr, Profile profile = Profile::Core);
  void destroy();
  bool makeCurrent();
  bool valid() const;

  // What the driver gave, read once the context was current.
  int major() const { return versionMajor; }
  int minor() const { return versionMinor; }
  bool coreProfile() const { return core; }
  const std::string& renderer() const { return rendererText; }
  const std::string& version() const { return versionText; }

 private:
  bool readVersion();

  struct Platform;
  std::unique_ptr<Platform> platform;
  int versionMajor = 0;
  int versionMinor = 0;
  bool core = false;
  std::string rendererText;
  std::string versionText;
};

// The words for a driver that has no context of the wanted version: what it offers (from the
// GL_VERSION text of a context it does make; empty or null when it makes none) and what is needed.
std::string versionShortfall(const char* offeredVersionText, int major, int minor);

}  // namespace kshost
