/*
 * Finds the program's folder and its name from the link /proc/self/exe.
 */
#include "platform/exe_dir.h"

#include <climits>

#include <unistd.h>

namespace zorvik {

std::string dir_of_exe_path(const std::string& path) {
    if (path.empty() || path[0] != '/') return {};
    return path.substr(0, path.find_last_of("/\\") + 1);
}

namespace {
std::string& test_dir() {
    static std::string dir;
    return dir;
}
} // namespace

void set_exe_dir_for_tests(std::string dir) {
    test_dir() = std::move(dir);
}

std::string exe_dir() {
    if (!test_dir().empty()) return test_dir();
    char target[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", target, sizeof target);
    // readlink cuts a long path without an error, so a completely filled buffer counts as a
    // failure.
    if (n <= 0 || n == ssize_t(sizeof target)) return {};
    return dir_of_exe_path(std::string(target, std::size_t(n)));
}

std::string application_title() {
    char target[4096];
    ssize_t n = readlink("/proc/self/exe", target, sizeof target - 1);
    std::string path = n > 0 ? std::string(target, std::size_t(n)) : std::string("zorvik");
    // Without a separator npos + 1 is 0, and the whole text is the name.
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    auto dot = name.rfind('.');
    // Only the last extension goes: "a.b.c" gives "a.b", while ".c" stays whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace zorvik
