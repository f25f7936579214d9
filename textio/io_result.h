// The process-wide I/O error code: 0 means no failure. A failing channel
// operation stores its code here, replacing any earlier one; no channel
// operation sets it back to 0.
#pragma once

#include <cstdint>

namespace tolve {

extern uint16_t IoResult;

namespace iocode {
constexpr uint16_t DiskFull = 101;
constexpr uint16_t NotBound = 102;
constexpr uint16_t NotOpen = 103;
constexpr uint16_t NotOpenForReading = 104;
constexpr uint16_t NotOpenForWriting = 105;
constexpr uint16_t InvalidNumber = 106;
}  // namespace iocode

}  // namespace tolve
