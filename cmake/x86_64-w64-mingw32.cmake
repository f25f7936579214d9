# Cross build for 64-bit Windows with Debian's mingw-w64 compiler (its POSIX
# threads flavour, for std::thread in the tests). The program and the test
# executables run under Wine; the end-to-end tests, which start tolve.exe
# from a Linux harness, are built natively (see doc/DEVELOPING.md).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The programs are started by Wine's loader itself (Debian: /usr/lib/wine/wine64,
# package wine64), not by the wine command, which on Debian is a shell
# script: a shell drops the environment entry "87" (no shell variable has a
# name that begins with a digit), and a program started through it never
# sees 87=N. A script found in the loader's place is refused for that reason.
find_program(TOLVE_WINE_LOADER NAMES wine64 HINTS /usr/lib/wine /usr/lib64/wine /opt/wine-stable/bin
             DOC "Wine's loader, which starts a Windows program with the environment it was given")
if(NOT TOLVE_WINE_LOADER)
  message(FATAL_ERROR "Wine's loader wine64 not found (Debian: package wine64, /usr/lib/wine/wine64); "
                      "name it with -DTOLVE_WINE_LOADER=<path>")
endif()
# "#!" is 23 21.
file(READ "${TOLVE_WINE_LOADER}" tolve_wine_loader_start LIMIT 2 HEX)
if(tolve_wine_loader_start STREQUAL "2321")
  message(FATAL_ERROR "${TOLVE_WINE_LOADER} is a script, which drops the environment entry \"87\"; "
                      "name Wine's loader itself with -DTOLVE_WINE_LOADER=<path>")
endif()
# Wine now and then fails to start a process ("failed to map the shared user
# data") when the kernel's address randomization puts something where Wine
# needs its fixed pages, about once in ten thousand starts; without the
# randomization (setarch -R, util-linux) it does not.
set(CMAKE_CROSSCOMPILING_EMULATOR setarch -R ${TOLVE_WINE_LOADER})
