// The Win32 error table, cell by cell: every Win32 error the host maps, on
// every call, against the code written out here from what the error means
// (the system's error code list, by number) and the README's table of
// run-time errors.
#include "host/win32_error_codes.h"

#include <gtest/gtest.h>

namespace tolve {
namespace {

const char* const CallNames[FileCallCount] = {"open for reading", "create", "read", "write", "close",
                                              "device query"};

constexpr FileCall Calls[FileCallCount] = {FileCall::OpenForReading, FileCall::Create, FileCall::Read,
                                           FileCall::Write,          FileCall::Close,  FileCall::IsDevice};

struct Expected {
    uint32_t error;
    const char* name;
    uint16_t onCall[FileCallCount];  // open, create, read, write, close, device query
};

// 2 file not found, 3 path not found, 4 too many open files, 5 access
// denied, 6 invalid handle, 101 disk full, 150 to 162 the device errors 0
// to 12 (150 write-protected, 151 unknown unit, 152 drive not ready, 153
// unknown command, 154 data error, 155 bad request length, 156 seek error,
// 157 unknown media type, 158 sector not found, 159 out of paper, 160 write
// fault, 161 read fault, 162 general failure).
constexpr Expected Win32Codes[] = {
    //                                              open  create  read  write  close  query
    // The file is not found; a create makes a missing file, so there a
    // name not found is a directory missing on the way (Wine's answer for
    // a link into a missing directory).
    {2, "ERROR_FILE_NOT_FOUND",                    {2,      3,     2,    2,     2,     2}},
    {3, "ERROR_PATH_NOT_FOUND",                    {3,      3,     3,    3,     3,     3}},
    {4, "ERROR_TOO_MANY_OPEN_FILES",               {4,      4,     4,    4,     4,     4}},
    {5, "ERROR_ACCESS_DENIED",                     {5,      5,     5,    5,     5,     5}},
    {6, "ERROR_INVALID_HANDLE",                    {6,      6,     6,    6,     6,     6}},
    // A name the file system cannot take, a drive, network path or share
    // that is not there, a name that is no directory where one must be,
    // links on the way that go round in a loop: the path is not found.
    {123, "ERROR_INVALID_NAME",                    {3,      3,     3,    3,     3,     3}},
    {161, "ERROR_BAD_PATHNAME",                    {3,      3,     3,    3,     3,     3}},
    {206, "ERROR_FILENAME_EXCED_RANGE",            {3,      3,     3,    3,     3,     3}},
    {267, "ERROR_DIRECTORY",                       {3,      3,     3,    3,     3,     3}},
    {15, "ERROR_INVALID_DRIVE",                    {3,      3,     3,    3,     3,     3}},
    {53, "ERROR_BAD_NETPATH",                      {3,      3,     3,    3,     3,     3}},
    {67, "ERROR_BAD_NET_NAME",                     {3,      3,     3,    3,     3,     3}},
    {1921, "ERROR_CANT_RESOLVE_FILENAME",          {3,      3,     3,    3,     3,     3}},
    // Another process holds the file, or a part of it, locked.
    {32, "ERROR_SHARING_VIOLATION",                {5,      5,     5,    5,     5,     5}},
    {33, "ERROR_LOCK_VIOLATION",                   {5,      5,     5,    5,     5,     5}},
    // The device errors, 19 to 31.
    {19, "ERROR_WRITE_PROTECT",                    {150,  150,   150,  150,   150,   150}},
    {20, "ERROR_BAD_UNIT",                         {151,  151,   151,  151,   151,   151}},
    {21, "ERROR_NOT_READY",                        {152,  152,   152,  152,   152,   152}},
    {22, "ERROR_BAD_COMMAND",                      {153,  153,   153,  153,   153,   153}},
    {23, "ERROR_CRC",                              {154,  154,   154,  154,   154,   154}},
    {24, "ERROR_BAD_LENGTH",                       {155,  155,   155,  155,   155,   155}},
    {25, "ERROR_SEEK",                             {156,  156,   156,  156,   156,   156}},
    {26, "a disk of unknown media type",           {157,  157,   157,  157,   157,   157}},
    {27, "ERROR_SECTOR_NOT_FOUND",                 {158,  158,   158,  158,   158,   158}},
    {28, "ERROR_OUT_OF_PAPER",                     {159,  159,   159,  159,   159,   159}},
    {29, "ERROR_WRITE_FAULT",                      {160,  160,   160,  160,   160,   160}},
    {30, "ERROR_READ_FAULT",                       {161,  161,   161,  161,   161,   161}},
    {31, "ERROR_GEN_FAILURE",                      {162,  162,   162,  162,   162,   162}},
    // No room on the disk: a full disk on writing, a general failure
    // elsewhere.
    {112, "ERROR_DISK_FULL",                       {162,  162,   162,  101,   162,   162}},
    {39, "ERROR_HANDLE_DISK_FULL",                 {162,  162,   162,  101,   162,   162}},
};

void ExpectCodes(const Expected& row) {
    for (int call = 0; call < FileCallCount; ++call) {
        EXPECT_EQ(Win32ErrorCode(row.error, Calls[call]), row.onCall[call])
            << row.name << " (" << row.error << ") on " << CallNames[call];
    }
}

TEST(Win32ErrorCodes, EveryMappedErrorGivesItsCodeOnEveryCall) {
    for (const Expected& row : Win32Codes) {
        ExpectCodes(row);
    }
}

// A row added to the table without its expectation here would go untested.
TEST(Win32ErrorCodes, EveryRowOfTheTableIsPinnedHere) {
    for (const Win32ErrorCodes& row : Win32ErrorTable.subspan(1)) {
        bool pinned = false;
        for (const Expected& expected : Win32Codes) {
            pinned = pinned || expected.error == row.error;
        }
        EXPECT_TRUE(pinned) << "Win32 error " << row.error << " is mapped but has no expected codes here";
    }
}

// Every error the table does not name is a general failure, 162, on every
// call: among them the errors of a write to a pipe whose reader has gone,
// and numbers no error has.
TEST(Win32ErrorCodes, AnyOtherErrorIsAGeneralFailure) {
    constexpr Expected others[] = {
        {109, "ERROR_BROKEN_PIPE", {162, 162, 162, 162, 162, 162}},
        {232, "ERROR_NO_DATA", {162, 162, 162, 162, 162, 162}},
        {87, "ERROR_INVALID_PARAMETER", {162, 162, 162, 162, 162, 162}},
        {50, "ERROR_NOT_SUPPORTED", {162, 162, 162, 162, 162, 162}},
        {0, "no error", {162, 162, 162, 162, 162, 162}},
        {0xFFFFFFFF, "0xFFFFFFFF", {162, 162, 162, 162, 162, 162}},
    };
    for (const Expected& row : others) {
        ExpectCodes(row);
    }
}

}  // namespace
}  // namespace tolve
