// The file services over POSIX calls.
//
// A handle is a character device unless it is a regular file: terminals,
// pipes, sockets and devices all take their output at every request.
//
// Interrupted calls are made again; a user break ends the program from its
// handler before the call returns, so an interrupted call only retries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/run_errors.h"
#include "host/host_files.h"

namespace tolve {

namespace {

enum class Operation { Open, Create, Read, Write, Close, Query };

constexpr size_t PathLimit = 4096;
constexpr int LinkLimit = 40;

// The call, made again for as long as it fails with EINTR.
template <typename Call>
auto Retried(Call call) {
    decltype(call()) result;
    while ((result = call()) < 0 && errno == EINTR) {
    }
    return result;
}

// Whether `path[0, length)` names an existing directory (the empty prefix of
// an absolute name is the root).
bool IsDirectory(const char* path, size_t length) {
    char prefix[PathLimit];
    if (length == 0) {
        return true;
    }
    std::memcpy(prefix, path, length);
    prefix[length] = '\0';
    struct stat info {};
    return Retried([&] { return stat(prefix, &info); }) == 0 && S_ISDIR(info.st_mode);
}

// For a name that could not be opened because something was missing:
// whether a directory on the way is missing (path not found) rather than
// the last name itself (file not found). A dangling symbolic link counts
// as the name it points at.
bool DirectoryMissingOnTheWay(const char* name) {
    char path[PathLimit];
    size_t length = std::strlen(name);
    if (length >= sizeof path) {
        return true;
    }
    std::memcpy(path, name, length + 1);
    for (int link = 0; link < LinkLimit; ++link) {
        const char* slash = std::strrchr(path, '/');
        const size_t directoryLength = slash == nullptr ? 0 : static_cast<size_t>(slash - path);
        if (slash != nullptr && !IsDirectory(path, directoryLength)) {
            return true;
        }
        struct stat info {};
        if (Retried([&] { return lstat(path, &info); }) != 0) {
            return errno != ENOENT;
        }
        if (!S_ISLNK(info.st_mode)) {
            return false;
        }
        char target[PathLimit];
        const ssize_t targetLength = Retried([&] { return readlink(path, target, sizeof target); });
        if (targetLength <= 0 || static_cast<size_t>(targetLength) >= sizeof target) {
            return false;
        }
        if (target[0] == '/' || slash == nullptr) {
            std::memcpy(path, target, static_cast<size_t>(targetLength));
            length = static_cast<size_t>(targetLength);
        } else {
            const size_t keep = directoryLength + 1;
            if (keep + static_cast<size_t>(targetLength) >= sizeof path) {
                return true;
            }
            std::memcpy(path + keep, target, static_cast<size_t>(targetLength));
            length = keep + static_cast<size_t>(targetLength);
        }
        path[length] = '\0';
    }
    return true;
}

// How the host's failures become the codes the program reports: one row
// per errno value, one column per call; the first row is the catch-all for
// every value not listed.
using namespace runerror;

// The code of a missing name on opening: 2 when the last name is missing,
// 3 when a directory on the way is (dangling links are followed).
constexpr uint16_t MissingFileOrPath = 0xFFFF;

struct ErrnoCodes {
    int error;
    uint16_t onCall[6];  // by Operation: open, create, read, write, close, query
};

constexpr ErrnoCodes ErrnoTable[] = {
    //            open               create            read            write           close           query
    {0,         {GeneralFailure,    GeneralFailure,   GeneralFailure, GeneralFailure, GeneralFailure, GeneralFailure}},
    {ENOENT,    {MissingFileOrPath, PathNotFound,     GeneralFailure, GeneralFailure, GeneralFailure, GeneralFailure}},
    {ENOTDIR,   {PathNotFound,      PathNotFound,     PathNotFound,   PathNotFound,   PathNotFound,   PathNotFound}},
    {ENAMETOOLONG, {PathNotFound,   PathNotFound,     PathNotFound,   PathNotFound,   PathNotFound,   PathNotFound}},
    {ELOOP,     {PathNotFound,      PathNotFound,     PathNotFound,   PathNotFound,   PathNotFound,   PathNotFound}},
    {EMFILE,    {TooManyOpenFiles,  TooManyOpenFiles, TooManyOpenFiles, TooManyOpenFiles, TooManyOpenFiles, TooManyOpenFiles}},
    {ENFILE,    {TooManyOpenFiles,  TooManyOpenFiles, TooManyOpenFiles, TooManyOpenFiles, TooManyOpenFiles, TooManyOpenFiles}},
    {EACCES,    {AccessDenied,      AccessDenied,     AccessDenied,   AccessDenied,   AccessDenied,   AccessDenied}},
    {EPERM,     {AccessDenied,      AccessDenied,     AccessDenied,   AccessDenied,   AccessDenied,   AccessDenied}},
    {EISDIR,    {AccessDenied,      AccessDenied,     AccessDenied,   AccessDenied,   AccessDenied,   AccessDenied}},
    {ETXTBSY,   {AccessDenied,      AccessDenied,     AccessDenied,   AccessDenied,   AccessDenied,   AccessDenied}},
    {EEXIST,    {AccessDenied,      AccessDenied,     AccessDenied,   AccessDenied,   AccessDenied,   AccessDenied}},
    {EBADF,     {InvalidHandle,     InvalidHandle,    InvalidHandle,  InvalidHandle,  InvalidHandle,  InvalidHandle}},
    {EROFS,     {WriteProtected,    WriteProtected,   WriteProtected, WriteProtected, WriteProtected, WriteProtected}},
    {ENXIO,     {DriveNotReady,     DriveNotReady,    DriveNotReady,  DriveNotReady,  DriveNotReady,  DriveNotReady}},
    {ENODEV,    {DriveNotReady,     DriveNotReady,    DriveNotReady,  DriveNotReady,  DriveNotReady,  DriveNotReady}},
#ifdef ENOMEDIUM
    {ENOMEDIUM, {DriveNotReady,     DriveNotReady,    DriveNotReady,  DriveNotReady,  DriveNotReady,  DriveNotReady}},
#endif
    {EIO,       {GeneralFailure,    GeneralFailure,   ReadFault,      WriteFault,     GeneralFailure, GeneralFailure}},
    // No room: on a disk file the channel's own rule for a short count gives
    // the same code, and on a device the failure must not pass for a short
    // count, which a device accepts.
    {ENOSPC,    {GeneralFailure,    GeneralFailure,   GeneralFailure, DiskFull,       GeneralFailure, GeneralFailure}},
    {EDQUOT,    {GeneralFailure,    GeneralFailure,   GeneralFailure, DiskFull,       GeneralFailure, GeneralFailure}},
    {EFBIG,     {GeneralFailure,    GeneralFailure,   GeneralFailure, DiskFull,       GeneralFailure, GeneralFailure}},
};

uint16_t CodeFor(int error, Operation operation, const char* name = nullptr) {
    const ErrnoCodes* row = &ErrnoTable[0];
    for (const ErrnoCodes& candidate : ErrnoTable) {
        if (candidate.error == error) {
            row = &candidate;
        }
    }
    const uint16_t code = row->onCall[static_cast<int>(operation)];
    if (code == MissingFileOrPath) {
        return name != nullptr && DirectoryMissingOnTheWay(name) ? PathNotFound : FileNotFound;
    }
    return code;
}

uint16_t OpenWith(const char* name, int flags, Operation operation, HostHandle* handle) {
    const int fd = Retried([&] { return open(name, flags | O_CLOEXEC | O_NOCTTY, 0666); });
    if (fd < 0) {
        return CodeFor(errno, operation, name);
    }
    // Reading a directory as a file would hand the reader whatever the host
    // makes of it; it is refused like any file that may not be read.
    struct stat info {};
    if (Retried([&] { return fstat(fd, &info); }) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        return AccessDenied;
    }
    *handle = fd;
    return 0;
}

uint16_t PosixOpenForReading(const char* name, HostHandle* handle) {
    return OpenWith(name, O_RDONLY, Operation::Open, handle);
}

uint16_t PosixCreate(const char* name, HostHandle* handle) {
    return OpenWith(name, O_WRONLY | O_CREAT | O_TRUNC, Operation::Create, handle);
}

uint16_t PosixRead(HostHandle handle, uint8_t* buffer, uint16_t count, uint16_t* got) {
    const ssize_t n = Retried([&] { return read(handle, buffer, count); });
    if (n < 0) {
        *got = 0;
        return CodeFor(errno, Operation::Read);
    }
    *got = static_cast<uint16_t>(n);
    return 0;
}

// Always at least one host call, even for 0 bytes, so that a bad handle
// is reported by every write. A partial write goes on with the rest; a full
// disk or the file size limit ends it with the bytes written so far and
// DiskFull.
uint16_t PosixWrite(HostHandle handle, const uint8_t* buffer, uint16_t count, uint16_t* written) {
    uint16_t done = 0;
    do {
        const ssize_t n = Retried([&] { return write(handle, buffer + done, count - done); });
        if (n < 0) {
            *written = done;
            return CodeFor(errno, Operation::Write);
        }
        if (n == 0) {
            break;
        }
        done = static_cast<uint16_t>(done + n);
    } while (done < count);
    *written = done;
    return 0;
}

uint16_t PosixClose(HostHandle handle) {
    // A close that was interrupted has released the handle all the same.
    if (close(handle) < 0 && errno != EINTR) {
        return CodeFor(errno, Operation::Close);
    }
    return 0;
}

uint16_t PosixIsDevice(HostHandle handle, bool* device) {
    struct stat info {};
    if (Retried([&] { return fstat(handle, &info); }) != 0) {
        return CodeFor(errno, Operation::Query);
    }
    *device = !S_ISREG(info.st_mode);
    return 0;
}

}  // namespace

const FileServices HostFileServices{
    PosixOpenForReading, PosixCreate, PosixRead, PosixWrite, PosixClose, PosixIsDevice,
};

}  // namespace tolve
