// The capture on a WASI host: WASI has no dup2, but it renumbers handles.
// The standard output moves to a handle of its own, a file takes number 1
// (the lowest free number, which the host hands out first), and at the end
// the standard output moves back onto 1, which closes the file. The file,
// in the granted directory, is unlinked as soon as it is open.
#include "tests/support/standard_output_capture.h"

#include <fcntl.h>
#include <unistd.h>
#include <wasi/api.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tolve::testing {

namespace {

[[noreturn]] void Fail(const char* what) {
    std::perror(what);
    std::abort();
}

std::string UniqueName() {
    uint8_t bytes[8];
    if (__wasi_random_get(bytes, sizeof bytes) != 0) {
        Fail("standard output capture name");
    }
    std::string name = "tolve-stdout-";
    for (uint8_t byte : bytes) {
        name += "0123456789abcdef"[byte >> 4];
        name += "0123456789abcdef"[byte & 15];
    }
    return name + ".tmp";
}

}  // namespace

StandardOutputCapture::~StandardOutputCapture() {
    if (capture_ >= 0) {
        End();
    }
}

void StandardOutputCapture::Begin() {
    std::fflush(stdout);
    const int saved = open(".", O_RDONLY | O_DIRECTORY);
    if (saved < 0 || __wasi_fd_renumber(STDOUT_FILENO, static_cast<__wasi_fd_t>(saved)) != 0) {
        Fail("standard output capture: moving the standard output");
    }
    const std::string name = UniqueName();
    const int file = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (file != STDOUT_FILENO) {
        Fail("standard output capture file");
    }
    unlink(name.c_str());
    saved_ = saved;
    capture_ = file;
}

std::string StandardOutputCapture::End() {
    std::fflush(stdout);
    std::string caught;
    if (lseek(STDOUT_FILENO, 0, SEEK_SET) == 0) {
        char buffer[512];
        ssize_t n;
        while ((n = read(STDOUT_FILENO, buffer, sizeof buffer)) > 0) {
            caught.append(buffer, static_cast<size_t>(n));
        }
    }
    if (__wasi_fd_renumber(static_cast<__wasi_fd_t>(saved_), STDOUT_FILENO) != 0) {
        Fail("standard output capture: putting the standard output back");
    }
    capture_ = -1;
    saved_ = -1;
    return caught;
}

}  // namespace tolve::testing
