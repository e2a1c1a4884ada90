// The search window: typing, the pause, Return, the results and their order, activating a
// result in the main window, and a search dropped by the next keystroke.
#include "app_fixture.h"

#include <gdk/gdkkeysyms.h>

#include "platform/date_time.h"
#include "unit3.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

class Search : public AppFixture {
protected:
    void start_with(const std::vector<std::pair<std::string, std::string>>& rows) {
        make_diary(db_path(), rows);
        start();
    }
    void open_with_ctrl_f() {
        press_key(Form1->Memo1->widget(), GDK_f, GDK_CONTROL_MASK);
        ASSERT_NE(Form3, nullptr);
        ASSERT_TRUE(wait_until([] { return Form3->Visible(); }));
    }
    // The button's own action: the search window lies over the main window's buttons.
    void press(TButton& button) {
        gtk_button_clicked(GTK_BUTTON(button.widget()));
        pump();
    }
    // Keys typed into the focused text, without taking the focus anew (which selects it all).
    void type(const std::string& ascii) {
        GdkWindow* window = gtk_widget_get_window(Form3->Edit1->widget());
        for (char c : ascii) {
            guint key = c == '\b' ? GDK_BackSpace : gdk_unicode_to_keyval(guint32(c));
            gdk_test_simulate_key(window, -1, -1, key, GdkModifierType(0), GDK_KEY_PRESS);
            gdk_test_simulate_key(window, -1, -1, key, GdkModifierType(0), GDK_KEY_RELEASE);
            pump();
        }
    }
    // Opens the window, and searches for `text` as Return does, to the end.
    void open_and_search(const std::string& text) {
        open_with_ctrl_f();
        search(text);
    }
    void search(const std::string& text) {
        Form3->Edit1->SetText(text);
        press_key(Form3->Edit1->widget(), GDK_Return);
        ASSERT_TRUE(wait_until([&] { return done(); }));
    }
    std::string status() const { return Form3->StatusBar1->SimpleText(); }
    bool done() const { return !Form3->Searching() && !Form3->PauseTimer->Enabled(); }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (int i = 0; i < Form3->ListView1->Count(); ++i)
            out.push_back(Form3->ListView1->Cell(i, 0) + " | " + Form3->ListView1->Cell(i, 1));
        return out;
    }
};

using Rows = std::vector<std::string>;

const std::vector<std::pair<std::string, std::string>> walks = {
    {"2021-10-24", "morning\nA long walk by the river & <the> bridge\n"},
    {"2021-10-25", "WALK again\n"},
    {"2021-10-26", "stayed in\n"},
    {"2020-01-01", "new year's walk\n"},
};

} // namespace

TEST_F(Search, CtrlFOpensTheWindowOverTheMainWindowAndTypingSearchesAfterThePause) {
    start_with(walks);
    open_with_ctrl_f();
    EXPECT_STREQ(gtk_window_get_title(Form3->window()), "検索");
    EXPECT_EQ(gtk_window_get_transient_for(Form3->window()), Form1->window());
    EXPECT_TRUE(gtk_widget_has_focus(Form3->Edit1->widget()));
    EXPECT_EQ(status(), "");

    // A pause long enough that the test sees the state before it ends.
    Form3->PauseTimer->Interval = 60000;
    type("walk");
    EXPECT_TRUE(Form3->PauseTimer->Enabled());
    EXPECT_FALSE(Form3->Searching());
    EXPECT_EQ(Form3->ListView1->Count(), 0) << "no search before the pause";

    Form3->PauseTimer->Interval = 150;
    type(" ");
    type("\b"); // a change, then its undoing: the pause starts again each time
    ASSERT_TRUE(wait_until([&] { return done() && !status().empty(); }));
    EXPECT_EQ(status(), "3 日");
    EXPECT_EQ(rows(),
              (Rows{"2021-10-25 (月) | <b>WALK</b> again",
                    "2021-10-24 (日) | A long <b>walk</b> by the river &amp; &lt;the&gt; bridge",
                    "2020-01-01 (水) | new year&apos;s <b>walk</b>"}));
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(Search, ReturnSearchesAtOnceAndBlankTextsClearTheResults) {
    start_with(walks);
    open_with_ctrl_f();
    Form3->PauseTimer->Interval = 60000;
    search("river");
    EXPECT_EQ(status(), "1 日");

    search("nothing like it");
    EXPECT_EQ(status(), "見つかりません");
    EXPECT_EQ(Form3->ListView1->Count(), 0);

    for (const std::string& text :
         std::vector<std::string>{"%", "\" OR 1=1 --", "_", std::string(1000, 'x')}) {
        search(text);
        EXPECT_EQ(status(), "見つかりません") << text;
    }

    Form3->Edit1->SetText("   ");
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(Form3->PauseTimer->Enabled());
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(Search, ActivatingAResultShowsTheDayInTheMainWindow) {
    start_with(walks);
    open_and_search("walk");
    ASSERT_EQ(Form3->ListView1->Count(), 3);

    // Down from the text moves into the results; Return activates the row.
    press_key(Form3->Edit1->widget(), GDK_Down);
    EXPECT_TRUE(gtk_widget_has_focus(Form3->ListView1->widget()));
    EXPECT_EQ(Form3->ListView1->ItemIndex(), 0);
    press_key(Form3->ListView1->widget(), GDK_Down);
    press_key(Form3->ListView1->widget(), GDK_Return);
    EXPECT_EQ(calendar_day(), "2021-10-24");
    EXPECT_EQ(Form1->Calendar1->Date(), encode_date(2021, 10, 24));
    EXPECT_EQ(Form1->Memo1->Text(), "morning\nA long walk by the river & <the> bridge\n");
    EXPECT_EQ(WindowProbe::mark_month(*Form1), 10)
        << "the month's marks came with the month change";
    EXPECT_TRUE(Form3->Visible()) << "the search window stays open";

    // Space too, on a day of another year and month.
    Form3->ListView1->SetItemIndex(2);
    press_key(Form3->ListView1->widget(), GDK_space);
    EXPECT_EQ(calendar_day(), "2020-01-01");
    EXPECT_EQ(Form1->Memo1->Text(), "new year's walk\n");
    EXPECT_EQ(WindowProbe::mark_month(*Form1), 1);
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(Search, ActivatingAResultShowsItsDayWholeSoThatTheFoundWordIsInTheEditor) {
    start_with({{"2021-10-24", "first row\n"}, {"2021-10-24", "the found word\n"}});
    open_and_search("found");
    ASSERT_EQ(Form3->ListView1->Count(), 1);
    Form3->ListView1Activate(nullptr, 0);
    pump();
    EXPECT_EQ(Form1->Memo1->Text(), "first row\n\nthe found word\n");
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "この日の 2 件の日記を続けて表示しています。");
}

TEST_F(Search, ActivatingAResultOverUnsavedTextAsksFirst) {
    start_with(walks);
    const std::string shown_day = calendar_day();
    gtk_text_buffer_set_text(Form1->Memo1->buffer(), "", -1);
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(Form1->Memo1->buffer(), &start);
    gtk_text_buffer_insert_interactive(Form1->Memo1->buffer(), &start, "typed, not registered", -1,
                                       TRUE);
    pump();
    ASSERT_TRUE(Form1->Unsaved());
    open_and_search("walk");
    ASSERT_EQ(Form3->ListView1->Count(), 3);

    // キャンセル: the editor keeps its text and the calendar its day.
    Form3->ListView1->SetItemIndex(0);
    boxes.answers = {false};
    press_key(Form3->ListView1->widget(), GDK_Return);
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_EQ(boxes.questions[0].secondary, "「" + shown_day + "」の入力を保存しますか？");
    EXPECT_EQ(boxes.parents[0], Form3->window()) << "over the window the action came from";
    EXPECT_EQ(calendar_day(), shown_day);
    EXPECT_EQ(Form1->Memo1->Text(), "typed, not registered");
    EXPECT_TRUE(Form1->Unsaved());

    // 破棄: the result's day is shown.
    boxes.answers = {true};
    Form3->ListView1Activate(nullptr, 0);
    pump();
    EXPECT_EQ(boxes.questions.size(), 2u);
    EXPECT_EQ(calendar_day(), "2021-10-25");
    EXPECT_EQ(Form1->Memo1->Text(), "WALK again\n");
    EXPECT_FALSE(Form1->Unsaved());
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(Search, ADateThatCannotBeReadIsListedLastAndOnlySaysSo) {
    start_with({{"2021-02-30", "a walk on no day\n"}, {"2021-03-01", "walk\n"}});
    open_and_search("walk");
    EXPECT_EQ(rows(),
              (Rows{"2021-03-01 (月) | <b>walk</b>", "2021-02-30 | a <b>walk</b> on no day"}));
    std::string before = calendar_day();
    Form3->ListView1->SetItemIndex(1);
    press_key(Form3->ListView1->widget(), GDK_Return);
    EXPECT_EQ(calendar_day(), before);
    EXPECT_EQ(status(), "「2021-02-30」は日付として読めないため、表示できません");
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(Search, RegisterChangeAndDeleteRunTheSearchAgain) {
    start_with(walks);
    open_and_search("walk");
    ASSERT_EQ(status(), "3 日");

    show_and_click(encode_date(2021, 10, 26));
    Form1->Memo1->SetText("a walk after all\n");
    press(*Form1->PostBtn);
    ASSERT_TRUE(wait_until([&] { return done(); }));
    EXPECT_EQ(status(), "4 日");
    EXPECT_EQ(rows()[0], "2021-10-26 (火) | a <b>walk</b> after all");

    press(*Form1->DelBtn);
    ASSERT_TRUE(wait_until([&] { return done(); }));
    EXPECT_EQ(status(), "3 日");

    show_and_click(encode_date(2022, 5, 5));
    Form1->Memo1->SetText("walked\n");
    press(*Form1->InsertBtn);
    ASSERT_TRUE(wait_until([&] { return done(); }));
    EXPECT_EQ(status(), "4 日");
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(Search, TheNextKeystrokeDropsTheSearchStillRunning) {
    make_diary(db_path());
    Db(db_path()).exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000)"
        " INSERT INTO MyDb(date, diary) SELECT '2000-01-01', CASE i % 2 WHEN 0"
        " THEN 'alpha beta' ELSE 'alpha' END || char(10) FROM n");
    start();
    open_with_ctrl_f();
    Form3->Edit1->SetText("alpha");
    Form3->SearchNow();
    Form3->SliceTimerTimer(nullptr); // the first slice: far from the whole diary
    ASSERT_TRUE(Form3->Searching());
    EXPECT_EQ(status(), "検索中…");

    gtk_editable_set_position(GTK_EDITABLE(Form3->Edit1->widget()), -1);
    type(" ");
    EXPECT_FALSE(Form3->Searching()) << "the slices still to run are dropped";
    EXPECT_FALSE(Form3->SliceTimer->Enabled());
    EXPECT_TRUE(Form3->PauseTimer->Enabled());
    ASSERT_TRUE(wait_until([&] { return done(); }));
    EXPECT_EQ(Form3->Edit1->Text(), "alpha ");
    EXPECT_EQ(rows(), Rows{"2000-01-01 (土) | <b>alpha </b>beta"});
    EXPECT_EQ(status(), "1 日");
}

TEST_F(Search, EscapeHidesAndReopeningKeepsTheTextAndResultsSelected) {
    start_with(walks);
    open_and_search("walk");
    press_key(Form3->Edit1->widget(), GDK_Escape);
    EXPECT_FALSE(Form3->Visible());
    Form1->open_search_window();
    EXPECT_TRUE(Form3->Visible());
    EXPECT_EQ(Form3->Edit1->Text(), "walk");
    EXPECT_EQ(Form3->ListView1->Count(), 3);
    int start = -1, end = -1;
    EXPECT_TRUE(
        gtk_editable_get_selection_bounds(GTK_EDITABLE(Form3->Edit1->widget()), &start, &end));
    EXPECT_EQ(end - start, 4);
}

TEST_F(Search, ADatabaseErrorShowsOneErrorBoxAndTheWindowStaysUsable) {
    write_file(db_path(), ""); // a diary file without its table
    start();
    errors.texts.clear();
    Form1->open_search_window();
    search("walk");
    EXPECT_EQ(errors.messages(),
              std::vector<std::string>{"SQLite3Connection1 : no such table: MyDb"});
    EXPECT_EQ(status(), "");
    search("walk");
    EXPECT_EQ(errors.texts.size(), 2u) << "one box for each search, none for each slice";
    EXPECT_TRUE(Form3->Visible());
}
