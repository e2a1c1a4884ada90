/*
 * Turns dates and stored entries into the texts that the diary's queries, editor, lists and file
 * names use, without opening a database or a window itself. Dates pass through a fixed-width day
 * text, whose plain text order is the order of the days, so month bounds and query ranges can
 * compare texts. Stored rows become editor text in one pair of functions, and one-line summaries
 * through a shared line scanner. The free functions keep nothing between calls, while
 * ListingSaveName remembers the last range and saved path, so its proposal depends on the order of
 * its calls.
 */
#include "diary.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

namespace zorvik {

namespace statements {

namespace {
// Adds the quotes without escaping, so the text must hold no double quote itself; a day text is
// digits and hyphens.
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
    // The upper bound is left out of the range, so no month length is needed: February 2024 runs
    // from "2024-02-01" to before "2024-03-01".
    return "SELECT date FROM MyDb WHERE date >= " + quoted(first_day) + " AND date < " +
           quoted(next_month) + " ORDER BY date ASC";
}

std::string period_listing(const std::string& first_day, const std::string& last_day) {
    // BETWEEN takes in both end days, and gives no rows when the first day is after the last.
    return "SELECT * FROM MyDb  WHERE date BETWEEN " + quoted(first_day) + " AND " +
           quoted(last_day) + " order by date asc";
}

std::string history::set_user_version(int version) {
    return "PRAGMA history.user_version = " + std::to_string(version);
}

} // namespace statements

std::string day_text(TDateTime date) {
    // Run several times at every key and click: the general formatter's walk is not needed for
    // the one format "yyyy-MM-dd".
    DateParts d = decode_date(date);
    // Widths in the format are minimums: three ints of up to 11 characters, two hyphens and the
    // null need 36 bytes.
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

namespace {

std::string two_digits(int value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// The year in four digits, as day texts have it, so that the texts compare as the days do.
std::string first_of_month(int year, int month) {
    std::string digits = std::to_string(year);
    // Year 33 becomes "0033"; as "33" it would sort after "2024".
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return digits + "-" + two_digits(month) + "-01";
}

} // namespace

MonthRange month_range(int year, int month) {
    // "10000-01-01" would sort before every day of the year 9999: the bound after its last month
    // is a text after all of them instead.
    if (year == 9999 && month == 12) return {first_of_month(year, month), "9999-12-32"};
    // December rolls over: 2023 and 12 give "2023-12-01" and "2024-01-01".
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
    // A lone row skips the joining below, which would drop a row holding just a line feed.
    if (texts.size() == 1) return loaded_editor_text(texts.front());
    std::string joined;
    for (const std::string& text : texts) {
        if (text.empty() || text == "\n") continue;
        // What is joined so far already ends in a line feed, so this one leaves an empty line
        // between rows: "a" and "b" give "a\n\nb\n".
        if (!joined.empty()) joined += '\n';
        joined += text;
        if (text.back() != '\n') joined += '\n';
    }
    return joined;
}

std::vector<std::string> other_year_days(TDateTime day, int first_year, int last_year) {
    DateParts shown = decode_date(day);
    auto leap = [](int year) { return days_in_month(year, 2) == 29; };
    // In a leap year the 29th is a day of its own, so its 28th does not bring it along.
    bool with_leap_day = shown.month == 2 && shown.day == 28 && !leap(shown.year);
    std::vector<std::string> days;
    first_year = std::max(first_year, 1);
    last_year = std::min(last_year, 9999);
    for (int year = last_year; year >= first_year; --year) {
        if (year == shown.year) continue;
        // The 29th goes in before the 28th to keep the list newest first.
        if (with_leap_day && leap(year)) days.push_back(day_text(encode_date(year, 2, 29)));
        if (shown.day <= days_in_month(year, shown.month))
            days.push_back(day_text(encode_date(year, shown.month, shown.day)));
    }
    return days;
}

// Checks just the first five characters: "2024-xx" gives 2024, and "0000-" gives 0.
std::optional<int> day_text_year(std::string_view day) {
    if (day.size() < 5 || day[4] != '-') return std::nullopt;
    int year = 0;
    for (char c : day.substr(0, 4)) {
        if (c < '0' || c > '9') return std::nullopt;
        year = year * 10 + (c - '0');
    }
    return year;
}

namespace {

constexpr std::string_view ellipsis = "…";
// A row shows no more than this of a line; the list's cell cuts it to its width.
constexpr std::size_t longest_shown = 400;

struct TextLine {
    std::string_view text;
    std::size_t next;
};

// Takes "\n", "\r" or the pair "\r\n" as one line end: in "ab\r\ncd" from 0 the line is "ab" and
// the next begins at 4. `begin` must not exceed the text's size, and the views point into the
// caller's text.
TextLine line_at(std::string_view text, std::size_t begin) {
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) return {text.substr(begin), text.size()};
    std::size_t next = end + 1;
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    return {text.substr(begin, end - begin), next};
}

// Blanks: the ASCII ones, the no-break space and the ideographic space.
bool blank_line(std::string_view line) {
    // Steps by whole UTF-8 sequences; substr shortens at the end, so a cut-off sequence counts as
    // not blank. An empty line is blank.
    for (std::size_t i = 0; i < line.size();) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\v' || c == '\f') {
            ++i;
        } else if (line.substr(i, 2) == "\xC2\xA0") {
            i += 2;
        } else if (line.substr(i, 3) == "\xE3\x80\x80") {
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// The first line from `begin` on that is not blank; an empty line at the end when none is.
TextLine first_filled_line(std::string_view text, std::size_t begin) {
    while (begin < text.size()) {
        TextLine line = line_at(text, begin);
        if (!blank_line(line.text)) return line;
        begin = line.next;
    }
    return {{}, text.size()};
}

std::string shown_content(std::string_view text, TextLine line) {
    std::string_view shown = line.text;
    bool cut = false;
    if (shown.size() > longest_shown) {
        // The byte at the limit exists, as the line is longer. With three-byte characters it is
        // the middle of one, so the cut moves back to 399, after 133 characters.
        std::size_t at = longest_shown;
        // Whole characters only.
        while (at > 0 && (static_cast<unsigned char>(shown[at]) & 0xC0) == 0x80)
            --at;
        shown = shown.substr(0, at);
        cut = true;
    }
    std::string out(shown);
    // Blank lines alone after this one bring no ellipsis.
    if (cut || !first_filled_line(text, line.next).text.empty()) out += ellipsis;
    return out;
}

} // namespace

std::string content_line(std::string_view text) {
    return shown_content(text, first_filled_line(text, 0));
}

std::string differing_line(std::string_view text, std::string_view older) {
    TextLine line = first_filled_line(text, 0);
    if (line.text != first_filled_line(older, 0).text) return shown_content(text, line);
    std::size_t at = 0, older_at = 0;
    // Walks both texts line by line while they agree: "a\nb\nc" against "a\nx\nc" stops at "b" and
    // shows "b…". When the older text runs out first, the rest counts as differing. Line ends are
    // not compared.
    while (at < text.size()) {
        TextLine mine = line_at(text, at);
        if (older_at >= older.size()) break;
        TextLine theirs = line_at(older, older_at);
        if (mine.text != theirs.text) break;
        at = mine.next;
        older_at = theirs.next;
    }
    TextLine differing = first_filled_line(text, at);
    // A version that only lost lines at its end differs in none of its own.
    if (differing.text.empty()) return shown_content(text, line);
    return shown_content(text, differing);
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

// Tests the form alone, not whether the date exists or falls on that weekday.
bool is_listing_header(std::string_view line) {
    constexpr std::string_view head = "**  ", open = " ( ", tail = "曜 ) **";
    constexpr std::size_t date_at = 4, weekday_at = date_at + 10 + open.size();
    constexpr std::size_t weekday_size = weekday_characters[0].size();
    // Sizes are in bytes, each weekday character taking three in UTF-8: 17 + 3 + 8 makes 28.
    // Checking this first keeps the positions read below inside the line.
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

std::string listing_text_name(const std::optional<ListingRange>& range) {
    return range ? "zorvik-" + range->first_day + "-" + range->last_day + ".txt"
                 : "zorvik-listing.txt";
}

void ListingSaveName::Listed(const std::optional<ListingRange>& range) {
    // The saved path stays, since its folder is still wanted for the next proposal.
    range_ = range;
    listed_since_save_ = true;
}

void ListingSaveName::Saved(const std::string& path) {
    saved_ = path;
    listed_since_save_ = false;
}

// An empty saved path stands for no save yet. After saving "/d/a.txt" that path comes back
// unchanged; once a listing without a range follows, it becomes "/d/zorvik-listing.txt".
std::string ListingSaveName::Proposed(const std::string& home) const {
    if (saved_.empty()) return (std::filesystem::path(home) / listing_text_name(range_)).string();
    if (!listed_since_save_) return saved_;
    return (std::filesystem::path(saved_).parent_path() / listing_text_name(range_)).string();
}

} // namespace zorvik
