#include "diary_backup.h"

#include <cstdio>

#include <sys/stat.h>

#include "diary.h"
#include "platform/application.h"
#include "platform/date_time.h"
#include "platform/exe_dir.h"
#include "platform/sqlite_api.h"
#include "diary_store.h"
#include "platform/form.h"

namespace zorvik {

namespace {

std::string diary_path() {
    return exe_dir() + database_file_name;
}

void tell_why_not(const DailyBackup& backup) {
    if (backup.state() != DailyBackup::State::Failed) return;
    std::fprintf(stderr, "%s: no backup of the diary today: %s\n", application_title().c_str(),
                 backup.error().c_str());
}

} // namespace

void DiaryBackup::look_at_diary() {
    struct stat st {};
    diary_existed_ = stat(diary_path().c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void DiaryBackup::start_after_first_paint(TForm& window, const DiaryStore& store) {
    if (!diary_existed_ || !store.Opened()) return;
    DateParts today = decode_date(now());
    BackupPlan plan{
        .source = store.Path(),
        .folder = exe_dir() + "backups",
        .stem = "Vekta",
        .required_table = "MyDb",
        .today = std::chrono::year_month_day{std::chrono::year(today.year),
                                             std::chrono::month(unsigned(today.month)),
                                             std::chrono::day(unsigned(today.day))},
    };
    auto backup = std::make_unique<DailyBackup>(store.Engine(), std::move(plan));
    if (!backup->Due()) return;
    running_ =
        std::make_unique<IdleBackup>(std::move(backup), GTK_WIDGET(window.window()), tell_why_not);
}

} // namespace zorvik
