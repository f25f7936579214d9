// ParseInteger: how many bytes it takes, and when the text is valid. The
// readers' view of whole tokens is in tests/data/read_integer_cases.txt.
#include <gtest/gtest.h>

#include <string>

#include "textio/number_input.h"

namespace tolve {
namespace {

struct IntegerCase {
    std::string text;
    bool valid;
    int32_t value;
    size_t taken;
};

TEST(ParseInteger, TakesTheLongestNumberAtTheFront) {
    const IntegerCase cases[] = {
        {"12a", true, 12, 2},
        {"0x10", true, 0, 1},
        {"5.", true, 5, 1},
        {"-$10", true, -16, 4},
        {"$fg", true, 15, 2},
        {"+05e", true, 5, 3},
        {"-0", true, 0, 2},
        {"7 8", true, 7, 1},
        {"$FFFFFFFF", true, -1, 9},
        {"-2147483648", true, INT32_MIN, 11},
    };
    for (const IntegerCase& c : cases) {
        const ParsedInteger parsed = ParseInteger(c.text.data(), c.text.size());
        EXPECT_TRUE(parsed.valid) << c.text;
        EXPECT_EQ(parsed.value, c.value) << c.text;
        EXPECT_EQ(parsed.taken, c.taken) << c.text;
    }
}

TEST(ParseInteger, RejectsSignsWithoutDigitsAndValuesOutOfRange) {
    const char* const texts[] = {"",         "+",          "-",           "$",          "-$",         "+$x",
                                 "$-1",      "x1",         "2147483648",  "-2147483649", "4294967296", "4294967297",
                                 "$100000000", "$123456789", "2684354560"};
    for (const char* text : texts) {
        EXPECT_FALSE(ParseInteger(text, std::char_traits<char>::length(text)).valid) << text;
    }
}

// The length given is the end of the text: a digit behind it is not seen.
TEST(ParseInteger, StopsAtTheGivenLength) {
    const char text[] = "12345";
    const ParsedInteger parsed = ParseInteger(text, 3);
    EXPECT_TRUE(parsed.valid);
    EXPECT_EQ(parsed.value, 123);
    EXPECT_EQ(parsed.taken, 3u);
    EXPECT_FALSE(ParseInteger(text, 0).valid);
}

}  // namespace
}  // namespace tolve
