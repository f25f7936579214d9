# Installs the build into a scratch prefix and checks what arrives there.
# Usage: cmake -DBUILD_DIR=... -DPREFIX=... -DPROGRAM=bin/tolve
#              -DDOCUMENTS="share/man/man1/tolve.1;..." [-DRUN_PREFIX="emulator words"]
#              -P check_install.cmake
# PROGRAM and DOCUMENTS are where the install puts them, under PREFIX.
file(REMOVE_RECURSE ${PREFIX})
execute_process(
  COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --component Unspecified
  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${log}")
endif()

set(program ${PREFIX}/${PROGRAM})
if(NOT EXISTS ${program} OR IS_DIRECTORY ${program})
  message(FATAL_ERROR "no program at ${program}:\n${log}")
endif()
foreach(document IN LISTS DOCUMENTS)
  if(NOT EXISTS ${PREFIX}/${document})
    message(FATAL_ERROR "no ${document} under ${PREFIX}:\n${log}")
  endif()
endforeach()

# The installed program runs: six unit circles in a scratch directory.
set(run ${PREFIX}/run)
file(MAKE_DIRECTORY ${run})
file(WRITE ${run}/tolve.in "6 1 1 1 1 1 1")
# A cross build's program runs behind its emulator (RUN_PREFIX).
separate_arguments(prefix UNIX_COMMAND "${RUN_PREFIX}")
execute_process(COMMAND ${prefix} ${program} WORKING_DIRECTORY ${run} RESULT_VARIABLE status)
file(READ ${run}/tolve.out line HEX)
if(NOT status EQUAL 0 OR NOT line STREQUAL "312e30300d0a")
  message(FATAL_ERROR "the installed tolve exited with ${status} and wrote ${line}")
endif()
file(REMOVE_RECURSE ${PREFIX})
