# Installs the build into a scratch prefix and checks what arrives there,
# then that the uninstall takes it all away again, and only that.
# Usage: cmake -DBUILD_DIR=... -DPREFIX=... -DPROGRAM=bin/tolve
#              -DDOCUMENTS="share/man/man1/tolve.1;..." [-DRUN_PREFIX="emulator words"]
#              [-DUNINSTALL=.../uninstall.cmake] -P check_install.cmake
# PROGRAM and DOCUMENTS are where the install puts them, under PREFIX.
# The install runs as a component of its own, whose manifest and record of
# folders (install_manifest_Unspecified.txt, install_folders_Unspecified.txt)
# leave a real install's alone.
set(manifest ${BUILD_DIR}/install_manifest_Unspecified.txt)
set(folders ${BUILD_DIR}/install_folders_Unspecified.txt)
file(REMOVE_RECURSE "${PREFIX}" "${PREFIX}-run")
file(REMOVE ${manifest} ${folders})

function(install_into prefix)
  execute_process(
    COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component Unspecified
    RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${status}):\n${log}")
  endif()
  set(program "${prefix}/${PROGRAM}")
  if(NOT EXISTS "${program}" OR IS_DIRECTORY "${program}")
    message(FATAL_ERROR "no program at ${program}:\n${log}")
  endif()
  foreach(document IN LISTS DOCUMENTS)
    if(NOT EXISTS "${prefix}/${document}")
      message(FATAL_ERROR "no ${document} under ${prefix}:\n${log}")
    endif()
  endforeach()
endfunction()

function(uninstall)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -DFOLDERS=${folders} -P ${UNINSTALL}
    RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the uninstall failed (${status}):\n${log}")
  endif()
endfunction()

install_into("${PREFIX}")

# The installed program runs: six unit circles in a scratch directory.
set(run "${PREFIX}-run")
file(MAKE_DIRECTORY "${run}")
file(WRITE "${run}/tolve.in" "6 1 1 1 1 1 1")
# A cross build's program runs behind its emulator (RUN_PREFIX).
separate_arguments(prefix_words UNIX_COMMAND "${RUN_PREFIX}")
execute_process(COMMAND ${prefix_words} "${PREFIX}/${PROGRAM}" WORKING_DIRECTORY "${run}" RESULT_VARIABLE status)
file(READ "${run}/tolve.out" line HEX)
if(NOT status EQUAL 0 OR NOT line STREQUAL "312e30300d0a")
  message(FATAL_ERROR "the installed tolve exited with ${status} and wrote ${line}")
endif()
file(REMOVE_RECURSE "${run}")

if(UNINSTALL)
  # The install made the prefix and every folder in it: the uninstall
  # leaves nothing.
  uninstall()
  if(EXISTS "${PREFIX}")
    file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE "${PREFIX}" "${PREFIX}/*")
    message(FATAL_ERROR "the uninstall left ${PREFIX} behind, with: ${left}")
  endif()
  # Into a prefix with a share/ of its own (mode 700, a file in it), the
  # install made only what share/ did not have: share/ stays as it was,
  # with its file, and the rest goes.
  file(MAKE_DIRECTORY "${PREFIX}/share")
  file(WRITE "${PREFIX}/share/theirs" "not tolve's\n")
  file(CHMOD "${PREFIX}/share" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  install_into("${PREFIX}")
  uninstall()
  file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE "${PREFIX}" "${PREFIX}/*")
  execute_process(COMMAND stat -c %a "${PREFIX}/share" OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT left STREQUAL "share;share/theirs" OR NOT mode STREQUAL "700")
    message(FATAL_ERROR "the uninstall left \"${left}\" (share/ of mode ${mode}), not share/theirs in share/ of 700")
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
