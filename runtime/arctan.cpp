#include "runtime/arctan.h"

namespace tolve {

Extended PartialArcTan(Extended x, CodeSite site) {
#if TOLVE_HAS_X87
    if (UsingCoprocessor()) {
        return Settle(x87::PartialArcTan(x, One), site);
    }
#endif
    return Settle(soft::PartialArcTan(x), site);
}

Extended ArcTan(Extended x, CodeSite site) { return ArcTan<Extended>(x, site); }

}  // namespace tolve
