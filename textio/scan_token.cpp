#include "base/run_errors.h"
#include "runtime/io_result.h"
#include "textio/number_input.h"

namespace tolve {

namespace {

constexpr int EndOfData = -1;

// The byte at the channel's position, reading the next block when the
// buffer is used up.
int PeekByte(TextChannel& channel) {
    if (channel.position == channel.end) {
        FillBuffer(channel);
        if (channel.position == channel.end) {
            return EndOfData;
        }
    }
    return channel.buffer[channel.position];
}

}  // namespace

size_t ScanToken(TextChannel& channel, char* token, size_t limit) {
    if (IoResult != 0) {
        return 0;
    }
    if (channel.mode != ChannelMode::Reading) {
        IoResult = runerror::NotOpenForReading;
        return 0;
    }
    for (;;) {
        const int byte = PeekByte(channel);
        if (byte == EndOfData || byte == CtrlZ) {
            return 0;
        }
        if (!IsBlank(static_cast<uint8_t>(byte))) {
            break;
        }
        ++channel.position;
    }
    size_t length = 0;
    while (length < limit) {
        const int byte = PeekByte(channel);
        if (byte == EndOfData || byte <= 32) {
            break;
        }
        token[length++] = static_cast<char>(byte);
        ++channel.position;
    }
    return length;
}

}  // namespace tolve
