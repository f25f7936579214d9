// What a pair of the bisection does for the checks of its statements
// besides its real operations: each index into radii against the bounds of
// the array, the index of the second circle against 16-bit overflow, and
// the stack checks on entry to CentralAngle and ArcCos.
#pragma once

#include <cstdint>

#include "base/code_site.h"
#include "runtime/checks.h"
#include "runtime/stack_check.h"
#include "solver/ring_constants.h"

namespace tolve {

// Every check made where the statements make it.
struct StatementChecks {
    using Frame = StackFrame;

    static int16_t Successor(int16_t index, CodeSite site) {
        int16_t next;
        const bool overflowed = __builtin_add_overflow(index, int16_t{1}, &next);
        OverflowCheck(overflowed, site);
        return next;
    }
    static void Index(int16_t index, CodeSite site) { RangeCheck(index, RadiusIndexBounds, site); }
};

// Every check established before a stretch of pairs on a register path,
// which may end the program at nothing but its real operations: the caller
// has made sure that each of them passes for every pair of the stretch, so
// that nothing is left to do per pair.
struct EstablishedChecks {
    using Frame = EstablishedFrame;

    static int16_t Successor(int16_t index, CodeSite) { return static_cast<int16_t>(index + 1); }
    static void Index(int16_t, CodeSite) {}
};

}  // namespace tolve
