# The WASI system, for CMake: a host with a POSIX C library (wasi-libc),
# static executables only, no shared libraries.
set(WASI 1)
set(UNIX 1)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS FALSE)
