#include "calendar_harness.h"

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

#include <gdk/gdkkeysyms.h>

#include "platform/calendar_lite.h"

using namespace zorvik;
using namespace zorvik::test;
using calendar::Area;
using calendar::Hit;
using calendar::Rect;

namespace {

TDateTime day(int y, int m, int d) {
    return encode_date(y, m, d);
}

std::string ymd(TDateTime value) {
    return format_date_time("yyyy-MM-dd", value);
}

struct Pixels {
    GdkPixbuf* pixbuf;
    explicit Pixels(GtkWidget* widget) {
        GtkAllocation a;
        gtk_widget_get_allocation(widget, &a);
        gdk_flush();
        pixbuf = gdk_pixbuf_get_from_drawable(nullptr, gtk_widget_get_window(widget), nullptr, 0, 0,
                                              0, 0, a.width, a.height);
    }
    ~Pixels() {
        if (pixbuf) g_object_unref(pixbuf);
    }
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;

    const guchar* at(int x, int y) const {
        return gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
               x * gdk_pixbuf_get_n_channels(pixbuf);
    }
    bool near(int x, int y, RGB c, int tolerance) const {
        const guchar* p = at(x, y);
        return std::abs(p[0] - int(std::lround(c.r * 255))) <= tolerance &&
               std::abs(p[1] - int(std::lround(c.g * 255))) <= tolerance &&
               std::abs(p[2] - int(std::lround(c.b * 255))) <= tolerance;
    }
    int count(Rect r, RGB c, int tolerance = 12) const {
        int n = 0;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                n += near(x, y, c, tolerance);
        return n;
    }
    // The bounding box of the dark (text and arrow) pixels within r: those whose channels add
    // up to less than `darker_than`.
    Rect ink(Rect r, int darker_than = 250) const {
        int x0 = r.x + r.width, y0 = r.y + r.height, x1 = -1, y1 = -1;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                const guchar* p = at(x, y);
                if (p[0] + p[1] + p[2] < darker_than) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
            }
        return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
};

std::vector<GtkWidget*> menu_items(GtkWidget* menu) {
    std::vector<GtkWidget*> items;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* l = children; l; l = l->next)
        items.push_back(GTK_WIDGET(l->data));
    g_list_free(children);
    return items;
}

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
    void SetUp() override {
        CalendarHarness::SetUp();
        calendar->OnClick = [this](TObject* sender) {
            EXPECT_EQ(sender, calendar.get());
            log.push_back("click " + ymd(calendar->Date()));
        };
        calendar->OnMonthChange = [this](TObject* sender) {
            EXPECT_EQ(sender, calendar.get());
            log.push_back("month " + ymd(calendar->Date()));
            if (fail_month_change) throw std::runtime_error("cannot load the marks");
        };
        calendar->OnGetHolidays = [this](TObject* sender, int32_t month, int32_t year,
                                         uint32_t& holidays) {
            EXPECT_EQ(sender, calendar.get());
            EXPECT_EQ(holidays, 0u);
            ++holiday_requests;
            std::string entry = "marks " + std::to_string(month) + "/" + std::to_string(year);
            if (log.empty() || log.back() != entry) log.push_back(entry);
            holidays = marks_of(month);
        };
    }

    void show() {
        CalendarHarness::show([&] { return holiday_requests > 0; });
        log.clear();
    }

    Rect rect_of(Hit hit) const {
        GtkAllocation a;
        gtk_widget_get_allocation(area, &a);
        return calendar::hit_rect(a.width, a.height, hit);
    }

    void click(Hit hit) {
        Rect r = rect_of(hit);
        click_widget_at(area, r.x + r.width / 2, r.y + r.height / 2);
    }

    void simulate(Hit hit, GdkEventType type, guint button = 1) {
        Rect r = rect_of(hit);
        gdk_test_simulate_button(gtk_widget_get_window(area), r.x + r.width / 2, r.y + r.height / 2,
                                 button, GdkModifierType(0), type);
        pump();
    }

    std::vector<std::string> log;
    int holiday_requests = 0;
    bool fail_month_change = false;
};

uint32_t days(std::initializer_list<int> list) {
    uint32_t set = 0;
    for (int d : list)
        AddHoliday(d, set);
    return set;
}

using Log = std::vector<std::string>;

TEST_F(CalendarLiteTest, StartsOnTheLayoutsDateQuietlyAndRendersOnlyOnceRealized) {
    EXPECT_EQ(calendar->Date(), 44493.0);
    calendar->Invalidate();
    EXPECT_TRUE(log.empty());
    // Start-up sets the date before the window is shown: the month change fires, nothing draws.
    calendar->SetDate(day(2021, 12, 1) + 0.4);
    EXPECT_EQ(log, (Log{"month 2021-12-01"}));
    show();
    int before = holiday_requests;
    calendar->Invalidate();
    EXPECT_EQ(holiday_requests, before + 1);
    EXPECT_EQ(log, (Log{"marks 12/2021"}));
}

TEST_F(CalendarLiteTest, PressMovesTheDateAndReleaseClicks) {
    show();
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
    TDateTime before = now();
    click({Area::Today});
    TDateTime after = now();
    EXPECT_GE(std::trunc(calendar->Date()), std::trunc(before));
    EXPECT_LE(std::trunc(calendar->Date()), std::trunc(after));
    ASSERT_FALSE(log.empty());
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
    for (const auto& c : cases) {
        calendar->SetDate(c.from);
        pump();
        log.clear();
        press_key(area, c.key, c.modifiers);
        EXPECT_EQ(ymd(calendar->Date()), ymd(c.to)) << ymd(c.from) << " key " << c.key;
        Log expected;
        if (decode_date(c.from).month != decode_date(c.to).month)
            expected.push_back("month " + ymd(c.to));
        expected.push_back("marks " + std::to_string(decode_date(c.to).month) + "/" +
                           std::to_string(decode_date(c.to).year));
        EXPECT_EQ(log, expected) << ymd(c.from) << " key " << c.key;
    }

    calendar->SetDate(day(2021, 10, 24));
    pump();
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
    GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
    release->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
    release->button.send_event = TRUE;
    release->button.button = 1;
    release->button.x = -5;
    release->button.y = r.y;
    gtk_main_do_event(release);
    gdk_event_free(release);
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
    marks[11] = days({20});
    GtkWidget* menu = calendar->build_marks_menu();
    std::vector<GtkWidget*> items = menu_items(menu);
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

TEST_F(CalendarLiteTest, MarksColourOnlyTheShownMonthsDays) {
    // The answer names 1, 2 and 30 whatever month is asked for; September's 30th and
    // November's 1st are grey cells and must stay unmarked.
    marks[10] = days({1, 2, 30});
    show();
    Pixels px(area);
    ASSERT_NE(px.pixbuf, nullptr);
    const RGB blue = calendar->Colors.HolidayColor, red{0.8, 0.0, 0.0};
    auto cell = [&](int c) { return rect_of({Area::Day, c}); };
    EXPECT_GT(px.count(cell(5), blue), 3) << "1 October";
    EXPECT_GT(px.count(cell(34), blue), 3) << "30 October, a Saturday";
    EXPECT_EQ(px.count(cell(34), red), 0) << "a marked Saturday is not red";
    EXPECT_EQ(px.count(cell(4), blue), 0) << "30 September";
    EXPECT_EQ(px.count(cell(36), blue), 0) << "1 November";
    EXPECT_GT(px.count(cell(13), red), 3) << "9 October, an unmarked Saturday";
    EXPECT_EQ(px.count(cell(13), blue), 0);
    EXPECT_EQ(px.count(cell(8), blue) + px.count(cell(8), red), 0) << "4 October, a Monday";

    // The selected day is filled; the others lie on the background colour.
    Rect selected = cell(28), plain = cell(8);
    EXPECT_FALSE(px.near(selected.x + 1, selected.y + 1, calendar->Colors.BackgroundColor, 8));
    EXPECT_TRUE(px.near(plain.x + 1, plain.y + 1, calendar->Colors.BackgroundColor, 2));
}

TEST_F(CalendarLiteTest, TodaysCellIsFramed) {
    TDateTime today = std::trunc(now());
    int d = decode_date(today).day;
    show();
    calendar->SetDate(d > 1 ? today - 1 : today + 1);
    pump();
    DateParts shown = decode_date(calendar->Date());
    Rect framed = rect_of({Area::Day, calendar::cell_of_date(shown.year, shown.month, today)});
    Rect other =
        rect_of({Area::Day, calendar::cell_of_date(shown.year, shown.month, today) < 21 ? 35 : 7});
    Pixels px(area);
    const RGB grey = calendar->Colors.TodayFrameColor;
    for (int x = framed.x; x < framed.x + framed.width; ++x) {
        EXPECT_TRUE(px.near(x, framed.y, grey, 3)) << x;
        EXPECT_TRUE(px.near(x, framed.y + framed.height - 1, grey, 3)) << x;
    }
    for (int y = framed.y; y < framed.y + framed.height; ++y)
        EXPECT_TRUE(px.near(framed.x, y, grey, 3)) << y;
    EXPECT_EQ(px.count({other.x, other.y, other.width, 1}, grey, 3), 0);
}

TEST_F(CalendarLiteTest, AtEveryCellSizeTheSelectionAndTheFramesAreDrawnOnceWholeInsideTheCell) {
    TDateTime today = std::trunc(now());
    show();
    // The focus frame shows only while the window has the focus.
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(wait_until([&] { return gtk_widget_has_focus(area) != FALSE; }));
    calendar->SetDate(decode_date(today).day > 1 ? today - 1 : today + 1);
    DateParts shown = decode_date(calendar->Date());
    const int today_cell = calendar::cell_of_date(shown.year, shown.month, today);
    const int selected_cell = calendar::cell_of_date(shown.year, shown.month, calendar->Date());
    GtkStyle* style = gtk_widget_get_style(area);
    auto colour = [](const GdkColor& c) {
        return RGB{c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0};
    };
    const RGB fill = colour(style->base[GTK_STATE_SELECTED]);
    const RGB focus = colour(style->text[GTK_STATE_SELECTED]);
    const RGB grey = calendar->Colors.TodayFrameColor;
    // The minimum, the layout's, a tall, a wide and a full-screen control.
    const std::pair<int, int> sizes[] = {
        {120, 120}, {256, 274}, {256, 1100}, {1500, 274}, {1580, 1150}};
    for (int dpi : {96, 144, 192}) {
        set_screen_dpi(dpi);
        // No frame is thicker than two pixels at 96 dpi, and the focus frame lies within twice
        // that of the cell's edge.
        const int thickest = int(std::lround(2.0 * dpi / 96));
        for (auto [width, height] : sizes) {
            SCOPED_TRACE(std::to_string(dpi) + " dpi, " + std::to_string(width) + "x" +
                         std::to_string(height));
            gtk_widget_set_size_request(area, width, height);
            gtk_window_resize(GTK_WINDOW(window), width, height);
            ASSERT_TRUE(wait_until([&] {
                GtkAllocation a;
                gtk_widget_get_allocation(area, &a);
                return a.width == width && a.height == height;
            }));
            pump();
            calendar->Invalidate();
            Pixels px(area);
            auto inside = [](Rect r, int by) {
                return Rect{r.x + by, r.y + by, r.width - 2 * by, r.height - 2 * by};
            };
            auto centred = [](Rect box, Rect r) {
                return std::abs(2 * box.x + box.width - (2 * r.x + r.width)) <= 4 &&
                       std::abs(2 * box.y + box.height - (2 * r.y + r.height)) <= 4;
            };

            // The selection fills its cell and nothing beyond it; within the focus frame only
            // the day number, centred, is not the fill.
            Rect s = calendar::day_cell_rect(width, height, selected_cell);
            const int band = std::min(2 * thickest, std::min(s.width, s.height) / 4);
            Rect middle = inside(s, band);
            int x0 = middle.x + middle.width, y0 = middle.y + middle.height, x1 = -1, y1 = -1;
            for (int y = middle.y; y < middle.y + middle.height; ++y)
                for (int x = middle.x; x < middle.x + middle.width; ++x)
                    if (!px.near(x, y, fill, 12)) {
                        x0 = std::min(x0, x), y0 = std::min(y0, y);
                        x1 = std::max(x1, x), y1 = std::max(y1, y);
                    }
            Rect number{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
            ASSERT_GT(number.width, 0) << "no day number in the selection";
            EXPECT_TRUE(centred(number, s))
                << number.x << "," << number.y << " " << number.width << "x" << number.height;
            EXPECT_EQ(px.count({s.x, s.y, s.width, 1}, fill) +
                          px.count({s.x, s.y, 1, s.height}, fill),
                      s.width + s.height)
                << "the fill reaches the cell's edges";
            if (s.x > 0) {
                EXPECT_EQ(px.count({s.x - 1, s.y, 1, s.height}, fill), 0);
            }
            EXPECT_EQ(px.count({s.x + s.width, s.y, 1, s.height}, fill), 0);
            EXPECT_EQ(px.count({s.x, s.y + s.height, s.width, 1}, fill), 0);
            // The focus frame runs on all four sides, between the edge and the band.
            Rect sides[] = {{s.x, s.y, s.width, band},
                            {s.x, s.y + s.height - band, s.width, band},
                            {s.x, s.y, band, s.height},
                            {s.x + s.width - band, s.y, band, s.height}};
            for (Rect side : sides)
                EXPECT_GT(px.count(side, focus, 40), 0) << "a side of the focus frame is missing";

            // Today's frame: whole along the cell's edges, and nothing of it further in.
            Rect t = calendar::day_cell_rect(width, height, today_cell);
            EXPECT_EQ(px.count({t.x, t.y, t.width, 1}, grey, 3), t.width);
            EXPECT_EQ(px.count({t.x, t.y + t.height - 1, t.width, 1}, grey, 3), t.width);
            EXPECT_EQ(px.count({t.x, t.y, 1, t.height}, grey, 3), t.height);
            EXPECT_EQ(px.count({t.x + t.width - 1, t.y, 1, t.height}, grey, 3), t.height);
            EXPECT_EQ(px.count(inside(t, thickest), grey, 3), 0) << "the frame is too thick";
            Rect ink = px.ink(inside(t, thickest), 600);
            ASSERT_GT(ink.width, 0) << "no day number in today's cell";
            EXPECT_TRUE(centred(ink, t)) << ink.x << "," << ink.y;
            // The selected day's number is as high as today's: nothing else in its cell.
            EXPECT_NEAR(number.height, ink.height, 2);
        }
    }
}

TEST_F(CalendarLiteTest, EverythingDoublesWithTheLayoutAt192Dpi) {
    show();
    Pixels small(area);
    set_screen_dpi(192);
    gtk_widget_set_size_request(area, 512, 548);
    ASSERT_TRUE(wait_until([&] {
        GtkAllocation a;
        gtk_widget_get_allocation(area, &a);
        return a.width == 512 && a.height == 548;
    }));
    pump();
    calendar->Invalidate();
    Pixels large(area);
    // Not the selected cell (a light text on a fill) nor a grey one: their ink is not dark.
    const Hit parts[] = {{Area::YearBack},     {Area::MonthBack}, {Area::MonthYear},
                         {Area::MonthForward}, {Area::DayNames},  {Area::Day, 29},
                         {Area::Day, 33},      {Area::Today}};
    for (Hit part : parts) {
        Rect r1 = calendar::hit_rect(256, 274, part), r2 = calendar::hit_rect(512, 548, part);
        Rect i1 = small.ink(r1), i2 = large.ink(r2);
        ASSERT_GT(i1.width, 0) << int(part.area);
        EXPECT_NEAR(double(i2.width) / i1.width, 2.0, 0.25) << int(part.area);
        EXPECT_NEAR(double(i2.height) / i1.height, 2.0, 0.25) << int(part.area);
        // Clipped text would touch the edge of its part.
        EXPECT_GT(i2.x, r2.x) << int(part.area);
        EXPECT_LT(i2.x + i2.width, r2.x + r2.width) << int(part.area);
        EXPECT_GT(i2.y, r2.y) << int(part.area);
        EXPECT_LT(i2.y + i2.height, r2.y + r2.height) << int(part.area);
    }
}

TEST_F(CalendarLiteTest, TheWidestTextsStayInsideTheirPartsDownToTheSmallestSize) {
    // September has the longest title. Cells 22 and 27 are 21 and 26 September: neither grey
    // nor selected, so their ink is dark.
    calendar->SetDate(day(2026, 9, 30));
    show();
    const Hit parts[] = {
        {Area::MonthYear}, {Area::DayNames}, {Area::Day, 22}, {Area::Day, 27}, {Area::Today}};
    const std::pair<int, int> sizes[] = {{256, 274}, {120, 120}, {160, 140}, {400, 300}};
    for (auto [width, height] : sizes) {
        gtk_widget_set_size_request(area, width, height);
        gtk_window_resize(GTK_WINDOW(window), width, height);
        ASSERT_TRUE(wait_until([&] {
            GtkAllocation a;
            gtk_widget_get_allocation(area, &a);
            return a.width == width && a.height == height;
        }));
        pump();
        calendar->Invalidate();
        Pixels px(area);
        for (Hit part : parts) {
            // Text a few pixels high is never dark, only darker than the lightest fill (the
            // grey of the title and bottom rows adds up to about 650).
            Rect r = calendar::hit_rect(width, height, part), ink = px.ink(r, 600);
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " area " +
                         std::to_string(int(part.area)));
            ASSERT_GT(ink.width, 0);
            EXPECT_GT(ink.x, r.x);
            EXPECT_LT(ink.x + ink.width, r.x + r.width);
            EXPECT_GT(ink.y, r.y);
            EXPECT_LT(ink.y + ink.height, r.y + r.height);
        }
    }
}

TEST_F(CalendarLiteTest, MarksMenuListsTheYearsMarkedDays) {
    marks[2] = days({14});
    marks[10] = days({3, 24});
    show();
    GtkWidget* menu = calendar->build_marks_menu();
    Log asked(log.begin(), log.end());
    Log expected_asks;
    for (int m = 1; m <= 12; ++m)
        expected_asks.push_back("marks " + std::to_string(m) + "/2021");
    EXPECT_EQ(asked, expected_asks);
    std::vector<GtkWidget*> items = menu_items(menu);
    Log texts;
    for (GtkWidget* item : items)
        texts.push_back(item_text(item));
    EXPECT_EQ(texts,
              (Log{"(Holidays in 2021)", "-", "14 February", "[x] 3 October", "[x] 24 October"}));

    log.clear();
    gtk_menu_item_activate(GTK_MENU_ITEM(items[2]));
    pump();
    EXPECT_EQ(ymd(calendar->Date()), "2021-02-14");
    EXPECT_EQ(log, (Log{"month 2021-02-14", "marks 2/2021"}));
}

TEST_F(CalendarLiteTest, MarksMenuSaysSoWhenTheYearHasNoMarks) {
    marks[2] = days({30, 31}); // February has no such days
    show();
    calendar->SetDate(day(2023, 5, 5));
    GtkWidget* menu = calendar->build_marks_menu();
    std::vector<GtkWidget*> items = menu_items(menu);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(item_text(items[0]), "(There are no holidays set for 2023)");
}

TEST_F(CalendarLiteTest, RightPressPopsUpTheMenuAndIsNoClick) {
    marks[10] = days({24});
    show();
    simulate({Area::Day, 3}, GDK_BUTTON_PRESS, 3);
    GtkWidget* menu = calendar->marks_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(wait_until([&] { return gtk_widget_get_mapped(menu); }));
    gtk_menu_popdown(GTK_MENU(menu));
    simulate({Area::Day, 3}, GDK_BUTTON_RELEASE, 3);
    EXPECT_EQ(ymd(calendar->Date()), "2021-10-24");
    for (const auto& entry : log)
        EXPECT_EQ(entry.rfind("click", 0), std::string::npos) << entry;
}

} // namespace
