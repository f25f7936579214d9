#include "runtime/floating_point.h"

#include "base/run_errors.h"
#include "host/host_process.h"
#include "runtime/error_location.h"
#include "runtime/software/soft_register_operations.h"
#include "runtime/stack_check.h"
#include "runtime/termination.h"

#if TOLVE_HAS_X87
#include "host/x87_unit.h"
#endif

namespace tolve {

FloatingPointEnvironment floatingPoint;

namespace {

#if TOLVE_HAS_X87
// The word the unit itself runs under: the program's precision and rounding
// with every exception masked. The unit never traps; each operation's flags
// are checked against the program's own word instead (RecordFlags).
uint16_t UnitControlWord(uint16_t controlWord) { return controlWord | fpflag::All; }

// Present when, right after initialization, the control word reads back in
// the initial state: every exception masked, 64-bit precision, nearest.
bool ProbeCoprocessor() {
    constexpr uint16_t ProbedBits = 0x0F3F;
    return (x87::InitializedControlWord() & ProbedBits) == (x87::InitialControlWord & ProbedBits);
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

// The first entry named exactly "87" decides: a value beginning with Y or y
// uses the unit unprobed, any other value (the empty one too) refuses it.
bool CoprocessorPresent() {
    const char* entry = HostEnvironmentValue("87");
    if (entry != nullptr) {
        return entry[0] == 'Y' || entry[0] == 'y';
    }
    return ProbeCoprocessor();
}
#endif

}  // namespace

void InitFloatingPoint() {
    floatingPoint = FloatingPointEnvironment{CoprocessorKind::None, controlword::Default, controlword::Default, 0};
#if TOLVE_HAS_X87
    if (CoprocessorPresent()) {
        floatingPoint.coprocessorKind = ProbeCoprocessorKind();
    }
#endif
    if (floatingPoint.coprocessorKind == CoprocessorKind::Fpu80387) {
        floatingPoint.defaultControlWord = controlword::Default80387;
    }
    if (floatingPoint.coprocessorKind == CoprocessorKind::None) {
        stack.limit = SoftwareStackLimit;
    }
    ResetArithmetic();
}

void ResetArithmetic() {
#if TOLVE_HAS_X87
    if (UsingCoprocessor()) {
        x87::Initialize(UnitControlWord(floatingPoint.defaultControlWord));
    }
#endif
    soft::ClearStickyFlags();
    floatingPoint.flags = 0;
    floatingPoint.controlWord = floatingPoint.defaultControlWord;
}

uint16_t StoreControlWord() { return floatingPoint.controlWord; }

void LoadControlWord(uint16_t controlWord) {
#if TOLVE_HAS_X87
    if (UsingCoprocessor()) {
        x87::LoadControlWord(UnitControlWord(controlWord));
    }
#endif
    floatingPoint.controlWord = controlWord;
}

uint8_t ExceptionFlags() { return floatingPoint.flags; }

void ClearExceptionFlags() {
#if TOLVE_HAS_X87
    if (UsingCoprocessor()) {
        x87::ClearFlags();
    }
#endif
    soft::ClearStickyFlags();
    floatingPoint.flags = 0;
}

uint16_t FloatingPointErrorNumber(uint8_t unmasked) {
    if (unmasked & fpflag::Invalid) {
        return runerror::InvalidOperation;
    }
    if (unmasked & fpflag::ZeroDivide) {
        return runerror::DivisionByZero;
    }
    if (unmasked & fpflag::Overflow) {
        return runerror::FloatingPointOverflow;
    }
    if (unmasked & fpflag::Underflow) {
        return runerror::FloatingPointUnderflow;
    }
    return runerror::InvalidOperation;
}

void FloatingPointFault(uint8_t unmasked, CodeSite site) {
    ResetArithmetic();
    RunError(FloatingPointErrorNumber(unmasked), LocationOf(site));
}

}  // namespace tolve
