// Rings whose arithmetic faults end the program, and the choice of
// arithmetic through the environment entry "87", from data file to data file.
#include <gtest/gtest.h>

#include <string>

#include "base/run_errors.h"
#include "tests/e2e/run_tolve.h"

namespace tolve::e2e {
namespace {

struct FaultCase {
    const char* name;
    std::string input;
    int error;
};

TEST(ArithmeticFaults, EndWithTheirRunTimeErrorAndAnEmptyOutputFile) {
    const FaultCase cases[] = {
        {"a zero radius next to a positive one", "3 1 1 0", runerror::InvalidOperation},
        {"a zero radius between positive ones", "4 2 0 2 2", runerror::InvalidOperation},
        {"a radius of minus the first estimate", "3 -1e12 5 5", runerror::DivisionByZero},
        {"minus the first estimate next to zero", "3 -1e12 0 5", runerror::InvalidOperation},
        {"neighbours whose sum passes the largest Extended", "3 1e4932 1e4932 1", runerror::FloatingPointOverflow},
    };
    for (const FaultCase& fault : cases) {
        const RunOutcome outcome = RunWithInput(fault.input);
        ExpectRunError(outcome, fault.error, fault.name);
        EXPECT_EQ(outcome.output, "") << fault.name;
    }
}

TEST(ArithmeticFaults, ANumberBeyondTheRangeIsInvalidTextNotAnOverflow) {
    for (const char* input : {"3 1e5000 1 1", "3 1 1 1.2e4932", "3 1 -1e4933 1"}) {
        ExpectRunError(RunWithInput(input), runerror::InvalidNumber, input);
    }
}

TEST(ArithmeticFaults, TinyAndZeroRadiiAreNoFault) {
    for (const char* input : {"3 0 0 0", "3 1e-4000 1e-4000 1e-4000", "3 1e-4940 1e-4940 1e-4940"}) {
        ExpectResultLine(RunWithInput(input), "0.00\r\n", input);
    }
}

TEST(ArithmeticChoice, EveryValueOfThe87EntryGivesTheSameRun) {
    const char* inputs[] = {"6 1 1 1 1 1 1", "3 1 2 3", "3 1 1 0"};
    const char* entries[] = {"87=Y", "87=yes", "87=n", "87=", "87=0", "87x=N"};
    for (const char* input : inputs) {
        RunSetup probed;
        probed.input = input;
        const RunOutcome reference = RunUnderBothArithmetics(probed);
        EXPECT_EQ(RunTolve(probed), reference) << input;
        for (const char* entry : entries) {
            RunSetup setup = probed;
            setup.environment.push_back(entry);
            EXPECT_EQ(RunTolve(setup), reference) << input << " with " << entry;
        }
    }
}

}  // namespace
}  // namespace tolve::e2e
