// The day's copy of a century of entries, run from the main loop's idle time as the program
// runs it: the longest single step, which is how long the copy can hold up input and drawing,
// and how long the whole copy takes.
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <glib.h>

#include "platform/daily_backup.h"
#include "platform/sqlite_api.h"
#include "support/bench_support.h"

using namespace zorvik;
using namespace zorvik::bench;

namespace {

constexpr double step_goal_ms = 10;

void BM_BackupSteps(benchmark::State& state) {
    try {
        TempDir dir;
        std::string diary = dir.file("Vekta.db");
        place_diary(diary);
        const SqliteApi& api = load_sqlite_api("libsqlite3.so.0");
        std::vector<double> longest, longest_cpu, totals;
        int steps = 0;
        for (auto _ : state) {
            std::filesystem::remove_all(dir.file("backups"));
            BackupPlan plan{diary, dir.file("backups"), "Vekta", "MyDb",
                            std::chrono::year_month_day{std::chrono::year(2026),
                                                        std::chrono::month(12),
                                                        std::chrono::day(16)}};
            double total = timed([&] {
                IdleBackup run(std::make_unique<DailyBackup>(api, plan), nullptr, {});
                while (!run.Finished())
                    g_main_context_iteration(nullptr, TRUE);
                if (run.backup().state() != DailyBackup::State::Done)
                    throw std::runtime_error("the copy failed: " + run.backup().error());
                longest.push_back(run.longest_step_ms());
                longest_cpu.push_back(run.longest_step_cpu_ms());
                steps = run.steps();
            });
            totals.push_back(total);
            state.SetIterationTime(total / 1e3);
            write_back(dir.file("backups/Vekta-2026-12-16.db"));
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
