// Every committed seed and every input a fuzzer once failed on, run through
// its target in the ordinary test suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/targets.h"
#include "tests/support/directory_tree.h"

namespace tolve::fuzz {
namespace {

using Target = std::string (*)(std::string_view);

std::vector<std::string> InputsOf(const std::string& kind) {
    std::vector<std::string> inputs;
    for (const char* root : {TOLVE_FUZZ_CORPUS_DIR, TOLVE_FUZZ_REGRESSIONS_DIR}) {
        const std::vector<std::string> files = testing::RegularFilesIn(testing::JoinPath(root, kind), false);
        inputs.insert(inputs.end(), files.begin(), files.end());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

void Replay(const std::string& kind, Target target) {
    const std::vector<std::string> inputs = InputsOf(kind);
    ASSERT_FALSE(inputs.empty()) << "no inputs for " << kind;
    for (const std::string& path : inputs) {
        EXPECT_EQ(target(Contents(path)), "") << path;
    }
}

TEST(FuzzReplay, NumberReaders) { Replay("number_readers", CheckNumberReaders); }

TEST(FuzzReplay, ProgramFlow) { Replay("program_flow", CheckProgramFlow); }

TEST(FuzzReplay, ArithmeticsAgree) { Replay("program_flow", CheckArithmeticsAgree); }

}  // namespace
}  // namespace tolve::fuzz
