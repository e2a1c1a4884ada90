// Rewritten whole on every write, keeping a hand-edited file's comments and stray lines.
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
    // A missing file gives empty settings and creates nothing; one that cannot be read throws
    // "Unable to open file \"<path>\": <strerror text>". A device or a pipe reads as empty, so that
    // opening never blocks or reads without end.
    explicit TIniFile(std::string path);

    int ReadInteger(std::string_view section, std::string_view key, int default_value) const;
    std::optional<int> ReadIntegerValue(std::string_view section, std::string_view key) const;
    // Rewrites the whole file at once; throws "Unable to create file \"<path>\": <strerror text>".
    void WriteInteger(std::string_view section, std::string_view key, int value);

    std::string text() const;
    const std::string& FileName() const { return path_; }

private:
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

// One pair of surrounding quotes removed, leading blanks skipped, an optional sign and base
// prefix ("$", "x", "X", "0x", "0X" hex, "%" binary, "&" octal). Nothing outside 32 bits.
std::optional<int32_t> ini_value_to_int(std::string_view value);

} // namespace zorvik
