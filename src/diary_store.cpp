#include "diary_store.h"

#include <charconv>

#include <sys/stat.h>

#include "diary.h"
#include "platform/exe_dir.h"

namespace zorvik {

namespace {

// A file counts as there when its path, links followed, reaches something that is no directory.
bool file_exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace

DiaryWrite DiaryWrite::register_entry(const std::string& day, const std::string& text) {
    return {{{statements::register_entry, {{"date", day}, {"diary", text}}}}, true};
}

DiaryWrite DiaryWrite::change_entry(const std::string& day, const std::string& text) {
    return {{{statements::change_entry, {{"diary", text}, {"date", day}}}}, false};
}

DiaryWrite DiaryWrite::delete_day(const std::string& day) {
    return {{{statements::delete_day(day), {}}}, true};
}

DiaryWrite DiaryWrite::merge_rows(const std::vector<int64_t>& rows, const std::string& text) {
    DiaryWrite write;
    // The marks count rows, so they follow the rows that went.
    write.changes_days = true;
    write.statements.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i == 0)
            write.statements.push_back(
                {statements::change_row, {{"diary", text}, {"id", rows[i]}}, true});
        else
            write.statements.push_back({statements::delete_row, {{"id", rows[i]}}});
    }
    return write;
}

DiaryStore::DiaryStore()
    : SQLite3Connection1(std::make_unique<TSQLite3Connection>("SQLite3Connection1")),
      SQLTransaction1(std::make_unique<TSQLTransaction>(*SQLite3Connection1)),
      SQLQuery1(std::make_unique<TSQLQuery>(*SQLite3Connection1, *SQLTransaction1, "SQLQuery1")),
      SearchQuery(
          std::make_unique<TSQLQuery>(*SQLite3Connection1, *SQLTransaction1, "SearchQuery")) {
    SQLite3Connection1->Transaction = SQLTransaction1.get();
}

DiaryStore::~DiaryStore() {
    SearchQuery.reset();
    SQLQuery1.reset();
    SQLTransaction1.reset();
    SQLite3Connection1.reset();
}

void DiaryStore::Open() {
    SQLite3Connection1->LoadLibrary();
    SQLite3Connection1->DatabaseName = exe_dir() + database_file_name;
    if (!file_exists(SQLite3Connection1->DatabaseName)) {
        SQLQuery1->SetSQL(statements::create_table);
        SQLQuery1->ExecSQL();
        SQLTransaction1->Commit();
    }
    SQLTransaction1->StartTransaction();
    opened_ = true;
}

DayEntry DiaryStore::Day(const std::string& day) {
    SQLQuery1->Close();
    SQLQuery1->PacketRecords = -1;
    SQLQuery1->SetSQL(statements::day_lookup(day));
    if (!SQLTransaction1->Active()) SQLTransaction1->StartTransaction();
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
    return entry;
}

void DiaryStore::MonthDates(const std::string& first_day, const std::string& next_month,
                            const std::function<void(TDateTime)>& each) {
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
    TSQLQuery& query = *SQLQuery1;
    query.Clear();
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

std::optional<search::Bounds> DiaryStore::SearchBounds() {
    return search::read_bounds(*SearchQuery);
}

void DiaryStore::SearchSlice(int64_t first, int64_t last, search::Results& results) {
    search::read_slice(*SearchQuery, first, last, results);
}

std::optional<std::string> DiaryStore::SearchRow(int64_t id) {
    return search::read_row(*SearchQuery, id);
}

std::vector<int> DiaryStore::Run(const DiaryWrite& write) {
    std::vector<int> changed;
    changed.reserve(write.statements.size());
    auto roll_back = [&] {
        try {
            SQLTransaction1->Rollback();
        } catch (...) {
            // The failure that made the write stop is the one to report.
        }
    };
    for (const WriteStatement& statement : write.statements) {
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
            // this write did must go with it, or a later commit would store half of the write.
            if (!changed.empty()) roll_back();
            throw;
        }
        changed.push_back(SQLQuery1->RowsAffected());
        if (statement.required && changed.back() == 0) {
            roll_back();
            return changed;
        }
    }
    // A failing commit rolls back by itself (TSQLTransaction::Commit).
    SQLTransaction1->Commit();
    return changed;
}

} // namespace zorvik
