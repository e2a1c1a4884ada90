/*
 * Converts between calendar dates and a double that counts days, formats such values and reads the
 * clock. Encoding checks its parts before computing and throws for a date or time that does not
 * exist; decoding goes through day_of, which throws for a value outside the supported years.
 * combine joins a day and a time of day, and now and inc_month rely on it for the sign of the
 * fraction. The clock is read through one replaceable source, which is used without a lock.
 */
#include "platform/date_time.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <utility>

namespace zorvik {

namespace chr = std::chrono;

// The tables count from 0, so callers pass the month less one. They are const, yet visible to
// other files, because the header declares them extern.
const std::array<const char*, 12> long_month_names = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
const std::array<const char*, 12> short_month_names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const std::array<const char*, 7> short_day_names = {"Sun", "Mon", "Tue", "Wed",
                                                    "Thu", "Fri", "Sat"};
const std::array<const char*, 7> long_day_names = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};

namespace {

constexpr chr::sys_days epoch = chr::sys_days{chr::year{1899} / 12 / 30};
// 1 January of the year 1 and 31 December 9999, in days from the epoch.
constexpr double first_day = -693593, last_day = 2958465;

// The check has to come before the cast: converting NaN or a huge double to long is undefined.
// Truncation gives the right day on both sides of the epoch: 1.75 is day 1, and -1.75 is day -1,
// which is 29 December 1899.
chr::sys_days day_of(TDateTime value) {
    if (!is_date_value(value)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", value);
        throw std::out_of_range(std::string(text) + " is not a valid date value");
    }
    return epoch + chr::days{static_cast<long>(std::trunc(value))};
}

} // namespace

bool is_date_value(TDateTime value) {
    // Written so that NaN, which compares false with everything, is no date.
    return value > first_day - 1 && value < last_day + 1;
}

// The order matters: days_in_month is reached only with a month from 1 to 12, as it does not check
// its arguments itself.
bool is_valid_date(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= days_in_month(year, month);
}

bool is_valid_time(int hour, int minute, int second, int millisecond) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
           millisecond >= 0 && millisecond < 1000;
}

int days_in_month(int year, int month) {
    auto last = chr::year_month_day_last{chr::year{year} / chr::month{unsigned(month)} / chr::last};
    return int(unsigned(last.day()));
}

// Whole days from the epoch, negative before it: 1 January 1900 gives 2, and 29 December 1899
// gives -1.
TDateTime encode_date(int year, int month, int day) {
    if (!is_valid_date(year, month, day))
        throw std::runtime_error(std::to_string(year) + "-" + std::to_string(month) + "-" +
                                 std::to_string(day) + " is not a valid date specification");
    auto days =
        chr::sys_days{chr::year{year} / chr::month{unsigned(month)} / chr::day{unsigned(day)}};
    return double((days - epoch).count());
}

// The result is a fraction of a day, at least 0 and below 1: 06:00 is 21600000 of 86400000
// milliseconds, so 0.25.
TDateTime encode_time(int hour, int minute, int second, int millisecond) {
    if (!is_valid_time(hour, minute, second, millisecond))
        throw std::runtime_error(std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                                 std::to_string(second) + "." + std::to_string(millisecond) +
                                 " is not a valid time specification");
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / 86400000.0;
}

// The time is subtracted before the epoch so that truncation still finds the day: -1 and 0.25 give
// -1.25, which is day -1 at 06:00. Adding would give -0.75, which truncates to day 0.
TDateTime combine(TDateTime date, TDateTime time) {
    return date < 0 ? date - time : date + time;
}

DateParts decode_date(TDateTime value) {
    chr::year_month_day ymd{day_of(value)};
    return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day()))};
}

// The library counts Sunday as 0, hence the added 1. Value 0, a Saturday, gives 7.
int day_of_week(TDateTime value) {
    return int(chr::weekday{day_of(value)}.c_encoding()) + 1;
}

// Takes the format one run of equal characters at a time. The comparison is case sensitive, so
// "Mm" is two runs of one letter and gives "33" in March, where "mm" gives "03".
std::string format_date_time(std::string_view format, TDateTime value) {
    DateParts d = decode_date(value);
    int weekday = day_of_week(value) - 1;
    std::string out;
    char buf[16];
    for (std::size_t i = 0; i < format.size();) {
        char c = format[i];
        std::size_t run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        switch (c) {
        case 'y':
        case 'Y':
            // One y is treated like two: 2005 becomes "05". Three or more give at least four
            // digits, so the year 33 becomes "0033".
            if (run >= 3)
                std::snprintf(buf, sizeof buf, "%04d", d.year);
            else
                std::snprintf(buf, sizeof buf, "%02d", d.year % 100);
            out += buf;
            break;
        case 'm':
        case 'M':
            if (run >= 4)
                out += long_month_names.at(std::size_t(d.month - 1));
            else if (run == 3)
                out += short_month_names.at(std::size_t(d.month - 1));
            else {
                std::snprintf(buf, sizeof buf, run == 2 ? "%02d" : "%d", d.month);
                out += buf;
            }
            break;
        case 'd':
        case 'D':
            if (run >= 4)
                out += long_day_names.at(std::size_t(weekday));
            else if (run == 3)
                out += short_day_names.at(std::size_t(weekday));
            else {
                std::snprintf(buf, sizeof buf, run == 2 ? "%02d" : "%d", d.day);
                out += buf;
            }
            break;
        default:
            out.append(run, c);
        }
        i += run;
    }
    return out;
}

namespace {
// A static inside a function is built on first use, so the source is ready even when another
// file's static initialiser asks for the time.
WallClock& wall_clock_source() {
    static WallClock source;
    return source;
}
} // namespace

void set_wall_clock(WallClock clock) {
    wall_clock_source() = std::move(clock);
}

chr::system_clock::time_point wall_clock() {
    const WallClock& source = wall_clock_source();
    return source ? source() : chr::system_clock::now();
}

TDateTime now() {
    auto clock = wall_clock();
    std::time_t seconds = chr::system_clock::to_time_t(clock);
    std::tm local{};
    localtime_r(&seconds, &local);
    auto ms = int(chr::duration_cast<chr::milliseconds>(clock.time_since_epoch()).count() % 1000);
    // The system may report second 60 for a leap second, which encode_time would refuse, so it
    // counts as 59.
    return combine(encode_date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                   encode_time(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), ms));
}

std::string local_time_iso8601() {
    auto clock = wall_clock();
    std::time_t seconds = chr::system_clock::to_time_t(clock);
    std::tm local{};
    localtime_r(&seconds, &local);
    auto ms = int(chr::duration_cast<chr::milliseconds>(clock.time_since_epoch()).count() % 1000);
    // The sign is kept apart from the magnitude because integer division would lose it: -30
    // minutes has 0 whole hours, yet must print "-00:30". An offset of 19800 seconds is 330
    // minutes and prints "+05:30".
    long minutes = local.tm_gmtoff / 60;
    char sign = minutes < 0 ? '-' : '+';
    // Offsets stay within a day.
    int offset = int(std::min(minutes < 0 ? -minutes : minutes, 24L * 60 - 1));
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, ms < 0 ? 0 : ms, sign, offset / 60, offset % 60);
    return text;
}

// Counts months from year 0, so the division carries over years in both directions. One month
// after 31 January 2024 is index 24289: year 2024, remainder 1, so February, with the day lowered
// to 29. The time is taken as a magnitude, and combine gives it the sign that suits the new day. A
// result past the year 9999 throws in encode_date.
TDateTime inc_month(TDateTime value, int months) {
    DateParts d = decode_date(value);
    double time = std::fabs(value - std::trunc(value));
    int index = d.year * 12 + (d.month - 1) + months;
    int year = index / 12, month = index % 12 + 1;
    int day = std::min(d.day, days_in_month(year, month));
    return combine(encode_date(year, month, day), time);
}

} // namespace zorvik
