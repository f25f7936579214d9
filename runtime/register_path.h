// The register path: a stretch of real operations, written once as a
// template over the kind of value, run on values that stay in the
// arithmetic's own registers and are checked once after the stretch instead
// of after every operation.
//
// The contract:
//  - Real. What a kind of value provides is the concept RegisterReal below:
//    made from an Extended, the rounded operations and comparisons of the
//    checked arithmetic with the same bits and the same exceptions, and the
//    value's bits (BitsOf), read without raising anything, for the tests on
//    its class and sign. The checked Extended is one
//    such kind.
//  - Precondition. Nothing in the stretch may end the program but its real
//    operations: every other check it makes (an index check, say) must be
//    known to pass. The stretch reads its operands from state that stays as
//    it is until the stretch is committed.
//  - One flag read. After the stretch the arithmetic's sticky exception
//    flags are read once, when the stretch's results have been computed (the
//    read takes them as operands, so it cannot be made before the operations
//    that lead to them); what the stretch raised is the union of what each
//    operation would have reported one by one. The flags go into the
//    environment's record, as the checked operations' do.
//  - The checked redo. When the read finds an exception that the control
//    word leaves unmasked, the flags are cleared and the same stretch runs
//    again from the same operands as checked Extended operations: it ends
//    the program at the operation that faulted, with the error number and
//    location a checked run gives. Only a stretch that passes is committed.
//
// A path is a Real, what is done after a stretch (Check) and at a commit
// (Store), and how many like steps a stretch takes (GroupSize): a pair of
// the bisection is one step, and the read and the commit are paid once a
// stretch. OnFastestPath runs a body on the fastest path the chosen
// arithmetic has.
//
// The two arithmetics keep their flags in different places. The x87 unit's
// are sticky in the hardware: the read is one fnstsw behind the stretch.
// The software arithmetic's are sticky by convention: each operation on
// soft::Register ORs the flags its core returned into soft::stickyFlags (a
// word in memory that only the path clears, runtime/software/
// soft_register_operations.h), and the path's read takes and clears that
// word. The program runs on one thread and nothing else touches the word,
// so it holds exactly what the stretch raised; the checked redo, the
// environment's ClearExceptionFlags and ResetArithmetic clear it too.
#pragma once

#include <concepts>
#include <cstdint>

#include "base/code_site.h"
#include "base/extended.h"
#include "base/fp_outcome.h"
#include "runtime/arctan.h"
#include "runtime/arithmetic.h"
#include "runtime/floating_point.h"
#include "runtime/software/soft_register_operations.h"

#if TOLVE_HAS_X87
#include "host/x87_registers.h"
#endif

namespace tolve {

template <typename Real>
concept RegisterReal = std::copyable<Real> && std::constructible_from<Real, const Extended&> &&
                       requires(Real a, Real b, CodeSite site) {
                           { Add(a, b, site) } -> std::same_as<Real>;
                           { Subtract(a, b, site) } -> std::same_as<Real>;
                           { Multiply(a, b, site) } -> std::same_as<Real>;
                           { Divide(a, b, site) } -> std::same_as<Real>;
                           { Sqrt(a, site) } -> std::same_as<Real>;
                           { PartialArcTan(a, site) } -> std::same_as<Real>;
                           { Magnitude(a) } -> std::same_as<Real>;
                           { Negated(a) } -> std::same_as<Real>;
                           { Less(a, b, site) } -> std::same_as<bool>;
                           { Greater(a, b, site) } -> std::same_as<bool>;
                           { GreaterOrEqual(a, b, site) } -> std::same_as<bool>;
                           { Compare(a, b, site) } -> std::same_as<FpOrder>;
                           { BitsOf(a) } -> std::same_as<Extended>;
                       };

// A stretch that raised `unmasked` runs again, checked, from the same
// operands: `redo` ends the program at the operation that faulted.
template <typename Redo>
[[noreturn, gnu::cold, gnu::noinline]] void RedoChecked(uint8_t unmasked, const Redo& redo) {
    ClearExceptionFlags();
    redo();
    // Not reached: the checked operations raise what the unchecked ones raised.
    FloatingPointFault(unmasked, CodeSite::current());
}

// Every operation checked as it is made: nothing is left to check after the
// stretch.
struct CheckedPath {
    using Real = Extended;
    static constexpr int GroupSize = 1;

    template <typename Redo, typename... Results>
    static void Check(const Redo&, const Results&...) {}
    static void Store(const Extended& value, Extended& destination) { destination = value; }
};

static_assert(RegisterReal<CheckedPath::Real>);

#if TOLVE_HAS_X87
// The x87 unit's registers, with its sticky status flags. A commit stores
// two registers to memory, ten bytes each, which takes longer than the
// read of the flags: four pairs a stretch make it a small part of a pair.
struct UnitPath {
    using Real = x87::Register;
    static constexpr int GroupSize = 4;

    template <typename Redo, typename... Results>
    [[gnu::always_inline]] static void Check(const Redo& redo, const Results&... results) {
        const uint8_t flags = x87::FlagsAfter(results...);
        floatingPoint.flags |= flags;
        const uint8_t unmasked = UnmaskedExceptions(flags);
        if (unmasked != 0) [[unlikely]] {
            RedoChecked(unmasked, redo);
        }
    }
    static void Store(Real value, Extended& destination) { x87::Store(value, destination); }
};

static_assert(RegisterReal<UnitPath::Real>);
#endif

// The software arithmetic's registers, with the flags its operations leave
// in soft::stickyFlags: no hardware keeps them, so each operation ORs in
// what it raised (the precision flag as the bits its rounding lost), and
// Check takes them, clearing them, once per group. A group is four pairs,
// as on the unit: the stretch keeps its values in registers, not in an
// array, so a larger group sends nothing through memory, and the read and
// the commit are paid once for four pairs. With four pairs a group the
// search ran about 3 % faster than with one on a quiet machine, and 3 to
// 5 % slower while the machine was busy, where the stretch's larger code
// may weigh. The build sets the size (TOLVE_SOFT_GROUP_SIZE): one pair in
// WebAssembly, whose engine compiles the stretch of four pairs, a function
// four times the size, into code that took 1.2 times as long (two pairs:
// 1.27 times).
struct SoftPath {
    using Real = soft::Register;
    static constexpr int GroupSize = TOLVE_SOFT_GROUP_SIZE;

    template <typename Redo, typename... Results>
    [[gnu::always_inline]] static void Check(const Redo& redo, const Results&...) {
        const uint8_t flags = soft::TakeStickyFlags();
        floatingPoint.flags |= flags;
        const uint8_t unmasked = UnmaskedExceptions(flags);
        if (unmasked != 0) [[unlikely]] {
            RedoChecked(unmasked, redo);
        }
    }
    static void Store(Real value, Extended& destination) { destination = soft::Packed(value); }
};

static_assert(RegisterReal<SoftPath::Real>);

// Calls body(path) with the fastest path that the arithmetic in use has.
template <typename Body>
void OnFastestPath(Body&& body) {
#if TOLVE_HAS_X87
    if (UsingCoprocessor()) {
        body(UnitPath{});
        return;
    }
#endif
    body(SoftPath{});
}

}  // namespace tolve
