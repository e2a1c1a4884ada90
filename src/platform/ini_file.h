// The INI settings file: sections of integer keys, read whole when opened and rewritten whole on
// every write, keeping a hand-edited file's comments and stray lines where they stood.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorvik {

class TIniFile {
public:
    // Opens the settings on `path`: reads and parses an existing file now; a missing file gives
    // empty settings and creates nothing. A file that exists but cannot be read throws
    // "Unable to open file \"<path>\": <strerror text>". A path that names a device or a pipe
    // rather than a regular file reads as empty settings, so that opening never blocks or
    // reads without end.
    explicit TIniFile(std::string path);

    int ReadInteger(std::string_view section, std::string_view key, int default_value) const;
    // The key's value when it is present and reads as an integer, else nothing.
    std::optional<int> ReadIntegerValue(std::string_view section, std::string_view key) const;
    // Updates the settings and at once rewrites the whole file; throws
    // "Unable to create file \"<path>\": <strerror text>" when the file cannot be written.
    void WriteInteger(std::string_view section, std::string_view key, int value);

    // The file text as a rewrite would write it.
    std::string text() const;
    const std::string& FileName() const { return path_; }

private:
    // One line of the file below a section line, or before the first one.
    struct Line {
        enum class Kind { Key, Comment, Other };
        Kind kind;
        std::string text; // the key's name, or the whole stripped line
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
        std::size_t keys_end = 0; // one past the last key line; where a new key goes
        std::unordered_map<std::string, std::size_t> key_index; // lower-cased name -> first line
    };

    void parse(std::string_view content);
    const std::string* find_value(std::string_view section, std::string_view key) const;
    void write_value(std::string_view section, std::string_view key, std::string value);
    void rewrite() const;

    std::string path_;
    std::vector<Line> preamble_;   // lines before the first section line
    std::deque<Section> sections_; // a deque: growing it moves no section and its key index
    std::unordered_map<std::string, std::size_t> section_index_; // lower-cased name -> first
};

// The integer reading rule applied to one value text: one pair of matching surrounding quotes
// removed, leading blanks and tabs skipped, an optional sign, an optional base prefix ("$", "x",
// "X", "0x", "0X" hexadecimal, "%" binary, "&" octal), then only digits of that base. Nothing
// when the text does not have that form or its value lies outside the signed 32-bit range.
std::optional<int32_t> ini_value_to_int(std::string_view value);

} // namespace zorvik
