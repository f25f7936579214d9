# Run by the install before it puts anything in place (install(CODE)):
# records the folders of the install's tree that are not there yet, and
# so will be the install's, for the uninstall target (uninstall.cmake).
# TOLVE_FOLDERS: the tree's folders, relative to the prefix or absolute;
# TOLVE_RECORD: the record, one folder a line, in the build directory.
# A folder recorded by an earlier install stays recorded while it is
# there. cpack's installs into its staging tree record nothing.
set(destination "$ENV{DESTDIR}")
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix MATCHES "/_CPack_Packages/")
  return()
endif()
if(CMAKE_INSTALL_COMPONENT)
  set(record "${TOLVE_RECORD}_${CMAKE_INSTALL_COMPONENT}.txt")
else()
  set(record "${TOLVE_RECORD}.txt")
endif()
set(folders "")
if(EXISTS "${record}")
  file(STRINGS "${record}" recorded)
  foreach(folder IN LISTS recorded)
    if(IS_DIRECTORY "${folder}")
      list(APPEND folders "${folder}")
    endif()
  endforeach()
endif()
foreach(folder IN LISTS TOLVE_FOLDERS)
  if(NOT IS_ABSOLUTE "${folder}")
    set(folder "${prefix}/${folder}")
  endif()
  set(folder "${destination}${folder}")
  # The folder and each above it that is missing.
  while(NOT IS_DIRECTORY "${folder}" AND NOT folder STREQUAL "/" AND NOT folder STREQUAL "")
    list(APPEND folders "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES folders)
list(JOIN folders "\n" text)
file(WRITE "${record}" "${text}\n")
