# MPFR and GMP, where the target has them, as the imported target tolve::mpfr;
# TOLVE_HAVE_MPFR tells whether it exists. Only tests and benchmarks use it.
find_path(TOLVE_MPFR_INCLUDE_DIR mpfr.h)
find_library(TOLVE_MPFR_LIBRARY mpfr)
find_library(TOLVE_GMP_LIBRARY gmp)
if(TOLVE_MPFR_INCLUDE_DIR AND TOLVE_MPFR_LIBRARY AND TOLVE_GMP_LIBRARY)
  set(TOLVE_HAVE_MPFR ON)
  add_library(tolve::mpfr INTERFACE IMPORTED)
  target_include_directories(tolve::mpfr INTERFACE ${TOLVE_MPFR_INCLUDE_DIR})
  target_link_libraries(tolve::mpfr INTERFACE ${TOLVE_MPFR_LIBRARY} ${TOLVE_GMP_LIBRARY})
else()
  set(TOLVE_HAVE_MPFR OFF)
endif()
