// Counts the calls made through one of the GL loader's function pointers while in scope, so a
// test can see how often the code under test asked GL for something.
#pragma once

#include <glad/gl.h>

#include <type_traits>

template <auto& Slot, typename Fn = std::remove_reference_t<decltype(Slot)>>
class GlCallCount;

template <auto& Slot, typename R, typename... Args>
class GlCallCount<Slot, R(GLAD_API_PTR*)(Args...)> {
 public:
  GlCallCount() {
    calls = 0;
    original = Slot;
    Slot = &counted;
  }
  ~GlCallCount() { Slot = original; }
  GlCallCount(const GlCallCount&) = delete;
  GlCallCount& operator=(const GlCallCount&) = delete;

  int count() const { return calls; }

 private:
  static R GLAD_API_PTR counted(Args... args) {
    ++calls;
    return original(args...);
  }

  static inline R(GLAD_API_PTR* original)(Args...) = nullptr;
  static inline int calls = 0;
};
