// Showing, registering, changing and deleting a day's entry through the main window's controls,
// the keys and presses that move the day, the editor's undo, and the month marks that follow. The
// rules of the day and its writes are tested without a display in tests/core/day_*_test.cpp.
#include <gdk/gdkkeysyms.h>

#include "app_fixture.h"
#include "engine_file.h"
#include "platform/date_time.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

// Each test starts from an empty diary and opens the window itself with start(), so rows can be
// put in the file first, by a second make_diary on the same path or by plain SQL. The tests then
// drive the real widgets and compare three things: the editor's text, the rows in the file and the
// marked days.
class Editing : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        make_diary(db_path());
    }
    // Replaces the whole text instead of adding to it, so each call gives the editor's full
    // content. The result counts as unsaved typing, which is what makes a later move to a day ask
    // first.
    void type(const std::string& text) { Form1->Memo1->SetText(text); }
    std::string editor() const { return Form1->Memo1->Text(); }
    std::vector<int> marks() const { return shown_marks(); }
};

} // namespace

TEST_F(Editing, RegisterChangeAndDeleteADayThroughTheControlsAskingBeforeTypedTextGoes) {
    start();
    show_and_click(oct24);
    EXPECT_EQ(editor(), "") << "a day without an entry shows an empty text area";
    // Quotes, a doubled quote, a colon, a semicolon, a backslash and Japanese text would come back
    // altered if the text were pasted into the SQL statement or unescaped on the way. The row must
    // equal it byte for byte.
    type("first line\n二行目 \"quoted\" 'it''s' a:b; c\\d\n");
    click(*Form1->InsertBtn);
    EXPECT_TRUE(errors.texts.empty());
    EXPECT_EQ(diaries("2021-10-24"),
              std::vector<std::string>{"first line\n二行目 \"quoted\" 'it''s' a:b; c\\d\n"});
    EXPECT_EQ(marks(), std::vector<int>{24});

    type("changed\n");
    click(*Form1->PostBtn);
    EXPECT_EQ(diaries("2021-10-24"), std::vector<std::string>{"changed\n"});

    // Registering and changing both store the text, so up to here nothing unsaved was at stake and
    // no question was due.
    EXPECT_TRUE(boxes.questions.empty());
    type("something else");
    // The day clicked is the one already shown. It is loaded again all the same, so the typed text
    // would be lost and the question must come.
    click_calendar_day(oct24);
    EXPECT_EQ(boxes.asked(), std::vector<std::string>{"「2021-10-24」の入力を保存しますか？"});
    EXPECT_EQ(editor(), "changed\n") << "shown again once the question is answered 破棄";

    click(*Form1->DelBtn);
    EXPECT_TRUE(diaries("2021-10-24").empty());
    EXPECT_EQ(editor(), "");
    EXPECT_TRUE(marks().empty());
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(Editing, StoredTextsWrittenByOthersAreShownWhole) {
    Db db(db_path());
    db.exec("INSERT INTO MyDb(date, diary) VALUES('2021-10-24', 'no final line feed')");
    // An integer, not a text: the editor shows its decimal digits.
    db.exec("INSERT INTO MyDb(date, diary) VALUES('2021-10-25', 12)");
    // The bytes are 61, FF and 62. FF cannot occur in UTF-8, so "a" and "b" stay and the byte
    // between them becomes U+FFFD, which is EF BF BD in UTF-8.
    db.exec("INSERT INTO MyDb(date, diary) VALUES('2021-10-26', X'61FF62')");
    start();
    show_and_click(oct24);
    // The row has no line feed at its end; showing it adds one.
    EXPECT_EQ(editor(), "no final line feed\n");
    click_calendar_day(oct24 + 1);
    EXPECT_EQ(editor(), "12\n");
    click_calendar_day(oct24 + 2);
    // The literal is split because a hex escape takes every hex digit after it: "\xBDb" would be
    // read as one escape that is too large for a char.
    EXPECT_EQ(editor(), "a\xEF\xBF\xBD"
                        "b\n")
        << "invalid UTF-8 shows a replacement character";
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(Editing, KeysMoveTheDateAndShowItsEntrySoTheButtonsActOnWhatTheEditorShows) {
    make_diary(db_path(), {{"2021-10-23", "the 23rd\n"}});
    start();
    show_and_click(oct24);
    type("for the 24th\n");
    click(*Form1->InsertBtn);
    press_key(Form1->Calendar1->widget(), GDK_Right);
    EXPECT_EQ(calendar_day(), "2021-10-25");
    EXPECT_EQ(editor(), "");
    // Registering an empty editor still creates a row, which holds a single line feed. That row is
    // why the 25th is among the marks checked at the end.
    click(*Form1->InsertBtn);
    EXPECT_EQ(diaries("2021-10-25"), std::vector<std::string>{"\n"});
    press_key(Form1->Calendar1->widget(), GDK_Left);
    EXPECT_EQ(editor(), "for the 24th\n");
    press_key(Form1->Calendar1->widget(), GDK_Left);
    EXPECT_EQ(editor(), "the 23rd\n");
    // The row of the 23rd gets its own text back. Had the button kept to the 24th, the day last
    // registered by typing, that row would now read "the 23rd".
    click(*Form1->PostBtn);
    EXPECT_EQ(diaries("2021-10-24"), std::vector<std::string>{"for the 24th\n"})
        << "a change after a key acts on the day the editor shows";
    EXPECT_EQ(diaries("2021-10-23"), std::vector<std::string>{"the 23rd\n"});
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into more macro arguments.
    EXPECT_EQ(marks(), (std::vector<int>{23, 24, 25}));
    EXPECT_TRUE(boxes.questions.empty());
}

TEST_F(Editing, APressWhoseReleaseNeverComesLeavesNoActionOnAnotherDaysText) {
    // November has 30 days, so the row for 2021-11-31 makes reading that month's marks fail.
    // October holds no such row and loads without an error.
    make_diary(db_path(), {{"2021-10-20", "october\n"},
                           {"2021-10-21", "the 21st\n"},
                           {"2021-11-20", "november\n"},
                           {"2021-11-21", "november 21st\n"},
                           {"2021-11-31", "no such day\n"}});
    const TDateTime oct20 = encode_date(2021, 10, 20);
    start();
    show_and_click(oct20);
    GtkWidget* area = Form1->Calendar1->widget();
    GtkAllocation a;
    // The press below goes to the middle of the sixth of seven equal columns, near the top edge.
    // With a width of 256, x is 5.5 * 256 / 7, cut to 201.
    gtk_widget_get_allocation(area, &a);
    // The press on the next month's arrow moves to 20 November, whose marks fail to read: the
    // error box opens during the press, and its grab takes the release.
    press_widget_at(area, int(5.5 * a.width / 7), a.height / 18);
    ASSERT_EQ(errors.messages(),
              std::vector<std::string>{"2021-11-31 is not a valid date specification"});
    // The fixture collects the error text, so this window plays the box's part. Adding and
    // removing a GTK grab tells the calendar that its input was taken away, which is how it can
    // learn that the release will not come.
    GtkWidget* box = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_grab_add(box);
    gtk_grab_remove(box);
    gtk_widget_destroy(box);
    pump();
    // A press still counted as held would leave the calendar's day and the editor's entry apart,
    // and the steps below rely on the two agreeing.
    EXPECT_FALSE(Form1->Calendar1->MouseHeld());
    EXPECT_EQ(calendar_day(), "2021-11-20");
    EXPECT_EQ(editor(), "november\n") << "the editor follows the day the press moved to";
    press_key(area, GDK_Right);
    EXPECT_EQ(editor(), "november 21st\n") << "and keys go on moving the day with its entry";
    click(*Form1->PostBtn);
    EXPECT_EQ(diaries("2021-11-21"), std::vector<std::string>{"november 21st\n"});

    // A press held on another day while Ctrl+S stores: the text is stored for its own day, and
    // the day pressed is shown, not overwritten.
    show_and_click(oct20);
    type("october, edited\n");
    // The press has no release, so the calendar already points at the 21st while the editor still
    // holds the edited text of the 20th.
    press_calendar_day(oct20 + 1);
    EXPECT_TRUE(Form1->Calendar1->MouseHeld());
    // Answer 2 stores the text, as the row of the 20th shows below. The question names the day the
    // text belongs to, not the day pressed.
    boxes.answers = {2};
    press_key(Form1->Memo1->widget(), GDK_s, GDK_CONTROL_MASK);
    EXPECT_EQ(boxes.asked(), std::vector<std::string>{"「2021-10-20」の入力を保存しますか？"});
    EXPECT_EQ(diaries("2021-10-20"), std::vector<std::string>{"october, edited\n"});
    EXPECT_EQ(diaries("2021-10-21"), std::vector<std::string>{"the 21st\n"});
    EXPECT_EQ(editor(), "the 21st\n");

    // The same while "削除" is pressed, answered "キャンセル": the text and its day stay, and
    // nothing is deleted.
    show_and_click(oct20);
    type("october, edited again\n");
    press_calendar_day(oct20 + 1);
    boxes.answers = {0};
    click(*Form1->DelBtn);
    // The count covers the whole test: one question from Ctrl+S and one from the delete button.
    EXPECT_EQ(boxes.questions.size(), 2u);
    // Cancelling takes the calendar back from the pressed 21st to the 20th, so that the date and
    // the kept text belong together again.
    EXPECT_EQ(calendar_day(), "2021-10-20");
    EXPECT_EQ(editor(), "october, edited again\n");
    EXPECT_EQ(diaries("2021-10-20"), std::vector<std::string>{"october, edited\n"});
    EXPECT_EQ(diaries("2021-10-21"), std::vector<std::string>{"the 21st\n"});
    // The one message is still the failed read of November; neither held press added another.
    EXPECT_EQ(errors.messages().size(), 1u);
}

TEST_F(Editing, MarksFollowTheShownMonthAndYear) {
    make_diary(db_path(), {{"2021-10-31", "last\n"},
                           {"2021-11-01", "next month\n"},
                           {"2021-12-31", "december\n"},
                           {"2022-01-01", "january\n"},
                           {"2022-10-05", "next year\n"}});
    start();
    Form1->Calendar1->SetDate(oct24);
    pump();
    EXPECT_EQ(WindowProbe::mark_month(*Form1), 10);
    // The row of November 1 must not show up as a mark on day 1 of October.
    EXPECT_EQ(marks(), std::vector<int>{31});
    Form1->Calendar1->SetDate(encode_date(2021, 12, 1));
    pump();
    EXPECT_EQ(marks(), std::vector<int>{31}) << "December stops before January 1";
    Form1->Calendar1->SetDate(encode_date(2021, 11, 3));
    pump();
    EXPECT_EQ(marks(), std::vector<int>{1});
    // A change of the year alone loads that year's days of the month.
    press_key(Form1->Calendar1->widget(), GDK_Page_Up, GDK_CONTROL_MASK);
    EXPECT_EQ(calendar_day(), "2020-11-03");
    EXPECT_TRUE(marks().empty());
    // From 2020-11-03 the three keys go a year on to 2021-11-03, a month back to 2021-10-03 and a
    // year on to 2022-10-03. October 2022 has the one row of the 5th, while October 2021 would
    // have marked the 31st.
    press_key(Form1->Calendar1->widget(), GDK_Page_Down, GDK_CONTROL_MASK);
    press_key(Form1->Calendar1->widget(), GDK_Page_Up);
    press_key(Form1->Calendar1->widget(), GDK_Page_Down, GDK_CONTROL_MASK);
    EXPECT_EQ(calendar_day(), "2022-10-03");
    EXPECT_EQ(WindowProbe::mark_year(*Form1), 2022);
    EXPECT_EQ(marks(), std::vector<int>{5});
    // Starting from 1 shows that the handler itself writes the 0; a handler that left the value
    // alone would fail the check.
    uint32_t other_year = 1;
    Form1->Calendar1GetHolidays(Form1, 10, 2021, other_year);
    EXPECT_EQ(other_year, 0u) << "the loaded month answers for its own year only";
    uint32_t other_month = 1;
    Form1->Calendar1GetHolidays(Form1, 6, 2022, other_month);
    EXPECT_EQ(other_month, 0u);
}

TEST_F(Editing, AMonthOfManyRowsMarksEveryDay) {
    std::vector<std::pair<std::string, std::string>> rows;
    // Four rows for each of 31 days make 124 rows. All of them are read, yet each day is marked
    // once, so the two counts at the end differ.
    for (int day = 1; day <= 31; ++day)
        for (int n = 0; n < 4; ++n)
            rows.push_back({format_date_time("yyyy-MM-dd", encode_date(2021, 10, day)), "x\n"});
    make_diary(db_path(), rows);
    start();
    Form1->Calendar1->SetDate(oct24);
    pump();
    EXPECT_EQ(WindowProbe::mark_count(*Form1), 124);
    EXPECT_EQ(marks().size(), 31u);
}

TEST_F(Editing, UndoStepsBackThroughTypingButNotPastALoadedEntry) {
    start();
    show_and_click(oct24);
    type("stored\n");
    click(*Form1->InsertBtn);
    // Left unsaved on purpose. The click on the same day discards it and loads the stored text,
    // and undo must not bring it back.
    type("before the click\n");
    click_calendar_day(oct24);
    GtkTextBuffer* buffer = Form1->Memo1->buffer();
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    // The insertion goes in at the cursor, so the cursor has to stand at the end for "more" to
    // follow the stored text.
    gtk_text_buffer_place_cursor(buffer, &end);
    // The interactive call wraps the insertion in a user action, as typing does, unlike the text
    // set by type().
    gtk_text_buffer_insert_interactive_at_cursor(buffer, "more", -1, TRUE);
    EXPECT_EQ(editor(), "stored\nmore");
    GtkWidget* memo = Form1->Memo1->widget();
    press_key(memo, GDK_z, GDK_CONTROL_MASK);
    EXPECT_EQ(editor(), "stored\n");
    press_key(memo, GDK_z, GDK_CONTROL_MASK);
    EXPECT_EQ(editor(), "stored\n") << "loading started a fresh history";
    // The undo that found nothing to take back must not have dropped the redo step.
    press_key(memo, GDK_y, GDK_CONTROL_MASK);
    EXPECT_EQ(editor(), "stored\nmore");
}

TEST_F(Editing, CtrlZAfterADeleteBringsTheTextBackToRegisterAgain) {
    make_diary(db_path(), {{"2021-10-24", "kept\n二行目\n"}});
    start();
    show_and_click(oct24);
    click(*Form1->DelBtn);
    // The checks below mean something only if the row is gone and the editor is empty, so the test
    // stops here otherwise.
    ASSERT_TRUE(diaries("2021-10-24").empty());
    ASSERT_EQ(editor(), "");
    // Where a mouse click on the button leaves the focus.
    GtkWidget* button = Form1->DelBtn->widget();
    // After a delete the empty editor matches the missing row, so there is nothing to save.
    EXPECT_FALSE(Form1->Unsaved());
    press_key(button, GDK_z, GDK_CONTROL_MASK);
    EXPECT_EQ(editor(), "kept\n二行目\n");
    EXPECT_TRUE(Form1->Unsaved()) << "the text taken back is stored nowhere";
    // Only the delete can be undone. A further step would have to go behind the load, to the empty
    // editor before it.
    press_key(button, GDK_z, GDK_CONTROL_MASK);
    EXPECT_EQ(editor(), "kept\n二行目\n") << "the load before the delete started the history";
    click(*Form1->InsertBtn);
    EXPECT_FALSE(Form1->Unsaved());
    EXPECT_EQ(diaries("2021-10-24"), std::vector<std::string>{"kept\n二行目\n"});
    EXPECT_EQ(marks(), std::vector<int>{24});

    // Redo and undo again from the calendar.
    GtkWidget* calendar = Form1->Calendar1->widget();
    // In C++ joining two enumerators with | gives an integer, so it is cast back to the modifier
    // type. Registering kept the history: Ctrl+Shift+Z redoes the delete in the editor.
    press_key(calendar, GDK_z, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    EXPECT_EQ(editor(), "");
    press_key(calendar, GDK_z, GDK_CONTROL_MASK);
    EXPECT_EQ(editor(), "kept\n二行目\n");
    press_key(calendar, GDK_y, GDK_CONTROL_MASK);
    EXPECT_EQ(editor(), "");
    EXPECT_EQ(calendar_day(), "2021-10-24") << "the calendar took none of these keys";
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(Editing, TheEditorAndOtherTextFieldsKeepTheirOwnUndoKeys) {
    start();
    type("");
    GtkWidget* memo = Form1->Memo1->widget();
    press_key(memo, GDK_a);
    press_key(memo, GDK_space);
    press_key(memo, GDK_b);
    ASSERT_EQ(editor(), "a b");
    // The typing forms two steps, "a " and "b". If the editor and the window both acted on one
    // Ctrl+Z, both steps would go and the editor would be empty.
    press_key(memo, GDK_z, GDK_CONTROL_MASK);
    EXPECT_EQ(editor(), "a ") << "one step undone, not two";

    // A text field of its own in the window: its keys are not the editor's.
    GtkWidget* entry = gtk_entry_new();
    gtk_fixed_put(GTK_FIXED(Form1->Panel1->widget()), entry, 0, 0);
    gtk_widget_show(entry);
    pump();
    // With the focus in this field the window must leave Ctrl+Z alone, or the remaining "a " would
    // disappear.
    press_key(entry, GDK_z, GDK_CONTROL_MASK);
    EXPECT_EQ(editor(), "a ");
    gtk_widget_destroy(entry);
    // From a button the key does reach the editor, and takes back the remaining step "a " whole.
    press_key(Form1->InsertBtn->widget(), GDK_z, GDK_CONTROL_MASK);
    EXPECT_EQ(editor(), "");
}
