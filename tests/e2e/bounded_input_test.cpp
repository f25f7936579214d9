// The real binary on inputs without a useful end: "tolve.in" as a FIFO that
// a writer thread keeps feeding. The program must stop reading as soon as
// it has its ring, and its memory must not grow with what it reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "base/run_errors.h"
#include "tests/e2e/run_tolve.h"

namespace tolve::e2e {
namespace {

// The program's memory may differ by noise between two runs, never by what
// it has read.
constexpr long MemorySlackKilobytes = 512;

// What a run that reads much is compared with. The Node runner compiles
// its own busiest code once, some way into a long read, and its memory
// stays where that leaves it: its baseline is the peak after a few
// megabytes, and where its compiler's work peaks varies by about a
// megabyte from run to run. Whatever grew with the input would show as
// many megabytes.
size_t BaselineBlanks() { return TestingWasmProgram() ? size_t{4} << 20 : 0; }
long BaselineSlackKilobytes() { return TestingWasmProgram() ? 4 * MemorySlackKilobytes : MemorySlackKilobytes; }

// The peak memory of the process so far (its high-water mark since it
// started the program), or -1.
long PeakKilobytes(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Feeds a FIFO named "tolve.in": `blanks` blank bytes, then `ring`, then
// `tail` over and over until the program closes its end (the write fails
// with EPIPE) or `limit` bytes have gone in. Once the blanks are all read,
// before the ring goes in, it notes the program's peak memory.
class FifoFeeder {
public:
    FifoFeeder(size_t blanks, std::string ring, std::string tail, size_t limit)
        : blanks_(blanks), ring_(std::move(ring)), tail_(std::move(tail)), limit_(limit) {}
    ~FifoFeeder() { Join(); }

    void Start(const std::string& directory) {
        const std::string path = directory + "/tolve.in";
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        thread_ = std::thread([this, path] { Feed(path); });
    }
    void Started(int pid) { pid_ = pid; }
    void Join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    size_t written() const { return written_; }
    bool closedByReader() const { return closedByReader_; }
    long peakAfterBlanks() const { return peakAfterBlanks_; }

private:
    // Writes `count` bytes of `piece` repeated.
    bool Write(int fd, const std::string& piece, size_t count) {
        size_t done = 0;
        while (done < count) {
            const size_t at = done % piece.size();
            const size_t part = std::min(piece.size() - at, count - done);
            const ssize_t n = write(fd, piece.data() + at, part);
            if (n < 0) {
                closedByReader_ = errno == EPIPE;
                return false;
            }
            done += static_cast<size_t>(n);
            written_ += static_cast<size_t>(n);
        }
        return true;
    }

    // Waits until the program has taken every byte from the pipe.
    void WaitUntilDrained(int fd) {
        int pending = 1;
        while (ioctl(fd, FIONREAD, &pending) == 0 && pending > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        while (pid_ == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    void Feed(const std::string& path) {
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        const std::string blankChunk(65536, ' ');
        std::string tailChunk;
        while (!tail_.empty() && tailChunk.size() < 65536) {
            tailChunk += tail_;
        }
        if (Write(fd, blankChunk, blanks_)) {
            WaitUntilDrained(fd);
            peakAfterBlanks_ = PeakKilobytes(pid_);
            if (Write(fd, ring_, ring_.size())) {
                while (!tailChunk.empty() && written_ < limit_ && Write(fd, tailChunk, tailChunk.size())) {
                }
            }
        }
        close(fd);
    }

    size_t blanks_;
    std::string ring_;
    std::string tail_;
    size_t limit_;
    std::thread thread_;
    std::atomic<int> pid_{0};
    std::atomic<size_t> written_{0};
    std::atomic<bool> closedByReader_{false};
    std::atomic<long> peakAfterBlanks_{-1};
};

class BoundedInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
    void SetUp() override {
        if (TestingWindowsProgram()) {
            GTEST_SKIP() << "Wine opens a FIFO without waiting for its writer and reads its end at once; "
                            "how much is read is tested in-process there";
        }
    }

    static RunOutcome RunFed(FifoFeeder& feeder) {
        RunSetup setup;
        setup.prepare = [&feeder](const std::string& directory) { feeder.Start(directory); };
        setup.whileRunning = [&feeder](int pid) { feeder.Started(pid); };
        const RunOutcome outcome = RunTolve(setup);
        feeder.Join();
        return outcome;
    }

    // The program's peak memory after reading `blanks` blanks before N, and
    // that the ring behind them was read and solved.
    static long PeakAfter(size_t blanks) {
        FifoFeeder feeder(blanks, "3 1 1 1 ", "", 0);
        const RunOutcome outcome = RunFed(feeder);
        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.output, "0.15\r\n");
        EXPECT_GT(feeder.peakAfterBlanks(), 0);
        return feeder.peakAfterBlanks();
    }
};

struct EndlessCase {
    const char* what;
    std::string ring;
    std::string tail;
    int status;
    const char* line;
};

TEST_F(BoundedInput, AnEndlessStreamIsReadOnlyUpToTheRing) {
    const EndlessCase cases[] = {
        {"one endless token of digits", "", "1", runerror::InvalidNumber, ""},
        {"one endless token of zeros, which is N = 0", "", "0", 0, "0.00\r\n"},
        {"the ring, then tokens without end", "3 1 1 1 ", "1e5 $ff x ", 0, "0.15\r\n"},
        {"three radii cut from one endless token", "3 ", "7", 0, "2000000000000.00\r\n"},
    };
    for (const EndlessCase& endless : cases) {
        SCOPED_TRACE(endless.what);
        // Far more than a pipe holds: a program that went on reading would
        // keep the writer going up to the limit.
        FifoFeeder feeder(0, endless.ring, endless.tail, size_t{64} << 20);
        const RunOutcome outcome = RunFed(feeder);
        EXPECT_EQ(outcome.exitStatus, endless.status);
        EXPECT_EQ(outcome.output, endless.line);
        EXPECT_TRUE(feeder.closedByReader()) << "the writer was not stopped by the program's end";
        EXPECT_LT(feeder.written(), size_t{4} << 20);
    }
}

TEST_F(BoundedInput, BlanksBeforeNDoNotGrowTheMemory) {
    const long before = PeakAfter(BaselineBlanks());
    const long many = PeakAfter(BaselineBlanks() + (size_t{16} << 20));
    EXPECT_LT(many, before + BaselineSlackKilobytes())
        << "after 16 MB more blanks; after " << BaselineBlanks() << " bytes of blanks: " << before << " kB";
}

// A gigabyte of blanks before N. Run with TOLVE_BIG_TESTS=1 (ctest -L big);
// it takes some seconds.
TEST_F(BoundedInput, AGigabyteOfBlanksBeforeN) {
    if (std::getenv("TOLVE_BIG_TESTS") == nullptr) {
        GTEST_SKIP() << "set TOLVE_BIG_TESTS=1 to read a gigabyte";
    }
    const long none = PeakAfter(BaselineBlanks());
    const auto start = std::chrono::steady_clock::now();
    const long gigabyte = PeakAfter(size_t{1} << 30);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(gigabyte, none + BaselineSlackKilobytes())
        << "after a gigabyte of blanks; after " << BaselineBlanks() << " bytes of blanks: " << none << " kB";
    std::printf("a gigabyte of blanks before N: %.2f s, peak %ld kB (%ld kB after %zu bytes of blanks)\n",
                elapsed.count(), gigabyte, none, BaselineBlanks());
}

// A "tolve.in" larger than any 32-bit file offset: the ring at its front,
// then holes (zero bytes, which are blanks) up to 5 GB. The program reads
// its first block only, but a host whose file calls were made for 32-bit
// sizes would refuse to open the file at all.
TEST(LargeInput, AFileBeyondFourGigabytesOpensAndGivesItsRing) {
    constexpr off_t Size = off_t{5} << 30;
    RunSetup setup;
    setup.prepare = [](const std::string& directory) {
        const std::string path = directory + "/tolve.in";
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(file, 0);
        const std::string ring = "6 1 1 1 1 1 1";
        ASSERT_EQ(write(file, ring.data(), ring.size()), static_cast<ssize_t>(ring.size()));
        ASSERT_EQ(ftruncate(file, Size), 0) << "the file system takes no file of 5 GB";
        close(file);
    };
    ExpectResultLine(RunTolve(setup), "1.00\r\n", "a tolve.in of 5 GB");
}

}  // namespace
}  // namespace tolve::e2e
