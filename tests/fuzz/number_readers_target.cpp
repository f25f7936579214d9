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

#include "host/host_process.h"
#include "base/extended.h"
#include "runtime/floating_point.h"
#include "runtime/startup.h"
#include "runtime/termination.h"
#include "tests/fuzz/targets.h"
#include "tests/support/extended_hex.h"
#include "tests/support/program_end.h"
#include "tests/support/scripted_files.h"
#include "base/run_errors.h"
#include "runtime/io_result.h"
#include "textio/number_input.h"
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

using testing::Hex;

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

}  // namespace

std::string CheckNumberReaders(std::string_view data) {
    if (data.size() < 2) {
        return "";
    }
    const auto plan = static_cast<uint8_t>(data[0]);
    const auto kinds = static_cast<uint8_t>(data[1]);
    const std::string_view content = data.substr(2);
    const bool software = (plan & 1) != 0;
    const int requests = 1 + (plan >> 1) % 48;

    testing::ScriptedFiles files;
    files.AddFile("tolve.in", std::string(content));
    size_t bytesRead = 0;
    size_t readsCounted = 0;
    std::string failure;
    const testing::ProgramEnd end = testing::CatchProgramEnd([&] {
        setenv("87", software ? "N" : "y", 1);
        std::byte noProgramData[1];
        StartUp(noProgramData, ProgramChannels);
        InitFloatingPoint();
        BindName(Input, "tolve.in");
        OpenForReading(Input);
        if (IoResult != 0) {
            failure = "tolve.in did not open";
        }

        size_t expectedPosition = 0;
        uint16_t expectedIoResult = 0;
        for (int request = 0; request < requests && failure.empty(); ++request) {
            const bool integer = ((kinds >> (request % 8)) & 1) != 0;
            const size_t limit = integer ? IntegerTokenLimit : RealTokenLimit;

            // The token the request must take.
            std::string_view token;
            if (expectedIoResult == 0) {
                size_t at = expectedPosition;
                while (at < content.size() && IsBlankByte(static_cast<uint8_t>(content[at]))) {
                    ++at;
                }
                size_t end = at;
                if (at < content.size() && static_cast<uint8_t>(content[at]) != CtrlZ) {
                    while (end < content.size() && end - at < limit && static_cast<uint8_t>(content[end]) > 32) {
                        ++end;
                    }
                    expectedPosition = end;
                } else {
                    expectedPosition = at;
                }
                token = content.substr(at, end - at);
            }

            std::string problem;
            const char* kind = "";
            if (integer) {
                const int32_t value = ReadInteger(Input);
                const ReferenceInteger reference =
                    token.empty() ? ReferenceInteger{true, 0} : ReferenceParseInteger(token);
                kind = expectedIoResult != 0 ? "integer: after a failure"
                       : token.empty()       ? "integer: no token"
                       : reference.valid     ? "integer: valid"
                                             : "integer: invalid text";
                if (!reference.valid && expectedIoResult == 0) {
                    expectedIoResult = runerror::InvalidNumber;
                }
                const int32_t expected = reference.valid && expectedIoResult == 0 ? reference.value : 0;
                if (value != expected) {
                    problem = "ReadInteger gave " + std::to_string(value) + " instead of " + std::to_string(expected);
                }
            } else {
                const uint16_t before = IoResult;
                const Extended value = ReadReal(Input);
                if (before != 0 || token.empty()) {
                    kind = before != 0 ? "real: after a failure" : "real: no token";
                    if (!SameBits(value, PositiveZero)) {
                        problem = "ReadReal without a token gave " + Hex(value);
                    }
                } else {
                    const bool accepted = IoResult == 0;
                    problem = JudgeReal(token, accepted, value, kind);
                    if (!accepted && !SameBits(value, PositiveZero)) {
                        problem = "a rejected real gave " + Hex(value);
                    }
                    if (!accepted && expectedIoResult == 0) {
                        expectedIoResult = runerror::InvalidNumber;
                    }
                }
            }
            const auto& log = files.Log();
            for (; readsCounted < log.size(); ++readsCounted) {
                bytesRead += log[readsCounted].call == testing::FileCall::Read ? log[readsCounted].transferred : 0;
            }
            const size_t consumed = bytesRead - (Input.end - Input.position);
            if (problem.empty() && IoResult != expectedIoResult) {
                problem = "IoResult " + std::to_string(IoResult) + " instead of " + std::to_string(expectedIoResult);
            }
            if (problem.empty() && consumed != expectedPosition) {
                problem = "the request consumed up to byte " + std::to_string(consumed) + " instead of " +
                          std::to_string(expectedPosition);
            }
            if (problem.empty() &&
                (StoreControlWord() != floatingPoint.defaultControlWord || ExceptionFlags() != 0)) {
                problem = "the conversion left the floating-point settings changed";
            }
            const auto reads = static_cast<size_t>(files.Count(testing::FileCall::Read));
            if (problem.empty() && reads > bytesRead / 128 + 1 + static_cast<size_t>(request) + 1) {
                problem = "more reads than the requests needed";
            }
            OutcomesSeen().insert(kind);
            if (!problem.empty()) {
                failure = "request " + std::to_string(request + 1) + " (" + (integer ? "integer" : "real") +
                          ", token \"" + std::string(token) + "\"): " + problem;
            }
        }
        CloseChannel(Input);
        if (files.OpenNamedHandles() != 0) {
            failure = "the handle of tolve.in was left open";
        }
        for (const testing::LoggedFileCall& call : files.Log()) {
            if (call.code != 0 && failure.empty()) {
                failure = std::string("host call ") + testing::FileCallName(call.call) + " failed with " +
                          std::to_string(call.code);
            }
        }
    });
    if (end.ended) {
        failure = "a number reader ended the program";
    }
    HostRestoreProcessHandling();
    return failure;
}

}  // namespace tolve::fuzz
