// The main window's status line: which parts apply, in which order, and how long a note holds.
#include <gtest/gtest.h>

#include "diary.h"
#include "diary_status.h"

using namespace zorvik;

TEST(StatusLine, JoinsThePartsThatApplyWithAnIdeographicSpace) {
    const std::string keys =
        "Ctrl+S 保存\u3000Ctrl+F 検索\u3000Ctrl+H 履歴\u3000Ctrl+T 過去の同じ日";
    StatusLine line;
    EXPECT_EQ(line.text(), keys) << "the keys while nothing else applies";
    line.set_unsaved(true);
    EXPECT_EQ(line.text(), "未登録");
    line.set_rows(1);
    EXPECT_EQ(line.text(), "未登録") << "one row needs no word";
    line.set_rows(3);
    EXPECT_EQ(line.text(), "未登録\u3000この日の 3 件の日記を続けて表示しています。");
    // The note carries the text and the day it is about, for follow() to compare with later. It is
    // set last here, yet it stands between the unsaved mark and the row count: the order of the
    // parts is fixed.
    line.set_note(messages::changed, "text\n", "2026-12-16");
    EXPECT_EQ(line.text(),
              "未登録\u3000変更しました。\u3000この日の 3 件の日記を続けて表示しています。");
    line.set_unsaved(false);
    line.set_rows(0);
    EXPECT_EQ(line.text(), "変更しました。");
    // Only the text differs from the note's, the day is the same: one difference is enough to drop
    // the note.
    line.follow("other\n", "2026-12-16");
    EXPECT_EQ(line.text(), keys) << "back once the note has gone";
}

TEST(StatusLine, ANoteHoldsUntilTheTextOrTheDayChangesAndDoesNotComeBack) {
    struct Case {
        const char* text;
        const char* day;
        bool kept;
    } cases[] = {
        {"text\n", "2026-12-16", true},
        {"text\nmore", "2026-12-16", false},
        {"text\n", "2026-12-17", false},
    };
    // A fresh line for each case, so a note dropped in one cannot affect the next.
    for (const auto& c : cases) {
        StatusLine line;
        line.set_note(messages::registered, "text\n", "2026-12-16");
        line.follow(c.text, c.day);
        EXPECT_EQ(line.text(), c.kept ? "登録しました。" : messages::keys_line) << c.text << c.day;
        // Back to the text and day the note was about: a note that went stays gone.
        line.follow("text\n", "2026-12-16");
        EXPECT_EQ(line.text(), c.kept ? "登録しました。" : messages::keys_line) << c.text << c.day;
    }
    // Both notes are about the same text and day, so only the second set_note can have ousted the
    // first.
    StatusLine line;
    line.set_note(messages::registered, "a", "2026-12-16");
    line.set_note(messages::already_registered, "a", "2026-12-16");
    EXPECT_EQ(line.text(), "この日の日記は登録済みです。") << "the latest note only";
}
