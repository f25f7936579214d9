# Draws the subset from the whole set of vector files again, by the rule in
# draw-subset, and compares it file by file with the subset kept in the
# archive, so that the archive cannot fall behind the whole set or the rule.
# Usage: cmake -DDRAW=<draw-subset> -DWHOLE_SET=<dir> -DARCHIVE=<tar.xz>
#              -DSCRATCH=<dir> -DBASH=<bash> -P check_subset.cmake
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${BASH} ${DRAW} --files-into ${SCRATCH}/drawn ${WHOLE_SET}
                RESULT_VARIABLE status ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "draw-subset failed (${status}):\n${log}")
endif()
file(ARCHIVE_EXTRACT INPUT ${ARCHIVE} DESTINATION ${SCRATCH}/kept)

file(GLOB drawn RELATIVE ${SCRATCH}/drawn ${SCRATCH}/drawn/*)
file(GLOB kept RELATIVE ${SCRATCH}/kept ${SCRATCH}/kept/*)
list(SORT drawn)
list(SORT kept)
if(NOT drawn STREQUAL kept)
  message(FATAL_ERROR "the archive holds ${kept}; the rule draws ${drawn}")
endif()
set(differing "")
foreach(name IN LISTS drawn)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/drawn/${name} ${SCRATCH}/kept/${name}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(APPEND differing ${name})
  endif()
endforeach()
if(differing)
  message(FATAL_ERROR "the archive's ${differing} differ from what the rule draws from ${WHOLE_SET}: "
                      "draw it again with tests/vectors/draw-subset")
endif()
file(REMOVE_RECURSE ${SCRATCH})
message(STATUS "the archive holds what the rule draws from ${WHOLE_SET}: ${drawn}")
