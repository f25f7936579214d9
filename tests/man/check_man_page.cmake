# Formats the manual page the way man(1) does, with every warning on, and
# fails on any diagnostic: groff reports warnings yet exits with 0. The
# Windows text of the page (register windows set) is formatted too, for
# the plain ASCII device it is made with.
# Usage: cmake -DMAN_PAGE=path -P check_man_page.cmake
find_program(GROFF groff)
if(NOT GROFF)
  message("groff not found: the manual page is not checked")
  return()
endif()
foreach(variant "-man" "-man;-Tascii;-rwindows=1")
  execute_process(COMMAND ${GROFF} -ww ${variant} -z ${MAN_PAGE}
    RESULT_VARIABLE status ERROR_VARIABLE diagnostics)
  if(NOT status EQUAL 0 OR NOT diagnostics STREQUAL "")
    string(REPLACE ";" " " options "${variant}")
    message(FATAL_ERROR "groff -ww ${options} -z ${MAN_PAGE} (status ${status}):\n${diagnostics}")
  endif()
endforeach()

find_program(MAN man)
if(MAN)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 ${MAN} --warnings -l ${MAN_PAGE}
    RESULT_VARIABLE status OUTPUT_VARIABLE page ERROR_VARIABLE diagnostics)
  if(NOT status EQUAL 0 OR NOT diagnostics STREQUAL "")
    message(FATAL_ERROR "man --warnings -l ${MAN_PAGE} (status ${status}):\n${diagnostics}")
  endif()
  if(NOT page MATCHES "EXIT STATUS")
    message(FATAL_ERROR "man -l ${MAN_PAGE} rendered no EXIT STATUS section:\n${page}")
  endif()
endif()
