#include "solver/program_flow.h"

#include <span>

#include "runtime/checks.h"
#include "runtime/floating_point.h"
#include "runtime/stack_check.h"
#include "runtime/startup.h"
#include "runtime/termination.h"
#include "solver/radius_bisection.h"
#include "solver/ring_constants.h"
#include "solver/ring_data.h"
#include "textio/number_input.h"
#include "textio/program_channels.h"
#include "textio/real_output.h"
#include "textio/text_channel.h"

namespace tolve {

namespace {
constexpr uint16_t ProgramLocalSize = 0;
}  // namespace

void RunProgram() {
    StartUp(std::as_writable_bytes(std::span(&ring, 1)), ProgramChannels);
    InitFloatingPoint();
    const StackFrame frame(ProgramLocalSize);

    BindName(Input, "tolve.in");
    OpenForReading(Input);
    IoCheck();
    BindName(Output, "tolve.out");
    OpenForWriting(Output);
    IoCheck();

    const int32_t n = ReadInteger(Input);
    RangeCheck(n, RingSizeBounds);
    ring.ringSize = static_cast<int16_t>(n);
    FinishTransfer(Input);
    IoCheck();

    const int16_t count = ring.ringSize;
    for (ring.i = 1; ring.i <= count; ++ring.i) {
        const Extended radius = ReadReal(Input);
        RangeCheck(ring.i, RadiusIndexBounds);
        ring.radii[ring.i] = radius;
        FinishTransfer(Input);
        IoCheck();
    }

    const Extended first = ring.radii[1];
    int16_t closing;
    const bool overflowed = __builtin_add_overflow(ring.ringSize, int16_t{1}, &closing);
    OverflowCheck(overflowed);
    RangeCheck(closing, RadiusIndexBounds);
    ring.radii[closing] = first;

    FindCentralRadius();

    WriteReal(Output, ring.centralRadius, 0, 2);
    WriteLine(Output);
    IoCheck();
    CloseChannel(Input);
    IoCheck();
    CloseChannel(Output);
    IoCheck();
    Halt(0);
}

}  // namespace tolve
