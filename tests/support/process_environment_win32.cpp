// The environment on Windows: the block of the process's parameters, which
// the host layer reads with GetEnvironmentStringsA. SetEnvironmentVariableA
// keeps one entry per name; an exact block, duplicates and all, goes in
// place of the whole block, the way CreateProcess hands a child the block
// its parent made.
#include "tests/support/process_environment.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace tolve::testing {

namespace {

using SetCurrentEnvironment = void(WINAPI*)(wchar_t* environment, wchar_t** previous);

SetCurrentEnvironment SetCurrent() {
    const auto routine = reinterpret_cast<SetCurrentEnvironment>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlSetCurrentEnvironment")));
    if (routine == nullptr) {
        std::fputs("ntdll.dll has no RtlSetCurrentEnvironment\n", stderr);
        std::abort();
    }
    return routine;
}

}  // namespace

void SetEnvironmentEntry(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }

ExactEnvironment::ExactEnvironment(std::vector<std::string> entries) : entries_(std::move(entries)) {
    // Each entry and its NUL, and the NUL that ends the block; an empty
    // block is two NULs.
    size_t length = 1;
    for (const std::string& entry : entries_) {
        length += entry.size() + 1;
    }
    length = length < 2 ? 2 : length;
    // The system measures and frees the block as one of the process heap's.
    auto* block = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, length * sizeof(wchar_t)));
    size_t at = 0;
    for (const std::string& entry : entries_) {
        for (const char c : entry) {
            block[at++] = static_cast<unsigned char>(c);
        }
        block[at++] = L'\0';
    }
    wchar_t* previous = nullptr;
    SetCurrent()(block, &previous);
    block_ = block;
    saved_ = previous;
}

ExactEnvironment::~ExactEnvironment() {
    wchar_t* ours = nullptr;
    SetCurrent()(static_cast<wchar_t*>(saved_), &ours);
    HeapFree(GetProcessHeap(), 0, ours);
}

}  // namespace tolve::testing
