// Private by the mode given to the creating call, never by the umask (which stays the user's
// for files saved where the user chooses) nor by changing an existing file's mode.
#pragma once

#include <string>

#include <sys/types.h>

namespace zorvik {

inline constexpr mode_t private_file_mode = 0600;
inline constexpr mode_t private_folder_mode = 0700;

// So that an engine that creates files with modes of its own finds one and keeps it. Anything
// at `path`, a dangling link included, is left as it is; a failure is left for the engine's
// open to report.
bool create_private_file(const std::string& path);

} // namespace zorvik
