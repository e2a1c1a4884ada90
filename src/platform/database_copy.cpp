#include "platform/database_copy.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/private_file.h"

namespace zorvik {

namespace {

constexpr std::string_view temporary_suffix = ".partial";
constexpr std::string_view journal_suffix = "-journal";
// A negative size counts kilobytes.
constexpr const char* small_cache = "PRAGMA cache_size = -256";
// The backup reads and writes each page once: a larger cache only costs its growth, fresh
// memory touched in the first steps.
constexpr const char* stepping_cache = "PRAGMA cache_size = 16";
StepPacer::Rule copy_pacing(int pages_per_step) {
    pages_per_step = std::max(1, pages_per_step);
    return {.step_time = std::chrono::milliseconds(3),
            .first = std::max(1, pages_per_step / 4),
            .least = std::min(16, pages_per_step),
            .most = 4 * int64_t(pages_per_step),
            .growth = 2,
            .halfway = true};
}

std::string system_error(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

bool plain_file(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int stop_when_cancelled(void* cancel) {
    return static_cast<std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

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

DatabaseCopy::DatabaseCopy(const SqliteApi& api, CopyPlan plan)
    : api_(api), plan_(std::move(plan)), pacer_(copy_pacing(plan_.pages_per_step)) {}

DatabaseCopy::~DatabaseCopy() {
    bool unfinished = state_ != State::Done;
    release();
    if (unfinished && temporary_made_) unlink(temporary_path().c_str());
}

std::string DatabaseCopy::path() const {
    return plan_.folder + "/" + plan_.name;
}

std::string DatabaseCopy::temporary_path() const {
    return path() + std::string(temporary_suffix);
}

bool DatabaseCopy::Due() const {
    // A folder that cannot be looked into is no reason to skip the copy: trying says why.
    struct stat st {};
    return lstat(path().c_str(), &st) != 0;
}

bool DatabaseCopy::Step() {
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

void DatabaseCopy::begin() {
    if (!source_) return look_at_source();
    make_destination();
}

void DatabaseCopy::look_at_source() {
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
    api_.exec(source, stepping_cache, nullptr, nullptr, nullptr);
    sqlite3_stmt* prepared = nullptr;
    // Without a table named, any table will do: an empty file holds nothing to keep.
    if (api_.prepare_v2(
            source, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND (?1 = '' OR name = ?1)",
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
}

void DatabaseCopy::make_destination() {
    struct stat st {};
    if (mkdir(plan_.folder.c_str(), private_folder_mode) != 0) {
        if (errno != EEXIST) return fail(system_error("cannot create " + plan_.folder));
        if (stat(plan_.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return fail(plan_.folder + " is not a folder");
    }
    remove_temporaries();
    std::string temporary = temporary_path();
    // Exclusive, so that the copy is private by its own creation: whatever still stands under
    // the temporary name was no file of ours to take over.
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  private_file_mode);
    if (fd < 0) return fail(system_error("cannot create " + temporary));
    close(fd);
    temporary_made_ = true;
    if (std::string problem = open_database(api_, temporary, SQLITE_OPEN_READWRITE, copy_);
        !problem.empty())
        return fail(problem);
    sqlite3* copy = copy_.get();
    // The temporary name stands in for a journal: a copy cut short is thrown away whole.
    api_.exec(copy, "PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr);
    api_.exec(copy, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    api_.exec(copy, stepping_cache, nullptr, nullptr, nullptr);
    backup_ = BackupHandle(api_, api_.backup_init(copy, "main", source_.get(), "main"));
    if (!backup_) return fail(api_.errmsg(copy));
    state_ = State::Copying;
}

void DatabaseCopy::copy() {
    auto start = std::chrono::steady_clock::now();
    int pages = int(pacer_.size());
    int rc = api_.backup_step(backup_.get(), pages);
    pacer_.pace(pages, std::chrono::steady_clock::now() - start);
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
void DatabaseCopy::finish_on_thread() {
    std::string temporary = temporary_path();
    std::string problem = check_copy(api_, temporary, cancel_);
    if (problem.empty() && cancel_) problem = "stopped";
    if (problem.empty()) {
        if (rename(temporary.c_str(), path().c_str()) != 0) {
            problem = system_error("cannot rename " + temporary);
        } else {
            renamed_ = true;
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

void DatabaseCopy::look_at_check() {
    if (!checked_) return;
    release();
    // A damaged source gives a damaged copy: it is thrown away, and the older copies stay.
    if (!check_error_.empty()) return fail(check_error_);
    state_ = State::Done;
}

void DatabaseCopy::prune() {
    std::vector<std::string> copies;
    for (std::string& name : names_in(plan_.folder))
        if (plan_.is_copy(name) && plain_file(plan_.folder + "/" + name))
            copies.push_back(std::move(name));
    std::set<std::string> kept = plan_.keep(copies);
    for (const std::string& name : copies)
        // The copy just made is never the rule's to remove.
        if (name != plan_.name && !kept.count(name)) unlink((plan_.folder + "/" + name).c_str());
    remove_temporaries();
}

void DatabaseCopy::remove_temporaries() {
    auto temporary_of_a_copy = [&](std::string_view name) {
        if (name.ends_with(journal_suffix)) name.remove_suffix(journal_suffix.size());
        if (!name.ends_with(temporary_suffix)) return false;
        name.remove_suffix(temporary_suffix.size());
        return plan_.is_copy(name);
    };
    for (const std::string& name : names_in(plan_.folder)) {
        std::string path = plan_.folder + "/" + name;
        if (temporary_of_a_copy(name) && plain_file(path)) unlink(path.c_str());
    }
}

void DatabaseCopy::fail(std::string reason) {
    error_ = std::move(reason);
    release();
    if (temporary_made_) unlink(temporary_path().c_str());
    temporary_made_ = false;
    state_ = State::Failed;
}

void DatabaseCopy::release() {
    if (checker_.joinable()) {
        if (!checked_) cancel_ = true;
        checker_.join();
        if (renamed_) temporary_made_ = false;
    }
    backup_.reset();
    copy_.reset();
    source_.reset();
}

} // namespace zorvik
