// When the diary's daily copies are made. Each day that the program runs, the diary and its
// history file are copied into "backups" beside the program, once the main window has drawn and
// again when the local date changes while it runs. The look at the date that these copies wait
// for is the program's one: the main window hears of each. What the copies are called and which are
// kept is backup_rules'; the copying itself is platform/database_copy's.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/database_copy.h"
#include "platform/idle_job.h"
#include "platform/main_loop_source.h"

namespace zorvik {

class AfterFirstPaint;
class DiaryStore;
class TForm;

class DiaryBackup {
public:
    DiaryBackup();
    ~DiaryBackup();
    DiaryBackup(const DiaryBackup&) = delete;
    DiaryBackup& operator=(const DiaryBackup&) = delete;

    // Looks at the diary before the main window opens it: a first start, which creates the
    // diary, makes no copy of the empty file on that day.
    void look_at_diary();
    // When the main window's creation opened `store`, the day's copies are made after the
    // window's first paint, and a day's copies at each change of the local date after that. A
    // failure never reaches the user's screen: the diary works as before, and one line on
    // standard error says why there is no copy.
    void start_after_first_paint(TForm& window, const DiaryStore& store);

    // How a copy of one file ended.
    struct Outcome {
        std::string path;
        DatabaseCopy::State state;
        std::string error;
    };
    // Whether a day's copies are still to be made or under way.
    bool Busy() const;
    // How the copies of the last day that had any to make ended, in the order made; a file that
    // had nothing to copy is left out.
    const std::vector<Outcome>& outcomes() const { return outcomes_; }
    // Stops the copies under way, removing their temporary files, and makes no more in this run.
    void Abandon();

    // After each look at the local date (just after each local midnight, and at least once a
    // minute), once the day's copies have started: the main window follows the date from here.
    std::function<void()> OnDateLook;

private:
    void make_days_copies();
    IdleJob::Next step();
    bool watch_the_date();

    const SqliteApi* engine_ = nullptr;
    std::string diary_;
    std::string folder_;
    bool diary_existed_ = false;
    std::chrono::year_month_day day_{};
    std::vector<std::unique_ptr<DatabaseCopy>> copies_;
    std::size_t current_ = 0;
    std::vector<Outcome> outcomes_;
    std::unique_ptr<AfterFirstPaint> first_paint_;
    IdleJob job_;
    MainLoopSource date_watch_;
};

} // namespace zorvik
