#pragma once

#include <string>

namespace zorvik {

// The directory of the running executable with its trailing separator, read from
// /proc/self/exe; empty when the link cannot be read, so that bare file names resolve against
// the working directory.
std::string exe_dir();

// Makes exe_dir() answer `dir` instead, so that in-process tests keep their files in a temporary
// folder; an empty text restores the real answer.
void set_exe_dir_for_tests(std::string dir);

// The part of `path` up to and including its last "/" or "\"; empty for an empty or relative path.
std::string dir_of_exe_path(const std::string& path);

// The title of message boxes and the name on standard error's lines: the executable's file name
// without its extension.
std::string application_title();

} // namespace zorvik
