// The scripted file services that the channel tests stand on: scripts hit
// exactly the calls they name, in memory and over the host's files.
#include "tests/support/scripted_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/temporary_directory.h"

namespace tolve::testing {
namespace {

// Makes a single read call of up to 128 bytes. `got` starts at 0, so a failing call that leaves it
// untouched gives an empty text.
uint16_t ReadSome(HostHandle handle, std::string* text) {
    uint8_t buffer[128];
    uint16_t got = 0;
    const uint16_t code = Files().read(handle, buffer, sizeof buffer, &got);
    text->assign(reinterpret_cast<char*>(buffer), got);
    return code;
}

TEST(ScriptedFiles, ScriptsHitTheNumberedCallsOfTheirKindOnly) {
    ScriptedFiles files;
    files.AddFile("a", "abcdef");
    files.Limit(FileCall::Read, 1, 2);
    files.Fail(FileCall::Read, 2, 161);
    files.FailFrom(FileCall::Read, 5, 152);
    files.FailNext(FileCall::OpenForReading, 4);
    HostHandle handle = -1;
    EXPECT_EQ(Files().openForReading("a", &handle), 4);
    ASSERT_EQ(Files().openForReading("a", &handle), 0);

    struct Expected {
        uint16_t code;
        const char* text;
    };
    // Read 1 is cut to 2 bytes; read 2 fails without moving the position, so read 3 still gets
    // "cdef". Read 4 is at the end of the file: code 0, no bytes. From read 5 on, each fails with
    // 152.
    const Expected reads[] = {{0, "ab"}, {161, ""}, {0, "cdef"}, {0, ""}, {152, ""}, {152, ""}};
    for (const Expected& expected : reads) {
        std::string text;
        EXPECT_EQ(ReadSome(handle, &text), expected.code);
        EXPECT_EQ(text, expected.text);
    }
    EXPECT_EQ(files.Count(FileCall::Read), 6);
    EXPECT_EQ(files.Count(FileCall::OpenForReading), 2);
    // The scripts number calls from 1, the record from 0: index 1 is the second read.
    EXPECT_EQ(files.Calls(FileCall::Read)[1].code, 161);

    files.FailNext(FileCall::Close, 6);
    EXPECT_EQ(Files().close(handle), 6);
    EXPECT_FALSE(files.IsOpen(handle)) << "a failing close releases the handle";
}

TEST(ScriptedFiles, GoesBackToTheHostsServicesWhenItEnds) {
    {
        // The inner scope matters: its end destroys `files`, which puts the host's services back.
        ScriptedFiles files;
        EXPECT_NE(&Files(), &HostFileServices);
    }
    EXPECT_EQ(&Files(), &HostFileServices);
}

TEST(ScriptedFiles, OverTheHostsFilesScriptsStillApply) {
    const TemporaryDirectory directory("tolve-scripted");
    const std::string name = directory.Path("tolve.out");
    {
        ScriptedFiles files(FileBacking::Host);
        HostHandle handle = -1;
        ASSERT_EQ(Files().create(name.c_str(), &handle), 0);
        files.ShortWriteNext(3);
        uint16_t written = 0;
        // A short write still returns 0; only `written` tells that 3 of the 6 bytes went out.
        EXPECT_EQ(Files().write(handle, reinterpret_cast<const uint8_t*>("0.15\r\n"), 6, &written), 0);
        EXPECT_EQ(written, 3);
        files.FailNext(FileCall::Write, 160);
        EXPECT_EQ(Files().write(handle, reinterpret_cast<const uint8_t*>("xyz"), 3, &written), 160);
        EXPECT_EQ(Files().close(handle), 0);
        // The record holds the bytes accepted, not the 6 offered.
        EXPECT_EQ(files.Calls(FileCall::Write)[0].bytes, "0.1");
        // No script applies here: the 2 comes from the host, where the file does not exist.
        EXPECT_EQ(Files().openForReading(directory.Path("missing").c_str(), &handle), 2);
    }
    // Read past the scripted services, this shows that the failed write of "xyz" left nothing in
    // the file.
    std::ifstream file(name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "0.1");
}

}  // namespace
}  // namespace tolve::testing
