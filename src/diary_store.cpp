#include "diary_store.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>

#include "diary.h"
#include "platform/exe_dir.h"
#include "platform/private_file.h"

namespace zorvik {

namespace {

// A file counts as there when its path, links followed, reaches something that is no directory.
bool file_exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace hs = statements::history;

// While the index is built, how long the build waits for another connection's lock (another
// program's), and how long this connection waits for the build's: longer, so that a read or a
// write of the diary never fails on the build's lock, whatever the build waits for.
constexpr std::chrono::milliseconds build_patience(2000);
constexpr int wait_for_build_ms = 10000;

// Never throws: returns why the history cannot be kept, or nothing once it is attached.
std::optional<std::string> attach_history(TSQLite3Connection& connection, const std::string& path) {
    try {
        // Attaching creates a missing file as the engine would, readable by everyone.
        create_private_file(path);
        connection.ExecuteDirect(hs::attach, {path});
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    try {
        std::string mode;
        try {
            mode = connection.ExecuteDirect(hs::main_journal_mode);
        } catch (const std::exception&) {
            // A diary that cannot be read says so at its own statements.
        }
        if (mode == "wal" && connection.ExecuteDirect(hs::main_rollback_journal) == "wal")
            throw std::runtime_error("the diary keeps a write-ahead log that another program "
                                     "holds open");
        connection.ExecuteDirect(hs::journal_mode);
        connection.ExecuteDirect(hs::synchronous);
        connection.ExecuteDirect(hs::cache_size);
        std::string version = connection.ExecuteDirect(hs::user_version);
        int found = 0;
        std::from_chars(version.data(), version.data() + version.size(), found);
        if (found > hs::schema_version)
            throw std::runtime_error(path + " is of a later version (" + version + ")");
        if (found < hs::schema_version) {
            // A new file: its table, index and version in one commit, which a kill leaves whole
            // or undone, and which costs the first start one sync instead of three.
            connection.ExecuteDirect(hs::begin);
            try {
                connection.ExecuteDirect(hs::create_table);
                connection.ExecuteDirect(hs::create_index);
                connection.ExecuteDirect(hs::set_user_version(hs::schema_version));
                connection.ExecuteDirect(hs::commit);
            } catch (...) {
                try {
                    connection.ExecuteDirect(hs::rollback);
                } catch (const std::exception&) {
                    // The engine has ended the transaction itself.
                }
                throw;
            }
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        std::string why = e.what();
        try {
            connection.ExecuteDirect(hs::detach);
        } catch (const std::exception&) {
        }
        return why;
    }
}

} // namespace

// No transaction stays open while the program waits, so that the engine checks the file afresh
// at the next one. A read inside a write's transaction leaves that transaction alone.
class DiaryStore::ReadScope {
public:
    explicit ReadScope(DiaryStore& store)
        : store_(store), started_here_(!store.SQLTransaction1->Active()) {}
    ~ReadScope() {
        if (started_here_) store_.EndRead();
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    DiaryStore& store_;
    bool started_here_;
};

DiaryWrite DiaryWrite::register_entry(const std::string& day, const std::string& text) {
    return {{{statements::register_entry, {{"date", day}, {"diary", text}}}}, true};
}

DiaryWrite DiaryWrite::change_entry(const std::string& day, const std::string& text,
                                    const std::string& saved_at) {
    return {{{statements::change_entry, {{"diary", text}, {"date", day}}}},
            false,
            {{hs::keep_changed_day, {{"saved_at", saved_at}, {"date", day}, {"diary", text}}}}};
}

DiaryWrite DiaryWrite::delete_day(const std::string& day, const std::string& saved_at) {
    return {{{statements::delete_day(day), {}}},
            true,
            {{hs::keep_deleted_day, {{"saved_at", saved_at}, {"date", day}}}}};
}

DiaryWrite DiaryWrite::delete_day_and_unsaved(const std::string& day, const std::string& unsaved,
                                              const std::string& saved_at) {
    DiaryWrite write = delete_day(day, saved_at);
    write.history.push_back(
        {hs::keep_unsaved_text, {{"date", day}, {"diary", unsaved}, {"saved_at", saved_at}}});
    write.keeps_unsaved_text = true;
    return write;
}

DiaryWrite DiaryWrite::merge_rows(const std::vector<int64_t>& rows, const std::string& text,
                                  const std::string& saved_at) {
    DiaryWrite write;
    // The marks count rows, so they follow the rows that went.
    write.changes_days = true;
    write.statements.reserve(rows.size());
    write.history.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i == 0) {
            write.statements.push_back(
                {statements::change_row, {{"diary", text}, {"id", rows[i]}}, true});
            write.history.push_back(
                {hs::keep_changed_row, {{"saved_at", saved_at}, {"id", rows[i]}, {"diary", text}}});
        } else {
            write.statements.push_back({statements::delete_row, {{"id", rows[i]}}});
            write.history.push_back(
                {hs::keep_merged_row, {{"saved_at", saved_at}, {"id", rows[i]}}});
        }
    }
    return write;
}

DiaryStore::DiaryStore()
    : SQLite3Connection1(std::make_unique<TSQLite3Connection>("SQLite3Connection1")),
      SQLTransaction1(std::make_unique<TSQLTransaction>(*SQLite3Connection1)),
      SQLQuery1(std::make_unique<TSQLQuery>(*SQLite3Connection1, *SQLTransaction1, "SQLQuery1")),
      SearchQuery(
          std::make_unique<TSQLQuery>(*SQLite3Connection1, *SQLTransaction1, "SearchQuery")),
      YearsQuery(std::make_unique<TSQLQuery>(*SQLite3Connection1, *SQLTransaction1, "YearsQuery")),
      HistoryQuery(
          std::make_unique<TSQLQuery>(*SQLite3Connection1, *SQLTransaction1, "HistoryQuery")) {
    SQLite3Connection1->Transaction = SQLTransaction1.get();
    SQLite3Connection1->AfterConnect = [this](TObject* s) { SQLite3Connection1AfterConnect(s); };
}

void DiaryStore::SQLite3Connection1AfterConnect(TObject*) {
    try {
        SQLite3Connection1->ExecuteDirect(statements::main_cache_size);
    } catch (const std::exception&) {
        // The setting reads the schema: a diary locked or unreadable now keeps the engine's
        // default cache, and its own statements say what is wrong.
    }
    const std::string& diary = SQLite3Connection1->DatabaseName;
    why_no_history_ = attach_history(
        *SQLite3Connection1, diary.substr(0, diary.find_last_of('/') + 1) + history_file_name);
}

DiaryStore::~DiaryStore() {
    // A build cut short is rolled back by the engine; the next start builds again.
    index_build_.reset();
    HistoryQuery.reset();
    YearsQuery.reset();
    SearchQuery.reset();
    SQLQuery1.reset();
    SQLTransaction1.reset();
    SQLite3Connection1.reset();
}

void DiaryStore::Open() {
    SQLite3Connection1->LoadLibrary();
    SQLite3Connection1->DatabaseName = exe_dir() + database_file_name;
    open_path();
    opened_ = true;
}

void DiaryStore::open_path() {
    const std::string& path = SQLite3Connection1->DatabaseName;
    if (!file_exists(path)) {
        SQLQuery1->SetSQL(statements::create_table);
        SQLQuery1->ExecSQL();
        // The empty table's index costs nothing now, and is in the same commit.
        SQLQuery1->SetSQL(statements::create_index);
        SQLQuery1->ExecSQL();
        SQLTransaction1->Commit();
    }
    SQLite3Connection1->Open();
    identity_ = identity_of(path);
}

std::optional<DiaryStore::Identity> DiaryStore::identity_of(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return Identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool DiaryStore::same_file(const Identity& a, const Identity& b) {
    return a.device == b.device && a.inode == b.inode;
}

bool DiaryStore::same_content(const Identity& a, const Identity& b) {
    auto same = [](const timespec& x, const timespec& y) {
        return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
    };
    // Whatever writes a file changes its status time, which no program can set back.
    return a.size == b.size && same(a.modified, b.modified) && same(a.changed, b.changed);
}

void DiaryStore::follow_path() {
    if (!opened_ || SQLTransaction1->Active()) return;
    const std::string& path = SQLite3Connection1->DatabaseName;
    if (SQLite3Connection1->Connected()) {
        std::optional<Identity> found = identity_of(path);
        if (found && !identity_) identity_ = found;
        if (found && same_file(*found, *identity_) && same_content(*found, *identity_)) return;
        // A file renamed, removed or replaced stays open in the engine, which would write on
        // into it; one rewritten in place (a backup copied over it) may hold a header that
        // the engine takes for the one it has cached, and its cached pages would then be
        // written over the new file's. Either way only a new connection is safe.
        SQLite3Connection1->Close();
    }
    identity_.reset();
    reopened_ = true;
    open_path();
}

bool DiaryStore::Follow() {
    follow_path();
    return std::exchange(reopened_, false);
}

void DiaryStore::EndRead() noexcept {
    try {
        SQLTransaction1->Rollback();
    } catch (...) {
        // A read has nothing to keep.
    }
}

DayEntry DiaryStore::read_day(const std::string& day) {
    SQLQuery1->Close();
    SQLQuery1->PacketRecords = -1;
    SQLQuery1->SetSQL(statements::day_lookup(day));
    SQLQuery1->Open();
    DayEntry entry;
    while (!SQLQuery1->Eof()) {
        std::string_view id = SQLQuery1->FieldAsText("ID");
        int64_t value = 0;
        std::from_chars(id.data(), id.data() + id.size(), value);
        entry.ids.push_back(value);
        entry.texts.push_back(SQLQuery1->FieldAsString("diary"));
        SQLQuery1->Next();
    }
    SQLQuery1->Close();
    return entry;
}

DayEntry DiaryStore::Day(const std::string& day) {
    follow_path();
    ReadScope read(*this);
    return read_day(day);
}

void DiaryStore::MonthDates(const std::string& first_day, const std::string& next_month,
                            const std::function<void(TDateTime)>& each) {
    follow_path();
    ReadScope read(*this);
    SQLQuery1->Close();
    SQLQuery1->Clear();
    SQLQuery1->SetSQL(statements::month_query(first_day, next_month));
    SQLQuery1->Open();
    while (!SQLQuery1->Eof()) {
        each(SQLQuery1->FieldAsDateTime("date"));
        SQLQuery1->Next();
    }
    SQLQuery1->Close();
}

void DiaryStore::PeriodRows(const std::string& first_day, const std::string& last_day,
                            const std::function<void()>& opened,
                            const std::function<void(TDateTime, const std::string&)>& each) {
    follow_path();
    ReadScope read(*this);
    TSQLQuery& query = *SQLQuery1;
    query.Clear();
    // A row at a time, into the same buffers: a century's rows read whole before the first is
    // listed would hold the text twice and cost an allocation a row (a day's lookup reads all).
    query.PacketRecords = 10;
    query.SetSQL(statements::period_listing(first_day, last_day));
    query.Open();
    opened();
    while (!query.Eof()) {
        TDateTime date = query.FieldAsDateTime("date");
        std::string text = query.FieldAsString("diary");
        each(date, text);
        query.Next();
    }
    query.Close();
}

bool DiaryStore::StartIndexBuild() {
    if (!opened_ || index_build_ || !SQLite3Connection1->Connected()) return false;
    try {
        if (SQLite3Connection1->ExecuteDirect(statements::index_due) != "1") return false;
    } catch (const std::exception&) {
        // A diary that cannot be read now (another program's lock) is looked at next start.
        return false;
    }
    const SqliteApi& api = Engine();
    api.busy_timeout(SQLite3Connection1->handle(), wait_for_build_ms);
    LetBuildCommit();
    index_build_ = std::make_unique<IndexBuild>(api, Path(), build_patience);
    return true;
}

bool DiaryStore::IndexBuilding() {
    if (!index_build_) return false;
    if (!index_build_->Done()) return true;
    end_index_build();
    return false;
}

void DiaryStore::LetBuildCommit() {
    if (!SQLTransaction1->Active()) return;
    for (const TSQLQuery* query : {SQLQuery1.get(), SearchQuery.get()})
        if (query->Reading()) return;
    try {
        // Nothing of a write is ever left pending (a failed commit rolls back), so this ends
        // a read.
        SQLTransaction1->Commit();
    } catch (const std::exception&) {
        // The next action starts its own transaction and says what fails.
    }
}

void DiaryStore::WaitForIndex() {
    if (!index_build_) return;
    LetBuildCommit();
    index_build_->Result();
    end_index_build();
}

void DiaryStore::end_index_build() {
    index_result_ = index_build_->Result();
    index_build_.reset();
    if (SQLite3Connection1->Connected()) Engine().busy_timeout(SQLite3Connection1->handle(), 0);
    if (index_result_->outcome != IndexOutcome::Built)
        std::fprintf(stderr, "zorvik: the diary has no index yet: %s\n",
                     index_result_->error.c_str());
}

std::optional<std::string> DiaryStore::read_day_text(const char* sql) {
    TSQLQuery& query = *YearsQuery;
    query.Close();
    query.SetSQL(sql);
    query.Open();
    std::optional<std::string> day;
    if (!query.Eof()) day = query.FieldAsString("date");
    query.Close();
    return day;
}

namespace {
// A day text that other_year_days made.
TDateTime read_day_text_date(const std::string& day) {
    auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        std::from_chars(day.data() + at, day.data() + at + length, value);
        return value;
    };
    return encode_date(number(0, 4), number(5, 2), number(8, 2));
}
} // namespace

std::vector<YearEntry> DiaryStore::OtherYears(TDateTime day) {
    std::vector<YearEntry> entries;
    follow_path();
    ReadScope read(*this);
    std::optional<std::string> first = read_day_text(statements::first_date);
    std::optional<std::string> last = read_day_text(statements::last_date);
    std::optional<int> first_year = first ? day_text_year(*first) : std::nullopt;
    std::optional<int> last_year = last ? day_text_year(*last) : std::nullopt;
    if (!first_year || !last_year) return entries;
    TSQLQuery& query = *YearsQuery;
    std::vector<std::string> texts;
    for (const std::string& other : other_year_days(day, *first_year, *last_year)) {
        query.Close();
        query.PacketRecords = -1;
        query.SetSQL(statements::day_lookup(other));
        query.Open();
        texts.clear();
        while (!query.Eof()) {
            texts.push_back(query.FieldAsString("diary"));
            query.Next();
        }
        query.Close();
        if (!texts.empty())
            entries.push_back({read_day_text_date(other), other, day_editor_text(texts)});
    }
    return entries;
}

bool DiaryChange::changes_diary() const {
    return write.changes_days ||
           std::any_of(changed.begin(), changed.end(), [](int rows) { return rows > 0; });
}

DiaryChanges::Follower::Follower(DiaryChanges& changes, Tell tell)
    : changes_(changes), tell_(std::move(tell)) {
    changes_.followers_.push_back(this);
}

DiaryChanges::Follower::~Follower() {
    std::erase(changes_.followers_, this);
}

std::unique_ptr<DiaryChanges::Follower> DiaryChanges::follow(Tell tell) {
    return std::make_unique<Follower>(*this, std::move(tell));
}

std::exception_ptr DiaryChanges::tell(const DiaryChange& change) {
    std::exception_ptr first;
    // A follower that a follower's step made go is not told.
    for (Follower* follower : std::vector<Follower*>(followers_)) {
        if (std::find(followers_.begin(), followers_.end(), follower) == followers_.end()) continue;
        try {
            if (follower->tell_) follower->tell_(change);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    return first;
}

std::optional<search::Bounds> DiaryStore::SearchBounds() {
    follow_path();
    ReadScope read(*this);
    return search::read_bounds(*SearchQuery);
}

void DiaryStore::SearchSlice(int64_t first, int64_t last, search::Results& results) {
    ReadScope read(*this);
    search::read_slice(*SearchQuery, first, last, results);
}

std::optional<std::string> DiaryStore::SearchRow(int64_t id) {
    ReadScope read(*this);
    return search::read_row(*SearchQuery, id);
}

history::DayVersions DiaryStore::DayVersions(const std::string& day) {
    struct EndsRead {
        DiaryStore& store;
        ~EndsRead() { store.EndRead(); }
    } ends{*this};
    history::DayVersions versions;
    versions.read(*HistoryQuery, day, HistoryAttached());
    return versions;
}

void DiaryStore::roll_back() {
    try {
        SQLTransaction1->Rollback();
    } catch (...) {
        // The failure that made the write stop is the one to report.
    }
}

bool DiaryStore::run_statements(const std::vector<WriteStatement>& statements,
                                std::vector<int>& changed) {
    for (const WriteStatement& statement : statements) {
        try {
            SQLQuery1->SetSQL(statement.sql);
            for (const WriteStatement::Param& param : statement.params) {
                if (const auto* text = std::get_if<std::string>(&param.value))
                    SQLQuery1->ParamAsString(param.name, *text);
                else
                    SQLQuery1->ParamAsInteger(param.name, std::get<int64_t>(param.value));
            }
            SQLQuery1->ExecSQL();
        } catch (...) {
            // The engine takes back a failed statement by itself; what earlier statements of
            // this write did must go with it, or a later commit would store half of the write,
            // and the transaction must not stay open while the program waits.
            roll_back();
            throw;
        }
        changed.push_back(SQLQuery1->RowsAffected());
        if (statement.required && changed.back() == 0) {
            roll_back();
            return false;
        }
    }
    return true;
}

bool DiaryStore::check_rows(const DiaryWrite& write) {
    if (!write.check) return true;
    if (!SQLTransaction1->Active()) SQLTransaction1->StartTransaction();
    DayEntry found;
    try {
        found = read_day(write.check->day);
    } catch (...) {
        roll_back();
        throw;
    }
    if (found == write.check->rows) return true;
    // Another program or a restore has changed the day since the window read it: whatever
    // the write replaces or keeps in the history would not be what the user saw.
    roll_back();
    stale_ = std::move(found);
    return false;
}

void DiaryStore::commit(const DiaryWrite& write) {
    if (write.check) {
        try {
            rows_after_ = read_day(write.check->day);
        } catch (...) {
            roll_back();
            throw;
        }
    }
    // A failing commit rolls back by itself (TSQLTransaction::Commit).
    SQLTransaction1->Commit();
    committed_ = true;
    // The file now differs from the one the store last knew by this write alone.
    identity_ = identity_of(SQLite3Connection1->DatabaseName);
}

std::vector<int> DiaryStore::run_alone(const DiaryWrite& write) {
    if (!check_rows(write)) return {};
    std::vector<int> changed;
    changed.reserve(write.statements.size());
    if (!run_statements(write.statements, changed)) return changed;
    commit(write);
    return changed;
}

std::vector<int> DiaryStore::Run(const DiaryWrite& write,
                                 const std::function<void(const std::vector<int>&)>& stored) {
    // A write's lock would wait for the build's; the write waits for the build instead, with
    // no read of its own open, which the build's commit would wait for in turn.
    WaitForIndex();
    committed_ = false;
    std::vector<int> changed = run_write(write);
    if (!committed_) return changed;
    // The diary has changed whatever the writer's step does: every follower hears of it.
    std::exception_ptr failure;
    try {
        if (stored) stored(changed);
    } catch (...) {
        failure = std::current_exception();
    }
    std::exception_ptr followed = on_change.tell({write, changed});
    if (failure || followed) std::rethrow_exception(failure ? failure : followed);
    return changed;
}

std::vector<int> DiaryStore::run_write(const DiaryWrite& write) {
    history_not_kept_.reset();
    stale_.reset();
    rows_after_ = {};
    follow_path();
    if (write.history.empty()) return run_alone(write);
    std::optional<std::string> why = why_no_history_;
    if (!why) {
        if (!check_rows(write)) return {};
        std::vector<int> kept;
        try {
            run_statements(write.history, kept);
        } catch (const std::exception& e) {
            why = e.what();
        }
    }
    if (!why) {
        std::vector<int> changed;
        changed.reserve(write.statements.size());
        // A failure in the diary itself rolls back the history's rows with it and goes on.
        if (!run_statements(write.statements, changed)) return changed;
        try {
            commit(write);
            return changed;
        } catch (const std::exception& e) {
            // The commit has rolled both files back. When the history was what failed, the
            // write alone goes through; when the diary was, it fails again and says so.
            why = e.what();
        }
    }
    std::vector<int> changed = run_alone(write);
    if (write.keeps_unsaved_text ||
        std::any_of(changed.begin(), changed.end(), [](int rows) { return rows > 0; }))
        history_not_kept_ = why;
    return changed;
}

} // namespace zorvik
