// The diary's store: the three SQL components on "Vekta.db" and what the windows do with them,
// apart from any display. Every statement comes from diary.h and runs on SQLQuery1, the one
// query of the store, except the search's slices, which read through a query of their own on the
// same connection and transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "diary_search.h"
#include "platform/date_time.h"
#include "platform/sqldb.h"

namespace zorvik {

// One statement of a write with its bound parameters, bound in the order given.
struct WriteStatement {
    struct Param {
        std::string name; // without the colon
        std::variant<std::string, int64_t> value;
    };
    std::string sql;
    std::vector<Param> params;
    // A statement that must change a row: when it changes none, the write stops there and is
    // rolled back (the row that it was to keep the text in is gone).
    bool required = false;
};

// A write: statements run in order in one transaction and then committed. `changes_days` says
// whether the days that have an entry may change, so that the marks must be reloaded after it.
// `keep` copies into the history the rows that the statements will replace or remove: it runs
// first, in the same transaction.
struct DiaryWrite {
    std::vector<WriteStatement> statements;
    bool changes_days = false;
    std::vector<WriteStatement> keep = {};
    // `keep` holds text that no stored row holds (the editor's unsaved text that a delete
    // drops): when it cannot be kept, HistoryNotKept says so even though no row changed.
    bool keeps_unsaved_text = false;

    // The writes of the three buttons, with the statements of diary.h; a change and a delete
    // keep what they replace, at the local time `saved_at` (ISO 8601 with its UTC offset).
    static DiaryWrite register_entry(const std::string& day, const std::string& text);
    static DiaryWrite change_entry(const std::string& day, const std::string& text,
                                   const std::string& saved_at = local_time_iso8601());
    static DiaryWrite delete_day(const std::string& day,
                                 const std::string& saved_at = local_time_iso8601());
    // The delete of a day whose editor holds `unsaved`, text that no store took: the history
    // keeps it too, after the day's rows, as a version of its own.
    static DiaryWrite delete_day_and_unsaved(const std::string& day, const std::string& unsaved,
                                             const std::string& saved_at = local_time_iso8601());
    // A change of a day shown from several rows: the first of `rows` (the lowest ID) gets the
    // text and the others are deleted, each by its ID. The history keeps the first row's text
    // when it changes, and each removed row's as a text that the change replaced.
    static DiaryWrite merge_rows(const std::vector<int64_t>& rows, const std::string& text,
                                 const std::string& saved_at = local_time_iso8601());
};

// The rows that a day lookup found, in ascending ID.
struct DayEntry {
    std::vector<int64_t> ids;
    std::vector<std::string> texts;
    bool found() const { return !ids.empty(); }
};

// An entry of the same day in another year: its day text, and the text of its rows joined as
// the editor joins them.
struct YearEntry {
    TDateTime date;
    std::string day;
    std::string text;
};

class DiaryStore {
public:
    // What follows the store's writes, until it goes.
    class Follower {
    public:
        Follower(DiaryStore& store, std::function<void()> written);
        ~Follower();
        Follower(const Follower&) = delete;
        Follower& operator=(const Follower&) = delete;

    private:
        friend class DiaryStore;
        DiaryStore& store_;
        std::function<void()> written_;
    };

    // Made closed: Open connects.
    DiaryStore();
    // The queries leave the transaction, which rolls back what is still open, before the
    // connection closes.
    ~DiaryStore();
    DiaryStore(const DiaryStore&) = delete;
    DiaryStore& operator=(const DiaryStore&) = delete;

    std::unique_ptr<TSQLite3Connection> SQLite3Connection1;
    std::unique_ptr<TSQLTransaction> SQLTransaction1;
    std::unique_ptr<TSQLQuery> SQLQuery1;
    // The search's slices, so that a slice left open never closes a result of SQLQuery1.
    std::unique_ptr<TSQLQuery> SearchQuery;

    // Opens the store: loads the engine, names the diary beside the executable, creates the
    // table when the file does not exist yet, and starts the transaction, which connects. A
    // failure throws at the failing step, with the component's message.
    void Open();
    // Closes the connection, rolling back what is open; the next action connects again.
    void Close() { SQLite3Connection1->Close(); }
    // Whether Open ran to its end.
    bool Opened() const { return opened_; }
    // The diary's file, once Open has named it.
    const std::string& Path() const { return SQLite3Connection1->DatabaseName; }
    // The loaded engine; only after Open has loaded it.
    const SqliteApi& Engine() const { return SQLite3Connection1->api(); }

    // The day lookup: fetches the day's rows whole, reads them all and leaves the result open.
    DayEntry Day(const std::string& day);
    // The month query for the month of `first_day` up to `next_month`: `each` gets the date of
    // every row, in order.
    void MonthDates(const std::string& first_day, const std::string& next_month,
                    const std::function<void(TDateTime)>& each);
    // The period listing: `opened` runs once the statement has opened, before the first row;
    // `each` then gets the date and diary text of every row, in order.
    void PeriodRows(const std::string& first_day, const std::string& last_day,
                    const std::function<void()>& opened,
                    const std::function<void(TDateTime, const std::string&)>& each);

    // The entries of `day`'s month and day in the other years (other_year_days, diary.h), newest
    // first: one day lookup for each year between the diary's first and last days, on a query
    // of its own, closed afterwards.
    std::vector<YearEntry> OtherYears(TDateTime day);

    // The search: the diary's identity bounds, and one slice of identities into `results`.
    std::optional<search::Bounds> SearchBounds();
    void SearchSlice(int64_t first, int64_t last, search::Results& results);
    // The text of one row that a search found, nullopt when it has gone since.
    std::optional<std::string> SearchRow(int64_t id);
    // Ends a slice's read that a dropped search left open.
    void CloseSearch() { SearchQuery->Close(); }
    // The other years' lookups.
    std::unique_ptr<TSQLQuery> YearsQuery;

    // The store's change notification: `written` runs after every write that committed, once
    // its commit is done, for as long as the returned follower lives. It is told, not asked: it
    // must not throw, and what it reads it reads later (the write's caller goes on after it).
    [[nodiscard]] std::unique_ptr<Follower> FollowWrites(std::function<void()> written);

    // Runs `write`: its history statements and its statements in order, then the commit.
    // Returns the rows that each of its statements changed, as the engine counted them. When a
    // statement or the commit fails, the failure goes on and nothing of the write is stored or
    // left pending: a failed commit rolls back, and so does a failed statement after an earlier
    // one of the same write ran. When a required statement changes no row, the write is rolled
    // back and the counts end with it. When the history cannot be kept (not attached, or its
    // statements or the two files' commit fail), the write rolls back and runs alone, and
    // HistoryNotKept says why.
    std::vector<int> Run(const DiaryWrite& write);
    // Why the last write, which replaced or removed stored text, went through without its
    // history; nothing when it kept its history or had none to keep.
    const std::optional<std::string>& HistoryNotKept() const { return history_not_kept_; }

    // Attaches the history file beside the diary to the connection that has just connected
    // (its AfterConnect, before the first transaction), creating the file and its table when
    // missing. A history that cannot be attached (the file cannot be opened or created, is
    // damaged or of a later version) leaves the diary as it is and every later write without
    // its history.
    void AttachHistory();
    bool HistoryAttached() const { return !history_unavailable_; }

private:
    // The statements, without a commit; a failure after one of them ran rolls back. False when
    // a required statement changed no row: the write is then rolled back.
    bool run_statements(const std::vector<WriteStatement>& statements, std::vector<int>& changed,
                        bool after_others);
    std::vector<int> run_alone(const DiaryWrite& write);
    std::vector<int> run_write(const DiaryWrite& write);
    // The date of the first row that `sql` gives, on YearsQuery.
    std::optional<std::string> read_day_text(const char* sql);
    void roll_back();

    bool opened_ = false;
    // A commit of the write that runs has gone through.
    bool committed_ = false;
    std::vector<Follower*> followers_;
    std::optional<std::string> history_unavailable_ = "the diary is not connected";
    std::optional<std::string> history_not_kept_;
};

} // namespace zorvik
