#pragma once

#include <string>

namespace zorvik {

// The directory of the running executable with its trailing separator, read from
// /proc/self/exe; empty when the link cannot be read, so that bare file names resolve against
// the working directory.
std::string exe_dir();

// The part of `path` up to and including its last "/" or "\"; empty for an empty or relative path.
std::string dir_of_exe_path(const std::string& path);

} // namespace zorvik
