#include "platform/ini_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/private_file.h"

namespace zorvik {

namespace {

bool is_blank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view strip(std::string_view s) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Names match without regard to the case of a to z only, whatever the locale.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

[[noreturn]] void fail(const char* what, const std::string& path, int error) {
    throw std::runtime_error(std::string(what) + "\"" + path + "\": " + std::strerror(error));
}

[[noreturn]] void fail_open(const std::string& path, int error) {
    fail("Unable to open file ", path, error);
}

[[noreturn]] void fail_create(const std::string& path, int error) {
    fail("Unable to create file ", path, error);
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// The whole text of a regular file; empty for a device or a pipe, which could block or never
// end. Nothing when the file does not exist.
std::optional<std::string> read_settings_file(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        fail_open(path, errno);
    }
    if (S_ISDIR(st.st_mode)) fail_open(path, EISDIR);
    if (!S_ISREG(st.st_mode)) return std::string();

    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail_open(path, errno);
    std::string content;
    if (st.st_size > 0) content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            close(fd);
            fail_open(path, error);
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return content;
}

} // namespace

std::optional<int32_t> ini_value_to_int(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';

    int base = 10;
    std::string_view rest = value.substr(i);
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        base = 16;
        rest.remove_prefix(2);
    } else if (!rest.empty()) {
        switch (rest.front()) {
        case '$':
        case 'x':
        case 'X':
            base = 16;
            break;
        case '%':
            base = 2;
            break;
        case '&':
            base = 8;
            break;
        default:
            break;
        }
        if (base != 10) rest.remove_prefix(1);
    }
    if (rest.empty()) return std::nullopt;

    // A hand-edited value beyond the 32-bit range is not taken as some wrapped-around number:
    // it reads as no integer at all, so the caller's default applies.
    const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
    int64_t magnitude = 0;
    for (char c : rest) {
        int d = digit_value(c);
        if (d >= base) return std::nullopt;
        magnitude = magnitude * base + d;
        if (magnitude > limit) return std::nullopt;
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {
    if (auto content = read_settings_file(path_)) parse(*content);
}

void TIniFile::parse(std::string_view content) {
    Section* current = nullptr;
    while (!content.empty()) {
        // A lone CR ends a line too, so a file saved with old Mac line ends still has its keys.
        std::size_t end = content.find_first_of("\r\n");
        std::string_view line = strip(content.substr(0, end));
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (line.empty()) continue;

        if (line.front() == ';') {
            (current ? current->lines : preamble_)
                .push_back({Line::Kind::Comment, std::string(line), {}});
        } else if (line.front() == '[' && line.back() == ']') {
            Section& s = sections_.emplace_back();
            s.name = line.substr(1, line.size() - 2);
            section_index_.emplace(ascii_lower(s.name), sections_.size() - 1);
            current = &s;
        } else if (std::size_t eq = line.find('='); current && eq != std::string_view::npos) {
            std::string name(strip(line.substr(0, eq)));
            current->key_index.emplace(ascii_lower(name), current->lines.size());
            current->lines.push_back(
                {Line::Kind::Key, std::move(name), std::string(strip(line.substr(eq + 1)))});
            current->keys_end = current->lines.size();
        } else {
            // Neither section, key nor comment: kept as it stands, so a rewrite loses nothing of
            // a hand-edited file.
            (current ? current->lines : preamble_)
                .push_back({Line::Kind::Other, std::string(line), {}});
        }
    }
}

const std::string* TIniFile::find_value(std::string_view section, std::string_view key) const {
    auto s = section_index_.find(ascii_lower(section));
    if (s == section_index_.end()) return nullptr;
    const Section& sec = sections_[s->second];
    auto k = sec.key_index.find(ascii_lower(key));
    if (k == sec.key_index.end()) return nullptr;
    return &sec.lines[k->second].value;
}

std::optional<int> TIniFile::ReadIntegerValue(std::string_view section,
                                              std::string_view key) const {
    const std::string* value = find_value(section, key);
    if (!value) return std::nullopt;
    return ini_value_to_int(*value);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int default_value) const {
    return ReadIntegerValue(section, key).value_or(default_value);
}

void TIniFile::write_value(std::string_view section, std::string_view key, std::string value) {
    auto [s, section_added] = section_index_.try_emplace(ascii_lower(section), sections_.size());
    if (section_added) sections_.push_back(Section{std::string(section), {}, 0, {}});
    Section& sec = sections_[s->second];

    auto [k, key_added] = sec.key_index.try_emplace(ascii_lower(key), sec.keys_end);
    if (key_added) {
        // Every key line lies before keys_end, so inserting there moves no indexed line.
        sec.lines.insert(sec.lines.begin() + static_cast<std::ptrdiff_t>(sec.keys_end),
                         Line{Line::Kind::Key, std::string(key), std::move(value)});
        ++sec.keys_end;
    } else {
        sec.lines[k->second].value = std::move(value);
    }
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    write_value(section, key, std::to_string(value));
    rewrite();
}

std::string TIniFile::text() const {
    std::string out;
    auto put_lines = [&out](const std::vector<Line>& lines) {
        for (const Line& line : lines) {
            out += line.text;
            if (line.kind == Line::Kind::Key) {
                out += '=';
                out += line.value;
            }
            out += '\n';
        }
    };
    put_lines(preamble_);
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        if (i > 0) out += '\n';
        out += '[';
        out += sections_[i].name;
        out += "]\n";
        put_lines(sections_[i].lines);
    }
    return out;
}

// Truncated and written in place rather than replaced, so that the file keeps its inode, owner
// and permissions; the text is built first so that it stands truncated only for one write.
void TIniFile::rewrite() const {
    const std::string content = text();
    // Without O_NONBLOCK a pipe in the file's place would hold the close until someone reads
    // it; for a regular file the flag changes nothing.
    // A new file is the user's alone; an existing one keeps its mode.
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK,
                  private_file_mode);
    if (fd < 0) fail_create(path_, errno);
    std::string_view rest = content;
    while (!rest.empty()) {
        ssize_t n = write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int error = n < 0 ? errno : EIO;
            close(fd);
            fail_create(path_, error);
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (close(fd) != 0) fail_create(path_, errno);
}

} // namespace zorvik
