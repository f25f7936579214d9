// The POSIX file services: real files, directories and links in a fresh
// temporary directory, and the codes the host's failures become.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "base/run_errors.h"
#include "host/host_files.h"

namespace tolve {
namespace {

const FileServices& posix = HostFileServices;

class PosixFilesTest : public ::testing::Test {
public:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolve-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    std::string Path(const std::string& name) const { return directory_ + "/" + name; }
    void MakeFile(const std::string& name, const std::string& contents) const {
        std::ofstream(Path(name), std::ios::binary) << contents;
    }
    std::string Contents(const std::string& name) const {
        std::ifstream file(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    void Link(const std::string& target, const std::string& name) const {
        ASSERT_EQ(symlink(target.c_str(), Path(name).c_str()), 0);
    }
    static bool RunningAsRoot() { return geteuid() == 0; }

    std::string directory_;
};

TEST_F(PosixFilesTest, FailedOpensGiveTheirCodes) {
    struct Case {
        const char* what;
        std::function<void(PosixFilesTest&)> arrange;
        const char* name;
        uint16_t readingCode;
        uint16_t creatingCode;
    };
    using runerror::AccessDenied;
    using runerror::FileNotFound;
    using runerror::PathNotFound;
    const Case cases[] = {
        {"missing file", [](PosixFilesTest&) {}, "missing", FileNotFound, 0},
        {"missing directory", [](PosixFilesTest&) {}, "gone/file", PathNotFound, PathNotFound},
        {"a file used as a directory", [](PosixFilesTest& t) { t.MakeFile("plain", "x"); }, "plain/file",
         PathNotFound, PathNotFound},
        {"directory", [](PosixFilesTest& t) { std::filesystem::create_directory(t.Path("dir")); }, "dir",
         AccessDenied, AccessDenied},
        {"link to a directory",
         [](PosixFilesTest& t) {
             std::filesystem::create_directory(t.Path("dir"));
             t.Link("dir", "link");
         },
         "link", AccessDenied, AccessDenied},
        {"dangling link to a missing file", [](PosixFilesTest& t) { t.Link("nothing", "link"); }, "link",
         FileNotFound, 0},
        {"dangling link into a missing directory", [](PosixFilesTest& t) { t.Link("gone/file", "link"); }, "link",
         PathNotFound, PathNotFound},
        {"absolute dangling link into a missing directory",
         [](PosixFilesTest& t) { t.Link(t.Path("gone/file"), "link"); }, "link", PathNotFound, PathNotFound},
        {"chain of links into a missing directory",
         [](PosixFilesTest& t) {
             t.Link("gone/file", "second");
             t.Link("second", "link");
         },
         "link", PathNotFound, PathNotFound},
        {"link in a subdirectory, relative to it",
         [](PosixFilesTest& t) {
             std::filesystem::create_directories(t.Path("sub/here"));
             t.Link("here/missing", "sub/link");
         },
         "sub/link", FileNotFound, 0},
        {"link loop", [](PosixFilesTest& t) {
             t.Link("b", "a");
             t.Link("a", "b");
         },
         "a", PathNotFound, PathNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directory(directory_);
        c.arrange(*this);
        const std::string name = Path(c.name);
        HostHandle handle = -1;
        EXPECT_EQ(posix.openForReading(name.c_str(), &handle), c.readingCode);
        handle = -1;
        const uint16_t created = posix.create(name.c_str(), &handle);
        EXPECT_EQ(created, c.creatingCode);
        if (created == 0) {
            EXPECT_EQ(posix.close(handle), 0);
        }
    }
}

TEST_F(PosixFilesTest, CreateTruncatesAtOnceAndReadOnlyFilesStillRead) {
    MakeFile("tolve.out", "old contents");
    HostHandle handle = -1;
    ASSERT_EQ(posix.create(Path("tolve.out").c_str(), &handle), 0);
    EXPECT_EQ(Contents("tolve.out"), "");
    bool device = true;
    EXPECT_EQ(posix.isDevice(handle, &device), 0);
    EXPECT_FALSE(device);
    uint16_t written = 0;
    EXPECT_EQ(posix.write(handle, reinterpret_cast<const uint8_t*>("0.15\r\n"), 6, &written), 0);
    EXPECT_EQ(written, 6);
    EXPECT_EQ(posix.close(handle), 0);
    EXPECT_EQ(Contents("tolve.out"), "0.15\r\n");

    ASSERT_EQ(chmod(Path("tolve.out").c_str(), 0444), 0);
    ASSERT_EQ(posix.openForReading(Path("tolve.out").c_str(), &handle), 0);
    uint8_t buffer[128];
    uint16_t got = 0;
    EXPECT_EQ(posix.read(handle, buffer, sizeof buffer, &got), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "0.15\r\n");
    EXPECT_EQ(posix.read(handle, buffer, sizeof buffer, &got), 0);
    EXPECT_EQ(got, 0) << "the end of the file";
    EXPECT_EQ(posix.close(handle), 0);
}

TEST_F(PosixFilesTest, PermissionsRefusedGive5) {
    if (RunningAsRoot()) {
        GTEST_SKIP() << "running as root, which may read and write any file";
    }
    MakeFile("readonly", "keep");
    ASSERT_EQ(chmod(Path("readonly").c_str(), 0444), 0);
    MakeFile("unreadable", "secret");
    ASSERT_EQ(chmod(Path("unreadable").c_str(), 0), 0);
    HostHandle handle = -1;
    EXPECT_EQ(posix.create(Path("readonly").c_str(), &handle), runerror::AccessDenied);
    EXPECT_EQ(Contents("readonly"), "keep");
    EXPECT_EQ(posix.openForReading(Path("unreadable").c_str(), &handle), runerror::AccessDenied);
}

TEST_F(PosixFilesTest, TooManyOpenFilesGives4) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    MakeFile("tolve.in", "1");
    rlimit low = saved;
    low.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    HostHandle handle = -1;
    const uint16_t reading = posix.openForReading(Path("tolve.in").c_str(), &handle);
    const uint16_t creating = posix.create(Path("tolve.out").c_str(), &handle);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(reading, runerror::TooManyOpenFiles);
    EXPECT_EQ(creating, runerror::TooManyOpenFiles);
}

TEST_F(PosixFilesTest, EveryCallOnAClosedHandleGives6) {
    HostHandle handle = -1;
    ASSERT_EQ(posix.create(Path("x").c_str(), &handle), 0);
    ASSERT_EQ(posix.close(handle), 0);
    uint8_t buffer[4] = {};
    uint16_t count = 0;
    bool device = false;
    EXPECT_EQ(posix.read(handle, buffer, 4, &count), runerror::InvalidHandle);
    EXPECT_EQ(posix.write(handle, buffer, 4, &count), runerror::InvalidHandle);
    EXPECT_EQ(posix.write(handle, buffer, 0, &count), runerror::InvalidHandle)
        << "a write of nothing still reaches the host";
    EXPECT_EQ(posix.close(handle), runerror::InvalidHandle);
    EXPECT_EQ(posix.isDevice(handle, &device), runerror::InvalidHandle);
}

TEST_F(PosixFilesTest, OnlyRegularFilesAreDiskFiles) {
    struct Case {
        const char* name;
        int flags;
        bool device;
    };
    const std::string file = Path("plain");
    MakeFile("plain", "");
    const Case cases[] = {{file.c_str(), O_RDONLY, false}, {"/dev/null", O_WRONLY, true}};
    for (const Case& c : cases) {
        const int fd = open(c.name, c.flags);
        ASSERT_GE(fd, 0) << c.name;
        bool device = !c.device;
        EXPECT_EQ(posix.isDevice(fd, &device), 0);
        EXPECT_EQ(device, c.device) << c.name;
        close(fd);
    }
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    bool device = false;
    EXPECT_EQ(posix.isDevice(pipeFds[1], &device), 0);
    EXPECT_TRUE(device) << "a pipe";
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// No room, on a disk file or a device, ends the write with the bytes that
// fitted and the code of a full disk: a device takes a short count without
// complaint, so the failure must come as a code.
TEST_F(PosixFilesTest, AFullDiskOrFileSizeLimitEndsTheWriteWithTheBytesWrittenAndDiskFull) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction savedSignal {};
    sigaction(SIGXFSZ, &ignore, &savedSignal);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);

    HostHandle handle = -1;
    ASSERT_EQ(posix.create(Path("tolve.out").c_str(), &handle), 0);
    rlimit low = saved;
    low.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    uint8_t block[128];
    std::memset(block, 'z', sizeof block);
    uint16_t first = 0;
    uint16_t second = 0;
    const uint16_t firstCode = posix.write(handle, block, 128, &first);
    const uint16_t secondCode = posix.write(handle, block, 128, &second);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &savedSignal, nullptr);
    posix.close(handle);

    EXPECT_EQ(firstCode, runerror::DiskFull);
    EXPECT_EQ(first, 100);
    EXPECT_EQ(secondCode, runerror::DiskFull);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(Contents("tolve.out"), std::string(100, 'z'));

    const int full = open("/dev/full", O_WRONLY);
    if (full >= 0) {
        uint16_t written = 99;
        bool device = false;
        EXPECT_EQ(posix.isDevice(full, &device), 0);
        EXPECT_TRUE(device);
        EXPECT_EQ(posix.write(full, block, 128, &written), 101);
        EXPECT_EQ(written, 0);
        close(full);
    }
}

std::atomic<int> interruptions{0};
void CountInterruption(int) { interruptions.fetch_add(1); }

TEST_F(PosixFilesTest, InterruptedCallsAreRetried) {
    struct sigaction counting {};
    counting.sa_handler = CountInterruption;
    sigemptyset(&counting.sa_mask);
    counting.sa_flags = 0;  // no restart: the read returns with EINTR
    struct sigaction saved {};
    sigaction(SIGUSR1, &counting, &saved);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    interruptions = 0;
    const pthread_t reader = pthread_self();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (interruptions.load() < 3) {
            pthread_kill(reader, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pthread_kill(reader, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        (void)!write(pipeFds[1], "42", 2);
        done = true;
    });
    uint8_t buffer[128];
    uint16_t got = 0;
    const uint16_t code = posix.read(pipeFds[0], buffer, sizeof buffer, &got);
    writer.join();
    sigaction(SIGUSR1, &saved, nullptr);
    close(pipeFds[0]);
    close(pipeFds[1]);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "42");
    EXPECT_TRUE(done);
}

}  // namespace
}  // namespace tolve
