// The process-wide I/O error code: 0 means no failure. A failing channel
// operation or number reader stores its code here, replacing any earlier
// one; none of them sets it back to 0. IoCheck turns it into a run-time error.
#pragma once

#include <cstdint>

namespace tolve {

extern uint16_t IoResult;

}  // namespace tolve
