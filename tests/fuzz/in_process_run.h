// Runs the whole program, RunProgram() from start-up to its end, inside the
// calling process over files in memory: the exit hook turns the program's
// end into a return, and the standard output is caught on the way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tests/fuzz/memory_files.h"

namespace tolve::fuzz {

enum class Arithmetic { Coprocessor, Software };

struct ProgramRun {
    int status = -1;  // the exit status the program ended with
    std::string standardOutput;
    MemoryFiles files;  // "tolve.out" and the books of the run
};

// The environment entry "87" is set for the run: "y" for the coprocessor,
// "N" for the software arithmetic (the only one where there is no x87 unit).
ProgramRun RunProgramInProcess(std::string_view input, Arithmetic arithmetic);

// The same over files prepared by the caller (a missing "tolve.in", an
// existing "tolve.out"); their books are reset.
ProgramRun RunProgramInProcess(const MemoryFiles& files, Arithmetic arithmetic);

}  // namespace tolve::fuzz
