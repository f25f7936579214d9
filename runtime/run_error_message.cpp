#include "runtime/run_error_message.h"

#include <cstring>

#include "host/host_process.h"

namespace tolve {

namespace {

char HexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0xFu]; }

char* PutHex4(char* out, uint16_t value) {
    for (int shift = 12; shift >= 0; shift -= 4) {
        *out++ = HexDigit(value >> shift);
    }
    return out;
}

}  // namespace

void FormatRunErrorMessage(uint16_t exitCode, ErrorLocation location, char (&text)[RunErrorMessageLength]) {
    const unsigned number = exitCode & 0xFFu;
    char* out = text;
    std::memcpy(out, "Runtime error ", 14);
    out += 14;
    *out++ = static_cast<char>('0' + number / 100);
    *out++ = static_cast<char>('0' + number / 10 % 10);
    *out++ = static_cast<char>('0' + number % 10);
    std::memcpy(out, " at ", 4);
    out += 4;
    out = PutHex4(out, location.segment);
    *out++ = ':';
    out = PutHex4(out, location.offset);
    *out++ = '.';
    *out++ = '\r';
    *out++ = '\n';
}

void WriteRunErrorMessage(uint16_t exitCode, ErrorLocation location) {
    char text[RunErrorMessageLength];
    FormatRunErrorMessage(exitCode, location, text);
    for (char c : text) {
        HostWriteConsoleChar(c);
    }
}

}  // namespace tolve
