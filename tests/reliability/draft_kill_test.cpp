// The draft under kills on a loaded machine: the real windows, in a child process, type key after
// key at the end of the editor's text while every core is kept busy, and are killed with SIGKILL
// at random moments. After every kill, the draft that the next start takes (read by the
// program's own start-up, which the next child then runs on) holds the text that the previous
// start put back, followed by the keys typed since up to a moment at most a second before the
// kill: whole, never a mixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "diary.h"
#include "diary_draft.h"
#include "platform/date_time.h"
#include "rel_support.h"
#include "temp_dir.h"

using namespace zorvik;
using namespace zorvik::rel;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

long long monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// stress-ng keeping every core busy with `workers` workers for as long as this lives; it goes
// with its workers when this goes, when the test process dies (its parent-death signal) and,
// whatever else happens, after `limit`.
class BusyCores {
public:
    BusyCores(long count, std::chrono::seconds limit) {
        std::string workers = std::to_string(count);
        std::string timeout = std::to_string(limit.count()) + "s";
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execlp("stress-ng", "stress-ng", "--cpu", workers.c_str(), "--timeout", timeout.c_str(),
                   "--quiet", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Its own group, whichever of the two runs first, so that one signal reaches every
        // worker.
        if (pid_ > 0) setpgid(pid_, pid_);
    }
    ~BusyCores() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGTERM);
        bool ended = false;
        for (int i = 0; i < 100 && !ended; ++i) {
            ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
            if (!ended) std::this_thread::sleep_for(50ms);
        }
        // Whatever of the group is left: stress-ng itself when stuck, a worker it left behind.
        ::kill(-pid_, SIGKILL);
        if (!ended) waitpid(pid_, nullptr, 0);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;
    // Whether stress-ng runs: one that cannot start ends at once.
    bool running() const {
        std::this_thread::sleep_for(200ms);
        return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
    }

private:
    pid_t pid_ = -1;
};

double load_average() {
    double one = 0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
}

std::string typed(long from, long to) {
    std::string text;
    for (long i = from; i < to; ++i)
        text += char('a' + i % 26);
    return text;
}

} // namespace

TEST(DraftKills, EachKillUnderLoadLosesAtMostTheLastSecondOfTyping) {
    const char* child = std::getenv("ZORVIK_DRAFT_KILL_CHILD");
    ASSERT_TRUE(child) << "ZORVIK_DRAFT_KILL_CHILD names the child program";
    ASSERT_TRUE(std::getenv("DISPLAY")) << "the child windows need an X display";
    const auto [kills, seed] = kill_plan(100);
    std::mt19937_64 random(seed);
    auto uniform = [&](long lo, long hi) { return lo + long(random() % uint64_t(hi - lo + 1)); };

    zorvik::test::TempDir folder;
    fs::create_directories(folder.path() / "home");
    // A worker for each core, or as many as ZORVIK_BUSY_WORKERS says; for well past the run's
    // own length on a loaded machine, so that the load lasts to the end.
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const long workers = env_number("ZORVIK_BUSY_WORKERS", cores);
    BusyCores busy(workers, 1500s);
    ASSERT_TRUE(busy.running()) << "stress-ng did not start (scripts/install-deps.sh installs it)";
    Process zygote({child, "--zygote", folder.path().string()},
                   {.in = true, .out = true, .report = true},
                   {"HOME=" + (folder.path() / "home").string(), "ASAN_OPTIONS=detect_leaks=0"});

    const std::string day = day_text(now());
    std::string restored; // the text of the draft that the next start takes
    long long worst_ns = 0, start_ns = 0, typing_ns = 0;
    long keys = 0, before_first_write = 0;
    double highest_load = 0;
    for (long kill = 0; kill < kills; ++kill) {
        const long long asked = monotonic_ns();
        zygote.write_in("run\n");
        auto forked = zygote.out_line(30s);
        ASSERT_TRUE(forked && forked->starts_with("P ")) << "the zygote did not fork";
        const pid_t pid = std::stoi(forked->substr(2));
        // Key index and the time it was in the editor's text.
        std::vector<long long> key_times;
        bool started = false;
        auto take = [&](const std::string& line) {
            ASSERT_NE(line[0], 'E') << line;
            if (line == "S") {
                started = true;
                start_ns += monotonic_ns() - asked;
                return;
            }
            ASSERT_EQ(line[0], 'K') << line;
            std::size_t space = line.find(' ', 2);
            ASSERT_EQ(std::stol(line.substr(2, space - 2)), long(key_times.size())) << line;
            key_times.push_back(std::stoll(line.substr(space + 1)));
        };
        // Killed from 0.1 s to 1.6 s after the first key: before the first write as well as
        // after a second of typing.
        const long long wait_ns = uniform(100, 1600) * 1000000LL;
        long long kill_at = 0;
        for (;;) {
            // Far longer than a start takes on a loaded machine: only a child that hangs runs
            // into it.
            auto line = zygote.report_line(kill_at ? 5ms : 120s);
            if (line) {
                take(*line);
                if (HasFatalFailure()) return;
                if (!kill_at && !key_times.empty()) kill_at = key_times[0] + wait_ns;
            } else {
                ASSERT_TRUE(kill_at) << "kill " << kill << ": the child reported nothing for 120 s";
            }
            if (kill_at && monotonic_ns() >= kill_at) break;
        }
        const long long killed = monotonic_ns();
        typing_ns += killed - kill_at + wait_ns;
        ::kill(pid, SIGKILL);
        auto waited = zygote.out_line(30s);
        ASSERT_TRUE(waited && waited->starts_with("W ")) << "the zygote did not see its fork end";
        const int status = std::stoi(waited->substr(2));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child ended by itself with status " << status;
        while (auto line = zygote.report_line(0ms)) {
            take(*line);
            if (HasFatalFailure()) return;
        }
        ASSERT_TRUE(started);
        highest_load = std::max(highest_load, load_average());

        // What the next start takes; the next child's start then finds it as the draft.
        testing::internal::CaptureStderr();
        std::optional<Draft> draft = DraftFile(folder.path().string() + "/").TakeAtStart();
        testing::internal::GetCapturedStderr();
        std::string text = draft ? draft->text : "";
        if (draft) {
            ASSERT_EQ(draft->day, day) << "kill " << kill;
        }
        ASSERT_TRUE(text.starts_with(restored))
            << "kill " << kill << ": the draft does not begin with the text put back: " << text;
        const long kept = long(text.size() - restored.size());
        ASSERT_LE(kept, long(key_times.size())) << "kill " << kill << ": " << text;
        ASSERT_EQ(text.substr(restored.size()), typed(0, kept))
            << "kill " << kill << ": the draft is no moment of the typing";
        // The first key that the draft lacks was typed this long before the kill.
        const long long lost_ns = kept < long(key_times.size()) ? killed - key_times[kept] : 0;
        EXPECT_LE(lost_ns, 1000000000LL)
            << "kill " << kill << ": the draft lacks keys typed " << lost_ns / 1000000
            << " ms before the kill (" << kept << " of " << key_times.size() << " keys kept)";
        worst_ns = std::max(worst_ns, lost_ns);
        before_first_write += kept == 0;
        keys += long(key_times.size());
        restored = text;
        if ((kill + 1) % 25 == 0) {
            std::printf("%ld kills done, load average %.1f\n", kill + 1, load_average());
            std::fflush(stdout);
        }
    }
    zygote.close_in();
    int zygote_status = zygote.wait(10s);
    EXPECT_TRUE(WIFEXITED(zygote_status) && WEXITSTATUS(zygote_status) == 0);
    std::printf("%ld kills under stress-ng with %ld workers: %ld keys typed, %zu in the "
                "draft at the end; %ld kills before the first write of their run; the worst "
                "loss was the keys of the last %lld ms before a kill; load average (1 min) up "
                "to %.1f on %ld cores; a start took %lld ms and typing %lld ms on average\n",
                kills, workers, keys, restored.size(), before_first_write, worst_ns / 1000000,
                highest_load, cores, start_ns / kills / 1000000, typing_ns / kills / 1000000);
    EXPECT_GT(restored.size(), 0u) << "typing reached the draft";
}
