// A day's history: the history file attached to the diary's connection and the rows that each
// change and delete keep there, in the write's own transaction.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diary.h"
#include "diary_history.h"
#include "diary_store.h"
#include "engine_file.h"
#include "platform/exe_dir.h"
#include "store_fixture.h"
#include "temp_dir.h"

using namespace zorvik;
using zorvik::test::EngineConnection;
using zorvik::test::TempDir;

namespace {

namespace fs = std::filesystem;

void write_bytes(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// The diary's store in a folder of its own, with the history it attaches.
struct HistoryStore {
    TempDir dir;
    fs::path folder;
    DiaryStore store;
    int clock = 0;

    // `prepare` runs on the folder before the store opens.
    explicit HistoryStore(const std::string& sub = "",
                          const std::function<void(const fs::path&)>& prepare = {})
        : folder(dir.path() / sub) {
        fs::create_directories(folder);
        if (prepare) prepare(folder);
        set_exe_dir_for_tests(folder.string() + "/");
        store.Open();
        set_exe_dir_for_tests("");
    }
    std::string history_path() const { return (folder / history_file_name).string(); }
    // A distinct local time for each write, as a user's clicks have.
    std::string next_time() {
        ++clock;
        char text[40];
        std::snprintf(text, sizeof text, "2026-12-16T21:%02d:%02d.000+09:00", clock / 60,
                      clock % 60);
        return text;
    }
    struct Result {
        std::vector<int> rows;
        std::optional<std::string> not_kept;
    };
    Result run(const DiaryWrite& write) { return {store.Run(write), store.HistoryNotKept()}; }
    void add(const std::string& day, const std::string& text) {
        store.Run(DiaryWrite::register_entry(day, text));
    }
    Result change(const std::string& day, const std::string& text) {
        return run(DiaryWrite::change_entry(day, text, next_time()));
    }
    Result merge(const std::vector<int64_t>& rows, const std::string& text) {
        return run(DiaryWrite::merge_rows(rows, text, next_time()));
    }
    Result remove(const std::string& day) { return run(DiaryWrite::delete_day(day, next_time())); }
    Result remove_over(const std::string& day, const std::string& unsaved) {
        return run(DiaryWrite::delete_day_and_unsaved(day, unsaved, next_time()));
    }
    // The day's versions as the history window lists them: "<kind>:<text>", newest first.
    std::vector<std::string> listed(const std::string& day) {
        history::DayVersions versions = store.DayVersions(day);
        std::vector<std::string> out;
        for (const history::Version& v : versions.versions())
            out.push_back(std::string(history::kind_label(v.kind)) + ":" + v.text);
        return out;
    }
    std::vector<std::string> diary_of(const std::string& day) { return store.Day(day).texts; }
    // The store's connection opened again, with `at_open` run on it as it opens, for the
    // settings that only a connection of its own has.
    std::unique_ptr<test::ProgramConnection> reconnect(const std::string& at_open = "") {
        auto next = std::make_unique<test::ProgramConnection>(store.Path(), at_open);
        store.Close();
        store.Day("");
        return next;
    }
    // Each history row as "<date>|<entry_id>|<action>|<typeof diary>|<diary>", in ID order,
    // read by another connection.
    std::vector<std::string> kept() {
        EngineConnection db(history_path());
        auto stmt = db.prepare("SELECT date || '|' || ifnull(entry_id, 'null') || '|' || action "
                               "|| '|' || "
                               "typeof(diary) || '|' || CAST(diary AS TEXT) FROM Versions "
                               "ORDER BY ID");
        std::vector<std::string> rows;
        while (db.api().step(stmt.get()) == SQLITE_ROW)
            rows.emplace_back(reinterpret_cast<const char*>(db.api().column_text(stmt.get(), 0)));
        return rows;
    }
};

} // namespace

TEST(History, AttachingCreatesTheFileWithItsTableIndexAndVersionInARollbackJournal) {
    // A folder whose name would end an SQL literal early: the path is bound, not spliced in.
    HistoryStore h("it's; DETACH main --");
    ASSERT_TRUE(h.store.HistoryAttached());
    ASSERT_TRUE(fs::exists(h.history_path()));
    EngineConnection db(h.history_path());
    EXPECT_EQ(db.scalar("PRAGMA user_version"), "1");
    EXPECT_EQ(db.scalar("PRAGMA journal_mode"), "delete");
    EXPECT_EQ(db.scalar("SELECT group_concat(name) FROM sqlite_master"), "Versions,VersionsByDate");
    // The diary keeps its one table, with its index.
    EngineConnection diary((h.folder / database_file_name).string());
    EXPECT_EQ(diary.scalar("SELECT group_concat(name) FROM sqlite_master"), "MyDb,MyDbByDate");
    EXPECT_EQ(diary.scalar("PRAGMA journal_mode"), "delete");
}

TEST(History, ADiaryThatAnotherToolLeftWithAWriteAheadLogGoesBackToARollbackJournal) {
    HistoryStore h("", [](const fs::path& folder) {
        EngineConnection db((folder / database_file_name).string(),
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.exec(statements::create_table);
        db.exec("PRAGMA journal_mode = WAL");
    });
    ASSERT_TRUE(h.store.HistoryAttached()) << h.store.HistoryNotKept().value_or("");
    h.add("2026-12-16", "a\n");
    EXPECT_FALSE(h.change("2026-12-16", "b\n").not_kept);
    EngineConnection diary((h.folder / database_file_name).string());
    EXPECT_EQ(diary.scalar("PRAGMA journal_mode"), "delete");
    EXPECT_EQ(h.kept(), std::vector<std::string>{"2026-12-16|1|変更|text|a\n"});
}

TEST(History, EachChangeAndDeleteKeepsExactlyTheRowsItReplacesOrRemoves) {
    HistoryStore h;
    h.add("2026-12-16", "first\n");
    h.add("2026-12-16", "second");
    h.add("2026-12-17", "other\n");

    // A change of the whole day replaces both rows.
    EXPECT_EQ(h.change("2026-12-16", "new\n").rows, std::vector<int>{2});
    // The same bytes again replace nothing and keep nothing.
    EXPECT_FALSE(h.change("2026-12-16", "new\n").not_kept);
    // An empty text, then a number-like text, which the diary stores as a BLOB of its bytes.
    h.change("2026-12-16", "");
    h.change("2026-12-16", "42\n");
    h.change("2026-12-16", "42\n");
    EXPECT_EQ(h.remove("2026-12-16").rows, std::vector<int>{2});
    // A change and a delete of a day without an entry keep nothing.
    EXPECT_EQ(h.change("2026-12-18", "x\n").rows, std::vector<int>{0});
    h.remove("2026-12-18");

    EXPECT_EQ(h.kept(), (std::vector<std::string>{
                            "2026-12-16|1|変更|text|first\n",
                            "2026-12-16|2|変更|text|second",
                            "2026-12-16|1|変更|text|new\n",
                            "2026-12-16|2|変更|text|new\n",
                            "2026-12-16|1|変更|text|",
                            "2026-12-16|2|変更|text|",
                            "2026-12-16|1|削除|blob|42\n",
                            "2026-12-16|2|削除|blob|42\n",
                        }));
    EXPECT_EQ(h.diary_of("2026-12-17"), std::vector<std::string>{"other\n"});
}

TEST(History, ADeleteOverUnsavedTextKeepsThatTextAsAVersionOfItsOwn) {
    HistoryStore h;
    h.add("2026-12-16", "a\n");
    h.add("2026-12-16", "b\n");
    h.add("2026-12-17", "other\n");
    // A day of two rows, shown joined, with a line typed under them; then a day that had no
    // entry, with a text that looks like a number.
    EXPECT_EQ(h.remove_over("2026-12-16", "a\n\nb\ntyped\n").rows, std::vector<int>{2});
    EXPECT_EQ(h.remove_over("2026-12-18", "42\n").rows, std::vector<int>{0});
    EXPECT_EQ(h.kept(), (std::vector<std::string>{
                            "2026-12-16|1|削除|text|a\n",
                            "2026-12-16|2|削除|text|b\n",
                            "2026-12-16|1|削除|text|a\n\nb\ntyped\n",
                            "2026-12-18|null|削除|blob|42\n",
                        }));
    EXPECT_EQ(h.listed("2026-12-16"),
              (std::vector<std::string>{"削除:a\n\nb\ntyped\n", "削除:a\n\nb\n"}));
    EXPECT_EQ(h.listed("2026-12-18"), std::vector<std::string>{"削除:42\n"});
    EXPECT_EQ(h.diary_of("2026-12-17"), std::vector<std::string>{"other\n"});

    // Registered again and deleted again: each write is a version of its own, as before.
    h.add("2026-12-16", "again\n");
    h.remove("2026-12-16");
    EXPECT_EQ(h.listed("2026-12-16").front(), "削除:again\n");
    EXPECT_EQ(h.listed("2026-12-16").size(), 3u);

    // A history that cannot be kept says so even where no row was deleted.
    EngineConnection other(h.history_path());
    other.exec("BEGIN EXCLUSIVE");
    EXPECT_TRUE(h.remove_over("2026-12-19", "lost\n").not_kept);
    other.exec("ROLLBACK");
}

TEST(History, AMergeKeepsTheRowsItRemovesAndTheKeptRowOnlyWhenItsBytesChange) {
    HistoryStore h;
    for (const char* text : {"a\n", "b\n", "c\n"})
        h.add("2026-12-16", text);
    h.add("2026-12-16", "d\n");
    // The first row keeps its bytes: only the rows that go are kept, as changed.
    EXPECT_EQ(h.merge({1, 2}, "a\n").rows, (std::vector<int>{1, 1}));
    // The first row changes, the row that goes is kept too.
    EXPECT_EQ(h.merge({3, 4}, "c\n\nd\n").rows, (std::vector<int>{1, 1}));
    EXPECT_EQ(h.kept(), (std::vector<std::string>{
                            "2026-12-16|2|変更|text|b\n",
                            "2026-12-16|3|変更|text|c\n",
                            "2026-12-16|4|変更|text|d\n",
                        }));
    // A merge whose first row has gone stores nothing and keeps nothing.
    h.store.Run(DiaryWrite::delete_day("2026-12-16"));
    std::size_t before = h.kept().size();
    h.add("2026-12-16", "e\n"); // the diary is empty: its row is 1 again
    EXPECT_EQ(h.merge({3, 1}, "x\n").rows, std::vector<int>{0});
    EXPECT_EQ(h.kept().size(), before);
    EXPECT_EQ(h.diary_of("2026-12-16"), std::vector<std::string>{"e\n"});
}

TEST(History, SavedTimesAreLocalTimesWithTheirOffset) {
    std::string now = local_time_iso8601();
    ASSERT_EQ(now.size(), 29u) << now;
    EXPECT_EQ(now[10], 'T');
    EXPECT_EQ(now[19], '.');
    EXPECT_TRUE(now[23] == '+' || now[23] == '-') << now;
    EXPECT_EQ(now[26], ':');
    EXPECT_EQ(now.substr(0, 10), day_text(zorvik::now()));
}

TEST(History, AWriteGoesThroughAloneWhenItsHistoryCannotBeKept) {
    HistoryStore h;
    const std::string day = "2026-12-16";
    h.add(day, "a\n");
    {
        // Another program holds the history file.
        EngineConnection other(h.history_path());
        other.exec("BEGIN EXCLUSIVE");
        auto result = h.change(day, "b\n");
        EXPECT_EQ(result.rows, std::vector<int>{1});
        ASSERT_TRUE(result.not_kept);
        EXPECT_NE(result.not_kept->find("database is locked"), std::string::npos)
            << *result.not_kept;
        other.exec("ROLLBACK");
    }
    EXPECT_EQ(h.diary_of(day), std::vector<std::string>{"b\n"});
    EXPECT_TRUE(h.kept().empty());

    // The history file full: its page limit reached by a long text, which then cannot be kept
    // itself when it is replaced; a short one still fits.
    h.reconnect()->exec("PRAGMA history.max_page_count = 2");
    EXPECT_FALSE(h.change(day, std::string(20000, 'x')).not_kept);
    auto result = h.change(day, "c\n");
    ASSERT_TRUE(result.not_kept);
    EXPECT_NE(result.not_kept->find("full"), std::string::npos) << *result.not_kept;
    EXPECT_EQ(h.diary_of(day), std::vector<std::string>{"c\n"});
    EXPECT_FALSE(h.remove(day).not_kept);
    EXPECT_EQ(h.kept(), (std::vector<std::string>{"2026-12-16|1|変更|text|b\n",
                                                  "2026-12-16|1|削除|text|c\n"}));
}

TEST(History, AWriteThatFailsInTheDiaryKeepsNothingAndLeavesNothingPending) {
    HistoryStore h;
    const std::string day = "2026-12-16";
    h.add(day, "a\n");
    auto limited = h.reconnect("PRAGMA main.max_page_count = 2");
    std::string message = test::error_of([&] { h.change(day, std::string(20000, 'y')); });
    EXPECT_EQ(message, "SQLite3Connection1 : database or disk is full");
    EXPECT_TRUE(test::file_is_free(h.store.Path()));
    h.add("2026-12-17", "b\n"); // a later commit stores nothing of it
    EXPECT_EQ(h.diary_of(day), std::vector<std::string>{"a\n"});
    EXPECT_TRUE(h.kept().empty());
}

TEST(History, AHistoryFileThatCannotBeOpenedLeavesTheDiaryWorking) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* why;
    } cases[] = {
        {"a folder", [](const std::string& p) { fs::create_directory(p); },
         "unable to open database"},
        {"not a database", [](const std::string& p) { write_bytes(p, std::string(8192, 'z')); },
         "file is not a database"},
        {"of a later version",
         [](const std::string& p) {
             EngineConnection(p, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
                 .exec("PRAGMA user_version = 7");
         },
         "later version"},
    };
    for (const auto& c : cases) {
        HistoryStore h(
            "", [&](const fs::path& folder) { c.make((folder / history_file_name).string()); });
        EXPECT_FALSE(h.store.HistoryAttached()) << c.what;
        h.add("2026-12-16", "a\n");
        auto result = h.change("2026-12-16", "b\n");
        EXPECT_EQ(result.rows, std::vector<int>{1}) << c.what;
        ASSERT_TRUE(result.not_kept) << c.what;
        EXPECT_NE(result.not_kept->find(c.why), std::string::npos)
            << c.what << ": " << *result.not_kept;
        EXPECT_EQ(h.diary_of("2026-12-16"), std::vector<std::string>{"b\n"}) << c.what;
        // A write that replaces nothing has no history to lose.
        EXPECT_FALSE(h.change("2026-12-20", "c\n").not_kept) << c.what;
    }
}

TEST(History, ACopyCutShortWhileItIsReadIsNamedAndTheNextCopyIsRead) {
    TempDir dir;
    const std::string day = "2026-12-16";
    auto make_copy = [&](const std::string& date, const std::string& text) {
        history::BackupCopy copy{dir.file("Vekta-" + date + ".db"), "Vekta-" + date + ".db", date};
        EngineConnection db(copy.path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.exec(statements::create_table);
        // Some 600 pages of other days before the day's own row, at the end.
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                "INSERT INTO MyDb(date, diary) SELECT date('2020-01-01', '+' || i || ' days'), "
                "hex(randomblob(500)) FROM n");
        db.exec(("INSERT INTO MyDb(date, diary) VALUES('" + day + "', '" + text + "')").c_str());
        return copy;
    };
    std::vector<history::BackupCopy> copies = {make_copy("2026-12-17", "newer\n"),
                                               make_copy("2026-12-15", "older\n")};
    // Slices as small as they come, so that the first copy takes many steps.
    history::BackupReader reader(copies, day, std::chrono::microseconds(1));
    std::optional<history::BackupReader::Found> found;
    std::vector<std::string> texts;
    for (int step = 0; step < 3; ++step) {
        ASSERT_TRUE(reader.Step(found));
        ASSERT_FALSE(found);
    }
    // Another program cuts the copy being read in half.
    fs::resize_file(copies[0].path, fs::file_size(copies[0].path) / 2);
    while (reader.Step(found))
        if (found) texts.push_back(found->date + ":" + found->text);
    if (found) texts.push_back(found->date + ":" + found->text);
    EXPECT_EQ(reader.unreadable(), std::vector<std::string>{"Vekta-2026-12-17.db"});
    EXPECT_EQ(texts, std::vector<std::string>{"2026-12-15:older\n"});
}
