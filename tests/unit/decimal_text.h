// Decimal text and Extended values, both ways, through the program's own
// conversions.
#pragma once

#include <string>

#include "base/extended.h"
#include "textio/number_input.h"
#include "textio/real_output.h"

namespace tolve::testing {

// The Extended that the number reader makes of `text`.
inline Extended Decimal(const std::string& text) { return ParseReal(text.data(), text.size()).value; }

// The value with 18 significant digits, as " d.ddddddddddddddddE+dddd".
inline std::string EighteenDigits(Extended value) {
    const RealText text = FormatReal(value, -18);
    return std::string(text.chars, text.length);
}

}  // namespace tolve::testing
