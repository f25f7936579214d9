// A fresh, empty directory under the host's folder for temporary files,
// removed with everything in it when the object ends. Its name is short:
// the channels take names of at most 79 bytes, and a test hands them paths
// inside it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/support/directory_tree.h"

namespace tolve::testing {

class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const char* prefix = "tolve") {
        static std::mt19937_64 names{std::random_device{}()};
        const std::string root = TemporaryRoot();
        // Creating the directory is the test of its name: one that exists
        // already, another process's, is never taken over.
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[48];
            std::snprintf(name, sizeof name, "%s-%08llx", prefix, static_cast<unsigned long long>(names() >> 32));
            if (MakeDirectory(JoinPath(root, name))) {
                path_ = JoinPath(root, name);
                name_ = name;
                return;
            }
        }
        std::fprintf(stderr, "no fresh temporary directory in %s\n", root.c_str());
        std::abort();
    }
    ~TemporaryDirectory() { RemoveTree(path_); }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& Path() const { return path_; }
    // The directory's own name, without the folder it lies in.
    std::string Name() const { return name_; }
    // `name` inside the directory, spelt as the host spells paths.
    std::string Path(const std::string& name) const { return JoinPath(path_, name); }

private:
    std::string path_;
    std::string name_;
};

}  // namespace tolve::testing
