# Generates the OpenGL 4.1 core loader with Debian's glad 2 generator into the build tree at
# configure time, so no generated code is kept in the repository. Core functions only: nothing
# here draws with an extension, and every extension entry would be one more lookup per process.
find_program(GLAD_EXECUTABLE glad)
if(NOT GLAD_EXECUTABLE)
  message(FATAL_ERROR "The GL loader generator 'glad' was not found. Install Debian's python3-glad "
                      "(scripts/deps does it) and configure again.")
endif()

set(KS_GLAD_DIR "${CMAKE_BINARY_DIR}/glad")
set(KS_GLAD_ARGS --quiet --reproducible --api gl:core=4.1 --extensions= --out-path "${KS_GLAD_DIR}" c)
# The stamp keeps the arguments of the last generation, so changing them regenerates.
set(KS_GLAD_STAMP "${KS_GLAD_DIR}/arguments.txt")
string(REPLACE ";" " " ks_glad_args_text "${KS_GLAD_ARGS}")
set(ks_glad_old_args "")
if(EXISTS "${KS_GLAD_STAMP}")
  file(READ "${KS_GLAD_STAMP}" ks_glad_old_args)
endif()
if(NOT EXISTS "${KS_GLAD_DIR}/src/gl.c" OR NOT ks_glad_old_args STREQUAL ks_glad_args_text)
  file(REMOVE_RECURSE "${KS_GLAD_DIR}")
  execute_process(
    COMMAND "${GLAD_EXECUTABLE}" ${KS_GLAD_ARGS}
    RESULT_VARIABLE glad_result OUTPUT_VARIABLE glad_output ERROR_VARIABLE glad_output)
  if(NOT glad_result EQUAL 0 OR NOT EXISTS "${KS_GLAD_DIR}/src/gl.c")
    message(FATAL_ERROR "glad failed to generate the GL 4.1 core loader:\n${glad_output}")
  endif()
  file(WRITE "${KS_GLAD_STAMP}" "${ks_glad_args_text}")
endif()

add_library(ks_glad STATIC "${KS_GLAD_DIR}/src/gl.c")
target_include_directories(ks_glad SYSTEM PUBLIC "${KS_GLAD_DIR}/include")
