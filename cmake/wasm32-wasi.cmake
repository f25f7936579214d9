# Cross build for WebAssembly (wasm32-wasi) with Debian's clang, lld,
# wasi-libc and the wasm32 builds of libc++, libc++abi and compiler-rt's
# builtins. The module runs on a WASI host; the project's own Node runner
# (node/bin/run-wasi-module.js) is that host for ctest and every script that takes an
# emulator.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_VERSION 1)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(triple wasm32-wasi)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(CMAKE_AR llvm-ar CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP llvm-strip CACHE FILEPATH "")
set(CMAKE_SYSROOT /usr)

set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No exceptions: the wasm32 C++ library is built without them. signal.h
# only for its types (the termination's flag is a sig_atomic_t): WASI has
# no signals, and nothing here raises or takes one.
set(CMAKE_C_FLAGS_INIT "-D_WASI_EMULATED_SIGNAL")
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -D_WASI_EMULATED_SIGNAL")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")

list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(tolve_wasm_source_dir ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
# The runner finds the module in its first argument.
set(CMAKE_CROSSCOMPILING_EMULATOR node ${tolve_wasm_source_dir}/node/bin/run-wasi-module.js)
