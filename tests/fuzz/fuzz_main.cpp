// The libFuzzer driver of one target, chosen at build time. A run that goes
// wrong prints what went wrong and aborts, which libFuzzer reports as a
// crash and saves; at exit the number of distinct outcomes is printed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/fuzz/targets.h"

#ifndef TOLVE_FUZZ_TARGET
#error "TOLVE_FUZZ_TARGET names the target function"
#endif

namespace {

void ReportOutcomes() {
    std::fprintf(stderr, "tolve: %zu distinct outcomes\n", tolve::fuzz::OutcomesSeen().size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(ReportOutcomes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string failure =
        tolve::fuzz::TOLVE_FUZZ_TARGET(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!failure.empty()) {
        std::fprintf(stderr, "tolve: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
