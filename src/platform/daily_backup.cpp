#include "platform/daily_backup.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <ctime>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/guarded.h"

namespace zorvik {

namespace {

using std::chrono::year_month_day;

constexpr std::string_view copy_suffix = ".db";
constexpr std::string_view temporary_suffix = ".db.partial";
constexpr std::string_view journal_suffix = ".db.partial-journal";
// The copy's own connections keep this much of the file in memory (a negative size counts
// kilobytes), released when the backup ends.
constexpr const char* small_cache = "PRAGMA cache_size = -256";
constexpr double step_budget_ms = 3;

std::string two(unsigned value) {
    return std::string(1, char('0' + value / 10 % 10)) + char('0' + value % 10);
}

std::string date_text(year_month_day day) {
    int y = int(day.year());
    std::string year = std::to_string(y);
    if (year.size() < 4) year = std::string(4 - year.size(), '0') + year;
    return year + "-" + two(unsigned(day.month())) + "-" + two(unsigned(day.day()));
}

// "YYYY-MM-DD" of a real date at the start of `text`, followed by exactly `suffix`.
std::optional<year_month_day> dated(std::string_view name, std::string_view stem,
                                    std::string_view suffix) {
    if (name.size() != stem.size() + 11 + suffix.size() || name.substr(0, stem.size()) != stem ||
        name[stem.size()] != '-' || name.substr(stem.size() + 11) != suffix)
        return std::nullopt;
    std::string_view text = name.substr(stem.size() + 1, 10);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i == 4 || i == 7 ? text[i] != '-' : (text[i] < '0' || text[i] > '9'))
            return std::nullopt;
    auto number = [&](std::size_t at, std::size_t n) {
        int value = 0;
        for (std::size_t i = at; i < at + n; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    year_month_day day{std::chrono::year(number(0, 4)), std::chrono::month(unsigned(number(5, 2))),
                       std::chrono::day(unsigned(number(8, 2)))};
    if (!day.ok()) return std::nullopt;
    return day;
}

std::string system_error(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The names in `folder`; empty when it cannot be read.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

// Whether `path` is a file that may be ours: a plain file, never a folder or a link.
bool plain_file(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int stop_when_cancelled(void* cancel) {
    return static_cast<std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

// Opens `path` into `db`; the engine's reason when it cannot.
std::string open_database(const SqliteApi& api, const std::string& path, int flags,
                          DatabaseHandle& db) {
    sqlite3* opened = nullptr;
    int rc = api.open_v2(path.c_str(), &opened, flags, nullptr);
    db = DatabaseHandle(api, opened);
    if (rc == SQLITE_OK) return {};
    std::string problem = opened ? api.errmsg(opened) : api.errstr(rc);
    db.reset();
    return problem;
}

// Writes the copy to the disk and runs the engine's quick check on it; empty when it passes.
std::string check_copy(const SqliteApi& api, const std::string& path, std::atomic<bool>& cancel) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return system_error("cannot open " + path);
    bool synced = fdatasync(fd) == 0;
    std::string sync_error = synced ? std::string() : system_error("cannot write " + path);
    close(fd);
    if (!synced) return sync_error;

    DatabaseHandle db;
    if (std::string problem = open_database(api, path, SQLITE_OPEN_READONLY, db); !problem.empty())
        return problem;
    api.exec(db.get(), small_cache, nullptr, nullptr, nullptr);
    api.progress_handler(db.get(), 10000, stop_when_cancelled, &cancel);
    sqlite3_stmt* prepared = nullptr;
    if (api.prepare_v2(db.get(), "PRAGMA quick_check", -1, &prepared, nullptr) != SQLITE_OK)
        return api.errmsg(db.get());
    StatementHandle stmt(api, prepared);
    std::vector<std::string> answers;
    int rc;
    while ((rc = api.step(stmt.get())) == SQLITE_ROW) {
        auto* text = reinterpret_cast<const char*>(api.column_text(stmt.get(), 0));
        answers.emplace_back(text ? text : "");
    }
    if (rc != SQLITE_DONE) return api.errmsg(db.get());
    if (answers != std::vector<std::string>{"ok"})
        return "the copy fails the integrity check: " +
               (answers.empty() ? std::string("no answer") : answers.front());
    return {};
}

} // namespace

std::string backup_file_name(std::string_view stem, year_month_day day) {
    return std::string(stem) + "-" + date_text(day) + std::string(copy_suffix);
}

std::optional<year_month_day> backup_file_date(std::string_view name, std::string_view stem) {
    return dated(name, stem, copy_suffix);
}

bool is_backup_temporary(std::string_view name, std::string_view stem) {
    return dated(name, stem, temporary_suffix) || dated(name, stem, journal_suffix);
}

DailyBackup::DailyBackup(const SqliteApi& api, BackupPlan plan)
    : api_(api), plan_(std::move(plan)), pages_per_step_(std::max(1, plan_.pages_per_step)),
      pages_(pages_per_step_) {}

DailyBackup::~DailyBackup() {
    bool unfinished = state_ != State::Done;
    release();
    if (unfinished && temporary_made_) unlink(temporary_path().c_str());
}

std::string DailyBackup::path() const {
    return plan_.folder + "/" + backup_file_name(plan_.stem, plan_.today);
}

std::string DailyBackup::temporary_path() const {
    return path() + ".partial";
}

bool DailyBackup::Due() const {
    // A folder that cannot be looked into is no reason to skip the copy: trying says why.
    struct stat st {};
    return lstat(path().c_str(), &st) != 0;
}

bool DailyBackup::Step() {
    switch (state_) {
    case State::Pending:
        begin();
        break;
    case State::Copying:
        copy();
        break;
    case State::Checking:
        look_at_check();
        break;
    case State::Done:
    case State::Skipped:
    case State::Failed:
        break;
    }
    return state_ == State::Pending || state_ == State::Copying || state_ == State::Checking;
}

void DailyBackup::begin() {
    struct stat st {};
    // A first start has no diary yet; a copy already made today is not made again. Only a
    // plain file is read: opening a named pipe for reading would wait for a writer.
    if (!Due() || stat(plan_.source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        state_ = State::Skipped;
        return;
    }
    // Read-only, apart from the program's own connection, so that a write pending there never
    // holds the copy up, and the copy never holds a lock between its steps.
    if (std::string problem = open_database(api_, plan_.source, SQLITE_OPEN_READONLY, source_);
        !problem.empty())
        return fail(problem);
    sqlite3* source = source_.get();
    api_.exec(source, small_cache, nullptr, nullptr, nullptr);
    sqlite3_stmt* prepared = nullptr;
    if (api_.prepare_v2(source, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1",
                        -1, &prepared, nullptr) != SQLITE_OK)
        return fail(api_.errmsg(source));
    int rc;
    {
        StatementHandle stmt(api_, prepared);
        api_.bind_text64(stmt.get(), 1, plan_.required_table.data(), plan_.required_table.size(),
                         SQLITE_TRANSIENT, SQLITE_UTF8);
        rc = api_.step(stmt.get());
    }
    if (rc == SQLITE_DONE) {
        release();
        state_ = State::Skipped;
        return;
    }
    if (rc != SQLITE_ROW) return fail(api_.errmsg(source));

    if (mkdir(plan_.folder.c_str(), 0755) != 0) {
        if (errno != EEXIST) return fail(system_error("cannot create " + plan_.folder));
        if (stat(plan_.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return fail(plan_.folder + " is not a folder");
    }
    remove_temporaries();
    // Made by hand first, for the system's own reason when it cannot be.
    std::string temporary = temporary_path();
    int fd = open(temporary.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return fail(system_error("cannot create " + temporary));
    close(fd);
    temporary_made_ = true;
    if (std::string problem = open_database(api_, temporary, SQLITE_OPEN_READWRITE, copy_);
        !problem.empty())
        return fail(problem);
    sqlite3* copy = copy_.get();
    // The temporary name stands in for a journal: a copy cut short is thrown away whole. The
    // check's thread writes the file to the disk once, instead of the engine on each commit.
    api_.exec(copy, "PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr);
    api_.exec(copy, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    api_.exec(copy, small_cache, nullptr, nullptr, nullptr);
    backup_ = BackupHandle(api_, api_.backup_init(copy, "main", source, "main"));
    if (!backup_) return fail(api_.errmsg(copy));
    state_ = State::Copying;
}

void DailyBackup::copy() {
    auto start = std::chrono::steady_clock::now();
    int rc = api_.backup_step(backup_.get(), pages_);
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    // Steps of about the same time whatever the disk and the machine's load, so that input
    // waits for no step longer than that: the next step's pages from this one's pace.
    if (took.count() > 0) {
        double fitting = pages_ * step_budget_ms / took.count();
        int fewest = std::min(16, pages_per_step_), most = 4 * pages_per_step_;
        pages_ = std::clamp(int((pages_ + fitting) / 2), fewest, most);
    }
    // The program's own connection is writing: the next step tries again.
    if (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return;
    if (rc != SQLITE_DONE) return fail(api_.errstr(rc));
    rc = api_.backup_finish(backup_.release());
    if (rc != SQLITE_OK) return fail(api_.errstr(rc));
    if (api_.close_v2(copy_.release()) != SQLITE_OK)
        return fail("cannot close " + temporary_path());
    source_.reset();
    try {
        checker_ = std::thread([this] { finish_on_thread(); });
    } catch (const std::system_error& e) {
        return fail(std::string("cannot start the check: ") + e.what());
    }
    state_ = State::Checking;
}

// Writing the whole copy to the disk and reading it back for the check take far longer than
// a step may, and touch nothing but the copies' folder.
void DailyBackup::finish_on_thread() {
    std::string temporary = temporary_path();
    std::string problem = check_copy(api_, temporary, cancel_);
    if (problem.empty() && cancel_) problem = "stopped";
    if (problem.empty()) {
        if (rename(temporary.c_str(), path().c_str()) != 0) {
            problem = system_error("cannot rename " + temporary);
        } else {
            renamed_ = true;
            // The new name on the disk as well as the data.
            int dir = open(plan_.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                fsync(dir);
                close(dir);
            }
            prune();
        }
    }
    check_error_ = std::move(problem);
    checked_ = true;
}

void DailyBackup::look_at_check() {
    if (!checked_) return;
    release();
    // A damaged source gives a damaged copy: it is thrown away, and the older copies stay.
    if (!check_error_.empty()) return fail(check_error_);
    state_ = State::Done;
}

void DailyBackup::prune() {
    std::vector<std::pair<year_month_day, std::string>> copies;
    for (const std::string& name : names_in(plan_.folder))
        if (auto day = backup_file_date(name, plan_.stem);
            day && *day != plan_.today && plain_file(plan_.folder + "/" + name))
            copies.emplace_back(*day, name);
    std::sort(copies.begin(), copies.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    // Today's copy and the newest others, up to the number kept.
    for (std::size_t i = std::size_t(std::max(plan_.keep - 1, 0)); i < copies.size(); ++i)
        unlink((plan_.folder + "/" + copies[i].second).c_str());
    remove_temporaries();
}

void DailyBackup::remove_temporaries() {
    for (const std::string& name : names_in(plan_.folder)) {
        std::string path = plan_.folder + "/" + name;
        if (is_backup_temporary(name, plan_.stem) && plain_file(path)) unlink(path.c_str());
    }
}

void DailyBackup::fail(std::string reason) {
    error_ = std::move(reason);
    release();
    if (temporary_made_) unlink(temporary_path().c_str());
    temporary_made_ = false;
    state_ = State::Failed;
}

void DailyBackup::release() {
    if (checker_.joinable()) {
        if (!checked_) cancel_ = true;
        checker_.join();
        if (renamed_) temporary_made_ = false;
    }
    backup_.reset();
    copy_.reset();
    source_.reset();
}

// --- from the main loop -------------------------------------------------------------------

namespace {

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace

IdleBackup::IdleBackup(std::unique_ptr<DailyBackup> backup, GtkWidget* window, Ended ended)
    : backup_(std::move(backup)), window_(GObjectPtr<GtkWidget>::ref(window)),
      ended_(std::move(ended)) {
    GdkWindow* shown = window ? gtk_widget_get_window(window) : nullptr;
    // Already on the screen: the step, at a lower priority than drawing, follows its paint.
    if (!window || (shown && gdk_window_is_viewable(shown))) {
        schedule();
        return;
    }
    // Any widget of the window painted: the window is on the screen, and the step, at a lower
    // priority than drawing, comes after that paint.
    guint expose = g_signal_lookup("expose-event", GTK_TYPE_WIDGET);
    expose_hook_ = g_signal_add_emission_hook(expose, 0, on_any_expose, this, nullptr);
}

IdleBackup::~IdleBackup() {
    if (expose_hook_)
        g_signal_remove_emission_hook(g_signal_lookup("expose-event", GTK_TYPE_WIDGET),
                                      expose_hook_);
}

gboolean IdleBackup::on_any_expose(GSignalInvocationHint*, guint, const GValue* params,
                                   gpointer data) {
    auto* self = static_cast<IdleBackup*>(data);
    auto* widget = GTK_WIDGET(g_value_get_object(&params[0]));
    if (gtk_widget_get_toplevel(widget) != self->window_.get()) return TRUE;
    self->expose_hook_ = 0;
    self->schedule();
    return FALSE;
}

void IdleBackup::schedule() {
    if (polling_)
        // The check runs on its own thread: look now and then, without keeping the loop busy.
        source_.Timeout(
            std::chrono::milliseconds(20), [this] { return step(); }, G_PRIORITY_LOW);
    else
        source_.Idle([this] { return step(); }, G_PRIORITY_LOW);
}

bool IdleBackup::step() {
    auto start = std::chrono::steady_clock::now();
    double cpu_start = thread_cpu_ms();
    bool more = backup_->Step();
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    longest_ms_ = std::max(longest_ms_, took.count());
    longest_cpu_ms_ = std::max(longest_cpu_ms_, thread_cpu_ms() - cpu_start);
    ++steps_;
    bool polling = backup_->state() == DailyBackup::State::Checking;
    if (more && polling == polling_) return true;
    polling_ = polling;
    if (more) {
        schedule();
    } else {
        finished_ = true;
        if (ended_) ended_(*backup_);
    }
    return false;
}

} // namespace zorvik
