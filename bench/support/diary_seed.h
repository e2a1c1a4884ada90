// A diary of many daily entries, written straight through the engine's C API, for the
// benchmarks: realistic text mixing Japanese and ASCII in lines of varied length; and the files
// that the end-to-end tests start from, written with the program's own statements.
#pragma once

#include <string>
#include <vector>

namespace zorvik::bench {

// Creates `path` with the program's table and its index and `entries` rows, one a day, the last of
// them dated `last_day` ("yyyy-MM-dd"; empty for today). Entries average `entry_bytes` bytes of
// UTF-8 and end with a line feed, as the editor stores them. An existing file is replaced.
void seed_diary(const std::string& path, int entries, const std::string& last_day = {},
                int entry_bytes = 1000);

// One entry as it is stored: its day text and its diary text.
struct SeedEntry {
    std::string day, text;
};

// Creates `path` with the program's table and its index and exactly `entries`, in their order. An
// existing file is replaced.
void write_diary(const std::string& path, const std::vector<SeedEntry>& entries);

// Creates `path` as a history file (the one beside the diary) holding each of `kept` as a text
// that "削除" removed from its day, in their order. The program's store makes it: it writes each
// entry into a diary of its own folder and deletes the day, and its history file then becomes
// `path`, so that the file has the program's schema and rows. An existing file is replaced.
void write_history(const std::string& path, const std::vector<SeedEntry>& kept);

// The diary text of entry number `index`: the same text for the same index on every run.
std::string entry_text(int index, int entry_bytes = 1000);

// The day text `days` days before `day` ("yyyy-MM-dd"); `day` empty means today.
std::string day_before(const std::string& day, int days);

} // namespace zorvik::bench
