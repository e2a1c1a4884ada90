// Files that the program makes for its user alone. A file is made private by its own creation,
// with the mode given to the system call that creates it, never by the process's umask (which
// stays the user's for the files saved where the user chooses) nor by changing the mode of a
// file that exists: an older file keeps whatever mode its owner gave it.
#pragma once

#include <string>

#include <sys/types.h>

namespace zorvik {

// The mode of every file and folder that the program creates beside itself.
inline constexpr mode_t private_file_mode = 0600;
inline constexpr mode_t private_folder_mode = 0700;

// Creates `path` as an empty file of private_file_mode when nothing is there yet, so that an
// engine that creates files with modes of its own finds one and keeps it. Anything at `path`,
// a dangling link included, is left as it is; whatever keeps the file from being made is left
// for the engine's own open to report. Returns whether it made the file.
bool create_private_file(const std::string& path);

} // namespace zorvik
