// Days from 30 December 1899, the fraction the time of day. Before that day the fraction counts
// backwards, so the day is always the value truncated towards zero.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace zorvik {

using TDateTime = double;

struct DateParts {
    int year, month, day;
};

bool is_valid_date(int year, int month, int day);
// True for the values that fall on a day of the years 1 to 9999, whatever their time of day;
// false for every other number, infinities and NaN included.
bool is_date_value(TDateTime value);
bool is_valid_time(int hour, int minute, int second, int millisecond);
int days_in_month(int year, int month);

// Throw when the date or time does not exist, with the messages a stored date reports.
TDateTime encode_date(int year, int month, int day);
TDateTime encode_time(int hour, int minute, int second, int millisecond);
TDateTime combine(TDateTime date, TDateTime time);

// Throw std::out_of_range for a value that is no date (see is_date_value).
DateParts decode_date(TDateTime value);

// Formats with the date format letters: "yyyy" (a run of three or more y), "yy", "m"/"mm" and
// "M"/"MM" month, "mmm" and "mmmm" English month names, "d"/"dd" day, "ddd" and "dddd" English
// day names. Every other character is copied.
std::string format_date_time(std::string_view format, TDateTime value);

// What now(), local_time_iso8601() and the watch on the local date read. A test moves it with
// set_wall_clock while no other thread reads it; an empty function gives the system's back.
using WallClock = std::function<std::chrono::system_clock::time_point()>;
void set_wall_clock(WallClock clock);
std::chrono::system_clock::time_point wall_clock();

TDateTime now();
// "2026-12-16T21:05:33.042+09:00".
std::string local_time_iso8601();

// 1 for Sunday up to 7 for Saturday.
int day_of_week(TDateTime value);

// The same day and time `months` months away; the day is lowered to the last day of a shorter
// month.
TDateTime inc_month(TDateTime value, int months);

// Looked up with at(): an index computed from a value never reads past the table.
extern const std::array<const char*, 12> long_month_names;
extern const std::array<const char*, 12> short_month_names;
extern const std::array<const char*, 7> short_day_names; // from Sunday
extern const std::array<const char*, 7> long_day_names;

} // namespace zorvik
