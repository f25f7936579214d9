// Runs the whole program, RunProgram() from start-up to its end, inside the
// calling process over scripted file services: the exit hook turns the
// program's end into a return, and the standard output is caught on the way.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tests/unit/scripted_files.h"

namespace tolve::fuzz {

using testing::FileCall;
using testing::ScriptedFiles;

enum class Arithmetic { Coprocessor, Software };

struct ProgramEnd {
    int status = -1;  // the exit status the program ended with
    std::string standardOutput;
};

// Runs the program over `files` with the environment entry "87" set to "y"
// (the coprocessor) or "N" (the software arithmetic; the only one where
// there is no x87 unit).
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

}  // namespace tolve::fuzz
