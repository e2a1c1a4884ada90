#include "diary_history.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "backup_rules.h"
#include "diary.h"
#include "diary_search.h"

namespace zorvik::history {

const char* kind_label(Kind kind) {
    switch (kind) {
    case Kind::Current:
        return "現在";
    case Kind::Changed:
        return statements::history::changed;
    case Kind::Deleted:
        return statements::history::deleted;
    case Kind::Backup:
        return "バックアップ";
    }
    return "";
}

std::string when_label(const Version& version) {
    const std::string& w = version.when;
    if (version.kind == Kind::Changed || version.kind == Kind::Deleted) {
        if (w.size() >= 16 && w[10] == 'T') return w.substr(0, 10) + " " + w.substr(11, 5);
    }
    return w;
}

void DayVersions::read(TSQLQuery& query, const std::string& day, bool history_attached) {
    versions_.clear();
    query.Close();
    query.PacketRecords = -1;
    query.SetSQL(statements::day_lookup(day));
    query.Open();
    if (!query.Eof()) {
        std::vector<std::string> rows;
        while (!query.Eof()) {
            rows.push_back(query.FieldAsString("diary"));
            query.Next();
        }
        versions_.push_back({Kind::Current, {}, day_editor_text(rows)});
    }
    query.Close();
    if (!history_attached) return;

    query.Clear();
    query.SetSQL(statements::history::day_versions);
    query.ParamAsString("date", day);
    query.Open();
    // The rows of one write come together, in the order of the diary's rows. A write keeps each
    // row once: a row without an ID, or with one that the write has already kept, is the
    // editor's unsaved text that a delete dropped, a version of its own.
    std::vector<Version> writes;
    std::vector<std::string> rows;
    std::vector<std::string> ids;
    std::string when, action;
    auto finish = [&] {
        if (rows.empty()) return;
        Kind kind = action == statements::history::deleted ? Kind::Deleted : Kind::Changed;
        writes.push_back({kind, when, day_editor_text(rows)});
        rows.clear();
        ids.clear();
    };
    while (!query.Eof()) {
        std::string_view row_when = query.FieldAsText("saved_at");
        std::string_view row_action = query.FieldAsText("action");
        std::string id(query.FieldAsText("entry_id"));
        bool own = id.empty() || std::find(ids.begin(), ids.end(), id) != ids.end();
        if (own || row_when != when || row_action != action) {
            finish();
            when = row_when;
            action = row_action;
        }
        rows.push_back(query.FieldAsString("diary"));
        // Nothing of a later row joins the unsaved text.
        if (own)
            finish();
        else
            ids.push_back(std::move(id));
        query.Next();
    }
    finish();
    query.Close();
    versions_.insert(versions_.end(), std::make_move_iterator(writes.rbegin()),
                     std::make_move_iterator(writes.rend()));
}

std::optional<std::size_t> DayVersions::add_backup(const std::string& copy_date, std::string text) {
    // A copy is made as its day begins: it stands below the writes of its own day and above
    // those of the days before, and below the newer copies.
    std::size_t at = 0;
    while (at < versions_.size()) {
        const Version& v = versions_[at];
        if (v.kind != Kind::Current && std::string_view(v.when).substr(0, 10) < copy_date) break;
        ++at;
    }
    for (std::size_t i = 0; i < at; ++i)
        if (versions_[i].text == text) return std::nullopt;
    versions_.insert(versions_.begin() + long(at), {Kind::Backup, copy_date, std::move(text)});
    return at;
}

std::vector<BackupCopy> backup_copies(const std::string& folder) {
    std::vector<BackupCopy> copies;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return copies;
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        if (!backup_file_date(name, database_file_name)) continue;
        std::error_code kind_error;
        if (!entry.is_regular_file(kind_error)) continue;
        std::string date = name.substr(name.size() - std::string_view("YYYY-MM-DD.db").size(), 10);
        copies.push_back({entry.path().string(), name, date});
    }
    std::sort(copies.begin(), copies.end(),
              [](const BackupCopy& a, const BackupCopy& b) { return a.date > b.date; });
    return copies;
}

struct BackupReader::Open {
    TSQLite3Connection connection{"BackupConnection"};
    TSQLTransaction transaction{connection};
    TSQLQuery query{connection, transaction, "BackupQuery"};
    int64_t next_id = 0, last_id = 0;
    std::vector<std::string> rows;
    ~Open() {
        query.Close();
        try {
            transaction.Rollback();
        } catch (...) {
            // Closing the connection ends what the engine still holds.
        }
    }
};

BackupReader::BackupReader(std::vector<BackupCopy> copies, std::string day,
                           std::chrono::microseconds slice_time)
    : copies_(std::move(copies)), day_(std::move(day)),
      pacer_({.step_time = slice_time,
              .first = 256,
              .least = 64,
              .most = 4096,
              .growth = 4,
              .shortest = std::chrono::microseconds(50)}) {}

BackupReader::~BackupReader() = default;

bool BackupReader::Step(std::optional<Found>& found) {
    found.reset();
    if (Finished()) return false;
    try {
        if (!open_)
            open_copy();
        else
            read_slice(found);
    } catch (const std::exception&) {
        fail_copy();
    }
    return !Finished();
}

void BackupReader::open_copy() {
    const BackupCopy& copy = copies_[next_];
    open_ = std::make_unique<Open>();
    open_->connection.OpenFlags = sofReadOnly;
    open_->connection.ReadAhead = true;
    open_->connection.LoadLibrary();
    open_->connection.DatabaseName = copy.path;
    open_->connection.ExecuteDirect(statements::backup::cache_size);
    auto bounds = search::read_bounds(open_->query);
    if (!bounds) {
        std::optional<Found> none;
        finish_copy(none);
        return;
    }
    open_->next_id = bounds->first;
    open_->last_id = bounds->last;
    // A copy's first pages may have to come from the disk, where the last copy's last pages
    // were read ahead by the system: its first slice is a small one again.
    pacer_.restart();
}

void BackupReader::read_slice(std::optional<Found>& found) {
    Open& o = *open_;
    auto start = std::chrono::steady_clock::now();
    int64_t ids = pacer_.size();
    int64_t last = o.last_id - o.next_id < ids ? o.last_id : o.next_id + ids - 1;
    o.query.Clear();
    o.query.PacketRecords = -1;
    o.query.SetSQL(statements::backup::day_slice);
    o.query.ParamAsInteger("first", o.next_id);
    o.query.ParamAsInteger("last", last);
    o.query.ParamAsString("date", day_);
    o.query.Open();
    while (!o.query.Eof()) {
        o.rows.push_back(o.query.FieldAsString("diary"));
        o.query.Next();
    }
    o.query.Close();
    // Paced by the identities it read, which the end of a copy makes fewer than asked for.
    pacer_.pace(last - o.next_id + 1, std::chrono::steady_clock::now() - start);
    if (last >= o.last_id) {
        finish_copy(found);
        return;
    }
    o.next_id = last + 1;
}

void BackupReader::finish_copy(std::optional<Found>& found) {
    if (!open_->rows.empty()) found = Found{copies_[next_].date, day_editor_text(open_->rows)};
    open_.reset();
    ++next_;
}

void BackupReader::fail_copy() {
    unreadable_.push_back(copies_[next_].name);
    open_.reset();
    ++next_;
}

} // namespace zorvik::history
