# Read by ctest after the discovered tests are known: the unload cycles run without the thread
# sanitizer's lock-order checker (see CMakeLists.txt).
set_tests_properties(UnloadCycles.FiftyLoadUseUnloadCyclesLeaveNothingRunning PROPERTIES
  ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:detect_deadlocks=0")
