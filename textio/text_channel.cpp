#include "textio/text_channel.h"

#include <cstring>

#include "base/run_errors.h"
#include "runtime/io_result.h"

namespace tolve {

TextChannel Input;
TextChannel Output;

namespace {

// Handles 0 to 4 belong to the process and are never closed by a channel.
constexpr HostHandle LastStandardHandle = 4;
constexpr HostHandle StandardInput = 0;
constexpr HostHandle StandardOutput = 1;

void Fail(uint16_t code) {
    if (code != 0) {
        IoResult = code;
    }
}

enum class OpenPurpose { Reading, Writing };

uint16_t OpenStepForReading(TextChannel& channel) {
    if (channel.nameLength == 0) {
        channel.handle = StandardInput;
        return 0;
    }
    return Files().openForReading(channel.name, &channel.handle);
}

// The standard output is the process's own and open from the start, so
// opening it cannot fail: when the host cannot tell what it is, it is taken
// as a disk file (its output waits for a full buffer or the close, and a
// short count is reported). A data file whose kind cannot be told is given
// back, and the open fails with the query's code.
uint16_t OpenStepForWriting(TextChannel& channel) {
    bool device = false;
    if (channel.nameLength == 0) {
        channel.handle = StandardOutput;
        channel.isDevice = Files().isDevice(channel.handle, &device) == 0 && device;
        return 0;
    }
    uint16_t code = Files().create(channel.name, &channel.handle);
    if (code != 0) {
        return code;
    }
    code = Files().isDevice(channel.handle, &device);
    channel.isDevice = code == 0 && device;
    if (code != 0 && channel.handle > LastStandardHandle) {
        Files().close(channel.handle);
    }
    return code;
}

void Open(TextChannel& channel, OpenPurpose purpose) {
    if (channel.mode == ChannelMode::Reading || channel.mode == ChannelMode::Writing) {
        CloseChannel(channel);
    } else if (channel.mode != ChannelMode::Closed) {
        IoResult = runerror::NotBound;
        return;
    }
    channel.mode = purpose == OpenPurpose::Reading ? ChannelMode::Reading : ChannelMode::Writing;
    channel.position = 0;
    channel.end = 0;

    const uint16_t code = purpose == OpenPurpose::Reading ? OpenStepForReading(channel) : OpenStepForWriting(channel);
    if (code != 0) {
        IoResult = code;
        channel.mode = ChannelMode::Closed;
    }
}

}  // namespace

void BindName(TextChannel& channel, const char* name) {
    channel.mode = ChannelMode::Closed;
    channel.position = 0;
    channel.end = 0;
    channel.isDevice = false;
    size_t length = 0;
    while (length < MaxChannelNameLength && name[length] != '\0') {
        ++length;
    }
    std::memcpy(channel.name, name, length);
    channel.name[length] = '\0';
    channel.nameLength = static_cast<uint8_t>(length);
}

void OpenForReading(TextChannel& channel) { Open(channel, OpenPurpose::Reading); }

void OpenForWriting(TextChannel& channel) { Open(channel, OpenPurpose::Writing); }

void CloseChannel(TextChannel& channel) {
    if (channel.mode != ChannelMode::Reading && channel.mode != ChannelMode::Writing) {
        IoResult = runerror::NotOpen;
        return;
    }
    if (channel.mode == ChannelMode::Writing) {
        WriteBuffer(channel);
    }
    if (channel.handle > LastStandardHandle) {
        Fail(Files().close(channel.handle));
    }
    channel.mode = ChannelMode::Closed;
}

void FillBuffer(TextChannel& channel) {
    uint16_t got = 0;
    const uint16_t code = Files().read(channel.handle, channel.buffer, ChannelBufferSize, &got);
    channel.position = 0;
    if (code != 0) {
        channel.end = 0;
        IoResult = code;
        return;
    }
    channel.end = got;
}

// The host is asked even with nothing pending: a close or a device flush
// always makes its one write, and a handle that has gone bad reports it.
void WriteBuffer(TextChannel& channel) {
    const uint16_t count = channel.position;
    channel.position = 0;
    uint16_t written = 0;
    const uint16_t code = Files().write(channel.handle, channel.buffer, count, &written);
    if (code != 0) {
        IoResult = code;
    } else if (!channel.isDevice && written < count) {
        IoResult = runerror::DiskFull;
    }
}

namespace {

// One write request: nothing while an error is pending, 105 on a channel
// not open for writing, otherwise every byte copied into the buffer, which
// is written out whenever it fills. A failed buffer write does not stop the
// copying.
template <typename CopyPart>
void WriteRequest(TextChannel& channel, size_t count, CopyPart copyPart) {
    if (IoResult != 0) {
        return;
    }
    if (channel.mode != ChannelMode::Writing) {
        IoResult = runerror::NotOpenForWriting;
        return;
    }
    size_t done = 0;
    while (done < count) {
        const size_t room = ChannelBufferSize - channel.position;
        const size_t part = count - done < room ? count - done : room;
        copyPart(channel.buffer + channel.position, done, part);
        channel.position = static_cast<uint16_t>(channel.position + part);
        done += part;
        if (channel.position == ChannelBufferSize) {
            WriteBuffer(channel);
        }
    }
}

}  // namespace

void WriteChars(TextChannel& channel, const char* chars, size_t count) {
    WriteRequest(channel, count,
                 [chars](uint8_t* to, size_t from, size_t part) { std::memcpy(to, chars + from, part); });
}

void WriteBlanks(TextChannel& channel, size_t count) {
    WriteRequest(channel, count, [](uint8_t* to, size_t, size_t part) { std::memset(to, ' ', part); });
}

void FinishTransfer(TextChannel& channel) {
    if (channel.mode == ChannelMode::Writing && channel.isDevice && IoResult == 0) {
        WriteBuffer(channel);
    }
}

}  // namespace tolve
