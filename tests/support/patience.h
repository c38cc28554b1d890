// How long a test may wait for a thread or a file. Every wait in the suites states the time its
// step takes on a quiet machine and asks here for the time it may take on this one: three times
// as long anywhere (CI and developers' machines share their cores with other work), five and ten
// times that in the AddressSanitizer and ThreadSanitizer builds, whose code runs 5 to 20 times
// slower, and KS_TEST_PATIENCE times that again on a slow machine. A wait ends as soon as what it
// waits for happens, so patience costs nothing when all is well; one that runs out is a failure,
// so it must never run out because the machine is slow. No test asserts how fast anything happened.
#pragma once

#include <chrono>
#include <cstdlib>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KS_PATIENCE_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define KS_PATIENCE_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KS_PATIENCE_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define KS_PATIENCE_TSAN 1
#endif

namespace kstest {

// How many times longer than on a quiet machine a step may take in this build on this machine.
inline double patienceFactor() {
#if defined(KS_PATIENCE_TSAN)
  constexpr double kBuild = 30.0;
#elif defined(KS_PATIENCE_ASAN)
  constexpr double kBuild = 15.0;
#else
  constexpr double kBuild = 3.0;
#endif
  static const double machine = [] {
    const char* text = std::getenv("KS_TEST_PATIENCE");
    const double value = text != nullptr ? std::atof(text) : 0.0;
    return value >= 1.0 ? value : 1.0;  // never less patient than a quiet machine asks for
  }();
  return kBuild * machine;
}

// The time a step that takes `quiet` on a quiet machine may take here.
template <class Rep, class Period>
std::chrono::milliseconds patience(std::chrono::duration<Rep, Period> quiet) {
  const double ms = std::chrono::duration<double, std::milli>(quiet).count() * patienceFactor();
  return std::chrono::milliseconds(static_cast<long long>(ms + 0.5));
}

// Polls `done` until it holds or patience(quiet) is up; answers the last check.
template <class Done, class Rep, class Period>
bool eventually(Done&& done, std::chrono::duration<Rep, Period> quiet,
                std::chrono::milliseconds poll = std::chrono::milliseconds(10)) {
  const auto end = std::chrono::steady_clock::now() + patience(quiet);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(poll);
  }
}

}  // namespace kstest
