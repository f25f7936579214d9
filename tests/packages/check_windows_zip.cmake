# Makes the Windows zip with cpack into a scratch directory, unpacks it and
# checks what a Windows user meets: one folder of the zip's name with the
# program and its texts, every text plain ASCII (bytes 9, 10, 13 and 32 to
# 126) with CR LF line ends, as Notepad and the console's type show them,
# and the manual page's Windows text.
# Usage: cmake -DBUILD_DIR=... -DSCRATCH=... -DVERSION=1.1.0 -DTEXTS="README.txt;..."
#              -P check_windows_zip.cmake
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/unpacked)
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD_DIR}/CPackConfig.cmake -B ${SCRATCH}
  WORKING_DIRECTORY ${SCRATCH} RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed (${status}):\n${log}")
endif()
set(top tolve-${VERSION}-windows-x86_64)
if(NOT EXISTS ${SCRATCH}/${top}.zip)
  file(GLOB made RELATIVE ${SCRATCH} ${SCRATCH}/*.zip)
  message(FATAL_ERROR "cpack made \"${made}\", not ${top}.zip")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${SCRATCH}/${top}.zip
  WORKING_DIRECTORY ${SCRATCH}/unpacked RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${top}.zip does not unpack (${status})")
endif()

file(GLOB_RECURSE files RELATIVE ${SCRATCH}/unpacked ${SCRATCH}/unpacked/*)
set(expected ${top}/tolve.exe)
foreach(text IN LISTS TEXTS)
  list(APPEND expected ${top}/${text})
endforeach()
list(SORT files)
list(SORT expected)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "${top}.zip holds\n  ${files}\nnot\n  ${expected}")
endif()

set(folder ${SCRATCH}/unpacked/${top})
file(READ ${folder}/tolve.exe start HEX LIMIT 2)
file(STRINGS ${folder}/tolve.exe version REGEX "tolve version")
if(NOT start STREQUAL "4d5a" OR NOT version STREQUAL "tolve version ${VERSION}")
  message(FATAL_ERROR "tolve.exe is no Windows program of tolve ${VERSION} (\"${start}\", \"${version}\")")
endif()

foreach(text IN LISTS TEXTS)
  file(READ ${folder}/${text} hex HEX)
  string(REGEX MATCHALL ".." bytes "${hex}")
  if(NOT bytes)
    message(FATAL_ERROR "${text} is empty")
  endif()
  set(others ${bytes})
  list(FILTER others EXCLUDE REGEX "^(09|0a|0d|2[0-9a-f]|[3-6][0-9a-f]|7[0-9a-e])$")
  if(others)
    list(REMOVE_DUPLICATES others)
    message(FATAL_ERROR "${text} is not plain ASCII: it holds the bytes (hexadecimal) ${others}")
  endif()
  # Every CR begins a CR LF and every LF ends one: as many CRs, LFs and
  # pairs. In the list joined with blanks a pair can only start on a byte.
  set(crs ${bytes})
  list(FILTER crs INCLUDE REGEX "^0d$")
  set(lfs ${bytes})
  list(FILTER lfs INCLUDE REGEX "^0a$")
  list(JOIN bytes " " joined)
  string(REGEX MATCHALL "0d 0a" pairs "${joined}")
  list(LENGTH crs cr_count)
  list(LENGTH lfs lf_count)
  list(LENGTH pairs pair_count)
  if(NOT cr_count EQUAL pair_count OR NOT lf_count EQUAL pair_count OR NOT joined MATCHES "0d 0a$")
    message(FATAL_ERROR "${text}: ${lf_count} LF and ${cr_count} CR, ${pair_count} CR LF pairs, "
                        "or no line end at the end: not CR LF throughout")
  endif()
endforeach()

# The manual page's text is the Windows one: its examples are for the
# Command Prompt and PowerShell, and it names no signal and no /dev/null.
if("tolve.txt" IN_LIST TEXTS)
  file(READ ${folder}/tolve.txt page)
  foreach(windows "echo %ERRORLEVEL%" "$LASTEXITCODE" "Ctrl-Break" "tolve ${VERSION}")
    string(FIND "${page}" "${windows}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "tolve.txt has no \"${windows}\": not the page's Windows text")
    endif()
  endforeach()
  foreach(unix "SIGINT" "/dev/null" "echo $?")
    string(FIND "${page}" "${unix}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "tolve.txt names \"${unix}\", which Windows does not have")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE ${SCRATCH})
