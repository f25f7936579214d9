// On a POSIX system the POSIX rows are all there is.
#include "host/posix_errno_codes.h"

namespace tolve {

const std::span<const ErrnoCodes> HostErrnoRows{};

}  // namespace tolve
