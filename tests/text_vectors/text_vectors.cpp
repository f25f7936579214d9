// Runs the number readers and the real output over files of cases, each
// case under both arithmetics.
//
//   tolve_text_vectors KIND FILE [KIND FILE ...]
//
// KIND says what the lines of FILE hold; fields are separated by blanks,
// and a line that is empty or starts with '#' is skipped, as is anything
// after a '#' behind the fields.
//
//   integer  TOKEN RESULT               ReadInteger over the bytes TOKEN
//   real     TOKEN RESULT               ReadReal over the bytes TOKEN
//   format   VALUE WIDTH DECIMALS TEXT  WriteReal of VALUE
//
// TOKEN and TEXT are bytes in hexadecimal ("2D35" is "-5"); the bytes of
// TOKEN are the whole input file, so they may hold blanks and more than one
// token. VALUE is an Extended as 20 hexadecimal digits, sign and exponent
// first (3FFF8000000000000000 is 1). RESULT is 106 for a text the reader
// rejects (IoResult 106, result 0); otherwise the expected IoResult is 0 and
// RESULT is, for integers, the decimal value (a value of 106 itself is
// written +106) and, for reals, the Extended as 20 hexadecimal digits.
//
// Every real case also checks the floating-point state afterwards: the
// caller's control word back in place, and the flags cleared whenever a
// token was converted (an empty token converts nothing and leaves them).
//
// The last line printed is "N passed, N failed"; the exit status is 1 when
// any case failed or any line could not be read.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/run_errors.h"
#include "runtime/arithmetic.h"
#include "runtime/io_result.h"
#include "tests/support/arithmetic_choice.h"
#include "tests/support/extended_hex.h"
#include "tests/support/scripted_files.h"
#include "textio/number_input.h"
#include "textio/real_output.h"

namespace tolve::testing {
namespace {

enum class Kind { Integer, Real, Format };

struct Tally {
    int passed = 0;
    int failed = 0;
};

bool ParseHexBytes(const std::string& hex, std::string& bytes) {
    if (hex.size() % 2 != 0) {
        return false;
    }
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        char pair[3] = {hex[i], hex[i + 1], '\0'};
        char* end = nullptr;
        const long byte = std::strtol(pair, &end, 16);
        if (end != pair + 2) {
            return false;
        }
        bytes.push_back(static_cast<char>(byte));
    }
    return true;
}

bool ParseExtended(const std::string& hex, Extended& value) {
    if (hex.size() != 20 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return false;
    }
    value = Extended::FromFields(static_cast<uint16_t>(std::stoul(hex.substr(0, 4), nullptr, 16)),
                                 std::stoull(hex.substr(4), nullptr, 16));
    return true;
}

using testing::Hex;

std::string HexOfBytes(const std::string& bytes) {
    std::string hex;
    char pair[3];
    for (unsigned char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        hex += pair;
    }
    return hex;
}

// Leaves the precision flag raised under the default control word, so that
// a conversion has a flag to clear and a control word to give back.
void DirtyTheFloatingPointState() {
    (void)Divide(One, FromInt32(3));
}

// Empty when the state is as a conversion must leave it: the caller's
// control word, and the flags cleared when a conversion ran.
std::string FloatingPointStateFault(bool converted = true) {
    std::string fault;
    if (StoreControlWord() != floatingPoint.defaultControlWord) {
        fault += " control word not restored;";
    }
    if (converted && ExceptionFlags() != 0) {
        fault += " flags left set;";
    }
    if (!converted && ExceptionFlags() != fpflag::Precision) {
        fault += " flags touched without a token to convert;";
    }
    return fault;
}

// Whether the input holds a token before its end or a Ctrl-Z.
bool HoldsToken(const std::string& input) {
    for (unsigned char byte : input) {
        if (byte == CtrlZ) {
            return false;
        }
        if (!IsBlank(byte)) {
            return true;
        }
    }
    return false;
}

// One case under the arithmetic in force; empty when it passed, else what
// went wrong.
std::string RunCase(Kind kind, const std::vector<std::string>& fields) {
    if (kind == Kind::Format) {
        Extended value;
        ParseExtended(fields[0], value);
        std::string expected;
        ParseHexBytes(fields[3], expected);
        const auto width = static_cast<int16_t>(std::stoi(fields[1]));
        const auto decimals = static_cast<int16_t>(std::stoi(fields[2]));
        ScriptedFiles files;
        OpenOutputFile(files, Output);
        DirtyTheFloatingPointState();
        WriteReal(Output, value, width, decimals);
        std::string fault = FloatingPointStateFault();
        CloseChannel(Output);
        const std::string written = *files.Contents("memory.out");
        if (written != expected) {
            fault += " wrote \"" + written + "\" (" + HexOfBytes(written) + ")";
        }
        return fault;
    }
    std::string token;
    ParseHexBytes(fields[0], token);
    const std::string& expected = fields[1];
    const bool rejected = expected == "106";
    ScriptedFiles files;
    OpenInputFile(files, Input, token);
    std::string got;
    std::string fault;
    if (kind == Kind::Integer) {
        const int32_t value = ReadInteger(Input);
        got = std::to_string(value);
        const int32_t wanted = rejected ? 0 : static_cast<int32_t>(std::stol(expected));
        if (value != wanted) {
            fault += " result " + got + ";";
        }
    } else {
        DirtyTheFloatingPointState();
        const Extended value = ReadReal(Input);
        fault += FloatingPointStateFault(HoldsToken(token));
        Extended wanted = PositiveZero;
        if (!rejected) {
            ParseExtended(expected, wanted);
        }
        if (!SameBits(value, wanted)) {
            fault += " result " + Hex(value) + ";";
        }
    }
    const uint16_t wantedCode = rejected ? runerror::InvalidNumber : 0;
    if (IoResult != wantedCode) {
        fault += " IoResult " + std::to_string(IoResult) + ";";
    }
    CloseChannel(Input);
    return fault;
}

bool FieldsWellFormed(Kind kind, const std::vector<std::string>& fields) {
    std::string bytes;
    Extended value;
    switch (kind) {
        case Kind::Integer: {
            if (fields.size() != 2 || !ParseHexBytes(fields[0], bytes)) {
                return false;
            }
            char* end = nullptr;
            std::strtol(fields[1].c_str(), &end, 10);
            return *end == '\0';
        }
        case Kind::Real:
            return fields.size() == 2 && ParseHexBytes(fields[0], bytes) &&
                   (fields[1] == "106" || ParseExtended(fields[1], value));
        case Kind::Format: {
            if (fields.size() != 4 || !ParseExtended(fields[0], value) || !ParseHexBytes(fields[3], bytes)) {
                return false;
            }
            char* end = nullptr;
            std::strtol(fields[1].c_str(), &end, 10);
            if (*end != '\0') {
                return false;
            }
            std::strtol(fields[2].c_str(), &end, 10);
            return *end == '\0';
        }
    }
    return false;
}

void RunFile(Kind kind, const char* path, Tally& tally) {
    std::ifstream file(path);
    if (!file) {
        std::printf("%s: cannot be read\n", path);
        ++tally.failed;
        return;
    }
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        const size_t comment = line.find('#');
        if (comment != std::string::npos) {
            line.erase(comment);
        }
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;) {
            fields.push_back(word);
        }
        if (fields.empty()) {
            continue;
        }
        if (!FieldsWellFormed(kind, fields)) {
            std::printf("%s:%d: malformed case\n", path, number);
            ++tally.failed;
            continue;
        }
        bool passed = true;
        for (Arithmetic arithmetic : {Arithmetic::Coprocessor, Arithmetic::Software}) {
            if (!ArithmeticAvailable(arithmetic)) {
                continue;
            }
            UseArithmetic(arithmetic);
            const std::string fault = RunCase(kind, fields);
            if (!fault.empty()) {
                std::printf("%s:%d: %s, expected %s:%s\n", path, number, ArithmeticName(arithmetic),
                            fields.back().c_str(), fault.c_str());
                passed = false;
            }
        }
        ++(passed ? tally.passed : tally.failed);
    }
}

bool KindOf(const char* word, Kind& kind) {
    if (std::strcmp(word, "integer") == 0) {
        kind = Kind::Integer;
    } else if (std::strcmp(word, "real") == 0) {
        kind = Kind::Real;
    } else if (std::strcmp(word, "format") == 0) {
        kind = Kind::Format;
    } else {
        return false;
    }
    return true;
}

}  // namespace
}  // namespace tolve::testing

int main(int argc, char** argv) {
    using namespace tolve::testing;
    if (argc < 3 || argc % 2 != 1) {
        std::printf("usage: %s integer|real|format FILE [integer|real|format FILE ...]\n", argv[0]);
        return 2;
    }
    Tally tally;
    for (int i = 1; i + 1 < argc; i += 2) {
        Kind kind;
        if (!KindOf(argv[i], kind)) {
            std::printf("unknown kind of cases: %s\n", argv[i]);
            return 2;
        }
        RunFile(kind, argv[i + 1], tally);
    }
    std::printf("%d passed, %d failed\n", tally.passed, tally.failed);
    return tally.failed == 0 ? 0 : 1;
}
