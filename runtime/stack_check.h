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

// Ends the program with run-time error 202 unless the routine's local
// storage, plus the reserve, fits above the limit. Inline, as it runs on
// entry to every routine; the failure is out of line.
inline void StackCheck(uint16_t localSize, CodeSite site = CodeSite::current()) {
    // The sum is formed in 32 bits: a sum that no longer fits in 16 bits
    // fails like one that reaches the top of the stack.
    const uint32_t needed = uint32_t{localSize} + StackReserve;
    const uint16_t position = stack.position;
    if (needed > 0xFFFFu || needed >= position || position - needed < stack.limit) [[unlikely]] {
        StackOverflow(site);
    }
}

// One routine's frame: checked on entry, given back on return.
class StackFrame {
public:
    explicit StackFrame(uint16_t localSize, uint16_t argumentSize = 0, CodeSite site = CodeSite::current())
        : size_(static_cast<uint16_t>(localSize + argumentSize + FrameOverhead)) {
        StackCheck(localSize, site);
        stack.position = static_cast<uint16_t>(stack.position - size_);
    }
    ~StackFrame() { stack.position = static_cast<uint16_t>(stack.position + size_); }
    StackFrame(const StackFrame&) = delete;
    StackFrame& operator=(const StackFrame&) = delete;

private:
    uint16_t size_;
};

}  // namespace tolve
