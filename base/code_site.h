// A place in the program's source, passed down to the checks and to every
// floating-point operation so that a failure can name where it happened.
#pragma once

#include <version>

#ifdef __cpp_lib_source_location
#include <source_location>
#endif

namespace tolve {

#ifdef __cpp_lib_source_location
using CodeSite = std::source_location;
#else
// Compilers whose standard library has no usable std::source_location (clang
// 14 over libstdc++ 12, the one the fuzzers need) get the same two answers
// from the builtins it is made of.
class CodeSite {
public:
    static constexpr CodeSite current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) noexcept {
        CodeSite site;
        site.file_ = file;
        site.line_ = line;
        return site;
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }

private:
    const char* file_ = "";
    unsigned line_ = 0;
};
#endif

}  // namespace tolve
