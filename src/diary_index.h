// The diary's index on its day column, built for a diary that lacks it on a connection and a
// thread of its own, so that the window is drawn and read from while the engine builds it. The
// engine's CREATE INDEX is one step that reads the whole table: it cannot be cut into pieces for
// the main loop. Display-free.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/sqlite_api.h"

namespace zorvik {

// How a build ended.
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

// Builds the index of the diary at `path` on the calling thread, on a connection of its own
// that never creates the file. Waits for another connection's lock at most `patience`, and not
// at all once `cancel` is set (a build cut short by it is rolled back by the engine).
IndexResult build_diary_index(const SqliteApi& api, const std::string& path,
                              std::chrono::milliseconds patience, const std::atomic<bool>& cancel);

// One build on a thread of its own. Destroying it cancels the build and waits for its thread.
class IndexBuild {
public:
    IndexBuild(const SqliteApi& api, std::string path, std::chrono::milliseconds patience);
    ~IndexBuild();
    IndexBuild(const IndexBuild&) = delete;
    IndexBuild& operator=(const IndexBuild&) = delete;

    // Whether the thread has ended; Result may then be read without waiting.
    bool Done() const { return done_.load(std::memory_order_acquire); }
    // Waits for the thread's end and gives its result.
    const IndexResult& Result();

private:
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    IndexResult result_;
    std::thread thread_;
};

} // namespace zorvik
