#include "diary_backup.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <sys/stat.h>

#include "diary.h"
#include "diary_store.h"
#include "platform/application.h"
#include "platform/exe_dir.h"
#include "platform/first_paint.h"
#include "platform/form.h"

namespace zorvik {

namespace {

using std::chrono::year_month_day;

constexpr std::size_t newest_kept = 14;
constexpr int months_kept = 12;
constexpr std::string_view database_suffix = ".db";

// "Vekta.db" gives "Vekta".
std::string_view stem_of(std::string_view file) {
    if (file.ends_with(database_suffix)) file.remove_suffix(database_suffix.size());
    return file;
}

std::string two(unsigned value) {
    return std::string(1, char('0' + value / 10 % 10)) + char('0' + value % 10);
}

std::string date_text(year_month_day day) {
    std::string year = std::to_string(int(day.year()));
    if (year.size() < 4) year = std::string(4 - year.size(), '0') + year;
    return year + "-" + two(unsigned(day.month())) + "-" + two(unsigned(day.day()));
}

// The local date now, as the calendar shows it.
year_month_day today() {
    DateParts parts = decode_date(now());
    return year_month_day{std::chrono::year(parts.year), std::chrono::month(unsigned(parts.month)),
                          std::chrono::day(unsigned(parts.day))};
}

// How long until the date is looked at again: just after the next local midnight, and at least
// once a minute, so that a clock set anew or a machine waking from sleep is noticed as soon.
std::chrono::milliseconds until_next_look() {
    std::time_t t = std::time(nullptr);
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

std::string backup_file_name(std::string_view file, year_month_day day) {
    return std::string(stem_of(file)) + "-" + date_text(day) + std::string(database_suffix);
}

std::optional<year_month_day> backup_file_date(std::string_view name, std::string_view file) {
    std::string_view stem = stem_of(file);
    if (name.size() != stem.size() + 11 + database_suffix.size() || !name.starts_with(stem) ||
        name[stem.size()] != '-' || !name.ends_with(database_suffix))
        return std::nullopt;
    std::string_view text = name.substr(stem.size() + 1, 10);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i == 4 || i == 7 ? text[i] != '-' : (text[i] < '0' || text[i] > '9'))
            return std::nullopt;
    auto number = [&](std::size_t at, std::size_t n) {
        unsigned value = 0;
        for (std::size_t i = at; i < at + n; ++i)
            value = value * 10 + unsigned(text[i] - '0');
        return value;
    };
    year_month_day day{std::chrono::year(int(number(0, 4))), std::chrono::month(number(5, 2)),
                       std::chrono::day(number(8, 2))};
    if (!day.ok()) return std::nullopt;
    return day;
}

std::set<std::string> kept_backups(const std::vector<std::string>& names, std::string_view file,
                                   year_month_day today) {
    std::vector<std::pair<year_month_day, std::string>> copies;
    for (const std::string& name : names)
        if (auto day = backup_file_date(name, file)) copies.emplace_back(*day, name);
    std::sort(copies.begin(), copies.end(), std::greater<>());
    std::set<std::string> kept;
    for (std::size_t i = 0; i < std::min(newest_kept, copies.size()); ++i)
        kept.insert(copies[i].second);
    // Newest first: the last copy seen of a month is its oldest.
    using std::chrono::months;
    std::chrono::year_month current{today.year(), today.month()};
    for (int back = 1; back <= months_kept; ++back) {
        std::chrono::year_month month = current - months(back);
        const std::string* oldest = nullptr;
        for (const auto& [day, name] : copies)
            if (day.year() == month.year() && day.month() == month.month()) oldest = &name;
        if (oldest) kept.insert(*oldest);
    }
    return kept;
}

CopyPlan diary_copy_plan(std::string_view file, std::string source, std::string folder,
                         year_month_day today) {
    std::string name(file);
    return {
        .source = std::move(source),
        .folder = std::move(folder),
        .name = backup_file_name(name, today),
        // The history's table is its own: any table shows that it holds something.
        .required_table = name == database_file_name ? diary_table_name : "",
        .is_copy =
            [name](std::string_view other) { return backup_file_date(other, name).has_value(); },
        .keep =
            [name, today](const std::vector<std::string>& names) {
                return kept_backups(names, name, today);
            },
    };
}

DiaryBackup::DiaryBackup() : first_paint_(std::make_unique<AfterFirstPaint>()) {}

DiaryBackup::~DiaryBackup() = default;

void DiaryBackup::look_at_diary() {
    struct stat st {};
    std::string diary = exe_dir() + database_file_name;
    diary_existed_ = stat(diary.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void DiaryBackup::start_after_first_paint(TForm& window, const DiaryStore& store) {
    if (!store.Opened()) return;
    engine_ = &store.Engine();
    diary_ = store.Path();
    std::string beside = diary_.substr(0, diary_.find_last_of('/') + 1);
    folder_ = beside + backup_folder_name;
    day_ = today();
    first_paint_->Start(GTK_WIDGET(window.window()), [this] {
        // A first start has just made the diary: its first copy is the next day's.
        if (diary_existed_) make_days_copies();
        date_watch_.Timeout(until_next_look(), [this] { return watch_the_date(); });
    });
}

bool DiaryBackup::Busy() const {
    return (diary_existed_ && first_paint_->Waiting()) || job_.Running();
}

void DiaryBackup::make_days_copies() {
    day_ = today();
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
    if (today() != day_ && !job_.Running()) make_days_copies();
    date_watch_.Timeout(until_next_look(), [this] { return watch_the_date(); });
    return false;
}

} // namespace zorvik
