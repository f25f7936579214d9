#include "runtime/floating_point.h"

#include "host/host_process.h"
#include "runtime/error_location.h"
#include "runtime/stack_check.h"
#include "runtime/termination.h"

#if TOLVE_HAS_X87
#include "host/x87_unit.h"
#endif

namespace tolve {

FloatingPointEnvironment floatingPoint;

namespace {

#if TOLVE_HAS_X87
// Present when, after initialization, the unit's control word reads back in
// its initial state: every exception masked, 64-bit precision, nearest.
bool ProbeCoprocessor() {
    x87::Initialize();
    return (x87::ControlWord() & 0x0F3F) == (x87::HardwareControlWord & 0x0F3F);
}

// Every unit this program can run on is newer than the 80286 processor, so
// the kind follows from the infinity closure: projective (+inf equal to
// -inf) means an 80287, affine an 80387.
CoprocessorKind ProbeCoprocessorKind() {
    x87::Initialize();
    const Extended positive = x87::Divide(One, PositiveZero).value;
    const Extended negative = x87::Divide(Negated(One), PositiveZero).value;
    const FpOrder order = x87::CompareQuiet(positive, negative).order;
    x87::Initialize();
    return order == FpOrder::Equal ? CoprocessorKind::Fpu80287 : CoprocessorKind::Fpu80387;
}
#endif

bool CoprocessorPresent() {
    const char* entry = HostEnvironmentValue("87");
    if (entry != nullptr) {
        return entry[0] == 'Y' || entry[0] == 'y';
    }
#if TOLVE_HAS_X87
    return ProbeCoprocessor();
#else
    return false;
#endif
}

}  // namespace

void InitFloatingPoint() {
    floatingPoint.coprocessorKind = CoprocessorKind::None;
#if TOLVE_HAS_X87
    if (CoprocessorPresent()) {
        floatingPoint.coprocessorKind = ProbeCoprocessorKind();
    }
#else
    (void)CoprocessorPresent();
#endif
    floatingPoint.defaultControlWord =
        floatingPoint.coprocessorKind == CoprocessorKind::Fpu80387 ? controlword::Default80387 : controlword::Default;
    if (floatingPoint.coprocessorKind == CoprocessorKind::None) {
        stack.limit = SoftwareStackLimit;
    }
    ResetArithmetic();
}

void ResetArithmetic() {
#if TOLVE_HAS_X87
    if (UsingCoprocessor()) {
        x87::Initialize();
    }
#endif
    floatingPoint.flags = 0;
    floatingPoint.controlWord = floatingPoint.defaultControlWord;
}

uint16_t StoreControlWord() { return floatingPoint.controlWord; }

void LoadControlWord(uint16_t controlWord) { floatingPoint.controlWord = controlWord; }

uint8_t ExceptionFlags() { return floatingPoint.flags; }

void ClearExceptionFlags() {
#if TOLVE_HAS_X87
    if (UsingCoprocessor()) {
        x87::ClearFlags();
    }
#endif
    floatingPoint.flags = 0;
}

uint16_t FloatingPointErrorNumber(uint8_t unmasked) {
    if (unmasked & fpflag::Invalid) {
        return 207;
    }
    if (unmasked & fpflag::ZeroDivide) {
        return 200;
    }
    if (unmasked & fpflag::Overflow) {
        return 205;
    }
    if (unmasked & fpflag::Underflow) {
        return 206;
    }
    return 207;
}

void FloatingPointFault(uint8_t unmasked, CodeSite site) {
    ResetArithmetic();
    RunError(FloatingPointErrorNumber(unmasked), LocationOf(site));
}

}  // namespace tolve
