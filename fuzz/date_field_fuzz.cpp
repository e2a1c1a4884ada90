// Both readings of the text typed into a date field, for both fields' formats and any current
// date.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "platform/date_reading.h"

using namespace zorvik;

namespace {

// Every date a field takes exists, lies in the years 1 to 9999 and is a whole day.
void check_date(std::optional<TDateTime> date, std::string_view format, TDateTime today) {
    if (!date) return;
    FUZZ_CHECK(std::trunc(*date) == *date);
    DateParts parts = decode_date(*date);
    FUZZ_CHECK(is_valid_date(parts.year, parts.month, parts.day));
    // The field shows the date as yyyy-MM-dd, and that text reads back as the same date.
    std::string shown = format_date_time("yyyy-MM-dd", *date);
    FUZZ_CHECK(read_date_text(shown, format, today) == date);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // The first four bytes choose the current date: the two-digit year windows move with it.
    int year = 1 + (data[0] << 8 | data[1]) % 9999;
    int month = 1 + data[2] % 12;
    int day = 1 + data[3] % 28;
    TDateTime today = combine(encode_date(year, month, day), 0.5);
    std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);

    for (std::string_view format : {"yyyy-mm-dd", "yyy-mm-dd"}) {
        auto first = read_date_first(text, today);
        auto second = read_date_second(text, format, today);
        auto whole = read_date_text(text, format, today);
        check_date(first, format, today);
        check_date(second, format, today);
        if (whole && *whole != 0) check_date(whole, format, today);
        // The second reading stands in only where the first fails.
        bool trimmed = !text.empty() && text.front() != ' ' && text.front() != '\t' &&
                       text.back() != ' ' && text.back() != '\t';
        if (trimmed) FUZZ_CHECK(whole == (first ? first : second));
    }
    return 0;
}
