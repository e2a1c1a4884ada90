// What the benchmarks share: options, a quiet environment, the diary they run on, paired
// samples of the program's path and its floor, and the program's windows in-process.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <sqlite3.h>

#include "diary.h"
#include "main_loop.h"
#include "temp_dir.h"

namespace zorvik::bench {

struct Options {
    int entries = 36500;   // entries in the diary, one a day up to today
    int samples = 0;       // samples per case; 0 lets each case choose
    std::string diary;     // an already seeded diary to copy instead of seeding one
    std::string program;   // the real binary (start-up cases)
    std::string floor_app; // the start-up floor program
    std::string probe;     // the GTK module that reports the first drawing
};

const Options& options();
// The samples a case takes: --zorvik_samples when given, else `preferred`.
int samples(int preferred);

// Takes the --zorvik_* arguments out of argv, gives the process a temporary HOME and sets up
// GTK (when `gtk`), then runs the benchmarks that `register_all` registers.
int run_benchmarks(int argc, char** argv, bool gtk, const std::function<void()>& register_all);
// Registers a case that times its own samples, in milliseconds: `preferred` of them unless the
// command line asks for another number.
inline void register_case(const char* name, void (*run)(benchmark::State&), int preferred) {
    benchmark::RegisterBenchmark(name, run)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(samples(preferred));
}
// Called once after the benchmarks have run, before the process ends.
void at_finish(std::function<void()> cleanup);

using test::TempDir;

// Puts the benchmark diary at `path`: a copy of --zorvik_diary, or a freshly seeded one,
// written back to the disk.
void place_diary(const std::string& path);
// A copy of the benchmark diary without the program's index, as every diary was before it had
// one: made once for the binary, in a folder of its own. The floors of today's full scans run
// on it, beside the floors on the indexed diary.
const std::string& unindexed_diary();
// Removes the index from the diary at `path`.
void drop_index(const std::string& path);
// The size of the file at `path` in bytes.
double file_bytes(const std::string& path);

// A change to the benchmark diary made before the session starts on it (a case that needs a
// text of its own in the diary), given the diary's path.
void prepare_diary_with(std::function<void(const std::string& path)> prepare);
// Writes a file's dirty pages to the disk, untimed: otherwise whatever is timed next may wait
// for their write-back.
void write_back(const std::string& path);
// The day text of today, and of the first seeded day.
std::string today_text();
std::string first_day_text();

double now_ms();

// The program's path and its floor, timed in turns within one run so that the machine's noise
// falls on both; reports medians and their ratio as counters of the benchmark.
class Paired {
public:
    void program(double ms) { program_.push_back(ms); }
    void floor(double ms) { floor_.push_back(ms); }
    // The same floor on the diary without the index, taken after the other two.
    void unindexed(double ms) { unindexed_.push_back(ms); }
    // Takes sample `i` of both, the order swapped from one sample to the next so that the
    // machine's noise falls on both; returns the program's.
    template <typename P, typename F> double take_turns(int i, P&& program, F&& floor) {
        double p, f;
        if (i % 2) {
            p = program();
            f = floor();
        } else {
            f = floor();
            p = program();
        }
        this->program(p);
        this->floor(f);
        return p;
    }
    // Sets the counters program_<unit> and floor_<unit> (medians), ratio, limit and samples;
    // with floors on the unindexed diary, unindexed_floor_<unit>, the program's ratio to it
    // (ratio_unindexed) and its limit (`unindexed_limit`, 0 for none).
    void report(benchmark::State& state, double limit, const std::string& unit = "ms",
                double unindexed_limit = 0) const;

private:
    std::vector<double> program_, floor_, unindexed_;
};
double median(std::vector<double> values);

// Times `f` in milliseconds.
template <typename F> double timed(F&& f) {
    double start = now_ms();
    f();
    return now_ms() - start;
}

// Runs the main loop while events are pending, for at most `budget`: a huge text's lines are
// laid out in the background for seconds, and no case waits for that.
void pump(std::chrono::milliseconds budget = std::chrono::milliseconds(200));
// Runs the main loop until `condition` holds; false when `timeout` passes first.
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return test::wait_until(condition, timeout);
}

// What a text buffer holds, read from the buffer itself.
std::string buffer_text(GtkTextBuffer* buffer);

// A connection of the floor's own to the diary, through the engine's C API.
class FloorDb {
public:
    explicit FloorDb(const std::string& path);
    ~FloorDb();
    FloorDb(const FloorDb&) = delete;
    FloorDb& operator=(const FloorDb&) = delete;
    // Runs `sql` and hands each row's statement to `row`, to the end of the result.
    void each_row(const std::string& sql, const std::function<void(sqlite3_stmt*)>& row);

private:
    sqlite3* db_ = nullptr;
};

// A bare text view in a window of its own, shown beside the program's windows.
class FloorTextView {
public:
    FloorTextView(int width, int height, GtkWrapMode wrap);
    ~FloorTextView();
    FloorTextView(const FloorTextView&) = delete;
    FloorTextView& operator=(const FloorTextView&) = delete;
    void set_text(const std::string& text);
    GtkTextBuffer* buffer() const;

private:
    GtkWidget* window_;
    GtkWidget* view_;
};

// The program's windows, created in-process over a diary in a temporary folder, with the
// main window shown and drawn. Errors shown in the error box fail the benchmark.
class AppSession {
public:
    AppSession();
    ~AppSession();
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;
    const TempDir& dir() const { return dir_; }
    // The error box texts since the last call.
    std::vector<std::string> take_errors();

private:
    TempDir dir_;
};

// Ends the benchmark with `message`; the binary then exits with a failure.
void fail(benchmark::State& state, const std::string& message);

// The session shared by the cases of one binary, started on first use and ended at finish.
AppSession& app();
// Skips the benchmark with the error box's text when the program reported an error.
bool check_no_errors(benchmark::State& state);

// Sends a press or release of the left mouse button at x, y of a widget with its own window,
// straight to the toolkit's event dispatch, as the X server's event would arrive.
void send_button(GtkWidget* widget, GdkEventType type, double x, double y);
void send_key(GtkWidget* widget, guint keyval);

} // namespace zorvik::bench
