// Tells whether the environment entry "87" reaches a program started the
// way a harness starts tolve: through the same emulator, loader or wrapper,
// built for the same host, reading the environment with the host layer's
// own HostEnvironmentValue and choosing the arithmetic with the program's
// own InitFloatingPoint. Both arithmetics write the same bytes, so tolve's
// files cannot tell whether the entry came; this can.
//
//   tolve_arithmetic_probe VALUE    started with 87=VALUE in its environment
//   tolve_arithmetic_probe          started without an entry 87
//
// Prints one line. It begins with "passed: started with 87=VALUE," (or
// "passed: started without an entry 87,"), and the exit status is 0, when
// the program found exactly the entry it was started with and chose the
// arithmetic that calls for on this host; otherwise it begins with
// "FAILED:", and the status is 1. Either way it says what the program
// found and which arithmetic it chose. A shell script on the way drops the
// entry, since no shell variable is named "87":
//
//   FAILED: started with 87=N, the program found no entry 87 and uses the x87 unit
#include <cstdio>
#include <cstring>

#include "host/host_process.h"
#include "runtime/floating_point.h"
#include "runtime/stack_check.h"

namespace tolve {
namespace {

bool CallsForTheUnit(const char* value) { return value[0] == 'Y' || value[0] == 'y'; }

// Where there is no x87 unit every value gives the software arithmetic;
// without an entry the unit is probed, and every x87 host has one.
bool ExpectedUnit(const char* expected) {
    if (!TOLVE_HAS_X87) {
        return false;
    }
    return expected == nullptr || CallsForTheUnit(expected);
}

const char* ArithmeticName(bool unit) {
    if (unit) {
        return "the x87 unit";
    }
    return TOLVE_HAS_X87 ? "the software arithmetic" : "the software arithmetic (the host has no x87 unit)";
}

// How the program was started, and what it found.
void PrintStart(const char* expected) {
    if (expected == nullptr) {
        std::fputs("started without an entry 87, the program found ", stdout);
    } else {
        std::printf("started with 87=%s, the program found ", expected);
    }
}

void PrintFound(const char* seen) {
    if (seen == nullptr) {
        std::fputs("no entry 87", stdout);
    } else {
        std::printf("87=%s", seen);
    }
}

int Probe(const char* expected) {
    // The value lies in the host layer's copy, which the next lookup gives
    // back: InitFloatingPoint looks it up again, so it is copied first.
    const char* found = HostEnvironmentValue("87");
    char value[64] = {};
    if (found != nullptr) {
        std::snprintf(value, sizeof value, "%s", found);
    }
    const char* seen = found != nullptr ? value : nullptr;

    stack = StackState{StackSize, 0};
    InitFloatingPoint();
    const bool unit = UsingCoprocessor();

    const bool entryCame = (seen == nullptr) == (expected == nullptr) &&
                           (seen == nullptr || std::strcmp(seen, expected) == 0);
    const bool arithmeticRight = unit == ExpectedUnit(expected);
    std::fputs(entryCame && arithmeticRight ? "passed: " : "FAILED: ", stdout);
    PrintStart(expected);
    PrintFound(seen);
    if (entryCame && !arithmeticRight) {
        std::printf(" but uses %s, not %s\n", ArithmeticName(unit), ArithmeticName(!unit));
    } else {
        std::printf(" and uses %s\n", ArithmeticName(unit));
    }
    return entryCame && arithmeticRight ? 0 : 1;
}

}  // namespace
}  // namespace tolve

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fputs("usage: tolve_arithmetic_probe [VALUE OF THE ENTRY 87]\n", stderr);
        return 2;
    }
    return tolve::Probe(argc == 2 ? argv[1] : nullptr);
}
