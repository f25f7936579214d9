// A fresh, empty directory under the host's folder for temporary files,
// removed with everything in it when the object ends. Its name is short:
// the channels take names of at most 79 bytes, and a test hands them paths
// inside it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace tolve::testing {

class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const char* prefix = "tolve") {
        static std::mt19937_64 names{std::random_device{}()};
        const std::filesystem::path root = std::filesystem::temp_directory_path();
        // Creating the directory is the test of its name: one that exists
        // already, another process's, is never taken over.
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[48];
            std::snprintf(name, sizeof name, "%s-%08llx", prefix, static_cast<unsigned long long>(names() >> 32));
            std::error_code error;
            if (std::filesystem::create_directory(root / name, error)) {
                path_ = root / name;
                return;
            }
        }
        throw std::filesystem::filesystem_error("no fresh temporary directory", root,
                                                std::make_error_code(std::errc::file_exists));
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The directory's own name, without the folder it lies in.
    std::string Name() const { return path_.filename().string(); }
    // `name` inside the directory, spelt as the host spells paths.
    std::string Path(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace tolve::testing
