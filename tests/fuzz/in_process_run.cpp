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

ProgramEnd RunProgramInProcess(ScriptedFiles& files, Arithmetic arithmetic) {
    (void)files;  // already behind the channels, from its construction on
    ProgramEnd end;
    setenv("87", arithmetic == Arithmetic::Coprocessor ? "y" : "N", 1);

    const int capture = CaptureFile();
    if (ftruncate(capture, 0) != 0) {
        std::abort();
    }
    lseek(capture, 0, SEEK_SET);
    std::fflush(stdout);
    const int savedStdout = dup(1);
    dup2(capture, 1);

    HostSetExitHook(ThrowOnExit);
    try {
        RunProgram();
    } catch (const ProgramEnded& ended) {
        end.status = ended.status;
    }
    HostSetExitHook(nullptr);

    dup2(savedStdout, 1);
    close(savedStdout);
    end.standardOutput = TakeCaptured(capture);
    return end;
}

ProgramRun RunProgramOn(std::string_view input, Arithmetic arithmetic) {
    ProgramRun run;
    run.files = std::make_unique<ScriptedFiles>();
    run.files->AddFile("tolve.in", std::string(input));
    run.end = RunProgramInProcess(*run.files, arithmetic);
    return run;
}

}  // namespace tolve::fuzz
