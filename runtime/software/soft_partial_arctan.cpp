/*
 * Wraps the inline arctangent core as an ordinary function, packing its register-form result.
 */
#include "runtime/software/soft_partial_arctan.h"

#include "runtime/software/soft_arithmetic.h"

namespace tolve::soft {

FpOutcome PartialArcTan(Extended x) { return detail::Packed(detail::PartialArcTanCore(x)); }

}  // namespace tolve::soft
