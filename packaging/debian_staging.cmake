# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the tree it is about to pack,
# once for each generator. For the Debian package it makes the tree
# Debian's, as policy asks of a native package:
#   usr/bin/tolve                        the program linked against the
#                                        shared libraries
#   usr/share/man/man1/tolve.1.gz        the manual page, gzip -9n
#   usr/share/doc/tolve/copyright        the licence, machine-readable
#   usr/share/doc/tolve/changelog.gz     CHANGELOG.md as a Debian change log
# in place of the static program, the notice of the libraries it holds,
# the plain manual page, LICENSE and CHANGELOG.md. The tarball keeps the
# tree as the install made it.
#
# In both, the program file goes without its symbols and the sections that
# only say which compiler made it (.comment, .note), as Debian's own
# packages do.
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(program ${root}/${CPACK_TOLVE_BIN_DIR}/tolve)
set(doc ${root}/${CPACK_TOLVE_DOC_DIR})
if(CPACK_GENERATOR STREQUAL "DEB")
  file(REMOVE ${program} ${doc}/LINKED-LIBRARIES)
  file(COPY_FILE ${CPACK_TOLVE_DEBIAN_PROGRAM} ${program})
  file(CHMOD ${program} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
endif()
if(CPACK_TOLVE_STRIP)
  execute_process(COMMAND ${CPACK_TOLVE_STRIP} --remove-section=.comment --remove-section=.note ${program}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CPACK_TOLVE_STRIP} on the program failed (${status})")
  endif()
endif()
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

find_program(GZIP gzip REQUIRED)
# gzip -9n: the best compression, and no name or time in the header, so
# the same file always gives the same bytes.
function(tolve_gzip from to)
  execute_process(COMMAND ${GZIP} -9n -c ${from} OUTPUT_FILE ${to} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${from} failed (${status})")
  endif()
  file(CHMOD ${to} PERMISSIONS ${readable})
endfunction()

# The weekday of a date, for the change log's trailer lines.
function(tolve_weekday year month day out)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR weekday "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
  set(names Sun Mon Tue Wed Thu Fri Sat)
  list(GET names ${weekday} name)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# CHANGELOG.md in Debian's form, one entry per "## [<version>] - <date>"
# (the Unreleased section, before the first, has none):
#   ### Added         ->    * Added:
#   - an entry        ->      - an entry
#     its next line   ->        its next line
# The lines stay as CHANGELOG.md wraps them, 72 columns at most, so that
# they stay within Debian's 80.
function(tolve_debian_changelog markdown out)
  file(STRINGS ${markdown} lines)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(text "")
  set(trailer "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## \\[([0-9]+\\.[0-9]+\\.[0-9]+)\\] - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
      set(version ${CMAKE_MATCH_1})
      set(year ${CMAKE_MATCH_2})
      math(EXPR month "${CMAKE_MATCH_3}")
      math(EXPR day "${CMAKE_MATCH_4}")
      tolve_weekday(${year} ${month} ${day} weekday)
      math(EXPR index "${month} - 1")
      list(GET months ${index} month_name)
      string(APPEND text "${trailer}tolve (${version}) unstable; urgency=medium\n\n")
      set(trailer "\n -- ${CPACK_PACKAGE_CONTACT}  ${weekday}, ${CMAKE_MATCH_4} ${month_name} ${year} 00:00:00 +0000\n\n")
    elseif(trailer STREQUAL "" OR line STREQUAL "")
      # Before the first version (the Unreleased section too), and the
      # blank lines between entries.
    elseif(line MATCHES "^### (.+)$")
      string(APPEND text "  * ${CMAKE_MATCH_1}:\n")
    elseif(line MATCHES "^- (.+)$")
      string(APPEND text "    - ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  ([^ ].*)$")
      string(APPEND text "      ${CMAKE_MATCH_1}\n")
    else()
      message(FATAL_ERROR "${markdown}: a line that is no heading, entry or continuation: \"${line}\"")
    endif()
  endforeach()
  if(trailer STREQUAL "")
    message(FATAL_ERROR "${markdown} has no \"## [<version>] - <date>\" section")
  endif()
  string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
  string(APPEND text "${trailer}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The manual page.
set(page ${root}/${CPACK_TOLVE_MAN_DIR}/man1/tolve.1)
tolve_gzip(${page} ${page}.gz)
file(REMOVE ${page})

# The copyright file, with the licence's text from LICENSE, and the years
# from the first release to the last, as CHANGELOG.md dates them.
file(STRINGS ${CPACK_TOLVE_SOURCE_DIR}/CHANGELOG.md dates REGEX "^## \\[[0-9.]+\\] - [0-9][0-9][0-9][0-9]-")
list(GET dates 0 newest)
list(GET dates -1 oldest)
string(REGEX REPLACE "^## \\[[0-9.]+\\] - ([0-9]+)-.*" "\\1" newest "${newest}")
string(REGEX REPLACE "^## \\[[0-9.]+\\] - ([0-9]+)-.*" "\\1" oldest "${oldest}")
if(newest STREQUAL oldest)
  set(years ${newest})
else()
  set(years ${oldest}-${newest})
endif()
file(READ ${CPACK_TOLVE_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^MIT License\n\nCopyright [^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
file(WRITE ${doc}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tolve

Files: *
Copyright: ${years} the tolve authors
License: Expat
 ${licence}
")
file(CHMOD ${doc}/copyright PERMISSIONS ${readable})
file(REMOVE ${doc}/LICENSE)

# The change log.
tolve_debian_changelog(${CPACK_TOLVE_SOURCE_DIR}/CHANGELOG.md changelog)
file(WRITE ${doc}/changelog "${changelog}")
tolve_gzip(${doc}/changelog ${doc}/changelog.gz)
file(REMOVE ${doc}/changelog ${doc}/CHANGELOG.md)
