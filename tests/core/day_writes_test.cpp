// The four writes of the editor's day without a display: "登録", "変更", "削除" and Ctrl+S, one
// entry a day, days of several rows, the texts as they are stored, and failures before and after
// the commit.
#include <stdexcept>

#include "day_fixture.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

// Each test starts on a diary file that already holds three rows. The buttons go through DayTest's
// wrappers, whose act() records a thrown failure in errors, and the results are read back through
// separate connections, so they show what was committed and not what the editor holds.
class DayWrites : public DayTest {
protected:
    void SetUp() override {
        DayTest::SetUp();
        // 16 December has one row, 17 December two, 18 December none.
        others_add({{"2026-12-16", "one\n"}, {"2026-12-17", "a\n"}, {"2026-12-17", "b"}});
        // The rows must be in place before the store opens. start() also paints and idles the
        // loop, so the postponed load of 18 December has run before a test body begins.
        start();
    }
    // The history file's rows as "<entry_id>|<action>|<diary>", in the order kept.
    std::vector<std::string> kept() const {
        EngineConnection history(dir.file(history_file_name));
        // ifnull is needed because || with a NULL operand yields NULL: column_text would then
        // return a null pointer, which a std::string cannot be built from.
        StatementHandle stmt =
            history.prepare("SELECT ifnull(entry_id, 'null') || '|' || action || '|' || diary"
                            " FROM Versions ORDER BY ID");
        std::vector<std::string> rows;
        while (history.api().step(stmt.get()) == SQLITE_ROW)
            rows.emplace_back(
                reinterpret_cast<const char*>(history.api().column_text(stmt.get(), 0)));
        return rows;
    }
};

} // namespace

TEST_F(DayWrites, EachButtonStoresItsWayAndTellsWhatFollows) {
    ASSERT_EQ(day_text(screen.date), "2026-12-18");
    screen.type("first\n");
    register_shown();
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"first\n"});
    EXPECT_EQ(screen.status, "登録しました。");
    // type() appends, so the editor now holds both lines; the change rewrites the day's one row
    // instead of adding a second.
    screen.type("changed\n");
    change_shown();
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"first\nchanged\n"});
    EXPECT_EQ(screen.status, "変更しました。");
    delete_shown();
    EXPECT_TRUE(diaries("2026-12-18").empty());
    EXPECT_EQ(screen.editor, "");
    EXPECT_FALSE(day->unsaved());
    EXPECT_EQ(screen.status, "削除しました。Ctrl+Z で元に戻せます。");
    // The marks follow "登録" and "削除", which may change the days with an entry, not "変更".
    EXPECT_EQ(writes_told, (std::vector<bool>{true, false, true}));
    // A store ends the undo step; a delete clears as a step that Ctrl+Z takes back.
    EXPECT_EQ(std::vector<std::string>(screen.edits.end() - 3, screen.edits.end()),
              (std::vector<std::string>{"step", "step", "clear"}));
    EXPECT_TRUE(screen.questions.empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(DayWrites, RegisterOnADayWithAnEntryStoresNothingAndSaysWhy) {
    click_day(dec16);
    // The text is as loaded, so there is nothing to lose and a status note is enough. The box
    // comes at the second try, when typed text still waits to be stored.
    register_shown();
    EXPECT_TRUE(screen.informations.empty());
    EXPECT_EQ(screen.status, "この日の日記は登録済みです。");

    screen.type("more\n");
    EXPECT_EQ(screen.status, "未登録") << "the note went with the edit";
    register_shown();
    ASSERT_EQ(screen.informations.size(), 1u);
    EXPECT_EQ(screen.informations[0].primary, "この日の日記はすでにあります。");
    EXPECT_EQ(screen.informations[0].secondary,
              "入力した内容は「変更」または Ctrl+S で保存します。");
    EXPECT_EQ(diaries("2026-12-16"), std::vector<std::string>{"one\n"});
    EXPECT_TRUE(day->unsaved());
    EXPECT_EQ(screen.status, "未登録");
    change_shown();
    EXPECT_EQ(diaries("2026-12-16"), std::vector<std::string>{"one\nmore\n"});
}

TEST_F(DayWrites, AChangeOfADayWithoutAnEntryStoresNothingAndSaysWhereTheTextGoes) {
    screen.type("typed\n");
    change_shown();
    EXPECT_TRUE(diaries("2026-12-18").empty());
    ASSERT_EQ(screen.informations.size(), 1u);
    EXPECT_EQ(screen.informations[0].primary, "この日の日記はまだありません。");
    EXPECT_EQ(screen.informations[0].secondary, "新しい日記は「登録」で保存します。");
    EXPECT_TRUE(day->unsaved());
    EXPECT_EQ(screen.status, "未登録");
    // One write is announced although it changed no row; its false says that the days with an
    // entry are the same.
    EXPECT_EQ(writes_told, std::vector<bool>{false}) << "the marks stay";
    register_shown();
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"typed\n"});
    EXPECT_TRUE(errors.empty());
}

TEST_F(DayWrites, CtrlSRegistersOrChangesAndWhileSavedStoresNothing) {
    click_day(dec18);
    // Ctrl+S skips an untouched empty day, where 登録 would store a line feed.
    save_shown();
    EXPECT_TRUE(diaries("2026-12-18").empty()) << "an untouched empty day: nothing at all";
    EXPECT_EQ(screen.status, messages::keys_line);
    screen.type("new\n");
    save_shown();
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"new\n"});
    EXPECT_EQ(screen.status, "登録しました。");
    save_shown();
    EXPECT_EQ(screen.status, "この日の日記は登録済みです。");
    screen.type("more\n");
    save_shown();
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"new\nmore\n"});
    EXPECT_EQ(screen.status, "変更しました。");
    EXPECT_TRUE(screen.informations.empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(DayWrites, TextsAreStoredAsTheirLinesAndComeBackByteForByte) {
    // Each line carries the offset at which it starts, so a lost, repeated or swapped part of the
    // 100 KiB would show in the comparison.
    const std::string long_text = [] {
        std::string t;
        while (t.size() < 100 * 1024)
            t += "長い日記の一行 with ASCII too, line " + std::to_string(t.size()) + "\n";
        return t;
    }();
    // Texts such as 007 or 1.50 would come back altered if they were stored as numbers. A missing
    // last line feed is added, except to the empty text. CR LF, CR, U+2028 and U+2029 each become
    // one LF, so a to e end up on five lines. That literal is split because a following d or e
    // would be read as part of the hex escape.
    struct Case {
        std::string typed, stored;
    } cases[] = {
        {"007\n", "007\n"},
        {"1.50\n", "1.50\n"},
        {" 42 ", " 42 \n"},
        {"1e5\n", "1e5\n"},
        {"-0\n", "-0\n"},
        {"0x10\n", "0x10\n"},
        {"\n", "\n"},
        {"12345678901234567890\n", "12345678901234567890\n"},
        {"first line\n二行目 \"quoted\" 'it''s' a:b; c\\d\n",
         "first line\n二行目 \"quoted\" 'it''s' a:b; c\\d\n"},
        {"a\n\n\nb", "a\n\n\nb\n"},
        {"tab\there\n", "tab\there\n"},
        {"a\r\nb\rc\xE2\x80\xA8"
         "d\xE2\x80\xA9"
         "e",
         "a\nb\nc\nd\ne\n"},
        {"", ""},
        {long_text, long_text},
    };
    // All cases share 18 December: the delete at the end empties the day again, without which the
    // next register would be refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.substr(0, 20));
        screen.edit_to(c.typed);
        register_shown();
        ASSERT_EQ(diaries("2026-12-18"), std::vector<std::string>{c.stored});
        // Text that differs from the row proves that the click loads from the diary. It is
        // unsaved, so the click asks first, hence the prepared discard.
        screen.edit_to("overwritten in the editor only");
        screen.answers = {discard};
        click_day(dec18);
        EXPECT_EQ(screen.editor, loaded_editor_text(c.stored));
        change_shown();
        // The loaded text is stored again without an edit, so a line feed gained or lost on the
        // way would show here.
        EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{c.stored}) << "load, change";
        delete_shown();
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(DayWrites, AnEmptyDayStoresOneLineFeedUntouchedAndAnEmptiedOneTheEmptyText) {
    // Nothing has been edited since the load, and that is what yields the line feed. Once a delete
    // or the user has emptied the editor, an equally empty screen is stored as "", even on a day
    // that had no row to delete.
    register_shown();
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"\n"}) << "registered untouched";
    click_day(dec19);
    delete_shown();
    register_shown();
    EXPECT_EQ(diaries("2026-12-19"), std::vector<std::string>{""}) << "emptied by 削除";
    click_day(dec16);
    screen.edit_to("");
    change_shown();
    EXPECT_EQ(diaries("2026-12-16"), std::vector<std::string>{""}) << "emptied by the user";
    EXPECT_TRUE(errors.empty());
}

TEST_F(DayWrites, ADayOfSeveralRowsIsShownWholeAndAChangeMergesTheRowsItShowed) {
    // Rows are joined in the order of their ID with a blank line between them: "a\n" and "b" show
    // as "a\n\nb\n". A row that is empty or only a line feed adds no text, so "x", "\n" and "y\n"
    // show as "x\n\ny\n", yet it counts in the status's number of rows.
    struct Case {
        std::vector<std::string> rows;
        std::string shown;
    } cases[] = {
        {{"a\n", "b"}, "a\n\nb\n"},
        {{"", "b\n"}, "b\n"},
        {{"x", "\n", "y\n"}, "x\n\ny\n"},
    };
    TDateTime date = encode_date(2026, 12, 20);
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> seeded;
        for (const auto& row : c.rows)
            seeded.emplace_back(day_text(date), row);
        others_add(seeded);
        click_day(date);
        EXPECT_EQ(screen.editor, c.shown);
        EXPECT_EQ(screen.status, messages::rows_note(int(c.rows.size())));
        // Unedited, "変更" still merges: the shown text is what the day keeps.
        change_shown();
        EXPECT_EQ(diaries(day_text(date)), std::vector<std::string>{c.shown});
        EXPECT_EQ(screen.status, messages::merged(int(c.rows.size())));
        date = date + 1;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(DayWrites, AWriteOverRowsThatChangedMeanwhileStoresNothingAndShowsBoth) {
    click_day(dec17);
    screen.type("c\n");
    EXPECT_EQ(screen.status, std::string("未登録\u3000") + messages::rows_note(2));
    // Another program adds a row after the load.
    others_add({{"2026-12-17", "later"}});
    // The rows are no longer those that were shown, so nothing is written; the editor gets the
    // three stored rows, a blank line and the user's whole text. That is why a and b appear twice,
    // once from the diary and once from the user's copy.
    change_shown();
    EXPECT_EQ(diaries("2026-12-17"), (std::vector<std::string>{"a\n", "b", "later"}));
    EXPECT_EQ(screen.editor, "a\n\nb\n\nlater\n\na\n\nb\nc\n");
    EXPECT_EQ(screen.status, std::string("未登録\u3000") + messages::changed_elsewhere + "\u3000" +
                                 messages::rows_note(3));
    change_shown();
    EXPECT_EQ(diaries("2026-12-17"), (std::vector<std::string>{"a\n\nb\n\nlater\n\na\n\nb\nc\n"}));
    EXPECT_EQ(screen.status, "3 件を 1 件にまとめました。");
    EXPECT_TRUE(errors.empty());
}

TEST_F(DayWrites, AMergeThatFailsAnywhereLeavesEveryRow) {
    click_day(dec17);
    screen.type("merged\n");
    const std::vector<std::string> before = {"a\n", "b"};
    {
        // The first statement meets another connection's lock.
        EngineConnection other(db_path());
        // An exclusive transaction shuts out the store's connection, so the change fails before it
        // has touched a row.
        other.exec("BEGIN EXCLUSIVE");
        change_shown();
        EXPECT_EQ(errors, std::vector<std::string>{locked});
        other.exec("ROLLBACK");
    }
    EXPECT_EQ(diaries("2026-12-17"), before);
    EXPECT_TRUE(day->unsaved());

    // The second statement fails: the row to remove is refused.
    EngineConnection(db_path()).exec("CREATE TRIGGER refuse BEFORE DELETE ON MyDb "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // RAISE(ABORT) undoes just the refused statement and leaves the transaction open, so what the
    // merge wrote before it is undone only if the whole transaction is rolled back.
    change_shown();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], "SQLite3Connection1 : refused");
    EXPECT_EQ(diaries("2026-12-17"), before);
    EXPECT_TRUE(day->unsaved());
    EXPECT_EQ(screen.status, std::string("未登録\u3000") + messages::rows_note(2));
    EngineConnection(db_path()).exec("DROP TRIGGER refuse");
    change_shown();
    EXPECT_EQ(diaries("2026-12-17"), std::vector<std::string>{"a\n\nb\nmerged\n"});
    EXPECT_EQ(errors.size(), 2u);
}

TEST_F(DayWrites, AFailedCommitStoresNothingKeepsTheTextUnsavedAndARetryStoresOneRow) {
    screen.type("pending\n");
    {
        // A reader in the middle of a read keeps the commit from finishing.
        EngineConnection reader(db_path());
        // A plain BEGIN takes no lock; the SELECT takes a shared one, which the open transaction
        // holds until its COMMIT. The register can therefore write its row but not finish its own
        // commit. The count is the three seeded rows.
        reader.exec("BEGIN");
        EXPECT_EQ(reader.scalar("SELECT count(*) FROM MyDb"), "3");
        register_shown();
        ASSERT_EQ(errors, std::vector<std::string>{"database is locked"});
        EXPECT_TRUE(day->unsaved());
        EXPECT_EQ(screen.status, "未登録");
        reader.exec("COMMIT");
    }
    EXPECT_TRUE(diaries("2026-12-18").empty());
    screen.type("second\n");
    // This change is a probe: had the failed register's row lingered in an open transaction, the
    // change would find it and store it.
    change_shown();
    EXPECT_TRUE(diaries("2026-12-18").empty()) << "the failed register was not stored later";
    EXPECT_EQ(screen.informations.size(), 1u) << "the change found no entry";
    register_shown();
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"pending\nsecond\n"});
    EXPECT_FALSE(day->unsaved());
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(DayWrites, AFailureAfterTheCommitLeavesTheTextStoredAndSaved) {
    // The marks' read after the commit fails, as a month with a date that cannot be read does.
    on_write = [](const DiaryChange&) {
        // The follower set in make_day calls this during the store's notice of the write, so the
        // exception travels back through the register to act(), which records it.
        throw std::runtime_error("2026-12-32 is not a valid date specification");
    };
    screen.type("stored\n");
    register_shown();
    EXPECT_EQ(errors, std::vector<std::string>{"2026-12-32 is not a valid date specification"});
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"stored\n"});
    // The saved state follows the commit, not the followers: were the text still unsaved, a second
    // register would meet its own row.
    EXPECT_FALSE(day->unsaved());
    EXPECT_EQ(screen.status, "登録しました。");
}

TEST_F(DayWrites, DeleteOverUnsavedTextAsksFirstAndKeepsThatTextInTheHistory) {
    // With a row, the delete keeps two versions under its ID: the stored text, then the editor's
    // unsaved text. Without one there is only the unsaved text, and its entry_id is NULL.
    struct Case {
        TDateTime date;
        std::string shown;             // what the day's load showed
        std::vector<std::string> kept; // what "削除" then keeps
    } cases[] = {
        {dec16, "one\n", {"1|削除|one\n", "1|削除|one\ntyped\n"}},
        {dec18, "", {"null|削除|typed\n"}},
    };
    for (const Case& c : cases) {
        std::string day_name = day_text(c.date);
        SCOPED_TRACE(day_name);
        // The history grows from pass to pass, so each case compares only the rows that come after
        // this snapshot.
        std::vector<std::string> before = kept();
        // The second pass begins with unsaved text, left by the edit_to of the first, so its click
        // asks; in the first pass the answer goes unused.
        screen.answers = {discard};
        click_day(c.date);
        screen.type("typed\n");
        screen.questions.clear();
        screen.answers = {cancel};
        delete_shown();
        ASSERT_EQ(screen.questions.size(), 1u);
        EXPECT_EQ(screen.questions[0].primary, "この日の日記を削除しますか？");
        EXPECT_EQ(screen.questions[0].secondary, "入力して保存していない内容も消えます。");
        EXPECT_EQ(screen.questions[0].buttons, (std::vector<std::string>{"キャンセル", "削除"}));
        // "キャンセル": nothing changes.
        EXPECT_EQ(screen.editor, c.shown + "typed\n");
        EXPECT_TRUE(day->unsaved());
        EXPECT_EQ(diaries(day_name).size(), c.shown.empty() ? 0u : 1u);
        EXPECT_EQ(kept(), before);

        screen.answers = {1};
        delete_shown();
        EXPECT_TRUE(diaries(day_name).empty());
        EXPECT_EQ(screen.editor, "");
        EXPECT_FALSE(day->unsaved());
        EXPECT_EQ(screen.status, "削除しました。Ctrl+Z で元に戻せます。");
        std::vector<std::string> now_kept = kept();
        ASSERT_GE(now_kept.size(), before.size());
        EXPECT_EQ(std::vector<std::string>(now_kept.begin() + long(before.size()), now_kept.end()),
                  c.kept);
        // What Ctrl+Z brings back is unsaved.
        screen.edit_to(c.shown + "typed\n");
        EXPECT_TRUE(day->unsaved());
    }
    // Saved text: "削除" asks nothing.
    screen.answers = {discard};
    // The last pass left unsaved text, so this click asks; its question is cleared to leave only
    // those of the delete.
    click_day(dec17);
    screen.questions.clear();
    delete_shown();
    EXPECT_TRUE(screen.questions.empty());
    EXPECT_TRUE(diaries("2026-12-17").empty());
    EXPECT_TRUE(errors.empty());
}
