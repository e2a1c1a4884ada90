// The search's rules, apart from any display, so that the window, the tests and the benchmarks
// share them.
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
#include "platform/sqldb.h"
#include "platform/step_pacer.h"
#include "search_fold.h"

namespace zorvik::search {

// In characters.
inline constexpr int max_text_length = 1000;

// Folded, split at any white space, each word once, in the order typed.
std::vector<std::string> words(std::string_view typed);
bool is_blank(std::string_view typed);

// The bold runs are in order, apart from each other.
struct Snippet {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> bold;
};

class Matcher {
public:
    explicit Matcher(std::string_view typed);
    bool empty() const { return words_.empty(); }
    std::size_t blocks() const { return required_.size(); }
    // `held` is which words it holds, and `line` (a part of `text`) its first line that holds one.
    bool look_at(std::string_view text, std::vector<uint64_t>& held, std::string_view* line);
    // Words held by another word are not required: those hold them too.
    bool all(const uint64_t* held) const;
    // Its first line that holds a word, or else its first line.
    Snippet shown_line(std::string_view text);
    // Whole stored characters of the first run in the first line that holds a word.
    std::optional<std::pair<std::size_t, std::size_t>> first_place(std::string_view text);

private:
    Snippet shortened(std::string_view line);
    // Runs of whole stored characters whose folded form covers a word, in order, merged where
    // they touch.
    std::vector<std::pair<std::size_t, std::size_t>> runs(std::string_view line);
    // Finds the words in the stored bytes without folding them.
    bool look_at_bytewise(std::string_view text, std::vector<uint64_t>& held) const;

    std::vector<std::string> words_;
    std::vector<uint64_t> required_;
    // The stored forms of each word's first character that fold to it on the fast path (itself,
    // a capital, a katakana); none for a word that only the full normalisation can give.
    std::vector<std::vector<std::string>> first_forms_;
    // No word holds U+FFFD, which bytes that are not UTF-8 fold to: a text that folds bytewise
    // holds a word only where its bytes spell it.
    bool bytewise_ = true;
    Folder folder_;
    std::string folded_;
    std::vector<Piece> pieces_;
    std::vector<uint64_t> held_;
};

// A day's first row that holds a word, or a row whose date is unreadable. Small, as a search
// may give a row for every day of a century.
struct Hit {
    int64_t id = 0;
    std::optional<TDateTime> day;
    std::unique_ptr<std::string> unreadable_date;
};

// One row per day, newest first, then the unreadable dates by identity. As no word holds a line
// break, a day holds a word when one of its rows does, so no row's text is kept.
class Results {
public:
    explicit Results(std::string_view typed = {}) : matcher_(typed) {}
    // `date` is read only for a row that holds a word.
    template <typename ReadDate>
    void add(int64_t id, std::string_view text, ReadDate&& date, std::string_view stored_date) {
        if (matcher_.look_at(text, held_, nullptr)) add_held(id, date(), stored_date);
    }
    void add(int64_t id, std::optional<TDateTime> date, std::string_view stored_date,
             std::string_view text) {
        add(
            id, text, [&] { return date; }, stored_date);
    }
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

// nullopt for an empty diary.
struct Bounds {
    int64_t first, last;
};
std::optional<Bounds> read_bounds(TSQLQuery& query);
// first and last included; each of these closes the query afterwards.
void read_slice(TSQLQuery& query, int64_t first, int64_t last, Results& results);
std::optional<std::string> read_row(TSQLQuery& query, int64_t id);

class Source {
public:
    virtual ~Source() = default;
    virtual std::optional<Bounds> bounds() = 0;
    virtual void slice(int64_t first, int64_t last, Results& results) = 0;
};

// Slices of identities keep the program responsive; each is sized after the pace of the one
// before to take about `slice_time`.
class Run {
public:
    explicit Run(const std::string& text,
                 std::chrono::microseconds slice_time = std::chrono::milliseconds(10));

    // True once the whole diary has been read. A slice that throws leaves the run where it was.
    bool step(Source& diary);
    bool done() const { return done_; }
    std::vector<Hit> take_results();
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
// Escaped as valid UTF-8.
void line_markup(const Snippet& line, std::string& out);

} // namespace zorvik::search
