#include "tests/fuzz/in_process_run.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/host_process.h"
#include "solver/program_flow.h"

namespace tolve::fuzz {

namespace {

struct ProgramEnded {
    int status;
};

void ThrowOnExit(int status) { throw ProgramEnded{status}; }

// One memory file stands in for the standard output during every run.
int CaptureFile() {
    static const int capture = memfd_create("tolve-stdout", 0);
    if (capture < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    return capture;
}

std::string TakeCaptured(int capture) {
    std::string text;
    lseek(capture, 0, SEEK_SET);
    char buffer[256];
    ssize_t n;
    while ((n = read(capture, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

}  // namespace

ProgramRun RunProgramInProcess(std::string_view input, Arithmetic arithmetic) {
    MemoryFiles files;
    files.input = input;
    return RunProgramInProcess(files, arithmetic);
}

ProgramRun RunProgramInProcess(const MemoryFiles& prepared, Arithmetic arithmetic) {
    ProgramRun run;
    run.files = prepared;
    setenv("87", arithmetic == Arithmetic::Coprocessor ? "y" : "N", 1);

    const int capture = CaptureFile();
    if (ftruncate(capture, 0) != 0) {
        std::abort();
    }
    lseek(capture, 0, SEEK_SET);
    std::fflush(stdout);
    const int savedStdout = dup(1);
    dup2(capture, 1);

    UseMemoryFiles(run.files);
    HostSetExitHook(ThrowOnExit);
    try {
        RunProgram();
    } catch (const ProgramEnded& end) {
        run.status = end.status;
    }
    HostSetExitHook(nullptr);
    ReleaseMemoryFiles();

    dup2(savedStdout, 1);
    close(savedStdout);
    run.standardOutput = TakeCaptured(capture);
    return run;
}

}  // namespace tolve::fuzz
