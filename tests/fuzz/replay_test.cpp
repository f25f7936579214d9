// Every committed seed and every input a fuzzer once failed on, run through
// its target in the ordinary test suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/targets.h"

namespace tolve::fuzz {
namespace {

using Target = std::string (*)(std::string_view);

std::vector<std::filesystem::path> InputsOf(const std::string& kind) {
    std::vector<std::filesystem::path> inputs;
    for (const char* root : {TOLVE_FUZZ_CORPUS_DIR, TOLVE_FUZZ_REGRESSIONS_DIR}) {
        const std::filesystem::path directory = std::filesystem::path(root) / kind;
        if (std::filesystem::is_directory(directory)) {
            for (const auto& entry : std::filesystem::directory_iterator(directory)) {
                if (entry.is_regular_file()) {
                    inputs.push_back(entry.path());
                }
            }
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::string Contents(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

void Replay(const std::string& kind, Target target) {
    const std::vector<std::filesystem::path> inputs = InputsOf(kind);
    ASSERT_FALSE(inputs.empty()) << "no inputs for " << kind;
    for (const auto& path : inputs) {
        EXPECT_EQ(target(Contents(path)), "") << path.string();
    }
}

TEST(FuzzReplay, NumberReaders) { Replay("number_readers", CheckNumberReaders); }

TEST(FuzzReplay, ProgramFlow) { Replay("program_flow", CheckProgramFlow); }

TEST(FuzzReplay, ArithmeticsAgree) { Replay("program_flow", CheckArithmeticsAgree); }

}  // namespace
}  // namespace tolve::fuzz
