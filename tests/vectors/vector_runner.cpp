// Checks an arithmetic against files of test vectors, one case per line:
// hex operands, the expected result and the expected flags. The operation
// comes from the file name (extF80_add.txt, i32_to_extF80.txt, ...). The last
// line printed is "N passed, N failed"; the exit status is 1 on any failure.
//
//   tolve_vectors [--arith=soft|--arith=soft-registers|--arith=x87] FILE...
//
// soft-registers runs the software arithmetic's operations on unpacked
// values, as the register path does, for the operations it has.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/arithmetic.h"
#include "runtime/floating_point.h"
#include "runtime/software/soft_register_operations.h"
#include "tests/support/extended_hex.h"

namespace {

using namespace tolve;

// The arithmetic under test is the program's own, chosen as InitFloatingPoint
// would choose it, with every exception masked (as in the number
// conversions), so that every operation delivers its result and flags.
bool UseArithmetic(CoprocessorKind kind) {
    if (kind != CoprocessorKind::None && !TOLVE_HAS_X87) {
        return false;
    }
    floatingPoint = FloatingPointEnvironment{};
    floatingPoint.coprocessorKind = kind;
    floatingPoint.defaultControlWord = controlword::Conversion;
    ResetArithmetic();
    return true;
}

// The vectors' flag bits (inexact 01, underflow 02, overflow 04, division by
// zero 08, invalid 10) in the order of the status word.
uint8_t FlagsFromVector(unsigned bits) {
    uint8_t flags = 0;
    if (bits & 0x01) flags |= fpflag::Precision;
    if (bits & 0x02) flags |= fpflag::Underflow;
    if (bits & 0x04) flags |= fpflag::Overflow;
    if (bits & 0x08) flags |= fpflag::ZeroDivide;
    if (bits & 0x10) flags |= fpflag::Invalid;
    return flags;
}

bool ParseExtended(const std::string& text, Extended& out) {
    if (text.size() != 20) return false;
    // The pieces live as long as `end` points into them.
    const std::string signExponent = text.substr(0, 4);
    const std::string significand = text.substr(4);
    char* end = nullptr;
    const unsigned long se = std::strtoul(signExponent.c_str(), &end, 16);
    if (*end) return false;
    const unsigned long long sig = std::strtoull(significand.c_str(), &end, 16);
    if (*end) return false;
    out = Extended::FromFields(static_cast<uint16_t>(se), sig);
    return true;
}

bool ParseHex(const std::string& text, uint64_t& out) {
    if (text.empty() || text.size() > 16) return false;
    char* end = nullptr;
    out = std::strtoull(text.c_str(), &end, 16);
    return *end == 0;
}

using testing::Hex;

// What the arithmetic gives for one line, in the line's own notation.
struct Actual {
    std::string result;
    uint8_t flags;
};

using Operands = std::vector<std::string>;

// Each operation is made from clear flags; the flags it raised are read back.
Actual Result(const Extended& value) { return {Hex(value), ExceptionFlags()}; }
Actual Truth(bool truth) { return {truth ? "1" : "0", ExceptionFlags()}; }

// The same on the software arithmetic's registers, whose flags are read from
// the word they collect in.
using soft::Register;
Actual RegisterResult(Register value) { return {Hex(soft::Packed(value)), soft::TakeStickyFlags()}; }
Actual RegisterTruth(bool truth) { return {truth ? "1" : "0", soft::TakeStickyFlags()}; }

// The operations the vector files name, one row each: the file's name (a
// "_random" suffix is dropped), how many Extended operands it takes, how it
// is evaluated, whether the precision flag is compared, and how it is
// evaluated on registers (where the register path has it).
using Evaluation = Actual (*)(const Extended* x);

struct OperationRow {
    const char* name;
    size_t operandCount;
    Evaluation evaluate;
    bool comparesPrecision;
    Evaluation onRegisters = nullptr;
};

const OperationRow Operations[] = {
    {"extF80_add", 2, [](const Extended* x) { return Result(Add(x[0], x[1])); }, true,
     [](const Extended* x) { return RegisterResult(Add(Register(x[0]), Register(x[1]))); }},
    {"extF80_sub", 2, [](const Extended* x) { return Result(Subtract(x[0], x[1])); }, true,
     [](const Extended* x) { return RegisterResult(Subtract(Register(x[0]), Register(x[1]))); }},
    {"extF80_mul", 2, [](const Extended* x) { return Result(Multiply(x[0], x[1])); }, true,
     [](const Extended* x) { return RegisterResult(Multiply(Register(x[0]), Register(x[1]))); }},
    {"extF80_div", 2, [](const Extended* x) { return Result(Divide(x[0], x[1])); }, true,
     [](const Extended* x) { return RegisterResult(Divide(Register(x[0]), Register(x[1]))); }},
    {"extF80_sqrt", 1, [](const Extended* x) { return Result(Sqrt(x[0])); }, true,
     [](const Extended* x) { return RegisterResult(Sqrt(Register(x[0]))); }},
    // Rounding to an integer and the conversion to a 64-bit integer raise
    // the precision flag on the x87 unit when they discard a fraction, where
    // the vectors' operations never raise it.
    {"extF80_roundToInt", 1, [](const Extended* x) { return Result(RoundToInteger(x[0])); }, false},
    {"extF80_lt", 2, [](const Extended* x) { return Truth(Less(x[0], x[1])); }, true,
     [](const Extended* x) { return RegisterTruth(Less(Register(x[0]), Register(x[1]))); }},
    {"extF80_le", 2,
     [](const Extended* x) {
         const FpOrder order = Compare(x[0], x[1]);
         return Truth(order == FpOrder::Less || order == FpOrder::Equal);
     },
     true,
     [](const Extended* x) {
         const FpOrder order = Compare(Register(x[0]), Register(x[1]));
         return RegisterTruth(order == FpOrder::Less || order == FpOrder::Equal);
     }},
    {"extF80_eq", 2, [](const Extended* x) { return Truth(CompareQuiet(x[0], x[1]) == FpOrder::Equal); }, true},
    {"extF80_to_i64", 1,
     [](const Extended* x) {
         const int64_t n = ToInt64(x[0]);
         char buffer[24];
         std::snprintf(buffer, sizeof buffer, "%016llX", static_cast<unsigned long long>(n));
         return Actual{buffer, ExceptionFlags()};
     },
     false},
    // The conversion from a 32-bit integer takes its operand as 8 hex digits.
    {"i32_to_extF80", 0, nullptr, true},
};

const OperationRow* OperationOfFile(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    const std::string suffix = "_random";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.resize(name.size() - suffix.size());
    }
    for (const OperationRow& row : Operations) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

bool onRegisters = false;

bool Evaluate(const OperationRow& op, const Operands& operands, Actual& out) {
    ClearExceptionFlags();
    const Evaluation evaluate = onRegisters ? op.onRegisters : op.evaluate;
    if (op.evaluate == nullptr) {
        uint64_t n = 0;
        if (operands.size() != 1 || operands[0].size() != 8 || !ParseHex(operands[0], n)) return false;
        out = {Hex(FromInt32(static_cast<int32_t>(static_cast<uint32_t>(n)))), 0};
        return true;
    }
    Extended values[2];
    if (operands.size() != op.operandCount) return false;
    for (size_t i = 0; i < op.operandCount; ++i) {
        if (!ParseExtended(operands[i], values[i])) return false;
    }
    out = evaluate(values);
    return true;
}

struct Tally {
    long passed = 0;
    long failed = 0;
};

constexpr int FailuresShownPerFile = 5;

void RunFile(const std::string& path, Tally& tally) {
    const OperationRow* op = OperationOfFile(path);
    if (op == nullptr) {
        std::printf("%s: no operation known by this name\n", path.c_str());
        ++tally.failed;
        return;
    }
    if (onRegisters && op->onRegisters == nullptr) {
        std::printf("%s: not an operation on registers\n", path.c_str());
        ++tally.failed;
        return;
    }
    std::ifstream in(path);
    if (!in) {
        std::printf("%s: cannot be read\n", path.c_str());
        ++tally.failed;
        return;
    }
    // The x87 unit's denormal-operand flag has no counterpart in the vectors
    // (and the software arithmetic never raises it).
    uint8_t compared = fpflag::All & ~fpflag::Denormal;
    if (!op->comparesPrecision) compared &= ~fpflag::Precision;
    Tally file;
    std::string line;
    long lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;) words.push_back(w);
        if (words.empty()) continue;
        bool ok = words.size() >= 3;
        Actual actual{};
        uint64_t expectedFlagBits = 0;
        if (ok) {
            const std::vector<std::string> operands(words.begin(), words.end() - 2);
            ok = ParseHex(words.back(), expectedFlagBits) && Evaluate(*op, operands, actual);
        }
        if (!ok) {
            if (file.failed++ < FailuresShownPerFile) std::printf("%s:%ld: malformed line: %s\n", path.c_str(), lineNumber, line.c_str());
            continue;
        }
        const std::string& expected = words[words.size() - 2];
        const uint8_t expectedFlags = FlagsFromVector(static_cast<unsigned>(expectedFlagBits)) & compared;
        if (actual.result == expected && (actual.flags & compared) == expectedFlags) {
            ++file.passed;
        } else if (file.failed++ < FailuresShownPerFile) {
            std::printf("%s:%ld: %s -> %s flags %02X, expected flags %02X (status-word order)\n", path.c_str(), lineNumber,
                        line.c_str(), actual.result.c_str(), actual.flags & compared, expectedFlags);
        }
    }
    std::printf("%s: %ld passed, %ld failed\n", path.c_str(), file.passed, file.failed);
    tally.passed += file.passed;
    tally.failed += file.failed;
}

}  // namespace

int main(int argc, char** argv) {
    CoprocessorKind kind = CoprocessorKind::None;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--arith=soft") == 0) {
            kind = CoprocessorKind::None;
        } else if (std::strcmp(argv[i], "--arith=soft-registers") == 0) {
            kind = CoprocessorKind::None;
            onRegisters = true;
        } else if (std::strcmp(argv[i], "--arith=x87") == 0) {
            kind = CoprocessorKind::Fpu80387;
        } else {
            files.emplace_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::printf("usage: tolve_vectors [--arith=soft|--arith=soft-registers|--arith=x87] FILE...\n");
        return 2;
    }
    if (!UseArithmetic(kind)) {
        std::printf("no x87 unit in this build\n");
        return 2;
    }
    Tally tally;
    for (const auto& f : files) RunFile(f, tally);
    std::printf("%ld passed, %ld failed\n", tally.passed, tally.failed);
    return tally.failed == 0 ? 0 : 1;
}
