// The errno table, cell by cell: every errno value the POSIX host maps, on
// every call, against the code written out here from what the value means
// (POSIX's description of it) and the README's table of run-time errors.
#include "host/posix_errno_codes.h"

#include <gtest/gtest.h>

#include <cerrno>

#ifdef ENOTCAPABLE
#include "host/wasi_errno_codes.h"
#endif

namespace tolve {
namespace {

const char* const CallNames[FileCallCount] = {"open for reading", "create", "read", "write", "close",
                                              "device query"};

constexpr FileCall Calls[FileCallCount] = {FileCall::OpenForReading, FileCall::Create, FileCall::Read,
                                           FileCall::Write,          FileCall::Close,  FileCall::IsDevice};

struct Expected {
    int error;
    const char* name;
    uint16_t onCall[FileCallCount];  // open, create, read, write, close, device query
};

// 2 file not found, 3 path not found, 4 too many open files, 5 access
// denied, 6 invalid handle, 101 disk full, 150 write-protected, 152 drive
// not ready, 160 write fault, 161 read fault, 162 general failure.
constexpr uint16_t ByName = MissingFileOrPath;  // 2 or 3, as the name decides
constexpr Expected PosixCodes[] = {
    //                                  open  create  read  write  close  query
    // No such file or directory: on opening the name tells a missing file
    // from a missing directory (posix_files_test opens real ones); a create
    // only fails so for a directory on the way.
    {ENOENT, "ENOENT",                 {ByName,  3,   162,  162,   162,   162}},
    // A name on the way is no directory, the name is too long, too many
    // links on the way: the path cannot be followed.
    {ENOTDIR, "ENOTDIR",               {3,       3,     3,    3,     3,     3}},
    {ENAMETOOLONG, "ENAMETOOLONG",     {3,       3,     3,    3,     3,     3}},
    {ELOOP, "ELOOP",                   {3,       3,     3,    3,     3,     3}},
    // The process's or the system's open files are used up.
    {EMFILE, "EMFILE",                 {4,       4,     4,    4,     4,     4}},
    {ENFILE, "ENFILE",                 {4,       4,     4,    4,     4,     4}},
    // Permission refused, operation not permitted, a directory, a program
    // being run, a file that exists where none may.
    {EACCES, "EACCES",                 {5,       5,     5,    5,     5,     5}},
    {EPERM, "EPERM",                   {5,       5,     5,    5,     5,     5}},
    {EISDIR, "EISDIR",                 {5,       5,     5,    5,     5,     5}},
    {ETXTBSY, "ETXTBSY",               {5,       5,     5,    5,     5,     5}},
    {EEXIST, "EEXIST",                 {5,       5,     5,    5,     5,     5}},
    // Bad file descriptor.
    {EBADF, "EBADF",                   {6,       6,     6,    6,     6,     6}},
    // A read-only file system: the write-protected disk.
    {EROFS, "EROFS",                   {150,   150,   150,  150,   150,   150}},
    // No such device or address, no such device, no medium: the drive is
    // not ready.
    {ENXIO, "ENXIO",                   {152,   152,   152,  152,   152,   152}},
    {ENODEV, "ENODEV",                 {152,   152,   152,  152,   152,   152}},
#ifdef ENOMEDIUM
    {ENOMEDIUM, "ENOMEDIUM",           {152,   152,   152,  152,   152,   152}},
#endif
    // An input/output error: a read fault on reading, a write fault on
    // writing, a general failure elsewhere.
    {EIO, "EIO",                       {162,   162,   161,  160,   162,   162}},
    // No room left, the disk quota used up, the file size limit reached: a
    // full disk on writing, a general failure elsewhere.
    {ENOSPC, "ENOSPC",                 {162,   162,   162,  101,   162,   162}},
    {EDQUOT, "EDQUOT",                 {162,   162,   162,  101,   162,   162}},
    {EFBIG, "EFBIG",                   {162,   162,   162,  101,   162,   162}},
};

void ExpectCodes(const Expected& row, std::span<const ErrnoCodes> hostRows = {}) {
    for (int call = 0; call < FileCallCount; ++call) {
        EXPECT_EQ(ErrnoCode(row.error, Calls[call], hostRows), row.onCall[call])
            << row.name << " (" << row.error << ") on " << CallNames[call];
    }
}

TEST(PosixErrnoCodes, EveryMappedErrnoGivesItsCodeOnEveryCall) {
    for (const Expected& row : PosixCodes) {
        ExpectCodes(row);
    }
}

// A row added to the table without its expectation here would go untested.
TEST(PosixErrnoCodes, EveryRowOfTheTableIsPinnedHere) {
    for (const ErrnoCodes& row : PosixErrnoTable.subspan(1)) {
        bool pinned = false;
        for (const Expected& expected : PosixCodes) {
            pinned = pinned || expected.error == row.error;
        }
        EXPECT_TRUE(pinned) << "errno " << row.error << " is mapped but has no expected codes here";
    }
}

// Every value the table does not name is a general failure, 162, on every
// call: among them a pipe whose reader has gone, and numbers no errno has.
TEST(PosixErrnoCodes, AnyOtherValueIsAGeneralFailure) {
    constexpr Expected others[] = {
        {EPIPE, "EPIPE", {162, 162, 162, 162, 162, 162}},
        {EXDEV, "EXDEV", {162, 162, 162, 162, 162, 162}},
        {ESRCH, "ESRCH", {162, 162, 162, 162, 162, 162}},
        {0, "no errno", {162, 162, 162, 162, 162, 162}},
        {-1, "-1", {162, 162, 162, 162, 162, 162}},
        {0x7FFF, "0x7FFF", {162, 162, 162, 162, 162, 162}},
    };
    for (const Expected& row : others) {
        ExpectCodes(row);
    }
}

// A host's own rows come before the POSIX ones: they add values and may
// give a POSIX value another code, and leave every other value as it was.
TEST(PosixErrnoCodes, AHostsOwnRowsComeFirst) {
    constexpr ErrnoCodes hostRows[] = {
        {EXDEV, {5, 5, 5, 5, 5, 5}},
        {EIO, {152, 152, 152, 152, 152, 152}},
    };
    const Expected withHostRows[] = {
        {EXDEV, "EXDEV, the host's own", {5, 5, 5, 5, 5, 5}},
        {EIO, "EIO, given another code", {152, 152, 152, 152, 152, 152}},
        {EBADF, "EBADF, a POSIX row", {6, 6, 6, 6, 6, 6}},
        {EPIPE, "EPIPE, in neither", {162, 162, 162, 162, 162, 162}},
    };
    for (const Expected& row : withHostRows) {
        ExpectCodes(row, hostRows);
    }
}

// The rows the host's file calls look at first change no POSIX value's
// code: on a POSIX system there are none, and WASI's name values of its own.
TEST(PosixErrnoCodes, TheHostsOwnRowsLeaveEveryPosixValueItsCode) {
    for (const Expected& row : PosixCodes) {
        ExpectCodes(row, HostErrnoRows);
    }
}

#ifdef ENOTCAPABLE
// WASI's values that POSIX has none for. A name outside the granted
// directory (or a call its handle has no right to) is refused as access
// denied, never taken for a missing file or path.
constexpr Expected WasiCodes[] = {
    //                                  open  create  read  write  close  query
    {ENOTCAPABLE, "ENOTCAPABLE",       {5,       5,     5,    5,     5,     5}},
};

TEST(PosixErrnoCodes, WasisOwnValuesGiveTheirCodesOnEveryCall) {
    EXPECT_EQ(HostErrnoRows.data(), WasiErrnoRows.data()) << "the file calls do not look at WASI's rows";
    for (const Expected& row : WasiCodes) {
        ExpectCodes(row, HostErrnoRows);
    }
    for (const ErrnoCodes& row : WasiErrnoRows) {
        bool pinned = false;
        for (const Expected& expected : WasiCodes) {
            pinned = pinned || expected.error == row.error;
        }
        EXPECT_TRUE(pinned) << "WASI errno " << row.error << " is mapped but has no expected codes here";
    }
}
#endif

}  // namespace
}  // namespace tolve
