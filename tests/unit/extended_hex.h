// An Extended as 20 hexadecimal digits, sign and exponent first, the form the
// vector files and the failure messages of the tests use.
#pragma once

#include <cstdio>
#include <string>

#include "runtime/extended.h"

namespace tolve::testing {

inline std::string Hex(Extended x) {
    char text[24];
    std::snprintf(text, sizeof text, "%04X%016llX", x.signExponent, static_cast<unsigned long long>(x.significand));
    return text;
}

}  // namespace tolve::testing
