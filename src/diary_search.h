// Finding the days whose entry holds a text: the statements, how a typed text becomes their
// pattern, which line of an entry is shown for a match, and the order of the results. No
// display here, so that the window, the tests and the benchmarks share the same rules.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"
#include "platform/sqldb.h"

namespace zorvik::search {

// The longest text the search takes, in characters: the engine refuses longer patterns.
inline constexpr int max_text_length = 1000;

// The range of row identities to look through. Each bound in a query of its own: the engine
// finds a lone min() or max() of the identity at once, but scans the table for both together.
inline constexpr const char* bounds_statement =
    "SELECT (SELECT min(ID) FROM MyDb) AS first, (SELECT max(ID) FROM MyDb) AS last";
// The rows of one slice of identities whose text holds the pattern. The cast matters: the store
// keeps number-like texts as BLOBs of their bytes, and LIKE never matches a BLOB.
inline constexpr const char* slice_statement =
    "SELECT ID, date, diary FROM MyDb WHERE ID >= :first AND ID <= :last"
    " AND CAST(diary AS TEXT) LIKE :pattern ESCAPE '\\' ORDER BY ID";

// Empty, or nothing but blanks (ASCII white space and the ideographic space).
bool is_blank(std::string_view text);

// The LIKE pattern that matches the text anywhere, literally: "%", "_" and "\" escaped.
std::string like_pattern(std::string_view text);

// The first place where `text` holds `needle`, ASCII letters compared without case and every
// other byte exactly, as LIKE compares; npos when it holds none.
std::size_t find_text(std::string_view text, std::string_view needle);

// The line of an entry shown for a match, in three pieces: what comes before the match, the
// match, and what follows, shortened around the match with "…" where the line is long.
struct Snippet {
    std::string text;
    std::size_t match_begin = 0, match_end = 0;
    std::string_view before() const { return std::string_view(text).substr(0, match_begin); }
    std::string_view match() const {
        return std::string_view(text).substr(match_begin, match_end - match_begin);
    }
    std::string_view after() const { return std::string_view(text).substr(match_end); }
};
// The line that holds the first match of `needle`; where the text holds none by these rules
// (which LIKE may still have matched), the first line, shortened, with no match.
Snippet snippet(std::string_view text, std::string_view needle);

// One result row.
struct Hit {
    int64_t id = 0;
    // The day the stored date reads as, or nullopt when it cannot be read as a day; then the
    // stored date's text.
    std::optional<TDateTime> day;
    std::string unreadable_date;
    Snippet line;
};

// Gathers the matching rows in ascending order of identity and gives the results: one row per
// day, the day's first matching row, newest day first; rows whose date cannot be read after
// them, by identity.
class Results {
public:
    explicit Results(std::string needle = {}) : needle_(std::move(needle)) {}
    void add(int64_t id, std::optional<TDateTime> date, std::string_view stored_date,
             std::string_view text);
    std::vector<Hit> sorted() &&;
    std::size_t size() const { return hits_.size(); }

private:
    std::string needle_;
    std::vector<Hit> hits_;
};

// The first and last identity of the diary's rows, by the bounds statement; nullopt for an
// empty diary.
struct Bounds {
    int64_t first, last;
};
std::optional<Bounds> read_bounds(TSQLQuery& query);
// Runs the slice statement for the identities first to last (both included) on `query` and
// adds its rows to `results`. The query is closed afterwards.
void read_slice(TSQLQuery& query, int64_t first, int64_t last, const std::string& pattern,
                Results& results);

// Where a search reads the diary: the bounds of its identities and the matching rows of a slice
// of them.
class Source {
public:
    virtual ~Source() = default;
    virtual std::optional<Bounds> bounds() = 0;
    virtual void slice(int64_t first, int64_t last, const std::string& pattern,
                       Results& results) = 0;
};

// The bounds and slice statements run on one query.
class QuerySource : public Source {
public:
    explicit QuerySource(TSQLQuery& query) : query_(query) {}
    std::optional<Bounds> bounds() override { return read_bounds(query_); }
    void slice(int64_t first, int64_t last, const std::string& pattern, Results& results) override {
        read_slice(query_, first, last, pattern, results);
    }

private:
    TSQLQuery& query_;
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
    std::string pattern_;
    std::chrono::microseconds slice_time_;
    Results results_;
    bool bounds_known_ = false;
    bool done_ = false;
    int slices_ = 0;
    int64_t next_id_ = 0, last_id_ = 0, slice_ids_ = 0;
};

// "2026-12-16 (水)", put into `out`.
void day_label(TDateTime day, std::string& out);
// The line of a result as Pango markup, put into `out`: the text escaped as valid UTF-8, each
// match in bold.
void line_markup(const Snippet& line, std::string& out);

} // namespace zorvik::search
