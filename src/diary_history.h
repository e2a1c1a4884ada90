// A day's history as the history window lists it, apart from any display.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqldb.h"
#include "platform/step_pacer.h"

namespace zorvik::history {

enum class Kind { Current, Changed, Deleted, Backup };
// "現在", "変更", "削除", "バックアップ".
const char* kind_label(Kind kind);

struct Version {
    Kind kind = Kind::Current;
    // Changed, Deleted: "2026-12-16T21:05:33.042+09:00"; Backup: "2026-12-16"; Current: empty.
    std::string when;
    // Rows joined as a loaded day's are.
    std::string text;
};
// "2026-12-16 21:05", "2026-12-16", or nothing.
std::string when_label(const Version& version);

// Newest first; the rows that one write kept are one text, and the copies go by their dates.
class DayVersions {
public:
    void read(TSQLQuery& query, const std::string& day, bool history_attached);
    // Listed unless a version above it has the same text or the history holds it (the history
    // says when it went).
    std::optional<std::size_t> add_backup(const std::string& copy_date, std::string text);

    const std::vector<Version>& versions() const { return versions_; }
    bool empty() const { return versions_.empty(); }

private:
    std::vector<Version> versions_;
};

struct BackupCopy {
    std::string path;
    std::string name; // "Vekta-2026-12-16.db"
    std::string date; // "2026-12-16"
};
// None when the folder cannot be read.
std::vector<BackupCopy> backup_copies(const std::string& folder);

// A slice of row identities at a time, each copy through a read-only connection that reads
// the file ahead. A copy that cannot be read, or that is cut short meanwhile, is passed over.
class BackupReader {
public:
    BackupReader(std::vector<BackupCopy> copies, std::string day,
                 std::chrono::microseconds slice_time = std::chrono::milliseconds(4));
    ~BackupReader();
    BackupReader(const BackupReader&) = delete;
    BackupReader& operator=(const BackupReader&) = delete;

    struct Found {
        std::string date;
        std::string text; // as the editor shows it
    };
    // False once every copy has been read; a copy's text comes out at the step that finished it.
    bool Step(std::optional<Found>& found);
    bool Finished() const { return next_ >= copies_.size() && !open_; }
    const std::vector<std::string>& unreadable() const { return unreadable_; }

private:
    struct Open;
    void open_copy();
    void read_slice(std::optional<Found>& found);
    void finish_copy(std::optional<Found>& found);
    void fail_copy();

    std::vector<BackupCopy> copies_;
    std::string day_;
    std::size_t next_ = 0;
    // At most 4096 identities: where a copy's pages come from the disk, a slice paced by pages the
    // system had read ahead would wait for every one of its own.
    StepPacer pacer_;
    std::unique_ptr<Open> open_;
    std::vector<std::string> unreadable_;
};

} // namespace zorvik::history
