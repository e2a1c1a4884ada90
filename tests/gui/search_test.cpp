// The search window: typing, the pause, Return, the results and their order, activating a
// result in the main window, and a search dropped by the next keystroke.
#include <gdk/gdkkeysyms.h>

#include "app_fixture.h"
#include "platform/date_time.h"
#include "platform/gobject_ptr.h"
#include "platform/window_place.h"
#include "unit3.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

// Runs the whole application on a diary made for the test, with Form1 as the main window and Form3
// as the search window. The helpers send real key events or button signals and then let the main
// loop run. A search goes on in slices after the key is handled, so a test must wait for done()
// before it reads the status or the rows.
class Search : public AppFixture {
protected:
    // The diary has to be in place before start(), which opens the application on it.
    void start_with(const std::vector<std::pair<std::string, std::string>>& rows) {
        make_diary(db_path(), rows);
        start();
    }
    void open_with_ctrl_f() {
        press_key(Form1->Memo1->widget(), GDK_f, GDK_CONTROL_MASK);
        // Form3 is tested first because the wait below reads through it.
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
        // Goes byte by byte, so the text must be ASCII. '\b' stands for the Backspace key.
        for (char c : ascii) {
            guint key = c == '\b' ? GDK_BackSpace : gdk_unicode_to_keyval(guint32(c));
            gdk_test_simulate_key(window, -1, -1, key, GdkModifierType(0), GDK_KEY_PRESS);
            gdk_test_simulate_key(window, -1, -1, key, GdkModifierType(0), GDK_KEY_RELEASE);
            // Lets each key be handled before the next is sent, as with a person typing.
            pump();
        }
    }
    // Opens the window, and searches for `text` as Return does, to the end.
    void open_and_search(const std::string& text) {
        // An ASSERT that fails in a helper leaves that helper alone, not the test, so search()
        // would still be called after a failed opening.
        open_with_ctrl_f();
        search(text);
    }
    void search(const std::string& text) {
        // Setting the text starts the pause as typing does; Return then searches without waiting
        // for it.
        Form3->Edit1->SetText(text);
        press_key(Form3->Edit1->widget(), GDK_Return);
        ASSERT_TRUE(wait_until([&] { return done(); }));
    }
    std::string status() const { return Form3->StatusBar1->SimpleText(); }
    // Settled means that no slices are left to run and no pause is about to start a search. This
    // also holds before anything has been typed, so a test that waits for a first search needs a
    // further condition.
    bool done() const { return !Form3->Searching() && !Form3->PauseTimer->Enabled(); }
    // Joins the two columns, the day and the found line. The line is markup: the found word stands
    // in <b> and the diary's own &, < and > are escaped.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (int i = 0; i < Form3->ListView1->Count(); ++i)
            out.push_back(Form3->ListView1->Cell(i, 0) + " | " + Form3->ListView1->Cell(i, 1));
        return out;
    }
};

using Rows = std::vector<std::string>;

// Three of the four days contain "walk", in differing case and out of date order, so the tests see
// case folding and sorting. The &, <, > and apostrophe are there for the escaping of the markup.
const std::vector<std::pair<std::string, std::string>> walks = {
    {"2021-10-24", "morning\nA long walk by the river & <the> bridge\n"},
    {"2021-10-25", "WALK again\n"},
    {"2021-10-26", "stayed in\n"},
    {"2020-01-01", "new year's walk\n"},
};

} // namespace

TEST_F(Search, CtrlFOpensTheWindowAndTypingSearchesAfterThePause) {
    start_with(walks);
    open_with_ctrl_f();
    EXPECT_STREQ(gtk_window_get_title(Form3->window()), "検索");
    EXPECT_EQ(gtk_window_get_transient_for(Form3->window()), Form1->window());
    // The text is the window's focus (the window itself has the display's focus only where a
    // window manager gives it).
    EXPECT_EQ(gtk_window_get_focus(Form3->window()), Form3->Edit1->widget());
    EXPECT_EQ(status(), "");

    // A pause long enough that the test sees the state before it ends.
    Form3->PauseTimer->Interval = 60000;
    // With a pause of a minute the timer is surely still running at the checks below, however slow
    // the machine.
    type("walk");
    EXPECT_TRUE(Form3->PauseTimer->Enabled());
    EXPECT_FALSE(Form3->Searching());
    EXPECT_EQ(Form3->ListView1->Count(), 0) << "no search before the pause";

    // The new interval is set before the next keys, which restart the pause with it.
    Form3->PauseTimer->Interval = 150;
    type(" ");
    type("\b"); // a change, then its undoing: the pause starts again each time
    // The status is empty until a search has ended with an answer, so testing it too rules out the
    // settled state from before the search.
    ASSERT_TRUE(wait_until([&] { return done() && !status().empty(); }));
    // The newest day comes first, and each row shows the line with the word rather than the start
    // of the entry: "morning" does not appear for 2021-10-24.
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
    // If Return left the pause running, done() would stay false for a minute and the wait in
    // search() would show it.
    Form3->PauseTimer->Interval = 60000;
    search("river");
    EXPECT_EQ(status(), "1 日");

    search("nothing like it");
    EXPECT_EQ(status(), "見つかりません");
    EXPECT_EQ(Form3->ListView1->Count(), 0);

    // % and _ are wildcards in SQL's LIKE, and taken as such would match each of the diary's
    // entries. Finding nothing shows that they are searched for as plain characters, as is the
    // text with a quote.
    for (const std::string& text :
         std::vector<std::string>{"%", "\" OR 1=1 --", "_", std::string(1000, 'x')}) {
        search(text);
        EXPECT_EQ(status(), "見つかりません") << text;
    }

    // No Return here: blank text clears the status at once and must not leave a pause that would
    // start a search for nothing.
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
    // Row 0 is 2021-10-25, so one more Down leads to row 1, 2021-10-24, the day expected below.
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
    // Two entries on one day, with the word in the second. Showing just the first would open the
    // right day without the word that was found.
    start_with({{"2021-10-24", "first row\n"}, {"2021-10-24", "the found word\n"}});
    open_and_search("found");
    ASSERT_EQ(Form3->ListView1->Count(), 1);
    // Calls the handler directly with the row number, as the keys are covered by the test before.
    Form3->ListView1Activate(nullptr, 0);
    pump();
    // The entries are joined with an empty line: "first row\n", then "\n", then "the found
    // word\n".
    EXPECT_EQ(Form1->Memo1->Text(), "first row\n\nthe found word\n");
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "この日の 2 件の日記を続けて表示しています。");
}

TEST_F(Search, ActivatingAResultOverUnsavedTextAsksFirst) {
    start_with(walks);
    // Read before anything is activated, since both the question's text and the check after the
    // refusal need the day shown at the start.
    const std::string shown_day = calendar_day();
    // Emptying the buffer comes before taking the iterator, because a change to the buffer makes
    // earlier iterators invalid.
    gtk_text_buffer_set_text(Form1->Memo1->buffer(), "", -1);
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(Form1->Memo1->buffer(), &start);
    // The interactive insert goes in as a user's edit and respects whether the text is editable,
    // which a plain set_text does not.
    gtk_text_buffer_insert_interactive(Form1->Memo1->buffer(), &start, "typed, not registered", -1,
                                       TRUE);
    pump();
    ASSERT_TRUE(Form1->Unsaved());
    open_and_search("walk");
    ASSERT_EQ(Form3->ListView1->Count(), 3);

    // キャンセル: the editor keeps its text and the calendar its day.
    Form3->ListView1->SetItemIndex(0);
    // false is the answer that refuses to leave the day; true, further down, gives up the text.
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
    // The questions add up over the test: one from the refusal and one from this activation.
    EXPECT_EQ(boxes.questions.size(), 2u);
    EXPECT_EQ(calendar_day(), "2021-10-25");
    EXPECT_EQ(Form1->Memo1->Text(), "WALK again\n");
    EXPECT_FALSE(Form1->Unsaved());
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(Search, ADateThatCannotBeReadIsListedLastAndOnlySaysSo) {
    // February has no 30th, so this text cannot become a date. Its row shows the stored text as it
    // stands, without a weekday.
    start_with({{"2021-02-30", "a walk on no day\n"}, {"2021-03-01", "walk\n"}});
    open_and_search("walk");
    EXPECT_EQ(rows(),
              (Rows{"2021-03-01 (月) | <b>walk</b>", "2021-02-30 | a <b>walk</b> on no day"}));
    std::string before = calendar_day();
    // Activating the unreadable row has to leave the calendar alone and explain itself in the
    // status bar, without an error box.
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

    // This day's entry, "stayed in", is no result yet. Registering the new text makes it the
    // fourth and, as the newest, the first row.
    show_and_click(encode_date(2021, 10, 26));
    Form1->Memo1->SetText("a walk after all\n");
    press(*Form1->PostBtn);
    ASSERT_TRUE(wait_until([&] { return done(); }));
    EXPECT_EQ(status(), "4 日");
    EXPECT_EQ(rows()[0], "2021-10-26 (火) | a <b>walk</b> after all");

    // The day just changed is still the one shown, so this deletes the fourth result again and the
    // count falls back to 3.
    press(*Form1->DelBtn);
    ASSERT_TRUE(wait_until([&] { return done(); }));
    EXPECT_EQ(status(), "3 日");

    show_and_click(encode_date(2022, 5, 5));
    // "walked" contains "walk", so the new entry counts though the word goes on.
    Form1->Memo1->SetText("walked\n");
    press(*Form1->InsertBtn);
    ASSERT_TRUE(wait_until([&] { return done(); }));
    EXPECT_EQ(status(), "4 日");
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(Search, TheNextKeystrokeDropsTheSearchStillRunning) {
    make_diary(db_path());
    // Puts 6000 entries on one day, "alpha" for odd numbers and "alpha beta" for even ones, so
    // that each matches and one slice cannot get through them.
    Db(db_path()).exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000)"
        " INSERT INTO MyDb(date, diary) SELECT '2000-01-01', CASE i % 2 WHEN 0"
        " THEN 'alpha beta' ELSE 'alpha' END || char(10) FROM n");
    start();
    open_with_ctrl_f();
    Form3->Edit1->SetText("alpha");
    // Starting the search and running one slice by hand, without letting the main loop run in
    // between, stops it at a known point with work still left.
    Form3->SearchNow();
    Form3->SearchSlice(); // the first slice: far from the whole diary
    ASSERT_TRUE(Form3->Searching());
    EXPECT_EQ(status(), "検索中…");

    // Puts the cursor at the end, so that the space makes "alpha " instead of going in before the
    // word.
    gtk_editable_set_position(GTK_EDITABLE(Form3->Edit1->widget()), -1);
    type(" ");
    EXPECT_FALSE(Form3->Searching()) << "the slices still to run are dropped";
    EXPECT_FALSE(Form3->Slicing());
    EXPECT_TRUE(Form3->PauseTimer->Enabled());
    // Waits for the search that the pause then starts. The rows below must come from it, with
    // nothing left over from the dropped one.
    ASSERT_TRUE(wait_until([&] { return done(); }));
    EXPECT_EQ(Form3->Edit1->Text(), "alpha ");
    // Results are counted by day, so 6000 matching entries of 2000-01-01 make a single row.
    EXPECT_EQ(rows(), Rows{"2000-01-01 (土) | <b>alpha</b>"}) << "a space only ends a word";
    EXPECT_EQ(status(), "1 日");
}

TEST_F(Search, EscapeHidesAndReopeningKeepsTheTextAndResultsSelected) {
    start_with(walks);
    open_and_search("walk");
    press_key(Form3->Edit1->widget(), GDK_Escape);
    EXPECT_FALSE(Form3->Visible());
    // Escape hides the window without destroying it, which is why the text and the rows are still
    // there when it is shown again.
    Form1->open_search_window();
    EXPECT_TRUE(Form3->Visible());
    EXPECT_EQ(Form3->Edit1->Text(), "walk");
    EXPECT_EQ(Form3->ListView1->Count(), 3);
    // The selection must span the four characters of "walk", so that the next key typed replaces
    // the old search.
    int start = -1, end = -1;
    EXPECT_TRUE(
        gtk_editable_get_selection_bounds(GTK_EDITABLE(Form3->Edit1->widget()), &start, &end));
    EXPECT_EQ(end - start, 4);
}

TEST_F(Search, ADatabaseErrorShowsOneErrorBoxAndTheWindowStaysUsable) {
    // SQLite takes an empty file for a valid database with no tables, so opening succeeds and the
    // first query is what fails.
    write_file(db_path(), ""); // a diary file without its table
    start();
    // Drops whatever start() reported about the missing table, so that what follows counts the
    // searches' own errors.
    errors.texts.clear();
    Form1->open_search_window();
    search("walk");
    EXPECT_EQ(errors.messages(),
              std::vector<std::string>{"SQLite3Connection1 : no such table: MyDb"});
    EXPECT_EQ(status(), "");
    // The same text again: Return has to run the search anew even though nothing changed, which
    // brings the total to two.
    search("walk");
    EXPECT_EQ(errors.texts.size(), 2u) << "one box for each search, none for each slice";
    EXPECT_TRUE(Form3->Visible());
}

TEST_F(Search, ALineThatCannotBeReadIsSaidOnceNotAtEachRedraw) {
    start_with(walks);
    open_and_search("walk");
    ASSERT_EQ(Form3->ListView1->Count(), 3);
    // Processing the updates at once forces a real paint in each round. Queued alone, the three
    // redraws could merge into one.
    auto redraw = [] {
        for (int i = 0; i < 3; ++i) {
            gtk_widget_queue_draw(Form3->ListView1->widget());
            gdk_window_process_all_updates();
            pump();
        }
    };
    errors.texts.clear();
    {
        Db other(db_path());
        // The exclusive lock of a second connection keeps the application from reading the lines
        // it wants to draw.
        other.exec("BEGIN EXCLUSIVE");
        redraw();
        EXPECT_EQ(errors.messages(),
                  std::vector<std::string>{"SQLite3Connection1 : database is locked"});
        // Releases the lock, so the next redraw can read again. The count stays at 1 because
        // success adds no message.
        other.exec("ROLLBACK");
    }
    redraw();
    EXPECT_EQ(errors.texts.size(), 1u);
    EXPECT_EQ(rows()[0], "2021-10-25 (月) | <b>WALK</b> again")
        << "the lines are read again once the diary can be";
}

namespace {

// A window's frame on the screen (the client area itself, as no window manager runs here).
ScreenRect frame_of(GtkWindow* window) {
    // The window must be realized, as it has no GdkWindow before that. The result is in screen
    // coordinates, like that of calendar_on_screen.
    GdkRectangle r;
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window)), &r);
    return {r.x, r.y, r.width, r.height};
}

ScreenRect calendar_on_screen() {
    GtkWidget* calendar = Form1->Calendar1->widget();
    int x = 0, y = 0, cx = 0, cy = 0;
    // Adds the calendar's offset within the window to the window's origin on the screen: an origin
    // of 100,50 and an offset of 20,30 give 120,80.
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(Form1->window())), &x, &y);
    gtk_widget_translate_coordinates(calendar, GTK_WIDGET(Form1->window()), 0, 0, &cx, &cy);
    GtkAllocation a;
    gtk_widget_get_allocation(calendar, &a);
    return {x + cx, y + cy, a.width, a.height};
}

// Compares the position alone. The size is left out, since the tests expect a place and not a
// size.
bool at(GtkWindow* window, int x, int y) {
    ScreenRect frame = frame_of(window);
    return frame.x == x && frame.y == y;
}

} // namespace

TEST_F(Search, EachShowingPlacesTheWindowBesideTheMainWindowClearOfTheCalendar) {
    start_with(walks);
    GdkScreen* screen = gtk_window_get_screen(Form1->window());
    const int screen_width = gdk_screen_get_width(screen);
    auto show_main_at = [&](int x, int y) {
        // The window is placed when it is shown, so it has to be hidden first. On the first call
        // it may not exist yet.
        if (Form3) Form3->Hide();
        Form1->SetLeft(x);
        Form1->SetTop(y);
        // The search window is placed from the main window's position, so the move must have taken
        // effect before it is opened.
        ASSERT_TRUE(wait_until([&] { return at(Form1->window(), x, y); }));
        Form1->open_search_window();
        ASSERT_TRUE(wait_until([] {
            GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(Form3->window()));
            return w && gdk_window_is_viewable(w);
        }));
    };

    // At the left of the screen: to its right, level with it.
    show_main_at(0, 100);
    ScreenRect main = frame_of(Form1->window());
    ASSERT_TRUE(wait_until([&] { return at(Form3->window(), main.right(), main.y); }));

    // At the right: to its left.
    show_main_at(screen_width - main.width, 200);
    // Read again, because the frame taken before still holds the old position.
    main = frame_of(Form1->window());
    int width = frame_of(Form3->window()).width;
    ASSERT_TRUE(wait_until([&] { return at(Form3->window(), main.x - width, main.y); }));

    // Activating a result leaves the window where it is.
    search("walk");
    ScreenRect before = frame_of(Form3->window());
    Form3->ListView1->SetItemIndex(0);
    press_key(Form3->ListView1->widget(), GDK_Return);
    EXPECT_EQ(calendar_day(), "2021-10-25");
    pump();
    ScreenRect after = frame_of(Form3->window());
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_TRUE(Form3->Visible());

    // Shown again from hidden, it is placed again.
    show_main_at(0, 50);
    main = frame_of(Form1->window());
    EXPECT_TRUE(wait_until([&] { return at(Form3->window(), main.right(), main.y); }));
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(Search, WithNoRoomBesideTheMainWindowTheWindowCoversTheCalendarLeast) {
    // The density is set before start(), so that the windows are laid out with it from the
    // beginning.
    set_screen_dpi(192); // a main window of 1360 pixels on a screen of 1600
    start_with(walks);
    GdkScreen* screen = gtk_window_get_screen(Form1->window());
    const int screen_width = gdk_screen_get_width(screen);
    const int screen_height = gdk_screen_get_height(screen);
    // Centred, the main window leaves (1600 - 1360) / 2 = 120 pixels on either side, too few for
    // the search window.
    Form1->SetLeft((screen_width - Form1->Width()) / 2);
    Form1->SetTop(300);
    pump();
    Form1->open_search_window();
    ASSERT_TRUE(wait_until([] {
        GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(Form3->window()));
        return w && gdk_window_is_viewable(w);
    }));
    pump();
    ScreenRect search = frame_of(Form3->window());
    ScreenRect calendar = calendar_on_screen();
    EXPECT_GE(search.x, 0);
    EXPECT_GE(search.y, 0);
    EXPECT_LE(search.right(), screen_width);
    EXPECT_LE(search.bottom(), screen_height);
    // No place of the window on the screen covers less of the calendar.
    long long least = overlap(search, calendar);
    for (int x = 0; x + search.width <= screen_width; x += 8)
        for (int y = 0; y + search.height <= screen_height; y += 8)
            ASSERT_LE(least, overlap({x, y, search.width, search.height}, calendar))
                << "at " << x << "," << y;
    // The centre of the screen must be strictly worse. Otherwise the scan would also pass if each
    // place covered the same area.
    EXPECT_LT(least,
              overlap(ScreenRect{(screen_width - search.width) / 2,
                                 (screen_height - search.height) / 2, search.width, search.height},
                      calendar));
}

TEST_F(Search, TheDayColumnFitsTheDayAndWeekdayAtEveryDensity) {
    std::vector<std::pair<std::string, std::string>> week;
    for (int d = 20; d <= 26; ++d) // Monday to Sunday
        week.push_back({"2888-08-" + std::to_string(d), "walk\n"});
    // Each density gets its own run of the application, from start() to stop(), because the column
    // width under test is set up within that run.
    for (int dpi : {96, 144, 192}) {
        SCOPED_TRACE(dpi);
        set_screen_dpi(dpi);
        start_with(week);
        open_and_search("walk");
        ASSERT_EQ(Form3->ListView1->Count(), 7);
        GtkWidget* view = Form3->ListView1->widget();
        GtkTreeViewColumn* day = gtk_tree_view_get_column(GTK_TREE_VIEW(view), 0);
        GtkTreeViewColumn* line = gtk_tree_view_get_column(GTK_TREE_VIEW(view), 1);
        // The list has to be freed, while the renderers in it still belong to the column.
        GListPtr cells(gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(day)));
        GtkCellRenderer* cell = GTK_CELL_RENDERER(cells->data);
        gint focus = 0, separator = 0;
        gtk_widget_style_get(view, "focus-line-width", &focus, "horizontal-separator", &separator,
                             nullptr);
        for (int row = 0; row < 7; ++row) {
            std::string text = Form3->ListView1->Cell(row, 0);
            // What the cell needs for the text, as the list measures it.
            g_object_set(cell, "text", text.c_str(), nullptr);
            gint needed = 0;
            gtk_cell_renderer_get_size(cell, view, nullptr, nullptr, nullptr, &needed, nullptr);
            // Besides the text, a cell needs the focus line on both sides and the separator. With
            // 120 for the text, a line of 1 and a separator of 2, the column must be at least 120
            // + 2 + 2 = 124 wide.
            EXPECT_LE(needed + 2 * focus + separator, gtk_tree_view_column_get_width(day)) << text;
        }
        // The line column takes the rest.
        GtkAllocation list;
        gtk_widget_get_allocation(view, &list);
        // The two columns together may fall up to 4 pixels short of the list's width.
        EXPECT_GE(gtk_tree_view_column_get_width(day) + gtk_tree_view_column_get_width(line),
                  list.width - 4);
        stop();
    }
}

TEST_F(Search, AResultsDayShowsWhereTheWordsStandUntilTheNextEdit) {
    // Full-width letters, found by the half-width word as the search folds them.
    start_with({{"2021-10-24", "朝\n散歩はＷＡＬＫ、walk\n"}, {"2021-10-25", "nothing\n"}});
    open_and_search("walk");
    ASSERT_EQ(Form3->ListView1->Count(), 1);
    Form3->ListView1->SetItemIndex(0);
    press_key(Form3->ListView1->widget(), GDK_Return);
    EXPECT_EQ(calendar_day(), "2021-10-24");
    GtkTextBuffer* buffer = Form1->Memo1->buffer();
    // Counted from 0, 朝 is 0, the line break 1, 散歩は 2 to 4 and ＷＡＬＫ 5 to 8, so the end, 9, is
    // exclusive. In UTF-8 bytes the word would begin at 13. The half-width "walk" after it is the
    // second place and is not the one marked.
    EXPECT_EQ(Form1->Memo1->Highlighted(), (std::pair<long, long>{5, 9}))
        << "the first place, in characters";
    GtkTextIter cursor;
    gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
    EXPECT_EQ(gtk_text_iter_get_offset(&cursor), 5);
    EXPECT_FALSE(gtk_text_buffer_get_has_selection(buffer)) << "a highlight, not a selection";
    EXPECT_FALSE(Form1->Unsaved()) << "no edit";

    // A key typed next goes in beside the word, and the highlight goes.
    press_key(Form1->Memo1->widget(), GDK_x);
    EXPECT_EQ(Form1->Memo1->Text(), "朝\n散歩はxＷＡＬＫ、walk\n");
    EXPECT_EQ(Form1->Memo1->Highlighted(), std::nullopt);
    EXPECT_TRUE(Form1->Unsaved());
    EXPECT_TRUE(errors.texts.empty());
}
