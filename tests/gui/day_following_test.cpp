// The editor follows the calendar's day by every way the date moves, once per move; typed text
// is never dropped without a question; the marks belong to a year and a month; the start-up
// shows its day after the first paint.
#include <filesystem>

#include <gdk/gdkkeysyms.h>

#include "app_fixture.h"
#include "platform/calendar_grid.h"
#include "platform/date_time.h"
#include "platform/gobject_ptr.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

// A Friday in the last month of the year, so a step of one month or a click on a grey cell also
// crosses into another year.
const TDateTime dec18 = encode_date(2026, 12, 18);
// The status line while the editor holds text that has not been stored.
const std::string unsaved = "未登録";

// The entries are spread so that a mix-up shows as a wrong number: December has marks 17 and 18 in
// 2026 but 3 in 2027, and January has 5 in 2026 but 9 in 2027.
class DayFollowing : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        make_diary(db_path(), {{"2026-12-17", "seventeenth\n"},
                               {"2026-12-18", "top\n"},
                               {"2026-11-18", "november\n"},
                               {"2027-12-03", "next year\n"},
                               {"2027-01-09", "january\n"},
                               {"2026-01-05", "last january\n"}});
    }

    std::string editor() const { return Form1->Memo1->Text(); }
    std::string status() const { return Form1->StatusBar1->SimpleText(); }
    GtkWidget* calendar() const { return Form1->Calendar1->widget(); }
    // Asks the calendar's own layout for the area's rectangle at the widget's present size and
    // clicks its centre, so the tests hold no pixel positions.
    void click_area(calendar::Area area) {
        GtkAllocation a;
        gtk_widget_get_allocation(calendar(), &a);
        calendar::Rect r = calendar::hit_rect(a.width, a.height, {area, -1});
        click_widget_at(calendar(), r.x + r.width / 2, r.y + r.height / 2);
    }
    std::vector<int> marks() const { return shown_marks(); }
    // Starts on 18 December 2026 with its entry shown.
    void start_on_dec18() {
        // The click makes the calendar's day the starting point for the keys that follow. A failed
        // ASSERT here leaves only this helper; the test itself goes on.
        start();
        show_and_click(dec18);
        ASSERT_EQ(editor(), "top\n");
    }
};

} // namespace

// The cases form a chain: each one moves on from the day the one before it left, so they cannot be
// reordered or dropped singly. The outer back arrow, for example, reaches 3 December 2026 only
// because the click before it chose 3 December 2027.
TEST_F(DayFollowing, EveryWayTheDateMovesShowsThatDaysEntryWithOneLookup) {
    start_on_dec18();
    // A day with no row gives an empty string, which stands for an empty editor in the comparison
    // below.
    auto entry_of = [&](const std::string& day) {
        auto rows = diaries(day);
        return rows.empty() ? std::string() : rows[0];
    };
    struct Case {
        const char* how;
        std::function<void()> move;
        std::string day; // empty: today
    } cases[] = {
        {"Left", [&] { press_key(calendar(), GDK_Left); }, "2026-12-17"},
        {"Right", [&] { press_key(calendar(), GDK_Right); }, "2026-12-18"},
        {"Page Up", [&] { press_key(calendar(), GDK_Page_Up); }, "2026-11-18"},
        {"Page Down", [&] { press_key(calendar(), GDK_Page_Down); }, "2026-12-18"},
        {"Up", [&] { press_key(calendar(), GDK_Up); }, "2026-12-11"},
        {"Down", [&] { press_key(calendar(), GDK_Down); }, "2026-12-18"},
        {"Ctrl+Page Down", [&] { press_key(calendar(), GDK_Page_Down, GDK_CONTROL_MASK); },
         "2027-12-18"},
        {"a click on a day", [&] { click_calendar_day(encode_date(2027, 12, 3)); }, "2027-12-03"},
        {"Return", [&] { press_key(calendar(), GDK_Return); }, "2027-12-03"},
        {"Space", [&] { press_key(calendar(), GDK_space); }, "2027-12-03"},
        {"the outer back arrow", [&] { click_area(calendar::Area::YearBack); }, "2026-12-03"},
        {"the inner forward arrow", [&] { click_area(calendar::Area::MonthForward); },
         "2027-01-03"},
        {"the marks menu",
         [&] {
             // The menu is built but not popped up; activating its item runs the same handler
             // without a grab or a pointer.
             GtkWidget* menu = Form1->Calendar1->build_marks_menu();
             // gtk_container_get_children hands the list over to the caller, but the items in it
             // still belong to the menu.
             GListPtr items(gtk_container_get_children(GTK_CONTAINER(menu)));
             // The header, a separator, then the year's marked days: 9 January 2027.
             gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items.get(), 2)));
             pump();
         },
         "2027-01-09"},
        {"Home", [&] { press_key(calendar(), GDK_Home); }, ""},
        {"the today row", [&] { click_calendar_today(); }, ""},
        {"a click on the day shown", [&] { click_calendar_day(Form1->Calendar1->Date()); }, ""},
    };
    for (const auto& c : cases) {
        // Counted anew for each case, since the number of lookups keeps growing through the chain.
        int before = WindowProbe::day_loads(*Form1);
        c.move();
        pump();
        // Today is read after the move and not when the table is built.
        std::string day = c.day.empty() ? day_text(now()) : c.day;
        EXPECT_EQ(calendar_day(), day) << c.how;
        EXPECT_EQ(editor(), loaded_editor_text(entry_of(day))) << c.how;
        // Exactly one more, also for Return, Space and a click on the day shown, where the date
        // stays the same: choosing a day again looks it up again, and a move that touches several
        // parts of the window must not look it up twice.
        EXPECT_EQ(WindowProbe::day_loads(*Form1), before + 1) << c.how;
        EXPECT_EQ(status(), messages::keys_line) << c.how;
    }
    // Nothing was typed on the way, so no move had a reason to ask.
    EXPECT_TRUE(boxes.questions.empty());
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(DayFollowing, AKeyHeldDownMovesTheDateAtOnceAndLoadsTheDayOnceItRests) {
    start_on_dec18();
    int before = WindowProbe::day_loads(*Form1);
    GdkWindow* window = gtk_widget_get_window(calendar());
    gtk_widget_grab_focus(calendar());
    // Auto-repeat: presses queued faster than they are handled.
    for (int i = 0; i < 8; ++i)
        gdk_test_simulate_key(window, -1, -1, GDK_Left, GdkModifierType(0), GDK_KEY_PRESS);
    gdk_test_simulate_key(window, -1, -1, GDK_Left, GdkModifierType(0), GDK_KEY_RELEASE);
    // Makes sure the X server has taken in every key before the loop runs; otherwise the loop
    // could go idle between two of them and load a day in the middle.
    gdk_flush();
    pump();
    // Eight days back from the 18th. All the presses count for the date, but only the last day is
    // looked up, and the 10th has no entry.
    EXPECT_EQ(calendar_day(), "2026-12-10");
    EXPECT_EQ(WindowProbe::day_loads(*Form1), before + 1);
    EXPECT_EQ(editor(), "");

    // A button pressed while a load still waits runs it first and acts on what it showed.
    press_key(calendar(), GDK_Right);
    // Places the calendar next to the day wanted, so that the single key below moves it to the
    // 18th while the editor does not yet show that day's entry.
    Form1->Calendar1->SetDate(encode_date(2026, 12, 17));
    GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free releases the event's window, so the event needs a reference of its own.
    key->key.window = GDK_WINDOW(g_object_ref(window));
    key->key.keyval = GDK_Right;
    key->key.send_event = TRUE;
    gtk_main_do_event(key); // handled at once: the load waits for the loop to be idle
    gdk_event_free(key);
    ASSERT_TRUE(WindowProbe::load_pending(*Form1));
    EXPECT_EQ(calendar_day(), "2026-12-18");
    // Emits the signal directly, with no turn of the main loop that could run the waiting load by
    // itself. If the button did not load first, it would store whatever the editor still held on
    // the 18th.
    gtk_button_clicked(GTK_BUTTON(Form1->PostBtn->widget()));
    EXPECT_FALSE(WindowProbe::load_pending(*Form1));
    EXPECT_EQ(editor(), "top\n");
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"top\n"});
    EXPECT_EQ(diaries("2026-12-17"), std::vector<std::string>{"seventeenth\n"});
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(DayFollowing, MarksBelongToTheirYearAndMonth) {
    start_on_dec18();
    EXPECT_EQ(marks(), (std::vector<int>{17, 18}));
    EXPECT_EQ(WindowProbe::mark_year(*Form1), 2026);
    click_area(calendar::Area::YearForward);
    EXPECT_EQ(calendar_day(), "2027-12-18");
    EXPECT_EQ(marks(), std::vector<int>{3}) << "December 2027's own marks";
    // A set of bits for the marked days; 0 means none. The month asked for has the same number as
    // the loaded one and only the year differs.
    uint32_t set = 0;
    Form1->Calendar1GetHolidays(Form1, 12, 2026, set);
    EXPECT_EQ(set, 0u) << "the loaded month answers for its year alone";

    // The marks menu of 2026, with December 2027 loaded, lists none of 2027's days.
    press_key(calendar(), GDK_Page_Up, GDK_CONTROL_MASK);
    ASSERT_EQ(calendar_day(), "2026-12-18");
    // The walk is November 2026, November 2025, then November 2026 again. The loaded month thus
    // changes by month and by year before the marks and the menu are read.
    click_area(calendar::Area::MonthBack);
    press_key(calendar(), GDK_Page_Up, GDK_CONTROL_MASK);
    press_key(calendar(), GDK_Page_Down, GDK_CONTROL_MASK);
    EXPECT_EQ(calendar_day(), "2026-11-18");
    EXPECT_EQ(marks(), std::vector<int>{18});
    GtkWidget* menu = Form1->Calendar1->build_marks_menu();
    GListPtr items(gtk_container_get_children(GTK_CONTAINER(menu)));
    EXPECT_EQ(g_list_length(items.get()), 3u) << "header, separator, 18 November";

    // January 2027 reached from January 2026 by the year key has its own marks.
    Form1->ShowDay(encode_date(2026, 1, 5));
    EXPECT_EQ(marks(), std::vector<int>{5});
    press_key(calendar(), GDK_Page_Down, GDK_CONTROL_MASK);
    EXPECT_EQ(calendar_day(), "2027-01-05");
    EXPECT_EQ(marks(), std::vector<int>{9});
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(DayFollowing, ADateChangeOverUnsavedTextAsksWhetherToSaveAndCancelKeepsTextUndoAndTheDay) {
    start_on_dec18();
    GtkWidget* memo = Form1->Memo1->widget();
    user_types("half an hour's entry");
    // Kept to compare with later: the stored entry plus what was typed after it.
    const std::string typed = editor();

    // A click on another month's day: キャンセル keeps everything where it was.
    boxes.answers = {false};
    click_calendar_day(encode_date(2027, 1, 1)); // a grey cell of the next month
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_EQ(boxes.questions[0].primary, "入力した日記は登録されていません。");
    EXPECT_EQ(boxes.questions[0].secondary, "「2026-12-18」の入力を保存しますか？");
    EXPECT_EQ(boxes.questions[0].buttons, (std::vector<std::string>{"キャンセル", "破棄", "保存"}));
    EXPECT_EQ(editor(), typed);
    EXPECT_EQ(calendar_day(), "2026-12-18");
    // The clicked cell belongs to January 2027, so a cancel has to take the month and its marks
    // back as well as the day.
    EXPECT_EQ(WindowProbe::mark_month(*Form1), 12);
    EXPECT_EQ(marks(), (std::vector<int>{17, 18}));
    EXPECT_EQ(status(), unsaved);
    // Undo followed by redo shows that the text was left alone; putting it back after a reload
    // would have started a new history.
    press_key(memo, GDK_z, GDK_CONTROL_MASK);
    EXPECT_EQ(editor(), "top\n") << "the undo history survived the question";
    press_key(memo, GDK_y, GDK_CONTROL_MASK);
    EXPECT_EQ(editor(), typed);

    // Keys, the year key, Return and a click on the day shown all ask, and go back.
    boxes.answers = {false, false, false, false};
    press_key(calendar(), GDK_Left);
    press_key(calendar(), GDK_Page_Down, GDK_CONTROL_MASK);
    press_key(calendar(), GDK_Return);
    click_calendar_day(dec18);
    // The list runs from the start of the test: the first question and these four make five, each
    // naming the day the text belongs to and not the day aimed at.
    EXPECT_EQ(boxes.asked(), std::vector<std::string>(5, "「2026-12-18」の入力を保存しますか？"));
    EXPECT_EQ(calendar_day(), "2026-12-18");
    EXPECT_EQ(WindowProbe::mark_year(*Form1), 2026);
    EXPECT_EQ(editor(), typed);

    // "変更" then stores it on the day the question named.
    click(*Form1->PostBtn);
    // The typed text had no line feed at its end; storing adds one.
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"top\nhalf an hour's entry\n"});

    // 破棄 goes on to the other day.
    user_types(" again");
    boxes.answers = {true};
    click_calendar_day(encode_date(2026, 12, 17));
    // Five questions before and one now: storing by the button asked nothing.
    EXPECT_EQ(boxes.questions.size(), 6u);
    EXPECT_EQ(editor(), "seventeenth\n");
    EXPECT_FALSE(Form1->Unsaved());
    // Undo must not reach back past the load, or it would bring the discarded text of the 18th
    // into the 17th.
    press_key(memo, GDK_z, GDK_CONTROL_MASK);
    EXPECT_EQ(editor(), "seventeenth\n") << "a fresh undo history";
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(DayFollowing, ClosingOverUnsavedTextAsksFirstAndCancelWritesNoSettings) {
    start_on_dec18();
    // Moves to the 19th, which has no entry, so the editor holds nothing but what is typed next.
    press_key(calendar(), GDK_Right);
    user_types("unsaved");
    boxes.answers = {false};
    Form1->Close();
    pump();
    ASSERT_EQ(boxes.asked(), std::vector<std::string>{"「2026-12-19」の入力を保存しますか？"});
    EXPECT_FALSE(Application.Terminated());
    EXPECT_TRUE(Form1->Visible());
    // The settings are written only once the close really goes ahead, so after a cancel the file
    // does not exist yet.
    EXPECT_FALSE(std::filesystem::exists(ini_path()));
    EXPECT_EQ(editor(), "unsaved");

    boxes.answers = {true};
    Form1->Close();
    pump();
    EXPECT_EQ(boxes.questions.size(), 2u);
    EXPECT_TRUE(Application.Terminated());
    EXPECT_TRUE(std::filesystem::exists(ini_path()));
    // Discarding ends the program with its settings written and no row made for the day.
    EXPECT_TRUE(diaries("2026-12-19").empty());
}

TEST_F(DayFollowing, AnEmptyDayShowsAnEmptyTextAreaThatStoresOneLineFeedUntouched) {
    start_on_dec18();
    press_key(calendar(), GDK_Right);
    EXPECT_EQ(editor(), "");
    // A GtkTextBuffer counts one line even when empty, so 1 means that there is no line feed in
    // it.
    EXPECT_EQ(gtk_text_buffer_get_line_count(Form1->Memo1->buffer()), 1);
    // An empty day registered without typing is stored as a single line feed, which keeps it apart
    // from the truly empty text further down.
    click(*Form1->InsertBtn);
    EXPECT_EQ(diaries("2026-12-19"), std::vector<std::string>{"\n"}) << "registered untouched";

    // Typing anywhere in an empty day starts on its first line.
    press_key(calendar(), GDK_Right);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(Form1->Memo1->buffer(), &end);
    // The end of an empty buffer is also its start, so the text must come out with no blank line
    // before it.
    gtk_text_buffer_place_cursor(Form1->Memo1->buffer(), &end);
    user_types("first line");
    click(*Form1->InsertBtn);
    EXPECT_EQ(diaries("2026-12-20"), std::vector<std::string>{"first line\n"});

    // Emptied by "削除", or by the user, the editor stores the empty text.
    press_key(calendar(), GDK_Right);
    // This day has no row to delete, but the button still marks the editor as emptied on purpose:
    // the insert then stores an empty text and not a line feed.
    click(*Form1->DelBtn);
    click(*Form1->InsertBtn);
    EXPECT_EQ(diaries("2026-12-21"), std::vector<std::string>{""});
    press_key(calendar(), GDK_Left);
    EXPECT_EQ(editor(), "first line\n");
    GtkTextIter start;
    gtk_text_buffer_get_bounds(Form1->Memo1->buffer(), &start, &end);
    // The interactive form respects whether the text is editable, as a user's own deletion does.
    gtk_text_buffer_delete_interactive(Form1->Memo1->buffer(), &start, &end, TRUE);
    click(*Form1->PostBtn);
    EXPECT_EQ(diaries("2026-12-20"), std::vector<std::string>{""});
    EXPECT_TRUE(boxes.questions.empty());
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(DayFollowing, StartUpShowsTodaysEntryAfterTheFirstPaint) {
    // Today may be one of the fixture's days: its entry here is the one to show.
    Db(db_path()).exec("DELETE FROM MyDb WHERE date = '" + day_text(now()) + "'");
    make_diary(db_path(), {{day_text(now()), "today's entry\n"}});
    // Only builds the windows; showing them is a step of its own here, so the count can be checked
    // on both sides of it.
    ASSERT_TRUE(create_windows());
    EXPECT_EQ(WindowProbe::day_loads(*Form1), 0);
    Form1->Show();
    EXPECT_EQ(WindowProbe::day_loads(*Form1), 0)
        << "nothing is looked up before the window is drawn";
    ASSERT_TRUE(wait_until([] { return WindowProbe::day_loads(*Form1) == 1; }));
    EXPECT_EQ(Form1->Memo1->Text(), "today's entry\n");
    EXPECT_FALSE(Form1->Unsaved());
    // Gives a second, unwanted lookup the chance to happen before the count is read again.
    pump();
    EXPECT_EQ(WindowProbe::day_loads(*Form1), 1);
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(DayFollowing, AFailedStartUpTriesNoLoadAndShowsOneErrorBox) {
    // No library of this name can be loaded, so the start fails at the database. The diary itself
    // was made before, in SetUp.
    set_sqlite_library_name("libsqlite3-missing.so.0");
    start();
    pump();
    EXPECT_EQ(errors.texts.size(), 1u);
    // With no database a lookup could only fail too and put up a second box.
    EXPECT_EQ(WindowProbe::day_loads(*Form1), 0);
    EXPECT_EQ(Form1->Memo1->Text(), "");
}

TEST_F(DayFollowing, AStartUpStepThatFailsStillShowsTheCalendarsDayBeforeAnythingIsStored) {
    // A month whose marks cannot be read fails the start-up's calendar step; a settings file
    // that cannot be read fails the step before it, leaving the calendar on its layout's date.
    struct Case {
        const char* name;
        TDateTime day;
        bool bad_month;
    };
    const Case cases[] = {{"marks", now(), true}, {"settings", encode_date(2021, 10, 24), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string day = day_text(c.day);
        Db(db_path()).exec("DELETE FROM MyDb");
        make_diary(db_path(), {{day, "written earlier\n"}});
        // The first eight characters are the year and month with their hyphens: 2026-12-18 gives
        // 2026-12-32, a row that belongs to the month but is no date.
        if (c.bad_month) make_diary(db_path(), {{day.substr(0, 8) + "32", "no such day\n"}});
        // Clears what the case before left under this name, whether a file or a folder.
        std::filesystem::remove_all(ini_path());
        // A folder in the file's place cannot be read as settings.
        if (!c.bad_month) std::filesystem::create_directory(ini_path());
        errors.texts.clear();
        start();
        ASSERT_TRUE(wait_until([] { return WindowProbe::day_loads(*Form1) == 1; }));
        // The failed step is reported once, and the load that still follows adds no error of its
        // own.
        EXPECT_EQ(errors.messages().size(), 1u);
        EXPECT_EQ(calendar_day(), day);
        EXPECT_EQ(editor(), "written earlier\n");
        user_types("and typed now");
        press_key(Form1->Memo1->widget(), GDK_s, GDK_CONTROL_MASK);
        // Both lines are there because the entry was loaded before the typing. On an editor left
        // empty by the failed start, the store would have replaced the earlier text.
        EXPECT_EQ(diaries(day), std::vector<std::string>{"written earlier\nand typed now\n"});
        // Ends this run's windows so that the next case starts afresh on its own files.
        stop();
    }
}
