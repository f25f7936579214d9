// How a place in the program becomes the location that a run-time error
// message names.
#include "runtime/error_location.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "tests/support/directory_tree.h"

namespace tolve {
namespace {

TEST(ErrorLocation, TheSegmentDependsOnlyOnTheFilesBaseName) {
    const uint16_t segment = SourceFileSegment("program_flow.cpp");
    EXPECT_EQ(SourceFileSegment("/work/tolve/solver/program_flow.cpp"), segment);
    EXPECT_EQ(SourceFileSegment("../../solver/program_flow.cpp"), segment);
    EXPECT_EQ(SourceFileSegment("C:\\build\\solver\\program_flow.cpp"), segment);
    EXPECT_NE(SourceFileSegment("program_flow.h"), segment);
}

TEST(ErrorLocation, TheOffsetIsTheLineAndNoPlaceIsZeroZero) {
    const ErrorLocation first = LocationOf(CodeSite::current());
    const ErrorLocation second = LocationOf(CodeSite::current());
    EXPECT_EQ(first.segment, second.segment);
    EXPECT_EQ(second.offset, first.offset + 1);
    EXPECT_FALSE(first.IsNone());
    EXPECT_NE(SourceFileSegment(""), 0);
}

TEST(ErrorLocation, EverySourceFileOfTheProgramHasASegmentOfItsOwn) {
    // tests/unit/ lies two levels below the top of the sources.
    std::string root = __FILE__;
    for (int level = 0; level < 3; ++level) {
        root = root.substr(0, root.find_last_of("/\\"));
    }
    std::map<uint16_t, std::string> fileOfSegment;
    int files = 0;
    for (const char* directory : {"solver", "textio", "runtime", "host"}) {
        for (const std::string& path : testing::RegularFilesIn(testing::JoinPath(root, directory), true)) {
            const std::string name = path.substr(path.find_last_of("/\\") + 1);
            const std::string extension = name.substr(std::min(name.size(), name.find_last_of('.')));
            if (extension != ".cpp" && extension != ".h") {
                continue;
            }
            ++files;
            const auto [other, added] = fileOfSegment.emplace(SourceFileSegment(name.c_str()), name);
            EXPECT_TRUE(added || other->second == name) << name << " and " << other->second << " share a segment";
        }
    }
    EXPECT_GT(files, 10) << "the program's sources were not found under " << root;
}

}  // namespace
}  // namespace tolve
