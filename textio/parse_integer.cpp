#include "textio/number_input.h"

namespace tolve {

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ParsedInteger ParseInteger(const char* text, size_t length) {
    constexpr ParsedInteger Invalid{0, 0, false};
    size_t i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t v = 0;
    if (i < length && text[i] == '$') {
        ++i;
        const size_t first = i;
        while (i < length && HexDigitValue(text[i]) >= 0) {
            if ((v >> 28) != 0) {
                return Invalid;
            }
            v = (v << 4) | static_cast<uint32_t>(HexDigitValue(text[i]));
            ++i;
        }
        if (i == first) {
            return Invalid;
        }
        const uint32_t bits = negative ? 0u - v : v;
        return ParsedInteger{static_cast<int32_t>(bits), i, true};
    }
    const size_t first = i;
    while (i < length && IsDecimalDigit(text[i])) {
        if (v >= (1u << 28)) {
            return Invalid;
        }
        v = v * 10 + static_cast<uint32_t>(text[i] - '0');
        ++i;
    }
    if (i == first) {
        return Invalid;
    }
    if (v == 0) {
        return ParsedInteger{0, i, true};
    }
    const int32_t value = static_cast<int32_t>(negative ? 0u - v : v);
    if (negative != (value < 0)) {
        return Invalid;
    }
    return ParsedInteger{value, i, true};
}

}  // namespace tolve
