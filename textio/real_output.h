// Writing reals as decimal text, and ending lines.
#pragma once

#include <cstdint>

#include "base/extended.h"
#include "textio/text_channel.h"

namespace tolve {

constexpr uint16_t RealTextCapacity = 64;

struct RealText {
    char chars[RealTextCapacity];
    uint8_t length;
};

// The value in fixed notation with `decimals` digits after the point (0 to
// 18), or in scientific notation when decimals is negative or the value
// reaches 10^36; at most 18 significant digits.
RealText FormatReal(Extended value, int16_t decimals);

// The value's text right-aligned in a field of `width` characters.
void WriteReal(TextChannel& channel, Extended value, int16_t width, int16_t decimals);

// Appends CR LF; a device is written out at once.
void WriteLine(TextChannel& channel);

}  // namespace tolve
