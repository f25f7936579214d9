// The file services over POSIX calls.
//
// A handle is a character device unless it is a regular file: terminals,
// pipes, sockets and devices all take their output at every request.
//
// Interrupted calls are made again; a user break ends the program from its
// handler before the call returns, so an interrupted call only retries.
//
// A failed call's errno value becomes the program's code through the table
// of host/posix_errno_codes.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/run_errors.h"
#include "host/host_files.h"
#include "host/posix_errno_codes.h"

namespace tolve {

namespace {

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

using namespace runerror;

// The code of a failed call, as the errno table gives it; a missing name on
// opening is told apart by the name.
uint16_t CodeFor(int error, FileCall call, const char* name = nullptr) {
    const uint16_t code = ErrnoCode(error, call, HostErrnoRows);
    if (code == MissingFileOrPath) {
        return name != nullptr && DirectoryMissingOnTheWay(name) ? PathNotFound : FileNotFound;
    }
    return code;
}

uint16_t OpenWith(const char* name, int flags, FileCall call, HostHandle* handle) {
    const int fd = Retried([&] { return open(name, flags | O_CLOEXEC | O_NOCTTY, 0666); });
    if (fd < 0) {
        return CodeFor(errno, call, name);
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
    return OpenWith(name, O_RDONLY, FileCall::OpenForReading, handle);
}

uint16_t PosixCreate(const char* name, HostHandle* handle) {
    return OpenWith(name, O_WRONLY | O_CREAT | O_TRUNC, FileCall::Create, handle);
}

uint16_t PosixRead(HostHandle handle, uint8_t* buffer, uint16_t count, uint16_t* got) {
    const ssize_t n = Retried([&] { return read(handle, buffer, count); });
    if (n < 0) {
        *got = 0;
        return CodeFor(errno, FileCall::Read);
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
            return CodeFor(errno, FileCall::Write);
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
        return CodeFor(errno, FileCall::Close);
    }
    return 0;
}

uint16_t PosixIsDevice(HostHandle handle, bool* device) {
    struct stat info {};
    if (Retried([&] { return fstat(handle, &info); }) != 0) {
        return CodeFor(errno, FileCall::IsDevice);
    }
    *device = !S_ISREG(info.st_mode);
    return 0;
}

}  // namespace

const FileServices HostFileServices{
    PosixOpenForReading, PosixCreate, PosixRead, PosixWrite, PosixClose, PosixIsDevice,
};

}  // namespace tolve
