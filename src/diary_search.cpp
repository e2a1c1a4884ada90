#include "diary_search.h"

#include <algorithm>
#include <cmath>
#include <charconv>

#include <glib.h>

#include "diary.h"
#include "platform/text_lines.h"

namespace zorvik::search {

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The byte position `count` characters back from `at`, or 0.
std::size_t back_characters(std::string_view text, std::size_t at, std::size_t count) {
    while (at > 0 && count > 0) {
        --at;
        while (at > 0 && continuation(text[at]))
            --at;
        --count;
    }
    return at;
}

// The byte position `count` characters on from `at`, or the end.
std::size_t on_characters(std::string_view text, std::size_t at, std::size_t count) {
    while (at < text.size() && count > 0) {
        ++at;
        while (at < text.size() && continuation(text[at]))
            ++at;
        --count;
    }
    return at;
}

std::size_t characters(std::string_view text) {
    return std::size_t(
        std::count_if(text.begin(), text.end(), [](char c) { return !continuation(c); }));
}

bool line_break(char c) {
    return c == '\n' || c == '\r';
}

// Characters shown before the match at most, and in the whole line.
constexpr std::size_t context_before = 20;
constexpr std::size_t line_length = 80;
constexpr std::string_view ellipsis = "…";

} // namespace

bool is_blank(std::string_view text) {
    constexpr std::string_view ideographic_space = "\u3000";
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
            ++i;
        else if (text.substr(i, ideographic_space.size()) == ideographic_space)
            i += ideographic_space.size();
        else
            return false;
    }
    return true;
}

std::string like_pattern(std::string_view text) {
    std::string pattern = "%";
    pattern.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

std::size_t find_text(std::string_view text, std::string_view needle) {
    if (needle.empty()) return 0;
    // Without ASCII letters the comparison is exact, and the library's search is the fastest.
    bool letters = std::any_of(needle.begin(), needle.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    if (!letters) return text.find(needle);
    if (needle.size() > text.size()) return std::string_view::npos;
    char first = lower(needle[0]);
    for (std::size_t i = 0, end = text.size() - needle.size(); i <= end; ++i) {
        if (lower(text[i]) != first) continue;
        std::size_t k = 1;
        while (k < needle.size() && lower(text[i + k]) == lower(needle[k]))
            ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

Snippet snippet(std::string_view text, std::string_view needle) {
    std::size_t at = needle.empty() ? std::string_view::npos : find_text(text, needle);
    std::size_t line_start = at == std::string_view::npos ? 0 : at;
    while (line_start > 0 && !line_break(text[line_start - 1]))
        --line_start;
    std::size_t line_end = line_start;
    while (line_end < text.size() && !line_break(text[line_end]))
        ++line_end;
    std::string_view line = text.substr(line_start, line_end - line_start);

    std::size_t match_start = 0, match_end = 0;
    if (at != std::string_view::npos) {
        match_start = at - line_start;
        // A match that runs past the line's end is shown up to it.
        match_end = std::min(match_start + needle.size(), line.size());
    }
    std::size_t from = back_characters(line, match_start, context_before);
    std::size_t used = characters(line.substr(from, match_end - from));
    std::size_t room = used < line_length ? line_length - used : 0;
    std::size_t to = on_characters(line, match_end, room);

    Snippet piece;
    piece.text.reserve(to - from + 2 * ellipsis.size());
    if (from > 0) piece.text = ellipsis;
    piece.match_begin = piece.text.size() + (match_start - from);
    piece.match_end = piece.match_begin + (match_end - match_start);
    piece.text.append(line.substr(from, to - from));
    if (to < line.size()) piece.text.append(ellipsis);
    return piece;
}

void Results::add(int64_t id, std::optional<TDateTime> date, std::string_view stored_date,
                  std::string_view text) {
    if (date) {
        // A day of several matching rows is rare: its later rows go when the results are sorted.
        TDateTime day = std::trunc(*date);
        if (!hits_.empty() && hits_.back().day == day) return;
        hits_.push_back({id, day, {}, snippet(text, needle_)});
    } else {
        hits_.push_back({id, std::nullopt, std::string(stored_date), snippet(text, needle_)});
    }
}

std::vector<Hit> Results::sorted() && {
    // Rows came in ascending order of identity, so the first of each day is the one kept.
    std::stable_sort(hits_.begin(), hits_.end(), [](const Hit& a, const Hit& b) {
        if (a.day && b.day) return *a.day > *b.day;
        if (a.day || b.day) return a.day.has_value();
        return false;
    });
    hits_.erase(std::unique(hits_.begin(), hits_.end(),
                            [](const Hit& a, const Hit& b) { return a.day && a.day == b.day; }),
                hits_.end());
    return std::move(hits_);
}

namespace {
int64_t to_id(std::string_view text) {
    int64_t id = 0;
    std::from_chars(text.data(), text.data() + text.size(), id);
    return id;
}
} // namespace

std::optional<Bounds> read_bounds(TSQLQuery& query) {
    query.Clear();
    query.SetSQL(bounds_statement);
    query.Open();
    std::string first = query.FieldAsString("first");
    std::string last = query.FieldAsString("last");
    query.Close();
    if (first.empty() || last.empty()) return std::nullopt;
    return Bounds{to_id(first), to_id(last)};
}

void read_slice(TSQLQuery& query, int64_t first, int64_t last, const std::string& pattern,
                Results& results) {
    query.Clear();
    query.SetSQL(slice_statement);
    query.ParamAsInteger("first", first);
    query.ParamAsInteger("last", last);
    // The pattern begins and ends with "%", so it is never number-like and binds as text.
    query.ParamAsString("pattern", pattern);
    query.Open();
    while (!query.Eof()) {
        results.add(to_id(query.FieldAsText("ID")), query.FieldAsDateTimeIfValid("date"),
                    query.FieldAsText("date"), query.FieldAsText("diary"));
        query.Next();
    }
    query.Close();
}

namespace {
// The first slice's size, in identities; later ones grow at most fourfold at a time.
constexpr int64_t first_slice_ids = 2048;
constexpr int64_t least_slice_ids = 64;
} // namespace

Run::Run(const std::string& text, std::chrono::microseconds slice_time)
    : pattern_(like_pattern(text)), slice_time_(slice_time), results_(text) {}

bool Run::step(Source& diary) {
    if (done_) return true;
    auto start = std::chrono::steady_clock::now();
    if (!bounds_known_) {
        auto bounds = diary.bounds();
        if (!bounds) return done_ = true; // an empty diary
        bounds_known_ = true;
        next_id_ = bounds->first;
        last_id_ = bounds->last;
        slice_ids_ = first_slice_ids;
    }
    int64_t slice_last = last_id_ - next_id_ < slice_ids_ ? last_id_ : next_id_ + slice_ids_ - 1;
    diary.slice(next_id_, slice_last, pattern_, results_);
    ++slices_;
    if (slice_last >= last_id_) return done_ = true;
    next_id_ = slice_last + 1;
    auto took = std::max(std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - start),
                         std::chrono::microseconds(100));
    auto paced = int64_t(double(slice_ids_) * double(slice_time_.count()) / double(took.count()));
    slice_ids_ = std::clamp<int64_t>(paced, least_slice_ids, slice_ids_ * 4);
    return false;
}

std::vector<Hit> Run::take_results() {
    return std::move(results_).sorted();
}

void day_label(TDateTime day, std::string& out) {
    out.assign(day_text(day)).append(" (").append(weekday_character(day)).append(")");
}

namespace {

// Appends the text escaped for Pango markup, as valid UTF-8.
void append_markup(std::string& out, std::string_view text) {
    std::size_t run = 0; // the start of the bytes that need no escape
    auto flush = [&](std::size_t i) {
        std::string_view plain = text.substr(run, i - run);
        if (plain.find('\0') == std::string_view::npos &&
            g_utf8_validate(plain.data(), gssize(plain.size()), nullptr))
            out.append(plain);
        else
            append_displayable_utf8(out, plain);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        case '"':
            entity = "&quot;";
            break;
        default:
            continue;
        }
        flush(i);
        out.append(entity);
        run = i + 1;
    }
    flush(text.size());
}

} // namespace

void line_markup(const Snippet& line, std::string& out) {
    out.clear();
    append_markup(out, line.before());
    if (!line.match().empty()) {
        out += "<b>";
        append_markup(out, line.match());
        out += "</b>";
    }
    append_markup(out, line.after());
}

} // namespace zorvik::search
