# How the shipped program is compiled and linked.
#
# On Linux its objects are compiled once with the hardening a distribution
# builds with (what dpkg-buildflags gives with hardening=+all: position-
# independent code, the stack protector, fortified calls; relocations
# read-only and bound at the start; stack clash protection where the
# target has it) and linked twice:
#   tolve            statically (static-pie where the C library has it):
#                    it runs on any Linux and needs nothing at run time;
#                    the tarball ships it, with the notice of the libraries
#                    it holds (LINKED-LIBRARIES);
#   dynamic/tolve    against the shared C library and C++ run-time, as a
#                    distribution links its programs, so that a fix of the
#                    C library reaches it: the Debian package ships it.
# With TOLVE_STATIC_LINK off, tolve itself is the dynamic one.
#
# Sets TOLVE_LINK_OPTIONS (how tolve is linked, for the programs that must
# start the way it does: the probe, the trivial C of the benchmarks),
# TOLVE_DYNAMIC_LINK_OPTIONS, TOLVE_HARDENING_COMPILE_OPTIONS and
# TOLVE_STATIC_PROGRAM (ON when tolve holds the C library).

option(TOLVE_STATIC_LINK "Link tolve statically" ON)
set(TOLVE_HARDENING_COMPILE_OPTIONS "")
set(TOLVE_HARDENING_LINK_OPTIONS "")
set(TOLVE_LINK_OPTIONS "")
set(TOLVE_DYNAMIC_LINK_OPTIONS "")
set(TOLVE_STATIC_PROGRAM OFF)

# Hardening on Linux (the sanitizers and the fuzzers' coverage bring their
# own run-time checks, and the fortified calls would stand in their way).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT TOLVE_SANITIZE AND NOT TOLVE_BUILD_FUZZERS)
  set(TOLVE_HARDEN_DEFAULT ON)
else()
  set(TOLVE_HARDEN_DEFAULT OFF)
endif()
option(TOLVE_HARDEN "Compile and link the program with the distribution's hardening flags" ${TOLVE_HARDEN_DEFAULT})
if(TOLVE_HARDEN)
  set(TOLVE_HARDENING_COMPILE_OPTIONS -fPIE -fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2
                                      -Wformat -Werror=format-security -Wdate-time)
  set(TOLVE_HARDENING_LINK_OPTIONS -Wl,-z,relro -Wl,-z,now)
  set(TOLVE_DYNAMIC_LINK_OPTIONS -pie ${TOLVE_HARDENING_LINK_OPTIONS} -Wl,--as-needed)
  # Where the target has it (as Debian's newer dpkg-buildflags give it):
  # the stack probed page by page. (The marks of branch targets,
  # -fcf-protection, would be dropped at the link: Debian 12's C library
  # start files carry none.)
  include(CheckCXXCompilerFlag)
  foreach(flag -fstack-clash-protection)
    string(MAKE_C_IDENTIFIER "TOLVE_HAS${flag}" variable)
    check_cxx_compiler_flag("${flag} -Werror" ${variable})
    if(${variable})
      list(APPEND TOLVE_HARDENING_COMPILE_OPTIONS ${flag})
    endif()
  endforeach()
endif()
target_compile_options(tolve_program_objects PRIVATE ${TOLVE_HARDENING_COMPILE_OPTIONS})

# The sanitizers' run-time libraries are shared ones only.
if(TOLVE_STATIC_LINK AND NOT TOLVE_SANITIZE)
  include(CheckCXXSourceCompiles)
  if(TOLVE_HARDEN)
    set(CMAKE_REQUIRED_FLAGS -fPIE)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
    check_cxx_source_compiles("int main() { return 0; }" TOLVE_CAN_LINK_STATIC_PIE)
    unset(CMAKE_REQUIRED_FLAGS)
  endif()
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  check_cxx_source_compiles("int main() { return 0; }" TOLVE_CAN_LINK_STATIC)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(TOLVE_HARDEN AND TOLVE_CAN_LINK_STATIC_PIE)
    set(TOLVE_LINK_OPTIONS -static-pie ${TOLVE_HARDENING_LINK_OPTIONS})
    set(TOLVE_STATIC_PROGRAM ON)
  elseif(TOLVE_CAN_LINK_STATIC)
    # A C library without a self-relocating start (Debian's armhf and s390x
    # ones): a static program at a fixed address.
    set(TOLVE_LINK_OPTIONS -static ${TOLVE_HARDENING_LINK_OPTIONS})
    set(TOLVE_STATIC_PROGRAM ON)
  else()
    message(WARNING "No static C library: tolve links its C++ run-time library statically only")
    set(TOLVE_LINK_OPTIONS -static-libstdc++ -static-libgcc ${TOLVE_DYNAMIC_LINK_OPTIONS})
  endif()
else()
  set(TOLVE_LINK_OPTIONS ${TOLVE_DYNAMIC_LINK_OPTIONS})
endif()
target_link_options(tolve PRIVATE ${TOLVE_LINK_OPTIONS})
# A Windows program's header holds the time of its link unless told not to;
# without it, the same sources give the same tolve.exe.
if(WIN32)
  target_link_options(tolve PRIVATE -Wl,--no-insert-timestamp)
endif()

# The same objects linked against the shared libraries, for the Debian
# package, where tolve itself holds the C library.
if(TOLVE_STATIC_PROGRAM AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT TOLVE_BUILD_FUZZERS)
  add_executable(tolve_dynamic $<TARGET_OBJECTS:tolve_program_objects>)
  set_target_properties(tolve_dynamic PROPERTIES OUTPUT_NAME tolve
                                                 RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/dynamic)
  target_link_options(tolve_dynamic PRIVATE ${TOLVE_DYNAMIC_LINK_OPTIONS})
  set(TOLVE_DYNAMIC_PROGRAM $<TARGET_FILE:tolve_dynamic>)
else()
  set(TOLVE_DYNAMIC_PROGRAM $<TARGET_FILE:tolve>)
endif()
