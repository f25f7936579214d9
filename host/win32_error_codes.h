// How a failed Win32 call's error (GetLastError) becomes the code the
// program reports: one table, one row per Win32 error and one column per
// call.
#pragma once

#include <cstdint>
#include <span>

#include "host/host_files.h"

namespace tolve {

struct Win32ErrorCodes {
    uint32_t error;
    uint16_t onCall[FileCallCount];  // by FileCall
};

// The rows; the first, for no error at all, is the catch-all for every
// error not listed.
extern const std::span<const Win32ErrorCodes> Win32ErrorTable;

// The code `error` gives on `call`: from its row, else the catch-all.
uint16_t Win32ErrorCode(uint32_t error, FileCall call);

}  // namespace tolve
