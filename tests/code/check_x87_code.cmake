# Reads the disassembly of the program's objects and fails unless every
# real operation is one x87 instruction read out at once by fnstsw (after at
# most the store of its result), and no
# SSE or AVX floating-point instruction appears anywhere: an operation the
# compiler folded, moved into SSE or emitted on its own would have no fnstsw
# behind it or would not be x87 code at all.
#
#   cmake -DOBJDUMP=objdump -DOBJECTS="a.o;b.o" -DREQUIRED="faddp;fsqrt"
#         -DREQUIRED_IN=solver/ -P check_x87_code.cmake

cmake_minimum_required(VERSION 3.22)

set(x87_operation "^(f(add|sub|subr|mul|div|divr)p?|fi(add|sub|subr|mul|div|divr)|fsqrt|fu?com(p|pp)?|fu?comip?|fpatan|fptan|fprem1?|fscale|fsin|fcos|fsincos|f2xm1|fyl2xp?1?|frndint|fxtract|fistt?p?[sl]?l?)$")
set(sse_arithmetic "^v?((add|sub|mul|div|sqrt|min|max|rcp|rsqrt|round|dp|hadd|hsub|addsub)(ss|sd|ps|pd)|cvt[a-z0-9]*|u?comis[sd]|f(n)?m(add|sub)[0-9a-z]*)$")

set(failures "")
set(found_required "")
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${object}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${object}")
  endif()
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(function "?")
  set(pending "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ <(.*)>:$")
      set(function "${CMAKE_MATCH_1}")
      continue()
    endif()
    if(NOT line MATCHES "^ *[0-9a-f]+:\t([a-z0-9]+)")
      continue()
    endif()
    set(mnemonic "${CMAKE_MATCH_1}")
    if(pending)
      # Storing the result to memory first leaves the exception flags as they are.
      if(mnemonic MATCHES "^fstpt$")
        continue()
      endif()
      if(NOT mnemonic STREQUAL "fnstsw")
        list(APPEND failures "${object}: ${function}: ${pending} not followed by fnstsw")
      endif()
      set(pending "")
    endif()
    if(mnemonic MATCHES "${x87_operation}")
      set(pending "${mnemonic}")
      if(object MATCHES "${REQUIRED_IN}")
        list(APPEND found_required "${mnemonic}")
      endif()
    elseif(mnemonic MATCHES "${sse_arithmetic}")
      list(APPEND failures "${object}: ${function}: SSE/AVX floating-point instruction ${mnemonic}")
    endif()
  endforeach()
  if(pending)
    list(APPEND failures "${object}: ${function}: ${pending} not followed by fnstsw")
  endif()
endforeach()

foreach(mnemonic IN LISTS REQUIRED)
  if(NOT mnemonic IN_LIST found_required)
    list(APPEND failures "no ${mnemonic} in the objects under ${REQUIRED_IN}: an operation was folded away")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" report)
  message(FATAL_ERROR "${report}")
endif()
list(LENGTH OBJECTS count)
message(STATUS "${count} objects: every real operation is an x87 instruction with its status read")
