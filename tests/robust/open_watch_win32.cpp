#include "open_watch.h"

namespace ksrobust {

// Windows reports changes of a folder, not opens; the tests check outcomes there instead.
struct OpenWatch::Platform {};

OpenWatch::OpenWatch() = default;
OpenWatch::~OpenWatch() = default;
bool OpenWatch::supported() { return false; }
bool OpenWatch::watch(const std::string&) { return false; }
std::vector<std::string> OpenWatch::takeOpened() { return {}; }

}  // namespace ksrobust
