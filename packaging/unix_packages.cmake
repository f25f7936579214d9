# What an install puts where on Linux and the other Unix hosts, and the
# packages cpack makes of it on Linux: a Debian package and a tarball.
#
#   bin/tolve                   the program
#   share/man/man1/tolve.1      its manual page
#   share/doc/tolve/LICENSE     the licence
#   share/doc/tolve/CHANGELOG.md
#   share/doc/tolve/LINKED-LIBRARIES   the libraries a static program holds
#
# The tarball holds this tree under tolve-<version>-linux-<processor>/,
# to be unpacked into a prefix such as /usr/local or ~/.local. The Debian
# package holds it under /usr, made into Debian's layout while cpack packs
# it (debian_staging.cmake): the program linked against the shared
# libraries, the manual page compressed, the licence in the copyright file,
# the change log in Debian's form.
include(GNUInstallDirs)

# Directories as Debian has them (rwxr-xr-x), whatever the umask of the
# build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# First the folders the install will make, for the uninstall target:
#   cmake --build build --target uninstall
# takes away every file of the last install and the folders it made.
install(CODE "set(TOLVE_FOLDERS \"${CMAKE_INSTALL_BINDIR};${CMAKE_INSTALL_MANDIR}/man1;${CMAKE_INSTALL_DOCDIR}\")
  set(TOLVE_RECORD \"${PROJECT_BINARY_DIR}/install_folders\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/record_new_folders.cmake\")")
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
          -DFOLDERS=${PROJECT_BINARY_DIR}/install_folders.txt -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  VERBATIM)
install(TARGETS tolve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES doc/tolve.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TOLVE_STATIC_PROGRAM AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include(${CMAKE_CURRENT_LIST_DIR}/linked_libraries.cmake)
  tolve_linked_libraries_notice(${PROJECT_BINARY_DIR}/LINKED-LIBRARIES bin/tolve)
  install(FILES ${PROJECT_BINARY_DIR}/LINKED-LIBRARIES DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

# The host the program is built for, as Debian names its architecture and
# as the tarball's name says it. The 32-bit ARM build is hard-float.
set(tolve_debian_arch "")
set(tolve_tarball_arch ${CMAKE_SYSTEM_PROCESSOR})
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(tolve_debian_arch amd64)
  set(tolve_tarball_arch x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(tolve_debian_arch arm64)
  set(tolve_tarball_arch aarch64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(tolve_debian_arch armhf)
  set(tolve_tarball_arch armhf)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^i.86$")
  set(tolve_debian_arch i386)
  set(tolve_tarball_arch i686)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "s390x")
  set(tolve_debian_arch s390x)
endif()

set(TOLVE_PACKAGE_CONTACT "the tolve authors <tolve@example.org>" CACHE STRING
    "The maintainer the Debian package and its change log name")

# cpack packs what the build made, and builds nothing: the package test
# inside ctest packs the very files the other tests run.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME tolve)
set(CPACK_PACKAGE_VENDOR "the tolve authors")
set(CPACK_PACKAGE_CONTACT "${TOLVE_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "radius of the central circle of a ring of touching circles")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME tolve-${PROJECT_VERSION}-linux-${tolve_tarball_arch})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

# tolve_<version>_<architecture>.deb: a native package, so no revision.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(tolve_debian_arch)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${tolve_debian_arch})
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION math)
# The package's program is linked against the shared libraries; its
# Depends are what dpkg-shlibdeps finds for them, when cpack packs
# (cpack_options.cmake), from the cross toolchain's libraries in a cross
# build.
if(TARGET tolve_dynamic)
  set(CPACK_TOLVE_DEBIAN_PROGRAM ${PROJECT_BINARY_DIR}/dynamic/tolve)
else()
  set(CPACK_TOLVE_DEBIAN_PROGRAM ${PROJECT_BINARY_DIR}/tolve)
endif()
set(CPACK_TOLVE_DEBIAN_ARCH ${tolve_debian_arch})
set(CPACK_TOLVE_LIBRARY_DIRS "")
if(CMAKE_CROSSCOMPILING AND CMAKE_FIND_ROOT_PATH)
  list(GET CMAKE_FIND_ROOT_PATH 0 root)
  set(CPACK_TOLVE_LIBRARY_DIRS ${root}/lib)
endif()
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description; cpack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tolve reads a closed ring of circles from the file tolve.in in the
current directory: every circle of the ring touches a central circle
from outside and its two neighbours. It finds the radius of the central
circle by bisection and writes it, with two decimals, to tolve.out.
.
It reproduces an old program for a real-mode personal computer byte
for byte: the same tolve.out, the same one-line run-time error message
and the same exit status for every input. All real arithmetic is 80-bit
extended, on the x87 unit or in the program's own software arithmetic,
with the same result to the last bit on every host.")

# Debian's layout, made in the staging tree while cpack packs it.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_staging.cmake)
set(CPACK_TOLVE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_TOLVE_BIN_DIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_TOLVE_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_TOLVE_MAN_DIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_TOLVE_STRIP ${CMAKE_STRIP})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_options.cmake)
include(CPack)
