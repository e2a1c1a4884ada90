// The diary's store on "Vekta.db". The reads that must never close one of SQLQuery1's results
// (the search's slices, the other years, a day's versions) run on queries of their own on the
// same connection and transaction.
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

struct WriteStatement {
    struct Param {
        std::string name; // without the colon
        std::variant<std::string, int64_t> value;
    };
    std::string sql;
    std::vector<Param> params;
    // When it changes no row, the write rolls back: the row meant to keep the text is gone.
    bool required = false;
};

struct DayEntry {
    std::vector<int64_t> ids;
    std::vector<std::string> texts;
    bool found() const { return !ids.empty(); }
    bool operator==(const DayEntry&) const = default;
};

// A write that carries it goes through only while the day still holds exactly these rows.
struct DayCheck {
    std::string day;
    DayEntry rows;
};

// `changes_days`: the marks must be reloaded after it. `history` runs first, in the same
// transaction, and copies the rows that the statements will replace or remove.
struct DiaryWrite {
    std::vector<WriteStatement> statements;
    bool changes_days = false;
    std::vector<WriteStatement> history = {};
    // The unsaved text that a delete drops is held by no row: HistoryNotKept tells when it could
    // not be kept even though no row changed.
    bool keeps_unsaved_text = false;
    // Read again in the write's transaction, which writes nothing when the rows differ.
    std::optional<DayCheck> check = {};

    // A change and a delete keep what they replace at `saved_at`, local ISO 8601 with its offset.
    static DiaryWrite register_entry(const std::string& day, const std::string& text);
    static DiaryWrite change_entry(const std::string& day, const std::string& text,
                                   const std::string& saved_at = local_time_iso8601());
    static DiaryWrite delete_day(const std::string& day,
                                 const std::string& saved_at = local_time_iso8601());
    static DiaryWrite delete_day_and_unsaved(const std::string& day, const std::string& unsaved,
                                             const std::string& saved_at = local_time_iso8601());
    // The lowest ID gets the text and the other rows are deleted; the history keeps each removed
    // row's text as one that the change replaced.
    static DiaryWrite merge_rows(const std::vector<int64_t>& rows, const std::string& text,
                                 const std::string& saved_at = local_time_iso8601());
};

// `text` is its rows joined as the editor joins them.
struct YearEntry {
    TDateTime date;
    std::string day;
    std::string text;
};

struct DiaryChange {
    const DiaryWrite& write;
    const std::vector<int>& changed;
    bool changes_days() const { return write.changes_days; }
    bool changes_diary() const;
};

// Followers are told after the writer's own step, for as long as they live.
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
    // Goes on after a follower fails, so that each window keeps up with the diary whatever
    // another's read does; returns the first failure.
    std::exception_ptr tell(const DiaryChange& change);

    std::vector<Follower*> followers_;
};

class DiaryStore {
public:
    DiaryStore();
    // The queries leave the transaction before the connection closes.
    ~DiaryStore();
    DiaryStore(const DiaryStore&) = delete;
    DiaryStore& operator=(const DiaryStore&) = delete;

    // No transaction is left open: every read and write ends its own, so that the engine sees at
    // its next one what another program did to the file meanwhile.
    void Open();
    // Whether the diary's path was opened again since the last call, because its file was
    // renamed, replaced or written by another program (a backup copied over it): the engine's
    // cached pages of the old file must not be written into the new one. A failure throws, and the
    // next operation tries again.
    bool Follow();
    void Close() { SQLite3Connection1->Close(); }
    bool Opened() const { return opened_; }
    bool Connected() const { return SQLite3Connection1->Connected(); }
    const std::string& Path() const { return SQLite3Connection1->DatabaseName; }
    // Only after Open has loaded it.
    const SqliteApi& Engine() const { return SQLite3Connection1->api(); }

    DayEntry Day(const std::string& day);
    void MonthDates(const std::string& first_day, const std::string& next_month,
                    const std::function<void(TDateTime)>& each);
    // `opened` runs once the statement has opened, before the first row.
    void PeriodRows(const std::string& first_day, const std::string& last_day,
                    const std::function<void()>& opened,
                    const std::function<void(TDateTime, const std::string&)>& each);

    // One lookup for each year between the diary's first and last days, newest first.
    std::vector<YearEntry> OtherYears(TDateTime day);

    std::optional<search::Bounds> SearchBounds();
    void SearchSlice(int64_t first, int64_t last, search::Results& results);
    // nullopt when the row has gone since.
    std::optional<std::string> SearchRow(int64_t id);
    void CloseSearch() { SearchQuery->Close(); }

    // The history's versions only when it is attached.
    history::DayVersions DayVersions(const std::string& day);

    // A follower may read the diary when told (the marks do); a failure there does not keep the
    // others from being told, and reaches the writer once they all have been.
    DiaryChanges on_change;

    // Returns the rows each statement changed. A failed statement or commit leaves nothing of the
    // write stored or pending and no transaction open. A required statement that changes no row
    // rolls the write back. When the history cannot be kept, the write rolls back and runs alone,
    // and HistoryNotKept says why. A stale check stores nothing; Stale then holds the rows found.
    // After the commit, `stored` (the writer's own step) runs and then on_change; their first
    // failure goes on afterwards, the write staying stored.
    std::vector<int> Run(const DiaryWrite& write,
                         const std::function<void(const std::vector<int>&)>& stored = {});
    // Nothing when the last write kept its history or had none to keep.
    const std::optional<std::string>& HistoryNotKept() const { return history_not_kept_; }
    const std::optional<DayEntry>& Stale() const { return stale_; }
    // After a checked write that went through: the day's rows as it left them.
    const DayEntry& RowsAfter() const { return rows_after_; }

    bool HistoryAttached() const { return !why_no_history_; }

    // Built on a thread and a connection of its own, after the window's first paint; false when
    // none is due or the diary cannot be read to tell. Meanwhile the connection waits for the
    // build's lock instead of failing at once, and lets go of the file between actions, so that
    // the build can commit.
    bool StartIndexBuild();
    // Once the thread has ended, ends the build here (locks fail at once again).
    bool IndexBuilding();
    // The build's commit waits for every reader. Between actions only.
    void LetBuildCommit();
    void WaitForIndex();
    const std::optional<IndexResult>& IndexBuilt() const { return index_result_; }

private:
    // Runs before the first transaction. A history that cannot be attached (cannot be created,
    // damaged, of a later version) leaves the diary as it is and later writes without history.
    void SQLite3Connection1AfterConnect(TObject* Sender);
    void EndRead() noexcept;

    std::unique_ptr<TSQLite3Connection> SQLite3Connection1;
    std::unique_ptr<TSQLTransaction> SQLTransaction1;
    std::unique_ptr<TSQLQuery> SQLQuery1;
    std::unique_ptr<TSQLQuery> SearchQuery;
    std::unique_ptr<TSQLQuery> YearsQuery;
    std::unique_ptr<TSQLQuery> HistoryQuery;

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
    void follow_path();
    void open_path();
    DayEntry read_day(const std::string& day);
    bool check_rows(const DiaryWrite& write);
    // A checked write reads the rows as its statements left them before committing.
    void commit(const DiaryWrite& write);
    // A failure rolls the transaction back.
    bool run_statements(const std::vector<WriteStatement>& statements, std::vector<int>& changed);
    std::vector<int> run_alone(const DiaryWrite& write);
    std::vector<int> run_write(const DiaryWrite& write);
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
    bool committed_ = false;
    std::optional<std::string> why_no_history_ = "the diary is not connected";
    std::optional<std::string> history_not_kept_;
};

} // namespace zorvik
