// The diary's store against the real engine: opening, the reads the windows make, and writes of
// one or several statements, which store all of themselves or nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "diary.h"
#include "diary_store.h"
#include "engine_file.h"
#include "platform/exe_dir.h"
#include "store_fixture.h"
#include "temp_dir.h"

using namespace zorvik;

namespace {

// The checks look at the diary from outside the store, through connections of their own, so they
// judge what is really committed to the file and not what the store believes it wrote.
class Store : public test::OpenedStore {
protected:
    std::string db_path() const { return dir.file(database_file_name); }
    // No read or pending write of the store holds the file.
    bool no_transaction() const { return test::file_is_free(db_path()); }
    // Every row as "date=diary", in the order of identity, read by another connection.
    std::vector<std::string> rows() {
        // Another connection sees only committed rows, while the store's own could also see its
        // pending changes. It is opened for each call and closed on return, so it holds no lock
        // while the store works.
        test::EngineConnection other(db_path());
        auto stmt = other.prepare("SELECT date || '=' || diary FROM MyDb ORDER BY ID");
        std::vector<std::string> found;
        while (other.api().step(stmt.get()) == SQLITE_ROW)
            found.emplace_back(
                reinterpret_cast<const char*>(other.api().column_text(stmt.get(), 0)));
        return found;
    }
    // A write of the register statement followed by `second`.
    static DiaryWrite register_then(const std::string& second) {
        // The register statement succeeds by itself, so when `second` or the commit fails, a row
        // with "first\n" in the file would show that half of the write was stored.
        DiaryWrite write = DiaryWrite::register_entry("2021-10-24", "first\n");
        write.statements.push_back({second, {}});
        return write;
    }
};

TEST_F(Store, OpensACreatedDiaryAndAnswersTheWindowsReads) {
    EXPECT_TRUE(store.Opened());
    EXPECT_EQ(store.Path(), db_path());
    EXPECT_TRUE(store.Connected());
    EXPECT_TRUE(no_transaction()) << "opened, with nothing held";

    // Run returns one count of changed rows for each statement of the write, so a single insert
    // gives {1}.
    EXPECT_EQ(store.Run(DiaryWrite::register_entry("2021-10-24", "a\n")), std::vector<int>{1});
    EXPECT_EQ(store.Run(DiaryWrite::register_entry("2021-10-24", "b\n")), std::vector<int>{1});
    EXPECT_EQ(store.Run(DiaryWrite::register_entry("2021-11-01", "c\n")), std::vector<int>{1});
    EXPECT_TRUE(no_transaction()) << "each write is committed";

    DayEntry day = store.Day("2021-10-24");
    EXPECT_EQ(day.ids, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(day.texts, (std::vector<std::string>{"a\n", "b\n"})) << "every row, in ID order";
    EXPECT_FALSE(store.Day("2021-10-25").found());
    EXPECT_TRUE(no_transaction()) << "the day lookup";

    std::vector<int> days;
    store.MonthDates("2021-10-01", "2021-11-01",
                     [&](TDateTime date) { days.push_back(decode_date(date).day); });
    // The day comes once for each of its rows, so two rows on the 24th give it twice. The end of
    // the range is exclusive: the row of 2021-11-01 is stored but not reported.
    EXPECT_EQ(days, (std::vector<int>{24, 24}));
    EXPECT_TRUE(no_transaction()) << "the month query";

    std::vector<std::string> listed;
    bool opened = false;
    store.PeriodRows(
        "2021-10-01", "2021-11-30", [&] { opened = true; },
        [&](TDateTime date, const std::string& text) { listed.push_back(day_text(date) + text); });
    EXPECT_TRUE(opened);
    EXPECT_EQ(listed,
              (std::vector<std::string>{"2021-10-24a\n", "2021-10-24b\n", "2021-11-01c\n"}));
    EXPECT_TRUE(no_transaction()) << "the listing";

    auto bounds = store.SearchBounds();
    ASSERT_TRUE(bounds);
    search::Results results("b");
    // One slice over the whole range of identities. Of the three rows only the second holds "b",
    // so there is one hit, and its id leads back to the full text.
    store.SearchSlice(bounds->first, bounds->last, results);
    auto hits = std::move(results).sorted();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(store.SearchRow(hits[0].id), std::optional<std::string>("b\n"));
    EXPECT_EQ(store.SearchRow(999), std::nullopt);
    EXPECT_TRUE(no_transaction()) << "the search";

    // A change goes to every row of the day: both rows of the 24th get the new text, which counts
    // 2. A day without rows counts 0 and is no error.
    EXPECT_EQ(store.Run(DiaryWrite::change_entry("2021-10-24", "z\n")), std::vector<int>{2});
    EXPECT_EQ(store.Run(DiaryWrite::change_entry("2021-10-25", "z\n")), std::vector<int>{0});
    EXPECT_EQ(store.Run(DiaryWrite::delete_day("2021-10-24")), std::vector<int>{2});
    EXPECT_EQ(rows(), std::vector<std::string>{"2021-11-01=c\n"});
}

TEST_F(Store, TheMonthQueryFindsTheDaysOfTheCalendarsFirstAndLastMonthsAndOfYearsBeforeAThousand) {
    // The days lie on both sides of the months asked for: 0999-04-30 and 0999-06-01 are each one
    // day outside May 0999 and must stay out, while the first and last day of May must be found.
    for (const char* day : {"0001-01-01", "0001-01-31", "0001-02-01", "0999-04-30", "0999-05-01",
                            "0999-05-31", "0999-06-01", "9999-11-30", "9999-12-01", "9999-12-31"})
        store.Run(DiaryWrite::register_entry(day, "x\n"));
    struct Case {
        int year, month;
        std::vector<std::string> days;
    };
    for (const Case& c : {
             Case{1, 1, {"0001-01-01", "0001-01-31"}},
             Case{999, 5, {"0999-05-01", "0999-05-31"}},
             Case{9999, 12, {"9999-12-01", "9999-12-31"}},
         }) {
        SCOPED_TRACE(c.days.front());
        // The range is half-open: next_month is the first day no longer wanted. For December 9999
        // that day would fall in the year 10000, which no longer fits the four digits of the
        // stored dates.
        MonthRange range = month_range(c.year, c.month);
        std::vector<std::string> found;
        store.MonthDates(range.first_day, range.next_month,
                         [&](TDateTime date) { found.push_back(day_text(date)); });
        EXPECT_EQ(found, c.days);
    }
}

TEST_F(Store, AWriteWhoseLaterStatementFailsStoresNothingNowOrLater) {
    store.Run(DiaryWrite::register_entry("2021-10-01", "kept\n"));
    // The second statement fails when it runs: its table does not exist.
    EXPECT_EQ(test::error_of([&] { store.Run(register_then("DELETE FROM Missing")); }),
              "SQLite3Connection1 : no such table: Missing");
    EXPECT_TRUE(no_transaction()) << "the whole write was rolled back";
    // The next write's commit must not carry the failed write's first statement with it.
    store.Run(DiaryWrite::register_entry("2021-10-02", "next\n"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"2021-10-01=kept\n", "2021-10-02=next\n"}));
}

TEST_F(Store, AWriteWhoseCommitFailsStoresNothingNowOrLater) {
    test::EngineConnection other(db_path());
    // BEGIN alone takes no lock. The SELECT takes the read lock, and the open transaction keeps it
    // until COMMIT.
    other.exec("BEGIN");
    EXPECT_EQ(other.scalar("SELECT count(*) FROM MyDb"), "0"); // a read lock, held
    // No row has ID 0, so the delete succeeds without changing anything and only the commit is
    // left to fail: a reader lets another connection prepare its changes but not write them to the
    // file. The message lacks the connection's name that a failing statement's message has.
    EXPECT_EQ(test::error_of([&] { store.Run(register_then("DELETE FROM MyDb WHERE ID = 0")); }),
              "database is locked");
    // The reader has to let go first, so that a lock found by the next check can only be the
    // store's.
    other.exec("COMMIT");
    EXPECT_TRUE(no_transaction());
    store.Run(DiaryWrite::register_entry("2021-10-02", "next\n"));
    EXPECT_EQ(rows(), std::vector<std::string>{"2021-10-02=next\n"});
}

TEST_F(Store, AFailedReadOrStatementLeavesNoTransactionOpen) {
    // Here the first statement already fails, so there is no change to undo, but a transaction
    // begun for it must still be ended.
    EXPECT_EQ(test::error_of([&] {
                  store.Run({{{"DELETE FROM Missing", {}}}, false});
              }),
              "SQLite3Connection1 : no such table: Missing");
    EXPECT_TRUE(no_transaction()) << "a write's first statement";
    EXPECT_TRUE(rows().empty());

    test::EngineConnection other(db_path());
    // An exclusive transaction keeps readers out too, so even the lookup of a day fails. The plain
    // BEGIN with a SELECT used above would have let it through.
    other.exec("BEGIN EXCLUSIVE");
    EXPECT_EQ(test::error_of([&] { store.Day("2021-10-24"); }),
              "SQLite3Connection1 : database is locked");
    other.exec("COMMIT");
    EXPECT_TRUE(no_transaction()) << "a read";
}

TEST_F(Store, TellsItsFollowersOfEachCommittedWriteAfterTheWritersOwnStep) {
    std::vector<std::string> heard;
    // Makes a follower that notes its name and which kinds of change it was told of. It keeps a
    // reference to `heard`, which therefore has to be declared before the followers and outlive
    // them.
    auto told = [&](const char* who) {
        return [&heard, who](const DiaryChange& change) {
            heard.push_back(std::string(who) + (change.changes_days() ? " days" : "") +
                            (change.changes_diary() ? " diary" : ""));
        };
    };
    // The returned handle is the subscription: the follower is told for as long as the handle
    // lives, and reset() ends it.
    auto follower = store.on_change.follow(told("follower"));
    // The second argument of Run is the writer's own step. It writes to the same list as the
    // followers, so the list shows who came first.
    auto run = [&](const DiaryWrite& write) {
        store.Run(write, [&](const std::vector<int>&) { heard.push_back("writer"); });
    };
    run(DiaryWrite::register_entry("2021-10-24", "a\n"));
    run(DiaryWrite::change_entry("2021-10-24", "b\n"));
    run(DiaryWrite::change_entry("2021-10-25", "b\n")); // no row to change
    run(DiaryWrite::delete_day("2021-10-24"));
    run(DiaryWrite::delete_day("2021-10-24")); // nothing left to delete
    // The two writes that touch no row differ: the change of an empty day reports neither days nor
    // diary, while the delete of an empty day still reports both.
    EXPECT_EQ(heard,
              (std::vector<std::string>{"writer", "follower days diary", "writer", "follower diary",
                                        "writer", "follower", "writer", "follower days diary",
                                        "writer", "follower days diary"}));

    // Nothing committed, nothing told: a merge whose first row has gone, a failed statement.
    heard.clear();
    // No rows 77 and 78 exist. The merge ends without an error, yet neither the writer's step nor
    // a follower is called.
    run(DiaryWrite::merge_rows({77, 78}, "x\n"));
    EXPECT_NE(test::error_of([&] { run(register_then("DELETE FROM Missing")); }), "(no error)");
    EXPECT_TRUE(heard.empty());

    // A failing follower keeps no other from being told; its failure reaches the writer once
    // they all have been, the write stored.
    auto failing = store.on_change.follow(
        [](const DiaryChange&) { throw std::runtime_error("the marks cannot be read"); });
    // It follows after the failing one, so its entry in the list shows that the round went on past
    // the exception.
    auto later = store.on_change.follow(told("later"));
    EXPECT_EQ(test::error_of([&] { run(DiaryWrite::register_entry("2021-10-26", "c\n")); }),
              "the marks cannot be read");
    EXPECT_EQ(heard,
              (std::vector<std::string>{"writer", "follower days diary", "later days diary"}));
    EXPECT_EQ(rows(), std::vector<std::string>{"2021-10-26=c\n"});
    // Removed here so that the next error can only come from the writer's own step.
    failing.reset();

    // The writer's own failure does not keep the followers from being told either.
    heard.clear();
    EXPECT_EQ(test::error_of([&] {
                  store.Run(DiaryWrite::change_entry("2021-10-26", "d\n"),
                            [](const std::vector<int>&) { throw std::runtime_error("writer"); });
              }),
              "writer");
    EXPECT_EQ(heard, (std::vector<std::string>{"follower diary", "later diary"}));

    // A follower that has gone hears nothing, even one that another made go as it was told.
    heard.clear();
    follower.reset();
    later.reset();
    // `dropping` follows first and so is told first; it ends `dropped` in the middle of the round,
    // before its turn. The handle is declared ahead of the callback that refers to it, so it also
    // outlives that callback.
    std::unique_ptr<DiaryChanges::Follower> dropped;
    auto dropping = store.on_change.follow([&](const DiaryChange&) { dropped.reset(); });
    dropped = store.on_change.follow(told("dropped"));
    run(DiaryWrite::register_entry("2021-10-27", "e\n"));
    EXPECT_EQ(heard, std::vector<std::string>{"writer"});
}

TEST_F(Store, AWriteCheckedAgainstTheRowsItWasReadFromStoresNothingOnceTheyChanged) {
    const std::string day = "2021-10-24";
    // Ties a write to the rows the user was looking at. Run stores it only if the day still has
    // exactly these rows, with the same identities and texts.
    auto checked = [&](DiaryWrite write, const DayEntry& shown) {
        write.check = DayCheck{day, shown};
        return write;
    };
    // The history is a file of its own beside the diary, so it needs its own connection. The count
    // comes back as text, hence the comparisons with "0" and "1".
    auto history_rows = [&] {
        test::EngineConnection history(dir.file(history_file_name));
        return history.scalar("SELECT count(*) FROM Versions");
    };
    // An empty entry stands for a day without rows, so even the first register is checked: it goes
    // through because the day has none yet.
    DayEntry empty;
    ASSERT_EQ(store.Run(checked(DiaryWrite::register_entry(day, "a\n"), empty)),
              std::vector<int>{1});
    EXPECT_EQ(store.RowsAfter(), (DayEntry{{1}, {"a\n"}})) << "the rows the write left";
    // This stays as the state before the other connection's update, as a window would still show
    // it.
    DayEntry shown = store.RowsAfter();

    test::EngineConnection other(db_path());
    // The row keeps its identity and only its text changes, so comparing the identities alone
    // would not notice.
    other.exec("UPDATE MyDb SET diary = 'theirs' WHERE ID = 1");
    for (DiaryWrite write :
         {DiaryWrite::change_entry(day, "mine\n"), DiaryWrite::delete_day(day),
          DiaryWrite::merge_rows(shown.ids, "mine\n"), DiaryWrite::register_entry(day, "mine\n")}) {
        // A refused write throws nothing and returns no counts at all, unlike a write that ran and
        // found no row, which returns {0}. Stale() then holds the rows as they are now.
        EXPECT_TRUE(store.Run(checked(write, shown)).empty());
        ASSERT_TRUE(store.Stale());
        EXPECT_EQ(*store.Stale(), (DayEntry{{1}, {"theirs"}}));
        EXPECT_EQ(rows(), std::vector<std::string>{"2021-10-24=theirs"});
        EXPECT_EQ(history_rows(), "0") << "nothing kept of a text the user never saw";
        EXPECT_TRUE(no_transaction());
    }
    // Against the rows as they are, the write goes through and keeps what it replaced.
    EXPECT_EQ(store.Run(checked(DiaryWrite::change_entry(day, "mine\n"), *store.Stale())),
              std::vector<int>{1});
    EXPECT_FALSE(store.Stale());
    EXPECT_EQ(store.RowsAfter(), (DayEntry{{1}, {"mine\n"}}));
    EXPECT_EQ(history_rows(), "1");
    // The rows left by one write serve as the basis of the next, so a chain of writes needs no new
    // read between them.
    EXPECT_EQ(store.Run(checked(DiaryWrite::delete_day(day), store.RowsAfter())),
              std::vector<int>{1});
    EXPECT_EQ(store.RowsAfter(), DayEntry{});
    EXPECT_TRUE(rows().empty());
}

TEST_F(Store, FollowOpensThePathAgainWhenTheFileThereIsNoLongerTheOneItKnows) {
    store.Run(DiaryWrite::register_entry("2021-10-24", "a\n"));
    // The store's own write changes the file as well and must not be taken for a change from
    // outside.
    EXPECT_FALSE(store.Follow()) << "its own write";
    EXPECT_FALSE(store.Follow());
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> rows;
    };
    // The cases run in this order on one store, each starting from the file the one before left:
    // the third copies the empty diary that the second brought about.
    const std::vector<Case> cases = {
        {"written by another connection",
         [&] { test::EngineConnection(db_path()).exec("UPDATE MyDb SET diary = 'b'"); },
         {"2021-10-24=b"}},
        {"renamed: a new diary is made as the start makes one",
         [&] { std::filesystem::rename(db_path(), dir.file("moved.db")); },
         {}},
        {"replaced",
         [&] {
             // The new diary is prepared under another name and then renamed over the path, so the
             // path leads to a different file in one step, while the store still has the old one
             // open.
             std::filesystem::copy_file(db_path(), dir.file("other.db"));
             test::EngineConnection(dir.file("other.db"))
                 .exec("DELETE FROM MyDb; INSERT INTO MyDb(date, diary) VALUES('2021-10-25', 'c')");
             std::filesystem::rename(dir.file("other.db"), db_path());
         },
         {"2021-10-25=c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // Follow has to come before rows(): after the rename it is what makes the new diary, with
        // the table that rows() reads.
        EXPECT_TRUE(store.Follow());
        EXPECT_FALSE(store.Follow()) << "told once";
        EXPECT_EQ(rows(), c.rows);
        // The store reads and writes the file now at the path.
        store.Run(DiaryWrite::register_entry("2021-10-26", "d\n"));
        EXPECT_EQ(store.Day("2021-10-26").texts, std::vector<std::string>{"d\n"});
        EXPECT_EQ(rows().back(), "2021-10-26=d\n");
        // Takes the added row away again, so the next case starts from the rows listed for this
        // one. Follow must stay silent about this delete too.
        store.Run(DiaryWrite::delete_day("2021-10-26"));
        EXPECT_FALSE(store.Follow());
    }
    // An operation that finds the change first reads the new file, and Follow still tells.
    std::filesystem::remove(db_path());
    // The last case left a row on this day, but it went with the removed file. Not finding it
    // shows that the lookup already reads the new one.
    EXPECT_FALSE(store.Day("2021-10-25").found());
    EXPECT_TRUE(store.Follow());
    EXPECT_TRUE(std::filesystem::exists(db_path()));
}

TEST_F(Store, AMergeKeepsTheLowestRowWithTheTextAndLeavesRowsAddedLater) {
    for (const char* text : {"a\n", "b", ""})
        store.Run(DiaryWrite::register_entry("2021-10-24", text));
    DayEntry shown = store.Day("2021-10-24");
    // Another program adds a row of the day after the load.
    test::EngineConnection other(db_path());
    other.exec("INSERT INTO MyDb(date, diary) VALUES('2021-10-24', 'later')");
    // The first statement puts the text into row 1, and one delete follows for each other
    // identity, here 2 and 3. The merge goes by identity and not by day, so row 4, unknown to the
    // window, survives.
    EXPECT_EQ(store.Run(DiaryWrite::merge_rows(shown.ids, "merged\n")),
              (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"2021-10-24=merged\n", "2021-10-24=later"}));
}

TEST_F(Store, AMergeStoresNothingWhenAStatementOrTheCommitFailsOrItsFirstRowIsGone) {
    for (const char* text : {"a\n", "b\n", "c\n"})
        store.Run(DiaryWrite::register_entry("2021-10-24", text));
    const std::vector<std::string> before = {"2021-10-24=a\n", "2021-10-24=b\n", "2021-10-24=c\n"};
    // Read once and used for all three attempts: the first two store nothing, so these identities
    // still fit.
    std::vector<int64_t> ids = store.Day("2021-10-24").ids;

    // The commit meets another connection's read lock.
    {
        test::EngineConnection other(db_path());
        other.exec("BEGIN");
        other.scalar("SELECT count(*) FROM MyDb");
        EXPECT_EQ(test::error_of([&] { store.Run(DiaryWrite::merge_rows(ids, "x\n")); }),
                  "database is locked");
        other.exec("COMMIT");
    }
    EXPECT_TRUE(no_transaction());
    EXPECT_EQ(rows(), before);

    // A later statement fails: the second delete meets a trigger that refuses it.
    {
        test::EngineConnection other(db_path());
        // The trigger refuses only the third row, so the update of the first and the delete of the
        // second have already run. ABORT undoes just the statement that failed and leaves the
        // transaction open, so the earlier two go only if the store rolls back.
        other.exec("CREATE TRIGGER refuse BEFORE DELETE ON MyDb WHEN old.diary = 'c\n' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    EXPECT_EQ(test::error_of([&] { store.Run(DiaryWrite::merge_rows(ids, "x\n")); }),
              "SQLite3Connection1 : refused");
    EXPECT_TRUE(no_transaction()) << "nothing of it stays pending";
    store.Run(DiaryWrite::register_entry("2021-10-25", "next\n"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"2021-10-24=a\n", "2021-10-24=b\n",
                                                "2021-10-24=c\n", "2021-10-25=next\n"}));
    {
        test::EngineConnection other(db_path());
        other.exec("DROP TRIGGER refuse");
        // The row that would keep the text is gone: the rest stays as it is.
        other.exec("DELETE FROM MyDb WHERE diary = 'a\n'");
    }
    std::vector<int> changed = store.Run(DiaryWrite::merge_rows(ids, "x\n"));
    // There is a single count, so the deletes did not run after the update found no row. Otherwise
    // the second and third rows would be gone with the merged text stored nowhere.
    EXPECT_EQ(changed, std::vector<int>{0});
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"2021-10-24=b\n", "2021-10-24=c\n", "2021-10-25=next\n"}));
}

TEST(StoreOpening, AMissingEngineStopsTheOpenBeforeTheFileIsNamed) {
    test::TempDir dir;
    set_exe_dir_for_tests(dir.path().string() + "/");
    set_sqlite_library_name("libsqlite3-missing.so.0");
    DiaryStore store;
    EXPECT_EQ(test::error_of([&] { store.Open(); }),
              "Can not load SQLite client library \"libsqlite3-missing.so.0\". Check your "
              "installation.");
    EXPECT_FALSE(store.Opened());
    // The path stays empty because the engine is loaded before the store settles on a file.
    EXPECT_TRUE(store.Path().empty());
    // Both settings outlive the test and would reach the ones after it. The checks above are
    // EXPECTs, which do not leave the test early, so these lines are reached even when one fails.
    set_sqlite_library_name("libsqlite3.so.0");
    set_exe_dir_for_tests("");
}

TEST(StoreOpening, ANewDiaryItsHistoryAndTheirJournalsAreTheUsersAloneAndOldFilesStayAsTheyAre) {
    // The mask leaves out the bits for the file type. A file that cannot be examined gives 07777,
    // which equals none of the expected modes, so a missing file fails the check.
    auto mode_of = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(07777);
    };
    // Under these masks a file created with 0666 would get 0644 and 0666. Expecting 0600 under
    // both shows that the privacy does not depend on the user's mask.
    for (mode_t mask : {mode_t(022), mode_t(0)}) {
        SCOPED_TRACE(mask);
        test::TempDir dir;
        set_exe_dir_for_tests(dir.path().string() + "/");
        const std::string diary = dir.file(database_file_name),
                          history = dir.file(history_file_name);
        // The mask belongs to the whole process, so it is put back as soon as the files are made.
        mode_t old = umask(mask);
        {
            DiaryStore store;
            store.Open();
            store.Run(DiaryWrite::register_entry("2021-10-24", "a\n"));
            store.Run(DiaryWrite::change_entry("2021-10-24", "b\n"));
            EXPECT_FALSE(store.HistoryNotKept());
            // A journal, as a write leaves it until its commit.
            test::EngineConnection other(diary);
            // The journal exists only between the first change and the end of the transaction, so
            // its mode is read in between. SQLite gives it the mode of the database file, even for
            // this connection, which is not the store's. The rollback then keeps "b\n" for the
            // read further down.
            other.exec("BEGIN IMMEDIATE");
            other.exec("DELETE FROM MyDb");
            EXPECT_EQ(mode_of(diary + "-journal"), 0600u);
            other.exec("ROLLBACK");
        }
        umask(old);
        EXPECT_EQ(mode_of(diary), 0600u);
        EXPECT_EQ(mode_of(history), 0600u);

        // Files made before keep their modes, whatever their owner chose.
        ASSERT_EQ(chmod(diary.c_str(), 0644), 0);
        ASSERT_EQ(chmod(history.c_str(), 0640), 0);
        {
            DiaryStore store;
            store.Open();
            EXPECT_EQ(store.Day("2021-10-24").texts, std::vector<std::string>{"b\n"});
            store.Run(DiaryWrite::change_entry("2021-10-24", "c\n"));
        }
        EXPECT_EQ(mode_of(diary), 0644u);
        EXPECT_EQ(mode_of(history), 0640u);
        set_exe_dir_for_tests("");
    }
}

} // namespace

TEST(StoreCache, AReadOfTheWholeDiaryLeavesFewOfItsPagesInMemory) {
    test::TempDir dir;
    set_exe_dir_for_tests(dir.path().string() + "/");
    const std::string path = dir.file(database_file_name);
    {
        DiaryStore made;
        made.Open();
        // All thousand inserts go into one write and so into one commit, which is much faster than
        // a commit for each row.
        DiaryWrite rows;
        for (int i = 0; i < 1000; ++i) {
            DiaryWrite one = DiaryWrite::register_entry("2021-01-01", std::string(4000, 'a'));
            rows.statements.push_back(std::move(one.statements[0]));
        }
        made.Run(rows);
    }
    test::ProgramConnection program(path);
    DiaryStore store;
    store.Open();
    std::size_t listed = 0;
    // The same day as start and end lists that day: unlike the month query, the period includes
    // its last day.
    store.PeriodRows(
        "2021-01-01", "2021-01-01", [] {},
        [&](TDateTime, const std::string& text) { listed += text.size(); });
    // Adding up the lengths proves that each text was really read in full; otherwise a small cache
    // would mean nothing.
    ASSERT_EQ(listed, 4000u * 1000);
    // Four megabytes read, of which the engine's default cache would have kept two.
    EXPECT_LT(program.cache_bytes(), 256 * 1024);
    set_exe_dir_for_tests("");
}
