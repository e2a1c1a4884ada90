// A day's history at a century: "変更" and "削除" with the texts they replace kept in a history
// of 36,500 rows, each beside the same statements in one two-file transaction through the C API;
// the history window opened with the day's history and 26 daily copies of the diary to read;
// and the history file's size after a century of one change a day.
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "diary_history.h"
#include "diary_store.h"
#include "platform/exe_dir.h"
#include "support/bench_support.h"
#include "unit4.h"

using namespace zorvik;
using namespace zorvik::bench;

namespace {

namespace fs = std::filesystem;
constexpr int copies = 26;

// The floor's connection: the diary with the history attached, as the store has them.
class FloorPair {
public:
    FloorPair(const std::string& diary, const std::string& history) {
        sqlite3_open_v2(diary.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        run("ATTACH DATABASE ? AS history", {history});
    }
    ~FloorPair() { sqlite3_close_v2(db_); }
    FloorPair(const FloorPair&) = delete;
    FloorPair& operator=(const FloorPair&) = delete;
    void exec(const std::string& sql) {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }
    // Runs one statement with text parameters bound in order.
    void run(const char* sql, const std::vector<std::string>& params) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        for (std::size_t i = 0; i < params.size(); ++i)
            sqlite3_bind_text(stmt, int(i + 1), params[i].data(), int(params[i].size()),
                              SQLITE_TRANSIENT);
        int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    }

private:
    sqlite3* db_ = nullptr;
};

// The diary and a history of one change a day: every seeded text kept once, as a century of
// daily changes would leave it.
struct Folder {
    TempDir dir;
    std::string diary = dir.file(database_file_name);
    std::string history = dir.file(history_file_name);
    Folder() {
        place_diary(diary);
        set_exe_dir_for_tests(dir.path().string() + "/");
        {
            DiaryStore store;
            store.Open();
            if (!store.HistoryAttached()) throw std::runtime_error("the history did not attach");
        }
        FloorPair(diary, history)
            .exec("INSERT INTO history.Versions(date, entry_id, diary, saved_at, action)"
                  " SELECT date, ID, diary, date || 'T21:05:00.000+09:00', '変更' FROM MyDb");
        write_back(diary);
        write_back(history);
    }
    ~Folder() { set_exe_dir_for_tests(""); }
};

const char* const floor_keep_change =
    "INSERT INTO history.Versions(date, entry_id, diary, saved_at, action) SELECT date, ID, "
    "diary, ?, '変更' FROM MyDb WHERE date = ? AND diary IS NOT ?";
const char* const floor_change = "UPDATE MyDb SET diary = ? WHERE date = ?";
const char* const floor_keep_delete =
    "INSERT INTO history.Versions(date, entry_id, diary, saved_at, action) SELECT date, ID, "
    "diary, ?, '削除' FROM MyDb WHERE date = ?";
const char* const floor_delete = "DELETE FROM MyDb WHERE date = ?";
const char* const floor_register = "INSERT INTO MyDb(date, diary) VALUES(?, ?)";

// What the change and the delete share: the seeded folder, the program's store and the floor's
// connection on it, and their turns at today's entry.
struct WriteCase {
    Folder folder;
    DiaryStore store;
    FloorPair floor{folder.diary, folder.history};
    const std::string day = today_text();

    WriteCase() { store.Open(); }
    // Takes the samples of both, each turn given the sample's number, and reports their ratio.
    template <typename P, typename F>
    void run(benchmark::State& state, P&& program, F&& floor_turn) {
        Paired paired;
        int i = 0;
        for (auto _ : state) {
            double ms = paired.take_turns(
                i, [&] { return program(i); }, [&] { return floor_turn(i); });
            state.SetIterationTime(ms / 1e3);
            ++i;
        }
        paired.report(state, 1.5);
    }
    void check_kept() const {
        if (store.HistoryNotKept()) throw std::runtime_error(*store.HistoryNotKept());
    }
};

void BM_ChangeWithHistory(benchmark::State& state) {
    try {
        WriteCase c;
        // A new text every time, so that every change replaces one and keeps it.
        auto text = [](int i) { return "changed " + std::to_string(i) + "\n"; };
        c.run(
            state,
            [&](int i) {
                return timed([&] {
                    c.store.Run(DiaryWrite::change_entry(c.day, text(i) + "p"));
                    c.check_kept();
                });
            },
            [&](int i) {
                return timed([&] {
                    std::string saved_at = local_time_iso8601();
                    c.floor.exec("BEGIN");
                    c.floor.run(floor_keep_change, {saved_at, c.day, text(i) + "f"});
                    c.floor.run(floor_change, {text(i) + "f", c.day});
                    c.floor.exec("COMMIT");
                });
            });
        state.counters["history_rows"] = double(options().entries);
    } catch (const std::exception& e) {
        fail(state, e.what());
    }
}

void BM_DeleteWithHistory(benchmark::State& state) {
    try {
        WriteCase c;
        c.run(
            state,
            [&](int) {
                double taken = timed([&] {
                    c.store.Run(DiaryWrite::delete_day(c.day));
                    c.check_kept();
                });
                c.store.Run(DiaryWrite::register_entry(c.day, "again\n"));
                return taken;
            },
            [&](int) {
                double taken = timed([&] {
                    c.floor.exec("BEGIN");
                    c.floor.run(floor_keep_delete, {local_time_iso8601(), c.day});
                    c.floor.run(floor_delete, {c.day});
                    c.floor.exec("COMMIT");
                });
                c.floor.run(floor_register, {c.day, "again\n"});
                return taken;
            });
    } catch (const std::exception& e) {
        fail(state, e.what());
    }
}

// Drops a file's pages from the cache, for the cold figure: the one file alone, not the
// machine's whole cache.
void evict(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

struct WindowRun {
    double drawn_ms = 0, backups_ms = 0, longest_step_ms = 0, longest_step_cpu_ms = 0;
};

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The window made, filled for `day` and shown, as the first Ctrl+H of a run does; then every
// step of the main loop while the copies are read.
WindowRun open_window(DiaryStore& store, std::unique_ptr<TForm4>& made, const std::string& day,
                      const std::string& folder) {
    WindowRun run;
    made.reset();
    pump();
    double start = now_ms();
    made = std::make_unique<TForm4>(store, nullptr);
    TForm4& form = *made;
    form.finish_creation();
    form.Load(day, folder);
    form.Show();
    GtkWidget* list = form.ListView1->widget();
    wait_until([&] {
        GdkWindow* w = gtk_widget_get_window(list);
        return w && gdk_window_is_viewable(w);
    });
    gdk_window_process_all_updates();
    gdk_flush();
    run.drawn_ms = now_ms() - start;
    // Every step of the main loop while the copies are read, each timed as the user waits.
    while (form.ReadingBackups()) {
        double step = now_ms(), cpu = thread_cpu_ms();
        g_main_context_iteration(nullptr, TRUE);
        run.longest_step_ms = std::max(run.longest_step_ms, now_ms() - step);
        run.longest_step_cpu_ms = std::max(run.longest_step_cpu_ms, thread_cpu_ms() - cpu);
    }
    run.backups_ms = now_ms() - start;
    form.Hide();
    pump();
    return run;
}

void BM_HistoryWindow(benchmark::State& state) {
    try {
        Folder folder;
        const std::string day = today_text();
        {
            // The day's history: three changes and the copies' texts of it.
            DiaryStore store;
            store.Open();
            for (int i = 0; i < 3; ++i)
                store.Run(DiaryWrite::change_entry(day, "version " + std::to_string(i) + "\n"));
        }
        fs::path backups = folder.dir.path() / backup_folder_name;
        fs::create_directories(backups);
        std::vector<std::string> copy_paths;
        for (int i = 1; i <= copies; ++i) {
            std::string path = (backups / ("Vekta-" + day_text(now() - i) + ".db")).string();
            fs::copy_file(folder.diary, path);
            write_back(path);
            copy_paths.push_back(path);
        }
        DiaryStore store;
        store.Open();
        std::unique_ptr<TForm4> form;
        std::vector<double> drawn, backups_done, longest, longest_cpu;
        for (auto _ : state) {
            WindowRun run = open_window(store, form, day, backups.string());
            if (form->Versions().empty()) throw std::runtime_error("nothing listed");
            drawn.push_back(run.drawn_ms);
            backups_done.push_back(run.backups_ms);
            longest.push_back(run.longest_step_ms);
            longest_cpu.push_back(run.longest_step_cpu_ms);
            state.SetIterationTime(run.backups_ms / 1e3);
        }
        for (const auto& path : copy_paths)
            evict(path);
        WindowRun cold = open_window(store, form, day, backups.string());
        state.counters["drawn_ms"] = median(drawn);
        state.counters["backups_ms"] = median(backups_done);
        state.counters["longest_step_ms"] = *std::max_element(longest.begin(), longest.end());
        state.counters["longest_step_cpu_ms"] =
            *std::max_element(longest_cpu.begin(), longest_cpu.end());
        state.counters["cold_drawn_ms"] = cold.drawn_ms;
        state.counters["cold_backups_ms"] = cold.backups_ms;
        state.counters["cold_longest_step_ms"] = cold.longest_step_ms;
        state.counters["copies"] = copies;
        state.counters["copy_mb"] = double(fs::file_size(folder.diary)) / 1e6;
        state.counters["history_mb"] = double(fs::file_size(folder.history)) / 1e6;
        form.reset();
    } catch (const std::exception& e) {
        fail(state, e.what());
    }
}

} // namespace

int main(int argc, char** argv) {
    return run_benchmarks(argc, argv, true, [] {
        register_case("change_with_history", BM_ChangeWithHistory, 21);
        register_case("delete_with_history", BM_DeleteWithHistory, 21);
        register_case("history_window", BM_HistoryWindow, 5);
    });
}
