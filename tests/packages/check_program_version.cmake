# The program file holds its version as plain text: what
# `strings tolve | grep 'tolve version'` prints (a build with debugging
# information may hold a second copy).
# Usage: cmake -DPROGRAM=path -DVERSION=1.1.0 -P check_program_version.cmake
file(STRINGS ${PROGRAM} found REGEX "tolve version")
list(REMOVE_DUPLICATES found)
if(NOT found STREQUAL "tolve version ${VERSION}")
  message(FATAL_ERROR "${PROGRAM} holds \"${found}\", not \"tolve version ${VERSION}\"")
endif()
