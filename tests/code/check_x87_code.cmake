# Reads the disassembly of the program's objects and fails unless
#
# - no SSE or AVX floating-point instruction appears anywhere;
# - in every function that works on Extended values, every real operation
#   is one x87 instruction read out at once by fnstsw (after at most the
#   store of its result);
# - the functions that work on the unit's registers (those whose name
#   matches ON_REGISTERS) read the status word where the check is made: the
#   pair loop (STATUS_READ_IN) holds an fnstsw; the others (the steps of a
#   pair, where the compiler leaves them out of line) hand their values back
#   to it and leave the check to it;
# - the instructions in REQUIRED appear in the checked functions, and those
#   in REQUIRED_ON_REGISTERS in the register functions, of the objects under
#   REQUIRED_IN.
#
# An operation the compiler folded, moved into SSE or emitted on its own
# would have no fnstsw behind it, would be missing from the lists or would
# not be x87 code at all.
#
#   cmake -DOBJDUMP=objdump -DOBJECTS="a.o;b.o" -DREQUIRED="faddp;fsqrt"
#         -DON_REGISTERS="x87::Register|OnUnit" -DSTATUS_READ_IN="OnUnit"
#         -DREQUIRED_ON_REGISTERS="fadd;fsqrt"
#         -DREQUIRED_IN=solver/
#         -P check_x87_code.cmake

cmake_minimum_required(VERSION 3.22)

set(x87_operation "^(f(add|sub|subr|mul|div|divr)p?|fi(add|sub|subr|mul|div|divr)|fsqrt|fu?com(p|pp)?|fu?comip?|fpatan|fptan|fprem1?|fscale|fsin|fcos|fsincos|f2xm1|fyl2xp?1?|frndint|fxtract|fistt?p?[sl]?l?)$")
set(sse_arithmetic "^v?((add|sub|mul|div|sqrt|min|max|rcp|rsqrt|round|dp|hadd|hsub|addsub)(ss|sd|ps|pd)|cvt[a-z0-9]*|u?comis[sd]|f(n)?m(add|sub)[0-9a-z]*)$")
set(on_registers "${ON_REGISTERS}")
if(on_registers STREQUAL "")
  set(on_registers "^$")
endif()
set(status_read_in "${STATUS_READ_IN}")
if(status_read_in STREQUAL "")
  set(status_read_in "^$")
endif()

set(failures "")
set(found_required "")
set(found_on_registers "")
set(register_functions 0)

# Closes the function just read: the pair loop on registers, when it does
# real operations, must read the status word.
macro(finish_function)
  if(function MATCHES "${on_registers}" AND function MATCHES "${status_read_in}"
     AND operations GREATER 0 AND NOT status_read)
    list(APPEND failures "${object}: ${function}: works on registers and never reads the status word")
  endif()
endmacro()

foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${OBJDUMP} -d -C --no-show-raw-insn ${object}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${object}")
  endif()
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(function "?")
  set(pending "")
  set(operations 0)
  set(status_read FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ <(.*)>:$")
      set(next_function "${CMAKE_MATCH_1}")
      finish_function()
      set(function "${next_function}")
      set(operations 0)
      set(status_read FALSE)
      if(function MATCHES "${on_registers}")
        math(EXPR register_functions "${register_functions} + 1")
      endif()
      continue()
    endif()
    if(NOT line MATCHES "^ *[0-9a-f]+:\t([a-z0-9]+)")
      continue()
    endif()
    set(mnemonic "${CMAKE_MATCH_1}")
    if(mnemonic STREQUAL "fnstsw")
      set(status_read TRUE)
    endif()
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
      math(EXPR operations "${operations} + 1")
      if(function MATCHES "${on_registers}")
        if(object MATCHES "${REQUIRED_IN}")
          list(APPEND found_on_registers "${mnemonic}")
        endif()
      else()
        set(pending "${mnemonic}")
        if(object MATCHES "${REQUIRED_IN}")
          list(APPEND found_required "${mnemonic}")
        endif()
      endif()
    elseif(mnemonic MATCHES "${sse_arithmetic}")
      list(APPEND failures "${object}: ${function}: SSE/AVX floating-point instruction ${mnemonic}")
    endif()
  endforeach()
  finish_function()
  if(pending)
    list(APPEND failures "${object}: ${function}: ${pending} not followed by fnstsw")
  endif()
endforeach()

foreach(mnemonic IN LISTS REQUIRED)
  if(NOT mnemonic IN_LIST found_required)
    list(APPEND failures "no ${mnemonic} in the checked functions under ${REQUIRED_IN}: an operation was folded away")
  endif()
endforeach()
foreach(mnemonic IN LISTS REQUIRED_ON_REGISTERS)
  if(NOT mnemonic IN_LIST found_on_registers)
    list(APPEND failures "no ${mnemonic} in the register functions under ${REQUIRED_IN}: an operation was folded away")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" report)
  message(FATAL_ERROR "${report}")
endif()
list(LENGTH OBJECTS count)
message(STATUS "${count} objects: every checked real operation is an x87 instruction with its status read; "
               "${register_functions} functions on registers, their status read where the check is made")
