// The directories over the C library's POSIX calls, on POSIX and on WASI.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "tests/support/directory_tree.h"

namespace tolve::testing {

namespace {

// The entries of `directory` but "." and "..".
std::vector<std::string> Entries(const std::string& directory) {
    std::vector<std::string> names;
    DIR* stream = opendir(directory.c_str());
    if (stream == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(stream);
    return names;
}

}  // namespace

std::string TemporaryRoot() {
#if defined(__wasi__)
    return ".";
#else
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
#endif
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    return directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
}

bool MakeDirectory(const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }

void RemoveTree(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return;
    }
    if (S_ISDIR(info.st_mode)) {
#if !defined(__wasi__)
        // WASI has no permissions to give back.
        chmod(path.c_str(), info.st_mode | S_IRWXU);
#endif
        for (const std::string& name : Entries(path)) {
            RemoveTree(JoinPath(path, name));
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

std::vector<std::string> RegularFilesIn(const std::string& directory, bool recursive) {
    std::vector<std::string> files;
    for (const std::string& name : Entries(directory)) {
        const std::string path = JoinPath(directory, name);
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) {
            continue;
        }
        if (S_ISREG(info.st_mode)) {
            files.push_back(path);
        } else if (recursive && S_ISDIR(info.st_mode)) {
            const std::vector<std::string> below = RegularFilesIn(path, true);
            files.insert(files.end(), below.begin(), below.end());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string CurrentDirectory() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

bool ChangeDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

}  // namespace tolve::testing
