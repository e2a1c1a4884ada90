/*
 * Finds the days that hold every typed word and prepares the lines shown for them. Run reads the
 * diary in slices of identities; Matcher looks at each row, folded or by its stored bytes, and
 * Results keeps one bit per word held. Results::sorted() joins the bits of a day's rows, so the
 * words may be spread over several rows. For display the same matcher picks a line, maps its
 * matches back to stored bytes and shortens it, and line_markup escapes it. Matcher reuses its
 * buffers, so calls on one object must not overlap.
 */
#include "diary_search.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <glib.h>

#include "diary.h"
#include "platform/text_lines.h"

namespace zorvik::search {

namespace {

// Bytes of the form 10xxxxxx, which follow the first byte of a UTF-8 character: the last two of
// "あ" (E3 81 82).
bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Goes from a byte offset to the start of the character `count` before it, or to 0. In "aあb", 2
// characters back from offset 4 is first 1, then 0.
std::size_t back_characters(std::string_view text, std::size_t at, std::size_t count) {
    while (at > 0 && count > 0) {
        --at;
        while (at > 0 && continuation(text[at]))
            --at;
        --count;
    }
    return at;
}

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

// Characters shown before the match at most, and in the whole line.
constexpr std::size_t context_before = 20;
constexpr std::size_t line_length = 80;
constexpr std::string_view ellipsis = "…";

} // namespace

std::vector<std::string> words(std::string_view typed) {
    std::string folded = fold(typed);
    std::vector<std::string> out;
    const char* end = folded.data() + folded.size();
    for (const char* p = folded.data(); p < end;) {
        // g_utf8_get_char and g_utf8_next_char check nothing, so this walk depends on fold giving
        // valid UTF-8.
        while (p < end && g_unichar_isspace(g_utf8_get_char(p)))
            p = g_utf8_next_char(p);
        const char* word = p;
        while (p < end && !g_unichar_isspace(g_utf8_get_char(p)))
            p = g_utf8_next_char(p);
        // White space at the end leaves p at word, and no empty word is added. Duplicates are
        // compared folded, so two spellings that fold alike count once.
        if (p > word && std::find(out.begin(), out.end(),
                                  std::string_view(word, std::size_t(p - word))) == out.end())
            out.emplace_back(word, std::size_t(p - word));
    }
    return out;
}

bool is_blank(std::string_view typed) {
    return words(typed).empty();
}

namespace {

// A carriage return and a line feed are each a break of their own, as the pair leaves nothing
// between them to match. Folding keeps each break as it is.
std::size_t break_at(std::string_view text, std::size_t i) {
    char c = text[i];
    if (c == '\n' || c == '\r') return 1;
    // U+2028 and U+2029, the line and paragraph separators, are E2 80 A8 and E2 80 A9.
    if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
        (text[i + 2] == '\xA8' || text[i + 2] == '\xA9'))
        return 3;
    return 0;
}

// Word 70 is bit 6 of block 1. The vector must already have that block.
void set(std::vector<uint64_t>& bits, std::size_t k) {
    bits[k / 64] |= uint64_t(1) << (k % 64);
}

} // namespace

Matcher::Matcher(std::string_view typed) : words_(words(typed)) {
    // Rounded up to whole blocks: 64 words take one, 65 take two, and no words take none.
    required_.assign((words_.size() + 63) / 64, 0);
    for (std::size_t k = 0; k < words_.size(); ++k) {
        // A word inside another is held wherever that one is.
        bool inside = false;
        // Only a strictly longer word can contain this one, so a word is never dropped for being
        // inside itself. Of "cat" and "cats" only "cats" is required.
        for (std::size_t other = 0; other < words_.size() && !inside; ++other)
            inside = words_[other].size() > words_[k].size() &&
                     words_[other].find(words_[k]) != std::string::npos;
        if (!inside) set(required_, k);
    }
    for (const std::string& word : words_) {
        std::vector<std::string>& forms = first_forms_.emplace_back();
        bool fast = true;
        // Stops at the first character that does not fold alone to itself. Such a word gets no
        // first forms, so look_at_bytewise never finds it. A U+FFFD reached here turns the
        // bytewise way off for all the words.
        for (const char* p = word.c_str(); *p && fast; p = g_utf8_next_char(p)) {
            char32_t c = g_utf8_get_char(p);
            bytewise_ &= c != 0xFFFD;
            fast = folds_alone(c) && fold_alone(c) == c;
        }
        if (!fast) continue;
        char32_t first = g_utf8_get_char(word.c_str());
        char32_t other = first;
        // A small ASCII letter may be stored as its capital, and hiragana as the katakana 0x60
        // above it: "か" (U+304B) as "カ" (U+30AB). For other characters both forms are equal and
        // the second is not added.
        if (first >= 'a' && first <= 'z') other = first - 'a' + 'A';
        if (first >= 0x3041 && first <= 0x3096) other = first + 0x60;
        for (char32_t form : {first, other}) {
            char bytes[6];
            std::string stored(bytes, std::size_t(g_unichar_to_utf8(form, bytes)));
            if (forms.empty() || forms[0] != stored) forms.push_back(std::move(stored));
        }
    }
}

// `held` must point to blocks() blocks. Bits of words that are not required are ignored.
bool Matcher::all(const uint64_t* held) const {
    for (std::size_t i = 0; i < required_.size(); ++i)
        if ((held[i] & required_[i]) != required_[i]) return false;
    return true;
}

bool Matcher::look_at_bytewise(std::string_view text, std::vector<uint64_t>& held) const {
    held.assign(required_.size(), 0);
    bool any = false;
    for (std::size_t k = 0; k < words_.size(); ++k) {
        const std::string& word = words_[k];
        if (word.size() > text.size()) continue;
        // The number of offsets at which the word still fits: a text of 10 bytes and a word of 3
        // give 8, offsets 0 to 7.
        const std::size_t starts = text.size() - word.size() + 1;
        bool found = false;
        for (const std::string& form : first_forms_[k]) {
            // Looks for the word's first character in one of its stored forms, then lets
            // spells_folded compare the whole word there. memmem searches to the end of the text,
            // so it can find a place where the rest of the word no longer fits; that ends the
            // search for this form.
            for (std::size_t from = 0; !found && from < starts;) {
                const void* at =
                    form.size() == 1
                        ? std::memchr(text.data() + from, form[0], starts - from)
                        : memmem(text.data() + from, text.size() - from, form.data(), form.size());
                if (!at) break;
                auto i = std::size_t(static_cast<const char*>(at) - text.data());
                if (i >= starts) break;
                found = spells_folded(text.data() + i, word);
                from = i + 1;
            }
            if (found) break;
        }
        if (found) {
            set(held, k);
            any = true;
        }
    }
    return any;
}

// Asking for `line` forces the folded way, as the bytewise one tells which words are held but not
// where. Without words `held` is left as it was, so it means something only after a search has
// been made.
bool Matcher::look_at(std::string_view text, std::vector<uint64_t>& held, std::string_view* line) {
    if (words_.empty()) return false;
    // Most days need no folding to tell whether they hold a word.
    if (!line && bytewise_ && folds_bytewise(text)) return look_at_bytewise(text, held);
    folder_.fold(text, folded_);
    held.assign(required_.size(), 0);
    // The first line that holds a word holds the first of the words' first occurrences.
    std::size_t first = std::string::npos;
    for (std::size_t k = 0; k < words_.size(); ++k) {
        const void* found =
            memmem(folded_.data(), folded_.size(), words_[k].data(), words_[k].size());
        if (!found) continue;
        set(held, k);
        first = std::min(first, std::size_t(static_cast<const char*>(found) - folded_.data()));
    }
    if (first == std::string::npos) return false;
    if (!line) return true;
    // Folding keeps each line break as it is: the line is the one after as many breaks in the
    // stored text as the folded text has before the match.
    std::size_t breaks = 0;
    // In "a\nb\ncat" the word "cat" is found at 4, after two breaks, so its stored line begins
    // after the second break. Offsets cannot be carried over directly, since folding may change
    // the length of the text before the match.
    for (std::size_t i = 0; i < first;) {
        std::size_t length = break_at(folded_, i);
        breaks += length != 0;
        i += length ? length : 1;
    }
    std::size_t start = 0;
    // Needs no check for the end of the text: folding keeps each break, so the stored text has at
    // least as many as were counted.
    while (breaks > 0) {
        std::size_t length = break_at(text, start);
        breaks -= length != 0;
        start += length ? length : 1;
    }
    std::size_t end = start;
    while (end < text.size() && break_at(text, end) == 0)
        ++end;
    *line = text.substr(start, end - start);
    return true;
}

// An empty text, or one that begins with a break and holds no word, gives an empty line.
Snippet Matcher::shown_line(std::string_view text) {
    std::string_view line;
    if (!look_at(text, held_, &line)) {
        std::size_t end = 0;
        while (end < text.size() && break_at(text, end) == 0)
            ++end;
        line = text.substr(0, end);
    }
    return shortened(line);
}

std::optional<std::pair<std::size_t, std::size_t>> Matcher::first_place(std::string_view text) {
    std::string_view line;
    if (!look_at(text, held_, &line)) return std::nullopt;
    std::vector<std::pair<std::size_t, std::size_t>> found = runs(line);
    if (found.empty()) return std::nullopt;
    // The runs count from the start of the line, and `line` is a view into the bytes of `text`, so
    // the difference of the pointers makes them offsets in the text: a line at 10 with a run from
    // 3 to 6 gives 13 to 16.
    auto at = std::size_t(line.data() - text.data());
    return std::pair{at + found.front().first, at + found.front().second};
}

std::vector<std::pair<std::size_t, std::size_t>> Matcher::runs(std::string_view line) {
    folder_.fold(line, folded_, pieces_);
    std::vector<std::pair<std::size_t, std::size_t>> occurrences;
    // Maps a folded offset to a stored one. upper_bound finds the first piece that begins after
    // it, so the piece before contains it. A start becomes that piece's beginning and an end the
    // beginning of the next piece, or the end of the line, so a match on part of a stored
    // character's folding takes the whole character.
    auto stored_at = [&](std::size_t folded, bool end) {
        auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), folded,
                                      [](std::size_t f, const Piece& p) { return f < p.folded; });
        --piece;
        if (!end) return piece->stored;
        ++piece;
        return piece == pieces_.end() ? line.size() : piece->stored;
    };
    for (const std::string& word : words_) {
        const char* from = folded_.data();
        const char* end = folded_.data() + folded_.size();
        while (const void* found =
                   memmem(from, std::size_t(end - from), word.data(), word.size())) {
            auto at = std::size_t(static_cast<const char*>(found) - folded_.data());
            // The end is looked up by the match's last byte, as the byte after it may belong to
            // the next piece and would take in one character too many. A word of 3 bytes at 6 asks
            // for byte 8.
            occurrences.emplace_back(stored_at(at, false), stored_at(at + word.size() - 1, true));
            // Occurrences may overlap: the next may begin at the next character.
            from = folded_.data() + at + 1;
            while (from < end && continuation(*from))
                ++from;
        }
    }
    std::sort(occurrences.begin(), occurrences.end());
    std::vector<std::pair<std::size_t, std::size_t>> merged;
    // Sorted by their beginnings, a run can only touch the last merged one: 0 to 3, 2 to 5 and 5
    // to 8 become 0 to 8, while 9 to 10 stays apart.
    for (auto run : occurrences) {
        if (!merged.empty() && run.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, run.second);
        else
            merged.push_back(run);
    }
    return merged;
}

Snippet Matcher::shortened(std::string_view line) {
    std::vector<std::pair<std::size_t, std::size_t>> merged = runs(line);

    std::size_t first_begin = merged.empty() ? 0 : merged.front().first;
    std::size_t first_end = merged.empty() ? 0 : merged.front().second;
    // For a match on characters 50 to 55 of a long line, the cut begins at 30, 25 characters are
    // used, 55 are left, and the text goes on to 110. Without a match it is the first 80
    // characters.
    std::size_t from = back_characters(line, first_begin, context_before);
    std::size_t used = characters(line.substr(from, first_end - from));
    // A first match that fills the line by itself leaves no room, but is still shown whole. The
    // ellipses are not counted in the length.
    std::size_t room = used < line_length ? line_length - used : 0;
    std::size_t to = on_characters(line, first_end, room);

    Snippet piece;
    piece.text.reserve(to - from + 2 * ellipsis.size());
    if (from > 0) piece.text = ellipsis;
    std::size_t shift = piece.text.size();
    piece.text.append(line.substr(from, to - from));
    if (to < line.size()) piece.text.append(ellipsis);
    // Moves the runs from the line to the shortened text, past the ellipsis of 3 bytes if there is
    // one: with `from` at 30, a run at 50 begins at 23. A run that crosses the cut is clipped, and
    // the first one beyond it ends the loop, as they are in order.
    for (auto [begin, end] : merged) {
        if (begin >= to) break;
        piece.bold.emplace_back(shift + begin - from, shift + std::min(end, to) - from);
    }
    // Nothing kept of a long line's folding past this row.
    if (folded_.capacity() > 65536) std::string().swap(folded_);
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    if (pieces_.capacity() > 4096) std::vector<Piece>().swap(pieces_);
    return piece;
}

// Takes the bits from held_, so it must directly follow the look_at that found this row. Rows and
// bits are appended together: the bits of row i begin at i * blocks() in words_.
void Results::add_held(int64_t id, std::optional<TDateTime> date, std::string_view stored_date) {
    if (date) {
        // The time of day is cut off so that rows of one day compare equal: 46372.75 becomes
        // 46372.
        rows_.push_back({id, std::trunc(*date), 0});
    } else {
        // NaN marks the row as unreadable, and the size before the push is the index its stored
        // date is about to get.
        rows_.push_back({id, std::nan(""), unreadable_dates_.size()});
        unreadable_dates_.emplace_back(stored_date);
    }
    words_.insert(words_.end(), held_.begin(), held_.end());
}

std::vector<Hit> Results::sorted() && {
    // Newest day first, a day's rows together in ascending order of identity (as they came);
    // unreadable dates last.
    std::vector<std::size_t> order(rows_.size());
    // Indices are sorted, not the rows, because a row's original position is what finds its bits
    // in words_.
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto readable = [&](std::size_t i) { return !std::isnan(rows_[i].day); };
    // NaN compares false with everything, which would break the strict order the sort needs, so
    // readability is decided before any days are compared.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (readable(a) && readable(b)) return rows_[a].day > rows_[b].day;
        return readable(a) && !readable(b);
    });
    std::vector<Hit> hits;
    std::size_t blocks = matcher_.blocks();
    std::vector<uint64_t> held(blocks);
    for (std::size_t at = 0; at < order.size();) {
        const Row& first = rows_[order[at]];
        std::fill(held.begin(), held.end(), 0);
        std::size_t end = at;
        // Joins the bits of the rows of one day: with two words, a row holding the first (01) and
        // another holding the second (10) give 11, a hit. An unreadable date is always a group of
        // its own, so that row must hold all the required words itself.
        do {
            const uint64_t* bits = words_.data() + order[end] * blocks;
            for (std::size_t b = 0; b < blocks; ++b)
                held[b] |= bits[b];
            ++end;
        } while (readable(order[at]) && end < order.size() && readable(order[end]) &&
                 rows_[order[end]].day == first.day);
        if (matcher_.all(held.data())) {
            if (readable(order[at]))
                hits.push_back({first.id, first.day, nullptr});
            else
                hits.push_back({first.id, std::nullopt,
                                std::make_unique<std::string>(
                                    std::move(unreadable_dates_[first.unreadable]))});
        }
        at = end;
    }
    hits.shrink_to_fit();
    return hits;
}

namespace {
// Text that does not begin with a number, or one too large for 64 bits, gives 0.
int64_t to_id(std::string_view text) {
    int64_t id = 0;
    std::from_chars(text.data(), text.data() + text.size(), id);
    return id;
}
} // namespace

std::optional<Bounds> read_bounds(TSQLQuery& query) {
    query.Clear();
    query.SetSQL(statements::search::bounds);
    query.Open();
    std::string first = query.FieldAsString("first");
    std::string last = query.FieldAsString("last");
    query.Close();
    // Tested before the conversion, as to_id would turn an empty field into identity 0.
    if (first.empty() || last.empty()) return std::nullopt;
    return Bounds{to_id(first), to_id(last)};
}

void read_slice(TSQLQuery& query, int64_t first, int64_t last, Results& results) {
    query.Clear();
    TSQLite3Connection& connection = query.Database();
    connection.SetPredicate(statements::search::holds_word_function,
                            [&results](std::string_view text) { return results.holds_word(text); });
    // The function holds nothing once the slice is read, whatever ends it.
    struct Forget {
        TSQLite3Connection& connection;
        ~Forget() { connection.SetPredicate(statements::search::holds_word_function, {}); }
    } forget{connection};
    query.SetSQL(statements::search::slice);
    query.ParamAsInteger("first", first);
    query.ParamAsInteger("last", last);
    query.Open();
    while (!query.Eof()) {
        // The text is looked at again here, since held_ must describe this very row when it is
        // added, whatever text the SQL function was last given.
        results.add(
            to_id(query.FieldAsText("ID")), query.FieldAsText("diary"),
            [&] { return query.FieldAsDateTimeIfValid("date"); }, query.FieldAsText("date"));
        query.Next();
    }
    query.Close();
}

std::optional<std::string> read_row(TSQLQuery& query, int64_t id) {
    query.Clear();
    query.SetSQL(statements::search::row);
    query.ParamAsInteger("id", id);
    query.Open();
    // Stays empty when there is no such row, which keeps that apart from a row whose text is
    // empty.
    std::optional<std::string> text;
    if (!query.Eof()) text = query.FieldAsString("diary");
    query.Close();
    return text;
}

Run::Run(const std::string& text, std::chrono::microseconds slice_time)
    : pacer_({.step_time = slice_time,
              .first = 2048,
              .least = 64,
              .growth = 4,
              .shortest = std::chrono::microseconds(100)}),
      results_(text) {}

bool Run::step(Source& diary) {
    if (done_) return true;
    auto start = std::chrono::steady_clock::now();
    if (!bounds_known_) {
        auto bounds = diary.bounds();
        if (!bounds) return done_ = true; // an empty diary
        bounds_known_ = true;
        next_id_ = bounds->first;
        last_id_ = bounds->last;
    }
    int64_t ids = pacer_.size();
    // Compares the distance left, as next_id_ + ids could overflow near the largest identity. With
    // 4097 next, 5000 last and a size of 2048, the distance is 903 and the slice ends at 5000.
    int64_t slice_last = last_id_ - next_id_ < ids ? last_id_ : next_id_ + ids - 1;
    diary.slice(next_id_, slice_last, results_);
    ++slices_;
    // Returns before the next identity is worked out, so last_id_ + 1, which might overflow, is
    // never formed.
    if (slice_last >= last_id_) return done_ = true;
    next_id_ = slice_last + 1;
    pacer_.pace(ids, std::chrono::steady_clock::now() - start);
    return false;
}

// Moves the results out, so it is for one call, after step() has returned true: before that, a day
// may still lack rows from later slices.
std::vector<Hit> Run::take_results() {
    return std::move(results_).sorted();
}

void day_label(TDateTime day, std::string& out) {
    out.assign(day_text(day)).append(" (").append(weekday_character(day)).append(")");
}

namespace {

// Copies the stretches between characters that need an entity: "a<b" is "a", "&lt;", "b". Going
// byte by byte is enough, as these ASCII values never occur inside a longer UTF-8 character.
void append_markup(std::string& out, std::string_view text) {
    std::size_t run = 0; // the start of the bytes that need no escape
    auto flush = [&](std::size_t i) {
        // Each stretch is judged by itself, so bad bytes in one do not change how the others are
        // copied.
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
    std::string_view text = line.text;
    std::size_t at = 0;
    // Each part is escaped separately, so the tags put between them stay markup. The runs must be
    // in order and apart, or begin - at would wrap around.
    for (auto [begin, end] : line.bold) {
        append_markup(out, text.substr(at, begin - at));
        out += "<b>";
        append_markup(out, text.substr(begin, end - begin));
        out += "</b>";
        at = end;
    }
    append_markup(out, text.substr(at));
}

} // namespace zorvik::search
