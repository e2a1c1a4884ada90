/*
 * Reads the SQLite files from outside the program, runs child processes over pipes and makes
 * random diary texts from a seed. The readers open a Connection for each call and return copies,
 * so no handle outlives them. A Process is spawned by its constructor, talked to through buffered
 * line reads with deadlines, and reaped once, by wait or by the destructor; `waited_` records
 * which has happened. Failures of the system or of SQLite mostly surface as std::runtime_error.
 */
#include "rel_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zorvik::rel {

namespace {

// Opened without SQLITE_OPEN_CREATE, so a missing file throws instead of appearing as an empty
// database.
struct Connection {
    sqlite3* db = nullptr;
    explicit Connection(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails. The message is copied
            // before the close, and the close is needed here because a throwing constructor never
            // reaches the destructor.
            std::string message = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw std::runtime_error("cannot open " + path + ": " + message);
        }
    }
    ~Connection() { sqlite3_close(db); }

    // Runs one statement and copies the first `columns` values of each row; `columns` must not
    // exceed what the statement selects.
    std::vector<std::vector<std::string>> query(const char* sql, int columns) const {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + sql);
        std::vector<std::vector<std::string>> rows;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            auto& row = rows.emplace_back();
            for (int i = 0; i < columns; ++i) {
                auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
                // The pointer is null for NULL and for a zero-length blob; both become an empty
                // string. The explicit length keeps embedded zero bytes.
                row.emplace_back(p ? p : "", std::size_t(sqlite3_column_bytes(stmt, i)));
            }
        }
        // Copied before sqlite3_finalize, which can change the connection's error.
        std::string message = sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) throw std::runtime_error(message + " in " + sql);
        return rows;
    }
};

// Close-on-exec keeps the original descriptors out of the child, which gets only the copies dup2
// makes. Otherwise it would hold the write end of its own input and never see it end.
int make_pipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::strerror(errno));
    return 0;
}

} // namespace

std::vector<Row> stored_rows(const std::string& path) {
    std::vector<Row> rows;
    for (auto& r : Connection(path).query("SELECT date, diary FROM MyDb ORDER BY ID", 2))
        rows.push_back({std::move(r[0]), std::move(r[1])});
    return rows;
}

std::vector<Row> stored_history(const std::string& path) {
    std::vector<Row> rows;
    // Checked first because opening a missing file would throw; likewise the table below, whose
    // absence would fail the SELECT.
    if (!std::filesystem::exists(path)) return rows;
    Connection db(path);
    if (db.query("SELECT name FROM sqlite_master WHERE name = 'Versions'", 1).empty()) return rows;
    for (auto& r : db.query("SELECT date, action || ':' || diary FROM Versions ORDER BY ID", 2))
        rows.push_back({std::move(r[0]), std::move(r[1])});
    return rows;
}

// An empty value counts as unset. Text that does not start with a number gives 0, not the
// fallback.
long env_number(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtol(value, nullptr, 10) : fallback;
}

KillPlan kill_plan(long kills) {
    KillPlan plan{env_number("ZORVIK_KILLS", kills),
                  uint64_t(env_number("ZORVIK_KILL_SEED", long(std::random_device{}())))};
    std::printf("seed %llu (ZORVIK_KILL_SEED repeats this run), %ld kills\n",
                static_cast<unsigned long long>(plan.seed), plan.kills);
    std::fflush(stdout);
    return plan;
}

std::string integrity_check(const std::string& path) {
    std::string answer;
    // A damaged file can give several rows, which are joined by line feeds.
    for (auto& r : Connection(path).query("PRAGMA integrity_check", 1))
        answer += (answer.empty() ? "" : "\n") + r[0];
    return answer;
}

bool has_diary_table(const std::string& path) {
    return !Connection(path)
                .query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'MyDb'", 1)
                .empty();
}

::testing::AssertionResult same_text(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    // When one text is a prefix of the other, this stops at the shorter one's length.
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    // Shows up to 60 bytes from 20 before the difference: for byte 50, bytes 30 to 89. `from`
    // never passes the end of either text, as append requires.
    auto around = [at](const std::string& s) {
        std::size_t from = at < 20 ? 0 : at - 20;
        return std::string("\"").append(s, from, 60).append("\"");
    };
    return ::testing::AssertionFailure()
           << actual.size() << " bytes where " << expected.size() << " were expected; first "
           << "difference at byte " << at << ": " << around(actual) << " against "
           << around(expected);
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << describe({row}).substr(2);
}

std::string describe(const std::vector<Row>& rows) {
    std::string out;
    for (const Row& row : rows) {
        out += "  " + row.date + ": " + std::to_string(row.diary.size()) + " bytes \"";
        out += row.diary.substr(0, 24) + (row.diary.size() > 24 ? "...\"\n" : "\"\n");
    }
    return out.empty() ? "  (no rows)\n" : out;
}

// --- Process -------------------------------------------------------------------------------

Process::Process(const std::vector<std::string>& argv, Pipes pipes,
                 const std::vector<std::string>& extra_env) {
    // -1 marks a stream without a pipe; the child then inherits this process's own descriptor.
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, report[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipes.in) {
        make_pipe(in);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    }
    if (pipes.out) {
        make_pipe(out);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    }
    if (pipes.err) {
        make_pipe(err);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    }
    if (pipes.report) {
        make_pipe(report);
        posix_spawn_file_actions_adddup2(&actions, report[1], 3);
    }
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The extra variables replace inherited ones of the same name.
    std::vector<std::string> env_strings(extra_env);
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        // The name keeps its "=", so an extra "HOME=/x" replaces HOME but not HOMEDIR.
        std::string_view name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& extra : extra_env)
            replaced = replaced || extra.starts_with(name);
        if (!replaced) env_strings.emplace_back(entry);
    }
    // Pointers are taken only once env_strings is complete, since its growth would move the
    // strings.
    std::vector<char*> env;
    for (auto& e : env_strings)
        env.push_back(e.data());
    env.push_back(nullptr);
    // Returns the error number itself rather than setting errno.
    int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends must be closed here: while this process held a write end, reading the
    // child's output would never reach its end.
    for (int fd : {in[0], out[1], err[1], report[1]})
        if (fd >= 0) close(fd);
    in_ = in[1];
    out_.fd = out[0];
    err_.fd = err[0];
    report_.fd = report[0];
    if (rc != 0) {
        waited_ = true;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    // Lets err_now stop when the pipe is empty. Only the reading end changes; the child's writes
    // still block.
    if (err_.fd >= 0) fcntl(err_.fd, F_SETFL, O_NONBLOCK);
    // A child that dies early must not kill this process with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
}

// Kills and reaps a child that wait has not collected, so none is left running or as a zombie.
Process::~Process() {
    if (!waited_) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_.fd, err_.fd, report_.fd})
        if (fd >= 0) close(fd);
}

// Loops because a pipe may take only part of the bytes. It blocks while the pipe is full, so the
// child has to keep reading; if the child has gone, the write fails and this throws.
void Process::write_in(const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw std::runtime_error("write to child: " + std::string(std::strerror(errno)));
        done += std::size_t(n);
    }
}

void Process::close_in() {
    if (in_ >= 0) close(in_);
    // Keeps the destructor from closing a number that may since belong to another file.
    in_ = -1;
}

std::optional<std::string> Process::line(Stream& s, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Buffered bytes are searched before any read: after "a\nb" arrives, "a" is returned and
        // "b" waits for the next call.
        if (auto end = s.buffer.find('\n'); end != std::string::npos) {
            std::string text = s.buffer.substr(0, end);
            s.buffer.erase(0, end + 1);
            return text;
        }
        if (s.fd < 0) return std::nullopt;
        // A deadline that has passed still takes what the pipe already holds: a busy machine
        // can pass a short one before the first look.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{s.fd, POLLIN, 0};
        // Clamped at 0, because a negative timeout would make poll wait for ever.
        int ready = poll(&p, 1, int(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buffer[4096];
        ssize_t n = read(s.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // At the end of the stream an unfinished last line stays in the buffer and is not
        // returned.
        if (n <= 0) return std::nullopt;
        s.buffer.append(buffer, std::size_t(n));
    }
}

std::optional<std::string> Process::out_line(std::chrono::milliseconds timeout) {
    return line(out_, timeout);
}

std::optional<std::string> Process::report_line(std::chrono::milliseconds timeout) {
    return line(report_, timeout);
}

std::string Process::err_now() {
    char buffer[4096];
    ssize_t n;
    while (err_.fd >= 0 && (n = read(err_.fd, buffer, sizeof buffer)) > 0)
        err_.buffer.append(buffer, std::size_t(n));
    std::string text;
    // The swap empties the buffer, so each byte is handed out once.
    text.swap(err_.buffer);
    return text;
}

void Process::kill(int signal) {
    // Once reaped, the pid may belong to another process, so no signal is sent.
    if (!waited_) ::kill(pid_, signal);
}

// Gives the raw status for WIFEXITED and its kin; later calls return the same one at once.
int Process::wait(std::chrono::milliseconds timeout) {
    if (waited_) return status_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pid_t done = waitpid(pid_, &status_, WNOHANG);
        if (done == pid_) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            // Blocks, but only until the SIGKILL takes effect; the status then normally tells of
            // that signal.
            waitpid(pid_, &status_, 0);
            break;
        }
        // The child runs on its own: nothing here to pump, only its end to notice.
        pollfd none{-1, 0, 0};
        // With no descriptors poll is just a 2 ms sleep between looks.
        poll(&none, 0, 2);
    }
    waited_ = true;
    return status_;
}

// --- TextMaker -----------------------------------------------------------------------------

std::string TextMaker::make() {
    // Order matters: make takes the number-like words as indexes 10 to 13.
    static const char* const words[] = {
        "今日は", "晴れ", "雨", "散歩した。", "the",  "cat", "\"quoted\"", "it's", "a:b;", "c\\d",
        "007",    "1.50", "-0", "1e5",        "日記", "😀",   "tab\there",  "  ",   "x",
    };
    // The generator's sequence is fixed by the C++ standard, so a seed repeats its texts as long
    // as the number and order of draws stay the same.
    auto pick = [&](std::size_t n) { return std::size_t(random_() % n); };
    std::size_t kind = pick(100);
    if (kind < 5) return "";
    if (kind < 10) return std::string(words[10 + pick(4)]) + "\n"; // stored as a number would be
    // Of 100 kinds, 65 aim at 1 to 200 bytes, 21 at 1000 to 8999 and 4 at 50000 to 149999; the
    // other 10 returned above.
    std::size_t target = kind < 75   ? 1 + pick(200)
                         : kind < 96 ? 1000 + pick(8000)
                                     : 50000 + pick(100000);
    std::string text, line;
    while (text.size() + line.size() < target) {
        // One draw in eight ends the line; two in a row leave an empty line.
        if (pick(8) == 0) {
            text += line + "\n";
            line.clear();
        } else {
            if (!line.empty()) line += ' ';
            line += words[pick(std::size(words))];
        }
    }
    // The target is a minimum: the last word may overshoot it, and the closing line feed comes on
    // top.
    return text + line + "\n";
}

} // namespace zorvik::rel
