// The real program started from nothing on a century of entries, beside a bare GTK 2 window
// that runs the same month query: the time from exec to the first drawn main window with the
// day's copy of the diary still to be made, and the resident memory once the program has gone
// idle, with the day's copy already made and once it has made it; a start that puts back a draft
// of today's entry; and a second start in the folder of a running copy, which brings that copy
// to the front and ends.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/bench_support.h"

extern char** environ;

using namespace zorvik::bench;

namespace {

struct Run {
    double drawn_ms = 0; // exec to the first drawn window
    long rss_kb = 0;     // resident set at idle, when asked for
};

// How long a run goes on: to the first drawn window, to the first idle moment, or to the first
// idle moment once the day's copy of the diary is in place.
enum class Until { Drawn, Idle, CopyMade, Searched };

// The program in a folder of its own with the diary beside it, where it looks for it.
struct Scene {
    TempDir dir;
    std::string program, diary;
    Scene() {
        program = dir.file("zorvik");
        diary = dir.file("Vekta.db");
        std::filesystem::copy_file(options().program, program);
        write_back(program);
        place_diary(diary);
        std::filesystem::create_directories(dir.path() / "home/.local/share");
        // Into the file cache, so that the first run reads what the others read.
        std::ifstream in(diary, std::ios::binary);
        std::vector<char> block(1 << 20);
        while (in.read(block.data(), std::streamsize(block.size()))) {
        }
    }
};

Scene& scene() {
    static Scene* s = [] {
        auto* made = new Scene;
        at_finish([made] { delete made; });
        return made;
    }();
    return *s;
}

std::string todays_copy() {
    return scene().dir.file("backups/Vekta-" + today_text() + ".db");
}

// Whether the day's copy is to be made by the next start of the program.
void copy_due(bool due) {
    std::filesystem::path copy = todays_copy();
    if (due) {
        std::filesystem::remove(copy);
    } else if (!std::filesystem::exists(copy)) {
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy_file(scene().diary, copy);
        write_back(copy);
    }
}

// Whether the next start of the program finds a draft of today's entry to put back.
void draft_due(bool due) {
    std::string path = scene().dir.file("Vekta-draft.txt");
    if (!due) {
        std::filesystem::remove(path);
        return;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << today_text() << "\n今日の日記の書きかけ。まだ登録していない。\n";
    write_back(path);
}

std::vector<std::string> program_command() {
    return {scene().program};
}
std::vector<std::string> floor_command() {
    return {options().floor_app, scene().diary};
}
// The floor as it was before the index: the same window over the diary without it.
std::vector<std::string> unindexed_floor_command() {
    return {options().floor_app, unindexed_diary()};
}

long resident_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Starts `argv` with the probe loaded, waits for its first drawing (and for what `until` asks),
// runs `meanwhile` while it still runs, then ends it.
Run run(const std::vector<std::string>& argv, Until until,
        const std::function<void()>& meanwhile = {}) {
    bool until_idle = until != Until::Drawn;
    bool until_copy = until == Until::CopyMade && argv == program_command();
    bool search = until == Until::Searched && argv == program_command();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    int child_fd = fcntl(fds[1], F_DUPFD, 10); // without close-on-exec: the child's end
    close(fds[1]);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("GTK_MODULES=", 0) == 0 || entry.rfind("ZORVIK_PROBE_FD=", 0) == 0 ||
            entry.rfind("HOME=", 0) == 0 || entry.rfind("ZORVIK_PROBE_SEARCH=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("GTK_MODULES=" + options().probe);
    env.push_back("ZORVIK_PROBE_FD=" + std::to_string(child_fd));
    env.push_back("HOME=" + (scene().dir.path() / "home").string());
    // "た" is in every seeded entry.
    if (search) env.push_back("ZORVIK_PROBE_SEARCH=た");
    std::vector<char*> envp, args;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& a : argv_copy)
        args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, scene().dir.path().c_str());
    pid_t pid = 0;
    double start = now_ms();
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(child_fd);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error(std::string("cannot start ") + args[0] + ": " + std::strerror(rc));
    }

    Run result;
    std::string received;
    bool drawn = false, idle = false;
    double deadline = start + 60000;
    while (!(drawn && (idle || !until_idle))) {
        pollfd p{fds[0], POLLIN, 0};
        int timeout = int(deadline - now_ms());
        if (timeout <= 0 || poll(&p, 1, timeout) <= 0) break;
        char buffer[256];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break; // the program ended
        received.append(buffer, std::size_t(n));
        std::size_t eol;
        while ((eol = received.find('\n')) != std::string::npos) {
            std::string line = received.substr(0, eol);
            received.erase(0, eol + 1);
            long long ns = std::stoll(line.substr(line.find(' ') + 1));
            if (line.rfind("drawn", 0) == 0) {
                drawn = true;
                result.drawn_ms = double(ns) / 1e6 - start;
            } else if (line.rfind("idle", 0) == 0) {
                idle = true;
                // The copy's last steps come at idle time too; its memory is given back before
                // the copy takes its name.
                while (until_copy && !std::filesystem::exists(todays_copy()) && now_ms() < deadline)
                    usleep(2000);
                result.rss_kb = resident_kb(pid);
            }
        }
    }
    close(fds[0]);
    std::exception_ptr failed;
    if (meanwhile && drawn) try {
            meanwhile();
        } catch (...) {
            failed = std::current_exception();
        }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!drawn || (until_idle && !idle))
        throw std::runtime_error(args[0] + std::string(" showed no window"));
    if (until_copy && !std::filesystem::exists(todays_copy()))
        throw std::runtime_error("the program made no copy of the diary");
    if (failed) std::rethrow_exception(failed);
    return result;
}

// Starts the program in its folder once more, as the user does while a copy runs there, and
// times it from exec to its end. It must end with 0: it found the running copy, which answered.
double second_start() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("HOME=", 0) != 0) env.push_back(*e);
    env.push_back("HOME=" + (scene().dir.path() / "home").string());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = scene().program;
    char* args[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, scene().dir.path().c_str());
    pid_t pid = 0;
    double start = now_ms();
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error(std::string("cannot start the program again: ") +
                                 std::strerror(rc));
    int status = 0;
    waitpid(pid, &status, 0);
    double ms = now_ms() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string("the second start ended with status ")
                                     .append(std::to_string(status))
                                     .append(" instead of bringing the running copy to the front"));
    return ms;
}

// `unindexed_limit`: when not 0, the floor is also run on the diary without the index, and the
// program's ratio to it holds within this.
template <typename Measure>
void paired_runs(benchmark::State& state, Until until, bool copy_is_due, double limit,
                 const char* unit, Measure measure, bool with_draft = false,
                 double unindexed_limit = 0) {
    try {
        // One of each first, untimed: libraries and fonts into the file cache.
        copy_due(copy_is_due);
        draft_due(with_draft);
        run(program_command(), until);
        run(floor_command(), until);
        if (unindexed_limit > 0) run(unindexed_floor_command(), until);
        Paired paired;
        int i = 0;
        for (auto _ : state) {
            Run p;
            paired.take_turns(
                i,
                [&] {
                    copy_due(copy_is_due);
                    // The end of each run (SIGTERM) writes the draft again: each start finds
                    // it fresh, or finds none.
                    draft_due(with_draft);
                    p = run(program_command(), until);
                    return measure(p);
                },
                [&] { return measure(run(floor_command(), until)); });
            if (unindexed_limit > 0)
                paired.unindexed(measure(run(unindexed_floor_command(), until)));
            state.SetIterationTime(p.drawn_ms / 1e3);
            ++i;
        }
        draft_due(false);
        paired.report(state, limit, unit, unindexed_limit);
    } catch (const std::exception& e) {
        fail(state, e.what());
    }
}

// The copy starts after the first paint: a start on which it is due draws as fast.
void BM_StartUp(benchmark::State& state) {
    paired_runs(
        state, Until::Drawn, true, 1.15, "ms", [](const Run& r) { return r.drawn_ms; }, false,
        0.85);
}

// The first start on a diary that lacks the index, which is built after the first paint: it
// draws as fast as the floor on the same diary. Each run finds the diary without the index
// again; afterwards the diary has it back.
void BM_FirstStartBuildingIndex(benchmark::State& state) {
    try {
        copy_due(false);
        draft_due(false);
        // Program and floor each start on a diary copied just before, since a file just
        // written and synced starts slower than one long at rest.
        auto copy_unindexed = [](const std::string& to) {
            std::filesystem::copy_file(unindexed_diary(), to,
                                       std::filesystem::copy_options::overwrite_existing);
            write_back(to);
        };
        TempDir floor_dir;
        const std::string floor_diary = floor_dir.file("Vekta.db");
        auto program = [&] {
            copy_unindexed(scene().diary);
            return run(program_command(), Until::Drawn).drawn_ms;
        };
        auto floor = [&] {
            copy_unindexed(floor_diary);
            return run({options().floor_app, floor_diary}, Until::Drawn).drawn_ms;
        };
        program();
        floor();
        Paired paired;
        int i = 0;
        for (auto _ : state) {
            double p = paired.take_turns(i, program, floor);
            state.SetIterationTime(p / 1e3);
            ++i;
        }
        paired.report(state, 1.15);
    } catch (const std::exception& e) {
        fail(state, e.what());
    }
    // The other cases run on the diary with its index.
    place_diary(scene().diary);
}

// A start that puts back a draft of today's entry, which it reads, and the day's entry, before
// the first paint: it holds the start-up's ratio.
void BM_StartUpWithDraft(benchmark::State& state) {
    paired_runs(
        state, Until::Drawn, false, 1.15, "ms", [](const Run& r) { return r.drawn_ms; }, true);
}

// The second start of the program in the folder of a running copy, from exec to its end; the
// floor is the floor program's start-up to its drawn window, shown beside it. The limit is
// absolute: the median against 500 ms.
void BM_SecondStart(benchmark::State& state) {
    try {
        copy_due(false);
        run(program_command(), Until::Idle, [] { second_start(); });
        Paired paired;
        int i = 0;
        for (auto _ : state) {
            double p = paired.take_turns(
                i,
                [&] {
                    double ms = 0;
                    run(program_command(), Until::Idle, [&] { ms = second_start(); });
                    return ms;
                },
                [&] { return run(floor_command(), Until::Drawn).drawn_ms; });
            state.SetIterationTime(p / 1e3);
            ++i;
        }
        paired.report(state, 500);
    } catch (const std::exception& e) {
        fail(state, e.what());
    }
}

void BM_IdleMemory(benchmark::State& state) {
    paired_runs(state, Until::Idle, false, 1.2, "kB",
                [](const Run& r) { return double(r.rss_kb); });
}

void BM_IdleMemoryAfterCopy(benchmark::State& state) {
    paired_runs(state, Until::CopyMade, true, 1.2, "kB",
                [](const Run& r) { return double(r.rss_kb); });
}

// A search whose results are every entry, then idle: what the results and the search leave.
void BM_IdleMemoryAfterSearch(benchmark::State& state) {
    paired_runs(state, Until::Searched, false, 1.3, "kB",
                [](const Run& r) { return double(r.rss_kb); });
}

} // namespace

int main(int argc, char** argv) {
    return run_benchmarks(argc, argv, false, [] {
        register_case("start_up", BM_StartUp, 41);
        register_case("first_start_building_index", BM_FirstStartBuildingIndex, 21);
        register_case("start_up_with_draft", BM_StartUpWithDraft, 21);
        register_case("idle_memory", BM_IdleMemory, 7);
        register_case("idle_memory_after_copy", BM_IdleMemoryAfterCopy, 7);
        register_case("second_start", BM_SecondStart, 15);
        register_case("idle_memory_after_search", BM_IdleMemoryAfterSearch, 7);
    });
}
