// Well-formed rings from data file to data file.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/run_tolve.h"

namespace tolve::e2e {
namespace {

struct RingCase {
    const char* name;
    std::string input;
    std::string line;
};

TEST(RingResults, WellFormedRingsWriteTheirLineAndEndWithZero) {
    const RingCase cases[] = {
        {"three unit circles, N on its own line", "3\r\n1 1 1\r\n", "0.15\r\n"},
        {"three unit circles on one line", "3 1 1 1", "0.15\r\n"},
        {"three unit circles on four lines", "3\n1\n1\n1\n", "0.15\r\n"},
        {"six unit circles", "6 1 1 1 1 1 1", "1.00\r\n"},
        {"four unit circles", "4 1 1 1 1", "0.41\r\n"},
        {"five unit circles", "5 1 1 1 1 1", "0.70\r\n"},
        {"radii 1 2 3", "3 1 2 3", "0.26\r\n"},
        {"three circles of 10", "3 10 10 10", "1.55\r\n"},
        {"hundred unit circles", "100 " + Repeated("1", 100), "30.84\r\n"},
        {"hundred circles of 1e11", "100\n" + Repeated("1e11", 100), "2000000000000.00\r\n"},
        {"no circles", "0", "0.00\r\n"},
        {"one circle", "1 1", "0.00\r\n"},
        {"two circles", "2 1 3", "0.00\r\n"},
        {"an empty file", "", "0.00\r\n"},
        {"blanks only", " \t\r\n \x01\x1f ", "0.00\r\n"},
        {"radii written 1E0, 1.0 and +1", "3 1E0 1.0 +1", "0.15\r\n"},
        {"tabs, NUL and other control bytes between the numbers", std::string("3\t1\x0b" "1\0" "1", 7), "0.15\r\n"},
    };
    for (const RingCase& ring : cases) {
        ExpectResultLine(RunWithInput(ring.input), ring.line, ring.name);
    }
}

TEST(RingResults, NothingAfterTheLastRadiusIsRead) {
    const char* trailers[] = {"", " abc", " 1e99999 $$$ 3.5.5", " \x1a garbage", " 1 2 3 4 5 6 7 8 9"};
    for (const char* trailer : trailers) {
        const RunOutcome outcome = RunWithInput(std::string("3 1 1 1") + trailer);
        EXPECT_EQ(outcome.exitStatus, 0) << trailer;
        EXPECT_EQ(outcome.output, "0.15\r\n") << trailer;
    }
}

TEST(RingResults, AnExistingOutputFileIsReplaced) {
    RunSetup setup;
    setup.input = "4 1 1 1 1";
    setup.existingOutput = std::string(300, 'x');
    const RunOutcome outcome = RunTolve(setup);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.output, "0.41\r\n");
}

}  // namespace
}  // namespace tolve::e2e
