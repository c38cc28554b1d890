#include "pixel_fixture.h"

namespace rig {
namespace {

// At the end of the program the host de-initialises the library, which ends the slice watcher;
// the library itself stays loaded until the process exits.
class LibraryShutdown : public ::testing::Environment {
 public:
  void TearDown() override {
    if (Library* library = sharedLibrary(KS_PLUGIN_PATH, nullptr)) library->shutdown();
  }
};

::testing::Environment* const shutdownAtEnd = ::testing::AddGlobalTestEnvironment(new LibraryShutdown);

}  // namespace
}  // namespace rig
