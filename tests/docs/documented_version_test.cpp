// The version is written once, in CMakeLists.txt's project(); the documents
// that show it must show that one: the change log's newest section, the
// manual page's footer (with that section's date) and every file name or
// title with a version in the README, the Windows README and the page.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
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

// "## 1.1.0 - 2026-12-25" headings, in the order of the file.
std::vector<Release> ChangelogReleases() {
    const std::string text = Text(TOLVE_SOURCE_DIR "/CHANGELOG.md");
    const std::regex heading(R"((^|\n)## ([^\n]*))");
    const std::regex release(R"(([0-9]+\.[0-9]+\.[0-9]+) - ([0-9]{4}-[0-9]{2}-[0-9]{2}))");
    std::vector<Release> releases;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), heading); it != std::sregex_iterator(); ++it) {
        std::smatch parts;
        const std::string line = (*it)[2];
        EXPECT_TRUE(std::regex_match(line, parts, release)) << "CHANGELOG.md: \"## " << line << "\" is no version and date";
        if (!parts.empty()) {
            releases.push_back({parts[1], parts[2]});
        }
    }
    return releases;
}

std::tuple<int, int, int> Numbers(const std::string& version) {
    int major = 0, minor = 0, patch = 0;
    char dot = 0;
    std::istringstream(version) >> major >> dot >> minor >> dot >> patch;
    return {major, minor, patch};
}

TEST(DocumentedVersion, TheChangelogStartsWithThisVersionAndGoesBackInTime) {
    const std::vector<Release> releases = ChangelogReleases();
    ASSERT_FALSE(releases.empty()) << "CHANGELOG.md has no \"## version - date\" section";
    EXPECT_EQ(releases.front().version, TOLVE_VERSION) << "the newest section of CHANGELOG.md";
    for (size_t i = 1; i < releases.size(); ++i) {
        EXPECT_GT(Numbers(releases[i - 1].version), Numbers(releases[i].version))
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
    // "tolve 1.1.0", "tolve version 1.1.0", "tolve_1.1.0_amd64.deb",
    // "tolve-1.1.0-windows-x86_64.zip".
    const std::regex named(R"(tolve[ _-](version )?([0-9]+\.[0-9]+\.[0-9]+))");
    for (const char* document : {"README.md", "doc/README-windows.txt", "doc/tolve.1"}) {
        const std::string text = Text(std::string(TOLVE_SOURCE_DIR "/") + document);
        int found = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), named); it != std::sregex_iterator(); ++it) {
            EXPECT_EQ((*it)[2], TOLVE_VERSION) << document << ": \"" << it->str() << "\"";
            ++found;
        }
        EXPECT_GT(found, 0) << document << " does not show the version";
    }
}

}  // namespace
}  // namespace tolve
