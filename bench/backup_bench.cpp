// The day's copy of a century of entries, run from the main loop's idle time as the program
// runs it: the longest single step, which is how long the copy can hold up input and drawing,
// and how long the whole copy takes.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include <glib.h>

#include "backup_rules.h"
#include "diary.h"
#include "platform/database_copy.h"
#include "platform/idle_job.h"
#include "platform/sqlite_api.h"
#include "support/bench_support.h"

using namespace zorvik;
using namespace zorvik::bench;

namespace {

constexpr double step_goal_ms = 10;
constexpr std::chrono::year_month_day dec16{std::chrono::year(2026), std::chrono::month(12),
                                            std::chrono::day(16)};

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_BackupSteps(benchmark::State& state) {
    try {
        TempDir dir;
        std::string diary = dir.file(database_file_name);
        place_diary(diary);
        const SqliteApi& api = load_sqlite_api("libsqlite3.so.0");
        // The program's own connection is open on the diary all the while, so that the engine
        // has started and read the schema before the copy's first step, as in the program.
        sqlite3* opened = nullptr;
        int rc = api.open_v2(diary.c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
        DatabaseHandle program(api, opened);
        if (rc != SQLITE_OK ||
            api.exec(opened, "SELECT 1 FROM MyDb LIMIT 1", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the diary");
        std::vector<double> longest, longest_cpu, totals;
        int steps = 0;
        for (auto _ : state) {
            std::filesystem::remove_all(dir.file("backups"));
            CopyPlan plan = diary_copy_plan(database_file_name, diary, dir.file("backups"), dec16);
            double total = timed([&] {
                // The copy's steps as the program runs them, each timed: as the user waits, and
                // of the processor's time, which leaves out the time other processes had.
                DatabaseCopy copy(api, plan);
                double longest_ms = 0, longest_cpu_ms = 0;
                steps = 0;
                IdleJob job;
                job.Start([&] {
                    auto start = std::chrono::steady_clock::now();
                    double cpu_start = thread_cpu_ms();
                    bool more = copy.Step();
                    std::chrono::duration<double, std::milli> took =
                        std::chrono::steady_clock::now() - start;
                    longest_ms = std::max(longest_ms, took.count());
                    longest_cpu_ms = std::max(longest_cpu_ms, thread_cpu_ms() - cpu_start);
                    ++steps;
                    if (!more) return IdleJob::Next::Done;
                    return copy.Waiting() ? IdleJob::Next::Wait : IdleJob::Next::Step;
                });
                while (job.Running())
                    g_main_context_iteration(nullptr, TRUE);
                if (copy.state() != DatabaseCopy::State::Done)
                    throw std::runtime_error("the copy failed: " + copy.error());
                longest.push_back(longest_ms);
                longest_cpu.push_back(longest_cpu_ms);
            });
            totals.push_back(total);
            state.SetIterationTime(total / 1e3);
            write_back(plan.folder + "/" + plan.name);
        }
        double worst = *std::max_element(longest.begin(), longest.end());
        state.counters["longest_step_ms"] = worst;
        state.counters["median_longest_step_ms"] = median(longest);
        state.counters["longest_step_cpu_ms"] =
            *std::max_element(longest_cpu.begin(), longest_cpu.end());
        state.counters["copy_ms"] = median(totals);
        state.counters["steps"] = steps;
        state.counters["limit_ms"] = step_goal_ms;
    } catch (const std::exception& e) {
        fail(state, e.what());
    }
}

} // namespace

int main(int argc, char** argv) {
    return run_benchmarks(argc, argv, false,
                          [] { register_case("backup_steps", BM_BackupSteps, 7); });
}
