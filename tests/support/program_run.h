// Runs the whole program, RunProgram() from start-up to its end, inside the
// test process over scripted file services, and keeps what it left behind.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/arithmetic_choice.h"
#include "tests/support/program_end.h"
#include "tests/support/scripted_files.h"

namespace tolve::testing {

// Runs the program over `files` with the environment entry "87" chosen for
// `arithmetic`.
ProgramEnd RunProgramInProcess(ScriptedFiles& files, Arithmetic arithmetic);

struct ProgramRun {
    std::unique_ptr<ScriptedFiles> files;  // the files and the call log as the run left them
    ProgramEnd end;

    int status() const { return end.status; }
    // "tolve.out", if it exists.
    std::optional<std::string> output() const { return files->Contents("tolve.out"); }
};

// The program over `input` as "tolve.in", nothing scripted to fail.
ProgramRun RunProgramOn(std::string_view input, Arithmetic arithmetic);

}  // namespace tolve::testing
