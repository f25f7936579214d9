// Keeps what the process writes to its standard output from Begin to End
// away from the real standard output, and hands it over at End: the
// run-time error message of a program that ends inside the test process.
//
// Each host has its own way in: a POSIX host writes the message to file
// descriptor 1, so the capture puts a file of its own there; Windows writes
// it to the handle that GetStdHandle gives at the time, so the capture puts
// its file in that place with SetStdHandle. CMake picks the one the build's
// host needs.
#pragma once

#include <cstdint>
#include <string>

namespace tolve::testing {

class StandardOutputCapture {
public:
    StandardOutputCapture() = default;
    // A capture still under way ends here, and what it caught is dropped.
    ~StandardOutputCapture();
    StandardOutputCapture(const StandardOutputCapture&) = delete;
    StandardOutputCapture& operator=(const StandardOutputCapture&) = delete;

    // Whatever was buffered for the standard output before goes out first.
    void Begin();
    // Puts the standard output back and returns what was written to it
    // since Begin.
    std::string End();

private:
    // The host's handles: where the output goes meanwhile, and the
    // standard output it replaced; -1 while no capture is under way.
    intptr_t capture_ = -1;
    intptr_t saved_ = -1;
};

}  // namespace tolve::testing
