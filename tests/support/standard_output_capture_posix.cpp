// The capture on a POSIX host: a file in memory (or an unlinked temporary
// file) takes the place of file descriptor 1. An ended capture leaves its
// file, emptied, for the next one, so that a test or fuzz target that runs
// the program many times does not make a file each time.
#include "tests/support/standard_output_capture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tolve::testing {

namespace {

[[noreturn]] void Fail(const char* what) {
    std::perror(what);
    std::abort();
}

// The file an ended capture left behind, or -1.
int spareFile = -1;

int MakeCaptureFile() {
    if (spareFile >= 0) {
        const int file = spareFile;
        spareFile = -1;
        if (ftruncate(file, 0) != 0 || lseek(file, 0, SEEK_SET) != 0) {
            Fail("standard output capture file");
        }
        return file;
    }
#if defined(__linux__)
    const int file = memfd_create("tolve-stdout", MFD_CLOEXEC);
#else
    char path[] = "/tmp/tolve-stdout-XXXXXX";
    const int file = mkstemp(path);
    if (file >= 0) {
        unlink(path);
        fcntl(file, F_SETFD, FD_CLOEXEC);
    }
#endif
    if (file < 0) {
        Fail("standard output capture file");
    }
    return file;
}

}  // namespace

StandardOutputCapture::~StandardOutputCapture() {
    if (capture_ >= 0) {
        End();
    }
}

void StandardOutputCapture::Begin() {
    if (capture_ >= 0) {
        std::fputs("a standard output capture is already under way\n", stderr);
        std::abort();
    }
    std::fflush(stdout);
    const int capture = MakeCaptureFile();
    const int saved = dup(1);
    if (saved < 0 || dup2(capture, 1) < 0) {
        Fail("standard output capture");
    }
    capture_ = capture;
    saved_ = saved;
}

std::string StandardOutputCapture::End() {
    std::string text;
    if (capture_ < 0) {
        return text;
    }
    std::fflush(stdout);
    const int capture = static_cast<int>(capture_);
    const int saved = static_cast<int>(saved_);
    dup2(saved, 1);
    close(saved);
    lseek(capture, 0, SEEK_SET);
    char buffer[256];
    ssize_t n;
    while ((n = read(capture, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    if (spareFile < 0) {
        spareFile = capture;
    } else {
        close(capture);
    }
    capture_ = -1;
    saved_ = -1;
    return text;
}

}  // namespace tolve::testing
