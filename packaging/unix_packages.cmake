# What an install puts where on Linux and the other Unix hosts, and the
# packages cpack makes of it on Linux: a Debian package and a tarball.
#
#   bin/tolve                   the program
#   share/man/man1/tolve.1      its manual page
#   share/doc/tolve/LICENSE     the licence
#   share/doc/tolve/CHANGELOG.md
#
# The tarball holds this tree under tolve-<version>-linux-<processor>/,
# to be unpacked into a prefix such as /usr/local or ~/.local. The Debian
# package holds it under /usr, made into Debian's layout while cpack packs
# it (debian_staging.cmake): the manual page compressed, the licence in
# the copyright file, the change log in Debian's form.
include(GNUInstallDirs)

# Directories as Debian has them (rwxr-xr-x), whatever the umask of the
# build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS tolve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES doc/tolve.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
# A statically linked program depends on nothing; linked otherwise (no
# static C library, TOLVE_STATIC_LINK off), the package depends on the
# shared libraries it uses, as dpkg-shlibdeps finds them.
if(TOLVE_LINK_OPTIONS STREQUAL "-static")
  set(CPACK_TOLVE_STATIC ON)
else()
  set(CPACK_TOLVE_STATIC OFF)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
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
include(CPack)
