// File services over bytes held in memory, for tests of the number readers
// and of real output: one file to read, one to write, and failures placed
// where a test wants them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_files.h"
#include "textio/text_channel.h"

namespace tolve::testing {

struct MemoryFiles {
    // The file being read, and how far the reads have come.
    std::string input;
    size_t readOffset = 0;
    // A read that would hand out bytes at or past this offset fails with
    // `readFailure` instead; the bytes before it come out normally.
    size_t readFailsAt = SIZE_MAX;
    uint16_t readFailure = 161;
    int reads = 0;

    // The file being written, and the outcome of each write call in turn
    // (0: written in full); calls beyond the list succeed.
    std::string written;
    std::vector<uint16_t> writeOutcomes;
    int writes = 0;
    bool device = false;
};

inline MemoryFiles& Memory() {
    static MemoryFiles files;
    return files;
}

namespace memory_detail {

constexpr HostHandle InputHandle = 7;
constexpr HostHandle OutputHandle = 8;

inline uint16_t OpenForReading(const char*, HostHandle* handle) {
    *handle = InputHandle;
    return 0;
}

inline uint16_t Create(const char*, HostHandle* handle) {
    *handle = OutputHandle;
    Memory().written.clear();
    return 0;
}

inline uint16_t Read(HostHandle, uint8_t* buffer, uint16_t count, uint16_t* got) {
    MemoryFiles& files = Memory();
    ++files.reads;
    *got = 0;
    if (files.readOffset >= files.readFailsAt) {
        return files.readFailure;
    }
    size_t part = files.input.size() - files.readOffset;
    if (part > count) {
        part = count;
    }
    if (files.readOffset + part > files.readFailsAt) {
        part = files.readFailsAt - files.readOffset;
    }
    std::memcpy(buffer, files.input.data() + files.readOffset, part);
    files.readOffset += part;
    *got = static_cast<uint16_t>(part);
    return 0;
}

inline uint16_t Write(HostHandle, const uint8_t* buffer, uint16_t count, uint16_t* written) {
    MemoryFiles& files = Memory();
    const size_t call = static_cast<size_t>(files.writes++);
    const uint16_t outcome = call < files.writeOutcomes.size() ? files.writeOutcomes[call] : 0;
    if (outcome != 0) {
        *written = 0;
        return outcome;
    }
    files.written.append(reinterpret_cast<const char*>(buffer), count);
    *written = count;
    return 0;
}

inline uint16_t Close(HostHandle) { return 0; }

inline uint16_t IsDevice(HostHandle, bool* device) {
    *device = Memory().device;
    return 0;
}

inline const FileServices Services{OpenForReading, Create, Read, Write, Close, IsDevice};

}  // namespace memory_detail

// Puts the memory files in place of the host's, with `input` as the file to
// read, and opens `channel` on it.
inline void OpenMemoryInput(TextChannel& channel, const std::string& input) {
    Memory() = MemoryFiles{};
    Memory().input = input;
    UseFileServices(&memory_detail::Services);
    BindName(channel, "memory.in");
    OpenForReading(channel);
}

// Puts the memory files in place of the host's and opens `channel` for
// writing on an empty file, a device when `device` is set.
inline void OpenMemoryOutput(TextChannel& channel, bool device = false) {
    Memory() = MemoryFiles{};
    Memory().device = device;
    UseFileServices(&memory_detail::Services);
    BindName(channel, "memory.out");
    OpenForWriting(channel);
}

inline void UseHostFiles() { UseFileServices(nullptr); }

}  // namespace tolve::testing
