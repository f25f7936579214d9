# Reads the #include lines of the program's sources and fails unless the
# folders stand on each other in one direction:
#
#   exports/   the module's exports    may include   solver, textio, runtime, host, base
#   solver/    the ring solver                       textio, runtime, host, base
#   textio/    text files and numbers                runtime, host, base
#   runtime/   the run-time environment              host, base
#   host/      the host's services                   base
#   base/      shared value types                    nothing but base
#
# and unless
# - no file includes a file of a higher floor (a climbing include);
# - the files include each other in no cycle;
# - solver/ holds no #if and includes nothing of host/ directly: which host
#   and which arithmetic run is the business of the floors below it.
#
#   cmake -DSOURCE_DIR=<checkout> -P check_include_floors.cmake

cmake_minimum_required(VERSION 3.22)

set(floors base host runtime textio solver exports)

function(floor_of path result)
  string(REGEX MATCH "^[a-z]+" folder "${path}")
  list(FIND floors "${folder}" index)
  set(${result} ${index} PARENT_SCOPE)
endfunction()

set(failures "")
set(files "")
foreach(folder IN LISTS floors)
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  list(APPEND files ${found})
endforeach()

# The project's own includes of each file, as edges "from>to".
set(edges "")
foreach(path IN LISTS files)
  file(STRINGS ${SOURCE_DIR}/${path} lines REGEX "^[ \t]*#[ \t]*(include|if)")
  floor_of(${path} from_floor)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*if" AND path MATCHES "^solver/")
      list(APPEND failures "${path}: '${line}': the solver holds no #if")
    endif()
    if(NOT line MATCHES "#[ \t]*include[ \t]+\"([^\"]+)\"")
      continue()
    endif()
    set(target "${CMAKE_MATCH_1}")
    floor_of(${target} to_floor)
    if(to_floor EQUAL -1)
      continue()
    endif()
    if(to_floor GREATER from_floor)
      list(APPEND failures "${path} includes ${target}: an include that climbs")
    endif()
    if(path MATCHES "^solver/" AND target MATCHES "^host/")
      list(APPEND failures "${path} includes ${target}: the solver knows no host")
    endif()
    if(NOT EXISTS ${SOURCE_DIR}/${target})
      list(APPEND failures "${path} includes ${target}, which does not exist")
    endif()
    list(APPEND edges "${path}>${target}")
  endforeach()
endforeach()

# Cycles: take away, again and again, every file that includes nothing that
# is left. Whatever remains includes itself by some road.
set(remaining ${files})
set(progress TRUE)
while(progress)
  set(progress FALSE)
  set(kept "")
  foreach(path IN LISTS remaining)
    set(blocked FALSE)
    foreach(edge IN LISTS edges)
      if(edge MATCHES "^([^>]+)>(.+)$" AND CMAKE_MATCH_1 STREQUAL path)
        list(FIND remaining "${CMAKE_MATCH_2}" at)
        if(NOT at EQUAL -1 AND NOT CMAKE_MATCH_2 STREQUAL path)
          set(blocked TRUE)
          break()
        endif()
      endif()
    endforeach()
    if(blocked)
      list(APPEND kept ${path})
    else()
      set(progress TRUE)
    endif()
  endforeach()
  set(remaining ${kept})
endwhile()
if(remaining)
  list(JOIN remaining ", " cycle)
  list(APPEND failures "these files include each other in a cycle: ${cycle}")
endif()

if(failures)
  list(JOIN failures "\n" report)
  message(FATAL_ERROR "${report}")
endif()
list(LENGTH files count)
list(LENGTH edges links)
message(STATUS "${count} files, ${links} includes: every include stands on its own floor or a lower one, no cycle")
