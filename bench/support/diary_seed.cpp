/*
 * Builds the diary databases the benchmarks run on, with text that depends only on an entry's
 * index and size, so runs can be compared. Seeded and caller-given entries share one writer, which
 * creates the file anew, inserts the rows in one transaction and indexes them at the end. A
 * history file is made differently: the program's own store writes it in a temporary folder, from
 * which it is renamed into place.
 */
#include "diary_seed.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include <sqlite3.h>
#include <stdlib.h>

#include "diary.h"
#include "diary_store.h"
#include "platform/exe_dir.h"

namespace zorvik::bench {

namespace {

// Phrases of a diary, as a person would write them on an ordinary day.
const char* const japanese[] = {
    "今日は朝から雨が降っていた。",
    "駅前の本屋で新しい小説を買った。",
    "午後は図書館で調べものをした。",
    "夕飯はカレーライス。",
    "友人と久しぶりに電話で話した。",
    "明日は早起きしなければならない。",
    "散歩の途中で桜が咲き始めているのに気づいた。",
    "仕事が思ったより早く片付いた。",
    "体調は良好。",
    "会議が長引いて少し疲れた。",
    "母から野菜が届いたので、煮物を作った。",
    "電車が遅れて、打ち合わせに五分遅刻した。",
    "久しぶりに晴れたので布団を干した。",
    "夜、窓を開けると虫の声が聞こえた。",
    "年末の大掃除の計画を立てる。",
    "猫が膝の上で眠ってしまい、動けなかった。",
};

const char* const ascii[] = {
    "Went for a run along the river, about 5 km.",
    "Meeting with the team at 10:00; notes are in the blue folder.",
    "TODO: call the dentist",
    "Read two chapters.",
    "Weather: cloudy, 14 C",
    "Bought groceries: rice, eggs, miso, tofu, \"good\" tea.",
    "Fixed the bicycle's brakes at last.",
    "Train 7:42 -> 8:15",
    "Letter to Aunt M. -- don't forget the stamps!",
    "Budget: 3,200 yen for the week.",
    "ok",
    "Watched the news; nothing new.",
};

// A small fixed generator: the same diary on every machine and every run.
struct Random {
    uint64_t state;
    // A xorshift generator never leaves state 0; the added 1 lets seed 0 start from 1.
    explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 11);
    }
    // `n` must not be 0. Each call advances the state, so adding or removing a draw changes all
    // the text that follows it in an entry.
    uint32_t below(uint32_t n) { return next() % n; }
};

template <std::size_t N> const char* pick(const char* const (&pool)[N], Random& random) {
    return pool[random.below(uint32_t(N))];
}

std::string day_text(std::chrono::sys_days day) {
    std::chrono::year_month_day ymd(day);
    char text[16];
    // Zero padding makes the texts sort in date order: "2024-02-09" comes before "2024-02-10".
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()));
    return text;
}

std::chrono::sys_days parse_day(const std::string& day) {
    using namespace std::chrono;
    // An empty text means today in local time. The calendar date is then counted in whole days, so
    // clock changes cannot shift the arithmetic.
    if (day.empty()) {
        std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        return sys_days(year(local.tm_year + 1900) / (local.tm_mon + 1) / local.tm_mday);
    }
    int y = 0;
    unsigned m = 0, d = 0;
    if (std::sscanf(day.c_str(), "%d-%u-%u", &y, &m, &d) != 3)
        throw std::runtime_error("not a day text: " + day);
    return sys_days(year(y) / month(m) / d);
}

void check(int rc, sqlite3* db, const char* what) {
    // Both codes count as success because exec ends with SQLITE_OK and an insert's step with
    // SQLITE_DONE.
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

} // namespace

std::string entry_text(int index, int entry_bytes) {
    // Seeded from the index alone, so an entry's text does not depend on how many others are made
    // or in what order.
    Random random(uint64_t(index) + 1);
    // Lengths vary by a fifth either way around the average; the last line overshoots the
    // target by a tenth of the average on the whole.
    auto spread = uint32_t(entry_bytes * 2 / 5 + 1);
    // For 1000 bytes the spread is 401 and the target falls between 700 and 1100. Sizes are UTF-8
    // bytes, not characters.
    auto target = std::size_t(entry_bytes * 7 / 10 + int(random.below(spread)));
    std::string text;
    while (text.size() < target) {
        // Values 0 to 3 each take a tenth of the lines, and the default the other six tenths.
        switch (random.below(10)) {
        case 0: // an empty line between paragraphs
            break;
        case 1: // a short note
            text += pick(ascii, random);
            break;
        case 2: // a long Japanese paragraph on one line
            for (uint32_t i = 0, n = 4 + random.below(6); i < n; ++i)
                text += pick(japanese, random);
            break;
        case 3: // mixed
            text += pick(japanese, random);
            text += ' ';
            text += pick(ascii, random);
            break;
        default:
            // One to three phrases, each with a one in three chance of being English.
            for (uint32_t i = 0, n = 1 + random.below(3); i < n; ++i)
                text += random.below(3) == 0 ? pick(ascii, random) : pick(japanese, random);
            break;
        }
        // Added even after an empty line, so each turn grows the text and the loop must end.
        text += '\n';
    }
    return text;
}

std::string day_before(const std::string& day, int days) {
    // Works across months and leap days: one day before "2024-03-01" is "2024-02-29". With 0 days
    // the day itself comes back.
    return day_text(parse_day(day) - std::chrono::days(days));
}

namespace {

// Writes `path` anew with the program's table and `count` entries, the entry of each index
// given by `entry`.
template <typename Entry> void write_entries(const std::string& path, int count, Entry entry) {
    // A file that does not exist is the ordinary case, so errors are ignored. A leftover journal
    // has to go as well, or SQLite could roll it back into the new database.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(path + "-journal", ignored);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails; it holds the message and must
        // still be closed. It is null only when memory ran out.
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot create " + path + ": " + message);
    }
    // Declared only after a successful open, since the failure branch above closes the handle
    // itself.
    struct Closer {
        sqlite3* db;
        ~Closer() { sqlite3_close(db); }
    } closer{db};
    check(sqlite3_exec(db, statements::create_table, nullptr, nullptr, nullptr), db,
          "create table");
    // One transaction for all rows; otherwise each insert would commit, and wait for the disk, on
    // its own.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, statements::register_entry, -1, &insert, nullptr), db, "prepare");
    for (int i = 0; i < count; ++i) {
        auto [day, text] = entry(i);
        // SQLite must copy both texts: they die at the end of the turn, while the statement keeps
        // its bindings.
        sqlite3_bind_text(insert, 1, day.data(), int(day.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, text.data(), int(text.size()), SQLITE_TRANSIENT);
        // The step's code is kept across the reset, which readies the statement for the next row.
        int rc = sqlite3_step(insert);
        sqlite3_reset(insert);
        check(rc, db, "insert");
    }
    // An open statement would make sqlite3_close refuse to close the connection.
    sqlite3_finalize(insert);
    // The index as the program gives every diary, built after the rows as it is for a diary
    // that another program made.
    check(sqlite3_exec(db, statements::create_index, nullptr, nullptr, nullptr), db, "index");
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
}

} // namespace

void write_diary(const std::string& path, const std::vector<SeedEntry>& entries) {
    // An empty list still gives a valid diary with its table and index.
    write_entries(path, int(entries.size()), [&](int i) { return entries[std::size_t(i)]; });
}

void write_history(const std::string& path, const std::vector<SeedEntry>& kept) {
    namespace fs = std::filesystem;
    // A folder beside `path`, so that its history file takes the name of `path` by a rename.
    std::string folder = path + ".seed-XXXXXX";
    // mkdtemp replaces the X's inside the string itself, so `folder` holds the real name from here
    // on.
    if (!mkdtemp(folder.data())) throw std::runtime_error("cannot make a folder beside " + path);
    // Runs on success and on a throw alike: resets the program folder, then deletes the temporary
    // one. The error code keeps the destructor from throwing.
    struct Remover {
        std::string folder;
        ~Remover() {
            set_exe_dir_for_tests("");
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } remover{folder};
    set_exe_dir_for_tests(folder + "/");
    {
        // The inner scope destroys the store before its file is renamed.
        DiaryStore store;
        store.Open();
        if (!store.HistoryAttached()) throw std::runtime_error("the history did not attach");
        for (const SeedEntry& entry : kept) {
            // Each entry is registered and then deleted so that it passes into the history;
            // checking after each one stops at the first that was not kept.
            store.Run(DiaryWrite::register_entry(entry.day, entry.text));
            store.Run(DiaryWrite::delete_day(entry.day));
            if (store.HistoryNotKept())
                throw std::runtime_error("the history was not kept: " + *store.HistoryNotKept());
        }
    }
    std::error_code ignored;
    // A journal left under the target's name would be taken for the new file's. The rename itself
    // replaces an existing file.
    fs::remove(path + "-journal", ignored);
    fs::rename(folder + "/" + history_file_name, path);
}

void seed_diary(const std::string& path, int entries, const std::string& last_day,
                int entry_bytes) {
    // Resolved once, so a run that crosses midnight keeps the same last day.
    std::chrono::sys_days last = parse_day(last_day);
    // The oldest entry comes first and the last falls on `last`: three entries ending 2024-03-01
    // get 02-28, 02-29 and 03-01.
    write_entries(path, entries, [&](int i) {
        return SeedEntry{day_text(last - std::chrono::days(entries - 1 - i)),
                         entry_text(i, entry_bytes)};
    });
}

} // namespace zorvik::bench
