// What the reliability tests share: the diary file read apart from the program, child
// processes with pipes, and texts of the kinds users write.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <sys/types.h>

namespace zorvik::rel {

struct Row {
    std::string date;
    std::string diary;
    bool operator==(const Row&) const = default;
};
// How a failing expectation shows a row: its date and the start of its text.
void PrintTo(const Row& row, std::ostream* out);

// Every row of MyDb in ID order, each value as its bytes whatever its storage class. The file
// is opened for writing but never created: a hot journal that a killed process left is rolled
// back first, as the program's next start would do, and nothing else is written.
std::vector<Row> stored_rows(const std::string& path);
// Every row of the history file's table in ID order, as a Row whose diary is "<action>:<diary>";
// none when the file or its table is missing. Opened as stored_rows opens the diary.
std::vector<Row> stored_history(const std::string& path);
// A number that the environment variable `name` sets, else `fallback`.
long env_number(const char* name, long fallback);
// A kill run's plan: ZORVIK_KILLS kills (else `kills`) drawn from ZORVIK_KILL_SEED (else a random
// seed), printed at once so that a run that fails, or that a time-out ends, can be repeated.
struct KillPlan {
    long kills;
    uint64_t seed;
};
KillPlan kill_plan(long kills);
// What PRAGMA integrity_check answers: "ok" for a sound file.
std::string integrity_check(const std::string& path);
bool has_diary_table(const std::string& path);
// Whether two texts are equal, saying where they first differ when not: gtest's own diff of
// texts of megabytes takes gigabytes.
::testing::AssertionResult same_text(const std::string& actual, const std::string& expected);
// A row as it would be shown in a failure: the date and the text's length and first bytes.
std::string describe(const std::vector<Row>& rows);

// A child process whose standard streams and fd 3 may be pipes to this process.
class Process {
public:
    struct Pipes {
        bool in = false, out = false, err = false, report = false; // report: the child's fd 3
    };
    // `extra_env` ("NAME=value") replaces what the child would inherit of those names.
    Process(const std::vector<std::string>& argv, Pipes pipes,
            const std::vector<std::string>& extra_env = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    void write_in(const std::string& bytes);
    void close_in();
    // The next whole line (without its line feed) of the stream, or nothing when the deadline
    // passes or the stream ends first.
    std::optional<std::string> out_line(std::chrono::milliseconds timeout);
    std::optional<std::string> report_line(std::chrono::milliseconds timeout);
    // What the stream holds now, without waiting.
    std::string err_now();
    void kill(int signal);
    // The wait status; waits at most `timeout`, then kills the child.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    struct Stream {
        int fd = -1;
        std::string buffer;
    };
    std::optional<std::string> line(Stream& s, std::chrono::milliseconds timeout);
    pid_t pid_ = -1;
    bool waited_ = false;
    int status_ = 0;
    int in_ = -1;
    Stream out_, err_, report_;
};

// Diary texts as users write them: lines each ended by a line feed, of ASCII, Japanese, quotes
// and number-like words, sometimes empty, now and then very long.
class TextMaker {
public:
    explicit TextMaker(uint64_t seed) : random_(seed) {}
    std::string make();
    std::mt19937_64& random() { return random_; }

private:
    std::mt19937_64 random_;
};

} // namespace zorvik::rel
