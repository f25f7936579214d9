// Every way a run of the program can fail, from data file to exit status:
// the number, the message on the standard output, the output file left
// behind, and the location the message names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <string>

#include "base/run_errors.h"
#include "tests/e2e/run_tolve.h"

namespace tolve::e2e {
namespace {

struct FailingRing {
    const char* name;
    std::string input;
    int number;
};

const FailingRing failingRings[] = {
    {"N not a number", "abc", runerror::InvalidNumber},
    {"N with a fraction", "3.5 1 1 1", runerror::InvalidNumber},
    {"N with trailing letters", "5x 1 1 1 1 1", runerror::InvalidNumber},
    {"N one above the 16-bit range", "32768", runerror::RangeCheck},
    {"N one above the 16-bit range, radii never read", "32768 x", runerror::RangeCheck},
    {"N one below the 16-bit range", "-32769", runerror::RangeCheck},
    {"N the largest 32-bit value", "2147483647", runerror::RangeCheck},
    {"a malformed radius", "3 1 x 1", runerror::InvalidNumber},
    {"a malformed 101st radius", "102 " + Repeated("1", 100) + "x", runerror::InvalidNumber},
    {"N = 101", "101 " + Repeated("1", 101), runerror::RangeCheck},
    {"N = 102", "102 " + Repeated("1", 102), runerror::RangeCheck},
    {"N = 102, the 102nd token malformed", "102 " + Repeated("1", 101) + "x", runerror::RangeCheck},
    {"N = 32767, the data ending after 101 radii", "32767 " + Repeated("1", 101), runerror::RangeCheck},
    {"N = -1", "-1 1 1 1", runerror::RangeCheck},
    {"N = -32768", "-32768", runerror::RangeCheck},
    {"a missing radius", "3 1 1", runerror::InvalidOperation},
    {"a radius that makes a side zero", "3 -1000000000000 1 1", runerror::DivisionByZero},
};

const FailingRing& Case(const char* name) {
    for (const FailingRing& ring : failingRings) {
        if (std::string(ring.name) == name) {
            return ring;
        }
    }
    ADD_FAILURE() << "no case " << name;
    return failingRings[0];
}

TEST(RunErrors, FailuresWhileReadingOrSolvingEndWithTheirNumberAndAnEmptyOutputFile) {
    for (const FailingRing& ring : failingRings) {
        RunSetup setup;
        setup.input = ring.input;
        setup.existingOutput = "an older result\r\n";
        const RunOutcome outcome = RunUnderBothArithmetics(setup);
        ExpectRunError(outcome, ring.number, ring.name);
        EXPECT_EQ(outcome.output, "") << ring.name;
    }
}

TEST(RunErrors, EachFailingCheckNamesItsOwnLocationAndTheSameOneOnEveryRun) {
    // One case for every check of the program flow that can fail, and one
    // for each kind of failing operation in the solver.
    const char* distinctPlaces[] = {
        "N not a number",               // the check after reading N
        "a malformed radius",           // the check after reading a radius
        "N one above the 16-bit range", // the range of N
        "N = 102",                      // the index of the radius read
        "N = 101",                      // the index of the closing copy
        "a missing radius",             // the square root
        "a radius that makes a side zero",  // the division
    };
    std::map<std::string, std::string> placeOfLocation;
    for (const char* name : distinctPlaces) {
        const RunOutcome first = RunWithInput(Case(name).input);
        const RunOutcome second = RunWithInput(Case(name).input);
        EXPECT_EQ(first.standardOutput, second.standardOutput) << name;
        const std::string location = LocationIn(first.standardOutput);
        const auto [place, added] = placeOfLocation.emplace(location, name);
        EXPECT_TRUE(added) << name << " and " << place->second << " both print " << location;
    }

    RunSetup missing;
    const RunOutcome missingInput = RunTolve(missing);
    RunSetup directory;
    directory.input = "3 1 1 1";
    directory.prepare = [](const std::string& dir) { mkdir((dir + "/tolve.out").c_str(), 0755); };
    const RunOutcome uncreatableOutput = RunTolve(directory);
    for (const RunOutcome* outcome : {&missingInput, &uncreatableOutput}) {
        const std::string location = LocationIn(outcome->standardOutput);
        const auto [place, added] = placeOfLocation.emplace(location, outcome->standardOutput);
        EXPECT_TRUE(added) << outcome->standardOutput << " and " << place->second;
    }
}

TEST(RunErrors, ChecksOfTheSameStatementShareTheirLocation) {
    const std::pair<const char*, const char*> samePlace[] = {
        {"N = 101", "N = -1"},
        {"N = 101", "N = -32768"},
        {"N = 102", "N = 32767, the data ending after 101 radii"},
        {"N = 102", "N = 102, the 102nd token malformed"},
        {"N one above the 16-bit range", "N one below the 16-bit range"},
        {"a malformed radius", "a malformed 101st radius"},
    };
    for (const auto& [one, other] : samePlace) {
        EXPECT_EQ(LocationIn(RunWithInput(Case(one).input).standardOutput),
                  LocationIn(RunWithInput(Case(other).input).standardOutput))
            << one << " / " << other;
    }
}

TEST(RunErrors, AMissingInputFileEndsWith2AndLeavesTheOutputFileAlone) {
    RunSetup noOutput;
    const RunOutcome first = RunUnderBothArithmetics(noOutput);
    ExpectRunError(first, runerror::FileNotFound);
    EXPECT_EQ(first.standardOutput.substr(0, 21), "Runtime error 002 at ");
    EXPECT_EQ(first.output, std::nullopt);

    RunSetup existing;
    existing.existingOutput = "an older result\r\n";
    const RunOutcome second = RunUnderBothArithmetics(existing);
    EXPECT_EQ(second.exitStatus, runerror::FileNotFound);
    EXPECT_EQ(second.output, "an older result\r\n");
}

TEST(RunErrors, AnOutputFileThatCannotBeCreatedEndsWithTheHostCodeAndStaysAsItWas) {
    RunSetup directory;
    directory.input = "3 1 1 1";
    directory.prepare = [](const std::string& dir) { mkdir((dir + "/tolve.out").c_str(), 0755); };
    const RunOutcome denied = RunUnderBothArithmetics(directory);
    ExpectRunError(denied, runerror::AccessDenied);

    if (TestingWindowsProgram()) {
        GTEST_SKIP() << "Wine does not run under a low limit of open handles; 4 is a scripted fault there";
    }
    if (TestingWasmProgram()) {
        GTEST_SKIP() << "Node does not start under a low limit of open handles, and the module's handles are the "
                        "runner's; 4 is a scripted fault there";
    }
    // Handles 0 to 4 are the process's own, "tolve.in" takes 5, and there is
    // no handle left for "tolve.out".
    RunSetup noHandle;
    noHandle.input = "3 1 1 1";
    noHandle.existingOutput = "an older result\r\n";
    noHandle.openHandleLimit = 6;
    const RunOutcome exhausted = RunUnderBothArithmetics(noHandle);
    ExpectRunError(exhausted, runerror::TooManyOpenFiles);
    EXPECT_EQ(exhausted.output, "an older result\r\n");

    // No handle even for "tolve.in": the same code from the check before.
    noHandle.openHandleLimit = 5;
    const RunOutcome exhaustedEarlier = RunTolve(noHandle);
    ExpectRunError(exhaustedEarlier, runerror::TooManyOpenFiles);
    EXPECT_NE(LocationIn(exhaustedEarlier.standardOutput), LocationIn(exhausted.standardOutput));
    EXPECT_EQ(exhaustedEarlier.output, "an older result\r\n");
}

TEST(RunErrors, AFullDiskWhenTheLineIsWrittenEndsWith101AndKeepsWhatWasWritten) {
    if (TestingWindowsProgram()) {
        GTEST_SKIP() << "a file size limit ends Wine's own server; a full disk is a scripted fault there";
    }
    const std::pair<unsigned long, const char*> limits[] = {{0, ""}, {3, "0.1"}};
    for (const auto& [limit, kept] : limits) {
        RunSetup setup;
        setup.input = "3 1 1 1";
        setup.fileSizeLimit = limit;
        const RunOutcome outcome = RunUnderBothArithmetics(setup);
        EXPECT_EQ(outcome.terminatingSignal, 0) << limit;
        ExpectRunError(outcome, runerror::DiskFull, std::to_string(limit));
        EXPECT_EQ(outcome.output, kept) << limit;
    }
}

}  // namespace
}  // namespace tolve::e2e
