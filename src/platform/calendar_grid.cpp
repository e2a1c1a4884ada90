/*
 * Converts between dates, cells and pixels for a month grid of nine rows and seven columns,
 * without drawing anything. A click goes through `hit_test` to an area and a cell, and
 * `date_after_hit` turns these into the next date; `cell_state` works the other way and tells what
 * a cell shows. The month shown is the one that holds the selected date, so no separate month is
 * kept. A date is a number of days with the time as its fraction, which is why functions cut it to
 * whole days before they compare or count.
 */
#include "platform/calendar_grid.h"

#include <cmath>

namespace zorvik {

void ClearHolidays(uint32_t& holidays) {
    holidays = 0;
}

// Masking the two's complement value gives the non-negative remainder, also for negative days.
void AddHoliday(int day, uint32_t& holidays) {
    // Day 33 shares bit 1 with day 1, and day -1 sets bit 31; the unsigned 1 keeps a shift into
    // that top bit well defined.
    holidays |= 1u << (unsigned(day) & 31u);
}

bool IsHoliday(int day, uint32_t holidays) {
    return (holidays >> (unsigned(day) & 31u)) & 1u;
}

namespace calendar {

namespace {

const TDateTime first_date = encode_date(1, 1, 1);
const TDateTime last_date = encode_date(9999, 12, 31);

// Expects a whole day: `last_date` is the start of 9999-12-31, so noon on that day would count as
// outside.
bool in_range(TDateTime day) {
    return day >= first_date && day <= last_date;
}

// Column c holds the pixels x with floor(x * 7 / width) == c, which start at ceil(c * width / 7).
int ceil_div(int a, int b) {
    // Holds for a >= 0 and b > 0. At a width of 100, column 1 starts at (100 + 6) / 7 = 15, and
    // pixel 14 still gives 14 * 7 / 100 = 0.
    return (a + b - 1) / b;
}

} // namespace

int first_weekday(int year, int month) {
    return day_of_week(encode_date(year, month, 1));
}

TDateTime first_cell_date(int year, int month) {
    // Goes back 0 to 6 days. October 2021 begins on a Friday, weekday 6, so its first cell is 5
    // days earlier, 26 September.
    return encode_date(year, month, 1) - (first_weekday(year, month) - 1);
}

TDateTime cell_date(int year, int month, int cell) {
    return first_cell_date(year, month) + cell;
}

bool is_grey_cell(int year, int month, int cell) {
    int offset = first_weekday(year, month) - 1;
    // For October 2021 the offset is 5, so cells 5 to 35 are the month's own and the rest are
    // grey.
    return cell < offset || cell >= offset + days_in_month(year, month);
}

int cell_of_date(int year, int month, TDateTime date) {
    double cell = std::trunc(date) - first_cell_date(year, month);
    // Compared before the conversion, so that a date far away gives -1 instead of overflowing an
    // int.
    return cell >= 0 && cell < cell_count ? int(cell) : -1;
}

Rect cell_rect(int width, int height, int row, int column, int column_span) {
    // Both edges are rounded the same way and the size is their difference, so neighbours meet
    // without a gap. A width of 100 gives columns 15, 14, 14, 15, 14, 14 and 14 wide.
    int x0 = ceil_div(column * width, column_count);
    int x1 = ceil_div((column + column_span) * width, column_count);
    int y0 = ceil_div(row * height, row_count), y1 = ceil_div((row + 1) * height, row_count);
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect day_cell_rect(int width, int height, int cell) {
    return cell_rect(width, height, first_week_row + cell / column_count, cell % column_count);
}

Hit hit_test(int width, int height, int x, int y) {
    // Also keeps the divisions below from dividing by zero, and a slightly negative position from
    // being rounded into row or column 0.
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x >= width || y >= height) return {};
    // For whole pixels this is the inverse of cell_rect's integer division.
    int row = y * row_count / height, column = x * column_count / width;
    switch (row) {
    case title_row:
        switch (column) {
        case 0:
            return {Area::YearBack};
        case 1:
            return {Area::MonthBack};
        case 5:
            return {Area::MonthForward};
        case 6:
            return {Area::YearForward};
        default:
            return {Area::MonthYear};
        }
    case day_names_row:
        return {Area::DayNames};
    case today_row:
        return {Area::Today};
    default:
        // Only rows 2 to 7 get here, which gives cells 0 to 41.
        return {Area::Day, (row - first_week_row) * column_count + column};
    }
}

Rect hit_rect(int width, int height, Hit hit) {
    switch (hit.area) {
    case Area::YearBack:
        return cell_rect(width, height, title_row, 0);
    case Area::MonthBack:
        return cell_rect(width, height, title_row, 1);
    case Area::MonthYear:
        return cell_rect(width, height, title_row, 2, 3);
    case Area::MonthForward:
        return cell_rect(width, height, title_row, 5);
    case Area::YearForward:
        return cell_rect(width, height, title_row, 6);
    case Area::DayNames:
        return cell_rect(width, height, day_names_row, 0, column_count);
    case Area::Day:
        return day_cell_rect(width, height, hit.cell);
    case Area::Today:
        return cell_rect(width, height, today_row, 0, column_count);
    case Area::Outside:
        break;
    }
    // An empty rectangle, which contains no point.
    return {0, 0, 0, 0};
}

TDateTime with_time_of(TDateTime day, TDateTime time_from) {
    // trunc goes towards zero, so -2.75 leaves a fraction of -0.75; fabs makes the time 0.75
    // again.
    return combine(std::trunc(day), std::fabs(time_from - std::trunc(time_from)));
}

std::optional<TDateTime> step_days(TDateTime date, int days) {
    // Adding to the uncut value would spoil the time across zero: -1.75 + 2 is 0.25, while day -1
    // moved by 2 is day 1, still at 0.75.
    TDateTime day = std::trunc(date) + days;
    if (!in_range(day)) return std::nullopt;
    return with_time_of(day, date);
}

std::optional<TDateTime> step_months(TDateTime date, int months) {
    DateParts d = decode_date(date);
    long index = long(d.year) * 12 + (d.month - 1) + months;
    // Months are counted from year 0, so January of year 1 is 12 and a step back from it gives 11,
    // which is refused before `inc_month` is asked.
    if (index < 12 || index > 9999L * 12 + 11) return std::nullopt;
    return inc_month(date, months);
}

std::optional<TDateTime> date_after_hit(TDateTime date, Hit hit, TDateTime today) {
    DateParts d = decode_date(date);
    switch (hit.area) {
    case Area::Day: {
        // A grey cell counts too: with October 2021 shown, cell 0 leads to 26 September and so
        // changes the month.
        TDateTime day = cell_date(d.year, d.month, hit.cell);
        if (!in_range(day)) return std::nullopt;
        return with_time_of(day, date);
    }
    case Area::YearBack:
        return step_months(date, -12);
    case Area::MonthBack:
        return step_months(date, -1);
    case Area::MonthForward:
        return step_months(date, 1);
    case Area::YearForward:
        return step_months(date, 12);
    case Area::Today:
        return with_time_of(today, date);
    case Area::MonthYear:
    case Area::DayNames:
    case Area::Outside:
        break;
    }
    return std::nullopt;
}

CellState cell_state(const MonthView& view, int cell) {
    DateParts shown = decode_date(view.selected);
    TDateTime date = cell_date(shown.year, shown.month, cell);
    CellState s{};
    // The leading days of January of the year 1 and the trailing ones of December 9999 are no
    // dates at all.
    if (!in_range(date)) {
        s.grey = s.blank = true;
        return s;
    }
    s.day = decode_date(date).day;
    s.grey = is_grey_cell(shown.year, shown.month, cell);
    // The marks hold day numbers of the shown month only; without the grey test, a mark on 26
    // October would also light up 26 September.
    s.marked = !s.grey && IsHoliday(s.day, view.holidays);
    // Column 0 is Sunday and matches bit 0, so a value of 65 marks Sunday and Saturday.
    s.weekend = (view.weekend_days >> (cell % column_count)) & 1u;
    s.today = date == std::trunc(view.today);
    s.selected = date == std::trunc(view.selected);
    return s;
}

namespace {
std::string with_entry(std::string name, bool marked) {
    return marked ? name + ", has an entry" : name;
}
} // namespace

std::string accessible_date_name(TDateTime date, bool marked) {
    return with_entry(format_date_time("dddd, mmmm d, yyyy", date), marked);
}

std::string accessible_cell_name(TDateTime day, bool marked) {
    return with_entry(format_date_time("d mmmm yyyy", day), marked);
}

// Goes through the format once and never rescans `value`, so a percent sign in it stays as it is.
// Only the first placeholder is filled: "100%% on %s, %s" with "Monday" gives "100% on Monday,
// %s".
std::string fill_placeholder(std::string_view format, std::string_view value) {
    std::string out;
    bool filled = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A percent sign at the very end sees '\0' here and is copied as it stands.
        char next = i + 1 < format.size() ? format[i + 1] : '\0';
        if (format[i] == '%' && next == '%') {
            out += '%';
            ++i;
        } else if (format[i] == '%' && !filled && (next == 's' || next == 'd')) {
            out += value;
            filled = true;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

} // namespace calendar
} // namespace zorvik
