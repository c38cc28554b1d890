// A replaced global allocator that counts this thread's operator new calls while counting is on,
// so a benchmark or test can see what the render thread asks of the heap (another thread, such as
// the slice watcher, does not count). It defines the replacement: include it in exactly one source
// file of a program. Under a sanitizer, which owns the allocator, nothing is replaced and
// KS_COUNTS_ALLOCATIONS is 0.
#pragma once

#include <cstdlib>
#include <new>

namespace kshost {
inline thread_local bool countingAllocations = false;
inline thread_local long allocationCount = 0;
}  // namespace kshost

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KS_COUNTS_ALLOCATIONS 0
#else
#define KS_COUNTS_ALLOCATIONS 1

// GCC pairs the inlined replacement new with free() and warns of a mismatch that is not one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (kshost::countingAllocations) ++kshost::allocationCount;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
