// How a stored date value reads: any text the date column may hold, and any number.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "diary.h"
#include "fuzz_check.h"
#include "platform/stored_value.h"

using namespace zorvik;

namespace {

bool ends_with(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail.data(), tail.size()) == 0;
}

// A number reads as a moment whose day text, day and weekday the windows can show, or is
// turned away with the date message: never a value the day arithmetic cannot take.
void check_stored_number(double number) {
    const std::string stored = "<stored>";
    TDateTime julian = number - 2415018.5;
    bool expected_date = number > 1721059.5 ? julian > -693594 && julian < 2958466
                                            : number > -693594 && number < 2958466;
    try {
        TDateTime value = date_time_from_number(number, stored);
        FUZZ_CHECK(expected_date);
        FUZZ_CHECK(std::isfinite(value));
        std::string day = format_date_time("yyyy-MM-dd", value);
        FUZZ_CHECK(day.size() == 10);
        FUZZ_CHECK(date_time_from_text(day) == std::trunc(value));
        int weekday = day_of_week(value);
        FUZZ_CHECK(weekday >= 1 && weekday <= 7);
    } catch (const std::runtime_error& e) {
        FUZZ_CHECK(!expected_date);
        FUZZ_CHECK(e.what() == stored + " is not a valid date specification");
    }
}

// The numbers that no date can be, whatever input the run gives.
void check_numbers_beyond_every_date() {
    static bool done = false;
    if (done) return;
    done = true;
    const double inf = std::numeric_limits<double>::infinity();
    for (double number : {inf, -inf, 1e300, -1e300, double(INT64_MAX), double(INT64_MIN),
                          std::numeric_limits<double>::quiet_NaN()}) {
        bool refused = false;
        try {
            date_time_from_number(number, "x");
        } catch (const std::runtime_error&) {
            refused = true;
        }
        FUZZ_CHECK(refused);
        check_stored_number(number);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_numbers_beyond_every_date();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        TDateTime value = date_time_from_text(text);
        // A text reads as a moment of the years 1 to 9999 (or as 0), and the windows format it:
        // its day text, its day of the month and its weekday.
        FUZZ_CHECK(std::isfinite(value) && std::fabs(value) < 3e6);
        std::string day = day_text(value);
        FUZZ_CHECK(day.size() == 10);
        FUZZ_CHECK(format_date_time("dd", value).size() == 2);
        int weekday = day_of_week(value);
        FUZZ_CHECK(weekday >= 1 && weekday <= 7);
    } catch (const std::runtime_error& e) {
        // Only the two messages of an impossible date and an impossible time.
        std::string message = e.what();
        FUZZ_CHECK(ends_with(message, " is not a valid date specification") ||
                   ends_with(message, " is not a valid time specification"));
    }

    // A stored number, as the engine hands it over, with a text of it standing in for the
    // engine's. (The statements never select a numeric date: numbers sort before every day
    // text.) NaN never comes from the engine, which stores it as NULL, but the conversion must
    // turn it away all the same.
    if (size >= sizeof(double)) {
        double number;
        std::memcpy(&number, data, sizeof number);
        check_stored_number(number);
    }
    return 0;
}
