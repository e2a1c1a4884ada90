/*
 * Checks the arithmetic behind the month calendar without opening a window. The control is a grid
 * of seven columns by nine rows: one row for the arrows and the title, one for the day names, six
 * weeks of day cells numbered 0 to 41, and one for today. A point goes through hit_test to an area
 * and a cell, and date_after_hit turns these into a new date or into nothing; cell_state says how
 * a cell looks. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/calendar_grid.h"

using namespace zorvik;
using namespace zorvik::calendar;

namespace {

// Gives midnight of the date, as a whole number of days. Tests add a fraction for the time of day,
// so + 0.75 is six in the evening.
TDateTime day(int y, int m, int d) {
    return encode_date(y, m, d);
}

} // namespace

TEST(CalendarGrid, FirstCellIsTheSundayOfTheWeekHoldingTheFirst) {
    struct Case {
        // Weekdays count from 1 for Sunday to 7 for Saturday, so the first cell lies weekday - 1
        // days before the first of the month: 1 October 2021 is a Friday, 6, and five days back is
        // 26 September.
        int year, month, weekday;
        TDateTime first_cell;
    } cases[] = {
        {2021, 10, 6, day(2021, 9, 26)}, // Friday
        {2021, 8, 1, day(2021, 8, 1)},   // starts on a Sunday: no grey days before it
        {2020, 2, 7, day(2020, 1, 26)},  // leap February starting on a Saturday
        {2015, 2, 1, day(2015, 2, 1)},   // 28 days from a Sunday: four weeks exactly
        {9999, 12, 4, day(9999, 11, 28)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(first_weekday(c.year, c.month), c.weekday) << c.year << "-" << c.month;
        EXPECT_EQ(first_cell_date(c.year, c.month), c.first_cell) << c.year << "-" << c.month;
        // The last cell is plain addition even where the calendar has ended: for December 9999 it
        // is 28 November + 41, which is past 31 December, and cell_date must still give the
        // number.
        EXPECT_EQ(cell_date(c.year, c.month, 41), c.first_cell + 41);
    }
}

TEST(CalendarGrid, GreyCellsAreTheNeighbouringMonthsDays) {
    struct Case {
        // The first own cell is the weekday of the first less one, and the last adds the month's
        // length less one: October 2021 has 6 - 1 = 5 and 5 + 30 = 35.
        int year, month, first_own, last_own; // the month's own cells
    } cases[] = {
        {2021, 10, 5, 35},
        {2021, 8, 0, 30},
        {2020, 2, 6, 34}, // 29 February in cell 34, 1 March grey in 35
        {2015, 2, 0, 27}, // two whole grey weeks of March at the end
    };
    for (const auto& c : cases) {
        for (int cell = 0; cell < cell_count; ++cell) {
            bool own = cell >= c.first_own && cell <= c.last_own;
            EXPECT_EQ(is_grey_cell(c.year, c.month, cell), !own)
                << c.year << "-" << c.month << " cell " << cell;
        }
        // Ties the table to the month's real length, so a wrong last_own in a new case fails here
        // too.
        EXPECT_EQ(decode_date(cell_date(c.year, c.month, c.last_own)).day,
                  days_in_month(c.year, c.month));
        // The time of day must not move a date into the next cell.
        EXPECT_EQ(cell_of_date(c.year, c.month, day(c.year, c.month, 1) + 0.75), c.first_own);
    }
    EXPECT_EQ(cell_date(2020, 2, 35), day(2020, 3, 1));
    // The grid of October 2021 runs from 26 September to 6 November. The days just outside it give
    // -1, while a grey day inside it still has a cell.
    EXPECT_EQ(cell_of_date(2021, 10, day(2021, 9, 25)), -1);
    EXPECT_EQ(cell_of_date(2021, 10, day(2021, 11, 6)), 41);
    EXPECT_EQ(cell_of_date(2021, 10, day(2021, 11, 7)), -1);
}

TEST(CalendarGrid, HitTestFindsTheAreaUnderAPointAtBothSizes) {
    struct Case {
        // Column i starts at i * width / 7 and row i at i * height / 9, both rounded up: 2 * 256 /
        // 7 = 73.14 gives 74. At 512 the same column starts at 147, not 148, because the rounding
        // is done on the real size. The points sit mainly on the first and last pixels of an area,
        // where a wrong rounding shows.
        int width, height, x, y;
        Hit hit;
    } cases[] = {
        // 256x274: columns start at 0 37 74 110 147 183 220, rows at 0 31 61 92 ... 244.
        {256, 274, 0, 0, {Area::YearBack}},
        {256, 274, 36, 30, {Area::YearBack}},
        {256, 274, 37, 0, {Area::MonthBack}},
        {256, 274, 73, 15, {Area::MonthBack}},
        {256, 274, 74, 15, {Area::MonthYear}},
        {256, 274, 182, 15, {Area::MonthYear}},
        {256, 274, 183, 15, {Area::MonthForward}},
        {256, 274, 219, 30, {Area::MonthForward}},
        {256, 274, 220, 0, {Area::YearForward}},
        {256, 274, 255, 30, {Area::YearForward}},
        {256, 274, 128, 31, {Area::DayNames}},
        {256, 274, 128, 60, {Area::DayNames}},
        {256, 274, 0, 61, {Area::Day, 0}},
        {256, 274, 36, 91, {Area::Day, 0}},
        {256, 274, 37, 92, {Area::Day, 8}},
        {256, 274, 255, 243, {Area::Day, 41}},
        {256, 274, 0, 244, {Area::Today}},
        {256, 274, 255, 273, {Area::Today}},
        {256, 274, 256, 0, {Area::Outside}},
        {256, 274, 0, 274, {Area::Outside}},
        {256, 274, -1, 5, {Area::Outside}},
        // Twice the size, as the layout makes it at 192 dpi.
        {512, 548, 73, 60, {Area::YearBack}},
        {512, 548, 74, 0, {Area::MonthBack}},
        {512, 548, 146, 0, {Area::MonthBack}},
        {512, 548, 147, 30, {Area::MonthYear}},
        {512, 548, 365, 30, {Area::MonthYear}},
        {512, 548, 366, 30, {Area::MonthForward}},
        {512, 548, 438, 60, {Area::MonthForward}},
        {512, 548, 439, 0, {Area::YearForward}},
        {512, 548, 256, 61, {Area::DayNames}},
        {512, 548, 256, 121, {Area::DayNames}},
        {512, 548, 0, 122, {Area::Day, 0}},
        {512, 548, 73, 182, {Area::Day, 0}},
        {512, 548, 74, 183, {Area::Day, 8}},
        {512, 548, 300, 400, {Area::Day, 32}},
        {512, 548, 511, 487, {Area::Day, 41}},
        {512, 548, 0, 488, {Area::Today}},
        {512, 548, 511, 547, {Area::Today}},
        {512, 548, 512, 547, {Area::Outside}},
    };
    for (const auto& c : cases) {
        Hit hit = hit_test(c.width, c.height, c.x, c.y);
        EXPECT_EQ(hit.area, c.hit.area)
            << c.width << "x" << c.height << " at " << c.x << "," << c.y;
        // Cases that name no cell expect the default of Hit, so hit_test must leave it in place
        // outside the day cells.
        EXPECT_EQ(hit.cell, c.hit.cell)
            << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    }
}

TEST(CalendarGrid, EveryPixelLiesInTheRectangleOfWhatIsUnderIt) {
    // The drawing uses the rectangles and the mouse uses the hit test: they must agree everywhere,
    // or a click lands on a neighbour of the cell it visibly hit.
    for (auto [w, h] : {std::pair{256, 274}, std::pair{512, 548}, std::pair{120, 120}}) {
        // Sums the areas of the 42 day rectangles. Together with the check of each pixel this
        // rules out overlaps: if two cells shared a column of pixels, the sum would exceed the
        // grid.
        int covered = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Hit hit = hit_test(w, h, x, y);
                ASSERT_NE(hit.area, Area::Outside) << x << "," << y;
                // Stops at the first bad pixel, as one shifted edge would otherwise report
                // hundreds.
                ASSERT_TRUE(hit_rect(w, h, hit).contains(x, y))
                    << w << "x" << h << " at " << x << "," << y;
            }
        for (int cell = 0; cell < cell_count; ++cell) {
            Rect r = day_cell_rect(w, h, cell);
            covered += r.width * r.height;
        }
        // The grid's height is measured from the first week down to the today row, since the
        // rounded rows are not all equally high.
        int grid_top = day_cell_rect(w, h, 0).y, grid_bottom = cell_rect(w, h, today_row, 0).y;
        EXPECT_EQ(covered, w * (grid_bottom - grid_top)) << w << "x" << h;
    }
    // Doubling the size may move an edge by one pixel and no more: column 2 starts at 74 and at
    // 147, where twice 74 is 148.
    for (int cell = 0; cell < cell_count; ++cell) {
        Rect small = day_cell_rect(256, 274, cell), large = day_cell_rect(512, 548, cell);
        EXPECT_LE(std::abs(large.x - 2 * small.x), 1);
        EXPECT_LE(std::abs(large.width - 2 * small.width), 1);
        EXPECT_LE(std::abs(large.height - 2 * small.height), 1);
    }
}

TEST(CalendarGrid, PressesMoveTheDateByCellMonthYearOrToToday) {
    // The time carried by the date differs from the time in today, so a press on Today shows that
    // only the day is taken from the clock and the evening stays.
    const TDateTime evening = 0.75;
    const TDateTime today = day(2026, 12, 16) + 0.25;
    struct Case {
        TDateTime from;
        Hit hit;
        // Empty where the press changes nothing, either because the area is no button or because
        // the new date would leave the years 1 to 9999.
        std::optional<TDateTime> to;
    } cases[] = {
        {day(2021, 10, 24), {Area::Day, 17}, day(2021, 10, 13)},
        {day(2021, 10, 24), {Area::Day, 0}, day(2021, 9, 26)},
        {day(2021, 10, 24), {Area::Day, 41}, day(2021, 11, 6)},
        {day(2021, 10, 24), {Area::MonthBack}, day(2021, 9, 24)},
        {day(2021, 10, 24), {Area::MonthForward}, day(2021, 11, 24)},
        {day(2021, 10, 24), {Area::YearBack}, day(2020, 10, 24)},
        {day(2021, 10, 24), {Area::YearForward}, day(2022, 10, 24)},
        {day(2021, 3, 31), {Area::MonthBack}, day(2021, 2, 28)},
        {day(2021, 12, 31), {Area::MonthForward}, day(2022, 1, 31)},
        {day(2020, 2, 29), {Area::YearForward}, day(2021, 2, 28)},
        {day(2020, 2, 29), {Area::YearBack}, day(2019, 2, 28)},
        {day(2021, 10, 24), {Area::Today}, day(2026, 12, 16)},
        {day(2021, 10, 24), {Area::MonthYear}, std::nullopt},
        {day(2021, 10, 24), {Area::DayNames}, std::nullopt},
        {day(2021, 10, 24), {Area::Outside}, std::nullopt},
        // The years 1 to 9999 are all there is.
        {day(9999, 12, 24), {Area::MonthForward}, std::nullopt},
        {day(9999, 3, 24), {Area::YearForward}, std::nullopt},
        {day(1, 1, 24), {Area::MonthBack}, std::nullopt},
        {day(1, 1, 24), {Area::Day, 0}, std::nullopt},
        {day(1, 1, 24), {Area::Day, 1}, day(1, 1, 1)},
    };
    for (const auto& c : cases) {
        auto to = date_after_hit(combine(c.from, evening), c.hit, today);
        // Must stop the test on a mismatch, since the lines below read c.to whenever a date came
        // back.
        ASSERT_EQ(to.has_value(), c.to.has_value()) << format_date_time("yyyy-MM-dd", c.from);
        if (to) {
            EXPECT_DOUBLE_EQ(*to, combine(*c.to, evening))
                << format_date_time("yyyy-MM-dd", c.from) << " -> "
                << format_date_time("yyyy-MM-dd", *to);
        }
    }
}

TEST(CalendarGrid, StepsKeepTheTimeOfDayAndStopAtTheEndsOfTheCalendar) {
    EXPECT_DOUBLE_EQ(*step_days(day(2021, 10, 31) + 0.5, 1), day(2021, 11, 1) + 0.5);
    EXPECT_DOUBLE_EQ(*step_days(day(2021, 10, 3) + 0.5, -7), day(2021, 9, 26) + 0.5);
    // A day that the target month lacks becomes that month's last day, so 31 January goes to 28
    // February and not into March.
    EXPECT_DOUBLE_EQ(*step_months(day(2021, 1, 31), 1), day(2021, 2, 28));
    EXPECT_DOUBLE_EQ(*step_months(day(2021, 1, 15), -12), day(2020, 1, 15));
    EXPECT_FALSE(step_days(day(9999, 12, 31), 1));
    EXPECT_FALSE(step_days(day(1, 1, 1), -1));
    EXPECT_DOUBLE_EQ(*step_days(day(1, 1, 2), -1), day(1, 1, 1));
    // Before the epoch the fraction counts backwards from the day.
    TDateTime old = encode_date(1899, 12, 29) - 0.25;
    // Day 0 is 30 December 1899, so six in the morning of the 29th is -1.25. One day back is
    // -2.25, and two days on is 1.25: the sign of the fraction turns at the epoch, and adding 2 to
    // the number would give 0.75, the wrong time.
    EXPECT_DOUBLE_EQ(*step_days(old, -1), encode_date(1899, 12, 28) - 0.25);
    EXPECT_DOUBLE_EQ(*step_days(old, 2), encode_date(1899, 12, 31) + 0.25);
}

TEST(CalendarGrid, CellStatesMarkOnlyTheShownMonthsDays) {
    uint32_t marks = 0;
    for (int d : {1, 2, 23, 30})
        AddHoliday(d, marks);
    // The fields are the selected date, today, the marks and the weekend days, where bit 0 is
    // Sunday and bit 6 Saturday. Both dates carry a time, which must not keep them from matching
    // their cells.
    MonthView view{day(2021, 10, 24) + 0.5, day(2021, 10, 29) + 0.9, marks, (1u << 0) | (1u << 6)};
    struct Case {
        int cell;
        CellState state; // day, grey, marked, weekend, today, selected
    } cases[] = {
        {0, {26, true, false, true, false, false}},   // Sunday 26 September
        {4, {30, true, false, false, false, false}},  // grey 30 September: bit 30 is October's
        {5, {1, false, true, false, false, false}},   // Friday 1 October
        {6, {2, false, true, true, false, false}},    // marked Saturday
        {7, {3, false, false, true, false, false}},   // Sunday
        {8, {4, false, false, false, false, false}},  // a plain Monday
        {28, {24, false, false, true, false, true}},  // the selection
        {33, {29, false, false, false, true, false}}, // today
        {34, {30, false, true, true, false, false}},
        {36, {1, true, false, false, false, false}}, // grey 1 November
    };
    for (const auto& c : cases)
        EXPECT_EQ(cell_state(view, c.cell), c.state) << "cell " << c.cell;
    // With no weekend days set, the Sunday in cell 7 is drawn as a plain day.
    view.weekend_days = 0;
    EXPECT_FALSE(cell_state(view, 7).weekend);

    // Before 0001-01-01 and after 9999-12-31 there is no day to show.
    const CellState blank{0, true, false, false, false, false, true};
    // All marks are set, so a grey cell that took a mark from its day number would show it. Cell 0
    // would be the day before 0001-01-01 and is blank; cell 41 is 10 February.
    MonthView first{day(1, 1, 1), day(2026, 12, 16), ~0u, 0x41};
    EXPECT_EQ(cell_state(first, 0), blank);
    EXPECT_EQ(cell_state(first, 1), (CellState{1, false, true, false, false, true, false}));
    EXPECT_EQ(cell_state(first, 41), (CellState{10, true, false, true, false, false, false}));
    MonthView last{day(9999, 12, 31), day(2026, 12, 16), ~0u, 0x41};
    EXPECT_EQ(cell_state(last, 0), (CellState{28, true, false, true, false, false, false}));
    EXPECT_EQ(cell_state(last, 33), (CellState{31, false, true, false, false, true, false}));
    // Cell 34 falls on a Saturday, yet a blank cell is no weekend either.
    for (int cell = 34; cell < cell_count; ++cell)
        EXPECT_EQ(cell_state(last, cell), blank) << "cell " << cell;
}

TEST(CalendarGrid, MarksSetHasOneBitPerDayModulo32) {
    uint32_t marks = 0xffffffffu;
    ClearHolidays(marks);
    EXPECT_EQ(marks, 0u);
    AddHoliday(24, marks);
    AddHoliday(31, marks);
    // Adding a day twice changes nothing, so callers need not check first.
    AddHoliday(24, marks);
    EXPECT_EQ(marks, (1u << 24) | (1u << 31));
    EXPECT_TRUE(IsHoliday(24, marks));
    EXPECT_FALSE(IsHoliday(23, marks));
    // 32 lands on bit 0 and 33 on bit 1, which is why day 1 counts as marked afterwards.
    AddHoliday(32, marks);
    AddHoliday(33, marks);
    EXPECT_EQ(marks, (1u << 24) | (1u << 31) | 1u | 2u);
    EXPECT_TRUE(IsHoliday(1, marks));
    AddHoliday(-1, marks); // -1 mod 32 is 31: already set
    EXPECT_EQ(marks, (1u << 24) | (1u << 31) | 1u | 2u);
}

TEST(CalendarGrid, DisplayTextsTakeTheirValueAtThePlaceholder) {
    EXPECT_EQ(fill_placeholder("Today is %s", "Dec 16, 2026"), "Today is Dec 16, 2026");
    EXPECT_EQ(fill_placeholder("Holidays in %d", "2021"), "Holidays in 2021");
    EXPECT_EQ(fill_placeholder("There are no holidays set for %d", "2021"),
              "There are no holidays set for 2021");
    // Only the first placeholder takes the value, a doubled percent sign becomes one, and a later
    // placeholder stays as it is written.
    EXPECT_EQ(fill_placeholder("100%% of %d, not %d", "2021"), "100% of 2021, not %d");
    EXPECT_EQ(fill_placeholder("no placeholder", "x"), "no placeholder");
}

TEST(CalendarGrid, AccessibleNamesSayTheDateInWordsAndWhetherItHasAnEntry) {
    struct Case {
        TDateTime date;
        bool marked;
        // The two names order the date differently, and only this one carries the weekday. The
        // year has four digits in both, so year 1 reads 0001.
        const char* date_name;
        const char* cell_name;
    } cases[] = {
        {day(2021, 10, 24) + 0.75, true, "Sunday, October 24, 2021, has an entry",
         "24 October 2021, has an entry"},
        {day(2021, 10, 24), false, "Sunday, October 24, 2021", "24 October 2021"},
        // One-digit days and months carry no leading zero; the weekday follows the date.
        {day(2020, 2, 29), false, "Saturday, February 29, 2020", "29 February 2020"},
        {day(1, 1, 1), true, "Monday, January 1, 0001, has an entry",
         "1 January 0001, has an entry"},
        {day(9999, 12, 31), false, "Friday, December 31, 9999", "31 December 9999"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accessible_date_name(c.date, c.marked), c.date_name);
        EXPECT_EQ(accessible_cell_name(c.date, c.marked), c.cell_name);
    }
}
