// Number tokens in "tolve.in" from end to end: what the readers accept, and
// which run-time error a bad token leads to.
#include <gtest/gtest.h>

#include <string>

#include "base/run_errors.h"
#include "tests/e2e/run_tolve.h"

namespace tolve::e2e {
namespace {

struct FailingInput {
    const char* name;
    std::string input;
    int error;
};

TEST(NumberText, BadTokensEndTheRunWithTheirError) {
    const FailingInput cases[] = {
        {"N written 3.5", "3.5 1 1 1", runerror::InvalidNumber},
        {"N written abc", "abc 1 1 1", runerror::InvalidNumber},
        {"N written 5x", "5x 1 1 1 1 1", runerror::InvalidNumber},
        {"N of 32 nonzero digits", std::string(32, '7') + " 1", runerror::InvalidNumber},
        {"N with a byte above 127", "3\xB5 1 1 1", runerror::InvalidNumber},
        {"a radius written 1,5", "3 1 1,5 1", runerror::InvalidNumber},
        {"a radius too large for the extended range", "3 1 1e4998 1", runerror::InvalidNumber},
        {"a radius with an exponent out of range", "3 1 0e4999 1", runerror::InvalidNumber},
        {"a malformed 102nd token", "102 " + Repeated("1", 101) + "abc", runerror::RangeCheck},
        {"a Ctrl-Z before the last radius", "3 1 1\x1a 1", runerror::InvalidOperation},
    };
    for (const FailingInput& c : cases) {
        const RunOutcome outcome = RunWithInput(c.input);
        ExpectRunError(outcome, c.error, c.name);
        EXPECT_EQ(outcome.output, "") << c.name;
    }
}

struct GoodInput {
    const char* name;
    std::string input;
    std::string line;
};

TEST(NumberText, TokenFormsReadAsTheirValues) {
    const GoodInput cases[] = {
        {"N written $6", "$6 1 1 1 1 1 1", "1.00\r\n"},
        {"N written +6", "+6 1 1 1 1 1 1", "1.00\r\n"},
        {"N written 0006", "0006\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n", "1.00\r\n"},
        {"radii written 1E0, 1.0, +1, 10e-1 and .1e1", "5 1E0 1.0 +1 10e-1 .1e1", "0.70\r\n"},
        // 32 zeros are N = 0; the 3 behind them would be the next token.
        {"33 digits: the first 32 make N", std::string(32, '0') + "3 1 1 1", "0.00\r\n"},
        // 64 bytes make the first radius, 1; the 65th byte, 1, the second.
        {"a 65-byte radius token", "3 " + std::string(63, '0') + "11 1", "0.15\r\n"},
        {"a radius across two 128-byte blocks", "3 1" + std::string(123, ' ') + "1.0000 1", "0.15\r\n"},
    };
    for (const GoodInput& c : cases) {
        ExpectResultLine(RunWithInput(c.input), c.line, c.name);
    }
}

}  // namespace
}  // namespace tolve::e2e
