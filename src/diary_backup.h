// The diary's daily copies: what they are called, which are kept and when they are made. Each
// day that the program runs, the diary and its history file are copied into "backups" beside
// the program, once the main window has drawn and again when the local date changes while it
// runs. The copying itself is platform/database_copy's.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/database_copy.h"
#include "platform/idle_job.h"
#include "platform/main_loop_source.h"

namespace zorvik {

class AfterFirstPaint;
class DiaryStore;
class TForm;

// The name of `file`'s copy of `day`: "Vekta.db" gives "Vekta-2026-12-16.db".
std::string backup_file_name(std::string_view file, std::chrono::year_month_day day);
// The date in the name of a copy of `file`, for a name of exactly that form with a real date.
std::optional<std::chrono::year_month_day> backup_file_date(std::string_view name,
                                                            std::string_view file);
// Of the names of copies of `file`, those kept on `today`: the 14 newest, and besides them the
// oldest copy of each of the 12 calendar months before today's. Names of other forms are never
// in it.
std::set<std::string> kept_backups(const std::vector<std::string>& names, std::string_view file,
                                   std::chrono::year_month_day today);

// The plan of the copy of `file` (the diary's or its history's name, from diary.h) at `source`
// into `folder` on `today`, named and kept by the rules above.
CopyPlan diary_copy_plan(std::string_view file, std::string source, std::string folder,
                         std::chrono::year_month_day today);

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
