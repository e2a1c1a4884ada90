// The main window's day without a display: which day the editor's text belongs to, when its load
// is owed and runs, what is unsaved, the question before unsaved text goes, the close, and the
// editor following a new today.
#include <stdexcept>

#include "day_fixture.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

class DayEditing : public DayTest {
protected:
    void SetUp() override {
        DayTest::SetUp();
        others_add({{"2026-12-16", "one\n"},
                    {"2026-12-17", "seventeenth\n"},
                    {"2026-12-18", "top\n"},
                    {"2027-12-03", "next year\n"}});
    }
};

} // namespace

TEST_F(DayEditing, TodaysEntryIsLoadedOnceAfterTheFirstPaint) {
    start(false);
    EXPECT_EQ(day_loads(), 0) << "nothing is looked up before the window is drawn";
    EXPECT_TRUE(day->load_pending());
    loop.paint();
    EXPECT_EQ(day_loads(), 0) << "the load waits for the events after the paint";
    loop.idle();
    EXPECT_EQ(day_loads(), 1);
    EXPECT_FALSE(day->load_pending());
    EXPECT_EQ(screen.editor, "top\n");
    EXPECT_FALSE(day->unsaved());
    EXPECT_EQ(screen.status, messages::keys_line);
    loop.idle();
    EXPECT_EQ(day_loads(), 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(DayEditing, MovesThatComeFasterThanTheLoopLoadOnlyTheDayTheyRestOn) {
    start();
    for (TDateTime to : {dec17, dec16, dec17, dec16 - 1}) {
        screen.date = to;
        day->calendar_moved();
    }
    loop.idle();
    EXPECT_EQ(day_loads(), 2);
    EXPECT_EQ(screen.editor, "");
    EXPECT_EQ(day_text(day->shown_date()), "2026-12-15");
}

TEST_F(DayEditing, AnActionRunsTheLoadAMoveLeftWaitingAndActsOnTheDayItShowed) {
    start();
    screen.type("typed on the 18th\n");
    change_shown();
    // The calendar moves, and a button comes before the loop is idle: the load runs first, and
    // the question about the typed text stands before it.
    screen.type("more");
    screen.date = dec17;
    day->calendar_moved();
    ASSERT_TRUE(day->load_pending());
    screen.answers = {cancel};
    change_shown();
    EXPECT_EQ(screen.asked(), std::vector<std::string>{"「2026-12-18」の入力を保存しますか？"});
    EXPECT_EQ(day_text(screen.date), "2026-12-18") << "back on the editor's day";
    EXPECT_FALSE(day->load_pending());
    EXPECT_EQ(diaries("2026-12-17"), std::vector<std::string>{"seventeenth\n"});
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"top\ntyped on the 18th\n"});

    // A calendar that moved without any load owed (a press whose release never came).
    screen.date = dec17;
    screen.answers = {discard};
    change_shown();
    EXPECT_EQ(screen.editor, "seventeenth\n");
    EXPECT_EQ(diaries("2026-12-17"), std::vector<std::string>{"seventeenth\n"});
    EXPECT_TRUE(errors.empty());
}

TEST_F(DayEditing, TextIsUnsavedWhileItDiffersFromWhatWasLoadedOrStored) {
    start();
    screen.type("more");
    EXPECT_TRUE(day->unsaved());
    EXPECT_EQ(screen.status, "未登録");
    screen.edit_to("top\n");
    EXPECT_FALSE(day->unsaved()) << "back to the loaded text";
    EXPECT_EQ(screen.status, messages::keys_line);

    screen.type("changed ");
    change_shown();
    EXPECT_FALSE(day->unsaved());
    EXPECT_EQ(screen.status, "変更しました。");
    screen.edit_to("top\n");
    EXPECT_TRUE(day->unsaved()) << "the stored text is the baseline now";

    // An open composition counts as typed, and ends the note.
    screen.edit_to("top\nchanged ");
    save_shown();
    EXPECT_EQ(screen.status, "この日の日記は登録済みです。");
    screen.compose("にほん");
    EXPECT_TRUE(day->unsaved());
    EXPECT_EQ(screen.status, "未登録");
    EXPECT_EQ(day_loads(), 1);
}

TEST_F(DayEditing, TheQuestionBeforeUnsavedTextGoesAndItsThreeAnswers) {
    struct Case {
        const char* name;
        int answer;
        std::string day;    // where the calendar and the editor end
        std::string editor; // what the editor then holds
        std::vector<std::string> stored;
    } cases[] = {
        {"キャンセル", cancel, "2026-12-18", "top\ntyped", {"top\n"}},
        {"破棄", discard, "2026-12-16", "one\n", {"top\n"}},
        {"保存", save, "2026-12-16", "one\n", {"top\ntyped\n"}},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the 18th, whatever the case before left typed there.
        screen.answers = {discard};
        click_day(dec18);
        screen.questions.clear();
        screen.type("typed");
        screen.answers = {c.answer};
        click_day(dec16);
        ASSERT_EQ(screen.questions.size(), 1u);
        EXPECT_EQ(screen.questions[0].primary, "入力した日記は登録されていません。");
        EXPECT_EQ(screen.questions[0].secondary, "「2026-12-18」の入力を保存しますか？");
        EXPECT_EQ(screen.questions[0].buttons,
                  (std::vector<std::string>{"キャンセル", "破棄", "保存"}));
        EXPECT_EQ(day_text(screen.date), c.day);
        EXPECT_EQ(day_text(day->shown_date()), c.day);
        EXPECT_EQ(screen.editor, c.editor);
        EXPECT_EQ(day->unsaved(), c.answer == cancel);
        EXPECT_EQ(diaries("2026-12-18"), c.stored);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(DayEditing, ASaveAtTheQuestionThatFailsGoesNowhere) {
    start();
    screen.type("out\n");
    {
        EngineConnection other(db_path());
        other.exec("BEGIN EXCLUSIVE");
        screen.answers = {save};
        click_day(dec16);
        other.exec("ROLLBACK");
    }
    EXPECT_EQ(errors, std::vector<std::string>{locked});
    EXPECT_EQ(day_text(screen.date), "2026-12-18");
    EXPECT_EQ(screen.editor, "top\nout\n");
    EXPECT_TRUE(day->unsaved());
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"top\n"});
    EXPECT_FALSE(day->load_pending()) << "the answer settled the day";
}

TEST_F(DayEditing, AFailedLoadKeepsTheEditorOnItsDayAndTheNextActionWorksOnceTheLockIsGone) {
    start();
    screen.date = dec19;
    click_day(dec19);
    screen.type("kept\n");
    {
        EngineConnection other(db_path());
        other.exec("BEGIN EXCLUSIVE");
        screen.answers = {discard};
        click_day(dec16);
        ASSERT_EQ(errors, std::vector<std::string>{locked});
        EXPECT_EQ(screen.editor, "kept\n");
        EXPECT_EQ(screen.date, dec19) << "the calendar went back to the editor's day";
        register_shown();
        EXPECT_EQ(errors, std::vector<std::string>(2, locked));
        EXPECT_TRUE(writes_told.empty()) << "nothing follows a failed write";
        other.exec("ROLLBACK");
    }
    register_shown();
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(diaries("2026-12-19"), std::vector<std::string>{"kept\n"});
}

TEST_F(DayEditing, ShowDayMovesTheCalendarAndShowsTheDayOrKeepsTheText) {
    start();
    EXPECT_TRUE(day->show_day(encode_date(2027, 12, 3)));
    EXPECT_EQ(day_text(screen.date), "2027-12-03");
    EXPECT_EQ(screen.editor, "next year\n");
    screen.type("typed ");
    screen.answers = {cancel, discard};
    EXPECT_FALSE(day->show_day(dec16));
    EXPECT_EQ(day_text(screen.date), "2027-12-03");
    EXPECT_EQ(screen.editor, "next year\ntyped ");
    EXPECT_TRUE(day->show_day(dec16));
    EXPECT_EQ(screen.editor, "one\n");
    EXPECT_EQ(screen.asked(), std::vector<std::string>(2, "「2027-12-03」の入力を保存しますか？"));
    EXPECT_EQ(screen.days_shown.back(), "2026-12-16");
}

TEST_F(DayEditing, TheCloseAsksOverUnsavedTextCommittingTheCompositionFirst) {
    start();
    EXPECT_TRUE(day->may_close()) << "saved text asks nothing";
    EXPECT_TRUE(screen.questions.empty());
    screen.compose("にほん");
    screen.answers = {cancel};
    EXPECT_FALSE(day->may_close());
    EXPECT_EQ(screen.editor, "top\nにほん");
    EXPECT_FALSE(screen.composition_open);
    EXPECT_TRUE(day->unsaved());
    screen.answers = {discard};
    EXPECT_TRUE(day->may_close());
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"top\n"});

    // "保存" that fails keeps the window; once it can, it stores and lets the window close.
    {
        EngineConnection other(db_path());
        other.exec("BEGIN EXCLUSIVE");
        screen.answers = {save};
        bool closes = true;
        act([&] { closes = day->may_close(); });
        EXPECT_TRUE(closes) << "not answered: the failure ended the close";
        EXPECT_EQ(errors, std::vector<std::string>{locked});
        other.exec("ROLLBACK");
    }
    EXPECT_TRUE(day->unsaved());
    screen.answers = {save};
    EXPECT_TRUE(day->may_close());
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"top\nにほん\n"});
}

TEST_F(DayEditing, AStartUpStepThatFailsLeavesTheDayOwedAndTellsItsFailureOnce) {
    // A diary without its table: the start-up's read fails, and the day's load after the paint
    // fails the same way without a second box.
    std::filesystem::remove(db_path());
    EngineConnection(db_path(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
        .exec("CREATE TABLE Other(x)");
    // The month's marks, as the window reads them.
    start(true, [&] { store->Day("2026-12-18"); });
    const std::string missing = "SQLite3Connection1 : no such table: MyDb";
    EXPECT_EQ(errors, std::vector<std::string>{missing});
    EXPECT_TRUE(day->load_pending()) << "the day stays owed";
    // Typed text is stored nowhere until the day has been read.
    screen.type("typed\n");
    change_shown();
    EXPECT_EQ(errors, std::vector<std::string>(2, missing));
    EXPECT_EQ(screen.editor, "typed\n");
    EXPECT_EQ(day_text(screen.date), "2026-12-18");
}

TEST_F(DayEditing, TheEditorFollowsANewTodayOnlyWithItsTextSavedAndTheInputFree) {
    clock = local_moment(2026, 12, 18, 23, 59);
    start();
    ASSERT_EQ(screen.editor, "top\n");
    // Midnight while a question or a press holds the input: the calendar draws the new today at
    // once, and the editor moves at the first look once the input is free.
    clock = local_moment(2026, 12, 19, 0, 1);
    screen.held = true;
    day->follow_today();
    EXPECT_EQ(screen.redraws, 1);
    EXPECT_EQ(day_text(day->shown_date()), "2026-12-18");
    screen.held = false;
    day->follow_today();
    EXPECT_EQ(day_text(day->shown_date()), "2026-12-19");
    EXPECT_EQ(day_text(screen.date), "2026-12-19");

    // Unsaved text stays with its day, at this look and the next.
    screen.type("late");
    clock = local_moment(2026, 12, 20, 0, 1);
    day->follow_today();
    EXPECT_EQ(screen.redraws, 2);
    screen.edit_to("");
    day->follow_today();
    EXPECT_EQ(day_text(day->shown_date()), "2026-12-19");

    // A button acts on the day the editor shows: the calendar draws the new today, the editor
    // stays.
    clock = local_moment(2026, 12, 21, 0, 1);
    register_shown();
    EXPECT_EQ(screen.redraws, 3);
    EXPECT_EQ(diaries("2026-12-19"), std::vector<std::string>{"\n"});
    EXPECT_EQ(day_text(day->shown_date()), "2026-12-19");
    EXPECT_TRUE(screen.questions.empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(DayEditing, TextTypedOverADayChangedElsewhereIsShownAfterItBeforeAnythingMoves) {
    start();
    screen.type("typed");
    EngineConnection(db_path()).exec(
        "UPDATE MyDb SET diary = 'theirs' || char(10) WHERE date = '2026-12-18'");
    click_day(dec16);
    EXPECT_TRUE(screen.questions.empty()) << "nothing is left or stored unseen";
    EXPECT_EQ(day_text(screen.date), "2026-12-18");
    EXPECT_EQ(screen.editor, "theirs\n\ntop\ntyped\n");
    EXPECT_EQ(screen.status, std::string("未登録\u3000") + messages::changed_elsewhere);
    EXPECT_EQ(screen.diary_reloads, 1) << "the marks are read again";
    change_shown();
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"theirs\n\ntop\ntyped\n"});
    EXPECT_TRUE(errors.empty());
}
