// The diary's store: the SQL components on "Vekta.db", its own, and what the windows read and
// write through them, apart from any display. Every statement comes from diary.h and runs on
// SQLQuery1, except the reads that must never close one of its results (the search's slices,
// the other years, a day's versions), which run on queries of their own on the same connection
// and transaction. What the store writes it tells its followers (on_change).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <sys/stat.h>

#include "diary_history.h"
#include "diary_index.h"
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

// The rows that a day lookup found, in ascending ID.
struct DayEntry {
    std::vector<int64_t> ids;
    std::vector<std::string> texts;
    bool found() const { return !ids.empty(); }
    bool operator==(const DayEntry&) const = default;
};

// A day's rows as a window last read them: a write that carries it goes through only while the
// day still holds exactly these rows.
struct DayCheck {
    std::string day;
    DayEntry rows;
};

// A write: statements run in order in one transaction and then committed. `changes_days` says
// whether the days that have an entry may change, so that the marks must be reloaded after it.
// `history` copies into the history the rows that the statements will replace or remove: it
// runs first, in the same transaction.
struct DiaryWrite {
    std::vector<WriteStatement> statements;
    bool changes_days = false;
    std::vector<WriteStatement> history = {};
    // `history` holds text that no stored row holds (the editor's unsaved text that a delete
    // drops): when it cannot be kept, HistoryNotKept says so even though no row changed.
    bool keeps_unsaved_text = false;
    // When set, the write's transaction first reads the day's rows again, and writes nothing
    // when they are not these.
    std::optional<DayCheck> check = {};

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

// An entry of the same day in another year: its day text, and the text of its rows joined as
// the editor joins them.
struct YearEntry {
    TDateTime date;
    std::string day;
    std::string text;
};

// What a committed write did, as the store's followers are told it.
struct DiaryChange {
    const DiaryWrite& write;
    // The rows that each of its statements changed.
    const std::vector<int>& changed;
    // Whether the days that have an entry may differ now, as the write says.
    bool changes_days() const { return write.changes_days; }
    // Whether what the diary holds may differ now: a row changed, or the days may have.
    bool changes_diary() const;
};

// The store's one change notification: each follower is told of every write that committed,
// after the writer's own step, for as long as the follower lives.
class DiaryChanges {
public:
    using Tell = std::function<void(const DiaryChange&)>;
    class Follower {
    public:
        Follower(DiaryChanges& changes, Tell tell);
        ~Follower();
        Follower(const Follower&) = delete;
        Follower& operator=(const Follower&) = delete;

    private:
        friend class DiaryChanges;
        DiaryChanges& changes_;
        Tell tell_;
    };
    [[nodiscard]] std::unique_ptr<Follower> follow(Tell tell);

private:
    friend class DiaryStore;
    // Tells every follower, in the order they began to follow, even after one has failed: each
    // window keeps up with the diary whatever another's read does. Returns the first failure.
    std::exception_ptr tell(const DiaryChange& change);

    std::vector<Follower*> followers_;
};

class DiaryStore {
public:
    // Made closed: Open connects.
    DiaryStore();
    // The queries leave the transaction, which rolls back what is still open, before the
    // connection closes.
    ~DiaryStore();
    DiaryStore(const DiaryStore&) = delete;
    DiaryStore& operator=(const DiaryStore&) = delete;

    // Opens the store: loads the engine, names the diary beside the executable, creates the
    // table when the file does not exist yet, and connects. No transaction is left open: every
    // read and write ends its own, so that the engine sees at its next one what another program
    // did to the file meanwhile. A failure throws at the failing step, with the component's
    // message.
    void Open();
    // Before an action: whether the store has opened the diary's path again since the last
    // call, here or at one of its operations, because the file it had open was renamed, removed
    // or replaced, or was written by another program (a backup copied over it): the engine's
    // cached pages of the old file must not be written into the new one. The path is then
    // opened as Open does, a missing file created with its table. A failure to open it throws,
    // and the next operation tries again.
    bool Follow();
    // Closes the connection, rolling back what is open; the next action connects again.
    void Close() { SQLite3Connection1->Close(); }
    // Whether Open ran to its end.
    bool Opened() const { return opened_; }
    // Whether the connection is open now.
    bool Connected() const { return SQLite3Connection1->Connected(); }
    // The diary's file, once Open has named it.
    const std::string& Path() const { return SQLite3Connection1->DatabaseName; }
    // The loaded engine; only after Open has loaded it.
    const SqliteApi& Engine() const { return SQLite3Connection1->api(); }

    // The day lookup: fetches the day's rows whole and reads them all.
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
    // Gives back the memory that a read of the whole diary left in the engine's page cache.
    void ReleaseMemory() { SQLite3Connection1->ReleaseMemory(); }

    // The versions of `day` for the history window: the stored text, and the history's when it
    // is attached.
    history::DayVersions DayVersions(const std::string& day);

    // The store's change notification. A follower may read the diary when it is told (the
    // marks do, in the order of what follows a write); a failure there does not keep the others
    // from being told, and reaches the writer once they all have been (Run).
    DiaryChanges on_change;

    // Runs `write`: its history statements and its statements in order, then the commit.
    // Returns the rows that each of its statements changed, as the engine counted them. When a
    // statement or the commit fails, the failure goes on, nothing of the write is stored or left
    // pending, and no transaction stays open. When a required statement changes no row, the
    // write is rolled back and the counts end with it. When the history cannot be kept (not
    // attached, or its statements or the two files' commit fail), the write rolls back and runs
    // alone, and HistoryNotKept says why. A write with a check whose rows have changed stores
    // nothing and returns no counts; Stale then holds the rows found.
    // Once the write has committed, `stored` (the writer's own step) gets the counts, and then
    // on_change tells its followers; the first failure of these goes on afterwards, the write
    // staying stored.
    std::vector<int> Run(const DiaryWrite& write,
                         const std::function<void(const std::vector<int>&)>& stored = {});
    // Why the last write, which replaced or removed stored text, went through without its
    // history; nothing when it kept its history or had none to keep.
    const std::optional<std::string>& HistoryNotKept() const { return history_not_kept_; }
    // After a write with a check: the day's rows that its transaction found when they were not
    // the checked ones (and nothing was written), else nothing.
    const std::optional<DayEntry>& Stale() const { return stale_; }
    // After a write with a check that went through: the day's rows as the write left them.
    const DayEntry& RowsAfter() const { return rows_after_; }

    // Whether the history file is attached to the connection (see SQLite3Connection1AfterConnect).
    bool HistoryAttached() const { return !why_no_history_; }

    // The index of the day column. A diary that Open found with its table but without the
    // index gets it from a build on a thread and a connection of its own, started here (after
    // the window's first paint): false when none is due, or when the diary cannot be read to
    // tell. While it runs, the connection waits for the build's lock instead of failing at
    // once, and its reads let go of the file between actions, so that the build can commit.
    bool StartIndexBuild();
    // Whether the build is still running; once its thread has ended, ends it here (the
    // connection fails at once on a lock again) and is false from then on.
    bool IndexBuilding();
    // Lets go of the read that the last action left open, while the build runs: the build's
    // commit waits for every reader. Between actions only.
    void LetBuildCommit();
    // Waits for the build to end, as a write does before it begins.
    void WaitForIndex();
    // How the last build ended, once it has.
    const std::optional<IndexResult>& IndexBuilt() const { return index_result_; }

private:
    // Attaches the history file beside the diary to the connection that has just connected
    // (before the first transaction), creating the file and its table when missing. A history
    // that cannot be attached (the file cannot be opened or created, is damaged or of a later
    // version) leaves the diary as it is and every later write without its history.
    void SQLite3Connection1AfterConnect(TObject* Sender);
    // Ends a read of the store's transaction.
    void EndRead() noexcept;

    std::unique_ptr<TSQLite3Connection> SQLite3Connection1;
    std::unique_ptr<TSQLTransaction> SQLTransaction1;
    std::unique_ptr<TSQLQuery> SQLQuery1;
    // The search's slices, so that a slice left open never closes a result of SQLQuery1.
    std::unique_ptr<TSQLQuery> SearchQuery;
    // The other years' lookups.
    std::unique_ptr<TSQLQuery> YearsQuery;
    // The history window's reads of a day's versions.
    std::unique_ptr<TSQLQuery> HistoryQuery;

    // The file at the diary's path, as a change of it is told.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
    };
    class ReadScope;
    static std::optional<Identity> identity_of(const std::string& path);
    static bool same_file(const Identity& a, const Identity& b);
    static bool same_content(const Identity& a, const Identity& b);
    // Opens the path again when its file is no longer the one this store knows.
    void follow_path();
    // Names the file as Open does, creates it with its table when missing, and connects.
    void open_path();
    // The day's rows, read in the transaction that is open.
    DayEntry read_day(const std::string& day);
    // In a write's transaction: false, and the transaction rolled back, when the checked rows
    // have changed.
    bool check_rows(const DiaryWrite& write);
    // A checked write reads the day's rows as its statements left them, then commits.
    void commit(const DiaryWrite& write);
    // The statements, without a commit; a failure rolls the transaction back. False when
    // a required statement changed no row: the write is then rolled back.
    bool run_statements(const std::vector<WriteStatement>& statements, std::vector<int>& changed);
    std::vector<int> run_alone(const DiaryWrite& write);
    std::vector<int> run_write(const DiaryWrite& write);
    // The date of the first row that `sql` gives, on YearsQuery.
    std::optional<std::string> read_day_text(const char* sql);
    void roll_back();

    void end_index_build();

    bool opened_ = false;
    bool reopened_ = false;
    std::optional<Identity> identity_;
    std::optional<DayEntry> stale_;
    DayEntry rows_after_;
    std::unique_ptr<IndexBuild> index_build_;
    std::optional<IndexResult> index_result_;
    // A commit of the write that runs has gone through.
    bool committed_ = false;
    // Why the history is not attached; nothing once it is.
    std::optional<std::string> why_no_history_ = "the diary is not connected";
    std::optional<std::string> history_not_kept_;
};

} // namespace zorvik
