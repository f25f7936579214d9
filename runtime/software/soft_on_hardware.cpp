// Until the software arctangent is in place, it runs on the x87 unit.
#include "host/x87_unit.h"
#include "runtime/software/soft_arithmetic.h"

namespace tolve::soft {

FpOutcome PartialArcTan(Extended x) {
    x87::ClearFlags();
    return x87::PartialArcTan(x, One);
}

}  // namespace tolve::soft
