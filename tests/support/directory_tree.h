// Directories for the tests over the host's own calls: the folder for
// temporary files, a directory made and removed with all it holds, the
// files below one, the current directory. The C++ library of WASI comes
// without std::filesystem, so POSIX and WASI share one implementation over
// the C library's calls, and Windows has std::filesystem's.
#pragma once

#include <string>
#include <vector>

namespace tolve::testing {

// Where temporary directories go: TMPDIR or /tmp on POSIX, the granted
// directory (the current one) on WASI, the user's folder for them on Windows.
std::string TemporaryRoot();

// `name` inside `directory`, spelt as the host spells paths.
std::string JoinPath(const std::string& directory, const std::string& name);

// Makes a directory; false when it exists already or cannot be made.
bool MakeDirectory(const std::string& path);

// Removes `path` with everything below it, giving the owner back the rights
// a test took away first; links are removed, never followed.
void RemoveTree(const std::string& path);

// The paths of the regular files in `directory`, and in the directories
// below it when `recursive`, sorted.
std::vector<std::string> RegularFilesIn(const std::string& directory, bool recursive);

std::string CurrentDirectory();
bool ChangeDirectory(const std::string& path);

}  // namespace tolve::testing
