#include "tests/support/program_run.h"

#include "solver/program_flow.h"
#include "tests/support/process_environment.h"

namespace tolve::testing {

ProgramEnd RunProgramInProcess(ScriptedFiles& files, Arithmetic arithmetic) {
    (void)files;  // already behind the channels, from its construction on
    SetEnvironmentEntry("87", EnvironmentValue87(arithmetic));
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
