// A file-services table for tests. While a ScriptedFiles lives, the channels
// reach its files instead of the host's: files, devices and directories in
// memory by name (or the host's own files underneath), any call scriptable to
// fail with a chosen code or to move fewer bytes than asked, and every call
// counted and logged.
//
// Calls of each kind are numbered from 1 in the order they are made. A
// scripted failure makes the call return its code and do nothing else,
// except a failing close, which releases the handle all the same (as the
// host does). A scripted limit makes a read or write move at most that many
// bytes and report success.
//
// The memory files behave like the host layer: opening a missing file gives
// 2, a name whose directory is unknown 3, a directory 5; creating truncates,
// and fails with 5 on a read-only file or a directory; an unknown handle
// gives 6, reading a handle open for writing (or the reverse) 5, more than
// the handle limit open 4. Handles 0 to 4 are the standard handles, open
// from the start: 0 reads StandardInput, 1 to 4 collect what is written to
// them; all five are devices. Named handles are handed out from 5 upward.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/host_files.h"
#include "textio/text_channel.h"

namespace tolve::testing {

enum class FileCall : uint8_t { OpenForReading, Create, Read, Write, Close, IsDevice };

inline const char* FileCallName(FileCall call) {
    switch (call) {
        case FileCall::OpenForReading: return "openForReading";
        case FileCall::Create: return "create";
        case FileCall::Read: return "read";
        case FileCall::Write: return "write";
        case FileCall::Close: return "close";
        case FileCall::IsDevice: return "isDevice";
    }
    return "?";
}

struct LoggedFileCall {
    FileCall call;
    int number;            // of its kind, from 1
    std::string name;      // open and create
    HostHandle handle;     // the handle used, or the one handed out; -1 if none
    uint16_t requested;    // read and write: bytes asked for
    uint16_t transferred;  // read and write: bytes moved
    std::string bytes;     // write: the bytes moved
    uint16_t code;         // what the call returned
};

enum class FileBacking { Memory, Host };

class ScriptedFiles {
public:
    static constexpr HostHandle StandardHandles = 5;

    explicit ScriptedFiles(FileBacking backing = FileBacking::Memory) : backing_(backing) {
        for (HostHandle handle = 0; handle < StandardHandles; ++handle) {
            std::string name = "<standard " + std::to_string(handle) + ">";
            nodes_[name] = Node{NodeKind::Device, "", false};
            handles_[handle] = OpenFile{name, handle == 0, handle != 0, 0};
        }
        active() = this;
        UseFileServices(&table_);
    }
    ~ScriptedFiles() {
        UseFileServices(nullptr);
        active() = nullptr;
    }
    ScriptedFiles(const ScriptedFiles&) = delete;
    ScriptedFiles& operator=(const ScriptedFiles&) = delete;

    // --- the files in memory ---

    void AddFile(const std::string& name, const std::string& contents, bool readOnly = false) {
        nodes_[name] = Node{NodeKind::File, contents, readOnly};
    }
    // A character device: reading gives `input`, writes collect in Contents.
    void AddDevice(const std::string& name, const std::string& input = "") {
        nodes_[name] = Node{NodeKind::Device, "", false};
        deviceInput_[name] = input;
    }
    void AddDirectory(const std::string& name) { nodes_[name] = Node{NodeKind::Directory, "", false}; }
    bool Exists(const std::string& name) const { return nodes_.count(name) != 0; }
    // A file's contents, or what was written to a device.
    std::optional<std::string> Contents(const std::string& name) const {
        const auto found = nodes_.find(name);
        if (found == nodes_.end() || found->second.kind == NodeKind::Directory) {
            return std::nullopt;
        }
        return found->second.data;
    }
    void SetStandardInput(const std::string& contents) {
        deviceInput_[StandardName(0)] = contents;
        nodes_[StandardName(0)].data = contents;
    }
    // What was written to standard handle 1 to 4.
    std::string StandardOutput(HostHandle handle = 1) const { return *Contents(StandardName(handle)); }
    void SetStandardIsDevice(HostHandle handle, bool device) {
        nodes_[StandardName(handle)].kind = device ? NodeKind::Device : NodeKind::File;
    }
    // The handle that the next successful open or create hands out.
    void HandOutNext(HostHandle handle) { nextHandle_ = handle; }
    // Open named handles beyond this give 4 (too many open files).
    void SetHandleLimit(int limit) { handleLimit_ = limit; }
    // Bytes left on the memory disk, shared by all files; a write that meets
    // the end stops short. Unlimited unless set.
    void SetDiskSpace(size_t bytes) { diskSpace_ = bytes; }

    // --- the script ---

    // The number-th call of `call` (and, with `last`, every one up to that
    // number) returns `code` and does nothing.
    void Fail(FileCall call, int number, uint16_t code, int last = 0) {
        script_.push_back(Step{call, number, last == 0 ? number : last, code, -1});
    }
    void FailNext(FileCall call, uint16_t code) { Fail(call, Count(call) + 1, code); }
    // Every call of `call` from the number-th on fails.
    void FailFrom(FileCall call, int number, uint16_t code) { Fail(call, number, code, INT_MAX); }
    // The number-th read or write moves at most `bytes` bytes.
    void Limit(FileCall call, int number, uint16_t bytes) {
        script_.push_back(Step{call, number, number, 0, bytes});
    }
    void ShortWriteNext(uint16_t bytes) { Limit(FileCall::Write, Count(FileCall::Write) + 1, bytes); }

    // --- what happened ---

    const std::vector<LoggedFileCall>& Log() const { return log_; }
    std::vector<LoggedFileCall> Calls(FileCall call) const {
        std::vector<LoggedFileCall> calls;
        std::copy_if(log_.begin(), log_.end(), std::back_inserter(calls),
                     [call](const LoggedFileCall& logged) { return logged.call == call; });
        return calls;
    }
    int Count(FileCall call) const { return counts_[static_cast<int>(call)]; }
    int TotalCalls() const { return static_cast<int>(log_.size()); }
    // Whether a handle is open in memory (standard handles included).
    bool IsOpen(HostHandle handle) const { return handles_.count(handle) != 0; }
    // Named handles still open.
    int OpenNamedHandles() const {
        return static_cast<int>(std::count_if(handles_.begin(), handles_.end(),
                                              [](const auto& entry) { return entry.first >= StandardHandles; }));
    }
    // The log as one line per call, for failure messages.
    std::string Describe() const {
        std::string text;
        for (const LoggedFileCall& logged : log_) {
            text += std::string(FileCallName(logged.call)) + " #" + std::to_string(logged.number) + " '" +
                    logged.name + "' handle " + std::to_string(logged.handle) + " asked " +
                    std::to_string(logged.requested) + " moved " + std::to_string(logged.transferred) +
                    " -> " + std::to_string(logged.code) + "\n";
        }
        return text;
    }

private:
    enum class NodeKind { File, Device, Directory };
    struct Node {
        NodeKind kind;
        std::string data;
        bool readOnly;
    };
    struct OpenFile {
        std::string name;
        bool readable;
        bool writable;
        size_t position;
    };
    struct Step {
        FileCall call;
        int first;
        int last;
        uint16_t code;
        int limit;  // -1: none
    };

    static ScriptedFiles*& active() {
        static ScriptedFiles* files = nullptr;
        return files;
    }
    static std::string StandardName(HostHandle handle) { return "<standard " + std::to_string(handle) + ">"; }

    // Numbers the call and finds its step in the script, if any.
    LoggedFileCall& Begin(FileCall call, const char* name, HostHandle handle, uint16_t requested) {
        const int number = ++counts_[static_cast<int>(call)];
        log_.push_back(LoggedFileCall{call, number, name != nullptr ? name : "", handle, requested, 0, "", 0});
        current_ = nullptr;
        for (const Step& step : script_) {
            if (step.call == call && number >= step.first && number <= step.last) {
                current_ = &step;
                break;
            }
        }
        return log_.back();
    }
    uint16_t ScriptedCode() const { return current_ != nullptr ? current_->code : 0; }
    uint16_t Limited(uint16_t count) const {
        return current_ != nullptr && current_->limit >= 0 && current_->limit < count
                   ? static_cast<uint16_t>(current_->limit)
                   : count;
    }
    static uint16_t End(LoggedFileCall& logged, uint16_t code) {
        logged.code = code;
        return code;
    }

    bool DirectoryKnown(const std::string& name) const {
        const size_t slash = name.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            return true;
        }
        const auto found = nodes_.find(name.substr(0, slash));
        return found != nodes_.end() && found->second.kind == NodeKind::Directory;
    }
    uint16_t HandOut(const std::string& name, bool readable, bool writable, HostHandle* handle) {
        if (OpenNamedHandles() >= handleLimit_) {
            return 4;
        }
        HostHandle chosen = nextHandle_;
        nextHandle_ = -1;
        if (chosen < 0) {
            chosen = StandardHandles;
            while (handles_.count(chosen) != 0) {
                ++chosen;
            }
        }
        handles_[chosen] = OpenFile{name, readable, writable, 0};
        *handle = chosen;
        return 0;
    }

    uint16_t MemoryOpen(const std::string& name, HostHandle* handle) {
        if (!DirectoryKnown(name)) {
            return 3;
        }
        const auto found = nodes_.find(name);
        if (found == nodes_.end()) {
            return 2;
        }
        if (found->second.kind == NodeKind::Directory) {
            return 5;
        }
        return HandOut(name, true, false, handle);
    }
    uint16_t MemoryCreate(const std::string& name, HostHandle* handle) {
        if (!DirectoryKnown(name)) {
            return 3;
        }
        const auto found = nodes_.find(name);
        if (found != nodes_.end() && (found->second.kind == NodeKind::Directory || found->second.readOnly)) {
            return 5;
        }
        const uint16_t code = HandOut(name, false, true, handle);
        if (code == 0 && (found == nodes_.end() || found->second.kind == NodeKind::File)) {
            nodes_[name] = Node{NodeKind::File, "", false};
        }
        return code;
    }
    uint16_t MemoryRead(HostHandle handle, uint8_t* buffer, uint16_t count, uint16_t* got) {
        const auto open = handles_.find(handle);
        if (open == handles_.end()) {
            return 6;
        }
        if (!open->second.readable) {
            return 5;
        }
        const Node& node = nodes_[open->second.name];
        const std::string& data = node.kind == NodeKind::Device ? deviceInput_[open->second.name] : node.data;
        const size_t left = open->second.position < data.size() ? data.size() - open->second.position : 0;
        const uint16_t n = static_cast<uint16_t>(std::min<size_t>(count, left));
        std::memcpy(buffer, data.data() + open->second.position, n);
        open->second.position += n;
        *got = n;
        return 0;
    }
    uint16_t MemoryWrite(HostHandle handle, const uint8_t* buffer, uint16_t count, uint16_t* written) {
        const auto open = handles_.find(handle);
        if (open == handles_.end()) {
            return 6;
        }
        if (!open->second.writable) {
            return 5;
        }
        Node& node = nodes_[open->second.name];
        uint16_t n = count;
        if (node.kind == NodeKind::File) {
            const size_t position = open->second.position;
            const size_t size = node.data.size();
            if (diskSpace_) {
                const size_t room = size - std::min(position, size) + *diskSpace_;
                n = static_cast<uint16_t>(std::min<size_t>(n, room));
            }
            if (position + n > size) {
                if (diskSpace_) {
                    *diskSpace_ -= position + n - size;
                }
                node.data.resize(position + n);
            }
            node.data.replace(position, n, reinterpret_cast<const char*>(buffer), n);
            open->second.position += n;
        } else {
            node.data.append(reinterpret_cast<const char*>(buffer), n);
        }
        *written = n;
        return 0;
    }
    uint16_t MemoryClose(HostHandle handle) { return handles_.erase(handle) != 0 ? 0 : 6; }
    uint16_t MemoryIsDevice(HostHandle handle, bool* device) {
        const auto open = handles_.find(handle);
        if (open == handles_.end()) {
            return 6;
        }
        *device = nodes_[open->second.name].kind == NodeKind::Device;
        return 0;
    }

    static uint16_t DoOpen(const char* name, HostHandle* handle) {
        ScriptedFiles& self = *active();
        LoggedFileCall& logged = self.Begin(FileCall::OpenForReading, name, -1, 0);
        if (const uint16_t code = self.ScriptedCode()) {
            return End(logged, code);
        }
        const uint16_t code = self.backing_ == FileBacking::Host ? HostFileServices.openForReading(name, handle)
                                                                 : self.MemoryOpen(name, handle);
        if (code == 0) {
            logged.handle = *handle;
        }
        return End(logged, code);
    }
    static uint16_t DoCreate(const char* name, HostHandle* handle) {
        ScriptedFiles& self = *active();
        LoggedFileCall& logged = self.Begin(FileCall::Create, name, -1, 0);
        if (const uint16_t code = self.ScriptedCode()) {
            return End(logged, code);
        }
        const uint16_t code = self.backing_ == FileBacking::Host ? HostFileServices.create(name, handle)
                                                                 : self.MemoryCreate(name, handle);
        if (code == 0) {
            logged.handle = *handle;
        }
        return End(logged, code);
    }
    static uint16_t DoRead(HostHandle handle, uint8_t* buffer, uint16_t count, uint16_t* got) {
        ScriptedFiles& self = *active();
        LoggedFileCall& logged = self.Begin(FileCall::Read, nullptr, handle, count);
        *got = 0;
        if (const uint16_t code = self.ScriptedCode()) {
            return End(logged, code);
        }
        const uint16_t asked = self.Limited(count);
        const uint16_t code = self.backing_ == FileBacking::Host ? HostFileServices.read(handle, buffer, asked, got)
                                                                 : self.MemoryRead(handle, buffer, asked, got);
        logged.transferred = *got;
        return End(logged, code);
    }
    static uint16_t DoWrite(HostHandle handle, const uint8_t* buffer, uint16_t count, uint16_t* written) {
        ScriptedFiles& self = *active();
        LoggedFileCall& logged = self.Begin(FileCall::Write, nullptr, handle, count);
        *written = 0;
        if (const uint16_t code = self.ScriptedCode()) {
            return End(logged, code);
        }
        const uint16_t asked = self.Limited(count);
        const uint16_t code = self.backing_ == FileBacking::Host
                                  ? HostFileServices.write(handle, buffer, asked, written)
                                  : self.MemoryWrite(handle, buffer, asked, written);
        logged.transferred = *written;
        logged.bytes.assign(reinterpret_cast<const char*>(buffer), *written);
        return End(logged, code);
    }
    static uint16_t DoClose(HostHandle handle) {
        ScriptedFiles& self = *active();
        LoggedFileCall& logged = self.Begin(FileCall::Close, nullptr, handle, 0);
        const uint16_t scripted = self.ScriptedCode();
        const uint16_t code = self.backing_ == FileBacking::Host ? HostFileServices.close(handle)
                                                                 : self.MemoryClose(handle);
        return End(logged, scripted != 0 ? scripted : code);
    }
    static uint16_t DoIsDevice(HostHandle handle, bool* device) {
        ScriptedFiles& self = *active();
        LoggedFileCall& logged = self.Begin(FileCall::IsDevice, nullptr, handle, 0);
        if (const uint16_t code = self.ScriptedCode()) {
            return End(logged, code);
        }
        const uint16_t code = self.backing_ == FileBacking::Host ? HostFileServices.isDevice(handle, device)
                                                                 : self.MemoryIsDevice(handle, device);
        return End(logged, code);
    }

    FileBacking backing_;
    FileServices table_{DoOpen, DoCreate, DoRead, DoWrite, DoClose, DoIsDevice};
    std::map<std::string, Node> nodes_;
    std::map<std::string, std::string> deviceInput_;
    std::map<HostHandle, OpenFile> handles_;
    HostHandle nextHandle_ = -1;
    int handleLimit_ = 15;
    std::optional<size_t> diskSpace_;
    std::vector<Step> script_;
    const Step* current_ = nullptr;
    int counts_[6] = {};
    std::vector<LoggedFileCall> log_;
};

// Puts `contents` in memory as the file `name` and opens `channel` on it for
// reading.
inline void OpenInputFile(ScriptedFiles& files, TextChannel& channel, const std::string& contents,
                          const char* name = "memory.in") {
    files.AddFile(name, contents);
    BindName(channel, name);
    OpenForReading(channel);
}

// Opens `channel` for writing on the memory file `name`, a device of that
// name when `device` is set; what is written collects in files.Contents(name).
inline void OpenOutputFile(ScriptedFiles& files, TextChannel& channel, bool device = false,
                           const char* name = "memory.out") {
    if (device) {
        files.AddDevice(name);
    }
    BindName(channel, name);
    OpenForWriting(channel);
}

}  // namespace tolve::testing
