#include "host/wasi_errno_codes.h"

#include <cerrno>

#include "base/run_errors.h"

namespace tolve {

namespace {

using namespace runerror;

constexpr ErrnoCodes Rows[] = {
    // A name outside the granted directory, or a call the handle was not
    // given the right to make: the host refuses what it could reach, as a
    // permission does, and the name is not missing. Access denied, 5, on
    // every call; never 2 or 3, which would tell the user to look for a
    // file that is there.
    //            open          create        read          write         close         query
    {ENOTCAPABLE, {AccessDenied, AccessDenied, AccessDenied, AccessDenied, AccessDenied, AccessDenied}},
};

}  // namespace

const std::span<const ErrnoCodes> WasiErrnoRows{Rows};
const std::span<const ErrnoCodes> HostErrnoRows{Rows};

}  // namespace tolve
