/*
 * Turns a day and its unsaved text into bytes that can prove themselves whole, reads such bytes
 * back, and settles at start-up which file on disk holds the draft. On the way out draft_body
 * joins day and text, and seal_draft, handed to the FileKeeper, puts the length and checksum in
 * front. On the way in read_draft_file checks that seal before read_body splits day from text.
 * TakeAtStart has to run before the first write, because it judges, renames and removes what an
 * earlier run left. Writing and removing go through keeper_; once disable has reset it, they do
 * nothing for the rest of the run.
 */
#include "diary_draft.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_keeper.h"

namespace zorvik {

namespace {

const char* const program_name = "zorvik";

// Gives 0 for an empty view and has no overflow check: the callers pass at most four characters,
// cut at fixed places.
std::optional<int> digits(std::string_view text) {
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The day text of an existing date, exactly as day_text writes it.
bool is_day_text(std::string_view day) {
    // The length is tested first, so that positions 4 and 7 exist.
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
    auto year = digits(day.substr(0, 4));
    auto month = digits(day.substr(5, 2));
    auto d = digits(day.substr(8, 2));
    return year && month && d && *year >= 1 && is_valid_date(*year, *month, *d);
}

// The whole file at `path`, or the system's reason why it cannot be read.
bool read_whole(const std::string& path, std::string& bytes, std::string& why) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the fstat below then
    // turns it away as not a plain file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a plain file";
        ::close(fd);
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        // Bytes are appended, so the caller passes an empty string; after a failed read it may
        // hold a part of the file.
        bytes.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return true;
}

} // namespace

// The day must hold no line feed, since read_body ends it at the first one; line feeds in the text
// come back unchanged.
std::string draft_body(std::string_view day, std::string_view text) {
    std::string bytes;
    bytes.reserve(day.size() + 1 + text.size());
    bytes.append(day).append(1, '\n').append(text);
    return bytes;
}

// The table is built once, on the first call, and the language guards that step when two threads
// arrive together. For no bytes the loop is skipped and the result is 0xFFFFFFFF ^ 0xFFFFFFFF = 0.
std::uint32_t crc32(std::string_view bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// For the body "2024-05-01", a line feed and "Hi", the length given is 10 + 1 + 2 = 13.
std::string seal_draft(std::string body) {
    // Eight digits and the closing null; %08x pads with zeros because read_seal accepts no shorter
    // checksum.
    char checksum[9];
    std::snprintf(checksum, sizeof checksum, "%08x", unsigned(crc32(body)));
    std::string bytes =
        std::string(draft_seal_word) + " " + std::to_string(body.size()) + " " + checksum + "\n";
    bytes.reserve(bytes.size() + body.size());
    return bytes.append(body);
}

std::string draft_bytes(std::string_view day, std::string_view text) {
    return seal_draft(draft_body(day, text));
}

namespace {

// The body of a draft, which is all of a draft written before the seal.
DraftReading read_body(std::string_view bytes) {
    DraftReading reading;
    auto end_of_day = bytes.find('\n');
    if (end_of_day == std::string_view::npos) {
        reading.why = "it has no day line";
        return reading;
    }
    std::string_view day = bytes.substr(0, end_of_day);
    std::string_view text = bytes.substr(end_of_day + 1);
    if (!is_day_text(day))
        reading.why = "its first line is no day";
    else if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr))
        reading.why = "it is not UTF-8";
    else
        reading.draft = Draft{std::string(day), std::string(text)};
    return reading;
}

// The length and checksum of a seal's line after its word and space: "<digits> <8 hex>".
bool read_seal(std::string_view line, std::size_t& length, std::uint32_t& checksum) {
    auto space = line.find(' ');
    // At most 18 digits, so the length stays below 10^18 and cannot overflow a 64-bit size_t.
    if (space == std::string_view::npos || space == 0 || space > 18) return false;
    std::string_view hex = line.substr(space + 1);
    if (hex.size() != 8) return false;
    length = 0;
    for (char c : line.substr(0, space)) {
        if (c < '0' || c > '9') return false;
        length = length * 10 + std::size_t(c - '0');
    }
    checksum = 0;
    for (char c : hex) {
        // Upper-case digits give -1 and are refused, as seal_draft writes lower case only.
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        checksum = checksum << 4 | std::uint32_t(digit);
    }
    return true;
}

} // namespace

DraftReading read_draft_file(std::string_view bytes) {
    const std::string seal = std::string(draft_seal_word) + " ";
    // Only the shorter of the two lengths is compared, so a file cut to "zorv" still counts as
    // sealed and is reported as cut short. Empty bytes would match any beginning, so they are sent
    // to read_body by name, which finds no day line.
    if (bytes.empty() || seal.compare(0, std::min(bytes.size(), seal.size()), bytes, 0,
                                      std::min(bytes.size(), seal.size())) != 0)
        return read_body(bytes);
    DraftReading reading;
    reading.sealed = true;
    auto end_of_seal = bytes.find('\n');
    std::size_t length = 0;
    std::uint32_t checksum = 0;
    if (end_of_seal == std::string_view::npos) {
        reading.why = "it is cut short in its first line";
        return reading;
    }
    if (end_of_seal < seal.size() ||
        !read_seal(bytes.substr(seal.size(), end_of_seal - seal.size()), length, checksum)) {
        reading.why = "its first line is no whole seal";
        return reading;
    }
    std::string_view body = bytes.substr(end_of_seal + 1);
    // Compared before the checksum, so that a cut file is reported with its byte counts; bytes too
    // many fail here as well.
    if (body.size() != length) {
        reading.why = "it holds " + std::to_string(body.size()) + " bytes of the " +
                      std::to_string(length) + " that its first line gives";
        return reading;
    }
    if (crc32(body) != checksum) {
        reading.why = "its bytes do not match the checksum of its first line";
        return reading;
    }
    // read_body returns a fresh reading with sealed false, hence the flag is set again. A matching
    // seal can still enclose no draft, when the day or the UTF-8 is wrong.
    reading = read_body(body);
    reading.sealed = true;
    return reading;
}

std::optional<Draft> read_draft(std::string_view bytes) {
    return read_draft_file(bytes).draft;
}

// The day must have passed is_day_text, as it has in a Draft from read_draft_file: the digits are
// dereferenced unchecked.
TDateTime draft_date(const Draft& draft) {
    return encode_date(*digits(std::string_view(draft.day).substr(0, 4)),
                       *digits(std::string_view(draft.day).substr(5, 2)),
                       *digits(std::string_view(draft.day).substr(8, 2)));
}

// keeper_ is built from folder_, so folder_ must stay declared before it.
DraftFile::DraftFile(std::string folder)
    : folder_(std::move(folder)),
      keeper_(std::make_unique<FileKeeper>(folder_ + draft_file_name,
                                           std::string(program_name) + ": draft", seal_draft)) {}

// Defined here, where FileKeeper is a complete type, as the unique_ptr needs to delete it.
DraftFile::~DraftFile() = default;

void DraftFile::disable(const std::string& why) {
    keeper_.reset();
    std::fprintf(stderr, "%s: no draft of unsaved text in this run: %s\n", program_name,
                 why.c_str());
}

std::optional<Draft> DraftFile::TakeAtStart() {
    std::string file = path();
    // The newest whole write among those left before their flush or their name, newest first.
    std::optional<Draft> newest;
    std::string newest_name;
    std::vector<std::string> left;
    for (const char* suffix : kept_suffixes) {
        std::string name = file + suffix;
        struct stat st {};
        // lstat does not follow a symbolic link, so a link is skipped below and its target left
        // alone.
        if (::lstat(name.c_str(), &st) != 0) continue;
        // Not a file the program wrote: a later write reports what stands in its way.
        if (!S_ISREG(st.st_mode)) continue;
        if (!newest) {
            std::string bytes, why;
            if (read_whole(name, bytes, why)) {
                DraftReading reading = read_draft_file(bytes);
                // Only a seal proves a write whole: an unsealed "2024-05-01", line feed, "Hel"
                // would read as a good draft though its end is lost.
                if (reading.sealed && reading.draft) {
                    newest = std::move(reading.draft);
                    newest_name = name;
                    // Skips the push into left, so that remove_left cannot delete the file about
                    // to become the draft.
                    continue;
                }
                why = reading.sealed ? reading.why : "it has no seal";
            }
            std::fprintf(stderr, "%s: %s is a write cut short (%s) and is removed\n", program_name,
                         name.c_str(), why.c_str());
        }
        left.push_back(name);
    }
    // Deletion waits until the draft's own fate is known; the returns that follow disable leave
    // these files in place.
    auto remove_left = [&] {
        for (const std::string& name : left)
            if (::unlink(name.c_str()) != 0 && errno != ENOENT)
                std::fprintf(stderr, "%s: cannot remove %s: %s\n", program_name, name.c_str(),
                             std::strerror(errno));
    };

    struct stat st {};
    bool draft_there = ::lstat(file.c_str(), &st) == 0;
    // Any error but a missing file leaves it unknown whether a draft stands there, so nothing is
    // written over it in this run.
    if (!draft_there && errno != ENOENT) {
        disable(file + ": " + std::strerror(errno));
        return newest;
    }
    std::string why;
    if (draft_there) {
        std::string bytes;
        if (read_whole(file, bytes, why)) {
            DraftReading reading = read_draft_file(bytes);
            // Older than any whole write found above, which replaces it.
            if (reading.draft && newest) draft_there = false;
            if (reading.draft && !newest) {
                remove_left();
                return reading.draft;
            }
            why = reading.why;
        }
    }
    if (draft_there) {
        // Never deleted unread: set aside, where the user can still open it.
        std::string aside = file + draft_unreadable_suffix;
        if (::rename(file.c_str(), aside.c_str()) != 0) {
            disable("cannot rename " + file + " (" + why + ") to " + aside + ": " +
                    std::strerror(errno));
            return newest;
        }
        std::fprintf(stderr, "%s: %s could not be read (%s) and is kept as %s\n", program_name,
                     file.c_str(), why.c_str(), aside.c_str());
    }
    if (newest) {
        try {
            // Comes after an unreadable draft was moved aside, which would otherwise be replaced
            // under this name.
            take_name_flushed(newest_name, file);
        } catch (const std::exception& e) {
            // Still the newest whole write where it is, for the next start.
            std::fprintf(stderr, "%s: %s\n", program_name, e.what());
        }
    }
    remove_left();
    return newest;
}

// The test keeps a second reason from being printed when the draft is already disabled.
void DraftFile::LeaveAlone() {
    if (keeper_) disable(path() + " is kept as it is: the diary could not be read");
}

void DraftFile::Write(std::string_view day, std::string_view text) {
    // Sealed on the keeper's thread, not on the caller's.
    if (keeper_) keeper_->Write(draft_body(day, text));
}

void DraftFile::Remove() {
    if (keeper_) keeper_->Remove();
}

// Returns false as well when drafts are disabled, so the caller learns that the text is not on
// disk.
bool DraftFile::WriteNow(std::string_view day, std::string_view text) {
    return keeper_ && keeper_->WriteNow(draft_body(day, text));
}

void DraftFile::Flush() {
    if (keeper_) keeper_->Flush();
}

} // namespace zorvik
