// The file services over POSIX calls.
//
// How the host's failures become the codes the program reports. This table
// is the whole mapping; CodeFor below follows it row by row.
//
//   host failure                                code  meaning
//   ENOENT opening: the last name is missing       2  file not found
//   ENOENT opening: a directory on the way is      3  path not found
//     missing (dangling links are followed)
//   ENOENT creating                                3  path not found
//   ENOTDIR, ENAMETOOLONG, ELOOP                   3  path not found
//   EMFILE, ENFILE                                 4  too many open files
//   EACCES, EPERM, EISDIR, ETXTBSY, EEXIST         5  access denied
//   a directory opened for reading                 5  access denied
//   EBADF                                          6  invalid handle
//   EROFS                                        150  disk is write-protected
//   ENXIO, ENODEV, ENOMEDIUM                     152  drive not ready
//   EIO reading                                  161  read fault
//   EIO writing                                  160  write fault
//   ENOSPC, EDQUOT, EFBIG writing                  -  the write stops short; the
//                                                     channel reports 101 for a
//                                                     disk file
//   any other failure (EIO opening or closing)   162  general failure
//
// A handle is a character device unless it is a regular file: terminals,
// pipes, sockets and devices all take their output at every request.
//
// Interrupted calls are retried and never reported; a user break that
// interrupted a call ends the program before the retry.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/host_files.h"
#include "runtime/termination.h"

namespace tolve {

namespace {

enum class Operation { Open, Create, Read, Write, Close, Query };

constexpr size_t PathLimit = 4096;
constexpr int LinkLimit = 40;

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
    return stat(prefix, &info) == 0 && S_ISDIR(info.st_mode);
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
        if (lstat(path, &info) != 0) {
            return errno != ENOENT;
        }
        if (!S_ISLNK(info.st_mode)) {
            return false;
        }
        char target[PathLimit];
        const ssize_t targetLength = readlink(path, target, sizeof target);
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

uint16_t CodeFor(int error, Operation operation, const char* name = nullptr) {
    switch (error) {
        case ENOENT:
            if (operation == Operation::Open) {
                return name != nullptr && DirectoryMissingOnTheWay(name) ? 3 : 2;
            }
            return operation == Operation::Create ? 3 : 162;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY:
        case EEXIST:
            return 5;
        case EBADF:
            return 6;
        case EROFS:
            return 150;
        case ENXIO:
        case ENODEV:
#ifdef ENOMEDIUM
        case ENOMEDIUM:
#endif
            return 152;
        case EIO:
            return operation == Operation::Read ? 161 : operation == Operation::Write ? 160 : 162;
        default:
            return 162;
    }
}

bool InterruptedAgain() {
    if (errno != EINTR) {
        return false;
    }
    PollUserBreak();
    return true;
}

uint16_t OpenWith(const char* name, int flags, Operation operation, HostHandle* handle) {
    int fd;
    while ((fd = open(name, flags | O_CLOEXEC | O_NOCTTY, 0666)) < 0) {
        if (!InterruptedAgain()) {
            return CodeFor(errno, operation, name);
        }
    }
    // Reading a directory as a file would hand the reader whatever the host
    // makes of it; it is refused like any file that may not be read.
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        return 5;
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
    ssize_t n;
    while ((n = read(handle, buffer, count)) < 0) {
        if (!InterruptedAgain()) {
            *got = 0;
            return CodeFor(errno, Operation::Read);
        }
    }
    *got = static_cast<uint16_t>(n);
    return 0;
}

// Always at least one host call, even for 0 bytes, so that a bad handle
// is reported by every write. A partial write goes on with the rest; a full
// disk or file-size limit stops it short without a code.
uint16_t PosixWrite(HostHandle handle, const uint8_t* buffer, uint16_t count, uint16_t* written) {
    uint16_t done = 0;
    do {
        const ssize_t n = write(handle, buffer + done, count - done);
        if (n < 0) {
            if (InterruptedAgain()) {
                continue;
            }
            if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
                break;
            }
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
    if (fstat(handle, &info) != 0) {
        return CodeFor(errno, Operation::Query);
    }
    *device = !S_ISREG(info.st_mode);
    return 0;
}

const FileServices* current = &PosixFileServices;

}  // namespace

const FileServices PosixFileServices{
    PosixOpenForReading, PosixCreate, PosixRead, PosixWrite, PosixClose, PosixIsDevice,
};

const FileServices& Files() { return *current; }

void UseFileServices(const FileServices* services) {
    current = services != nullptr ? services : &PosixFileServices;
}

}  // namespace tolve
