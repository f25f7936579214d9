# Makes the Linux packages with cpack into a scratch directory and checks
# what a packager and a user would: the file names, that the package's
# architecture is the one its program was built for, the files and their
# owners, the manual page and change log compressed with gzip -9n, no path
# of the build machine in any file, and that the packaged program runs.
# Usage: cmake -DBUILD_DIR=... -DSCRATCH=... -DVERSION=1.1.0 -DSOURCE_DIR=...
#              [-DRUN_PREFIX="emulator words"] -P check_debian_package.cmake
find_program(DPKG_DEB dpkg-deb)
find_program(READELF readelf)
find_program(GZIP gzip)
if(NOT DPKG_DEB OR NOT READELF OR NOT GZIP)
  message("dpkg-deb, readelf or gzip not found: the Debian package is not checked")
  return()
endif()

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD_DIR}/CPackConfig.cmake -B ${SCRATCH}
  WORKING_DIRECTORY ${SCRATCH} RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed (${status}):\n${log}")
endif()

file(GLOB debs RELATIVE ${SCRATCH} ${SCRATCH}/*.deb)
file(GLOB tarballs RELATIVE ${SCRATCH} ${SCRATCH}/*.tar.gz)
if(NOT debs MATCHES "^tolve_${VERSION}_([a-z0-9]+)\\.deb$")
  message(FATAL_ERROR "cpack made \"${debs}\", not one tolve_${VERSION}_<architecture>.deb")
endif()
set(arch ${CMAKE_MATCH_1})
set(deb ${SCRATCH}/${debs})
if(NOT tarballs MATCHES "^tolve-${VERSION}-linux-[a-z0-9_]+\\.tar\\.gz$")
  message(FATAL_ERROR "cpack made \"${tarballs}\", not one tolve-${VERSION}-linux-<processor>.tar.gz")
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${DPKG_DEB} -f ${deb} Package Version Architecture Section Maintainer)
foreach(field "Package: tolve" "Version: ${VERSION}" "Architecture: ${arch}" "Section: math")
  if(NOT out MATCHES "(^|\n)${field}\n")
    message(FATAL_ERROR "the control file has no \"${field}\":\n${out}")
  endif()
endforeach()

# Every file and directory root's, and the files these.
run(${DPKG_DEB} -c ${deb})
set(files "")
string(REPLACE "\n" ";" entries "${out}")
foreach(entry IN LISTS entries)
  if(entry STREQUAL "")
    continue()
  endif()
  if(NOT entry MATCHES "^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--) root/root ")
    message(FATAL_ERROR "not root's, or not as Debian has it: ${entry}")
  endif()
  if(entry MATCHES "^-[^ ]+ .* \\./(.*)$")
    list(APPEND files ${CMAKE_MATCH_1})
  endif()
endforeach()
set(tree ${SCRATCH}/tree)
run(${DPKG_DEB} -x ${deb} ${tree})

# A statically linked program (no program interpreter) goes with lintian's
# override of the static link and depends on nothing; another depends on
# its shared libraries and needs no override.
run(${READELF} -lW ${tree}/usr/bin/tolve)
string(FIND "${out}" "Requesting program interpreter" interpreter)
run(${DPKG_DEB} -f ${deb} Depends)
string(STRIP "${out}" depends)
set(expected usr/bin/tolve usr/share/doc/tolve/changelog.gz usr/share/doc/tolve/copyright
             usr/share/man/man1/tolve.1.gz)
if(interpreter EQUAL -1)
  list(APPEND expected usr/share/lintian/overrides/tolve)
  if(NOT depends STREQUAL "")
    message(FATAL_ERROR "the program is linked statically, yet the package depends on ${depends}")
  endif()
elseif(NOT depends MATCHES "libc6")
  message(FATAL_ERROR "the program is linked dynamically, yet the package depends on \"${depends}\"")
endif()
list(SORT files)
list(SORT expected)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "the package holds\n  ${files}\nnot\n  ${expected}")
endif()

# The architecture is the program's: what the ELF header says it runs on.
set(machines
  "amd64=ELF64.*Advanced Micro Devices X86-64"
  "arm64=ELF64.*AArch64"
  "armhf=ELF32.*Machine: +ARM\n.*hard-float ABI"
  "i386=ELF32.*Intel 80386"
  "s390x=ELF64.*IBM S/390")
run(${READELF} -h ${tree}/usr/bin/tolve)
set(known OFF)
foreach(machine IN LISTS machines)
  string(REGEX REPLACE "=.*" "" name "${machine}")
  string(REGEX REPLACE "^[^=]*=" "" header "${machine}")
  if(name STREQUAL arch)
    set(known ON)
    if(NOT out MATCHES "${header}")
      message(FATAL_ERROR "Architecture ${arch}, but the program is\n${out}")
    endif()
  endif()
endforeach()
if(NOT known)
  message(FATAL_ERROR "Architecture ${arch}: not one of the hosts this project builds")
endif()

# gzip -9n: the magic, deflate, no file name, no time stamp, best compression.
foreach(compressed usr/share/man/man1/tolve.1.gz usr/share/doc/tolve/changelog.gz)
  file(READ ${tree}/${compressed} header HEX LIMIT 10)
  if(NOT header MATCHES "^1f8b08000000000002")
    message(FATAL_ERROR "${compressed} is not gzip -9n: its header is ${header}")
  endif()
endforeach()
run(${GZIP} -dc ${tree}/usr/share/man/man1/tolve.1.gz)
file(READ ${SOURCE_DIR}/doc/tolve.1 page)
if(NOT out STREQUAL page)
  message(FATAL_ERROR "usr/share/man/man1/tolve.1.gz is not doc/tolve.1")
endif()

# The change log's newest entry is this version; its lines fit 80 columns.
run(${GZIP} -dc ${tree}/usr/share/doc/tolve/changelog.gz)
set(changelog "${out}")
if(NOT changelog MATCHES "^tolve \\(${VERSION}\\) unstable; urgency=medium\n\n  \\* ")
  message(FATAL_ERROR "the change log does not begin with ${VERSION}'s entry:\n${changelog}")
endif()
if(NOT changelog MATCHES "\n -- [^\n]+ <[^\n]+>  [A-Z][a-z][a-z], [0-9][0-9] [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9] 00:00:00 \\+0000\n$")
  message(FATAL_ERROR "the change log does not end with a trailer line:\n${changelog}")
endif()
# Each trailer's weekday is its date's.
find_program(DATE date)
string(REGEX MATCHALL "\n -- [^\n]+  [A-Z][a-z][a-z], [^\n]+ 00:00:00" trailers "${changelog}")
foreach(trailer IN LISTS trailers)
  if(DATE AND trailer MATCHES "  ([A-Z][a-z][a-z]), ([^\n]+) 00:00:00$")
    set(named ${CMAKE_MATCH_1})
    set(day "${CMAKE_MATCH_2}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${DATE} -u -d "${day}" +%a
                    OUTPUT_VARIABLE weekday OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT weekday STREQUAL named)
      message(FATAL_ERROR "the change log dates ${day} a ${named}; it is a ${weekday}")
    endif()
  endif()
endforeach()
if(changelog MATCHES "[^\n]{81}")
  message(FATAL_ERROR "the change log has a line longer than 80 columns:\n${changelog}")
endif()
find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog)
if(DPKG_PARSECHANGELOG)
  file(WRITE ${SCRATCH}/changelog "${changelog}")
  run(${DPKG_PARSECHANGELOG} -l ${SCRATCH}/changelog --all --format rfc822)
  string(REGEX MATCHALL "\nVersion: [^\n]+" parsed "\n${out}")
  string(REPLACE "\nVersion: " "" parsed "${parsed}")
  file(STRINGS ${SOURCE_DIR}/CHANGELOG.md headings REGEX "^## ")
  string(REGEX REPLACE "## ([0-9.]+) - [0-9-]+" "\\1" versions "${headings}")
  if(NOT parsed STREQUAL versions)
    message(FATAL_ERROR "dpkg-parsechangelog reads the versions ${parsed}, CHANGELOG.md has ${versions}")
  endif()
endif()

# The copyright file in the machine-readable form, with the licence.
file(READ ${tree}/usr/share/doc/tolve/copyright copyright)
if(NOT copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
   OR NOT copyright MATCHES "\nFiles: \\*\nCopyright: [0-9-]+ the tolve authors\nLicense: Expat\n Permission is hereby granted")
  message(FATAL_ERROR "usr/share/doc/tolve/copyright:\n${copyright}")
endif()

# No path of the machine that built it, in any file.
file(GLOB_RECURSE packaged ${tree}/*)
foreach(file IN LISTS packaged)
  file(STRINGS ${file} texts)
  foreach(path ${SOURCE_DIR} ${BUILD_DIR})
    string(FIND "${texts}" "${path}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${file} names ${path}")
    endif()
  endforeach()
endforeach()

# The packaged program runs: six unit circles in a scratch directory.
set(run ${SCRATCH}/run)
file(MAKE_DIRECTORY ${run})
file(WRITE ${run}/tolve.in "6 1 1 1 1 1 1")
separate_arguments(prefix UNIX_COMMAND "${RUN_PREFIX}")
execute_process(COMMAND ${prefix} ${tree}/usr/bin/tolve WORKING_DIRECTORY ${run} RESULT_VARIABLE status)
file(READ ${run}/tolve.out line HEX)
if(NOT status EQUAL 0 OR NOT line STREQUAL "312e30300d0a")
  message(FATAL_ERROR "the packaged tolve exited with ${status} and wrote ${line}")
endif()

# The tarball: the install's tree under one folder of its own name.
string(REGEX REPLACE "\\.tar\\.gz$" "" top "${tarballs}")
run(${CMAKE_COMMAND} -E tar tzf ${SCRATCH}/${tarballs})
foreach(file bin/tolve share/man/man1/tolve.1 share/doc/tolve/LICENSE share/doc/tolve/CHANGELOG.md)
  if(NOT out MATCHES "(^|\n)${top}/${file}\n")
    message(FATAL_ERROR "${tarballs} has no ${top}/${file}:\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
