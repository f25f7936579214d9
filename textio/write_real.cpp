#include "runtime/io_result.h"
#include "textio/real_output.h"

namespace tolve {

void WriteReal(TextChannel& channel, Extended value, int16_t width, int16_t decimals) {
    if (decimals < 0) {
        // 8 - width significant digits, at least 2; worked out in 32 bits,
        // so that the most negative widths also get 2.
        const int32_t wanted = 8 - int32_t{width};
        decimals = wanted > -2 ? int16_t{-2} : static_cast<int16_t>(wanted);
    }
    const RealText text = FormatReal(value, decimals);
    if (width > text.length) {
        WriteBlanks(channel, static_cast<size_t>(width - text.length));
    }
    WriteChars(channel, text.chars, text.length);
}

void WriteLine(TextChannel& channel) {
    const bool carriedOut = IoResult == 0 && channel.mode == ChannelMode::Writing;
    WriteChars(channel, "\r\n", 2);
    if (carriedOut && channel.isDevice) {
        WriteBuffer(channel);
    }
}

}  // namespace tolve
