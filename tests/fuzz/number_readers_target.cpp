// The number readers against a plain reading of the token rules: which
// bytes a request consumes, whether the token is valid, and its value. The
// value of an integer is checked exactly; a real is checked exactly where the
// conversion must be correctly rounded (the token's digits below 2^64 as one
// integer, and a decimal exponent within -27 to 27), against MPFR, and
// elsewhere for its sign and, far from the edge of the range, for whether it
// overflows.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/extended.h"
#include "base/run_errors.h"
#include "host/host_process.h"
#include "runtime/floating_point.h"
#include "runtime/io_result.h"
#include "runtime/startup.h"
#include "runtime/termination.h"
#include "tests/fuzz/targets.h"
#include "tests/support/arithmetic_choice.h"
#include "tests/support/extended_hex.h"
#include "tests/support/process_environment.h"
#include "tests/support/program_end.h"
#include "tests/support/scripted_files.h"
#include "textio/number_input.h"
#include "textio/program_channels.h"
#include "textio/text_channel.h"

#if TOLVE_FUZZ_HAVE_MPFR
#include <mpfr.h>
#endif

namespace tolve::fuzz {

namespace {

struct ReferenceInteger {
    bool valid;
    int32_t value;
};

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The whole text as an integer token: sign, then decimal digits within the
// 32-bit range for that sign, or '$' and hexadecimal digits with at most 32
// significant bits, negated modulo 2^32 behind a '-'.
ReferenceInteger ReferenceParseInteger(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return {false, 0};
    }
    uint64_t magnitude = 0;
    if (text[i] == '$') {
        if (++i == text.size()) {
            return {false, 0};
        }
        for (; i < text.size(); ++i) {
            const int digit = HexValue(text[i]);
            if (digit < 0) {
                return {false, 0};
            }
            magnitude = magnitude * 16 + static_cast<uint64_t>(digit);
            if (magnitude > 0xFFFFFFFFu) {
                return {false, 0};
            }
        }
        const uint32_t bits = static_cast<uint32_t>(negative ? 0u - magnitude : magnitude);
        return {true, static_cast<int32_t>(bits)};
    }
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return {false, 0};
        }
        magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
        if (magnitude > 0xFFFFFFFFu) {
            return {false, 0};
        }
    }
    if (negative) {
        return {magnitude <= 2147483648u, static_cast<int32_t>(-static_cast<int64_t>(magnitude))};
    }
    return {magnitude <= 2147483647u, static_cast<int32_t>(magnitude)};
}

struct ReferenceReal {
    bool grammatical;     // the token has the form of a real with an exponent in range
    bool negative;
    std::string digits;   // every mantissa digit, leading zeros removed
    int64_t k;            // the decimal exponent: exponent minus fraction digits
};

ReferenceReal ReferenceParseReal(std::string_view text) {
    ReferenceReal real{false, false, "", 0};
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        real.negative = text[i] == '-';
        ++i;
    }
    bool took = false;
    auto takeDigits = [&](int64_t& count) {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (!real.digits.empty() || text[i] != '0') {
                real.digits += text[i];
            }
            ++count;
            ++i;
            took = true;
        }
    };
    int64_t integerDigits = 0;
    int64_t fractionDigits = 0;
    takeDigits(integerDigits);
    if (i < text.size() && text[i] == '.') {
        ++i;
        took = true;
        takeDigits(fractionDigits);
    }
    if (!took) {
        return real;
    }
    int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        const ReferenceInteger parsed = ReferenceParseInteger(text.substr(i + 1));
        if (!parsed.valid || parsed.value <= -4999 || parsed.value >= 4999) {
            return real;
        }
        exponent = parsed.value;
        i = text.size();
    }
    if (i != text.size()) {
        return real;
    }
    real.grammatical = true;
    real.k = exponent - fractionDigits;
    return real;
}


// The base-10 logarithm of digits * 10^k, to a few decimal places.
double DecimalLogarithm(const std::string& digits, int64_t k) {
    const std::string leading = digits.substr(0, 17);
    const double mantissa = std::strtod(leading.c_str(), nullptr);
    return std::log10(mantissa) + static_cast<double>(digits.size() - leading.size()) + static_cast<double>(k);
}

#if TOLVE_FUZZ_HAVE_MPFR
// Whether the digits, read as one integer, stay below 2^64.
bool BelowTwoToThe64(const std::string& digits) {
    static const std::string Limit = "18446744073709551616";
    return digits.size() < Limit.size() || (digits.size() == Limit.size() && digits < Limit);
}

// digits * 10^k correctly rounded to a 64-bit significand.
Extended CorrectlyRounded(const std::string& digits, int64_t k, bool negative) {
    mpfr_t x;
    mpfr_init2(x, 64);
    const std::string text = digits + "e" + std::to_string(k);
    mpfr_set_str(x, text.c_str(), 10, MPFR_RNDN);
    mpz_t significand;
    mpz_init(significand);
    const mpfr_exp_t exponent = mpfr_get_z_2exp(significand, x);
    const uint64_t bits = mpz_get_ui(significand);
    mpz_clear(significand);
    mpfr_clear(x);
    const auto field = static_cast<uint16_t>(exponent + 63 + ExponentBias);
    return Extended::FromFields(static_cast<uint16_t>(field | (negative ? 0x8000u : 0u)), bits);
}
#endif

using testing::Arithmetic;
using testing::CatchProgramEnd;
using testing::EnvironmentValue87;
using testing::FileCall;
using testing::FileCallName;
using testing::Hex;
using testing::LoggedFileCall;
using testing::ProgramEnd;
using testing::ScriptedFiles;
using testing::SetEnvironmentEntry;

// What the reader must make of a real token; empty when `value` fits.
// `kind` names the class of token, for the count of distinct outcomes.
std::string JudgeReal(std::string_view token, bool accepted, Extended value, const char*& kind) {
    const ReferenceReal real = ReferenceParseReal(token);
    if (!real.grammatical) {
        kind = "real: invalid text";
        return accepted ? "an invalid real token was accepted" : "";
    }
    if (real.digits.empty()) {
        kind = "real: zero";
        if (!accepted) {
            return "a zero real token was rejected";
        }
        return SameBits(value, real.negative ? NegativeZero : PositiveZero) ? "" : "a zero token is not a signed zero";
    }
    const double magnitude = DecimalLogarithm(real.digits, real.k);
    kind = magnitude > 4932.09 ? "real: beyond the range"
           : magnitude >= 4932.06 ? "real: at the edge of the range"
           : magnitude < -4931.5 ? "real: below the normal range"
           : "real: within the range";
    if (magnitude > 4932.09) {
        return accepted ? "a real beyond the extended range was accepted" : "";
    }
    if (magnitude < 4932.06 && !accepted) {
        return "a real within the extended range was rejected";
    }
    if (!accepted) {
        return "";
    }
    if (value.Sign() != real.negative || value.ExponentField() == MaxExponentField) {
        return "a real came back with the wrong sign or not finite: " + Hex(value);
    }
#if TOLVE_FUZZ_HAVE_MPFR
    if (BelowTwoToThe64(real.digits) && real.k >= -27 && real.k <= 27) {
        kind = "real: correctly rounded";
        const Extended expected = CorrectlyRounded(real.digits, real.k, real.negative);
        if (!SameBits(value, expected)) {
            return "the real is not correctly rounded: " + Hex(value) + " instead of " + Hex(expected);
        }
    }
#endif
    return "";
}

bool IsBlankByte(uint8_t byte) { return byte <= 32 && byte != CtrlZ; }

// The first byte: the arithmetic (bit 0) and the number of read requests;
// the second: which requests read integers (bit r % 8 for request r); the
// rest: the bytes of "tolve.in".
struct ReadingPlan {
    bool software;
    int requests;
    uint8_t kinds;
    std::string_view content;

    bool ReadsInteger(int request) const { return ((kinds >> (request % 8)) & 1) != 0; }
};

ReadingPlan DecodePlan(std::string_view data) {
    const auto plan = static_cast<uint8_t>(data[0]);
    return ReadingPlan{(plan & 1) != 0, 1 + (plan >> 1) % 48, static_cast<uint8_t>(data[1]), data.substr(2)};
}

// The token rules read plainly: which bytes each request takes, and the
// code the readers must have left so far.
struct ReferenceScan {
    std::string_view content;
    size_t position = 0;  // the first byte that no request has consumed
    uint16_t ioResult = 0;

    // The token the next request must take, now counted as consumed; none
    // while a failure is pending.
    std::string_view Take(size_t limit) {
        if (ioResult != 0) {
            return {};
        }
        size_t at = position;
        while (at < content.size() && IsBlankByte(static_cast<uint8_t>(content[at]))) {
            ++at;
        }
        size_t end = at;
        if (at < content.size() && static_cast<uint8_t>(content[at]) != CtrlZ) {
            while (end < content.size() && end - at < limit && static_cast<uint8_t>(content[end]) > 32) {
                ++end;
            }
            position = end;
        } else {
            position = at;
        }
        return content.substr(at, end - at);
    }
};

// The bytes the host has handed to the channel so far, from the call log.
struct HostReads {
    size_t bytes = 0;
    size_t callsCounted = 0;

    void Update(const ScriptedFiles& files) {
        const auto& log = files.Log();
        for (; callsCounted < log.size(); ++callsCounted) {
            bytes += log[callsCounted].call == FileCall::Read ? log[callsCounted].transferred : 0;
        }
    }
};

// Start-up and InitFloatingPoint for the plan's arithmetic, then Input
// opened on "tolve.in"; whether it opened.
bool OpenTolveIn(const ReadingPlan& plan) {
    SetEnvironmentEntry("87", EnvironmentValue87(plan.software ? Arithmetic::Software : Arithmetic::Coprocessor));
    std::byte noProgramData[1];
    StartUp(noProgramData, ProgramChannels);
    InitFloatingPoint();
    BindName(Input, "tolve.in");
    OpenForReading(Input);
    return IoResult == 0;
}

// ReadInteger on the next token; `kind` names the class of token.
std::string JudgeIntegerRequest(std::string_view token, ReferenceScan& reference, const char*& kind) {
    const int32_t value = ReadInteger(Input);
    const ReferenceInteger expectedToken = token.empty() ? ReferenceInteger{true, 0} : ReferenceParseInteger(token);
    kind = reference.ioResult != 0 ? "integer: after a failure"
           : token.empty()         ? "integer: no token"
           : expectedToken.valid   ? "integer: valid"
                                   : "integer: invalid text";
    if (!expectedToken.valid && reference.ioResult == 0) {
        reference.ioResult = runerror::InvalidNumber;
    }
    const int32_t expected = expectedToken.valid && reference.ioResult == 0 ? expectedToken.value : 0;
    if (value != expected) {
        return "ReadInteger gave " + std::to_string(value) + " instead of " + std::to_string(expected);
    }
    return "";
}

// ReadReal on the next token; `kind` names the class of token.
std::string JudgeRealRequest(std::string_view token, ReferenceScan& reference, const char*& kind) {
    const uint16_t before = IoResult;
    const Extended value = ReadReal(Input);
    if (before != 0 || token.empty()) {
        kind = before != 0 ? "real: after a failure" : "real: no token";
        return SameBits(value, PositiveZero) ? "" : "ReadReal without a token gave " + Hex(value);
    }
    const bool accepted = IoResult == 0;
    std::string problem = JudgeReal(token, accepted, value, kind);
    if (!accepted && !SameBits(value, PositiveZero)) {
        problem = "a rejected real gave " + Hex(value);
    }
    if (!accepted && reference.ioResult == 0) {
        reference.ioResult = runerror::InvalidNumber;
    }
    return problem;
}

// What every request must leave behind: the code, the bytes consumed, the
// floating-point settings, and no more host reads than the requests so far
// (`request` + 1 of them) need.
std::string JudgeChannelAfterRequest(const ReferenceScan& reference, const ScriptedFiles& files, HostReads& reads,
                                     int request) {
    reads.Update(files);
    const size_t consumed = reads.bytes - (Input.end - Input.position);
    if (IoResult != reference.ioResult) {
        return "IoResult " + std::to_string(IoResult) + " instead of " + std::to_string(reference.ioResult);
    }
    if (consumed != reference.position) {
        return "the request consumed up to byte " + std::to_string(consumed) + " instead of " +
               std::to_string(reference.position);
    }
    if (StoreControlWord() != floatingPoint.defaultControlWord || ExceptionFlags() != 0) {
        return "the conversion left the floating-point settings changed";
    }
    const auto calls = static_cast<size_t>(files.Count(FileCall::Read));
    if (calls > reads.bytes / 128 + 1 + static_cast<size_t>(request) + 1) {
        return "more reads than the requests needed";
    }
    return "";
}

// The plan's requests in turn, each judged as it returns; the first that
// goes wrong ends them, and what went wrong is the answer.
std::string RunRequests(const ReadingPlan& plan, const ScriptedFiles& files) {
    ReferenceScan reference{plan.content};
    HostReads reads;
    for (int request = 0; request < plan.requests; ++request) {
        const bool integer = plan.ReadsInteger(request);
        const std::string_view token = reference.Take(integer ? IntegerTokenLimit : RealTokenLimit);
        const char* kind = "";
        std::string problem = integer ? JudgeIntegerRequest(token, reference, kind)
                                      : JudgeRealRequest(token, reference, kind);
        const std::string channelProblem = JudgeChannelAfterRequest(reference, files, reads, request);
        if (problem.empty()) {
            problem = channelProblem;
        }
        OutcomesSeen().insert(kind);
        if (!problem.empty()) {
            return "request " + std::to_string(request + 1) + " (" + (integer ? "integer" : "real") + ", token \"" +
                   std::string(token) + "\"): " + problem;
        }
    }
    return "";
}

// The first host call that failed, where none may.
std::string FailedHostCall(const ScriptedFiles& files) {
    for (const LoggedFileCall& call : files.Log()) {
        if (call.code != 0) {
            return std::string("host call ") + FileCallName(call.call) + " failed with " + std::to_string(call.code);
        }
    }
    return "";
}

}  // namespace

std::string CheckNumberReaders(std::string_view data) {
    if (data.size() < 2) {
        return "";
    }
    const ReadingPlan plan = DecodePlan(data);
    ScriptedFiles files;
    files.AddFile("tolve.in", std::string(plan.content));
    std::string failure;
    const ProgramEnd end = CatchProgramEnd([&] {
        failure = OpenTolveIn(plan) ? RunRequests(plan, files) : "tolve.in did not open";
        CloseChannel(Input);
        if (files.OpenNamedHandles() != 0) {
            failure = "the handle of tolve.in was left open";
        }
        if (failure.empty()) {
            failure = FailedHostCall(files);
        }
    });
    if (end.ended) {
        failure = "a number reader ended the program";
    }
    HostRestoreProcessHandling();
    return failure;
}

}  // namespace tolve::fuzz
