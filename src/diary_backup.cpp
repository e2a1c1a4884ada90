#include "diary_backup.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <sys/stat.h>

#include "backup_rules.h"
#include "diary.h"
#include "diary_store.h"
#include "platform/application.h"
#include "platform/date_time.h"
#include "platform/exe_dir.h"
#include "platform/first_paint.h"
#include "platform/form.h"

namespace zorvik {

namespace {

using std::chrono::year_month_day;

// The wall clock that the calendar reads too (platform/date_time).
std::time_t wall_time() {
    return std::chrono::system_clock::to_time_t(wall_clock());
}

year_month_day local_date(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return year_month_day{std::chrono::year(local.tm_year + 1900),
                          std::chrono::month(unsigned(local.tm_mon + 1)),
                          std::chrono::day(unsigned(local.tm_mday))};
}

// How long from `t` until the date is looked at again: just after the next local midnight, and
// at least once a minute, so that a clock set anew or a machine waking from sleep is noticed as
// soon.
std::chrono::milliseconds until_next_look(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    long into_day = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
    long seconds = std::clamp(86400L - into_day + 1, 1L, 60L);
    return std::chrono::seconds(seconds);
}

void tell_why_not(const DatabaseCopy& copy) {
    if (copy.state() != DatabaseCopy::State::Failed) return;
    const char* what = copy.plan().required_table.empty() ? "history" : "diary";
    std::fprintf(stderr, "%s: no backup of the %s today: %s\n", application_title().c_str(), what,
                 copy.error().c_str());
}

} // namespace

DiaryBackup::DiaryBackup() : first_paint_(std::make_unique<AfterFirstPaint>()) {}

DiaryBackup::~DiaryBackup() = default;

void DiaryBackup::look_at_diary() {
    struct stat st {};
    std::string diary = exe_dir() + database_file_name;
    diary_existed_ = stat(diary.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void DiaryBackup::start_after_first_paint(TForm& window, const DiaryStore& store) {
    // Without a diary there is nothing to copy, yet the date is still watched.
    if (store.Opened()) {
        engine_ = &store.Engine();
        diary_ = store.Path();
        std::string beside = diary_.substr(0, diary_.find_last_of('/') + 1);
        folder_ = beside + backup_folder_name;
    }
    day_ = local_date(wall_time());
    first_paint_->Start(GTK_WIDGET(window.window()), [this] {
        // A first start has just made the diary: its first copy is the next day's.
        if (diary_existed_ && engine_) make_days_copies();
        date_watch_.Timeout(until_next_look(wall_time()), [this] { return watch_the_date(); });
    });
}

bool DiaryBackup::busy() const {
    return (diary_existed_ && first_paint_->Waiting()) || job_.Running();
}

void DiaryBackup::abandon() {
    job_.Stop();
    first_paint_->Cancel();
    date_watch_.Remove();
    copies_.clear();
}

void DiaryBackup::make_days_copies() {
    day_ = local_date(wall_time());
    std::string beside = diary_.substr(0, diary_.find_last_of('/') + 1);
    std::vector<std::unique_ptr<DatabaseCopy>> copies;
    // The diary, and its history; a history file that does not exist is not copied.
    for (const char* file : {database_file_name, history_file_name}) {
        std::string source = std::string_view(file) == database_file_name ? diary_ : beside + file;
        CopyPlan plan = diary_copy_plan(file, std::move(source), folder_, day_);
        auto copy = std::make_unique<DatabaseCopy>(*engine_, std::move(plan));
        if (copy->Due()) copies.push_back(std::move(copy));
    }
    if (copies.empty()) return;
    copies_ = std::move(copies);
    current_ = 0;
    outcomes_.clear();
    job_.Start([this] { return step(); });
}

IdleJob::Next DiaryBackup::step() {
    DatabaseCopy& copy = *copies_[current_];
    if (copy.Step()) return copy.Waiting() ? IdleJob::Next::Wait : IdleJob::Next::Step;
    tell_why_not(copy);
    // A file with nothing to copy (a history not yet begun) has no outcome to tell.
    if (copy.state() != DatabaseCopy::State::Skipped)
        outcomes_.push_back({copy.path(), copy.state(), copy.error()});
    copies_[current_].reset();
    return ++current_ < copies_.size() ? IdleJob::Next::Step : IdleJob::Next::Done;
}

bool DiaryBackup::watch_the_date() {
    if (local_date(wall_time()) != day_ && !job_.Running()) {
        if (engine_)
            make_days_copies();
        else
            day_ = local_date(wall_time());
    }
    // The next look is set before the window hears of this one, which may fail.
    date_watch_.Timeout(until_next_look(wall_time()), [this] { return watch_the_date(); });
    if (OnDateLook) OnDateLook();
    return false;
}

} // namespace zorvik
