#include "diary_draft.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include "platform/file_keeper.h"

namespace zorvik {

namespace {

const char* const program_name = "zorvik";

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
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
    auto year = digits(day.substr(0, 4));
    auto month = digits(day.substr(5, 2));
    auto d = digits(day.substr(8, 2));
    return year && month && d && *year >= 1 && is_valid_date(*year, *month, *d);
}

// The whole file at `path`, or the system's reason why it cannot be read.
bool read_whole(const std::string& path, std::string& bytes, std::string& why) {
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
        bytes.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return true;
}

} // namespace

std::string draft_bytes(std::string_view day, std::string_view text) {
    std::string bytes;
    bytes.reserve(day.size() + 1 + text.size());
    bytes.append(day).append(1, '\n').append(text);
    return bytes;
}

std::optional<Draft> read_draft(std::string_view bytes) {
    auto end_of_day = bytes.find('\n');
    if (end_of_day == std::string_view::npos) return std::nullopt;
    std::string_view day = bytes.substr(0, end_of_day);
    std::string_view text = bytes.substr(end_of_day + 1);
    if (!is_day_text(day)) return std::nullopt;
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return std::nullopt;
    return Draft{std::string(day), std::string(text)};
}

TDateTime draft_date(const Draft& draft) {
    return encode_date(*digits(std::string_view(draft.day).substr(0, 4)),
                       *digits(std::string_view(draft.day).substr(5, 2)),
                       *digits(std::string_view(draft.day).substr(8, 2)));
}

DraftFile::DraftFile(std::string folder)
    : folder_(std::move(folder)),
      keeper_(std::make_unique<FileKeeper>(folder_ + draft_file_name,
                                           std::string(program_name) + ": draft")) {}

DraftFile::~DraftFile() = default;

void DraftFile::disable(const std::string& why) {
    keeper_.reset();
    std::fprintf(stderr, "%s: no draft of unsaved text in this run: %s\n", program_name,
                 why.c_str());
}

std::optional<Draft> DraftFile::TakeAtStart() {
    std::string file = path();
    std::string temporary = file + draft_temporary_suffix;
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT && errno != EISDIR)
        std::fprintf(stderr, "%s: cannot remove %s: %s\n", program_name, temporary.c_str(),
                     std::strerror(errno));
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno != ENOENT) disable(file + ": " + std::strerror(errno));
        return std::nullopt;
    }
    std::string bytes, why;
    if (read_whole(file, bytes, why)) {
        if (auto draft = read_draft(bytes)) return draft;
        auto end_of_day = bytes.find('\n');
        why = end_of_day == std::string::npos ? "it has no day line"
              : !is_day_text(std::string_view(bytes).substr(0, end_of_day))
                  ? "its first line is no day"
                  : "it is not UTF-8";
    }
    // Never deleted unread: set aside, where the user can still open it.
    std::string aside = file + draft_unreadable_suffix;
    if (::rename(file.c_str(), aside.c_str()) != 0) {
        disable("cannot rename " + file + " (" + why + ") to " + aside + ": " +
                std::strerror(errno));
        return std::nullopt;
    }
    std::fprintf(stderr, "%s: %s could not be read (%s) and is kept as %s\n", program_name,
                 file.c_str(), why.c_str(), aside.c_str());
    return std::nullopt;
}

void DraftFile::LeaveAlone() {
    if (keeper_) disable(path() + " is kept as it is: the diary could not be read");
}

void DraftFile::Write(std::string_view day, std::string_view text) {
    if (keeper_) keeper_->Write(draft_bytes(day, text));
}

void DraftFile::Remove() {
    if (keeper_) keeper_->Remove();
}

bool DraftFile::WriteNow(std::string_view day, std::string_view text) {
    return keeper_ && keeper_->WriteNow(draft_bytes(day, text));
}

void DraftFile::Flush() {
    if (keeper_) keeper_->Flush();
}

} // namespace zorvik
