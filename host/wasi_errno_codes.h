// The errno values of WASI that POSIX has no twin for, and the codes they
// give, call by call: the rows the WASI host puts in front of the POSIX
// table (host/posix_errno_codes.h), whose rows serve WASI's other values,
// which wasi-libc passes on as POSIX names them.
#pragma once

#include <span>

#include "host/posix_errno_codes.h"

namespace tolve {

extern const std::span<const ErrnoCodes> WasiErrnoRows;

}  // namespace tolve
