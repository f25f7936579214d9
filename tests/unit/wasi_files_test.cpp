// The file services on WASI, through the runner's WASI over real files: a
// fresh directory inside the granted one, and the codes of what the host
// refuses there, above all a name that leads out of the granted directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "base/run_errors.h"
#include "host/host_files.h"
#include "host/host_process.h"
#include "tests/support/temporary_directory.h"

namespace tolve {
namespace {

const FileServices& wasi = HostFileServices;

using testing::TemporaryDirectory;

void MakeFile(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

void Link(const std::string& target, const std::string& path) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

TEST(WasiFiles, FailedOpensGiveTheirCodes) {
    struct Case {
        const char* what;
        std::function<void(const TemporaryDirectory&)> arrange;
        const char* name;  // inside a fresh directory in the granted one
        uint16_t readingCode;
        uint16_t creatingCode;
    };
    using runerror::AccessDenied;
    using runerror::FileNotFound;
    using runerror::PathNotFound;
    const Case cases[] = {
        {"missing file", [](const TemporaryDirectory&) {}, "missing", FileNotFound, 0},
        {"missing directory", [](const TemporaryDirectory&) {}, "gone/file", PathNotFound, PathNotFound},
        {"directory", [](const TemporaryDirectory& d) { ASSERT_EQ(mkdir(d.Path("dir").c_str(), 0700), 0); }, "dir",
         AccessDenied, AccessDenied},
        {"link into a missing directory", [](const TemporaryDirectory& d) { Link("gone/file", d.Path("dangling")); },
         "dangling", PathNotFound, PathNotFound},
        // Out of the granted directory: by the name itself, by a link with
        // a relative target that climbs out, by a link to an absolute name
        // elsewhere. The host refuses what it could reach: access denied,
        // not a missing file, and nothing is created there.
        {"a name above the granted directory", [](const TemporaryDirectory&) {}, "../../tolve-wasi-outside",
         AccessDenied, AccessDenied},
        {"a link that climbs out", [](const TemporaryDirectory& d) { Link("../../tolve-wasi-outside", d.Path("up")); },
         "up", AccessDenied, AccessDenied},
        {"a link to an absolute name elsewhere",
         [](const TemporaryDirectory& d) { Link("/tmp/tolve-wasi-outside", d.Path("away")); }, "away", AccessDenied,
         AccessDenied},
    };
    for (const Case& c : cases) {
        const TemporaryDirectory directory{"tolve-wasi"};
        c.arrange(directory);
        HostHandle handle = -1;
        EXPECT_EQ(wasi.openForReading(directory.Path(c.name).c_str(), &handle), c.readingCode) << c.what;
        const uint16_t created = wasi.create(directory.Path(c.name).c_str(), &handle);
        EXPECT_EQ(created, c.creatingCode) << c.what;
        if (created == 0) {
            EXPECT_EQ(wasi.close(handle), 0);
        }
    }
}

// The granted directory takes handle 3 and 4 is free at the start: the
// program's handling fills it, so that a data file never gets one of the
// process's handles 0 to 4, which a channel never closes.
TEST(WasiFiles, DataFilesNeverGetTheProcesssHandles) {
    const TemporaryDirectory directory{"tolve-wasi"};
    MakeFile(directory.Path("tolve.in"), "0");
    HostInstallProcessHandling(ProcessHandlers{[] {}, [](uintptr_t) {}});
    HostHandle input = -1;
    HostHandle output = -1;
    ASSERT_EQ(wasi.openForReading(directory.Path("tolve.in").c_str(), &input), 0);
    ASSERT_EQ(wasi.create(directory.Path("tolve.out").c_str(), &output), 0);
    HostRestoreProcessHandling();
    EXPECT_GT(input, 4);
    EXPECT_GT(output, 4);
    bool device = true;
    EXPECT_EQ(wasi.isDevice(output, &device), 0);
    EXPECT_FALSE(device) << "a disk file taken for a device";
    EXPECT_EQ(wasi.close(input), 0);
    EXPECT_EQ(wasi.close(output), 0);
}

}  // namespace
}  // namespace tolve
