// The diary's file as the engine sees it from outside the program: whether any connection holds
// it, and the program's own connection as the engine hands it over when it opens, so that tests
// need no component of the program's store.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace zorvik::test {

// The connections that the tests open themselves, which are never the program's.
class TestsOwn {
public:
    explicit TestsOwn(sqlite3* db) : db_(db) {
        std::lock_guard lock(mutex());
        all().push_back(db_);
    }
    ~TestsOwn() {
        std::lock_guard lock(mutex());
        std::erase(all(), db_);
    }
    TestsOwn(const TestsOwn&) = delete;
    TestsOwn& operator=(const TestsOwn&) = delete;
    static bool holds(sqlite3* db) {
        std::lock_guard lock(mutex());
        return std::find(all().begin(), all().end(), db) != all().end();
    }

private:
    static std::vector<sqlite3*>& all() {
        static std::vector<sqlite3*> connections;
        return connections;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    sqlite3* db_;
};

// Whether no connection holds `path`: neither a read nor a pending write of another connection
// keeps this one from taking the file whole.
inline bool file_is_free(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
    TestsOwn own(db);
    bool free = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (free) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return free;
}

// The program's own connection to the diary at `path`, as the engine hands each new connection to
// its extensions while this lives: the newest one still open that the tests did not open. For the
// settings that only a connection of its own has (a page limit), which no other can give it, and
// for the engine's word on its transaction. `at_open` runs on every connection to the path as it
// opens, before its first statement. One at a time.
class ProgramConnection {
public:
    explicit ProgramConnection(const std::string& path, std::string at_open = "")
        : path_(canonical(path)), at_open_(std::move(at_open)) {
        std::lock_guard lock(mutex_);
        if (current_) throw std::logic_error("one program connection at a time");
        current_ = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&opened));
    }
    ~ProgramConnection() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&opened));
        std::vector<sqlite3*> open;
        {
            std::lock_guard lock(mutex_);
            current_ = nullptr;
            for (const auto& seen : seen_)
                open.push_back(seen->db);
        }
        // Dropping the marks of the connections still open tells this nothing any more.
        for (sqlite3* db : open)
            sqlite3_create_function_v2(db, mark_name, 0, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
    }
    ProgramConnection(const ProgramConnection&) = delete;
    ProgramConnection& operator=(const ProgramConnection&) = delete;

    // Runs `sql` on the program's connection.
    void exec(const std::string& sql) const {
        sqlite3* db = program();
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    // The bytes of the pages that it holds in its cache.
    int cache_bytes() const {
        int used = 0, highest = 0;
        sqlite3_db_status(program(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
        return used;
    }
    // Whether a transaction is open on it, the engine's own word; none is while it is closed.
    bool in_transaction() const {
        sqlite3* db = program(false);
        return db && sqlite3_get_autocommit(db) == 0;
    }

private:
    struct Seen {
        ProgramConnection* self;
        sqlite3* db;
    };

    sqlite3* program(bool required = true) const {
        std::lock_guard lock(mutex_);
        for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
            if (!TestsOwn::holds((*it)->db)) return (*it)->db;
        if (!required) return nullptr;
        throw std::logic_error("the program has no connection open on " + path_);
    }
    static int opened(sqlite3* db, char** error, const sqlite3_api_routines*) {
        ProgramConnection* self = nullptr;
        Seen* seen = nullptr;
        {
            std::lock_guard lock(mutex_);
            self = current_;
            const char* file = sqlite3_db_filename(db, "main");
            if (!self || !file || !*file || canonical(file) != self->path_) return SQLITE_OK;
            seen = self->seen_.emplace_back(std::make_unique<Seen>(Seen{self, db})).get();
        }
        // The engine drops a connection's functions as it closes it: that says it has gone.
        sqlite3_create_function_v2(db, mark_name, 0, SQLITE_UTF8, seen, &never_called, nullptr,
                                   nullptr, &closed);
        if (self->at_open_.empty()) return SQLITE_OK;
        return sqlite3_exec(db, self->at_open_.c_str(), nullptr, nullptr, error);
    }
    static void never_called(sqlite3_context*, int, sqlite3_value**) {}
    static void closed(void* seen) {
        std::lock_guard lock(mutex_);
        auto* gone = static_cast<Seen*>(seen);
        std::erase_if(gone->self->seen_, [&](const auto& s) { return s.get() == gone; });
    }
    static std::string canonical(const std::string& path) {
        std::error_code ignored;
        return std::filesystem::weakly_canonical(path, ignored).string();
    }

    std::string path_;
    std::string at_open_;
    std::vector<std::unique_ptr<Seen>> seen_;
    static inline ProgramConnection* current_ = nullptr;
    static inline std::mutex mutex_;
    static constexpr const char* mark_name = "zorvik_test_connection";
};

} // namespace zorvik::test
