// The libFuzzer driver of one target, chosen at build time. A run that goes
// wrong prints what went wrong and aborts, which libFuzzer reports as a
// crash and saves; at exit the number of distinct outcomes is printed, and
// the outcomes themselves are added to the file TOLVE_FUZZ_OUTCOMES names,
// one a line, so that the processes of a forking run can be counted
// together.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "tests/fuzz/targets.h"

#ifndef TOLVE_FUZZ_TARGET
#error "TOLVE_FUZZ_TARGET names the target function"
#endif

namespace {

void ReportOutcomes() {
    const std::set<std::string>& outcomes = tolve::fuzz::OutcomesSeen();
    std::fprintf(stderr, "tolve: %zu distinct outcomes\n", outcomes.size());
    const char* path = std::getenv("TOLVE_FUZZ_OUTCOMES");
    if (path == nullptr) {
        return;
    }
    std::string lines;
    for (const std::string& outcome : outcomes) {
        for (const char c : outcome) {
            lines += c == '\r' ? '~' : c == '\n' ? '^' : c;
        }
        lines += '\n';
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (write(fd, lines.data(), lines.size()) < 0) {
            std::perror(path);
        }
        close(fd);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(ReportOutcomes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string failure =
        tolve::fuzz::TOLVE_FUZZ_TARGET(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!failure.empty()) {
        std::fprintf(stderr, "tolve: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
