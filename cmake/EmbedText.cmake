# cmake -DOUT=file.cpp -DHEADER=include -DPAIRS="symbol=path;..." -P EmbedText.cmake
# Writes a C++ source defining each symbol as the text of its file, byte for byte, so the library
# carries the text and reads no file at run time.
set(text "// Generated from the files named below; edit those instead.\n#include \"${HEADER}\"\n")
foreach(pair IN LISTS PAIRS)
  string(FIND "${pair}" "=" eq)
  string(SUBSTRING "${pair}" 0 ${eq} symbol)
  math(EXPR from "${eq} + 1")
  string(SUBSTRING "${pair}" ${from} -1 path)
  file(READ "${path}" body)
  string(FIND "${body}" ")glsl\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${path} holds the raw-string delimiter )glsl\"")
  endif()
  get_filename_component(name "${path}" NAME)
  string(APPEND text "\n// ${name}\nconst char* const ${symbol} = R\"glsl(${body})glsl\";\n")
endforeach()
# Rewritten only when it changes, so an unchanged shader rebuilds nothing.
file(WRITE "${OUT}.new" "${text}")
configure_file("${OUT}.new" "${OUT}" COPYONLY)
file(REMOVE "${OUT}.new")
