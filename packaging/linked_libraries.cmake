# tolve_linked_libraries_notice(<file> <program>): writes the notice that
# goes with a statically linked program: every library linked into it, its
# licence, and how to link the program again against another build of it.
# The licences ask it of whoever passes the program on; the Debian package,
# linked against the shared libraries, has no need of it.
function(tolve_linked_libraries_notice file program)
  # mingw-w64's GCC names its major version alone (12-win32: 12.0.0).
  string(REGEX REPLACE "\\.0\\.0$" "" gcc "GCC ${CMAKE_CXX_COMPILER_VERSION}")
  if(WIN32)
    set(toolchain " \\\n        -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake")
    set(build build-windows)
    set(built tolve.exe)
    set(c_library
"- the mingw-w64 run-time: the program's start, the import libraries of
  Windows's C library (msvcrt.dll, part of Windows, which the program
  calls at run time) and of its system libraries. Its files are under
  the Zope Public License 2.1, in the public domain, or under other
  permissive licences, each named in the file; their list is the
  mingw-w64 project's COPYING.MinGW-w64-runtime.txt.")
    set(relink
"The libraries above are free to change and to use in a program of any
licence. To link tolve against another build of them, take tolve's
source of this version and run, with the cross compiler's libraries of
your build under /path/to/lib, on a Debian machine with
g++-mingw-w64-x86-64:")
    set(licence_text "")
  else()
    # The C library's version, as its headers give it to the compiler.
    file(WRITE ${PROJECT_BINARY_DIR}/glibc_version.h "#include <features.h>\n")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dM -E -x c++ ${PROJECT_BINARY_DIR}/glibc_version.h
      OUTPUT_VARIABLE macros RESULT_VARIABLE status ERROR_QUIET)
    set(glibc "")
    if(status EQUAL 0 AND macros MATCHES "#define __GLIBC__ ([0-9]+)\n" )
      set(major ${CMAKE_MATCH_1})
      string(REGEX MATCH "#define __GLIBC_MINOR__ ([0-9]+)\n" minor "${macros}")
      set(glibc " ${major}.${CMAKE_MATCH_1}")
    endif()
    set(toolchain "")
    if(CMAKE_TOOLCHAIN_FILE)
      get_filename_component(triple ${CMAKE_TOOLCHAIN_FILE} NAME_WE)
      set(toolchain " \\\n        -DCMAKE_TOOLCHAIN_FILE=cmake/${triple}.cmake")
    endif()
    set(build build)
    set(built tolve)
    set(c_library
"- the GNU C Library${glibc}: the GNU Lesser General Public License,
  version 2.1 or later, whose text is at the end of this file; a few of
  its files are under other free licences, each named in the file and
  listed in the library's own file LICENSES.")
    set(relink
"The C library's licence lets you change the library and link tolve
against your build of it. Take tolve's source of this version (from the
place this package came from) and run, in its folder, with your build's
libraries and start files under /path/to/lib:")
    set(licence_text "")
    if(EXISTS /usr/share/common-licenses/LGPL-2.1)
      file(READ /usr/share/common-licenses/LGPL-2.1 licence)
      set(licence_text "

The GNU Lesser General Public License, version 2.1
--------------------------------------------------

${licence}")
    endif()
  endif()
  set(text
"The libraries linked into tolve
===============================

${program} is linked statically, so that it needs nothing at run time.
Besides tolve's own code (under the MIT licence, in LICENSE) it holds
parts of these libraries, as ${gcc} and the build machine had them:

${c_library}
- libstdc++ and libgcc, the run-time libraries of ${gcc}: the GNU
  General Public License, version 3 or later, with the GCC Runtime
  Library Exception, version 3.1, which lets a program that GCC compiled
  with them go out under the program's own licence
  (https://www.gnu.org/licenses/gcc-exception-3.1.html).


Linking tolve against another build of them
-------------------------------------------

${relink}

    cmake -S . -B ${build} -DTOLVE_BUILD_TESTS=OFF${toolchain} \\
        -DCMAKE_EXE_LINKER_FLAGS=\"-B/path/to/lib -L/path/to/lib\"
    cmake --build ${build} --target tolve

The new program is ${build}/${built}; it gives the same results.${licence_text}")
  # One line end at the end.
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(APPEND text "\n")
  file(WRITE ${file} "${text}")
endfunction()
