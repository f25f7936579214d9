// A byte stream over one host file handle with a 128-byte buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_files.h"

namespace tolve {

enum class ChannelMode : uint8_t { Unbound, Closed, Reading, Writing };

constexpr uint16_t ChannelBufferSize = 128;
constexpr size_t MaxChannelNameLength = 79;

struct TextChannel {
    ChannelMode mode;
    uint8_t nameLength;
    char name[MaxChannelNameLength + 1];  // NUL-terminated; empty: a standard handle
    HostHandle handle;
    bool isDevice;
    uint16_t position;  // Reading: next unread byte; Writing: bytes waiting
    uint16_t end;       // Reading: valid bytes in the buffer
    uint8_t buffer[ChannelBufferSize];
};

extern TextChannel Input;
extern TextChannel Output;

void BindName(TextChannel& channel, const char* name);
void OpenForReading(TextChannel& channel);
void OpenForWriting(TextChannel& channel);
void CloseChannel(TextChannel& channel);
void FillBuffer(TextChannel& channel);
void WriteBuffer(TextChannel& channel);
void WriteChars(TextChannel& channel, const char* chars, size_t count);
// A write request of `count` blanks.
void WriteBlanks(TextChannel& channel, size_t count);
void FinishTransfer(TextChannel& channel);

}  // namespace tolve
