// The file services over POSIX calls.
//
// How the host's failures become the codes the program reports:
//
//   errno                          code  meaning
//   ENOENT, last name missing         2  file not found
//   ENOENT on the way, ENOTDIR        3  path not found
//   ENAMETOOLONG, ELOOP               3  path not found
//   EMFILE, ENFILE                    4  too many open files
//   EACCES, EPERM, EISDIR, ETXTBSY    5  access denied
//   EEXIST                            5  access denied
//   a directory opened as a file      5  access denied
//   EBADF                             6  invalid handle
//   EROFS                           150  disk is write-protected
//   ENXIO, ENODEV, ENOMEDIUM        152  drive not ready
//   EIO on reading                  161  read fault
//   EIO on writing                  160  write fault
//   ENOSPC, EDQUOT, EFBIG             -  a short write: the channel reports 101
//   any other failure               162  general failure
//
// Interrupted calls are retried; a user break that interrupted a call ends
// the program before the retry.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/host_files.h"
#include "runtime/termination.h"

namespace tolve {

namespace {

enum class Operation { Open, Read, Write, Close };

bool ParentDirectoryMissing(const char* name) {
    const char* slash = std::strrchr(name, '/');
    if (slash == nullptr) {
        return false;
    }
    char parent[80];
    size_t length = static_cast<size_t>(slash - name);
    if (length == 0) {
        return false;
    }
    if (length >= sizeof parent) {
        length = sizeof parent - 1;
    }
    std::memcpy(parent, name, length);
    parent[length] = '\0';
    struct stat info {};
    return stat(parent, &info) != 0 || !S_ISDIR(info.st_mode);
}

uint16_t CodeFor(int error, Operation operation, const char* name = nullptr) {
    switch (error) {
        case ENOENT:
            return name != nullptr && ParentDirectoryMissing(name) ? 3 : 2;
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

uint16_t OpenWith(const char* name, int flags, HostHandle* handle) {
    int fd;
    while ((fd = open(name, flags | O_CLOEXEC | O_NOCTTY, 0666)) < 0) {
        if (!InterruptedAgain()) {
            return CodeFor(errno, Operation::Open, name);
        }
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        return 5;
    }
    *handle = fd;
    return 0;
}

uint16_t PosixOpenForReading(const char* name, HostHandle* handle) {
    return OpenWith(name, O_RDONLY, handle);
}

uint16_t PosixCreate(const char* name, HostHandle* handle) {
    return OpenWith(name, O_WRONLY | O_CREAT | O_TRUNC, handle);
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

uint16_t PosixWrite(HostHandle handle, const uint8_t* buffer, uint16_t count, uint16_t* written) {
    uint16_t done = 0;
    while (done < count) {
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
    }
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
        return CodeFor(errno, Operation::Open);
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
