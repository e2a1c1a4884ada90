// Daily copies of an SQLite file, made with the engine's online backup a bounded number of
// pages at a time, checked before they take their name, and pruned to the newest few.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <gtk/gtk.h>

#include "platform/gobject_ptr.h"
#include "platform/main_loop_source.h"
#include "platform/sqlite_api.h"

namespace zorvik {

struct BackupPlan {
    std::string source;         // the database file to copy
    std::string folder;         // where the copies lie; made when missing
    std::string stem;           // a copy is "<stem>-YYYY-MM-DD.db"
    std::string required_table; // a file without this table is not copied
    std::chrono::year_month_day today;
    int keep = 14;            // copies kept, by the date in their names
    int pages_per_step = 256; // the first step's; then as many as take about 3 ms
};

// "<stem>-YYYY-MM-DD.db".
std::string backup_file_name(std::string_view stem, std::chrono::year_month_day day);
// The date in the name of a copy, for a name of exactly that form with a real date.
std::optional<std::chrono::year_month_day> backup_file_date(std::string_view name,
                                                            std::string_view stem);
// Whether `name` is the temporary file of a copy being made: "<stem>-YYYY-MM-DD.db.partial",
// or a journal of one.
bool is_backup_temporary(std::string_view name, std::string_view stem);

// One day's copy. Each Step does a bounded piece of the work: looking at the source, a run of
// pages, or a look at the finishing thread: writing the copy to the disk and the integrity
// check, which reads the whole copy, run on a thread of their own with a connection of its own
// to the temporary file, which then takes its name and the older copies are pruned. The copy is
// written under a temporary name and renamed only once it is complete and checked, so that whatever
// stops it leaves no damaged file under a copy's name. Nothing throws: a failure ends the backup
// with its reason in error(), its temporary file removed.
class DailyBackup {
public:
    enum class State { Pending, Copying, Checking, Done, Skipped, Failed };

    DailyBackup(const SqliteApi& api, BackupPlan plan);
    // A copy still under way is abandoned and its temporary file removed.
    ~DailyBackup();
    DailyBackup(const DailyBackup&) = delete;
    DailyBackup& operator=(const DailyBackup&) = delete;

    // Whether today's copy is still to be made: nothing by its name exists yet.
    bool Due() const;
    // Does the next piece of work; false once the backup has ended (Done, Skipped, Failed).
    bool Step();
    State state() const { return state_; }
    const std::string& error() const { return error_; }
    std::string path() const;
    std::string temporary_path() const;

private:
    void begin();
    void copy();
    void finish_on_thread();
    void look_at_check();
    void fail(std::string reason);
    void release();
    void prune();
    void remove_temporaries();

    const SqliteApi& api_;
    BackupPlan plan_;
    State state_ = State::Pending;
    std::string error_;
    DatabaseHandle source_;
    DatabaseHandle copy_;
    BackupHandle backup_;
    bool temporary_made_ = false;
    int pages_per_step_;
    int pages_;

    // The thread that writes the copy to the disk, checks it, names it and prunes the older
    // ones, and what it hands back once `checked_`.
    std::thread checker_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> checked_{false};
    bool renamed_ = false;
    std::string check_error_;
};

// Runs a backup's steps from the main loop's idle time at low priority, so that input and
// drawing always go first; with a window, the first step waits until the window has been
// painted. `ended` is told once when the backup has ended.
class IdleBackup {
public:
    using Ended = std::function<void(const DailyBackup&)>;
    IdleBackup(std::unique_ptr<DailyBackup> backup, GtkWidget* window, Ended ended);
    ~IdleBackup();
    IdleBackup(const IdleBackup&) = delete;
    IdleBackup& operator=(const IdleBackup&) = delete;

    bool Finished() const { return finished_; }
    const DailyBackup& backup() const { return *backup_; }
    // The longest single step so far, in milliseconds: as the user waits, and of the
    // processor's time, which leaves out the time other processes had.
    double longest_step_ms() const { return longest_ms_; }
    double longest_step_cpu_ms() const { return longest_cpu_ms_; }
    int steps() const { return steps_; }

private:
    static gboolean on_any_expose(GSignalInvocationHint*, guint, const GValue* params,
                                  gpointer self);
    bool step();
    void schedule();

    std::unique_ptr<DailyBackup> backup_;
    GObjectPtr<GtkWidget> window_;
    Ended ended_;
    gulong expose_hook_ = 0;
    bool polling_ = false;
    bool finished_ = false;
    double longest_ms_ = 0;
    double longest_cpu_ms_ = 0;
    int steps_ = 0;
    MainLoopSource source_;
};

} // namespace zorvik
