// The whole program, from start-up to its exit, allocates nothing on the
// heap. The run happens in this process, in a fresh directory with its own
// "tolve.in", with every allocation function of the process replaced by one
// that counts while a run is under way. This file is a test executable of
// its own, so the replaced functions touch no other test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>

#include "host/host_process.h"
#include "solver/program_flow.h"
#include "tests/support/arithmetic_choice.h"
#include "tests/support/program_end.h"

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
#endif

// The C++ allocation functions, counted whichever C library is underneath.
namespace {

void* Allocate(size_t size) {
    Count();
    const bool wasCounting = counting;
    counting = false;
    void* pointer = std::malloc(size == 0 ? 1 : size);
    counting = wasCounting;
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

void* AllocateAligned(size_t size, std::align_val_t alignment) {
    Count();
    const bool wasCounting = counting;
    counting = false;
    const size_t align = static_cast<size_t>(alignment);
    void* pointer = std::aligned_alloc(align, (size + align - 1) / align * align);
    counting = wasCounting;
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void operator delete(void* pointer) noexcept { std::free(pointer); }
void operator delete[](void* pointer) noexcept { std::free(pointer); }
void operator delete(void* pointer, size_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, size_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, size_t, std::align_val_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, size_t, std::align_val_t) noexcept { std::free(pointer); }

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

std::string ReadWholeFile(int descriptor) {
    std::string contents;
    char buffer[512];
    ssize_t n;
    while ((n = read(descriptor, buffer, sizeof buffer)) > 0) {
        contents.append(buffer, static_cast<size_t>(n));
    }
    return contents;
}

// Runs the program in a fresh directory holding `input` as "tolve.in" (no
// file when there is none), with the environment entry "87" chosen for
// `arithmetic`.
CountedRun RunCounted(const std::optional<std::string>& input, testing::Arithmetic arithmetic) {
    CountedRun run;
    std::string directory = (std::filesystem::temp_directory_path() / "tolve-heap-XXXXXX").string();
    if (mkdtemp(directory.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        return run;
    }
    if (input) {
        const int file = open((directory + "/tolve.in").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(write(file, input->data(), input->size()), static_cast<ssize_t>(input->size()));
        close(file);
    }
    setenv("87", testing::EnvironmentValue87(arithmetic), 1);
    const int previousDirectory = open(".", O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(chdir(directory.c_str()), 0);

    run.end = testing::CatchProgramEnd([] {
        HostSetExitHook(StopCountingAndEnd);
        allocations = 0;
        counting = true;
        RunProgram();
    });
    counting = false;
    run.allocations = allocations;

    EXPECT_EQ(fchdir(previousDirectory), 0);
    close(previousDirectory);
    unsetenv("87");
    const int output = open((directory + "/tolve.out").c_str(), O_RDONLY);
    if (output >= 0) {
        run.output = ReadWholeFile(output);
        close(output);
    }
    std::filesystem::remove_all(directory);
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
    EXPECT_EQ(allocations, 2u);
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
