// The program's global data: the ring as read and the bisection's state.
#pragma once

#include <cstdint>

#include "base/extended.h"

namespace tolve {

struct RingData {
    int16_t ringSize;
    int16_t i;  // the one loop index, shared by the reading loop and the pair loop
    // radii[1] to radii[ringSize], then a copy of radii[1] behind the last;
    // index 0 is never used.
    Extended radii[102];
    Extended centralRadius;
    Extended step;
    Extended angleSum;
    Extended pairAngle;
};

extern RingData ring;

}  // namespace tolve
