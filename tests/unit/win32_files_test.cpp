// The Win32 file services: real files, directories, pipes and devices in a
// fresh temporary folder, and the codes the host's failures become. The
// failures that real files cannot bring about here (the device errors, a
// full disk, a failing read or write) reach the channels through the
// scripted file services of the in-process tests.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/run_errors.h"
#include "host/host_files.h"
#include "tests/support/temporary_directory.h"

namespace tolve {
namespace {

using runerror::AccessDenied;
using runerror::FileNotFound;
using runerror::InvalidHandle;
using runerror::PathNotFound;

const FileServices& win32 = HostFileServices;

const uint8_t* Bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

class Win32FilesTest : public ::testing::Test {
public:
    void TearDown() override { Release(); }

    std::string Path(const std::string& name) const { return directory_.Path(name); }
    void MakeFile(const std::string& name, const std::string& contents) const {
        std::ofstream(Path(name), std::ios::binary) << contents;
    }
    std::string Contents(const std::string& name) const {
        std::ifstream file(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    // Opens `name` the way another program may: for reading, sharing
    // nothing, until Release.
    void Hold(const std::string& name) {
        held_ = CreateFileA(Path(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held_, INVALID_HANDLE_VALUE) << GetLastError();
    }
    void Release() {
        if (held_ != INVALID_HANDLE_VALUE) {
            CloseHandle(held_);
            held_ = INVALID_HANDLE_VALUE;
        }
    }
    // Whether no handle at all is open on `name`: only then may it be
    // opened sharing nothing.
    bool NobodyHolds(const std::string& name) const {
        const HANDLE alone = CreateFileA(Path(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (alone == INVALID_HANDLE_VALUE) {
            return false;
        }
        CloseHandle(alone);
        return true;
    }

    testing::TemporaryDirectory directory_{"tolve-files"};
    HANDLE held_ = INVALID_HANDLE_VALUE;
};

TEST_F(Win32FilesTest, FailedOpensGiveTheirCodes) {
    struct Case {
        const char* what;
        std::function<void(Win32FilesTest&)> arrange;
        std::string name;
        uint16_t readingCode;
        uint16_t creatingCode;
    };
    const Case cases[] = {
        {"missing file (ERROR_FILE_NOT_FOUND)", [](Win32FilesTest&) {}, "tolve.in", FileNotFound, 0},
        {"missing directory on the way (ERROR_PATH_NOT_FOUND)", [](Win32FilesTest&) {}, "missing\\tolve.out",
         PathNotFound, PathNotFound},
        {"a file used as a directory", [](Win32FilesTest& t) { t.MakeFile("plain", "x"); }, "plain\\tolve.out",
         PathNotFound, PathNotFound},
        {"a directory (ERROR_ACCESS_DENIED)", [](Win32FilesTest& t) { CreateDirectoryA(t.Path("tolve.out").c_str(), nullptr); },
         "tolve.out", AccessDenied, AccessDenied},
        {"a character no file name may hold (ERROR_INVALID_NAME)", [](Win32FilesTest&) {}, "tolve<1>.in",
         PathNotFound, PathNotFound},
        {"a name longer than the file system takes (ERROR_FILENAME_EXCED_RANGE)", [](Win32FilesTest&) {},
         std::string(300, 'n'), PathNotFound, PathNotFound},
        {"a file another program holds without sharing (ERROR_SHARING_VIOLATION)",
         [](Win32FilesTest& t) {
             t.MakeFile("tolve.in", "3 1 1 1");
             t.Hold("tolve.in");
         },
         "tolve.in", AccessDenied, AccessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(directory_.Path());
        std::filesystem::create_directory(directory_.Path());
        c.arrange(*this);
        const std::string name = Path(c.name);
        HostHandle handle = -1;
        EXPECT_EQ(win32.openForReading(name.c_str(), &handle), c.readingCode);
        handle = -1;
        const uint16_t created = win32.create(name.c_str(), &handle);
        EXPECT_EQ(created, c.creatingCode);
        if (created == 0) {
            EXPECT_EQ(win32.close(handle), 0);
        }
        Release();
    }
}

TEST_F(Win32FilesTest, CreateTruncatesAtOnceAndReadOnlyFilesStillRead) {
    MakeFile("tolve.out", "old contents");
    HostHandle handle = -1;
    ASSERT_EQ(win32.create(Path("tolve.out").c_str(), &handle), 0);
    EXPECT_GE(handle, 5) << "0 to 4 are the standard handles";
    EXPECT_EQ(Contents("tolve.out"), "");
    bool device = true;
    EXPECT_EQ(win32.isDevice(handle, &device), 0);
    EXPECT_FALSE(device);
    uint16_t written = 0;
    EXPECT_EQ(win32.write(handle, Bytes("0.15\r\n"), 6, &written), 0);
    EXPECT_EQ(written, 6);
    EXPECT_EQ(win32.close(handle), 0);
    EXPECT_EQ(Contents("tolve.out"), "0.15\r\n") << "written in binary: no CR added, none taken away";

    ASSERT_TRUE(SetFileAttributesA(Path("tolve.out").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(win32.openForReading(Path("tolve.out").c_str(), &handle), 0);
    uint8_t buffer[128];
    uint16_t got = 0;
    EXPECT_EQ(win32.read(handle, buffer, sizeof buffer, &got), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "0.15\r\n");
    EXPECT_EQ(win32.read(handle, buffer, sizeof buffer, &got), 0);
    EXPECT_EQ(got, 0) << "the end of the file";
    EXPECT_EQ(win32.close(handle), 0);
    SetFileAttributesA(Path("tolve.out").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Win32FilesTest, AReadOnlyOutputFileGives5AndKeepsItsContents) {
    MakeFile("tolve.out", "keep");
    ASSERT_TRUE(SetFileAttributesA(Path("tolve.out").c_str(), FILE_ATTRIBUTE_READONLY));
    // Wine keeps the attribute as the Unix file's write permission, and a
    // process run as root passes every permission: there the file may be
    // written, and the host never refuses it.
    const HANDLE writable =
        CreateFileA(Path("tolve.out").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (writable != INVALID_HANDLE_VALUE) {
        CloseHandle(writable);
        SetFileAttributesA(Path("tolve.out").c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "this user may write a read-only file (Wine run as root)";
    }
    HostHandle handle = -1;
    EXPECT_EQ(win32.create(Path("tolve.out").c_str(), &handle), AccessDenied);
    EXPECT_EQ(Contents("tolve.out"), "keep");
    SetFileAttributesA(Path("tolve.out").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Win32FilesTest, AHandleUsedTheOtherWayGives5) {
    MakeFile("tolve.in", "3 1 1 1");
    HostHandle reading = -1;
    HostHandle writing = -1;
    ASSERT_EQ(win32.openForReading(Path("tolve.in").c_str(), &reading), 0);
    ASSERT_EQ(win32.create(Path("tolve.out").c_str(), &writing), 0);
    uint8_t buffer[16];
    uint16_t count = 99;
    EXPECT_EQ(win32.write(reading, Bytes("1"), 1, &count), AccessDenied);
    EXPECT_EQ(count, 0);
    count = 99;
    EXPECT_EQ(win32.read(writing, buffer, sizeof buffer, &count), AccessDenied);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(win32.close(reading), 0);
    EXPECT_EQ(win32.close(writing), 0);
    EXPECT_EQ(Contents("tolve.in"), "3 1 1 1");
}

// The program's files take a fixed number of places; an open beyond them
// gives 4 and lets go of the Win32 handle it was given.
TEST_F(Win32FilesTest, OpensBeyondTheProgramsPlacesGive4AndHoldNothing) {
    MakeFile("tolve.in", "1");
    std::vector<HostHandle> open;
    uint16_t refused = 0;
    while (open.size() < 100) {
        HostHandle handle = -1;
        refused = win32.openForReading(Path("tolve.in").c_str(), &handle);
        if (refused != 0) {
            break;
        }
        open.push_back(handle);
    }
    EXPECT_EQ(refused, runerror::TooManyOpenFiles) << "after " << open.size() << " open files";
    HostHandle handle = -1;
    EXPECT_EQ(win32.create(Path("tolve.out").c_str(), &handle), runerror::TooManyOpenFiles);
    EXPECT_TRUE(DeleteFileA(Path("tolve.out").c_str())) << "the refused file is still held: " << GetLastError();

    ASSERT_FALSE(open.empty());
    EXPECT_EQ(win32.close(open.back()), 0);
    open.pop_back();
    EXPECT_EQ(win32.openForReading(Path("tolve.in").c_str(), &handle), 0) << "a place became free";
    open.push_back(handle);
    for (const HostHandle each : open) {
        EXPECT_EQ(win32.close(each), 0);
    }
    EXPECT_TRUE(NobodyHolds("tolve.in"));
}

TEST_F(Win32FilesTest, EveryCallOnAHandleWithoutAFileGives6) {
    HostHandle closed = -1;
    ASSERT_EQ(win32.create(Path("x").c_str(), &closed), 0);
    ASSERT_EQ(win32.close(closed), 0);
    struct Case {
        const char* what;
        HostHandle handle;
    };
    // Windows has no standard handles 3 and 4.
    const Case cases[] = {{"a closed handle", closed}, {"handle 3", 3}, {"handle 4", 4}, {"handle 99", 99},
                          {"handle -1", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t buffer[4] = {};
        uint16_t count = 0;
        bool device = false;
        EXPECT_EQ(win32.read(c.handle, buffer, 4, &count), InvalidHandle);
        EXPECT_EQ(win32.write(c.handle, buffer, 4, &count), InvalidHandle);
        EXPECT_EQ(win32.write(c.handle, buffer, 0, &count), InvalidHandle) << "a write of nothing still reaches the host";
        EXPECT_EQ(win32.close(c.handle), InvalidHandle);
        EXPECT_EQ(win32.isDevice(c.handle, &device), InvalidHandle);
    }
}

// Standard handle `which` replaced by another while the object lives.
class StandardHandleInPlace {
public:
    StandardHandleInPlace(DWORD which, HANDLE handle) : which_(which), saved_(GetStdHandle(which)) {
        SetStdHandle(which, handle);
    }
    ~StandardHandleInPlace() { SetStdHandle(which_, saved_); }
    StandardHandleInPlace(const StandardHandleInPlace&) = delete;
    StandardHandleInPlace& operator=(const StandardHandleInPlace&) = delete;

private:
    DWORD which_;
    HANDLE saved_;
};

TEST_F(Win32FilesTest, OnlyDiskFilesAreDiskFiles) {
    struct Case {
        const char* what;
        std::string name;
        bool device;
    };
    MakeFile("plain", "");
    const std::string pipeName = "\\\\.\\pipe\\" + directory_.Name();
    const HANDLE server = CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0,
                                           0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE) << GetLastError();
    const Case cases[] = {{"a disk file", Path("plain"), false}, {"NUL", "NUL", true}, {"a named pipe", pipeName, true}};
    for (const Case& c : cases) {
        HostHandle handle = -1;
        ASSERT_EQ(win32.openForReading(c.name.c_str(), &handle), 0) << c.what;
        bool device = !c.device;
        EXPECT_EQ(win32.isDevice(handle, &device), 0) << c.what;
        EXPECT_EQ(device, c.device) << c.what;
        EXPECT_EQ(win32.close(handle), 0) << c.what;
    }
    CloseHandle(server);

    // The standard output on an anonymous pipe, as when the output is piped
    // into another program: a device, which takes what is written to it.
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    {
        const StandardHandleInPlace output(STD_OUTPUT_HANDLE, writeEnd);
        bool device = false;
        EXPECT_EQ(win32.isDevice(1, &device), 0);
        EXPECT_TRUE(device) << "a pipe";
        uint16_t written = 0;
        EXPECT_EQ(win32.write(1, Bytes("0.15\r\n"), 6, &written), 0);
        EXPECT_EQ(written, 6);
    }
    char buffer[16];
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "0.15\r\n");
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
}

// A pipe's writer gone is the end of the data for its reader. A write to a
// pipe whose reader is gone fails; the code is the catch-all general
// failure, as on POSIX, and the channel reports it like any other.
TEST_F(Win32FilesTest, APipeWithoutItsOtherEndEndsTheDataOrRefusesTheWrite) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    CloseHandle(writeEnd);
    {
        const StandardHandleInPlace input(STD_INPUT_HANDLE, readEnd);
        uint8_t buffer[128];
        uint16_t got = 99;
        EXPECT_EQ(win32.read(0, buffer, sizeof buffer, &got), 0);
        EXPECT_EQ(got, 0);
    }
    CloseHandle(readEnd);

    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    CloseHandle(readEnd);
    {
        const StandardHandleInPlace output(STD_OUTPUT_HANDLE, writeEnd);
        uint16_t written = 99;
        EXPECT_EQ(win32.write(1, Bytes("0.15\r\n"), 6, &written), runerror::GeneralFailure);
        EXPECT_EQ(written, 0);
    }
    CloseHandle(writeEnd);
}

}  // namespace
}  // namespace tolve
