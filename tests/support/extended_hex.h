// An Extended as 20 hexadecimal digits, sign and exponent first, the form the
// vector files and the failure messages of the tests use.
#pragma once

#include <cstdio>
#include <string>

#include "base/extended.h"

namespace tolve::testing {

inline std::string Hex(Extended x) {
    char text[24];
    std::snprintf(text, sizeof text, "%04X%016llX", x.SignExponent(), static_cast<unsigned long long>(x.Significand()));
    return text;
}

}  // namespace tolve::testing
