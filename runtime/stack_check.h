// The program's stack, modelled as the 16,384 bytes it was given, and the
// check that runs on entry to every routine.
#pragma once

#include <cstdint>

#include "base/code_site.h"

namespace tolve {

constexpr uint16_t StackSize = 16384;
constexpr uint16_t StackReserve = 512;
// A far return address and the saved frame pointer.
constexpr uint16_t FrameOverhead = 6;

struct StackState {
    uint16_t position;  // top of the stack; counts down as the stack grows
    uint16_t limit;     // the lowest position the program may use
};

extern StackState stack;

[[noreturn, gnu::cold]] void StackOverflow(CodeSite site);

// Whether a routine's local storage, plus the reserve, fits above the limit
// when the routine is entered at stack position `position`.
inline bool StackFits(uint16_t localSize, uint16_t position) {
    // The sum is formed in 32 bits: a sum that no longer fits in 16 bits
    // fails like one that reaches the top of the stack.
    const uint32_t needed = uint32_t{localSize} + StackReserve;
    return needed <= 0xFFFFu && needed < position && position - needed >= stack.limit;
}

// Ends the program with run-time error 202 unless the routine's local
// storage, plus the reserve, fits above the limit. Inline, as it runs on
// entry to every routine; the failure is out of line.
inline void StackCheck(uint16_t localSize, CodeSite site = CodeSite::current()) {
    if (!StackFits(localSize, stack.position)) [[unlikely]] {
        StackOverflow(site);
    }
}

// What a routine's frame takes from the stack.
constexpr uint16_t FrameSize(uint16_t localSize, uint16_t argumentSize) {
    return static_cast<uint16_t>(localSize + argumentSize + FrameOverhead);
}

// One routine's frame: checked on entry, given back on return.
class StackFrame {
public:
    explicit StackFrame(uint16_t localSize, uint16_t argumentSize = 0, CodeSite site = CodeSite::current())
        : size_(FrameSize(localSize, argumentSize)) {
        StackCheck(localSize, site);
        stack.position = static_cast<uint16_t>(stack.position - size_);
    }
    ~StackFrame() { stack.position = static_cast<uint16_t>(stack.position + size_); }
    StackFrame(const StackFrame&) = delete;
    StackFrame& operator=(const StackFrame&) = delete;

private:
    uint16_t size_;
};

// The frame of a routine whose stack check its caller has made once, with
// StackFits, for a whole stretch of calls that all enter it at the same
// stack position: it neither checks nor takes anything. The stretch leaves
// the stack position as a checked run leaves it.
class EstablishedFrame {
public:
    explicit constexpr EstablishedFrame(uint16_t, uint16_t = 0) {}
};

}  // namespace tolve
