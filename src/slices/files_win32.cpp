#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <fcntl.h>
#include <io.h>
#include <wchar.h>

#include "slices/files.h"

namespace fx {

std::wstring toWide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
  return wide;
}

std::string toUtf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], n,
                      nullptr, nullptr);
  return utf8;
}

std::string documentsFolder() {
  std::string result;
  PWSTR known = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &known)) &&
      known != nullptr) {
    result = toUtf8(known);
  }
  // The system's string is ours to free even when the call failed.
  CoTaskMemFree(known);
  if (!result.empty()) return result;

  wchar_t profile[1024];
  const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", profile, 1024);
  if (n >= 1 && n <= 1023) return joinPath(toUtf8(std::wstring(profile, n)), "Documents");
  return std::string();
}

std::string joinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (a.back() == '/' || a.back() == '\\') return a + b;
  return a + "\\" + b;
}

FileStamp fileStamp(const std::string& path) {
  if (path.empty()) return {};
  const std::wstring wide = toWide(path);
  FileStamp stamp;
  // Opened for no access at all and sharing everything, so that a save in progress never fails
  // because of it; only the file's identity and change time need a handle.
  const HANDLE handle = CreateFileW(wide.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    if (known) {
      const int64_t t = static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                             info.ftLastWriteTime.dwLowDateTime);
      stamp.writeTime = t == 0 ? 1 : t;
      stamp.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
      stamp.volume = info.dwVolumeSerialNumber;
      stamp.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
      FILE_BASIC_INFO basic;
      if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        stamp.changeTime = basic.ChangeTime.QuadPart;
      }
    }
    CloseHandle(handle);
    if (known) return stamp;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return {};
  const int64_t t = static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                         data.ftLastWriteTime.dwLowDateTime);
  stamp.writeTime = t == 0 ? 1 : t;
  stamp.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return stamp;
}

int64_t fileWriteTime(const std::string& path) {
  if (path.empty()) return 0;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(toWide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  const int64_t t = static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                         data.ftLastWriteTime.dwLowDateTime);
  return t == 0 ? 1 : t;
}

namespace {

// Size and last-write time of an open file, to see whether it changed while it was read.
bool fileState(HANDLE handle, BY_HANDLE_FILE_INFORMATION& state) {
  return GetFileInformationByHandle(handle, &state) != 0;
}

bool sameState(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
         a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime &&
         a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime;
}

}  // namespace

bool readWholeFile(const std::string& path, size_t limit, std::string& bytes,
                   const CancelCheck& cancelled) {
  if (path.empty()) return false;
  // Shared for writing and deleting as well: the host may save over the file, or replace or
  // remove it, while the watcher reads it; the watcher must never make that fail.
  const HANDLE handle = CreateFileW(toWide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // Only files on disk: a pipe or a device named as a preset must not hold the watcher.
  BY_HANDLE_FILE_INFORMATION before;
  if (GetFileType(handle) != FILE_TYPE_DISK || !fileState(handle, before)) {
    CloseHandle(handle);
    return false;
  }
  const uint64_t size = (static_cast<uint64_t>(before.nFileSizeHigh) << 32) | before.nFileSizeLow;
  // Refused by its size alone; a file that grows past the limit while read is caught below.
  if (size > limit) {
    CloseHandle(handle);
    return false;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return false;
  }
  detail::FileHandle file(_fdopen(fd, "rb"));
  if (file == nullptr) {
    _close(fd);
    return false;
  }
  const size_t hint = static_cast<size_t>(size);
  const size_t start = bytes.size();
  if (!detail::readOpenFile(file.get(), hint, limit, bytes, cancelled)) return false;
  // A file written while it was read may hold pieces of two versions: no answer this time.
  BY_HANDLE_FILE_INFORMATION after;
  const bool unchanged = fileState(handle, after) && sameState(before, after) && bytes.size() - start == size;
  if (!unchanged) bytes.resize(start);
  return unchanged;
}

std::vector<std::string> listFiles(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(toWide(joinPath(folder, "*")).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  const std::string suffix = asciiLower(extension);
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    std::string name = toUtf8(data.cFileName);
    if (endsWithLower(name, suffix)) names.push_back(std::move(name));
  } while (names.size() < kListLimit && FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

}  // namespace fx
