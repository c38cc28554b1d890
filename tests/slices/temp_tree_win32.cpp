/*
 * Sets file times and counts open handles through the Windows API.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include "slices/files.h"
#include "temp_tree.h"

namespace kstest {

void setWriteTime(const std::string& path, int64_t unixSeconds) {
  // Folders open only with backup semantics.
  HANDLE h = CreateFileW(fx::toWide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h) << "cannot open " << path;
  // FILETIME holds the 64-bit tick count as two halves: Unix second 0 is 0x019DB1DED53E8000, so
  // low is 0xD53E8000 and high 0x019DB1DE.
  const uint64_t t = static_cast<uint64_t>(fileTimeOf(unixSeconds));
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(t & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  // The null leaves the creation time alone. The result is checked after CloseHandle because a
  // failing ASSERT returns at once and would leak the handle.
  const BOOL ok = SetFileTime(h, nullptr, &ft, &ft);
  CloseHandle(h);
  ASSERT_TRUE(ok) << "cannot set the time of " << path;
}

size_t openHandles() {
  DWORD count = 0;
  return GetProcessHandleCount(GetCurrentProcess(), &count) ? count : 0;
}

}  // namespace kstest
