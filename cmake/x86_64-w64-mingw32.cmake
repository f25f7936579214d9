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
# Wine now and then fails to start a process ("failed to map the shared user
# data") when the kernel's address randomization puts something where Wine
# needs its fixed pages, about once in ten thousand starts; without the
# randomization (setarch -R, util-linux) it does not.
set(CMAKE_CROSSCOMPILING_EMULATOR setarch -R wine)
