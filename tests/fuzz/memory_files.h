// The host's file services over two files in memory, "tolve.in" and
// "tolve.out", for runs of the program inside a test or fuzzer process. It
// keeps the books a run is judged by: how much was read, which handles were
// handed out and whether each was closed exactly once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/host_files.h"

namespace tolve::fuzz {

struct MemoryFiles {
    // "tolve.in": its bytes, or missing. The bytes stay the caller's.
    std::string_view input;
    bool inputExists = true;

    // "tolve.out" as the run leaves it.
    std::string output;
    bool outputExists = false;

    // The standard output's answer to the device query.
    bool standardOutputIsDevice = true;

    size_t readCalls = 0;
    size_t bytesRead = 0;
    size_t handlesOpened = 0;
    size_t handlesClosed = 0;
    // Calls on a handle that was never handed out or is closed already.
    size_t misuses = 0;
};

// Puts `files` behind the channels, fresh books and all; Release puts the
// host's own services back.
void UseMemoryFiles(MemoryFiles& files);
void ReleaseMemoryFiles();

}  // namespace tolve::fuzz
