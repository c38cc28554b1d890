/*
 * Reads the process's own figures from /proc, giving 0 when a file or folder there cannot be
 * opened.
 */
#include <dirent.h>
#include <unistd.h>

#include <cstdio>

#include "robust_support.h"

namespace ksrobust {

int threadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  int n = 0;
  while (const dirent* entry = readdir(tasks)) n += entry->d_name[0] != '.' ? 1 : 0;
  closedir(tasks);
  return n;
}

size_t residentBytes() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long size = 0, resident = 0;
  const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
  std::fclose(statm);
  // The second field counts resident pages, not bytes: 2560 pages of 4096 bytes are 10 MiB.
  return read == 2 ? static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace ksrobust
