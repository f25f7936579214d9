// The version is written once, in CMakeLists.txt's project(); the documents
// that show it must show that one: the change log's newest section, the
// manual page's footer (with that section's date) and every file name or
// title with a version in the README, the Windows README and the page.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace tolve {
namespace {

std::string Text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Release {
    std::string version;
    std::string date;
};

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Three numbers with a point between each two: "1.1.0".
bool IsVersion(const std::string& text) {
    int numbers = 0;
    size_t at = 0;
    while (at < text.size() && IsDigit(text[at])) {
        while (at < text.size() && IsDigit(text[at])) {
            ++at;
        }
        ++numbers;
        if (at < text.size() && text[at] == '.' && numbers < 3) {
            ++at;
        } else {
            break;
        }
    }
    return numbers == 3 && at == text.size();
}

// "2026-12-25".
bool IsDate(const std::string& text) {
    if (text.size() != 10) {
        return false;
    }
    for (size_t at = 0; at < text.size(); ++at) {
        if ((at == 4 || at == 7) ? text[at] != '-' : !IsDigit(text[at])) {
            return false;
        }
    }
    return true;
}

// The "## [1.1.0] - 2026-12-25" headings, in the order of the file, after
// the one "## [Unreleased]" section on top (Keep a Changelog's form).
std::vector<Release> ChangelogReleases() {
    std::istringstream text(Text(TOLVE_SOURCE_DIR "/CHANGELOG.md"));
    std::vector<Release> releases;
    int headings = 0;
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("## ", 0) != 0) {
            continue;
        }
        if (headings++ == 0) {
            EXPECT_EQ(line, "## [Unreleased]") << "CHANGELOG.md: the first section";
            continue;
        }
        const size_t close = line.find("] - ");
        const bool bracketed = line.rfind("## [", 0) == 0 && close != std::string::npos;
        const Release release{bracketed ? line.substr(4, close - 4) : "", bracketed ? line.substr(close + 4) : ""};
        EXPECT_TRUE(bracketed && IsVersion(release.version) && IsDate(release.date))
            << "CHANGELOG.md: \"" << line << "\" is no [version] and date";
        releases.push_back(release);
    }
    return releases;
}

// Every "tolve 1.1.0", "tolve version 1.1.0", "tolve_1.1.0_amd64.deb" or
// "tolve-1.1.0-windows-x86_64.zip" in a text: the versions it names.
std::vector<std::string> NamedVersions(const std::string& text) {
    std::vector<std::string> versions;
    for (size_t at = text.find("tolve"); at != std::string::npos; at = text.find("tolve", at + 1)) {
        size_t start = at + 5;
        if (start >= text.size() || (text[start] != ' ' && text[start] != '_' && text[start] != '-')) {
            continue;
        }
        ++start;
        if (text.compare(start, 8, "version ") == 0) {
            start += 8;
        }
        size_t end = start;
        while (end < text.size() && (IsDigit(text[end]) || text[end] == '.')) {
            ++end;
        }
        std::string version = text.substr(start, end - start);
        while (!version.empty() && version.back() == '.') {
            version.pop_back();  // the end of a sentence
        }
        if (IsVersion(version)) {
            versions.push_back(version);
        }
    }
    return versions;
}

std::tuple<int, int, int> VersionNumbers(const std::string& version) {
    int major = 0, minor = 0, patch = 0;
    char dot = 0;
    std::istringstream(version) >> major >> dot >> minor >> dot >> patch;
    return {major, minor, patch};
}

TEST(DocumentedVersion, TheChangelogStartsWithThisVersionAndGoesBackInTime) {
    const std::vector<Release> releases = ChangelogReleases();
    ASSERT_FALSE(releases.empty()) << "CHANGELOG.md has no \"## [version] - date\" section";
    EXPECT_EQ(releases.front().version, TOLVE_VERSION) << "the newest section of CHANGELOG.md";
    for (size_t i = 1; i < releases.size(); ++i) {
        EXPECT_GT(VersionNumbers(releases[i - 1].version), VersionNumbers(releases[i].version))
            << releases[i - 1].version << " stands above " << releases[i].version;
        EXPECT_GE(releases[i - 1].date, releases[i].date) << releases[i - 1].version << " is older than "
                                                          << releases[i].version;
    }
}

TEST(DocumentedVersion, TheManualPageFooterShowsThisVersionAndItsDate) {
    const std::vector<Release> releases = ChangelogReleases();
    ASSERT_FALSE(releases.empty());
    const std::string page = Text(TOLVE_SOURCE_DIR "/doc/tolve.1");
    const std::string title = page.substr(0, page.find('\n'));
    EXPECT_EQ(title, ".TH TOLVE 1 " + releases.front().date + " \"tolve " TOLVE_VERSION "\" \"User Commands\"");
}

TEST(DocumentedVersion, EveryVersionADocumentNamesIsThisOne) {
    for (const char* document : {"README.md", "doc/README-windows.txt", "doc/tolve.1"}) {
        const std::vector<std::string> versions = NamedVersions(Text(std::string(TOLVE_SOURCE_DIR "/") + document));
        EXPECT_FALSE(versions.empty()) << document << " does not show the version";
        for (const std::string& version : versions) {
            EXPECT_EQ(version, TOLVE_VERSION) << document;
        }
    }
}

// The Node package carries the version npm shows and names its archive by.
TEST(DocumentedVersion, TheNodePackageHasThisVersion) {
    const std::string manifest = Text(TOLVE_SOURCE_DIR "/node/package.json");
    const std::string key = "\"version\": \"";
    const size_t at = manifest.find(key);
    ASSERT_NE(at, std::string::npos) << "node/package.json names no version";
    const size_t start = at + key.size();
    EXPECT_EQ(manifest.substr(start, manifest.find('"', start) - start), TOLVE_VERSION) << "node/package.json";
}

}  // namespace
}  // namespace tolve
