// A way for the engine to reach database files that suits a connection reading a file through
// once, in order (a daily copy searched for a day): the engine's own file access, except that a
// run of reads in order is served from larger reads ahead of it. The engine reads a page per
// system call, and on a scan of a 42 MB file the calls cost more than the engine's own work;
// read 32 pages at a time, they cost a small part of it.
//
// Reads out of order are passed on as they come. What is read ahead is forgotten whenever the
// engine takes or lets go of a lock and at any write, so a file changed by a writer that keeps
// to the engine's locks is never read stale; a file in write-ahead-log mode is read as the
// engine reads it, without reading ahead. A file that shrinks under the reader reads short, as
// it would without this: the engine reports it as damaged.
#pragma once

#include "platform/sqlite_api.h"

namespace zorvik {

// The name of the way, registered with `api`'s engine on the first call (not as its default);
// a connection opens with it by giving the name to `open_v2`.
const char* read_ahead_vfs(const SqliteApi& api);

} // namespace zorvik
