// The host may unload the library while a watcher that stop had to leave running is still
// inside it; the watcher's own reference keeps the code mapped until its last instruction.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "patience.h"
#include "temp_tree.h"

namespace {

using StartHeld = void (*)(const char*, const wchar_t*, const wchar_t*);
using Stop = int (*)();

std::wstring besideThisProgram(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir(self, n);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1) + name;
}

TEST(StoreModule, DetachedWatcherKeepsItsLibraryUntilItEnds) {
  kstest::TempTree tree;
  const std::string path = tree.write({"a.xml"}, kstest::presetText("A"), 1700000000);
  // The library opens the events by name, so the process id keeps two test programs running at
  // once from sharing them.
  const std::wstring arrivedName = L"ks-arrived-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring releaseName = L"ks-release-" + std::to_wstring(GetCurrentProcessId());
  // Both events must exist before startHeld: the hook opens them at the first chunk and skips the
  // signal or the wait for one it cannot open.
  HANDLE arrived = CreateEventW(nullptr, TRUE, FALSE, arrivedName.c_str());
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
  ASSERT_NE(nullptr, arrived);
  ASSERT_NE(nullptr, release);

  HMODULE module = LoadLibraryW(besideThisProgram(L"slice_store_module.dll").c_str());
  ASSERT_NE(nullptr, module);
  auto startHeld = reinterpret_cast<StartHeld>(reinterpret_cast<void*>(GetProcAddress(module, "ksStartHeld")));
  auto stop = reinterpret_cast<Stop>(reinterpret_cast<void*>(GetProcAddress(module, "ksStop")));
  ASSERT_NE(nullptr, startHeld);
  ASSERT_NE(nullptr, stop);

  startHeld(path.c_str(), arrivedName.c_str(), releaseName.c_str());
  // The parameter type turns seconds(10) into 10000 milliseconds before patience sees it.
  const auto quietWait = [](std::chrono::milliseconds quiet) {
    return static_cast<DWORD>(kstest::patience(quiet).count());
  };
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(arrived, quietWait(std::chrono::seconds(10)))) << "the watcher is reading";
  EXPECT_EQ(1, stop()) << "stop gave up waiting and left the watcher running";
  // This gives up the test's own reference, so startHeld and stop must not be called from here on.
  // GetModuleHandleW below adds no reference and cannot itself keep the library loaded.
  FreeLibrary(module);
  EXPECT_NE(nullptr, GetModuleHandleW(L"slice_store_module.dll"))
      << "the running watcher keeps its library loaded";

  SetEvent(release);
  const bool unloaded = kstest::eventually(
      [] { return GetModuleHandleW(L"slice_store_module.dll") == nullptr; }, std::chrono::seconds(5));
  EXPECT_TRUE(unloaded) << "the watcher let go of its library as it ended";
  CloseHandle(arrived);
  CloseHandle(release);
}

}  // namespace
