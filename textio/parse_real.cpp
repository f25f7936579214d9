#include "runtime/arithmetic.h"
#include "textio/number_input.h"
#include "textio/power_of_ten.h"

namespace tolve {

namespace {

constexpr int32_t ExponentLimit = 4999;  // the exponent must lie strictly inside +-4999

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// acc := acc * 10, then acc := acc + d: two rounded operations.
Extended AppendDigit(Extended acc, char digit) {
    acc = Multiply(acc, Ten);
    acc = Add(acc, FromInt32(digit - '0'));
    return acc;
}

ParsedReal Convert(const char* text, size_t length) {
    constexpr ParsedReal Invalid{PositiveZero, 0, false};
    if (length == 0) {
        return Invalid;
    }
    size_t i = 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    const size_t mantissaStart = i;
    Extended acc = PositiveZero;
    int32_t k = 0;
    while (i < length && IsDecimalDigit(text[i])) {
        acc = AppendDigit(acc, text[i]);
        ++i;
    }
    if (i < length && text[i] == '.') {
        ++i;
        int32_t fractionDigits = 0;
        while (i < length && IsDecimalDigit(text[i])) {
            acc = AppendDigit(acc, text[i]);
            ++fractionDigits;
            ++i;
        }
        k = -fractionDigits;
    }
    if (i == mantissaStart) {
        return Invalid;
    }
    if (i < length && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        const ParsedInteger exponent = ParseInteger(text + i, length - i);
        if (!exponent.valid || exponent.value <= -ExponentLimit || exponent.value >= ExponentLimit) {
            return Invalid;
        }
        k += exponent.value;
        i += exponent.taken;
    }
    Extended x = ScaleByPowerOfTen(acc, static_cast<int16_t>(k));
    if (negative) {
        x = Negated(x);
    }
    // Underflow, denormal and precision flags are no failure.
    const bool failed = (ExceptionFlags() & (fpflag::Invalid | fpflag::Overflow)) != 0;
    return ParsedReal{x, i, !failed};
}

}  // namespace

ParsedReal ParseReal(const char* text, size_t length) {
    const uint16_t callersControlWord = StoreControlWord();
    ClearExceptionFlags();
    LoadControlWord(controlword::Conversion);
    const ParsedReal parsed = Convert(text, length);
    ClearExceptionFlags();
    LoadControlWord(callersControlWord);
    return parsed;
}

}  // namespace tolve
