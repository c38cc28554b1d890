#include "slices/files.h"

namespace fx {
namespace detail {

bool readOpenFile(std::FILE* file, size_t sizeHint, size_t limit, std::string& bytes,
                  const CancelCheck& cancelled) {
  constexpr size_t kChunk = 64 * 1024;
  const size_t start = bytes.size();
  // The size is only a hint (the file may grow while it is read); the limit is checked on what
  // actually arrives.
  if (sizeHint > 0 && sizeHint <= limit) bytes.reserve(start + sizeHint + kChunk);
  for (;;) {
    if (cancelled && cancelled()) break;
    const size_t have = bytes.size();
    bytes.resize(have + kChunk);
    const size_t got = std::fread(&bytes[have], 1, kChunk, file);
    bytes.resize(have + got);
    if (bytes.size() - start > limit) break;
    if (got < kChunk) {
      if (std::ferror(file)) break;
      return true;
    }
  }
  bytes.resize(start);
  return false;
}

}  // namespace detail
}  // namespace fx
