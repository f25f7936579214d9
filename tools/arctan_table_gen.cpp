// Prints runtime/software/soft_arctan_table.h: arctan(i/128) for i = 0..128
// as 128-bit fractions (value times 2^128, rounded to nearest), high and low
// halves, derived with integer arithmetic alone (tools/arctan_table.h tells
// how, and why every entry is correctly rounded). It stops with exit status 1,
// printing nothing, if an entry's rounding cannot be decided.
//
// Regenerate the table from the source tree's top directory:
//   g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -I. tools/arctan_table_gen.cpp -o /tmp/arctan_table_gen
//   /tmp/arctan_table_gen > runtime/software/soft_arctan_table.h
// The test build makes the same program as the target arctan_table_gen.
#include <cstdio>

#include "tools/arctan_table.h"

int main() {
    const tolve::table_gen::Derivation derivation = tolve::table_gen::DeriveTable();
    if (derivation.undecidedStep >= 0) {
        std::fprintf(stderr,
                     "arctan(%d/128) lies too close to a rounding boundary for the error bound: "
                     "more guard bits are needed\n",
                     derivation.undecidedStep);
        return 1;
    }
    std::fputs(tolve::table_gen::HeaderText(derivation.entries).c_str(), stdout);
    return 0;
}
