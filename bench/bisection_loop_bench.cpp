// FindCentralRadius on the ring of 100 unit circles on the software
// arithmetic, timed by a plain loop: the search of tolve_bisection_bench's
// FindCentralRadiusOn/software, for a host without Google Benchmark (the
// WebAssembly build, where it runs under the Node runner in one process,
// module compiled once). Runs whole searches for at least the seconds
// given (default 0.1) after searches for 0.2 s to warm up (the engine
// compiles the search's code again, optimized, once it has run a while,
// and on one CPU that compilation takes turns with the searches), checks
// that every search
// gave the first one's result bit for bit, and prints the time per search
// as Google Benchmark's JSON does, so that bench/run-benchmarks reads both
// alike:
//   {"benchmarks": [{"name": "FindCentralRadiusOn/software", "real_time": <ns>, ...}]}
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/extended.h"
#include "solver/radius_bisection.h"
#include "solver/ring_data.h"
#include "tests/support/arithmetic_choice.h"

namespace tolve {
namespace {

constexpr int16_t RingSize = 100;

void LoadHundredUnitCircles() {
    ring = RingData{};
    ring.ringSize = RingSize;
    for (int i = 1; i <= RingSize + 1; ++i) {
        ring.radii[i] = One;
    }
}

int Run(double seconds) {
    testing::UseArithmetic(testing::Arithmetic::Software);
    LoadHundredUnitCircles();
    FindCentralRadius();
    const Extended first = ring.centralRadius;
    using Clock = std::chrono::steady_clock;
    for (const auto warm = Clock::now() + std::chrono::milliseconds(200); Clock::now() < warm;) {
        FindCentralRadius();
    }
    const auto start = Clock::now();
    const auto until = start + std::chrono::duration<double>(seconds);
    long searches = 0;
    bool same = true;
    Clock::time_point now;
    do {
        FindCentralRadius();
        same = same && std::memcmp(&ring.centralRadius, &first, sizeof first) == 0;
        ++searches;
        now = Clock::now();
    } while (now < until);
    const double nanoseconds = std::chrono::duration<double, std::nano>(now - start).count() / searches;
    if (!same) {
        std::printf("{\"benchmarks\": [{\"name\": \"FindCentralRadiusOn/software\", \"error_occurred\": true, "
                    "\"error_message\": \"a search gave another result than the first\"}]}\n");
        return 1;
    }
    std::printf("{\"benchmarks\": [{\"name\": \"FindCentralRadiusOn/software\", \"iterations\": %ld, "
                "\"real_time\": %.1f, \"time_unit\": \"ns\"}]}\n",
                searches, nanoseconds);
    return 0;
}

}  // namespace
}  // namespace tolve

int main(int argc, char** argv) {
    return tolve::Run(argc > 1 ? std::atof(argv[1]) : 0.1);
}
