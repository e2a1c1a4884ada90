// For a connection reading a file through once, in order (a daily copy searched for a day): the
// engine reads a page per system call, and on a 42 MB scan the calls cost more than its own
// work. Reads ahead are forgotten at every lock change and write, so a writer that keeps to the
// engine's locks is never read stale; a file in write-ahead-log mode is read without reading
// ahead. A file that shrinks reads short, and the engine reports it as damaged.
#pragma once

#include "platform/sqlite_api.h"

namespace zorvik {

// Registered on the first call, not as the default; pass the name to `open_v2`.
const char* read_ahead_vfs(const SqliteApi& api);

} // namespace zorvik
