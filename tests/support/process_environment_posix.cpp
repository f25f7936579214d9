// The environment on a POSIX host: the table `environ` points to.
#include "tests/support/process_environment.h"

#include <cstdlib>

extern "C" char** environ;

namespace tolve::testing {

void SetEnvironmentEntry(const char* name, const char* value) {
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ExactEnvironment::ExactEnvironment(std::vector<std::string> entries) : entries_(std::move(entries)) {
    auto* table = new std::vector<char*>;
    for (std::string& entry : entries_) {
        table->push_back(entry.data());
    }
    table->push_back(nullptr);
    block_ = table;
    saved_ = environ;
    environ = table->data();
}

ExactEnvironment::~ExactEnvironment() {
    environ = static_cast<char**>(saved_);
    delete static_cast<std::vector<char*>*>(block_);
}

}  // namespace tolve::testing
