#include "tests/fuzz/memory_files.h"

#include <cstring>

namespace tolve::fuzz {

namespace {

enum class Which : uint8_t { Input, Output };

struct Slot {
    bool open;
    Which which;
    size_t offset;
};

// Handles from 5 up, so that a channel closes every one it was given.
constexpr HostHandle FirstHandle = 5;
constexpr int SlotCount = 8;

MemoryFiles* files = nullptr;
Slot slots[SlotCount];

Slot* SlotOf(HostHandle handle) {
    const int index = handle - FirstHandle;
    if (index < 0 || index >= SlotCount || !slots[index].open) {
        ++files->misuses;
        return nullptr;
    }
    return &slots[index];
}

uint16_t Hand(Which which, HostHandle* handle) {
    for (int index = 0; index < SlotCount; ++index) {
        if (!slots[index].open) {
            slots[index] = Slot{true, which, 0};
            *handle = FirstHandle + index;
            ++files->handlesOpened;
            return 0;
        }
    }
    return 4;
}

uint16_t OpenForReading(const char* name, HostHandle* handle) {
    if (std::strcmp(name, "tolve.in") == 0) {
        return files->inputExists ? Hand(Which::Input, handle) : 2;
    }
    if (std::strcmp(name, "tolve.out") == 0) {
        return files->outputExists ? Hand(Which::Output, handle) : 2;
    }
    return 2;
}

uint16_t Create(const char* name, HostHandle* handle) {
    if (std::strcmp(name, "tolve.out") != 0) {
        return 5;
    }
    const uint16_t code = Hand(Which::Output, handle);
    if (code == 0) {
        files->outputExists = true;
        files->output.clear();
    }
    return code;
}

uint16_t Read(HostHandle handle, uint8_t* buffer, uint16_t count, uint16_t* got) {
    ++files->readCalls;
    *got = 0;
    Slot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return 6;
    }
    const std::string_view data = slot->which == Which::Input ? files->input : std::string_view(files->output);
    const size_t left = slot->offset < data.size() ? data.size() - slot->offset : 0;
    const size_t n = left < count ? left : count;
    std::memcpy(buffer, data.data() + slot->offset, n);
    slot->offset += n;
    files->bytesRead += n;
    *got = static_cast<uint16_t>(n);
    return 0;
}

uint16_t Write(HostHandle handle, const uint8_t* buffer, uint16_t count, uint16_t* written) {
    *written = 0;
    if (handle == 1) {
        // Nothing of the program's goes to the standard output through a channel.
        ++files->misuses;
        return 6;
    }
    Slot* slot = SlotOf(handle);
    if (slot == nullptr || slot->which != Which::Output) {
        return 6;
    }
    files->output.append(reinterpret_cast<const char*>(buffer), count);
    *written = count;
    return 0;
}

uint16_t Close(HostHandle handle) {
    Slot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return 6;
    }
    slot->open = false;
    ++files->handlesClosed;
    return 0;
}

uint16_t IsDevice(HostHandle handle, bool* device) {
    if (handle == 0 || handle == 1) {
        *device = files->standardOutputIsDevice;
        return 0;
    }
    if (SlotOf(handle) == nullptr) {
        return 6;
    }
    *device = false;
    return 0;
}

const FileServices Services{OpenForReading, Create, Read, Write, Close, IsDevice};

}  // namespace

void UseMemoryFiles(MemoryFiles& memory) {
    files = &memory;
    for (Slot& slot : slots) {
        slot = Slot{};
    }
    memory.readCalls = memory.bytesRead = memory.handlesOpened = memory.handlesClosed = memory.misuses = 0;
    UseFileServices(&Services);
}

void ReleaseMemoryFiles() {
    UseFileServices(nullptr);
    files = nullptr;
}

}  // namespace tolve::fuzz
