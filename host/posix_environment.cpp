// The process's environment through the C library, on every host with a
// POSIX C library (WASI's included, where the runner hands the module the
// environment it was started with, and the C library fetches it on its
// first use).
#include <cstdlib>

#include "host/host_process.h"

namespace tolve {

// The C library's getenv gives the first entry whose name is exactly
// `name`, as the table stands now.
const char* HostEnvironmentValue(const char* name) { return std::getenv(name); }

}  // namespace tolve
