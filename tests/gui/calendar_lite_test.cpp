// The month calendar control's behaviour: what a press, a release, a key and the marks menu do
// to the date, and what the control tells its handlers.
#include <cmath>
#include <stdexcept>

#include <gdk/gdkkeysyms.h>

#include "calendar_harness.h"
#include "platform/calendar_lite.h"
#include "platform/gobject_ptr.h"

using namespace zorvik;
using namespace zorvik::test;
using calendar::Area;
using calendar::Hit;
using calendar::Rect;

namespace {

// Drives a month calendar control through simulated presses, releases and keys, its marks menu and
// direct SetDate calls, then compares the date and an ordered log of handler calls with what is
// expected. The fixture's handlers write one text entry per call, such as "month 2021-11-24", so a
// single comparison checks which handlers ran, in what order and with what date. Tests show the
// window, bring the control to a known date, let pending events run, clear the log and then act;
// skipping the clear would mix set-up entries into the result.
TDateTime day(int y, int m, int d) {
    return encode_date(y, m, d);
}

std::string ymd(TDateTime value) {
    return format_date_time("yyyy-MM-dd", value);
}

// Returns the items in menu order, separators included, so tests can index them. The list is freed
// here but the widgets still belong to the menu: the pointers are good only while it lives.
std::vector<GtkWidget*> menu_items(GtkWidget* menu) {
    std::vector<GtkWidget*> items;
    GListPtr children(gtk_container_get_children(GTK_CONTAINER(menu)));
    for (GList* l = children.get(); l; l = l->next)
        items.push_back(GTK_WIDGET(l->data));
    return items;
}

// Folds an item's state into one string: a separator has no label and gives "-", an active check
// item gains "[x] ", and an insensitive item is wrapped last in parentheses, so an active but
// insensitive "3 October" would read "([x] 3 October)".
std::string item_text(GtkWidget* item) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    std::string text = child && GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "-";
    if (GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)))
        text = "[x] " + text;
    if (!gtk_widget_get_sensitive(item)) text = "(" + text + ")";
    return text;
}

class CalendarLiteTest : public CalendarHarness {
protected:
    // The handlers read Date() when they are called, so an entry also proves that the new date was
    // already in place by then. OnDateChange is left unset; tests that want its entries install it
    // themselves.
    void SetUp() override {
        CalendarHarness::SetUp();
        calendar->OnClick = [this](TObject* sender) {
            EXPECT_EQ(sender, calendar.get());
            log.push_back("click " + ymd(calendar->Date()));
        };
        calendar->OnMonthChange = [this](TObject* sender) {
            EXPECT_EQ(sender, calendar.get());
            log.push_back("month " + ymd(calendar->Date()));
            // Thrown after the entry is logged, so a failing handler still leaves its "month"
            // line.
            if (fail_month_change) throw std::runtime_error("cannot load the marks");
        };
        calendar->OnGetHolidays = [this](TObject* sender, int32_t month, int32_t year,
                                         uint32_t& holidays) {
            EXPECT_EQ(sender, calendar.get());
            // The control must hand over a cleared mask, as the handler may leave it untouched.
            EXPECT_EQ(holidays, 0u);
            ++holiday_requests;
            std::string entry = "marks " + std::to_string(month) + "/" + std::to_string(year);
            // Several drawings in a row for the same month collapse into one entry, which keeps
            // expected logs independent of how often the window is exposed. holiday_requests above
            // counts every request.
            if (log.empty() || log.back() != entry) log.push_back(entry);
            // The marks depend on the month number alone, so the same days are marked in whatever
            // year is shown.
            holidays = marks_of(month);
        };
    }

    // Drops the entries of the first drawing, so a test's log starts with its own actions.
    // holiday_requests is not reset.
    void show() {
        CalendarHarness::show();
        log.clear();
    }

    void click(Hit hit) {
        Rect r = rect_of(hit);
        click_widget_at(area, r.x + r.width / 2, r.y + r.height / 2);
    }

    // Sends one half of a click, a press or a release, to the middle of the given part, so the
    // state between the two can be examined.
    void simulate(Hit hit, GdkEventType type, guint button = 1) {
        Rect r = rect_of(hit);
        gdk_test_simulate_button(gtk_widget_get_window(area), r.x + r.width / 2, r.y + r.height / 2,
                                 button, GdkModifierType(0), type);
        pump();
    }

    std::vector<std::string> log;
    bool fail_month_change = false;
};

using Log = std::vector<std::string>;

TEST_F(CalendarLiteTest, StartsOnTheLayoutsDateQuietlyAndRendersOnlyOnceRealized) {
    EXPECT_EQ(calendar->Date(), 44493.0);
    calendar->Invalidate();
    EXPECT_TRUE(log.empty());
    // Start-up sets the date before the window is shown: the month change fires, nothing draws.
    calendar->SetDate(day(2021, 12, 1) + 0.4);
    EXPECT_EQ(log, (Log{"month 2021-12-01"}));
    show();
    // The log would hide a second drawing of the same month, so the raw count is what shows that
    // Invalidate draws exactly once, and before it returns.
    int before = holiday_requests;
    calendar->Invalidate();
    EXPECT_EQ(holiday_requests, before + 1);
    EXPECT_EQ(log, (Log{"marks 12/2021"}));
}

TEST_F(CalendarLiteTest, PressMovesTheDateAndReleaseClicks) {
    show();
    // Cells count from 0 at the top left, which for October 2021 is 26 September: cell 17 is 17
    // days later, 13 October, and the last cell, 41, is 6 November.
    const int oct13 = 17, sep26 = 0, nov6 = 41;
    struct Case {
        Hit hit;
        Log expected;
    } cases[] = {
        {{Area::Day, oct13}, {"marks 10/2021", "click 2021-10-13"}},
        {{Area::Day, sep26}, {"month 2021-09-26", "marks 9/2021", "click 2021-09-26"}},
        {{Area::Day, nov6}, {"month 2021-11-06", "marks 11/2021", "click 2021-11-06"}},
        {{Area::YearBack}, {"marks 10/2020", "click 2020-10-24"}},
        {{Area::MonthBack}, {"month 2021-09-24", "marks 9/2021", "click 2021-09-24"}},
        {{Area::MonthForward}, {"month 2021-11-24", "marks 11/2021", "click 2021-11-24"}},
        {{Area::YearForward}, {"marks 10/2022", "click 2022-10-24"}},
        {{Area::MonthYear}, {"click 2021-10-24"}},
        {{Area::DayNames}, {"click 2021-10-24"}},
    };
    // Each case starts again from 24 October. The year arrows give no "month" entry because the
    // month number stays 10, and the title and day names move nothing, so only the click is
    // logged.
    for (const auto& c : cases) {
        calendar->SetDate(day(2021, 10, 24));
        pump();
        log.clear();
        click(c.hit);
        EXPECT_EQ(log, c.expected) << int(c.hit.area) << " " << c.hit.cell;
    }

    calendar->SetDate(day(2021, 10, 24) + 0.5);
    pump();
    log.clear();
    // The clock is read on both sides of the click, so the check also holds when midnight passes
    // in between.
    TDateTime before = now();
    click({Area::Today});
    TDateTime after = now();
    EXPECT_GE(std::trunc(calendar->Date()), std::trunc(before));
    EXPECT_LE(std::trunc(calendar->Date()), std::trunc(after));
    ASSERT_FALSE(log.empty());
    // Only the last entry is compared: whether a "month" entry comes earlier depends on the day
    // the test runs.
    EXPECT_EQ(log.back(), "click " + ymd(calendar->Date()));
}

TEST_F(CalendarLiteTest, OnlyTheReleaseOfTheLeftButtonFiresOnClick) {
    show();
    simulate({Area::Day, 17}, GDK_BUTTON_PRESS);
    EXPECT_EQ(ymd(calendar->Date()), "2021-10-13");
    EXPECT_EQ(log, (Log{"marks 10/2021"}));
    simulate({Area::Day, 17}, GDK_BUTTON_RELEASE);
    EXPECT_EQ(log, (Log{"marks 10/2021", "click 2021-10-13"}));

    // A release without a press of its own, and a middle click, do nothing.
    log.clear();
    // Cell 18 is 14 October, so a release wrongly taken for a click would show in the log, and one
    // that moved the date would show in Date().
    simulate({Area::Day, 18}, GDK_BUTTON_RELEASE);
    click_widget_at(area, 10, 100, 2);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ymd(calendar->Date()), "2021-10-13");
}

TEST_F(CalendarLiteTest, KeysMoveTheDateAndReturnOrSpaceShowTheDayWithoutOnClick) {
    show();
    TDateTime today = std::trunc(now());
    struct Case {
        guint key;
        GdkModifierType modifiers;
        TDateTime from, to;
    } cases[] = {
        {GDK_KEY_Left, GdkModifierType(0), day(2021, 10, 24), day(2021, 10, 23)},
        {GDK_KEY_Right, GdkModifierType(0), day(2021, 10, 31), day(2021, 11, 1)},
        {GDK_KEY_Up, GdkModifierType(0), day(2021, 10, 24), day(2021, 10, 17)},
        {GDK_KEY_Down, GdkModifierType(0), day(2021, 10, 28), day(2021, 11, 4)},
        {GDK_KEY_Page_Up, GdkModifierType(0), day(2021, 3, 31), day(2021, 2, 28)},
        {GDK_KEY_Page_Down, GdkModifierType(0), day(2021, 10, 24), day(2021, 11, 24)},
        {GDK_KEY_Page_Up, GDK_CONTROL_MASK, day(2021, 10, 24), day(2020, 10, 24)},
        {GDK_KEY_Page_Down, GDK_CONTROL_MASK, day(2020, 2, 29), day(2021, 2, 28)},
        {GDK_KEY_Home, GdkModifierType(0), day(2021, 10, 24), today},
    };
    // The cases include the clamping of days: a month back from 31 March gives 28 February, and a
    // year on from 29 February 2020 gives 28 February 2021.
    for (const auto& c : cases) {
        calendar->SetDate(c.from);
        pump();
        log.clear();
        press_key(area, c.key, c.modifiers);
        EXPECT_EQ(ymd(calendar->Date()), ymd(c.to)) << ymd(c.from) << " key " << c.key;
        Log expected;
        // Compares month numbers without the year, as the control does. Home can therefore expect
        // no "month" entry when today falls in October of another year.
        if (decode_date(c.from).month != decode_date(c.to).month)
            expected.push_back("month " + ymd(c.to));
        expected.push_back("marks " + std::to_string(decode_date(c.to).month) + "/" +
                           std::to_string(decode_date(c.to).year));
        EXPECT_EQ(log, expected) << ymd(c.from) << " key " << c.key;
    }

    calendar->SetDate(day(2021, 10, 24));
    pump();
    // Installed after the table of keys, whose expected logs hold no "date" entries.
    calendar->OnDateChange = [this](TObject*) { log.push_back("date " + ymd(calendar->Date())); };
    for (guint key : {GDK_KEY_Return, GDK_KEY_space}) {
        log.clear();
        press_key(area, key);
        EXPECT_EQ(log, (Log{"date 2021-10-24"})) << key << ": the day asked for again, no click";
    }
}

TEST_F(CalendarLiteTest, EveryMoveOfTheUserNotifiesTheDateChangeOnceAndTheProgramsNone) {
    show();
    calendar->OnDateChange = [this](TObject* sender) {
        EXPECT_EQ(sender, calendar.get());
        // "held" marks a notification sent while the button is down, "date" one sent at any other
        // time.
        log.push_back(std::string(calendar->MouseHeld() ? "held " : "date ") +
                      ymd(calendar->Date()));
    };
    const int oct13 = 17, nov6 = 41;
    // A press that moves the date tells at once, before the rendering that asks for marks;
    // its release clicks.
    simulate({Area::Day, oct13}, GDK_BUTTON_PRESS);
    EXPECT_EQ(log, (Log{"held 2021-10-13", "marks 10/2021"}));
    simulate({Area::Day, oct13}, GDK_BUTTON_RELEASE);
    EXPECT_EQ(log, (Log{"held 2021-10-13", "marks 10/2021", "click 2021-10-13"}));
    // A press on the day already selected moves nothing: only the click.
    log.clear();
    click({Area::Day, oct13});
    EXPECT_EQ(log, (Log{"marks 10/2021", "click 2021-10-13"}));
    // Released away from the control: no click, the date change told once more instead.
    log.clear();
    simulate({Area::Day, nov6}, GDK_BUTTON_PRESS);
    Rect r = rect_of({Area::Day, nov6});
    // The release as the pointer grab brings it, outside the control's bounds.
    GdkEventPtr release(gdk_event_new(GDK_BUTTON_RELEASE));
    // Freeing the event drops a reference to its window, so the event needs one of its own.
    release->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
    release->button.send_event = TRUE;
    release->button.button = 1;
    // A negative x puts the release left of the control. By the time it is notified MouseHeld() is
    // already false, hence "date" and not "held" in the last entry.
    release->button.x = -5;
    release->button.y = r.y;
    gtk_main_do_event(release.get());
    pump();
    EXPECT_EQ(log,
              (Log{"month 2021-11-06", "held 2021-11-06", "marks 11/2021", "date 2021-11-06"}));
    // A year arrow, a key, the marks menu.
    log.clear();
    click({Area::YearForward});
    EXPECT_EQ(log, (Log{"held 2022-11-06", "marks 11/2022", "click 2022-11-06"}));
    log.clear();
    press_key(area, GDK_KEY_Left);
    EXPECT_EQ(log, (Log{"date 2022-11-05", "marks 11/2022"}));
    marks[11] = marked_days({20});
    GtkWidget* menu = calendar->build_marks_menu();
    std::vector<GtkWidget*> items = menu_items(menu);
    // Title, separator and the one marked day, which makes items[2] the 20 November item. Building
    // the menu asks for marks too, so the log is cleared after it.
    ASSERT_EQ(items.size(), 3u);
    log.clear();
    gtk_menu_item_activate(GTK_MENU_ITEM(items[2]));
    pump();
    EXPECT_EQ(log, (Log{"date 2022-11-20", "marks 11/2022"}));
    // The program's own moves tell nothing.
    log.clear();
    calendar->SetDate(day(2022, 11, 21));
    pump();
    EXPECT_EQ(log, (Log{"marks 11/2022"}));
}

TEST_F(CalendarLiteTest, ProgramSetDateSignalsOnlyAChangeOfTheMonthNumber) {
    show();
    // No pump() follows, so the log also shows that SetDate draws before it returns.
    calendar->SetDate(day(2021, 11, 5));
    EXPECT_EQ(log, (Log{"month 2021-11-05", "marks 11/2021"}));
    log.clear();
    calendar->SetDate(day(2022, 11, 5));
    EXPECT_EQ(log, (Log{"marks 11/2022"}));
}

TEST_F(CalendarLiteTest, AFailingMonthChangeIsReportedAndTheNewMonthStillShows) {
    ErrorBoxRecorder errors;
    show();
    fail_month_change = true;
    click({Area::MonthForward});
    EXPECT_EQ(errors.messages(), (std::vector<std::string>{"cannot load the marks"}));
    EXPECT_EQ(ymd(calendar->Date()), "2021-11-24");
    // The handler is abandoned, but the month is drawn and the release is still a click.
    EXPECT_EQ(log, (Log{"month 2021-11-24", "marks 11/2021", "click 2021-11-24"}));
}

TEST_F(CalendarLiteTest, MarksMenuListsTheYearsMarkedDays) {
    marks[2] = marked_days({14});
    marks[10] = marked_days({3, 24});
    show();
    GtkWidget* menu = calendar->build_marks_menu();
    // show() emptied the log, so these are the requests made by building the menu: one for each
    // month of the shown year, in order.
    Log asked(log.begin(), log.end());
    Log expected_asks;
    for (int m = 1; m <= 12; ++m)
        expected_asks.push_back("marks " + std::to_string(m) + "/2021");
    EXPECT_EQ(asked, expected_asks);
    std::vector<GtkWidget*> items = menu_items(menu);
    Log texts;
    for (GtkWidget* item : items)
        texts.push_back(item_text(item));
    // Both October items are checked though the date is 24 October, and February's is not: the
    // check follows the month shown, not the selected day.
    EXPECT_EQ(texts,
              (Log{"(Holidays in 2021)", "-", "14 February", "[x] 3 October", "[x] 24 October"}));

    log.clear();
    gtk_menu_item_activate(GTK_MENU_ITEM(items[2]));
    pump();
    EXPECT_EQ(ymd(calendar->Date()), "2021-02-14");
    EXPECT_EQ(log, (Log{"month 2021-02-14", "marks 2/2021"}));
}

TEST_F(CalendarLiteTest, MarksMenuSaysSoWhenTheYearHasNoMarks) {
    marks[2] = marked_days({30, 31}); // February has no such days
    show();
    // Any year would do for the marks, since they go by month; 2023 shows that the text names the
    // year of the current date.
    calendar->SetDate(day(2023, 5, 5));
    GtkWidget* menu = calendar->build_marks_menu();
    std::vector<GtkWidget*> items = menu_items(menu);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(item_text(items[0]), "(There are no holidays set for 2023)");
}

TEST_F(CalendarLiteTest, RightPressPopsUpTheMenuAndIsNoClick) {
    marks[10] = marked_days({24});
    show();
    // Cell 3 is 29 September, so a right press that selected its day would move the date away from
    // 24 October.
    simulate({Area::Day, 3}, GDK_BUTTON_PRESS, 3);
    GtkWidget* menu = calendar->marks_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(wait_until([&] { return gtk_widget_get_mapped(menu); }));
    gtk_menu_popdown(GTK_MENU(menu));
    simulate({Area::Day, 3}, GDK_BUTTON_RELEASE, 3);
    EXPECT_EQ(ymd(calendar->Date()), "2021-10-24");
    // Building the menu logs "marks" entries, so the log is not empty; each entry is checked for
    // the "click" prefix instead.
    for (const auto& entry : log)
        EXPECT_EQ(entry.rfind("click", 0), std::string::npos) << entry;
}

} // namespace
