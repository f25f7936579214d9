// The whole program, from start-up to its exit, allocates nothing on the
// heap. The run happens in this process, in a fresh directory with its own
// "tolve.in", with every allocation function of the process replaced by one
// that counts while a run is under way. This file is a test executable of
// its own, so the replaced functions touch no other test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <string>

#include "host/host_process.h"
#include "solver/program_flow.h"
#include "tests/support/arithmetic_choice.h"
#include "tests/support/directory_tree.h"
#include "tests/support/process_environment.h"
#include "tests/support/program_end.h"
#include "tests/support/temporary_directory.h"

namespace {

bool counting = false;
size_t allocations = 0;

void Count() {
    if (counting) {
        ++allocations;
    }
}

}  // namespace

// The C allocation functions. The C library's own definitions stay reachable
// under their internal names, and the library's internal callers come
// through these too.
#if defined(__GLIBC__)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);

void* malloc(size_t size) {
    Count();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    Count();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
    Count();
    return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) {
    Count();
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) {
        return ENOMEM;
    }
    *result = pointer;
    return 0;
}

void free(void* pointer) { __libc_free(pointer); }
}
constexpr bool CountsCAllocations = true;
#else
// Elsewhere the C library's functions stay as they are (the Windows C
// run-time library is a DLL, whose own callers no definition here would
// reach), and only the C++ allocation functions are counted.
constexpr bool CountsCAllocations = false;
#endif

// The C++ allocation functions, counted whichever C library is underneath.
namespace {

// What the allocation functions do when memory runs out: the standard's
// bad_alloc, or, in a build without exceptions (WASI), the end of the test.
[[noreturn]] void OutOfMemory() {
#if defined(__cpp_exceptions)
    throw std::bad_alloc();
#else
    std::abort();
#endif
}

// A block, or null when there is no room.
void* Allocate(size_t size) {
    Count();
    const bool wasCounting = counting;
    counting = false;
    void* pointer = std::malloc(size == 0 ? 1 : size);
    counting = wasCounting;
    return pointer;
}

void* AllocateOrFail(size_t size) {
    void* pointer = Allocate(size);
    if (pointer == nullptr) {
        OutOfMemory();
    }
    return pointer;
}

// An aligned block is carved out of a larger ordinary one, whose address
// goes just before it (not every C library has aligned_alloc).
void* AllocateAligned(size_t size, std::align_val_t alignment) {
    Count();
    const bool wasCounting = counting;
    counting = false;
    const size_t align = static_cast<size_t>(alignment);
    void* const block = std::malloc(size + align + sizeof(void*));
    counting = wasCounting;
    if (block == nullptr) {
        OutOfMemory();
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(block) + sizeof(void*);
    void** const aligned = reinterpret_cast<void**>((start + align - 1) / align * align);
    aligned[-1] = block;
    return aligned;
}

void FreeAligned(void* pointer) {
    if (pointer != nullptr) {
        std::free(static_cast<void**>(pointer)[-1]);
    }
}

}  // namespace

void* operator new(size_t size) { return AllocateOrFail(size); }
void* operator new[](size_t size) { return AllocateOrFail(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void operator delete(void* pointer) noexcept { std::free(pointer); }
void operator delete[](void* pointer) noexcept { std::free(pointer); }
void operator delete(void* pointer, size_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, size_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { FreeAligned(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { FreeAligned(pointer); }
void operator delete(void* pointer, size_t, std::align_val_t) noexcept { FreeAligned(pointer); }
void operator delete[](void* pointer, size_t, std::align_val_t) noexcept { FreeAligned(pointer); }

namespace tolve {
namespace {

// The exit hook stops the count before the end is thrown back to the test:
// throwing allocates, the program does not.
void StopCountingAndEnd(int status) {
    counting = false;
    testing::ThrowOnExit(status);
}

struct CountedRun {
    testing::ProgramEnd end;
    size_t allocations = 0;
    std::optional<std::string> output;  // "tolve.out", if the run left one
};

// Runs the program in a fresh directory holding `input` as "tolve.in" (no
// file when there is none), with the environment entry "87" chosen for
// `arithmetic`.
CountedRun RunCounted(const std::optional<std::string>& input, testing::Arithmetic arithmetic) {
    CountedRun run;
    const testing::TemporaryDirectory directory("tolve-heap");
    if (input) {
        std::ofstream(directory.Path("tolve.in"), std::ios::binary) << *input;
    }
    testing::SetEnvironmentEntry("87", testing::EnvironmentValue87(arithmetic));
    const std::string previousDirectory = testing::CurrentDirectory();
    EXPECT_TRUE(testing::ChangeDirectory(directory.Path()));

    run.end = testing::CatchProgramEnd([] {
        HostSetExitHook(StopCountingAndEnd);
        allocations = 0;
        counting = true;
        RunProgram();
    });
    counting = false;
    run.allocations = allocations;

    EXPECT_TRUE(testing::ChangeDirectory(previousDirectory));
    testing::SetEnvironmentEntry("87", nullptr);
    std::ifstream output(directory.Path("tolve.out"), std::ios::binary);
    if (output) {
        std::stringstream contents;
        contents << output.rdbuf();
        run.output = contents.str();
    }
    return run;
}

std::string HundredUnitCircles() {
    std::string text = "100\n";
    for (int i = 0; i < 100; ++i) {
        text += "1 ";
    }
    return text;
}

struct HeapCase {
    const char* name;
    std::optional<std::string> input;
    int status;
    std::optional<std::string> output;
};

class NoHeapAllocation : public ::testing::TestWithParam<testing::Arithmetic> {};

TEST(CountingAllocator, SeesTheAllocationsMadeWhileCounting) {
    allocations = 0;
    counting = true;
    void* volatile block = std::malloc(16);
    int* volatile number = new int(7);
    counting = false;
    delete number;
    std::free(block);
    EXPECT_EQ(allocations, CountsCAllocations ? 2u : 1u);
}

TEST_P(NoHeapAllocation, WholeRunsAllocateNothing) {
    const HeapCase cases[] = {
        {"hundred unit circles", HundredUnitCircles(), 0, "30.84\r\n"},
        {"six unit circles", "6 1 1 1 1 1 1", 0, "1.00\r\n"},
        {"an empty tolve.in", "", 0, "0.00\r\n"},
        {"a zero radius beside positive ones (invalid operation)", "3 1 1 0", 207, ""},
        {"a malformed count", "abc", 106, ""},
        {"a ring of 101 circles", "101", 201, ""},
        {"no tolve.in", std::nullopt, 2, std::nullopt},
    };
    for (const HeapCase& heapCase : cases) {
        const CountedRun run = RunCounted(heapCase.input, GetParam());
        EXPECT_TRUE(run.end.ended) << heapCase.name;
        EXPECT_EQ(run.end.status, heapCase.status) << heapCase.name << ": " << run.end.standardOutput;
        EXPECT_EQ(run.output, heapCase.output) << heapCase.name;
        EXPECT_EQ(run.allocations, 0u) << heapCase.name;
    }
}

INSTANTIATE_TEST_SUITE_P(BothArithmetics, NoHeapAllocation,
                         ::testing::Values(testing::Arithmetic::Coprocessor, testing::Arithmetic::Software),
                         [](const auto& info) { return testing::ArithmeticName(info.param); });

}  // namespace
}  // namespace tolve
