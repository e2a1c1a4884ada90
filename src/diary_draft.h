// The draft: the text the user typed and has not stored, kept beside the diary so that no end
// of the program loses it. Display-free: its bytes, how they read, and what start-up does with
// the files.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/date_time.h"

namespace zorvik {

class FileKeeper;

inline constexpr const char* draft_file_name = "Vekta-draft.txt";
inline constexpr const char* draft_temporary_suffix = ".tmp";
inline constexpr const char* draft_unreadable_suffix = ".unreadable";

struct Draft {
    std::string day; // a day text
    std::string text;
    bool operator==(const Draft&) const = default;
};

// The day text, one line feed, then the text exactly.
std::string draft_bytes(std::string_view day, std::string_view text);
// The draft the bytes hold; nullopt when they hold none: no line feed, a first line that is not
// the day text of a date, or bytes that are not UTF-8.
std::optional<Draft> read_draft(std::string_view bytes);
// The date of a draft's day text.
TDateTime draft_date(const Draft& draft);

// The draft file of the diary in `folder` (a path ending with its separator, or empty).
class DraftFile {
public:
    explicit DraftFile(std::string folder);
    ~DraftFile();
    DraftFile(const DraftFile&) = delete;
    DraftFile& operator=(const DraftFile&) = delete;

    // At start-up, before anything is written: removes a leftover temporary file and reads the
    // draft. A draft that cannot be read is renamed with the ".unreadable" suffix (replacing
    // an older one), with one line on standard error; when even that fails no draft is written
    // in this run, and standard error says so. Returns the draft found, if any.
    std::optional<Draft> TakeAtStart();
    // Keeps the draft file as it is for the rest of the run: it is neither written nor removed
    // (the diary could not be read, so it cannot be known to be stored).
    void LeaveAlone();

    bool Enabled() const { return keeper_ != nullptr; }
    // Hands the draft to the writer's thread and returns at once.
    void Write(std::string_view day, std::string_view text);
    // Removes the draft, after any write under way.
    void Remove();
    // Writes the draft at once and returns when it is on the disk.
    bool WriteNow(std::string_view day, std::string_view text);
    // Returns once every write and removal asked for has been carried out.
    void Flush();

    std::string path() const { return folder_ + draft_file_name; }

private:
    void disable(const std::string& why);
    std::string folder_;
    std::unique_ptr<FileKeeper> keeper_;
};

} // namespace zorvik
