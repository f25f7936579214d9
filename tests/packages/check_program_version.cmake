# The program file holds its version as plain text, once: what
# `strings tolve | grep 'tolve version'` prints.
# Usage: cmake -DPROGRAM=path -DVERSION=1.1.0 -P check_program_version.cmake
file(STRINGS ${PROGRAM} found REGEX "tolve version")
if(NOT found STREQUAL "tolve version ${VERSION}")
  message(FATAL_ERROR "${PROGRAM} holds \"${found}\", not \"tolve version ${VERSION}\"")
endif()
