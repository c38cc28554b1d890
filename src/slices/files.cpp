#include "slices/files.h"

#include <cstring>

namespace fx {

uint64_t contentHash(const std::string& bytes) {
  // FNV-1a over 8 bytes at a time: fast enough next to the parse it may spare.
  uint64_t h = 14695981039346656037ull;
  const size_t n = bytes.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    h = (h ^ word) * 1099511628211ull;
  }
  for (; i < n; ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
  return (h ^ n) * 1099511628211ull;
}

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
