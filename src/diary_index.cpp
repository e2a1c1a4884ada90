/*
 * Creates the diary's index on a connection of its own, which IndexBuild runs on a thread it
 * starts and joins. While the engine waits for a lock or executes, it calls back into the two
 * small functions here, so one atomic flag can end either. The result is written before the
 * release store to done_, and Result() joins the thread before giving it out.
 */
#include "diary_index.h"

#include "diary.h"

namespace zorvik {

namespace {

struct Waiting {
    std::chrono::steady_clock::time_point until;
    const std::atomic<bool>* cancel;
};

// Another connection's lock: the diary's own connection lets go of its reads while the build
// runs, and another program's lock is waited for a while, then left to the next start.
int wait_for_lock(void* context, int) {
    auto* waiting = static_cast<Waiting*>(context);
    if (waiting->cancel->load() || std::chrono::steady_clock::now() >= waiting->until) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return 1;
}

// A non-zero return interrupts the running statement, and build_diary_index then reports Failed,
// not NotWritable.
int cancelled(void* cancel) {
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

} // namespace

IndexResult build_diary_index(const SqliteApi& api, const std::string& path,
                              std::chrono::milliseconds patience, const std::atomic<bool>& cancel) {
    auto start = std::chrono::steady_clock::now();
    IndexResult result;
    auto finish = [&](IndexOutcome outcome, std::string error) {
        result.outcome = outcome;
        result.error = std::move(error);
        result.ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        return result;
    };
    sqlite3* raw = nullptr;
    int rc = api.open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    DatabaseHandle db(api, raw);
    if (rc != SQLITE_OK)
        return finish(IndexOutcome::Failed, raw ? api.errmsg(raw) : api.errstr(rc));
    // The deadline counts from before the open, so a slow open uses up part of the patience.
    Waiting waiting{start + patience, &cancel};
    api.busy_handler(raw, wait_for_lock, &waiting);
    api.progress_handler(raw, 1000, cancelled, const_cast<std::atomic<bool>*>(&cancel));
    rc = api.exec(raw, statements::create_index, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return finish(IndexOutcome::Built, {});
    std::string error = api.errmsg(raw);
    // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 5, SQLITE_BUSY.
    int primary = rc & 0xff;
    bool not_writable = primary == SQLITE_READONLY || primary == SQLITE_BUSY ||
                        primary == SQLITE_LOCKED || primary == SQLITE_PERM;
    return finish(not_writable ? IndexOutcome::NotWritable : IndexOutcome::Failed,
                  std::move(error));
}

IndexBuild::IndexBuild(const SqliteApi& api, std::string path, std::chrono::milliseconds patience)
    : thread_([this, &api, path = std::move(path), patience] {
          result_ = build_diary_index(api, path, patience, cancel_);
          done_.store(true, std::memory_order_release);
      }) {}

IndexBuild::~IndexBuild() {
    // Set before the join, which would otherwise last as long as the build.
    cancel_.store(true);
    if (thread_.joinable()) thread_.join();
}

// Blocks until the thread has ended; later calls find it joined and return at once.
const IndexResult& IndexBuild::Result() {
    if (thread_.joinable()) thread_.join();
    return result_;
}

} // namespace zorvik
