// Finding the days whose text holds the words of a typed text: the statements, the words, which
// line of a day is shown for a match, the order of the results, and the run in slices. No
// display here, so that the window, the tests and the benchmarks share the same rules.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/date_time.h"
#include "search_fold.h"
#include "platform/sqldb.h"
#include "platform/step_pacer.h"

namespace zorvik::search {

// The longest text the search takes, in characters.
inline constexpr int max_text_length = 1000;

// The words of a typed text: its folded form split at any white space, each word once, in the
// order typed.
std::vector<std::string> words(std::string_view typed);
// A text without words: empty, or nothing but white space.
bool is_blank(std::string_view typed);

// The line of a day shown for a match, shortened with "…" where it is long, and the runs of
// its bytes shown in bold: in order, apart from each other.
struct Snippet {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> bold;
};

// The words of a typed text, and how a text holds them.
class Matcher {
public:
    explicit Matcher(std::string_view typed);
    bool empty() const { return words_.empty(); }
    // One bit for each word, in blocks of 64.
    std::size_t blocks() const { return required_.size(); }
    // Whether `text` holds any word; then `held` is which it holds, and `line` (a part of
    // `text`) its first line that holds one.
    bool look_at(std::string_view text, std::vector<uint64_t>& held, std::string_view* line);
    // Whether `held` has every word that no other word holds (those others hold it too).
    bool all(const uint64_t* held) const;
    // The line of `text` shown for it: its first line that holds a word, or its first line.
    Snippet shown_line(std::string_view text);
    // The bytes of `text` where a word first occurs (the first of its lines that holds one, the
    // first run there), as whole stored characters; nullopt when it holds none.
    std::optional<std::pair<std::size_t, std::size_t>> first_place(std::string_view text);

private:
    Snippet shortened(std::string_view line);
    // Every occurrence of every word in `line`, as the runs of whole stored characters whose
    // folded form covers it, in order and merged where they touch.
    std::vector<std::pair<std::size_t, std::size_t>> runs(std::string_view line);
    // look_at for a text that folds bytewise (search_fold.h): the words found in its stored
    // bytes, without folding it.
    bool look_at_bytewise(std::string_view text, std::vector<uint64_t>& held) const;

    std::vector<std::string> words_;
    std::vector<uint64_t> required_;
    // For each word, the stored forms of its first character that fold to it on the fast path
    // (itself, and a capital or a katakana); none for a word that only the full normalisation
    // can give.
    std::vector<std::vector<std::string>> first_forms_;
    // No word holds U+FFFD, which bytes that are not UTF-8 fold to: a text that folds bytewise
    // holds a word only where its bytes spell it.
    bool bytewise_ = true;
    Folder folder_;
    std::string folded_;
    std::vector<Piece> pieces_;
    std::vector<uint64_t> held_;
};

// One result row: a day and the first of its rows that holds a word, whose line the row
// shows; or a row whose date cannot be read as a day, with that date's text. Small, as a
// search may give a row for every day of a century.
struct Hit {
    int64_t id = 0;
    std::optional<TDateTime> day;
    std::unique_ptr<std::string> unreadable_date;
};

// Gathers the days whose text holds every word of a typed text, from their rows in ascending
// order of identity, and gives the results: one row per day, newest day first, rows whose
// date cannot be read after them, by identity, each on its own. A day's text is its rows'
// texts joined, each ending a line; as no word holds a line break, a day holds a word when one
// of its rows does. Only what the results need is kept of a row: no text.
class Results {
public:
    explicit Results(std::string_view typed = {}) : matcher_(typed) {}
    // Looks at one row; `date` is read only for a row that holds a word.
    template <typename ReadDate>
    void add(int64_t id, std::string_view text, ReadDate&& date, std::string_view stored_date) {
        if (matcher_.look_at(text, held_, nullptr)) add_held(id, date(), stored_date);
    }
    void add(int64_t id, std::optional<TDateTime> date, std::string_view stored_date,
             std::string_view text) {
        add(
            id, text, [&] { return date; }, stored_date);
    }
    // Whether `text` holds any word, as add looks at it.
    bool holds_word(std::string_view text) { return matcher_.look_at(text, held_, nullptr); }
    std::vector<Hit> sorted() &&;

private:
    void add_held(int64_t id, std::optional<TDateTime> date, std::string_view stored_date);

    Matcher matcher_;
    std::vector<uint64_t> held_;
    struct Row {
        int64_t id;
        double day; // NaN for a date that cannot be read
        std::size_t unreadable;
    };
    std::vector<Row> rows_;
    std::vector<uint64_t> words_; // each row's bits, blocks() at a time
    std::vector<std::string> unreadable_dates_;
};

// The first and last identity of the diary's rows, by the bounds statement; nullopt for an
// empty diary.
struct Bounds {
    int64_t first, last;
};
std::optional<Bounds> read_bounds(TSQLQuery& query);
// Runs the slice statement for the identities first to last (both included) on `query` and
// adds its rows to `results`. The query is closed afterwards.
void read_slice(TSQLQuery& query, int64_t first, int64_t last, Results& results);
// The text of row `id` by the row statement on `query`, nullopt when there is no such row. The
// query is closed afterwards.
std::optional<std::string> read_row(TSQLQuery& query, int64_t id);

// Where a search reads the diary: the bounds of its identities and the matching rows of a slice
// of them.
class Source {
public:
    virtual ~Source() = default;
    virtual std::optional<Bounds> bounds() = 0;
    virtual void slice(int64_t first, int64_t last, Results& results) = 0;
};

// One search through the diary, a slice of identities at a time, so that the program stays
// responsive between slices: each slice is sized after the pace of the one before, to take
// about `slice_time`.
class Run {
public:
    explicit Run(const std::string& text,
                 std::chrono::microseconds slice_time = std::chrono::milliseconds(10));

    // Reads the next slice; true once the whole diary has been read, when `results` can be
    // taken. A slice that throws leaves the run where it was.
    bool step(Source& diary);
    bool done() const { return done_; }
    // The results, once done.
    std::vector<Hit> take_results();
    // Slices read so far.
    int slices() const { return slices_; }

private:
    StepPacer pacer_; // in identities
    Results results_;
    bool bounds_known_ = false;
    bool done_ = false;
    int slices_ = 0;
    int64_t next_id_ = 0, last_id_ = 0;
};

// "2026-12-16 (水)", put into `out`.
void day_label(TDateTime day, std::string& out);
// A result's line as Pango markup, put into `out`: the text escaped as valid UTF-8, its bold
// runs in bold.
void line_markup(const Snippet& line, std::string& out);

} // namespace zorvik::search
