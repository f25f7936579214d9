// Whether a text is the run-time error message for a number: "Runtime error
// NNN at SSSS:OOOO." and CR LF, the number as three decimal digits, the
// location as two groups of four upper-case hexadecimal digits, never
// 0000:0000. The location's value is the program's own choice; only its
// form is checked.
#pragma once

#include <cstdio>
#include <string>

namespace tolve::testing {

inline bool IsRunErrorMessage(const std::string& text, int number) {
    if (number < 0 || number > 255) {
        return false;
    }
    char expected[4];
    std::snprintf(expected, sizeof expected, "%03d", number);
    if (text.size() != 33 || text.compare(0, 14, "Runtime error ") != 0 || text.compare(14, 3, expected) != 0 ||
        text.compare(17, 4, " at ") != 0 || text[25] != ':' || text.compare(30, 3, ".\r\n") != 0) {
        return false;
    }
    for (size_t i : {21, 22, 23, 24, 26, 27, 28, 29}) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return text.compare(21, 9, "0000:0000") != 0;
}

// "SSSS:OOOO" of a run-time error message, or "" for any other text.
inline std::string LocationIn(const std::string& message) {
    return message.size() >= 30 ? message.substr(21, 9) : "";
}

}  // namespace tolve::testing
