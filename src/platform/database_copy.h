// A copy of an SQLite database file, made with the engine's online backup a bounded number of
// pages at a time, checked before it takes its name, and the older copies pruned to those that
// the caller's rule keeps. What the copies are called and which are kept is the caller's: this
// is only the mechanism.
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
    // Whether a file name in `folder` is one of these copies: only such files are ever pruned.
    std::function<bool(std::string_view name)> is_copy;
    // Of the copies' names (the new copy's among them), those to keep; the rest are removed.
    // Called on the copy's own thread.
    std::function<std::set<std::string>(const std::vector<std::string>& copies)> keep;
    // How many pages a copying step copies: the first a quarter of this, each later one as many
    // as took about 3 ms by the step before's pace, at most twice the step before's and four
    // times this.
    int pages_per_step = 128;
};

// One copy. Each Step does a bounded piece of the work: looking at the source, a run of pages, or
// a look at the finishing thread: writing the copy to the disk and the integrity check, which
// reads the whole copy, run on a thread of their own with a connection of its own to the
// temporary file, which then takes its name and the older copies are pruned. The copy is written
// under a temporary name ("<name>.partial") and renamed only once it is complete and checked, so
// that whatever stops it leaves no damaged file under a copy's name. Nothing throws: a failure
// ends the copy with its reason in error(), its temporary file removed.
class DatabaseCopy {
public:
    enum class State { Pending, Copying, Checking, Done, Skipped, Failed };

    DatabaseCopy(const SqliteApi& api, CopyPlan plan);
    // A copy still under way is abandoned and its temporary file removed.
    ~DatabaseCopy();
    DatabaseCopy(const DatabaseCopy&) = delete;
    DatabaseCopy& operator=(const DatabaseCopy&) = delete;

    // Whether the copy is still to be made: nothing by its name exists yet.
    bool Due() const;
    // Does the next piece of work; false once the copy has ended (Done, Skipped, Failed).
    bool Step();
    State state() const { return state_; }
    // Whether the copy waits for its thread: the next step is worth trying a little later.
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

    // The thread that writes the copy to the disk, checks it, names it and prunes the older
    // ones, and what it hands back once `checked_`.
    std::thread checker_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> checked_{false};
    bool renamed_ = false;
    std::string check_error_;
};

} // namespace zorvik
