// A day's history as the history window lists it: the stored text, the texts that the history
// file keeps of each change and delete, and the day's texts in the daily copies, which are read
// a slice at a time. No display here: the window, the tests and the benchmarks share these rules.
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

// Where a version of a day's text comes from.
enum class Kind { Current, Changed, Deleted, Backup };
// "現在", "変更", "削除", "バックアップ".
const char* kind_label(Kind kind);

struct Version {
    Kind kind = Kind::Current;
    // Changed, Deleted: the local time of the write, "2026-12-16T21:05:33.042+09:00";
    // Backup: the copy's date, "2026-12-16"; Current: empty.
    std::string when;
    // The version as the editor shows it: its rows joined as a loaded day's are.
    std::string text;
};
// What the list shows as the version's time: "2026-12-16 21:05", "2026-12-16", or nothing.
std::string when_label(const Version& version);

// A day's versions, newest first: the stored text, then each write that the history holds
// (the rows that one write kept shown as one text), and the copies' texts placed by their
// dates among them.
class DayVersions {
public:
    // Reads the stored text and the history of `day` with `query`, on the diary's connection;
    // the history only when it is attached.
    void read(TSQLQuery& query, const std::string& day, bool history_attached);
    // A copy's text of the day: listed unless a version listed above it has the same text, or
    // the history holds it (the history says when it went). Returns the index it took.
    std::optional<std::size_t> add_backup(const std::string& copy_date, std::string text);

    const std::vector<Version>& versions() const { return versions_; }
    bool empty() const { return versions_.empty(); }

private:
    std::vector<Version> versions_;
};

// A daily copy of the diary.
struct BackupCopy {
    std::string path;
    std::string name; // "Vekta-2026-12-16.db"
    std::string date; // "2026-12-16"
};
// The copies of the diary in `folder`, newest first; none when the folder cannot be read.
std::vector<BackupCopy> backup_copies(const std::string& folder);

// Reads a day's text from each copy in turn, in slices of row identities so that each step
// takes a few milliseconds, each copy through a read-only connection of its own that reads the
// file ahead and closes when its reading ends. A copy that cannot be read, or that another
// program cuts short while it is read, is passed over and named.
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
    // Does one bounded piece of the reading; false once every copy has been read. What a copy
    // held of the day comes out of `found` at the step that finished it.
    bool Step(std::optional<Found>& found);
    bool Finished() const { return next_ >= copies_.size() && !open_; }
    // The names of the copies that could not be read, newest first.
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
    // Identities in a slice: a small first one of each copy, then as many as took about
    // slice_time, at most four times as many as the slice before and at most 4096: where a
    // copy's pages come from the disk, a slice paced by the pages before it that the system had
    // read ahead would wait for every one of its own.
    StepPacer pacer_;
    std::unique_ptr<Open> open_;
    std::vector<std::string> unreadable_;
};

} // namespace zorvik::history
