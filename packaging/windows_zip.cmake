# For Windows one folder, and the zip cpack makes of it,
# tolve-<version>-windows-x86_64.zip:
#   tolve.exe       the program
#   README.txt      for Windows users: doc/README-windows.txt
#   tolve.txt       the manual page as text, with its Windows examples
#   CHANGELOG.txt
#   LICENSE.txt
#   LINKED-LIBRARIES.txt   the libraries the static program holds
# Every text file plain ASCII with CR LF line ends, as Notepad and the
# console's type show it.
install(TARGETS tolve RUNTIME DESTINATION .)

file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/windows)
set(tolve_windows_texts "")
function(tolve_windows_text source name)
  add_custom_command(OUTPUT windows/${name}
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${PROJECT_BINARY_DIR}/windows/${name}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/crlf_text.cmake
    DEPENDS ${source} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/crlf_text.cmake VERBATIM)
  install(FILES ${PROJECT_BINARY_DIR}/windows/${name} DESTINATION .)
  set(tolve_windows_texts ${tolve_windows_texts} windows/${name} PARENT_SCOPE)
endfunction()
tolve_windows_text(${PROJECT_SOURCE_DIR}/doc/README-windows.txt README.txt)
tolve_windows_text(${PROJECT_SOURCE_DIR}/CHANGELOG.md CHANGELOG.txt)
tolve_windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
if(TOLVE_STATIC_PROGRAM)
  include(${CMAKE_CURRENT_LIST_DIR}/linked_libraries.cmake)
  tolve_linked_libraries_notice(${PROJECT_BINARY_DIR}/windows/linked-libraries-lf.txt tolve.exe)
  tolve_windows_text(${PROJECT_BINARY_DIR}/windows/linked-libraries-lf.txt LINKED-LIBRARIES.txt)
endif()

# The manual page in plain ASCII (-Tascii, no overstriking: -P-cbou), from
# the same source with its Windows register set.
find_program(TOLVE_GROFF groff)
if(TOLVE_GROFF)
  add_custom_command(OUTPUT windows/tolve-lf.txt
    COMMAND ${TOLVE_GROFF} -man -Tascii -P-cbou -rwindows=1 ${PROJECT_SOURCE_DIR}/doc/tolve.1
            > ${PROJECT_BINARY_DIR}/windows/tolve-lf.txt
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/tolve.1 VERBATIM)
  tolve_windows_text(${PROJECT_BINARY_DIR}/windows/tolve-lf.txt tolve.txt)
else()
  message(WARNING "groff not found (Debian: groff-base): the Windows package goes without the manual page")
endif()
add_custom_target(tolve_windows_texts ALL DEPENDS ${tolve_windows_texts})

# cpack packs what the build made, and builds nothing: the package test
# inside ctest packs the very files the other tests run.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME tolve-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
# Every time stamp in the zip from the last commit (cpack_options.cmake).
set(CPACK_TOLVE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_options.cmake)
include(CPack)
