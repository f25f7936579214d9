# Read by cpack for each generator, before it installs and packs
# (CPACK_PROJECT_CONFIG_FILE).
#
# The same commit packs to the same bytes, in any directory and at any
# time: every time stamp in a package is SOURCE_DATE_EPOCH, which, when the
# environment does not set it, is the time of the last commit (and with no
# git history, the date of the newest version in CHANGELOG.md).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "")
  find_program(TOLVE_GIT git)
  if(TOLVE_GIT AND EXISTS ${CPACK_TOLVE_SOURCE_DIR}/.git)
    execute_process(COMMAND ${TOLVE_GIT} -C ${CPACK_TOLVE_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      set(epoch "")
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    file(STRINGS ${CPACK_TOLVE_SOURCE_DIR}/CHANGELOG.md dates
         REGEX "^## \\[[0-9.]+\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
    list(GET dates 0 newest)
    string(REGEX REPLACE ".* - " "" newest "${newest}")
    string(TIMESTAMP now "%s" UTC)
    # CMake turns a date into seconds only through a file's time.
    set(stamp ${CPACK_PACKAGE_DIRECTORY}/tolve-source-date)
    file(TOUCH ${stamp})
    execute_process(COMMAND touch -d "${newest} 00:00:00 UTC" ${stamp})
    file(TIMESTAMP ${stamp} epoch "%s" UTC)
    file(REMOVE ${stamp})
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

# The Debian package's Depends: the shared libraries of its program, as
# dpkg-shlibdeps finds them for the package's architecture (in a cross
# build among the cross toolchain's libraries, whose shlibs name the
# architecture, which a Depends field does not, or a package of their own,
# libgcc-s1-arm64-cross for the architecture's libgcc-s1).
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(TOLVE_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT TOLVE_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps not found (Debian: dpkg-dev): the package's Depends cannot be made")
  endif()
  set(work ${CPACK_PACKAGE_DIRECTORY}/tolve-shlibdeps)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work}/debian)
  file(WRITE ${work}/debian/control "Source: tolve\n\nPackage: tolve\nArchitecture: any\n")
  set(directories "")
  foreach(directory IN LISTS CPACK_TOLVE_LIBRARY_DIRS)
    list(APPEND directories -l${directory})
  endforeach()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${CPACK_TOLVE_DEBIAN_ARCH}
            ${TOLVE_DPKG_SHLIBDEPS} -O ${directories} ${CPACK_TOLVE_DEBIAN_PROGRAM}
    WORKING_DIRECTORY ${work} OUTPUT_VARIABLE substvars ERROR_VARIABLE errors RESULT_VARIABLE status)
  file(REMOVE_RECURSE ${work})
  if(NOT status EQUAL 0 OR NOT substvars MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps on ${CPACK_TOLVE_DEBIAN_PROGRAM} failed (${status}):\n${substvars}${errors}")
  endif()
  string(REGEX REPLACE ":${CPACK_TOLVE_DEBIAN_ARCH}( |,|$)" "\\1" depends "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "-${CPACK_TOLVE_DEBIAN_ARCH}-cross( |,|$)" "\\1" depends "${depends}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
endif()
