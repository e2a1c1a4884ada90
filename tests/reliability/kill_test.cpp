// Kill safety: the real windows, in a child process, register, change and delete entries in a
// long random sequence and are killed with SIGKILL at random moments. After every kill the diary
// and its history must be sound and hold exactly the actions whose handlers had returned, each
// change and delete with the texts it replaced, and at most the one action that was under way,
// whole with its history or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

#include "rel_support.h"
#include "temp_dir.h"

using namespace zorvik::rel;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Action {
    char kind; // R register, C change, D delete
    std::string day;
    std::string text;
};

// The diary's rows and the history's, changed together by each write.
struct Files {
    std::vector<Row> rows;
    std::vector<Row> kept;
    bool operator==(const Files&) const = default;
};

void apply_action(Files& files, const Action& a) {
    std::vector<Row>& rows = files.rows;
    // A change keeps each row of the day whose text it replaces, a delete each row it removes.
    for (const Row& row : rows) {
        if (row.date != a.day) continue;
        if (a.kind == 'C' && row.diary != a.text)
            files.kept.push_back({a.day, "変更:" + row.diary});
        if (a.kind == 'D') files.kept.push_back({a.day, "削除:" + row.diary});
    }
    // An empty text on a day without an entry is the day's text area left as it was shown,
    // which registers as one line feed.
    bool blank_day =
        std::none_of(rows.begin(), rows.end(), [&](const Row& row) { return row.date == a.day; });
    // One entry a day: a register on a day that has one stores nothing.
    if (a.kind == 'R' && blank_day) rows.push_back({a.day, a.text.empty() ? "\n" : a.text});
    if (a.kind == 'C')
        for (Row& row : rows)
            if (row.date == a.day) row.diary = a.text;
    if (a.kind == 'D') std::erase_if(rows, [&](const Row& row) { return row.date == a.day; });
}

std::string day_of(std::size_t i) {
    // Late October and early November 2021: actions meet each other's days, and registering
    // and deleting reload the marks of two months.
    static const char* const days[] = {"2021-10-20", "2021-10-21", "2021-10-24", "2021-10-25",
                                       "2021-10-29", "2021-10-30", "2021-10-31", "2021-11-01",
                                       "2021-11-02", "2021-11-03"};
    return days[i % std::size(days)];
}

} // namespace

TEST(KillSafety, EveryActionWhoseHandlerReturnedSurvivesAKillAndNothingElseChanges) {
    const char* child = std::getenv("ZORVIK_KILL_CHILD");
    ASSERT_TRUE(child) << "ZORVIK_KILL_CHILD names the child program";
    ASSERT_TRUE(std::getenv("DISPLAY")) << "the child windows need an X display";
    const auto [kills, seed] = kill_plan(210);

    zorvik::test::TempDir folder;
    fs::create_directories(folder.path() / "home");
    const std::string db = (folder.path() / "Vekta.db").string();
    const std::string history = (folder.path() / "Vekta-history.db").string();
    const std::string script = (folder.path() / "script").string();
    TextMaker texts(seed);
    auto& random = texts.random();
    auto uniform = [&](long lo, long hi) { return lo + long(random() % uint64_t(hi - lo + 1)); };

    // One zygote for the whole run: each script runs in a fresh fork of it, which is killed.
    Process zygote({child, "--zygote", folder.path().string()},
                   {.in = true, .out = true, .report = true},
                   {"HOME=" + (folder.path() / "home").string(), "ASAN_OPTIONS=detect_leaks=0"});
    Files model;
    long committed = 0, in_flight_kept = 0, in_flight_lost = 0, during_start = 0, idle = 0,
         empty_files = 0, hot_journals = 0, during_history_writes = 0;
    for (long kill = 0; kill < kills; ++kill) {
        std::vector<Action> actions;
        {
            std::ofstream out(script, std::ios::binary | std::ios::trunc);
            for (int i = 0; i < 40; ++i) {
                long roll = uniform(0, 99);
                Action a{roll < 45   ? 'R'
                         : roll < 75 ? 'C'
                                     : 'D',
                         day_of(std::size_t(uniform(0, 9))), ""};
                if (a.kind != 'D') a.text = texts.make();
                out << a.kind << ' ' << a.day << ' ' << a.text.size() << '\n' << a.text << '\n';
                actions.push_back(std::move(a));
            }
        }

        zygote.write_in(script + "\n");
        auto forked = zygote.out_line(30s);
        ASSERT_TRUE(forked && forked->starts_with("P ")) << "the zygote did not fork";
        const pid_t pid = std::stoi(forked->substr(2));
        std::vector<std::string> reports;
        auto next_report = [&](std::chrono::milliseconds timeout) {
            auto line = zygote.report_line(timeout);
            if (line) reports.push_back(*line);
            return line;
        };
        // Now and then the kill comes while the program starts (the very first time, while it
        // creates the file); otherwise after a few actions and a little more.
        if (uniform(0, 99) < 12) {
            std::this_thread::sleep_for(std::chrono::milliseconds(uniform(0, 700)));
        } else {
            long wanted = uniform(0, 5); // actions to see reported before the moment is drawn
            long seen = -1;              // -1: not started yet
            while (seen < wanted) {
                // Far longer than a start or an action takes on a loaded machine: only a child
                // that hangs runs into it.
                auto line = next_report(120s);
                ASSERT_TRUE(line) << "kill " << kill
                                  << ": the child reported nothing for 120 s after "
                                  << reports.size() << " reports";
                ASSERT_NE((*line)[0], 'E') << *line;
                if (*line == "D") break;
                ++seen;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(uniform(0, 30000)));
        }
        ::kill(pid, SIGKILL);
        auto waited = zygote.out_line(30s);
        ASSERT_TRUE(waited && waited->starts_with("W ")) << "the zygote did not see its fork end";
        const int status = std::stoi(waited->substr(2));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child ended by itself with status " << status;
        while (next_report(0ms)) {
        }

        long done = 0;
        bool started = false, finished = false;
        for (const std::string& line : reports) {
            ASSERT_NE(line[0], 'E') << line;
            if (line == "S")
                started = true;
            else if (line == "D")
                finished = true;
            else
                ASSERT_EQ(std::stol(line), done++) << "actions are reported in order";
        }
        during_start += !started;
        during_history_writes += started && !finished && done < long(actions.size()) &&
                                 actions[std::size_t(done)].kind != 'R';
        idle += finished;
        committed += done;

        // A journal left behind means the kill came inside a transaction's writing; reading the
        // file rolls it back, as the program's next start does.
        std::error_code no_journal;
        hot_journals += fs::file_size(db + "-journal", no_journal) > 0 && !no_journal;

        // A kill while the program first creates the file may leave it without the table, which
        // no later start creates: nothing had been written, so the test starts afresh.
        if (!fs::exists(db) || !has_diary_table(db)) {
            ASSERT_TRUE(model.rows.empty() && done == 0)
                << "after " << done << " committed actions the diary table is gone";
            empty_files += fs::exists(db);
            fs::remove(db);
            fs::remove(db + "-journal");
            continue;
        }
        ASSERT_EQ(integrity_check(db), "ok") << "after kill " << kill;
        Files stored{stored_rows(db), stored_history(history)};
        if (fs::exists(history)) {
            ASSERT_EQ(integrity_check(history), "ok") << "after kill " << kill;
        }
        Files expected = model;
        for (long i = 0; i < done; ++i)
            apply_action(expected, actions[std::size_t(i)]);
        if (stored == expected) {
            in_flight_lost += done < long(actions.size()) && started;
        } else {
            ASSERT_LT(done, long(actions.size())) << "the file differs after the whole script";
            apply_action(expected, actions[std::size_t(done)]);
            ASSERT_EQ(stored, expected)
                << "kill " << kill << " after " << done << " reported actions, the next being "
                << actions[std::size_t(done)].kind << " " << actions[std::size_t(done)].day
                << "; the diary and its history hold\n"
                << describe(stored.rows) << describe(stored.kept) << "where the reports allow\n"
                << describe(expected.rows) << describe(expected.kept)
                << "or the same without that action";
            ++in_flight_kept;
        }
        model = std::move(stored);
        if ((kill + 1) % 30 == 0) {
            // How far a run that a time-out ends had come.
            std::printf("%ld kills done\n", kill + 1);
            std::fflush(stdout);
        }
    }
    zygote.close_in();
    int zygote_status = zygote.wait(std::chrono::seconds(10));
    EXPECT_TRUE(WIFEXITED(zygote_status) && WEXITSTATUS(zygote_status) == 0);
    std::printf("%ld kills: %ld actions committed and reported; the action under way was in the "
                "file after %ld kills and not after %ld; %ld kills during start-up, %ld after the "
                "script had ended, %ld files left without the table by the first start; %ld "
                "journals left by a kill were rolled back; %ld kills came while a change or a "
                "delete, which keeps its history, was under way\n",
                kills, committed, in_flight_kept, in_flight_lost, during_start, idle, empty_files,
                hot_journals, during_history_writes);
    EXPECT_GE(committed, kills) << "most kills must land among actions";
    EXPECT_FALSE(model.rows.empty()) << "the diary holds entries at the end";
    EXPECT_FALSE(model.kept.empty()) << "the history holds texts at the end";
    EXPECT_GE(during_history_writes, std::min(kills / 5, 40L))
        << "kills must come during changes and deletes";
}
