// Real file-system faults around the two data files, from the real binary:
// each ends with its code as the exit status and its message, and leaves
// what was there before as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "base/run_errors.h"
#include "tests/e2e/run_tolve.h"

namespace tolve::e2e {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteAll(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

TEST(DataFileFaults, OutputFileThatIsADirectoryGives5AndTheDirectoryKeepsItsContents) {
    RunSetup setup;
    setup.input = "3 1 1 1";
    setup.prepare = [](const std::string& directory) {
        fs::create_directory(directory + "/tolve.out");
        WriteAll(directory + "/tolve.out/kept", "inside");
    };
    bool checked = false;
    setup.inspect = [&checked](const std::string& directory) {
        EXPECT_TRUE(fs::is_directory(directory + "/tolve.out"));
        EXPECT_EQ(ReadAll(directory + "/tolve.out/kept"), "inside");
        EXPECT_EQ(ReadAll(directory + "/tolve.in"), "3 1 1 1");
        checked = true;
    };
    const RunOutcome outcome = RunUnderBothArithmetics(setup);
    ExpectRunError(outcome, runerror::AccessDenied);
    EXPECT_TRUE(checked);
}

// A link that leads nowhere a file can be made: into a missing directory,
// or round in a loop. The path is not found, and nothing is created.
TEST(DataFileFaults, OutputFileLinkedIntoAMissingDirectoryOrALoopGives3AndCreatesNothing) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> prepare;
    };
    const Case cases[] = {
        {"a link into a missing directory",
         [](const std::string& directory) {
             ASSERT_EQ(symlink("missing/tolve.out", (directory + "/tolve.out").c_str()), 0);
         }},
        {"a link loop",
         [](const std::string& directory) {
             ASSERT_EQ(symlink("loop", (directory + "/tolve.out").c_str()), 0);
             ASSERT_EQ(symlink("tolve.out", (directory + "/loop").c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunSetup setup;
        setup.input = "3 1 1 1";
        setup.prepare = c.prepare;
        setup.inspect = [](const std::string& directory) {
            EXPECT_TRUE(fs::is_symlink(directory + "/tolve.out"));
            EXPECT_FALSE(fs::exists(directory + "/missing"));
            EXPECT_EQ(ReadAll(directory + "/tolve.in"), "3 1 1 1");
        };
        const RunOutcome outcome = RunUnderBothArithmetics(setup);
        ExpectRunError(outcome, runerror::PathNotFound);
        EXPECT_EQ(outcome.output, std::nullopt);
    }
}

// A link to a name in a directory that is there but where nothing can be
// made (/proc/self): the create fails as one whose path is missing does,
// 3, not as a missing file, 2, which only an open for reading gives.
TEST(DataFileFaults, OutputFileLinkedWhereNothingCanBeMadeGives3) {
    if (TestingWindowsProgram() || TestingWasmProgram()) {
        GTEST_SKIP() << "the link leads out of the directory, or to a name the host does not map";
    }
    if (access("/proc/self", F_OK) != 0) {
        GTEST_SKIP() << "no /proc";
    }
    RunSetup setup;
    setup.input = "3 1 1 1";
    setup.prepare = [](const std::string& directory) {
        ASSERT_EQ(symlink("/proc/self/zzz", (directory + "/tolve.out").c_str()), 0);
    };
    const RunOutcome outcome = RunUnderBothArithmetics(setup);
    ExpectRunError(outcome, runerror::PathNotFound);
    EXPECT_EQ(outcome.output, std::nullopt);
}

TEST(DataFileFaults, InputFileFaultsEndBeforeTheOutputFileIsTouched) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> prepare;
        int number;
        bool underWine = true;
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, runerror::FileNotFound},
        {"a directory",
         [](const std::string& directory) {
             fs::create_directory(directory + "/tolve.in");
             WriteAll(directory + "/tolve.in/3", "1 1 1");
         },
         runerror::AccessDenied},
        {"a link to a missing file",
         [](const std::string& directory) { ASSERT_EQ(symlink("nothing", (directory + "/tolve.in").c_str()), 0); },
         runerror::FileNotFound},
        // Wine opens a link into a missing directory as a link to a missing
        // file, 2, and no Win32 call it offers tells the two apart.
        {"a link into a missing directory",
         [](const std::string& directory) {
             ASSERT_EQ(symlink("missing/tolve.in", (directory + "/tolve.in").c_str()), 0);
         },
         runerror::PathNotFound, false},
        {"a link loop",
         [](const std::string& directory) {
             ASSERT_EQ(symlink("loop", (directory + "/tolve.in").c_str()), 0);
             ASSERT_EQ(symlink("tolve.in", (directory + "/loop").c_str()), 0);
         },
         runerror::PathNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (TestingWindowsProgram() && !c.underWine) {
            continue;
        }
        RunSetup setup;
        setup.existingOutput = "the last run's result\r\n";
        setup.prepare = c.prepare;
        const RunOutcome outcome = RunUnderBothArithmetics(setup);
        ExpectRunError(outcome, c.number);
        EXPECT_EQ(outcome.output, "the last run's result\r\n");
    }
}

TEST(DataFileFaults, AReadOnlyInputFileIsReadNormally) {
    RunSetup setup;
    setup.input = "3 1 1 1";
    setup.prepare = [](const std::string& directory) {
        ASSERT_EQ(chmod((directory + "/tolve.in").c_str(), 0444), 0);
    };
    ExpectResultLine(RunUnderBothArithmetics(setup), "0.15\r\n");
}

TEST(DataFileFaults, TheOutputFileIsEmptiedBeforeReadingFails) {
    const char* inputs[] = {"x", "3 1 1 1e99999", "200"};
    const int numbers[] = {runerror::InvalidNumber, runerror::InvalidNumber, runerror::RangeCheck};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(inputs[i]);
        RunSetup setup;
        setup.input = inputs[i];
        setup.existingOutput = std::string(500, 'o');
        const RunOutcome outcome = RunUnderBothArithmetics(setup);
        ExpectRunError(outcome, numbers[i]);
        EXPECT_EQ(outcome.output, "");
    }
}

TEST(DataFileFaults, AFullDiskGives101) {
    if (TestingWindowsProgram()) {
        GTEST_SKIP() << "a file size limit ends Wine's own server; a full disk is a scripted fault there";
    }
    struct Case {
        unsigned long limit;
        const char* kept;
    };
    // The result line, 6 bytes, goes out in one write at the close; the
    // disk takes what fits and the rest is lost. Passing the host's
    // file-size limit must not kill the program.
    const Case cases[] = {{0, ""}, {4, "0.15"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        RunSetup setup;
        setup.input = "3 1 1 1";
        setup.fileSizeLimit = c.limit;
        const RunOutcome outcome = RunUnderBothArithmetics(setup);
        EXPECT_EQ(outcome.terminatingSignal, 0);
        ExpectRunError(outcome, runerror::DiskFull);
        EXPECT_EQ(outcome.output, c.kept);
    }
}

// A device takes a short count without complaint, but one that reports a
// failure must not pass for a success: "tolve.out" on /dev/full, which
// takes the line at WriteLine and answers that it has no room.
TEST(DataFileFaults, AFullDeviceGives101) {
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    if (TestingWasmProgram()) {
        GTEST_SKIP() << "/dev/full lies outside the granted directory, where WASI reaches no device; a full "
                        "device is a scripted fault there";
    }
    RunSetup setup;
    setup.input = "3 1 1 1";
    setup.prepare = [](const std::string& directory) {
        ASSERT_EQ(symlink("/dev/full", (directory + "/tolve.out").c_str()), 0);
    };
    const RunOutcome outcome = RunUnderBothArithmetics(setup);
    EXPECT_EQ(outcome.terminatingSignal, 0);
    ExpectRunError(outcome, runerror::DiskFull);
}

TEST(DataFileFaults, PermissionRefusedGives5) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root, which may read and write any file";
    }
    {
        SCOPED_TRACE("a read-only tolve.out");
        RunSetup setup;
        setup.input = "3 1 1 1";
        setup.existingOutput = "keep";
        setup.prepare = [](const std::string& directory) {
            ASSERT_EQ(chmod((directory + "/tolve.out").c_str(), 0444), 0);
        };
        const RunOutcome outcome = RunUnderBothArithmetics(setup);
        ExpectRunError(outcome, runerror::AccessDenied);
        EXPECT_EQ(outcome.output, "keep");
    }
    {
        SCOPED_TRACE("an unreadable tolve.in");
        RunSetup setup;
        setup.input = "3 1 1 1";
        setup.existingOutput = "keep";
        setup.prepare = [](const std::string& directory) {
            ASSERT_EQ(chmod((directory + "/tolve.in").c_str(), 0), 0);
        };
        const RunOutcome outcome = RunUnderBothArithmetics(setup);
        ExpectRunError(outcome, runerror::AccessDenied);
        EXPECT_EQ(outcome.output, "keep");
    }
    {
        SCOPED_TRACE("a directory that may not be written");
        RunSetup setup;
        setup.input = "3 1 1 1";
        setup.prepare = [](const std::string& directory) { ASSERT_EQ(chmod(directory.c_str(), 0555), 0); };
        const RunOutcome outcome = RunUnderBothArithmetics(setup);
        ExpectRunError(outcome, runerror::AccessDenied);
        EXPECT_EQ(outcome.output, std::nullopt);
    }
}

}  // namespace
}  // namespace tolve::e2e
