// A copy of an SQLite file by the engine's online backup, checked before it takes its name,
// and the older copies pruned by the caller's rule.
#pragma once

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/sqlite_api.h"
#include "platform/step_pacer.h"

namespace zorvik {

struct CopyPlan {
    std::string source;         // the database file to copy
    std::string folder;         // where the copies lie; made when missing
    std::string name;           // the copy's file name in `folder`
    std::string required_table; // a file without this table (any, when empty) is not copied
    // Only such files are ever pruned.
    std::function<bool(std::string_view name)> is_copy;
    // Called on the copy's own thread; the copies not returned are removed.
    std::function<std::set<std::string>(const std::vector<std::string>& copies)> keep;
    // How many pages a copying step copies: the first a quarter of this, each later one as many
    // as took about 3 ms by the step before's pace, at most twice the step before's and four
    // times this.
    int pages_per_step = 128;
};

// Each Step does a bounded piece; writing the copy to the disk and the integrity check run on
// a thread. The copy is renamed from "<name>.partial" only once complete and checked, so that
// whatever stops it leaves no damaged file under a copy's name. Nothing throws: a failure ends
// the copy with its reason in error(), its temporary file removed.
class DatabaseCopy {
public:
    enum class State { Pending, Copying, Checking, Done, Skipped, Failed };

    DatabaseCopy(const SqliteApi& api, CopyPlan plan);
    ~DatabaseCopy();
    DatabaseCopy(const DatabaseCopy&) = delete;
    DatabaseCopy& operator=(const DatabaseCopy&) = delete;

    bool Due() const;
    // False once the copy has ended (Done, Skipped, Failed).
    bool Step();
    State state() const { return state_; }
    // The next step is worth trying a little later.
    bool Waiting() const { return state_ == State::Checking; }
    const std::string& error() const { return error_; }
    const CopyPlan& plan() const { return plan_; }
    std::string path() const;
    std::string temporary_path() const;

private:
    void begin();
    void look_at_source();
    void make_destination();
    void copy();
    void finish_on_thread();
    void look_at_check();
    void fail(std::string reason);
    void release();
    void prune();
    void remove_temporaries();

    const SqliteApi& api_;
    CopyPlan plan_;
    State state_ = State::Pending;
    std::string error_;
    DatabaseHandle source_;
    DatabaseHandle copy_;
    BackupHandle backup_;
    bool temporary_made_ = false;
    StepPacer pacer_; // in pages

    std::thread checker_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> checked_{false};
    bool renamed_ = false;
    std::string check_error_;
};

} // namespace zorvik
