// The draft: the text the user typed and has not stored, kept beside the diary so that no end
// of the program loses it. Display-free: its bytes, how they read, and what start-up does with
// the files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/date_time.h"

namespace zorvik {

class FileKeeper;

inline constexpr const char* draft_file_name = "Vekta-draft.txt";
inline constexpr const char* draft_unreadable_suffix = ".unreadable";
// The first word of a draft file's first line, the seal.
inline constexpr std::string_view draft_seal_word = "zorvik-draft";

struct Draft {
    std::string day; // a day text
    std::string text;
    bool operator==(const Draft&) const = default;
};

// The day text, one line feed, then the text exactly.
std::string draft_body(std::string_view day, std::string_view text);
// A draft file's bytes: the seal, a first line "zorvik-draft <length> <checksum>" that gives the
// length of the body after it in bytes (decimal) and its CRC-32 (eight lower-case hex digits),
// then the body. A file cut anywhere, or filled with anything but what was written, breaks it.
std::string seal_draft(std::string body);
std::string draft_bytes(std::string_view day, std::string_view text);
// CRC-32 as zlib and PNG compute it.
std::uint32_t crc32(std::string_view bytes);

struct DraftReading {
    std::optional<Draft> draft;
    // The bytes begin with the seal or a beginning of it: they were written sealed, and are a
    // draft only whole.
    bool sealed = false;
    // Why they hold no draft.
    std::string why;
};
// What a draft file's bytes hold: a sealed draft that is whole, or a draft as written before the
// seal (the day text, one line feed, the text), which is read as it always was. No draft: a seal
// that does not match what follows, no line feed, a first line that is not the day text of a
// date, or bytes that are not UTF-8.
DraftReading read_draft_file(std::string_view bytes);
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

    // At start-up, before anything is written: takes the newest whole draft. A write that an
    // end of the program or a power cut left before its flush or its name (see FileKeeper) is
    // newer than the draft: the newest of them that is whole is flushed and becomes the draft,
    // and the rest (older, or cut short, which standard error says) are removed. A draft that
    // cannot be read is renamed with the ".unreadable" suffix (replacing an older one), with one
    // line on standard error; when even that fails no draft is written in this run, and
    // standard error says so. Returns the draft found, if any.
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
