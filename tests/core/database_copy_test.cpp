// The copy of a database file in steps, on real files in a temporary folder, as the diary's
// daily copy makes it: a whole copy of a century of entries, a write during the copy, pruning to
// what the diary's rule keeps, the faults that stop it, and kills at every step of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <poll.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backup_rules.h"
#include "diary.h"
#include "platform/database_copy.h"
#include "platform/sqlite_api.h"
#include "temp_dir.h"

using namespace zorvik;
using namespace std::chrono;
using zorvik::test::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr year_month_day dec16{year(2026), month(12), day(16)};

// A connection of the test's own, through the engine's C API.
class Db {
public:
    // Opening creates a missing file but does not read an existing one, so a damaged file shows
    // itself only at the first statement.
    explicit Db(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
    }
    ~Db() { sqlite3_close(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    void exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            // The message belongs to SQLite, so it is copied and freed before the throw.
            std::string text = message ? message : "error";
            sqlite3_free(message);
            throw std::runtime_error(text + " in " + sql);
        }
    }
    // Returns the first column of each row as text. A failure becomes an element that starts with
    // "error: " instead of an exception, so a comparison in a test fails and prints the reason.
    std::vector<std::string> column(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return {std::string("error: ") + sqlite3_errmsg(db_)};
        std::vector<std::string> out;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            // The text is valid only until the next step, so it is copied at once; NULL gets a
            // word of its own, distinct from an empty string.
            out.emplace_back(text ? text : "<null>");
        }
        if (rc != SQLITE_DONE) out.push_back(std::string("error: ") + sqlite3_errmsg(db_));
        sqlite3_finalize(stmt);
        return out;
    }
    // Adds one entry a day, counted from 1927-01-01: 36500 entries end on 2026-12-06. A caller
    // that adds more must pass a first_day past the earlier ones to avoid repeating dates.
    void add(int entries, int first_day = 0) {
        // One transaction for all rows; without it each insert would be a commit of its own, and a
        // century of them would take far too long.
        exec("BEGIN");
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, "INSERT INTO MyDb(date, diary) VALUES(date('1927-01-01', ?1), ?2)",
                           -1, &stmt, nullptr);
        for (int i = first_day; i < first_day + entries; ++i) {
            std::string days = std::string("+").append(std::to_string(i)).append(" days");
            // Repeats a line until the entry has at least 1000 bytes, so that the number of
            // entries fixes the size of the file. For day 0 a line has 33 bytes and 31 of them
            // make 1023. The Japanese text puts multi-byte characters into the copy.
            std::string text;
            while (text.size() < 1000)
                text += "日記の" + std::to_string(i) + "行目 line of the day\n";
            sqlite3_bind_text(stmt, 1, days.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_step(stmt);
            // Makes the statement ready for the next day; the bindings are replaced at the top of
            // the loop.
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        exec("COMMIT");
    }

private:
    sqlite3* db_ = nullptr;
};

std::string integrity(const std::string& path) {
    // The check gives the single row "ok" for a sound file, and otherwise a list of problems or
    // column's error text, so comparing the first row is enough.
    Db db(path);
    auto answers = db.column("PRAGMA integrity_check");
    return answers.empty() ? "no answer" : answers.front();
}

void write_file(const std::string& path, const std::string& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the caller goes on. An existing file is overwritten but keeps its mode.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const std::string& path) {
    // A missing file reads as an empty string, so compare with content that is not empty to prove
    // that a file is there.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Backup : public ::testing::Test {
protected:
    TempDir dir;
    // DatabaseCopy gets its engine through this table, while Db calls the linked library directly.
    const SqliteApi& api = load_sqlite_api("libsqlite3.so.0");

    std::string diary() const { return dir.file("Vekta.db"); }
    std::string folder() const { return dir.file("backups"); }
    std::string copy_of(year_month_day day) const {
        return folder() + "/" + backup_file_name(database_file_name, day);
    }
    void make_diary(int entries) {
        // The connection closes on return, so a test starts its copy with no handle of its own on
        // the diary.
        Db db(diary());
        db.exec("CREATE TABLE IF NOT EXISTS MyDb(ID integer PRIMARY KEY,date datetime , diary "
                "string)");
        db.add(entries);
    }
    // The diary's copy on `today`, named and kept by the diary's rules.
    CopyPlan plan(year_month_day today = dec16,
                  int pages_per_step = CopyPlan{}.pages_per_step) const {
        CopyPlan plan = diary_copy_plan(database_file_name, diary(), folder(), today);
        // Only the step size departs from the diary's own plan. Small steps stretch the copy, so
        // that a test can act in the middle of it.
        plan.pages_per_step = pages_per_step;
        return plan;
    }
    // Runs a backup to its end; the number of steps it took.
    static int run(DatabaseCopy& backup) {
        // Counts the calls that asked for another one, those made while the check runs included,
        // so the number depends on timing and suits only a lower bound.
        int steps = 0;
        while (backup.Step()) {
            if (++steps > 100000) throw std::runtime_error("the backup never ends");
            // The check runs on a thread of its own.
            if (backup.state() == DatabaseCopy::State::Checking) usleep(1000);
        }
        return steps;
    }
    // Stands for one start of the program on that day: it makes a copy if one is due, and gives
    // the state it ended in. The error text is filled in on success too.
    DatabaseCopy::State backup_on(year_month_day today, std::string* error = nullptr) {
        DatabaseCopy backup(api, plan(today));
        run(backup);
        if (error) *error = backup.error();
        return backup.state();
    }
    std::set<std::string> files() const {
        std::set<std::string> names;
        // A folder that was never made gives an empty set, the same as an empty folder. Subfolders
        // are listed by name like files.
        if (fs::is_directory(folder()))
            for (const auto& entry : fs::directory_iterator(folder()))
                names.insert(entry.path().filename().string());
        return names;
    }
};

} // namespace

TEST_F(Backup, ACenturyOfEntriesIsCopiedWholeInBoundedSteps) {
    make_diary(36500);
    DatabaseCopy backup(api, plan());
    ASSERT_TRUE(backup.Due());
    // With some 10,000 pages and 512 a step, the copying alone takes about twenty steps, well
    // above the ten asked for below.
    int steps = run(backup);
    ASSERT_EQ(backup.state(), DatabaseCopy::State::Done) << backup.error();
    EXPECT_FALSE(backup.Due());
    EXPECT_EQ(files(), std::set<std::string>{"Vekta-2026-12-16.db"});
    // About 10,000 pages of 4 kB, at most 512 a step.
    EXPECT_GT(steps, 10);
    EXPECT_EQ(integrity(copy_of(dec16)), "ok");
    Db db(diary());
    // Attaching the copy lets one query compare both files.
    db.exec("ATTACH '" + copy_of(dec16) + "' AS copy");
    EXPECT_EQ(db.column("SELECT count(*) FROM copy.MyDb"), std::vector<std::string>{"36500"});
    // EXCEPT finds only rows that the copy lacks or has changed. Rows it has in excess are ruled
    // out by the count above, as each ID is unique.
    EXPECT_EQ(db.column("SELECT count(*) FROM (SELECT ID, date, diary FROM main.MyDb EXCEPT "
                        "SELECT ID, date, diary FROM copy.MyDb)"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(db.column("SELECT sql FROM copy.sqlite_master"),
              db.column("SELECT sql FROM main.sqlite_master"));

    DatabaseCopy again(api, plan());
    EXPECT_FALSE(again.Due());
    run(again);
    EXPECT_EQ(again.state(), DatabaseCopy::State::Skipped) << "one copy a day";
}

TEST_F(Backup, AWriteOfAnotherConnectionDuringTheCopyEndsUpInIt) {
    make_diary(2000);
    // 2000 entries of 1000 bytes or more fill about 500 pages of 4 kB, and ten steps of 16 cover
    // at most 160, so the copy is still under way when the write comes.
    DatabaseCopy backup(api, plan(dec16, 16));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(backup.Step());
    ASSERT_EQ(backup.state(), DatabaseCopy::State::Copying);
    {
        // The program's own connection, holding a read transaction as it does between actions,
        // then writing.
        Db program(diary());
        // BEGIN alone takes no lock; the SELECT after it takes the read lock that the program
        // would hold.
        program.exec("BEGIN");
        program.column("SELECT count(*) FROM MyDb");
        ASSERT_TRUE(backup.Step());
        program.exec("INSERT INTO MyDb(date, diary) VALUES('2026-12-16', 'written meanwhile')");
        ASSERT_TRUE(backup.Step()) << "a pending write does not stop the copy";
        // The commit needs the file to itself for a moment, and this connection does not wait for
        // locks. If the copy kept a read lock between its steps, exec would throw here.
        program.exec("COMMIT");
    }
    run(backup);
    ASSERT_EQ(backup.state(), DatabaseCopy::State::Done) << backup.error();
    Db copy(copy_of(dec16));
    // The 2000 entries end in 1932, so this date can only be the row written during the copy.
    EXPECT_EQ(copy.column("SELECT diary FROM MyDb WHERE date = '2026-12-16'"),
              std::vector<std::string>{"written meanwhile"});
    EXPECT_EQ(copy.column("SELECT count(*) FROM MyDb"), std::vector<std::string>{"2001"});
}

TEST_F(Backup, FifteenDaysOfStartsKeepTheFourteenNewestAndNothingElseIsTouched) {
    make_diary(10);
    fs::create_directory(folder());
    // Each name misses the form of a copy by a little: a day that does not exist, no date, or
    // something after the ending.
    const std::set<std::string> others = {"notes.txt", "Vekta-2026-02-30.db", "Vekta.db",
                                          "Vekta-2026-12-01.db.bak"};
    for (const auto& name : others)
        write_file(folder() + "/" + name, "not ours\n");
    // A folder with a copy's name is not removed either.
    fs::create_directory(folder() + "/Vekta-2000-01-01.db");
    write_file(folder() + "/Vekta-2026-11-30.db.partial", "left by a copy cut short");

    // Fifteen days of one month: no month before it has a copy, so the newest fourteen stay.
    sys_days first = sys_days(year_month_day{year(2026), month(12), day(1)});
    for (int i = 0; i < 15; ++i) {
        year_month_day today{first + days(i)};
        std::string error;
        ASSERT_EQ(backup_on(today, &error), DatabaseCopy::State::Done) << error;
        // A second start on the same day makes nothing.
        EXPECT_EQ(backup_on(today), DatabaseCopy::State::Skipped);
    }
    // The .partial file written above is not expected, so the copies must have cleared it away.
    std::set<std::string> expected = others;
    expected.insert("Vekta-2000-01-01.db");
    // Starts at 1 because the fifteenth copy pushes out that of 1 December.
    for (int i = 1; i < 15; ++i)
        expected.insert(backup_file_name(database_file_name, year_month_day{first + days(i)}));
    EXPECT_EQ(files(), expected);
    for (const auto& name : others)
        EXPECT_EQ(read_file(folder() + "/" + name), "not ours\n");
}

TEST_F(Backup, TheFolderAndTheCopiesAreTheUsersAloneAndOlderFilesKeepTheirModes) {
    make_diary(10);
    auto mode_of = [](const std::string& path) {
        struct stat st {};
        // A missing file answers 07777, which matches none of the modes expected below, so it
        // cannot pass unnoticed.
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(07777);
    };
    // Under these masks a plain creation would give 0755 and 0644, or 0777 and 0666. The private
    // modes must therefore hold whatever the user's mask is.
    for (mode_t mask : {mode_t(022), mode_t(0)}) {
        // Without this the second round would find the day's copy and skip.
        fs::remove_all(folder());
        mode_t old = umask(mask);
        DatabaseCopy::State state = backup_on(dec16);
        // The mask belongs to the whole process, so it is put back before an ASSERT can leave the
        // test.
        umask(old);
        ASSERT_EQ(state, DatabaseCopy::State::Done) << std::oct << mask;
        EXPECT_EQ(mode_of(folder()), 0700u) << std::oct << mask;
        EXPECT_EQ(mode_of(copy_of(dec16)), 0600u) << std::oct << mask;
    }
    // A folder and a copy that were there before keep the modes their owner gave them; a copy
    // cut short by a kill is replaced by a private one.
    ASSERT_EQ(chmod(folder().c_str(), 0755), 0);
    ASSERT_EQ(chmod(copy_of(dec16).c_str(), 0644), 0);
    const year_month_day dec17 = year_month_day{sys_days(dec16) + days(1)};
    write_file(copy_of(dec17) + ".partial", "cut short");
    // The leftover is open to everyone, so the 0600 checked at the end shows that the new copy did
    // not inherit its mode.
    ASSERT_EQ(chmod((copy_of(dec17) + ".partial").c_str(), 0666), 0);
    ASSERT_EQ(backup_on(dec17), DatabaseCopy::State::Done);
    EXPECT_EQ(mode_of(folder()), 0755u);
    EXPECT_EQ(mode_of(copy_of(dec16)), 0644u);
    EXPECT_EQ(mode_of(copy_of(dec17)), 0600u);
}

TEST_F(Backup, ADamagedDiaryMakesNoCopyAndPushesNoGoodCopyOut) {
    make_diary(300);
    // The good copies run from 26 November to 9 December, so none is of the 16th and a copy is due
    // there.
    sys_days first = sys_days(dec16) - days(20);
    for (int i = 0; i < 14; ++i)
        ASSERT_EQ(backup_on(year_month_day{first + days(i)}), DatabaseCopy::State::Done);
    std::set<std::string> good = files();
    ASSERT_EQ(good.size(), 14u);
    std::string bytes = read_file(diary());

    // Cut in half, and a page in the middle overwritten: a copy of either fails the check.
    for (const std::string& damaged :
         {bytes.substr(0, bytes.size() / 2),
          bytes.substr(0, 40960) + std::string(4096, '\x5a') + bytes.substr(45056)}) {
        // Each case starts from the sound bytes read above, so the damages do not add up.
        write_file(diary(), damaged);
        std::string error;
        EXPECT_EQ(backup_on(dec16, &error), DatabaseCopy::State::Failed);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(files(), good) << "no copy, no temporary file, nothing pruned";
        EXPECT_EQ(read_file(diary()), damaged) << "the diary is only read";
    }
}

TEST_F(Backup, ADiaryWithoutItsTableOrWithoutAFileGetsNoCopy) {
    EXPECT_EQ(backup_on(dec16), DatabaseCopy::State::Skipped) << "no diary yet";
    // The temporary connection closes at the end of the line, leaving a valid database that has no
    // diary table.
    Db(diary()).exec("CREATE TABLE other(x)");
    EXPECT_EQ(backup_on(dec16), DatabaseCopy::State::Skipped);
    write_file(diary(), "");
    // SQLite takes an empty file for an empty database, so this is a diary without its table and
    // not a fault.
    EXPECT_EQ(backup_on(dec16), DatabaseCopy::State::Skipped) << "an empty file";
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(Backup, FaultsEndTheCopyWithAReasonAndLeaveNoFileOfIts) {
    make_diary(50);
    write_file(folder(), "a file where the folder should be\n");
    std::string error;
    EXPECT_EQ(backup_on(dec16, &error), DatabaseCopy::State::Failed);
    EXPECT_EQ(error, folder() + " is not a folder");
    EXPECT_EQ(read_file(folder()), "a file where the folder should be\n");

    fs::remove(folder());
    // Two pages of text without SQLite's header; the message expected below is the engine's own.
    write_file(diary(), std::string(8192, 'x'));
    EXPECT_EQ(backup_on(dec16, &error), DatabaseCopy::State::Failed);
    EXPECT_EQ(error, "file is not a database");
    EXPECT_TRUE(files().empty());
}

TEST_F(Backup, AKillAtAnyMomentLeavesNoDamagedFileUnderACopysName) {
    make_diary(1500);
    sys_days first = sys_days(dec16);
    // The child reports each step's state and waits for a word to go on, so that kill i lands
    // after step i of the copy: while it copies, while its thread checks, names and prunes (which
    // goes on while the child waits), or after it has ended. A child that says nothing for 30 s
    // is stuck.
    const int kills = 40;
    int killed_copying = 0, killed_checking = 0;
    for (int i = 0; i < kills; ++i) {
        // Each kill gets a day of its own, so a copy finished in one round does not make the next
        // one skip.
        year_month_day today{first + days(i)};
        // The child writes its states into report and the parent answers through go, one byte each
        // way per step.
        int report[2], go[2];
        ASSERT_EQ(pipe(report), 0);
        ASSERT_EQ(pipe(go), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            close(go[1]);
            // Built after the fork, since neither an SQLite connection nor a thread may be carried
            // over into a child.
            DatabaseCopy copy(api, plan(today, 4));
            char word;
            while (copy.Step()) {
                char state = char(copy.state());
                if (write(report[1], &state, 1) != 1 || read(go[0], &word, 1) != 1) _exit(4);
            }
            // The child must leave by _exit; returning would run the rest of the test program a
            // second time.
            _exit(copy.state() == DatabaseCopy::State::Done ? 0 : 3);
        }
        // With its own copy of the writing end closed, the parent reads an end of file once the
        // child is gone. Otherwise it would wait out the 30 seconds.
        close(report[1]);
        close(go[0]);
        DatabaseCopy::State last = DatabaseCopy::State::Pending;
        bool ended = false;
        for (int step = 0; step <= i && !ended; ++step) {
            pollfd waiting{report[0], POLLIN, 0};
            ASSERT_EQ(poll(&waiting, 1, 30000), 1) << "the child said nothing for 30 s";
            char state;
            if (read(report[0], &state, 1) != 1) {
                ended = true;
                break;
            }
            last = DatabaseCopy::State(state);
            // No word is sent after report i, so the child's main thread stays blocked there until
            // the kill. For i = 0 that is after the first step.
            if (step < i) {
                ASSERT_EQ(write(go[1], "g", 1), 1);
            }
        }
        // A child that has already ended keeps its process number until waitpid, so the signal
        // cannot reach another process.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(report[0]);
        close(go[1]);
        if (WIFEXITED(status)) {
            // 0 means that the copy ended as Done; 3 is another end and 4 a broken pipe.
            EXPECT_EQ(WEXITSTATUS(status), 0);
        } else if (last == DatabaseCopy::State::Copying) {
            ++killed_copying;
        } else if (last == DatabaseCopy::State::Checking) {
            ++killed_checking;
        }
        for (const auto& name : files()) {
            // Leftovers under a temporary name may be incomplete and are passed over; only a file
            // with a copy's name has to be whole.
            if (!backup_file_date(name, database_file_name)) continue;
            ASSERT_EQ(integrity(folder() + "/" + name), "ok") << name << " after kill " << i;
        }
        // Not asked of a kill during the check, because the thread may have named the copy by
        // then.
        if (last == DatabaseCopy::State::Copying && !WIFEXITED(status)) {
            EXPECT_FALSE(fs::exists(copy_of(today))) << "a copy cut short has no copy's name";
        }
    }
    EXPECT_GT(killed_copying, 10) << "a copy of 1500 entries takes more than ten steps";
    std::printf("%d kills while copying, %d while checking\n", killed_copying, killed_checking);
    // The next start removes what the kills left and makes its copy.
    year_month_day next{first + days(kills)};
    // This day comes after those of all the kills, so a copy is due whatever they left.
    ASSERT_EQ(backup_on(next), DatabaseCopy::State::Done);
    for (const auto& name : files()) {
        EXPECT_TRUE(backup_file_date(name, database_file_name)) << name << " is left over";
        EXPECT_EQ(integrity(folder() + "/" + name), "ok") << name;
    }
}
