// What the month calendar control draws: the marks, the selection, today's frame and the texts,
// at every size and density, read back from the screen.
#include <cmath>

#include "calendar_harness.h"
#include "pixels.h"
#include "platform/calendar_lite.h"

using namespace zorvik;
using namespace zorvik::test;
using calendar::Area;
using calendar::Rect;

namespace {

using CalendarDrawingTest = CalendarHarness;

TEST_F(CalendarDrawingTest, MarksColourOnlyTheShownMonthsDays) {
    // The answer names 1, 2 and 30 whatever month is asked for; September's 30th and
    // November's 1st are grey cells and must stay unmarked.
    marks[10] = marked_days({1, 2, 30});
    show();
    Pixels px(area);
    ASSERT_TRUE(px.valid());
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

TEST_F(CalendarDrawingTest, TodaysCellIsFramed) {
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

TEST_F(CalendarDrawingTest, AtEveryCellSizeTheSelectionAndTheFramesAreDrawnOnceWholeInsideTheCell) {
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
            ASSERT_TRUE(resize_to(width, height));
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

TEST_F(CalendarDrawingTest, EverythingDoublesWithTheLayoutAt192Dpi) {
    show();
    Pixels small(area);
    set_screen_dpi(192);
    ASSERT_TRUE(resize_to(512, 548));
    Pixels large(area);
    // Not the selected cell (a light text on a fill) nor a grey one: their ink is not dark.
    const calendar::Hit parts[] = {{Area::YearBack},     {Area::MonthBack}, {Area::MonthYear},
                                   {Area::MonthForward}, {Area::DayNames},  {Area::Day, 29},
                                   {Area::Day, 33},      {Area::Today}};
    for (calendar::Hit part : parts) {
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

TEST_F(CalendarDrawingTest, TheWidestTextsStayInsideTheirPartsDownToTheSmallestSize) {
    // September has the longest title. Cells 22 and 27 are 21 and 26 September: neither grey
    // nor selected, so their ink is dark.
    calendar->SetDate(encode_date(2026, 9, 30));
    show();
    const calendar::Hit parts[] = {
        {Area::MonthYear}, {Area::DayNames}, {Area::Day, 22}, {Area::Day, 27}, {Area::Today}};
    const std::pair<int, int> sizes[] = {{256, 274}, {120, 120}, {160, 140}, {400, 300}};
    for (auto [width, height] : sizes) {
        ASSERT_TRUE(resize_to(width, height));
        Pixels px(area);
        for (calendar::Hit part : parts) {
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

} // namespace
