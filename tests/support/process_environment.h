// The process's environment as the program's host layer reads it, for tests
// that choose the arithmetic through the entry "87" or give the program an
// environment of their own.
#pragma once

#include <string>
#include <vector>

namespace tolve::testing {

// Sets the entry `name` to `value`, or removes it when `value` is null.
void SetEnvironmentEntry(const char* name, const char* value);

// While it lives, the process's environment is exactly `entries`, in their
// order, as a parent process may hand them over: duplicate names and
// entries without "=" included. The environment of before comes back when
// it ends.
class ExactEnvironment {
public:
    explicit ExactEnvironment(std::vector<std::string> entries);
    ~ExactEnvironment();
    ExactEnvironment(const ExactEnvironment&) = delete;
    ExactEnvironment& operator=(const ExactEnvironment&) = delete;

private:
    std::vector<std::string> entries_;
    // The host's own record of the environment it replaced, and of the one
    // in place.
    void* saved_ = nullptr;
    void* block_ = nullptr;
};

}  // namespace tolve::testing
