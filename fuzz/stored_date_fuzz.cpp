// How a stored date value reads: any text the date column may hold, and any number.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "diary.h"
#include "fuzz_check.h"
#include "platform/sqldb.h"

using namespace zorvik;

namespace {

bool ends_with(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail.data(), tail.size()) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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

    // A stored number, as the engine hands it over. (The statements never select a numeric
    // date: numbers sort before every day text.)
    if (size >= sizeof(double)) {
        double number;
        std::memcpy(&number, data, sizeof number);
        if (std::isfinite(number)) FUZZ_CHECK(std::isfinite(date_time_from_number(number)));
    }
    return 0;
}
