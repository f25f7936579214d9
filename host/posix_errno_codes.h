// How a failed POSIX call's errno value becomes the code the program
// reports: one table, one row per errno value and one column per call.
//
// A host over POSIX calls with errno values of its own puts its rows in
// front of the table's: ErrnoCode looks at them first.
#pragma once

#include <cstdint>
#include <span>

#include "host/host_files.h"

namespace tolve {

// The code of a missing name on opening for reading, which the name itself
// decides: 2 when the last name is missing, 3 when a directory on the way is
// (dangling links are followed). The open finds out which.
constexpr uint16_t MissingFileOrPath = 0xFFFF;

struct ErrnoCodes {
    int error;
    uint16_t onCall[FileCallCount];  // by FileCall
};

// The POSIX rows; the first, for no errno at all, is the catch-all for
// every value not listed.
extern const std::span<const ErrnoCodes> PosixErrnoTable;

// The rows of the host the POSIX file calls run on, in front of the POSIX
// ones: none on a POSIX system (host/posix_host_errno_rows.cpp), WASI's on
// WASI (host/wasi_errno_codes.cpp).
extern const std::span<const ErrnoCodes> HostErrnoRows;

// The code `error` gives on `call`: from the first row of `hostRows` that
// names it, else from the POSIX row that does, else the catch-all.
uint16_t ErrnoCode(int error, FileCall call, std::span<const ErrnoCodes> hostRows = {});

}  // namespace tolve
