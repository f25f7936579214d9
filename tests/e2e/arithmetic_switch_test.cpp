// The proof that comes before every other end-to-end test (ctest runs it
// first, as the fixture they all require): the environment entry "87"
// reaches a program started the way these tests start tolve. Without it
// every run "under both arithmetics" may run one of them twice, and pass.
//
// Both arithmetics write the same bytes, so tolve's own files cannot show
// which one ran. The arithmetic probe can: it is built for the same host as
// the program under test, reads the environment with the same host layer,
// chooses with the same InitFloatingPoint, and is started by the same
// launch through the same prefix (an emulator, Wine's loader); it says
// which entry came and which arithmetic it chose.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/run_tolve.h"

namespace tolve::e2e {
namespace {

TEST(ArithmeticSwitch, ReachesAProgramStartedAsTolveIs) {
    const std::string probe = ArithmeticProbe();
    ASSERT_TRUE(std::filesystem::is_regular_file(probe))
        << "no arithmetic probe at " << probe
        << ": build the tests of the program's own build, or name its probe (TOLVE_E2E_PROBE)";
    const std::string command = RunPrefix() + (RunPrefix().empty() ? "" : " ") + probe;
    // An entry 87 of the test process's own stays out of every run.
    setenv("87", "N", 1);
    // Each value of the entry, and none.
    const std::optional<std::string> values[] = {"N", "y", std::nullopt};
    for (const std::optional<std::string>& value : values) {
        RunSetup setup;
        setup.program = probe;
        std::string head = "passed: started without an entry 87,";
        if (value) {
            setup.environment.push_back("87=" + *value);
            setup.arguments.push_back(*value);
            head = "passed: started with 87=" + *value + ",";
        }
        const RunOutcome outcome = RunTolve(setup);
        std::printf("%s: %s", command.c_str(), outcome.standardOutput.c_str());
        EXPECT_TRUE(outcome.exitStatus == 0 && outcome.standardOutput.starts_with(head))
            << "started as tolve is (" << command << "), the probe ended with " << outcome.exitStatus << " and said: " << outcome.standardOutput;
    }
    unsetenv("87");
}

}  // namespace
}  // namespace tolve::e2e
