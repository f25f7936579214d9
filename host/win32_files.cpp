// The file services over Win32 calls.
//
// Every file is opened in binary: nothing translates CR LF or stops at
// Ctrl-Z on the way, both are the program's own business. The program's
// handles are small numbers, as the channels know them: 0 to 4 stand for
// the process's standard handles (0 input, 1 output, 2 error; 3 and 4
// have none), and the files the program opens get 5 and up, each naming
// the Win32 handle it was given.
//
// A handle is a character device unless it is a disk file: consoles, pipes
// and devices all take their output at every request.
#include <windows.h>

#include <cstdint>

#include "base/run_errors.h"
#include "host/host_files.h"

namespace tolve {

namespace {

using namespace runerror;

enum class Operation { Open, Create, Read, Write, Close, Query };

// The Win32 error of a disk whose media type the system does not know.
constexpr DWORD UnknownMediaType = 26;

// How the host's failures become the codes the program reports: one row
// per Win32 error, one column per call; the first row is the catch-all for
// every error not listed. The five codes of a failed open are the same on
// both sides, and the Win32 device errors 19 to 31 are the device errors 0
// to 12 of the original platform.
struct Win32Codes {
    DWORD error;
    uint16_t onCall[6];  // by Operation: open, create, read, write, close, query
};

#define TOLVE_ON_EVERY_CALL(code) {code, code, code, code, code, code}

constexpr Win32Codes Win32Table[] = {
    {0,                         TOLVE_ON_EVERY_CALL(GeneralFailure)},
    {ERROR_FILE_NOT_FOUND,      TOLVE_ON_EVERY_CALL(FileNotFound)},
    {ERROR_PATH_NOT_FOUND,      TOLVE_ON_EVERY_CALL(PathNotFound)},
    {ERROR_TOO_MANY_OPEN_FILES, TOLVE_ON_EVERY_CALL(TooManyOpenFiles)},
    {ERROR_ACCESS_DENIED,       TOLVE_ON_EVERY_CALL(AccessDenied)},
    {ERROR_INVALID_HANDLE,      TOLVE_ON_EVERY_CALL(InvalidHandle)},
    // Names the file system cannot take, or a drive or share that is not
    // there: the path is not found, as POSIX reports a name too long.
    {ERROR_INVALID_NAME,        TOLVE_ON_EVERY_CALL(PathNotFound)},
    {ERROR_BAD_PATHNAME,        TOLVE_ON_EVERY_CALL(PathNotFound)},
    {ERROR_FILENAME_EXCED_RANGE, TOLVE_ON_EVERY_CALL(PathNotFound)},
    {ERROR_DIRECTORY,           TOLVE_ON_EVERY_CALL(PathNotFound)},
    {ERROR_INVALID_DRIVE,       TOLVE_ON_EVERY_CALL(PathNotFound)},
    {ERROR_BAD_NETPATH,         TOLVE_ON_EVERY_CALL(PathNotFound)},
    {ERROR_BAD_NET_NAME,        TOLVE_ON_EVERY_CALL(PathNotFound)},
    // A file that another program holds: it may not be had.
    {ERROR_SHARING_VIOLATION,   TOLVE_ON_EVERY_CALL(AccessDenied)},
    {ERROR_LOCK_VIOLATION,      TOLVE_ON_EVERY_CALL(AccessDenied)},
    // The device errors.
    {ERROR_WRITE_PROTECT,       TOLVE_ON_EVERY_CALL(WriteProtected)},
    {ERROR_BAD_UNIT,            TOLVE_ON_EVERY_CALL(UnknownUnit)},
    {ERROR_NOT_READY,           TOLVE_ON_EVERY_CALL(DriveNotReady)},
    {ERROR_BAD_COMMAND,         TOLVE_ON_EVERY_CALL(UnknownCommand)},
    {ERROR_CRC,                 TOLVE_ON_EVERY_CALL(DataError)},
    {ERROR_BAD_LENGTH,          TOLVE_ON_EVERY_CALL(BadRequestLength)},
    {ERROR_SEEK,                TOLVE_ON_EVERY_CALL(SeekError)},
    {UnknownMediaType,          TOLVE_ON_EVERY_CALL(UnknownMedia)},
    {ERROR_SECTOR_NOT_FOUND,    TOLVE_ON_EVERY_CALL(SectorNotFound)},
    {ERROR_OUT_OF_PAPER,        TOLVE_ON_EVERY_CALL(OutOfPaper)},
    {ERROR_WRITE_FAULT,         TOLVE_ON_EVERY_CALL(WriteFault)},
    {ERROR_READ_FAULT,          TOLVE_ON_EVERY_CALL(ReadFault)},
    {ERROR_GEN_FAILURE,         TOLVE_ON_EVERY_CALL(GeneralFailure)},
    // No room: on a disk file the channel's own rule for a short count gives
    // the same code, and on a device the failure must not pass for a short
    // count, which a device accepts.
    {ERROR_DISK_FULL,           {GeneralFailure, GeneralFailure, GeneralFailure, DiskFull, GeneralFailure, GeneralFailure}},
    {ERROR_HANDLE_DISK_FULL,    {GeneralFailure, GeneralFailure, GeneralFailure, DiskFull, GeneralFailure, GeneralFailure}},
};

#undef TOLVE_ON_EVERY_CALL

static_assert(ERROR_GEN_FAILURE - ERROR_WRITE_PROTECT == 12, "the Win32 device errors are the original's 0 to 12");

uint16_t CodeFor(DWORD error, Operation operation) {
    const Win32Codes* row = &Win32Table[0];
    for (const Win32Codes& candidate : Win32Table) {
        if (candidate.error == error) {
            row = &candidate;
        }
    }
    return row->onCall[static_cast<int>(operation)];
}

constexpr HostHandle FirstFileHandle = 5;
constexpr int FileSlots = 16;

// The Win32 handle behind each program handle of a file the program opened.
HANDLE files[FileSlots];

HANDLE StandardHandle(HostHandle handle) {
    switch (handle) {
        case 0: return GetStdHandle(STD_INPUT_HANDLE);
        case 1: return GetStdHandle(STD_OUTPUT_HANDLE);
        case 2: return GetStdHandle(STD_ERROR_HANDLE);
        default: return INVALID_HANDLE_VALUE;
    }
}

// The Win32 handle of a program handle, or INVALID_HANDLE_VALUE.
HANDLE Win32Handle(HostHandle handle) {
    if (handle >= 0 && handle < FirstFileHandle) {
        const HANDLE standard = StandardHandle(handle);
        return standard == nullptr ? INVALID_HANDLE_VALUE : standard;
    }
    const int slot = handle - FirstFileHandle;
    if (slot < 0 || slot >= FileSlots || files[slot] == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    return files[slot];
}

uint16_t Adopt(HANDLE opened, HostHandle* handle) {
    for (int slot = 0; slot < FileSlots; ++slot) {
        if (files[slot] == nullptr) {
            files[slot] = opened;
            *handle = FirstFileHandle + slot;
            return 0;
        }
    }
    CloseHandle(opened);
    return TooManyOpenFiles;
}

uint16_t OpenWith(const char* name, DWORD access, DWORD disposition, Operation operation, HostHandle* handle) {
    // Reading and writing by others is allowed, as the original platform's
    // compatibility mode allowed it.
    const HANDLE opened = CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return CodeFor(GetLastError(), operation);
    }
    return Adopt(opened, handle);
}

uint16_t Win32OpenForReading(const char* name, HostHandle* handle) {
    return OpenWith(name, GENERIC_READ, OPEN_EXISTING, Operation::Open, handle);
}

uint16_t Win32Create(const char* name, HostHandle* handle) {
    return OpenWith(name, GENERIC_WRITE, CREATE_ALWAYS, Operation::Create, handle);
}

uint16_t Win32Read(HostHandle handle, uint8_t* buffer, uint16_t count, uint16_t* got) {
    DWORD read = 0;
    *got = 0;
    if (!ReadFile(Win32Handle(handle), buffer, count, &read, nullptr)) {
        const DWORD error = GetLastError();
        // A pipe whose writer has gone, and the end of a file, end the data.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
            return 0;
        }
        return CodeFor(error, Operation::Read);
    }
    *got = static_cast<uint16_t>(read);
    return 0;
}

// Always one host call, even for 0 bytes, so that a bad handle is reported
// by every write. A partial write goes on with the rest; no room ends it
// with the bytes written so far and DiskFull.
uint16_t Win32Write(HostHandle handle, const uint8_t* buffer, uint16_t count, uint16_t* written) {
    const HANDLE target = Win32Handle(handle);
    uint16_t done = 0;
    do {
        DWORD n = 0;
        if (!WriteFile(target, buffer + done, static_cast<DWORD>(count - done), &n, nullptr)) {
            *written = done;
            return CodeFor(GetLastError(), Operation::Write);
        }
        if (n == 0) {
            break;
        }
        done = static_cast<uint16_t>(done + n);
    } while (done < count);
    *written = done;
    return 0;
}

uint16_t Win32Close(HostHandle handle) {
    const int slot = handle - FirstFileHandle;
    if (slot < 0 || slot >= FileSlots || files[slot] == nullptr) {
        return InvalidHandle;
    }
    const HANDLE closing = files[slot];
    files[slot] = nullptr;
    if (!CloseHandle(closing)) {
        return CodeFor(GetLastError(), Operation::Close);
    }
    return 0;
}

uint16_t Win32IsDevice(HostHandle handle, bool* device) {
    const HANDLE target = Win32Handle(handle);
    SetLastError(NO_ERROR);
    const DWORD type = GetFileType(target);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
        return CodeFor(GetLastError(), Operation::Query);
    }
    *device = type != FILE_TYPE_DISK;
    return 0;
}

}  // namespace

const FileServices HostFileServices{
    Win32OpenForReading, Win32Create, Win32Read, Win32Write, Win32Close, Win32IsDevice,
};

}  // namespace tolve
