/*
 * Path and folder helpers common to both systems, built on the file functions that each platform
 * implements. They report failure as a sentence in reason, with the cause taken from errno.
 */
#include <cerrno>
#include <cstring>

#include "console.h"

namespace tools {

std::string systemReason(int errorNumber) { return std::strerror(errorNumber); }

std::string parentFolder(const std::string& path) {
#ifdef _WIN32
  const size_t slash = path.find_last_of("\\/");
#else
  const size_t slash = path.rfind('/');
#endif
  if (slash == std::string::npos) return std::string();
  // A slash in first place is the root itself, so the parent of /a is / and not the empty text.
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

bool makeFolders(const std::string& folder, std::vector<std::string>& made, std::string& reason) {
  if (folder.empty() || isDirectory(folder)) return true;
  const std::string parent = parentFolder(folder);
  // Missing parents are made first; the comparison ends the climb at a root, which is its own
  // parent.
  if (!parent.empty() && parent != folder && !makeFolders(parent, made, reason)) return false;
  if (makeFolder(folder)) {
    made.push_back(folder);
    return true;
  }
  // Saved at once, because the isFile call below may change errno.
  const int code = errno;
  reason = "cannot create the folder " + folder + ": " +
           (isFile(folder) ? std::string("a file of that name is in the way") : systemReason(code));
  return false;
}

bool canWrite(const std::string& file, std::string& reason) {
  const bool existed = isFile(file);
  std::FILE* f = openFile(file, existed ? "r+b" : "wb");
  if (f == nullptr) {
    const int code = errno;
    reason = "cannot write " + file + ": " + (isDirectory(file) ? std::string("it is a folder") : systemReason(code));
    return false;
  }
  std::fclose(f);
  // Only a file this check created is removed.
  if (!existed) removeFile(file);
  return true;
}

}  // namespace tools
