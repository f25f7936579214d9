#include "tests/fuzz/outcome_check.h"

#include <algorithm>
#include <iterator>

#include "base/run_errors.h"
#include "tests/support/run_error_message_match.h"

namespace tolve::fuzz {

using testing::FileCall;
using testing::IsRunErrorMessage;
using testing::LocationIn;
using testing::ScriptedFiles;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The bisection never leaves 10^12 * 2^-79 to 2 * 10^12, so a line above
// 2000000000000.00 is a fault, whatever its form.
bool WithinBisectionRange(const std::string& line) {
    if (line[0] == ' ') {
        return false;
    }
    const size_t wholeDigits = line.find('.');
    if (wholeDigits != 13) {
        return wholeDigits < 13;
    }
    return line.compare(0, 13, "2000000000000") < 0 || line.compare(0, 16, "2000000000000.00") == 0;
}

constexpr bool EndsARun(uint16_t number) {
    const RunErrorKind* kind = FindRunErrorKind(number);
    return kind != nullptr && kind->endsARun;
}

static_assert(std::all_of(std::begin(FaultFreeRunErrors), std::end(FaultFreeRunErrors), EndsARun),
              "every error of a fault-free run is one the table says a run can end with");

}  // namespace

bool IsRunErrorNumber(int number) {
    if (number < 0 || number > 255 || number == runerror::UserBreak) {
        return false;
    }
    return EndsARun(static_cast<uint16_t>(number));
}

bool IsFaultFreeRunError(int number) {
    for (const uint16_t faultFree : FaultFreeRunErrors) {
        if (number == faultFree) {
            return true;
        }
    }
    return false;
}

bool IsResultLine(const std::string& text) {
    if (text.size() < 6 || text.compare(text.size() - 2, 2, "\r\n") != 0) {
        return false;
    }
    const std::string line = text.substr(0, text.size() - 2);
    if (line.size() == 26 && line[0] == ' ') {
        // " d.dddddddddddddddddE+dddd": 18 significant digits, a four-digit exponent.
        if (!IsDigit(line[1]) || line[1] == '0' || line[2] != '.' || line[20] != 'E' || line[21] != '+') {
            return false;
        }
        for (size_t i = 3; i < 26; ++i) {
            if (i != 20 && i != 21 && !IsDigit(line[i])) {
                return false;
            }
        }
        return true;
    }
    const size_t point = line.find('.');
    if (point == std::string::npos || point == 0 || line.size() != point + 3) {
        return false;
    }
    for (size_t i = 0; i < line.size(); ++i) {
        if (i != point && !IsDigit(line[i])) {
            return false;
        }
    }
    return point == 1 || line[0] != '0';
}

std::string JudgeFaultFreeRun(const ProgramRun& run, size_t inputSize) {
    const ScriptedFiles& files = *run.files;
    for (const testing::LoggedFileCall& call : files.Log()) {
        if (call.code != 0) {
            return std::string("host call ") + testing::FileCallName(call.call) + " #" +
                   std::to_string(call.number) + " failed with " + std::to_string(call.code) +
                   " where nothing can fail";
        }
    }
    if (files.OpenNamedHandles() != 0) {
        return "a file handle was left open";
    }
    // One read per 128 bytes, and at the end of the data one more for each
    // of the at most 103 read requests.
    if (static_cast<size_t>(files.Count(FileCall::Read)) > inputSize / 128 + 1 + 103) {
        return "more reads than the input needs";
    }
    const std::optional<std::string> output = run.output();
    if (!output) {
        return "tolve.out was not created";
    }
    const int status = run.status();
    const std::string& standardOutput = run.end.standardOutput;
    if (status == 0) {
        if (!standardOutput.empty()) {
            return "a normal end wrote to the standard output";
        }
        if (!IsResultLine(*output)) {
            return "tolve.out is not one result line";
        }
        if (!WithinBisectionRange(*output)) {
            return "the result lies outside the bisection's range";
        }
        return "";
    }
    if (!IsFaultFreeRunError(status)) {
        return "exit status " + std::to_string(status) + " is not a run-time error of a fault-free run";
    }
    if (!IsRunErrorMessage(standardOutput, status)) {
        return "the standard output is not the run-time error message";
    }
    if (!output->empty()) {
        return "a failed run left bytes in tolve.out";
    }
    return "";
}

std::string OutcomeKey(const ProgramRun& run) {
    if (run.status() == 0) {
        return run.output().value_or("");
    }
    const std::string& message = run.end.standardOutput;
    return std::to_string(run.status()) + (message.size() >= 30 ? " at " + LocationIn(message) : " " + message);
}

}  // namespace tolve::fuzz
