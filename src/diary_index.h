// Built on a thread of its own, so that the window is drawn and read from meanwhile: the
// engine's CREATE INDEX is one step that reads the whole table and cannot be cut for the loop.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/sqlite_api.h"

namespace zorvik {

enum class IndexOutcome {
    Built,       // the index is there now (made by this build, or found made)
    NotWritable, // a read-only file, or one that another program kept locked
    Failed,      // anything else: the diary works as before, and the next start tries again
};

struct IndexResult {
    IndexOutcome outcome = IndexOutcome::Failed;
    std::string error; // the engine's message, when not built
    double ms = 0;     // from the thread's start to its end
};

// On a connection of its own that never creates the file; waits for another's lock at most
// `patience`, and not at all once `cancel` is set.
IndexResult build_diary_index(const SqliteApi& api, const std::string& path,
                              std::chrono::milliseconds patience, const std::atomic<bool>& cancel);

// Destroying it cancels the build and waits for its thread.
class IndexBuild {
public:
    IndexBuild(const SqliteApi& api, std::string path, std::chrono::milliseconds patience);
    ~IndexBuild();
    IndexBuild(const IndexBuild&) = delete;
    IndexBuild& operator=(const IndexBuild&) = delete;

    bool Done() const { return done_.load(std::memory_order_acquire); }
    const IndexResult& Result();

private:
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    IndexResult result_;
    std::thread thread_;
};

} // namespace zorvik
