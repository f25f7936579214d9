// The directories over std::filesystem, on Windows.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tests/support/directory_tree.h"

namespace fs = std::filesystem;

namespace tolve::testing {

std::string TemporaryRoot() { return fs::temp_directory_path().string(); }

std::string JoinPath(const std::string& directory, const std::string& name) {
    return (fs::path(directory) / name).string();
}

bool MakeDirectory(const std::string& path) {
    std::error_code error;
    return fs::create_directory(path, error);
}

void RemoveTree(const std::string& path) {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

std::vector<std::string> RegularFilesIn(const std::string& directory, bool recursive) {
    std::vector<std::string> files;
    std::error_code error;
    auto add = [&files](const fs::directory_entry& entry) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path().string());
        }
    };
    if (recursive) {
        for (const auto& entry : fs::recursive_directory_iterator(directory, error)) {
            add(entry);
        }
    } else {
        for (const auto& entry : fs::directory_iterator(directory, error)) {
            add(entry);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string CurrentDirectory() { return fs::current_path().string(); }

bool ChangeDirectory(const std::string& path) {
    std::error_code error;
    fs::current_path(path, error);
    return !error;
}

}  // namespace tolve::testing
