#include "diary.h"

#include <algorithm>
#include <array>

namespace zorvik {

namespace statements {

namespace {
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}
} // namespace

std::string day_lookup(const std::string& day_text) {
    return "SELECT *  FROM MyDb WHERE date = " + quoted(day_text);
}

std::string delete_day(const std::string& day_text) {
    return "DELETE FROM MyDb WHERE date = " + quoted(day_text) + ";";
}

std::string month_query(const std::string& first_day, const std::string& next_month) {
    return "SELECT date FROM MyDb WHERE date >= " + quoted(first_day) + " AND date < " +
           quoted(next_month) + " ORDER BY date ASC";
}

std::string period_listing(const std::string& first_day, const std::string& last_day) {
    return "SELECT * FROM MyDb  WHERE date BETWEEN " + quoted(first_day) + " AND " +
           quoted(last_day) + " order by date asc";
}

std::string history::set_user_version(int version) {
    return "PRAGMA history.user_version = " + std::to_string(version);
}

} // namespace statements

std::string day_text(TDateTime date) {
    return format_date_time("yyyy-MM-dd", date);
}

namespace {

// "%.2d"
std::string two_digits(int value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// The year in four digits, as day texts have it, so that the texts compare as the days do.
std::string first_of_month(int year, int month) {
    std::string digits = std::to_string(year);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return digits + "-" + two_digits(month) + "-01";
}

} // namespace

MonthRange month_range(int year, int month) {
    // "10000-01-01" would sort before every day of the year 9999: the bound after its last month
    // is a text after all of them instead.
    if (year == 9999 && month == 12) return {first_of_month(year, month), "9999-12-32"};
    int next_year = month == 12 ? year + 1 : year;
    int next_month = month == 12 ? 1 : month + 1;
    return {first_of_month(year, month), first_of_month(next_year, next_month)};
}

std::string loaded_editor_text(const std::string& text) {
    if (text.empty()) return {};
    if (!text.empty() && text.back() == '\n') return text;
    return text + '\n';
}

std::string day_editor_text(const std::vector<std::string>& texts) {
    if (texts.size() == 1) return loaded_editor_text(texts.front());
    std::string joined;
    for (const std::string& text : texts) {
        if (text.empty() || text == "\n") continue;
        if (!joined.empty()) joined += '\n';
        joined += text;
        if (text.back() != '\n') joined += '\n';
    }
    return joined;
}

std::string messages::save_question(const std::string& day_text) {
    return "「" + day_text + "」の入力を保存しますか？";
}

std::string messages::merged(int rows) {
    return std::to_string(rows) + " 件を 1 件にまとめました。";
}

std::string messages::rows_note(int rows) {
    return "この日の " + std::to_string(rows) + " 件の日記を続けて表示しています。";
}

namespace {
// Sunday first, as day_of_week counts.
constexpr std::array<std::string_view, 7> weekday_characters = {"日", "月", "火", "水",
                                                                "木", "金", "土"};
} // namespace

const char* weekday_character(TDateTime date) {
    // Each view is a whole string literal, so its data ends in a null.
    return weekday_characters.at(std::size_t(day_of_week(date) - 1)).data();
}

std::string listing_header(TDateTime date) {
    return "**  " + day_text(date) + " ( " + weekday_character(date) + "曜 ) **";
}

bool is_listing_header(std::string_view line) {
    // "**  yyyy-MM-dd ( " + weekday + "曜 ) **"
    constexpr std::string_view head = "**  ", open = " ( ", tail = "曜 ) **";
    constexpr std::size_t date_at = 4, weekday_at = date_at + 10 + open.size();
    constexpr std::size_t weekday_size = weekday_characters[0].size();
    if (line.size() != weekday_at + weekday_size + tail.size()) return false;
    if (!line.starts_with(head) || line.substr(date_at + 10, open.size()) != open ||
        !line.ends_with(tail))
        return false;
    for (std::size_t i = 0; i < 10; ++i) {
        char c = line[date_at + i];
        bool hyphen = i == 4 || i == 7;
        if (hyphen ? c != '-' : (c < '0' || c > '9')) return false;
    }
    return std::ranges::find(weekday_characters, line.substr(weekday_at, weekday_size)) !=
           weekday_characters.end();
}

std::string listing_page_header(const std::optional<ListingRange>& range) {
    return range ? range->first_day + " 〜 " + range->last_day : std::string();
}

std::string listing_pdf_name(const std::optional<ListingRange>& range) {
    return range ? "zorvik-" + range->first_day + "-" + range->last_day + ".pdf"
                 : "zorvik-listing.pdf";
}

} // namespace zorvik
