// The host's file services, in the shape the channels expect of them: each
// call returns 0 or the operating system's error code (2 file not found,
// 3 path not found, 4 too many open files, 5 access denied, 6 invalid
// handle, 150 and up for device errors).
//
// The services are reached through one table, so that a test can put a
// table of its own in place (failing calls, short writes, files in memory)
// without touching the channels.
#pragma once

#include <cstdint>

namespace tolve {

using HostHandle = int32_t;

struct FileServices {
    // Opens an existing file with read access only.
    uint16_t (*openForReading)(const char* name, HostHandle* handle);
    // Creates a file with ordinary attributes, truncating an existing one.
    uint16_t (*create)(const char* name, HostHandle* handle);
    // Reads up to `count` bytes; 0 read means the end of the file.
    uint16_t (*read)(HostHandle handle, uint8_t* buffer, uint16_t count, uint16_t* got);
    // Writes `count` bytes; `written` may come back smaller (a full disk).
    uint16_t (*write)(HostHandle handle, const uint8_t* buffer, uint16_t count, uint16_t* written);
    uint16_t (*close)(HostHandle handle);
    // Whether the handle is a character device rather than a disk file.
    uint16_t (*isDevice)(HostHandle handle, bool* device);
};

// The six calls of the table, in its order: the column a host's table of
// error codes gives each of them.
enum class FileCall { OpenForReading, Create, Read, Write, Close, IsDevice };
constexpr int FileCallCount = 6;

// The host's own services: POSIX or Win32, as the program is built.
extern const FileServices HostFileServices;

// The table the channels use; the host's own unless a test replaced it.
const FileServices& Files();
void UseFileServices(const FileServices* services);

}  // namespace tolve
