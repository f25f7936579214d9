// Comparing a result with a decimal value known to a number of digits.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "runtime/arithmetic.h"
#include "tests/unit/decimal_text.h"

namespace tolve::testing {

// Whether the value lies within half a unit of the last digit shown in
// `expected` ("0.154700538378457", "-9.99999999999667e-7").
inline ::testing::AssertionResult MatchesDigits(Extended value, const std::string& expected) {
    int lastDigitExponent = 0;
    bool afterPoint = false;
    size_t i = 0;
    for (; i < expected.size() && expected[i] != 'e'; ++i) {
        if (expected[i] == '.') {
            afterPoint = true;
        } else if (afterPoint && expected[i] >= '0' && expected[i] <= '9') {
            --lastDigitExponent;
        }
    }
    if (i < expected.size()) {
        lastDigitExponent += std::stoi(expected.substr(i + 1));
    }
    const Extended halfUnit = Decimal("5e" + std::to_string(lastDigitExponent - 1));
    const Extended difference = Magnitude(Subtract(value, Decimal(expected)));
    if (!Greater(difference, halfUnit)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << EighteenDigits(value) << " is not " << expected;
}

}  // namespace tolve::testing
