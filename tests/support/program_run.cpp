#include "tests/support/program_run.h"

#include <cstdlib>

#include "solver/program_flow.h"

namespace tolve::testing {

ProgramEnd RunProgramInProcess(ScriptedFiles& files, Arithmetic arithmetic) {
    (void)files;  // already behind the channels, from its construction on
    setenv("87", EnvironmentValue87(arithmetic), 1);
    return CatchProgramEnd([] { RunProgram(); });
}

ProgramRun RunProgramOn(std::string_view input, Arithmetic arithmetic) {
    ProgramRun run;
    run.files = std::make_unique<ScriptedFiles>();
    run.files->AddFile("tolve.in", std::string(input));
    run.end = RunProgramInProcess(*run.files, arithmetic);
    return run;
}

}  // namespace tolve::testing
