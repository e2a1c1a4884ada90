// The index of the day column: which diaries get it and when, that the statements find their
// rows by it, that a build on its own thread leaves the store's reads and writes working, and
// that a day's rows and the listing's come in the same order with the index as without.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "diary.h"
#include "diary_history.h"
#include "diary_index.h"
#include "diary_store.h"
#include "engine_file.h"
#include "platform/exe_dir.h"
#include "store_fixture.h"
#include "temp_dir.h"

using namespace zorvik;

namespace {

namespace hs = statements::history;

// The diary as another program makes it: the table alone, `days` rows of one entry a day from
// 2000-01-01, each day's number in its text.
void make_diary(const std::string& path, int days) {
    test::EngineConnection other(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    other.exec(statements::create_table);
    other.exec("BEGIN");
    other.exec(("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                std::to_string(days - 1) +
                ") INSERT INTO MyDb(date, diary) SELECT date('2000-01-01', '+' || i || ' days'),"
                " 'day ' || i || char(10) FROM n")
                   .c_str());
    other.exec("COMMIT");
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool has_index(const std::string& path) {
    test::EngineConnection other(path);
    return other.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = "
                        "'MyDbByDate' AND tbl_name = 'MyDb'") == "1";
}

class Index : public ::testing::Test {
protected:
    test::TempDir dir;
    std::unique_ptr<DiaryStore> store = std::make_unique<DiaryStore>();

    void SetUp() override { set_exe_dir_for_tests(dir.path().string() + "/"); }
    void TearDown() override {
        store.reset();
        set_exe_dir_for_tests("");
    }
    std::string path() const { return dir.file(database_file_name); }
    // Opens the store and builds the index as the window does after its first paint, to the
    // build's end; false when no build was due.
    bool open_and_build() {
        store->Open();
        if (!store->StartIndexBuild()) return false;
        store->WaitForIndex();
        return true;
    }
};

TEST_F(Index, ANewDiaryHasItAtOnceAndAnExistingOneGetsItOnce) {
    store->Open();
    EXPECT_TRUE(has_index(path())) << "made with the table";
    EXPECT_FALSE(store->StartIndexBuild());

    store = std::make_unique<DiaryStore>();
    test::TempDir other;
    set_exe_dir_for_tests(other.path().string() + "/");
    make_diary(other.file(database_file_name), 400);
    ASSERT_FALSE(has_index(other.file(database_file_name)));
    ASSERT_TRUE(open_and_build());
    ASSERT_TRUE(store->IndexBuilt());
    EXPECT_EQ(store->IndexBuilt()->outcome, IndexOutcome::Built) << store->IndexBuilt()->error;
    EXPECT_TRUE(has_index(other.file(database_file_name)));
    EXPECT_FALSE(store->IndexBuilding());
    EXPECT_FALSE(store->StartIndexBuild()) << "nothing is due once it is there";
    test::EngineConnection check(other.file(database_file_name));
    EXPECT_EQ(check.scalar("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(check.scalar("SELECT count(*) FROM MyDb"), "400");
}

TEST_F(Index, ADiaryWithoutItsTableGetsNothing) {
    // A file that is there without the table: empty, or holding another program's table.
    // Nothing creates the table or the index, and the file stays byte for byte as it was.
    for (const char* made : {"", "CREATE TABLE Other(x)"}) {
        SCOPED_TRACE(made);
        test::TempDir folder;
        set_exe_dir_for_tests(folder.path().string() + "/");
        const std::string file = folder.file(database_file_name);
        test::EngineConnection(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).exec(made);
        const std::string before = read_bytes(file);
        store = std::make_unique<DiaryStore>();
        EXPECT_FALSE(open_and_build());
        EXPECT_EQ(test::error_of([&] { store->Day("2021-10-24"); }),
                  "SQLite3Connection1 : no such table: MyDb");
        store.reset();
        EXPECT_TRUE(read_bytes(file) == before) << "the file was written";
    }
}

TEST_F(Index, ADiaryLockedByAnotherProgramIsLeftForTheNextStart) {
    make_diary(path(), 50);
    {
        // Another program writing: the build waits, then gives up without an error.
        test::EngineConnection other(path());
        other.exec("BEGIN IMMEDIATE");
        std::atomic<bool> cancel{false};
        IndexResult result = build_diary_index(test::EngineConnection(path()).api(), path(),
                                               std::chrono::milliseconds(100), cancel);
        EXPECT_EQ(result.outcome, IndexOutcome::NotWritable);
        EXPECT_EQ(result.error, "database is locked");
        EXPECT_GE(result.ms, 100);
        EXPECT_FALSE(has_index(path()));

        // The store's own build, as the window starts it: the diary reads meanwhile, the build
        // gives up, and the store's writes then fail on the lock at once, as they do without a
        // build, instead of waiting as they did for the build.
        store->Open();
        ASSERT_TRUE(store->StartIndexBuild());
        EXPECT_EQ(store->Day("2000-01-02").texts, std::vector<std::string>{"day 1\n"});
        store->WaitForIndex();
        ASSERT_TRUE(store->IndexBuilt());
        EXPECT_EQ(store->IndexBuilt()->outcome, IndexOutcome::NotWritable);
        EXPECT_FALSE(has_index(path()));
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(
            test::error_of([&] { store->Run(DiaryWrite::register_entry("2100-01-01", "new\n")); }),
            "SQLite3Connection1 : database is locked");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

        // Held whole: the store cannot even tell, and starts nothing.
        other.exec("ROLLBACK");
        other.exec("BEGIN EXCLUSIVE");
        store = std::make_unique<DiaryStore>();
        store->Open();
        EXPECT_FALSE(store->StartIndexBuild());
        other.exec("ROLLBACK");
    }
    // The next start builds it.
    store = std::make_unique<DiaryStore>();
    ASSERT_TRUE(open_and_build());
    EXPECT_EQ(store->IndexBuilt()->outcome, IndexOutcome::Built);
    EXPECT_TRUE(has_index(path()));
}

TEST_F(Index, ACancelledBuildLeavesTheDiaryAsItWas) {
    make_diary(path(), 2000);
    std::atomic<bool> cancel{true};
    IndexResult result = build_diary_index(test::EngineConnection(path()).api(), path(),
                                           std::chrono::milliseconds(100), cancel);
    EXPECT_EQ(result.outcome, IndexOutcome::Failed);
    EXPECT_EQ(result.error, "interrupted");
    EXPECT_FALSE(has_index(path()));
    test::EngineConnection check(path());
    EXPECT_EQ(check.scalar("PRAGMA integrity_check"), "ok");
}

// While the build runs on its thread, the store reads and writes: its reads let the build
// commit, and a write waits for the build's end instead of failing on its lock.
TEST_F(Index, ReadsAndWritesGoOnDuringTheBuild) {
    make_diary(path(), 20000);
    test::ProgramConnection connection(path());
    store->Open();
    ASSERT_TRUE(store->StartIndexBuild());
    EXPECT_EQ(store->Day("2000-01-02").texts, std::vector<std::string>{"day 1\n"});
    std::vector<int> days;
    store->MonthDates("2000-02-01", "2000-03-01",
                      [&](TDateTime date) { days.push_back(decode_date(date).day); });
    EXPECT_EQ(days.size(), 29u);
    store->LetBuildCommit();
    EXPECT_FALSE(connection.in_transaction()) << "no read holds the file between actions";
    EXPECT_EQ(store->Run(DiaryWrite::register_entry("2100-01-01", "new\n")), std::vector<int>{1});
    EXPECT_FALSE(store->IndexBuilding()) << "the write waited for the build";
    ASSERT_TRUE(store->IndexBuilt());
    EXPECT_EQ(store->IndexBuilt()->outcome, IndexOutcome::Built) << store->IndexBuilt()->error;
    EXPECT_TRUE(has_index(path()));
    EXPECT_EQ(store->Run(DiaryWrite::change_entry("2000-01-02", "changed\n")), std::vector<int>{1});
    EXPECT_EQ(store->Day("2000-01-02").texts, std::vector<std::string>{"changed\n"});
    test::EngineConnection check(path());
    EXPECT_EQ(check.scalar("PRAGMA integrity_check"), "ok");
}

// The engine's plan of `sql` on `db`: its lines joined with "; ".
std::string plan(test::EngineConnection& db, const std::string& sql) {
    StatementHandle stmt = db.prepare(("EXPLAIN QUERY PLAN " + sql).c_str());
    std::string lines;
    while (db.api().step(stmt.get()) == SQLITE_ROW) {
        if (!lines.empty()) lines += "; ";
        lines += reinterpret_cast<const char*>(db.api().column_text(stmt.get(), 3));
    }
    return lines;
}

TEST_F(Index, EveryStatementOfADayFindsItsRowsByTheIndex) {
    make_diary(path(), 400);
    ASSERT_TRUE(open_and_build());
    test::EngineConnection db(path());
    db.exec("ATTACH ':memory:' AS history");
    db.exec(hs::create_table);
    const std::string by_date = "SEARCH MyDb USING INDEX MyDbByDate (date=?)";
    struct Case {
        std::string sql, expected;
    };
    const Case cases[] = {
        {statements::day_lookup("2000-03-01"), by_date},
        {statements::month_query("2000-03-01", "2000-04-01"),
         "SEARCH MyDb USING COVERING INDEX MyDbByDate (date>? AND date<?)"},
        {statements::period_listing("2000-03-01", "2000-05-31"),
         "SEARCH MyDb USING INDEX MyDbByDate (date>? AND date<?)"},
        {statements::change_entry, by_date},
        {statements::delete_day("2000-03-01"), by_date},
        {hs::keep_changed_day, by_date},
        {hs::keep_deleted_day, by_date},
        // A merge's rows are found by their identity.
        {hs::keep_changed_row, "SEARCH MyDb USING INTEGER PRIMARY KEY (rowid=?)"},
        {hs::keep_merged_row, "SEARCH MyDb USING INTEGER PRIMARY KEY (rowid=?)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plan(db, c.sql), c.expected) << c.sql;

    // A daily copy made from the diary carries the index: reading a day from it is a search.
    db.exec(("VACUUM main INTO '" + dir.file("copy.db") + "'").c_str());
    test::EngineConnection copy(dir.file("copy.db"));
    EXPECT_EQ(plan(copy, statements::backup::day_slice),
              "SEARCH MyDb USING INDEX MyDbByDate (date=? AND rowid>? AND rowid<?)");
}

// A day's rows come in ascending ID, and so do the listing's rows of one day, whether the
// diary has the index or not.
TEST_F(Index, RowsOfADayComeInTheOrderTheyWereRegisteredWithOrWithoutIt) {
    {
        test::EngineConnection other(path(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        other.exec(statements::create_table);
        // The day's rows registered among others', the later ones under lower day texts' rows.
        for (const char* row : {"('2021-10-24', 'a')", "('2021-10-25', 'x')", "('2021-10-24', 'b')",
                                "('2021-10-23', 'y')", "('2021-10-24', 'c')"})
            other.exec(("INSERT INTO MyDb(date, diary) VALUES" + std::string(row)).c_str());
    }
    auto read = [&] {
        std::vector<std::string> seen;
        DayEntry day = store->Day("2021-10-24");
        for (std::size_t i = 0; i < day.ids.size(); ++i)
            seen.push_back(std::to_string(day.ids[i]) + day.texts[i]);
        store->PeriodRows(
            "2021-10-23", "2021-10-25", [] {},
            [&](TDateTime date, const std::string& text) {
                seen.push_back(day_text(date).substr(8) + text);
            });
        return seen;
    };
    const std::vector<std::string> expected = {"1a", "3b", "5c", "23y", "24a", "24b", "24c", "25x"};
    store->Open();
    EXPECT_EQ(read(), expected) << "without the index";
    ASSERT_TRUE(store->StartIndexBuild());
    store->WaitForIndex();
    ASSERT_TRUE(has_index(path()));
    EXPECT_EQ(read(), expected) << "with the index";
}

} // namespace
