// When the diary's daily copies are made: once the main window has drawn and again when the
// local date changes. The names and which are kept are backup_rules'; the copying is
// platform/database_copy's.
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

    // A first start, which creates the diary, makes no copy of the empty file on that day.
    void look_at_diary();
    // A failure never reaches the user's screen: the diary works as before, and one line on
    // standard error says why there is no copy.
    void start_after_first_paint(TForm& window, const DiaryStore& store);

    struct Outcome {
        std::string path;
        DatabaseCopy::State state;
        std::string error;
    };
    bool busy() const;
    // In the order made; a file that had nothing to copy is left out.
    const std::vector<Outcome>& outcomes() const { return outcomes_; }
    void abandon();

    // Just after each local midnight, and at least once a minute: the main window follows the date
    // from here.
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
