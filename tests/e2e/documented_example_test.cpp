// The example run-time error that the README and the manual page show is the
// message the program prints for it, location included.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/run_tolve.h"

namespace tolve::e2e {
namespace {

// The first line of the document that shows a run-time error message, from
// "Runtime error " to the full stop.
std::string ExampleMessage(const std::string& path) {
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        const size_t at = line.find("Runtime error ");
        if (at != std::string::npos && line.size() >= at + 31) {
            return line.substr(at, 31);
        }
    }
    return "";
}

// Both show the end of "3 1 1": the ring 1, 1, 0 fails in ArcCos.
TEST(DocumentedExample, TheDocumentsShowTheMessageTheProgramPrints) {
    const RunOutcome outcome = RunWithInput("3 1 1");
    ExpectRunError(outcome, 207);
    const std::string printed = outcome.standardOutput.substr(0, 31);
    EXPECT_EQ(ExampleMessage(TOLVE_SOURCE_DIR "/README.md"), printed) << "README.md";
    EXPECT_EQ(ExampleMessage(TOLVE_SOURCE_DIR "/doc/tolve.1"), printed) << "doc/tolve.1";
}

}  // namespace
}  // namespace tolve::e2e
