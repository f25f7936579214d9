// The software arctangent's committed table against its derivation from
// integers alone, on every host the suite runs on.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "runtime/software/soft_arctan_table.h"
#include "tools/arctan_table.h"

namespace tolve {
namespace {

namespace committed = soft::arctan_table;
using table_gen::Enclosure;
using table_gen::Fraction128;
using table_gen::GuardBits;
using table_gen::WideUnsigned;

static_assert(committed::Steps == table_gen::Steps);

std::string Hex(uint64_t high, uint64_t low) {
    char text[40];
    std::snprintf(text, sizeof text, "%016llX %016llX", static_cast<unsigned long long>(high),
                  static_cast<unsigned long long>(low));
    return text;
}

std::string FileText(const char* path) {
    std::string text;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return text;
    }
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) {
        text.append(block, n);
    }
    std::fclose(file);
    return text;
}

TEST(ArcTanTable, EveryCommittedEntryIsTheDerivedOne) {
    const table_gen::Derivation derivation = table_gen::DeriveTable();
    ASSERT_EQ(derivation.undecidedStep, -1) << "the rounding of this step is undecided";
    for (int i = 0; i <= committed::Steps; ++i) {
        const committed::Fraction128& entry = committed::ArcTanOfStep[i];
        const Fraction128& derived = derivation.entries[static_cast<size_t>(i)];
        ASSERT_TRUE(entry.high == derived.high && entry.low == derived.low)
            << "first differing entry: " << i << "\n  committed " << Hex(entry.high, entry.low) << "\n  derived   "
            << Hex(derived.high, derived.low);
    }
}

// The whole line of text that holds position at.
std::string LineAround(const std::string& text, size_t at) {
    const size_t begin = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
    const size_t end = text.find('\n', begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

TEST(ArcTanTable, GeneratorPrintsTheCommittedHeader) {
    const std::string file = FileText(TOLVE_ARCTAN_TABLE_HEADER);
    ASSERT_FALSE(file.empty()) << "cannot read " << TOLVE_ARCTAN_TABLE_HEADER;
    const table_gen::Derivation derivation = table_gen::DeriveTable();
    ASSERT_EQ(derivation.undecidedStep, -1);
    const std::string printed = table_gen::HeaderText(derivation.entries);
    size_t at = 0;
    int line = 1;
    for (; at < file.size() && at < printed.size() && file[at] == printed[at]; ++at) {
        line += file[at] == '\n' ? 1 : 0;
    }
    EXPECT_TRUE(at == file.size() && at == printed.size())
        << "the header and the generator's text part at line " << line << "\n  file:      "
        << LineAround(file, at) << "\n  generator: " << LineAround(printed, at);
}

// Half a table unit, where a rounding boundary lies, plus offset units of
// 2^-256.
WideUnsigned HalfUnitPlus(int64_t offset) {
    WideUnsigned value = WideUnsigned::Shifted(1, GuardBits - 1);
    if (offset >= 0) {
        value.Add(WideUnsigned::Shifted(static_cast<uint32_t>(offset), 0));
    } else {
        value.Subtract(WideUnsigned::Shifted(static_cast<uint32_t>(-offset), 0));
    }
    return value;
}

struct RoundingCase {
    int64_t offsetFromBoundary;  // of the enclosure's lower end, in units of 2^-256
    bool decided;
    uint64_t low;  // of the rounded value, above a table unit of 5
};

TEST(ArcTanTable, RoundingIsRefusedWhenTheEnclosureHoldsABoundary) {
    constexpr uint32_t Bound = 10;
    const RoundingCase cases[] = {
        {-10, true, 5},  // [b - 10, b): wholly below the boundary
        {-9, false, 0},  // [b - 9, b + 1): holds the boundary
        {-1, false, 0},
        {0, false, 0},  // starts on the boundary: a tie or above it
        {1, true, 6},   // wholly above it
    };
    for (const RoundingCase& c : cases) {
        WideUnsigned sum = WideUnsigned::Shifted(5, GuardBits);
        sum.Add(HalfUnitPlus(c.offsetFromBoundary));
        const std::optional<Fraction128> rounded = table_gen::RoundToTableBits(Enclosure{sum, Bound});
        ASSERT_EQ(rounded.has_value(), c.decided) << c.offsetFromBoundary;
        if (rounded) {
            EXPECT_EQ(rounded->high, 0u) << c.offsetFromBoundary;
            EXPECT_EQ(rounded->low, c.low) << c.offsetFromBoundary;
        }
    }
}

TEST(ArcTanTable, RoundingUpCarriesIntoTheHighHalf) {
    WideUnsigned sum = WideUnsigned::Shifted(0xFFFFFFFFu, GuardBits + 32);
    sum.Add(WideUnsigned::Shifted(0xFFFFFFFFu, GuardBits));
    sum.Add(HalfUnitPlus(1));
    const std::optional<Fraction128> rounded = table_gen::RoundToTableBits(Enclosure{sum, 1});
    ASSERT_TRUE(rounded.has_value());
    EXPECT_EQ(rounded->high, 1u);
    EXPECT_EQ(rounded->low, 0u);
}

}  // namespace
}  // namespace tolve
