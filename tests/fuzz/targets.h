// The fuzz targets. Each takes arbitrary bytes and returns an empty string
// when the program behaved as it must, or what went wrong. The libFuzzer
// drivers abort on a non-empty answer; the replay test runs the committed
// corpora through the same functions in the ordinary test suite.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace tolve::fuzz {

// The number readers over the bytes of "tolve.in", through the host layer
// in memory. The first byte picks the arithmetic and the number of read
// requests, the second which of them read integers; the rest is the file.
// Every request is checked against a plain reading of the token rules.
std::string CheckNumberReaders(std::string_view data);

// The whole program on the bytes as "tolve.in", run in-process.
std::string CheckProgramFlow(std::string_view data);

// The whole program under the coprocessor and under the software
// arithmetic: "tolve.out", the error number and the status must agree.
std::string CheckArithmeticsAgree(std::string_view data);

// The distinct ways the runs of this process ended, for the report at exit.
std::set<std::string>& OutcomesSeen();

}  // namespace tolve::fuzz
