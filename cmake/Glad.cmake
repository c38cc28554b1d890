# Generates the OpenGL 4.1 core loader with Debian's glad 2 generator into the build tree at
# configure time, so no generated code is kept in the repository.
find_program(GLAD_EXECUTABLE glad)
if(NOT GLAD_EXECUTABLE)
  message(FATAL_ERROR "The GL loader generator 'glad' was not found. Install Debian's python3-glad "
                      "(scripts/deps does it) and configure again.")
endif()

set(KS_GLAD_DIR "${CMAKE_BINARY_DIR}/glad")
if(NOT EXISTS "${KS_GLAD_DIR}/src/gl.c")
  execute_process(
    COMMAND "${GLAD_EXECUTABLE}" --quiet --reproducible --api gl:core=4.1 --out-path "${KS_GLAD_DIR}" c
    RESULT_VARIABLE glad_result OUTPUT_VARIABLE glad_output ERROR_VARIABLE glad_output)
  if(NOT glad_result EQUAL 0 OR NOT EXISTS "${KS_GLAD_DIR}/src/gl.c")
    message(FATAL_ERROR "glad failed to generate the GL 4.1 core loader:\n${glad_output}")
  endif()
endif()

add_library(ks_glad STATIC "${KS_GLAD_DIR}/src/gl.c")
target_include_directories(ks_glad SYSTEM PUBLIC "${KS_GLAD_DIR}/include")
