// The whole program on arbitrary bytes as "tolve.in".
#include "tests/fuzz/outcome_check.h"
#include "tests/fuzz/targets.h"
#include "tests/support/program_run.h"

namespace tolve::fuzz {

using testing::Arithmetic;
using testing::RunProgramOn;

std::set<std::string>& OutcomesSeen() {
    // Never destroyed: the report at exit reads it after static destructors.
    static auto* outcomes = new std::set<std::string>;
    return *outcomes;
}

std::string CheckProgramFlow(std::string_view data) {
    const ProgramRun run = RunProgramOn(data, Arithmetic::Coprocessor);
    std::string failure = JudgeFaultFreeRun(run, data.size());
    if (failure.empty()) {
        OutcomesSeen().insert(OutcomeKey(run));
    }
    return failure;
}

std::string CheckArithmeticsAgree(std::string_view data) {
    const ProgramRun coprocessor = RunProgramOn(data, Arithmetic::Coprocessor);
    const ProgramRun software = RunProgramOn(data, Arithmetic::Software);
    for (const ProgramRun* run : {&coprocessor, &software}) {
        const std::string failure = JudgeFaultFreeRun(*run, data.size());
        if (!failure.empty()) {
            return (run == &coprocessor ? "coprocessor: " : "software: ") + failure;
        }
    }
    if (coprocessor.status() != software.status()) {
        return "exit status " + std::to_string(coprocessor.status()) + " on the coprocessor, " +
               std::to_string(software.status()) + " in software";
    }
    if (coprocessor.output() != software.output()) {
        return "tolve.out \"" + coprocessor.output().value_or("") + "\" on the coprocessor, \"" +
               software.output().value_or("") + "\" in software";
    }
    // The run-time error number must agree; the location may not, since each
    // arithmetic names its own failing operation.
    const std::string& hardwareMessage = coprocessor.end.standardOutput;
    const std::string& softwareMessage = software.end.standardOutput;
    if (hardwareMessage.compare(0, 17, softwareMessage, 0, 17) != 0) {
        return "the messages differ: " + hardwareMessage + " and " + softwareMessage;
    }
    OutcomesSeen().insert(OutcomeKey(coprocessor));
    return "";
}

}  // namespace tolve::fuzz
