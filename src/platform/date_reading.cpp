/*
 * Turns typed text into a date, with an empty text read as the value 0 and an unreadable one as no
 * value. read_date_text folds character variants, trims blanks, then tries read_date_first, which
 * takes hyphens only and fills in missing parts from today. What that refuses goes to
 * read_date_second, which needs all three numbers but accepts other separators. Both end in
 * date_if_valid, and neither keeps state between calls.
 */
#include "platform/date_reading.h"

#include <algorithm>

#include <glib.h>

#include "platform/c_ptr.h"

namespace zorvik {

namespace {

constexpr long max_number = 65535;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A stray continuation byte or an invalid lead counts as 1, so scans by this length always move
// forward.
std::size_t utf8_length(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += utf8_length(static_cast<unsigned char>(text[i])))
        ++count;
    return count;
}

std::optional<TDateTime> date_if_valid(long year, long month, long day) {
    // Zeros and days such as 30 February pass these upper limits and are left to is_valid_date.
    if (year > 9999 || month > 12 || day > 31) return std::nullopt;
    if (!is_valid_date(int(year), int(month), int(day))) return std::nullopt;
    return encode_date(int(year), int(month), int(day));
}

// A run of digits taken from `text` at `pos`, as a number no greater than 65535.
std::optional<long> digit_run(std::string_view text, std::size_t& pos) {
    std::size_t start = pos;
    long value = 0;
    while (pos < text.size() && is_digit(text[pos])) {
        value = value * 10 + (text[pos] - '0');
        // Tested after each digit, so value never exceeds 655359 and a long run of digits cannot
        // overflow.
        if (value > max_number) return std::nullopt;
        ++pos;
    }
    if (pos == start) return std::nullopt;
    return value;
}

// Drops the character that ended a run, then the hyphens and year, month and day letters after it.
void skip_separator(std::string_view text, std::size_t& pos) {
    if (pos < text.size())
        pos = std::min(text.size(), pos + utf8_length(static_cast<unsigned char>(text[pos])));
    while (pos < text.size() &&
           (text[pos] == '-' || text[pos] == 'Y' || text[pos] == 'M' || text[pos] == 'D'))
        ++pos;
}

// Only the first run of year letters counts, and it must be exactly four long.
bool year_has_four_letters(std::string_view format) {
    std::size_t start = format.find_first_of("yY");
    if (start == std::string_view::npos) return false;
    std::size_t end = start;
    while (end < format.size() && (format[end] == 'y' || format[end] == 'Y'))
        ++end;
    return end - start == 4;
}

} // namespace

std::optional<TDateTime> read_date_first(std::string_view text, TDateTime today) {
    long numbers[3] = {};
    int digits[3] = {};
    int count = 0;
    long value = 0;
    int written = 0;
    auto store = [&] {
        // Refuses a leading, doubled or trailing hyphen, which has no digits before it, and a
        // fourth number.
        if (written == 0 || count == 3) return false;
        numbers[count] = value;
        digits[count] = written;
        ++count;
        value = 0;
        written = 0;
        return true;
    };
    for (char c : text) {
        // Blanks are dropped even inside a number: "1 2-3" reads as 12-3.
        if (is_blank(c)) continue;
        if (is_digit(c)) {
            value = value * 10 + (c - '0');
            if (value > max_number) return std::nullopt;
            ++written;
        } else if (c != '-' || !store()) {
            return std::nullopt;
        }
    }
    if (!store()) return std::nullopt;

    DateParts current = decode_date(today);
    switch (count) {
    case 1:
        return date_if_valid(current.year, current.month, numbers[0]);
    case 2:
        return date_if_valid(current.year, numbers[0], numbers[1]);
    default: {
        long year = numbers[0];
        // Digits written decide, not the value: "0024" stays year 24. Short years fall in the
        // hundred years from 50 before today's: in 2024, 74 gives 1974 and 73 gives 2073.
        if (digits[0] <= 2) {
            long first = current.year - 50;
            year = first + ((year - first) % 100 + 100) % 100;
        }
        return date_if_valid(year, numbers[1], numbers[2]);
    }
    }
}

std::optional<TDateTime> read_date_second(std::string_view text, std::string_view date_format,
                                          TDateTime today) {
    // The length test comes first, so front() and back() never see an empty text. Characters are
    // counted, not bytes, so a multibyte separator counts once.
    if (character_count(text) < 5 || !is_digit(text.front()) || !is_digit(text.back()))
        return std::nullopt;
    std::size_t pos = 0;
    auto year = digit_run(text, pos);
    if (!year) return std::nullopt;
    skip_separator(text, pos);
    auto month = digit_run(text, pos);
    if (!month) return std::nullopt;
    skip_separator(text, pos);
    auto day = digit_run(text, pos);
    if (!day || pos != text.size()) return std::nullopt;

    long y = *year;
    // With a four-letter year format a small year is taken literally. Otherwise, in 2024, 74 gives
    // 2074 and 75 gives 1975, a window one year later than read_date_first's.
    if (y < 100 && !year_has_four_letters(date_format)) {
        int current = decode_date(today).year;
        y += current / 100 * 100;
        if (y > current + 50) y -= 100;
    }
    return date_if_valid(y, *month, *day);
}

std::string fold_date_text(std::string_view text) {
    CPtr<gchar, g_free> folded(
        g_utf8_normalize(text.data(), gssize(text.size()), G_NORMALIZE_NFKC));
    // Normalizing gives null for invalid UTF-8; the text then goes on unfolded.
    if (!folded) return std::string(text);
    std::string out;
    for (const gchar* p = folded.get(); *p; p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        // U+FF70 and U+FE63 have become U+30FC and "-" by now.
        if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212 || c == 0x30FC)
            out += '-';
        else
            out.append(p, std::size_t(g_utf8_next_char(p) - p));
    }
    return out;
}

std::optional<TDateTime> read_date_text(std::string_view typed, std::string_view date_format,
                                        TDateTime today) {
    std::string folded = fold_date_text(typed);
    std::string_view text = folded;
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    if (text.empty()) return 0.0;
    // The order matters: "24-5-6" gets its century here even under a four-letter year format,
    // where "24/5/6" means year 24.
    if (auto date = read_date_first(text, today)) return date;
    return read_date_second(text, date_format, today);
}

} // namespace zorvik
