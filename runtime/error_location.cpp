#include "runtime/error_location.h"

namespace tolve {

namespace {

const char* BaseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            base = p + 1;
        }
    }
    return base;
}

}  // namespace

uint16_t SourceFileSegment(const char* path) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (const char* p = BaseName(path); *p != '\0'; ++p) {
        hash ^= static_cast<unsigned char>(*p);
        hash *= 16777619u;
    }
    const uint16_t folded = static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
    return folded == 0 ? 1 : folded;
}

ErrorLocation LocationOf(CodeSite site) {
    return ErrorLocation{SourceFileSegment(site.file_name()), static_cast<uint16_t>(site.line())};
}

}  // namespace tolve
