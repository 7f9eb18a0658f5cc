# Writes a C++ source that holds one text file as it is, for the window to use at run time:
#
#   cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DHEADER=path/of/the/header.hpp -DFUNCTION=NAME
#         -P embed_script.cmake
#
# The source defines `std::string_view quenvo::shell::NAME()` (declared in HEADER) answering the
# file's bytes. The bytes are written as numbers, so no text in the file can end a literal early.
# The source is written through a temporary file, so an interrupted build leaves none half done.
foreach(name INPUT OUTPUT HEADER FUNCTION)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "embed_script.cmake: ${name} is not given")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "embed_script.cmake: ${INPUT} is empty")
endif()
# Twenty bytes (forty hex digits) to a line.
set(bytes "")
set(at 0)
while(at LESS digits)
  string(SUBSTRING "${hex}" ${at} 40 line)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," line "${line}")
  string(APPEND bytes "    ${line}\n")
  math(EXPR at "${at} + 40")
endwhile()
get_filename_component(input_name "${INPUT}" NAME)

file(WRITE "${OUTPUT}.tmp" "// Generated from ${input_name} by embed_script.cmake; not to be edited.
#include \"${HEADER}\"

namespace quenvo::shell {
namespace {

const unsigned char TEXT[] = {
${bytes}};

}  // namespace

std::string_view ${FUNCTION}() { return {reinterpret_cast<const char*>(TEXT), sizeof TEXT}; }

}  // namespace quenvo::shell
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
