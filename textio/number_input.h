// Reading number tokens from a channel: integers for the ring size, reals
// for the radii.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/extended.h"
#include "textio/text_channel.h"

namespace tolve {

constexpr size_t IntegerTokenLimit = 32;
constexpr size_t RealTokenLimit = 64;
constexpr uint8_t CtrlZ = 26;

// Blanks are the bytes 0 to 32, except Ctrl-Z, which ends the data.
constexpr bool IsBlank(uint8_t byte) { return byte <= 32 && byte != CtrlZ; }

// One read request: skips blanks and collects at most `limit` token bytes
// into `token`; returns how many. Ctrl-Z and the end of the data end the
// scan and are never consumed.
size_t ScanToken(TextChannel& channel, char* token, size_t limit);

struct ParsedInteger {
    int32_t value;
    size_t taken;
    bool valid;
};

struct ParsedReal {
    Extended value;
    size_t taken;
    bool valid;
};

// Both take bytes from the front of the text for as long as they fit the
// number's form and report how many they took; a reader accepts a token only
// when all of it was taken and the text is valid.
ParsedInteger ParseInteger(const char* text, size_t length);
// Runs under the conversion's control word and leaves the caller's back in
// place with every flag cleared; an overflow makes the text invalid.
ParsedReal ParseReal(const char* text, size_t length);

// The next token as an integer; 0 at the end of the data, 0 with IoResult
// 106 for invalid text.
int32_t ReadInteger(TextChannel& channel);
// The next token as a real; +0.0 at the end of the data, +0.0 with IoResult
// 106 for invalid text.
Extended ReadReal(TextChannel& channel);

}  // namespace tolve
