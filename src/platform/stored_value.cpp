#include "platform/stored_value.h"

#include <algorithm>
#include <array>
#include <climits>
#include <stdexcept>
#include <string>

namespace zorvik {

namespace {

// The blanks that the engine skips around a number.
bool engine_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A decimal literal between blanks: what the engine turns into an INTEGER or a REAL.
bool numeric_literal(std::string_view text) {
    std::size_t i = 0, n = text.size();
    auto digits = [&] {
        std::size_t start = i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    while (i < n && engine_space(text[i]))
        ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < n && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    while (i < n && engine_space(text[i]))
        ++i;
    return i == n;
}

} // namespace

bool numeric_affinity_converts(std::string_view text) {
    auto nul = text.find('\0');
    if (nul == std::string_view::npos) return numeric_literal(text);
    // Whether the engine stops at a NUL or reads past it, count both readings as converting.
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), '\0', ' ');
    return numeric_literal(text.substr(0, nul)) || numeric_literal(spaced);
}

namespace {

std::string_view take(std::string_view& rest, char delimiter) {
    auto at = rest.find(delimiter);
    std::string_view word = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    return word;
}

std::optional<int> integer(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > 1LL + INT_MAX) return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > INT_MAX) return std::nullopt;
    return int(value);
}

// The fields of a stored date text; a part whose fields are not all integers is absent (0).
struct StoredDateTime {
    std::optional<DateParts> date;
    std::optional<std::array<int, 4>> time; // hours, minutes, seconds, milliseconds
};

StoredDateTime split_stored(std::string_view text) {
    std::string_view date, time;
    auto split = text.find('T');
    if (split == std::string_view::npos) split = text.find(' ');
    if (split != std::string_view::npos) {
        date = text.substr(0, split);
        time = text.substr(split + 1);
    } else if (text.find('-') != std::string_view::npos) {
        date = text;
    } else if (text.find(':') != std::string_view::npos) {
        time = text;
    }
    StoredDateTime parts;
    auto year = integer(take(date, '-'));
    auto month = integer(take(date, '-'));
    auto day = integer(take(date, ' '));
    if (year && month && day) parts.date = DateParts{*year, *month, *day};
    auto hours = integer(take(time, ':'));
    auto minutes = integer(take(time, ':'));
    auto seconds = integer(take(time, '.'));
    auto milliseconds = integer(time);
    if (hours && minutes)
        parts.time =
            std::array<int, 4>{*hours, *minutes, seconds.value_or(0), milliseconds.value_or(0)};
    return parts;
}

} // namespace

TDateTime date_time_from_text(std::string_view text) {
    StoredDateTime parts = split_stored(text);
    TDateTime day =
        parts.date ? encode_date(parts.date->year, parts.date->month, parts.date->day) : 0;
    const auto& t = parts.time;
    return combine(day, t ? encode_time((*t)[0], (*t)[1], (*t)[2], (*t)[3]) : 0);
}

std::optional<TDateTime> date_time_from_text_if_valid(std::string_view text) {
    StoredDateTime parts = split_stored(text);
    const auto& d = parts.date;
    const auto& t = parts.time;
    if ((d && !is_valid_date(d->year, d->month, d->day)) ||
        (t && !is_valid_time((*t)[0], (*t)[1], (*t)[2], (*t)[3])))
        return std::nullopt;
    return date_time_from_text(text);
}

std::optional<TDateTime> date_time_from_number_if_valid(double number) {
    TDateTime value = number > 1721059.5 ? number - 2415018.5 : number;
    // What lies outside the days that a day text can show would only reach the day and weekday
    // arithmetic as a number too large for it.
    if (!is_date_value(value)) return std::nullopt;
    return value;
}

TDateTime date_time_from_number(double number, std::string_view stored) {
    if (auto value = date_time_from_number_if_valid(number)) return *value;
    throw std::runtime_error(std::string(stored) + " is not a valid date specification");
}

} // namespace zorvik
