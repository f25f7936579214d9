// The capture on Windows: the program writes its message to the handle
// GetStdHandle(STD_OUTPUT_HANDLE) gives at that moment, so a temporary file
// takes that place (SetStdHandle) until the capture ends. The file goes
// with its last handle. An ended capture leaves it, emptied, for the next
// one, so that a test or fuzz target that runs the program many times does
// not make a file each time.
#include "tests/support/standard_output_capture.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace tolve::testing {

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s: Win32 error %lu\n", what, GetLastError());
    std::abort();
}

// The file an ended capture left behind, or null.
HANDLE spareFile = nullptr;

HANDLE MakeCaptureFile() {
    if (spareFile != nullptr) {
        const HANDLE file = spareFile;
        spareFile = nullptr;
        if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(file)) {
            Fail("standard output capture file");
        }
        return file;
    }
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "out", 0, name) == 0) {
        Fail("standard output capture file");
    }
    const HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Fail("standard output capture file");
    }
    return file;
}

}  // namespace

StandardOutputCapture::~StandardOutputCapture() {
    if (capture_ != -1) {
        End();
    }
}

void StandardOutputCapture::Begin() {
    if (capture_ != -1) {
        std::fputs("a standard output capture is already under way\n", stderr);
        std::abort();
    }
    std::fflush(stdout);
    const HANDLE capture = MakeCaptureFile();
    const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!SetStdHandle(STD_OUTPUT_HANDLE, capture)) {
        Fail("standard output capture");
    }
    capture_ = reinterpret_cast<intptr_t>(capture);
    saved_ = reinterpret_cast<intptr_t>(saved);
}

std::string StandardOutputCapture::End() {
    std::string text;
    if (capture_ == -1) {
        return text;
    }
    const HANDLE capture = reinterpret_cast<HANDLE>(capture_);
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(saved_));
    SetFilePointer(capture, 0, nullptr, FILE_BEGIN);
    char buffer[256];
    DWORD n = 0;
    while (ReadFile(capture, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        text.append(buffer, n);
    }
    if (spareFile == nullptr) {
        spareFile = capture;
    } else {
        CloseHandle(capture);
    }
    capture_ = -1;
    saved_ = -1;
    return text;
}

}  // namespace tolve::testing
