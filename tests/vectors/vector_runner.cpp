// Checks an arithmetic against files of test vectors, one case per line:
// hex operands, the expected result and the expected flags. The operation
// comes from the file name (extF80_add.txt, i32_to_extF80.txt, ...). The last
// line printed is "N passed, N failed"; the exit status is 1 on any failure.
//
//   tolve_vectors [--arith=soft|--arith=x87] FILE...
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/software/soft_arithmetic.h"
#include "tests/support/extended_hex.h"
#if TOLVE_HAS_X87
#include "host/x87_unit.h"
#endif

namespace {

using namespace tolve;

struct Arithmetic {
    FpOutcome (*add)(Extended, Extended);
    FpOutcome (*subtract)(Extended, Extended);
    FpOutcome (*multiply)(Extended, Extended);
    FpOutcome (*divide)(Extended, Extended);
    FpOutcome (*squareRoot)(Extended);
    FpOutcome (*roundToInteger)(Extended);
    FpComparison (*compare)(Extended, Extended);
    FpComparison (*compareQuiet)(Extended, Extended);
    FpInteger (*toInt64)(Extended);
    Extended (*fromInt32)(int32_t);
};

const Arithmetic Software{soft::Add,          soft::Subtract, soft::Multiply,     soft::Divide,
                          soft::SquareRoot,   soft::RoundToInteger, soft::Compare, soft::CompareQuiet,
                          soft::ToInt64,      soft::FromInt32};

#if TOLVE_HAS_X87
// The unit's flags are sticky: each operation starts from clear flags.
template <auto Op, typename... Args>
auto Fresh(Args... args) {
    x87::ClearFlags();
    return Op(args...);
}

const Arithmetic Hardware{Fresh<x87::Add, Extended, Extended>,
                          Fresh<x87::Subtract, Extended, Extended>,
                          Fresh<x87::Multiply, Extended, Extended>,
                          Fresh<x87::Divide, Extended, Extended>,
                          Fresh<x87::SquareRoot, Extended>,
                          Fresh<x87::RoundToInteger, Extended>,
                          Fresh<x87::Compare, Extended, Extended>,
                          Fresh<x87::CompareQuiet, Extended, Extended>,
                          Fresh<x87::ToInt64, Extended>,
                          x87::FromInt32};
#endif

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

enum class Operation { Add, Subtract, Multiply, Divide, SquareRoot, RoundToInteger, Less, LessEqual, Equal, ToInt64, FromInt32 };

bool OperationOfFile(const std::string& path, Operation& op) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    const std::string suffix = "_random";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.resize(name.size() - suffix.size());
    }
    static const struct {
        const char* name;
        Operation op;
    } names[] = {{"extF80_add", Operation::Add},
                 {"extF80_sub", Operation::Subtract},
                 {"extF80_mul", Operation::Multiply},
                 {"extF80_div", Operation::Divide},
                 {"extF80_sqrt", Operation::SquareRoot},
                 {"extF80_roundToInt", Operation::RoundToInteger},
                 {"extF80_lt", Operation::Less},
                 {"extF80_le", Operation::LessEqual},
                 {"extF80_eq", Operation::Equal},
                 {"extF80_to_i64", Operation::ToInt64},
                 {"i32_to_extF80", Operation::FromInt32}};
    for (const auto& entry : names) {
        if (name == entry.name) {
            op = entry.op;
            return true;
        }
    }
    return false;
}

// What the arithmetic gives for one line, in the line's own notation.
struct Actual {
    std::string result;
    uint8_t flags;
};

bool Evaluate(const Arithmetic& arith, Operation op, const std::vector<std::string>& operands, Actual& out) {
    Extended a{}, b{};
    auto extendedResult = [&](FpOutcome o) { out = {Hex(o.value), o.flags}; };
    auto truthResult = [&](FpComparison c, bool truth) { out = {truth ? "1" : "0", c.flags}; };
    switch (op) {
        case Operation::Add:
        case Operation::Subtract:
        case Operation::Multiply:
        case Operation::Divide:
        case Operation::Less:
        case Operation::LessEqual:
        case Operation::Equal: {
            if (operands.size() != 2 || !ParseExtended(operands[0], a) || !ParseExtended(operands[1], b)) return false;
            if (op == Operation::Add) extendedResult(arith.add(a, b));
            if (op == Operation::Subtract) extendedResult(arith.subtract(a, b));
            if (op == Operation::Multiply) extendedResult(arith.multiply(a, b));
            if (op == Operation::Divide) extendedResult(arith.divide(a, b));
            if (op == Operation::Less) {
                const FpComparison c = arith.compare(a, b);
                truthResult(c, c.order == FpOrder::Less);
            }
            if (op == Operation::LessEqual) {
                const FpComparison c = arith.compare(a, b);
                truthResult(c, c.order == FpOrder::Less || c.order == FpOrder::Equal);
            }
            if (op == Operation::Equal) {
                const FpComparison c = arith.compareQuiet(a, b);
                truthResult(c, c.order == FpOrder::Equal);
            }
            return true;
        }
        case Operation::SquareRoot:
        case Operation::RoundToInteger:
        case Operation::ToInt64: {
            if (operands.size() != 1 || !ParseExtended(operands[0], a)) return false;
            if (op == Operation::SquareRoot) extendedResult(arith.squareRoot(a));
            if (op == Operation::RoundToInteger) extendedResult(arith.roundToInteger(a));
            if (op == Operation::ToInt64) {
                const FpInteger n = arith.toInt64(a);
                char buffer[24];
                std::snprintf(buffer, sizeof buffer, "%016llX", static_cast<unsigned long long>(n.value));
                out = {buffer, n.flags};
            }
            return true;
        }
        case Operation::FromInt32: {
            uint64_t n = 0;
            if (operands.size() != 1 || operands[0].size() != 8 || !ParseHex(operands[0], n)) return false;
            out = {Hex(arith.fromInt32(static_cast<int32_t>(static_cast<uint32_t>(n)))), 0};
            return true;
        }
    }
    return false;
}

struct Tally {
    long passed = 0;
    long failed = 0;
};

constexpr int FailuresShownPerFile = 5;

void RunFile(const Arithmetic& arith, const std::string& path, Tally& tally) {
    Operation op{};
    if (!OperationOfFile(path, op)) {
        std::printf("%s: no operation known by this name\n", path.c_str());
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
    // (and the software arithmetic never raises it). Rounding to an integer
    // and the conversion to a 64-bit integer raise the precision flag on the
    // x87 unit when they discard a fraction, where the vectors' operations
    // never raise it: for those files the precision flag is left out and the
    // result and the other flags are compared.
    uint8_t compared = fpflag::All & ~fpflag::Denormal;
    if (op == Operation::RoundToInteger || op == Operation::ToInt64) compared &= ~fpflag::Precision;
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
            ok = ParseHex(words.back(), expectedFlagBits) && Evaluate(arith, op, operands, actual);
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
    const Arithmetic* arith = &Software;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--arith=soft") == 0) {
            arith = &Software;
        } else if (std::strcmp(argv[i], "--arith=x87") == 0) {
#if TOLVE_HAS_X87
            x87::Initialize();
            arith = &Hardware;
#else
            std::printf("no x87 unit in this build\n");
            return 2;
#endif
        } else {
            files.emplace_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::printf("usage: tolve_vectors [--arith=soft|--arith=x87] FILE...\n");
        return 2;
    }
    Tally tally;
    for (const auto& f : files) RunFile(*arith, f, tally);
    std::printf("%ld passed, %ld failed\n", tally.passed, tally.failed);
    return tally.failed == 0 ? 0 : 1;
}
