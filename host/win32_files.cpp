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
//
// A failed call's Win32 error becomes the program's code through the table
// of host/win32_error_codes.cpp.
#include <windows.h>

#include <cstdint>

#include "base/run_errors.h"
#include "host/host_files.h"
#include "host/win32_error_codes.h"

namespace tolve {

namespace {

using namespace runerror;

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

uint16_t OpenWith(const char* name, DWORD access, DWORD disposition, FileCall call, HostHandle* handle) {
    // Reading and writing by others is allowed, as the original platform's
    // compatibility mode allowed it.
    const HANDLE opened = CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return Win32ErrorCode(GetLastError(), call);
    }
    return Adopt(opened, handle);
}

uint16_t Win32OpenForReading(const char* name, HostHandle* handle) {
    return OpenWith(name, GENERIC_READ, OPEN_EXISTING, FileCall::OpenForReading, handle);
}

uint16_t Win32Create(const char* name, HostHandle* handle) {
    return OpenWith(name, GENERIC_WRITE, CREATE_ALWAYS, FileCall::Create, handle);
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
        return Win32ErrorCode(error, FileCall::Read);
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
            return Win32ErrorCode(GetLastError(), FileCall::Write);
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
        return Win32ErrorCode(GetLastError(), FileCall::Close);
    }
    return 0;
}

uint16_t Win32IsDevice(HostHandle handle, bool* device) {
    const HANDLE target = Win32Handle(handle);
    SetLastError(NO_ERROR);
    const DWORD type = GetFileType(target);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
        return Win32ErrorCode(GetLastError(), FileCall::IsDevice);
    }
    *device = type != FILE_TYPE_DISK;
    return 0;
}

}  // namespace

const FileServices HostFileServices{
    Win32OpenForReading, Win32Create, Win32Read, Win32Write, Win32Close, Win32IsDevice,
};

}  // namespace tolve
