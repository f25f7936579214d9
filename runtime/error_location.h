// The location a run-time error message names, as segment:offset.
#pragma once

#include <cstdint>

#include "base/code_site.h"

namespace tolve {

struct ErrorLocation {
    uint16_t segment;
    uint16_t offset;

    constexpr bool IsNone() const { return segment == 0 && offset == 0; }
};

constexpr ErrorLocation NoLocation{0, 0};

// The segment numbers the source file of the failing statement (a 16-bit
// hash of its base name, never 0), the offset is its line. The same failing
// statement therefore prints the same location in every run and every build,
// wherever the program is loaded, and no statement prints 0000:0000. Two
// failing operations on one line would share a location, so the program
// keeps them on lines of their own.
ErrorLocation LocationOf(CodeSite site);

// The segment of the source file at `path`: the hash of its base name.
uint16_t SourceFileSegment(const char* path);

}  // namespace tolve
