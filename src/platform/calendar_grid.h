// The month calendar's arithmetic, apart from any drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/date_time.h"

namespace zorvik {

// The marks set: bit d stands for day d; adding day d sets bit d mod 32.
void ClearHolidays(uint32_t& holidays);
void AddHoliday(int day, uint32_t& holidays);
bool IsHoliday(int day, uint32_t holidays);

namespace calendar {

constexpr int row_count = 9;
constexpr int column_count = 7;
constexpr int cell_count = 42;
constexpr int title_row = 0;
constexpr int day_names_row = 1;
constexpr int first_week_row = 2;
constexpr int today_row = 8;

int first_weekday(int year, int month);
// The first cell holds the Sunday of the week that holds the month's first day.
TDateTime first_cell_date(int year, int month);
TDateTime cell_date(int year, int month, int cell);
// Grey cells hold the neighbouring months' days (or, at the calendar's ends, no day).
bool is_grey_cell(int year, int month, int cell);
int cell_of_date(int year, int month, TDateTime date);

struct Rect {
    int x, y, width, height;
    bool contains(int px, int py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};

// Rows and columns are whole pixels: row r spans [r*height/9, (r+1)*height/9), so that every
// pixel belongs to exactly one row and one column and the hit test agrees with the drawing.
Rect cell_rect(int width, int height, int row, int column, int column_span = 1);
Rect day_cell_rect(int width, int height, int cell);

enum class Area {
    Outside,
    YearBack,
    MonthBack,
    MonthYear,
    MonthForward,
    YearForward,
    DayNames,
    Day,
    Today,
};

struct Hit {
    Area area = Area::Outside;
    int cell = -1; // for Area::Day
    bool operator==(const Hit&) const = default;
};

Hit hit_test(int width, int height, int x, int y);
Rect hit_rect(int width, int height, Hit hit);

// The date a step leads to, keeping the time of day; nothing when it would leave the years
// 1 to 9999. Months lower the day to the last day of a shorter month.
std::optional<TDateTime> step_days(TDateTime date, int days);
std::optional<TDateTime> step_months(TDateTime date, int months);
TDateTime with_time_of(TDateTime day, TDateTime time_from);

// Nothing for the parts that move nothing.
std::optional<TDateTime> date_after_hit(TDateTime date, Hit hit, TDateTime today);

struct CellState {
    int day;            // day of month
    bool grey;          // a neighbouring month's day
    bool marked;        // a day of the shown month named in the marks set
    bool weekend;       // in one of the weekend's columns
    bool today;         // framed
    bool selected;      // the selected date
    bool blank = false; // before 0001-01-01 or after 9999-12-31: shows nothing, day 0 and grey
    bool operator==(const CellState&) const = default;
};

struct MonthView {
    TDateTime selected;
    TDateTime today;
    uint32_t holidays;
    unsigned weekend_days; // bit (weekday - 1), weekday 1 being Sunday
};

CellState cell_state(const MonthView& view, int cell);

// What a screen reader says for the selected date ("Sunday, October 24, 2021") and for a day
// cell ("24 October 2021"), each followed by ", has an entry" when the day is marked.
std::string accessible_date_name(TDateTime date, bool marked);
std::string accessible_cell_name(TDateTime day, bool marked);

// The display texts' one placeholder ("%s" or "%d") replaced by `value`; "%%" stands for "%".
std::string fill_placeholder(std::string_view format, std::string_view value);

} // namespace calendar
} // namespace zorvik
