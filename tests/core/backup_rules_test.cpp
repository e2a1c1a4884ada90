// The diary's rules for its daily copies: their names, and which of them are kept, as a table of
// cases, over 400 days of copies made one a day, and starts under a clock that was wrong.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "backup_rules.h"
#include "diary.h"

using namespace zorvik;
using namespace std::chrono;

namespace {

constexpr year_month_day dec16{year(2026), month(12), day(16)};

year_month_day ymd(int y, unsigned m, unsigned d) {
    return year_month_day{year(y), month(m), day(d)};
}

} // namespace

TEST(BackupNames, OnlyExactlyTheNameFormsCount) {
    EXPECT_EQ(backup_file_name(database_file_name, dec16), "Vekta-2026-12-16.db");
    EXPECT_EQ(backup_file_name(history_file_name, dec16), "Vekta-history-2026-12-16.db");
    EXPECT_EQ(backup_file_name(database_file_name, ymd(987, 1, 2)), "Vekta-0987-01-02.db");
    struct Case {
        const char* name;
        bool diary, history;
    };
    for (const Case& c : {
             Case{"Vekta-2026-12-16.db", true, false},
             Case{"Vekta-2024-02-29.db", true, false},
             Case{"Vekta-history-2026-12-16.db", false, true},
             Case{"Vekta-2026-12-16.db.partial", false, false},
             Case{"Vekta-2023-02-29.db", false, false},
             Case{"Vekta-2026-13-01.db", false, false},
             Case{"Vekta-2026-1-16.db", false, false},
             Case{"vekta-2026-12-16.db", false, false},
             Case{"XVekta-2026-12-16.db", false, false},
             Case{"Vekta-2026-12-16.db.bak", false, false},
             Case{"Vekta-2026-12-16.db-journal", false, false},
             Case{"Vekta-history-2026-12-16.db-journal", false, false},
             Case{"Vekta-2026-12-16", false, false},
             Case{"Vekta-2026+12-16.db", false, false},
             Case{"Vekta.db", false, false},
             Case{"Vekta-history.db", false, false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(backup_file_date(c.name, database_file_name).has_value(), c.diary);
        EXPECT_EQ(backup_file_date(c.name, history_file_name).has_value(), c.history);
    }
    EXPECT_EQ(backup_file_date("Vekta-2024-02-29.db", database_file_name), ymd(2024, 2, 29));
}

TEST(BackupRetention, KeepsTheFourteenNewestAndTheOldestOfEachOfTheTwelveMonthsBefore) {
    auto names = [](const std::vector<year_month_day>& days) {
        std::vector<std::string> out;
        for (auto day : days)
            out.push_back(backup_file_name(database_file_name, day));
        return out;
    };
    auto as_set = [&](const std::vector<year_month_day>& days) {
        auto list = names(days);
        return std::set<std::string>(list.begin(), list.end());
    };
    struct Case {
        const char* what;
        std::vector<year_month_day> copies, kept;
    };
    std::vector<year_month_day> march;
    for (unsigned d = 1; d <= 31; ++d)
        march.push_back(ymd(2021, 3, d));
    std::vector<year_month_day> newest(march.begin() + 17, march.end());
    for (const Case& c : {
             Case{"nothing", {}, {}},
             Case{"fewer than fourteen",
                  {ymd(2021, 3, 1), ymd(2021, 3, 2)},
                  {ymd(2021, 3, 1), ymd(2021, 3, 2)}},
             Case{"a month of daily copies: the fourteen newest", march, newest},
             Case{"the oldest of last month beside them",
                  [&] {
                      auto all = march;
                      all.push_back(ymd(2021, 2, 3));
                      all.push_back(ymd(2021, 2, 27));
                      return all;
                  }(),
                  [&] {
                      auto kept = newest;
                      kept.push_back(ymd(2021, 2, 3));
                      return kept;
                  }()},
             Case{"the twelve newest months that have a copy, across a year, and not a "
                  "thirteenth",
                  [&] {
                      auto all = newest;
                      for (int back = 1; back <= 13; ++back) {
                          year_month month = year_month{year(2021), March} - months(back);
                          all.push_back(year_month_day{month / 20});
                          all.push_back(year_month_day{month / 5});
                      }
                      return all;
                  }(),
                  [&] {
                      auto kept = newest;
                      for (int back = 1; back <= 12; ++back)
                          kept.push_back(
                              year_month_day{(year_month{year(2021), March} - months(back)) / 5});
                      return kept;
                  }()},
             Case{"months without a copy are skipped",
                  [&] {
                      auto all = newest;
                      for (auto day : {ymd(2021, 2, 10), ymd(2021, 2, 1), ymd(2020, 12, 24),
                                       ymd(2019, 3, 20), ymd(2019, 3, 5), ymd(2005, 2, 28)})
                          all.push_back(day);
                      return all;
                  }(),
                  [&] {
                      auto kept = newest;
                      for (auto day :
                           {ymd(2021, 2, 1), ymd(2020, 12, 24), ymd(2019, 3, 5), ymd(2005, 2, 28)})
                          kept.push_back(day);
                      return kept;
                  }()},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kept_backups(names(c.copies), database_file_name, ymd(2021, 3, 31)),
                  as_set(c.kept));
    }

    // Months count back from the newest copy's month, not from today's: a fortnight of copies
    // from long ago stays the fourteen, and the months before it keep their oldest.
    std::vector<year_month_day> old;
    for (unsigned d = 1; d <= 20; ++d)
        old.push_back(ymd(2020, 1, d));
    old.push_back(ymd(2019, 12, 30));
    old.push_back(ymd(2019, 12, 5));
    old.push_back(ymd(2018, 6, 1));
    auto kept = kept_backups(names(old), database_file_name, ymd(2021, 1, 10));
    auto expected = as_set({ymd(2019, 12, 5), ymd(2018, 6, 1)});
    for (unsigned d = 7; d <= 20; ++d)
        expected.insert(backup_file_name(database_file_name, ymd(2020, 1, d)));
    EXPECT_EQ(kept, expected);

    // Copies dated after today stay and take no place of the fourteen or of a month.
    std::vector<year_month_day> ahead = march;
    ahead.push_back(ymd(2024, 3, 1));
    ahead.push_back(ymd(2021, 4, 2));
    auto kept_ahead = as_set(newest);
    kept_ahead.insert(backup_file_name(database_file_name, ymd(2024, 3, 1)));
    kept_ahead.insert(backup_file_name(database_file_name, ymd(2021, 4, 2)));
    EXPECT_EQ(kept_backups(names(ahead), database_file_name, ymd(2021, 3, 31)), kept_ahead);
    EXPECT_EQ(kept_backups(names(ahead), database_file_name, ymd(2000, 1, 1)), as_set(ahead))
        << "a clock before every copy keeps them all";

    // Other names, the history's copies among them, are never the rule's to keep.
    EXPECT_TRUE(kept_backups({"notes.txt", "Vekta-history-2021-03-31.db", "Vekta-2021-02-30.db"},
                             database_file_name, ymd(2021, 3, 31))
                    .empty());
}

TEST(BackupRetention, FourHundredDaysOfCopiesLeaveTheNewestAndOnePerMonth) {
    // One copy a day, pruned each day as the program does after the day's copy.
    std::set<std::string> folder;
    sys_days first = sys_days(ymd(2025, 11, 12));
    int days_made = 400;
    for (int i = 0; i < days_made; ++i) {
        year_month_day today{first + days(i)};
        folder.insert(backup_file_name(database_file_name, today));
        std::vector<std::string> names(folder.begin(), folder.end());
        std::set<std::string> kept = kept_backups(names, database_file_name, today);
        ASSERT_TRUE(kept.count(backup_file_name(database_file_name, today)));
        folder = kept;
        ASSERT_LE(folder.size(), 14u + 12u);
    }
    year_month_day last{first + days(days_made - 1)};
    ASSERT_EQ(last, ymd(2026, 12, 16));
    std::set<std::string> expected;
    for (int i = 0; i < 14; ++i)
        expected.insert(
            backup_file_name(database_file_name, year_month_day{sys_days(last) - days(i)}));
    // December 2025 to November 2026, one copy each: while a month was the current one only
    // its fourteen newest stayed, so the oldest left of it is that of thirteen days before its
    // end. November 2025 began on the 12th and is thirteen months back.
    for (int back = 1; back <= 12; ++back) {
        year_month month = year_month{last.year(), last.month()} - months(back);
        sys_days end = sys_days(month / std::chrono::last);
        expected.insert(backup_file_name(database_file_name, year_month_day{end - days(13)}));
    }
    EXPECT_EQ(folder, expected);
}

namespace {

// A backups folder copied into and pruned once a day, as the program does, on the clock's date.
struct CopiedFolder {
    std::set<std::string> names;

    void start(year_month_day today) {
        names.insert(backup_file_name(database_file_name, today));
        names = kept_backups({names.begin(), names.end()}, database_file_name, today);
    }
    void days(year_month_day from, int count) {
        for (int i = 0; i < count; ++i)
            start(year_month_day{sys_days(from) + std::chrono::days(i)});
    }
};

std::string copy_of(year_month_day day) {
    return backup_file_name(database_file_name, day);
}

std::set<std::string> with(std::set<std::string> names, year_month_day day) {
    names.insert(copy_of(day));
    return names;
}

} // namespace

TEST(BackupRetention, AStartUnderAWrongClockKeepsEveryMonthlyCopy) {
    // A year and more of daily use up to 2026-12-16, then one start with the clock wrong, then
    // the right clock again: the folder ends as if the wrong start had never been, but for the
    // copy dated ahead, which stays until its date comes.
    const year_month_day first = ymd(2025, 11, 12), last = ymd(2026, 12, 16);
    CopiedFolder right;
    right.days(first, 400);
    ASSERT_EQ(right.names.size(), 14u + 12u);

    struct Case {
        const char* what;
        year_month_day wrong;
        bool stays_after; // a copy dated ahead of the right clock
        std::string lost; // the copy that the wrong start itself removes, if any
    };
    for (const Case& c : {
             Case{"a dead battery: 2000-01-01", ymd(2000, 1, 1), false, ""},
             Case{"the epoch", ymd(1970, 1, 1), false, ""},
             Case{"the day before", ymd(2026, 12, 15), false, ""},
             // Three years ahead, the new copy's month is the newest: December 2026 becomes one
             // of the twelve and the oldest of them, December 2025, goes, as it would in a month.
             Case{"three years ahead", ymd(2029, 12, 17), true, copy_of(ymd(2025, 12, 18))},
         }) {
        SCOPED_TRACE(c.what);
        CopiedFolder folder = right;
        folder.start(c.wrong);
        std::set<std::string> expected = with(right.names, c.wrong);
        if (!c.lost.empty()) {
            ASSERT_TRUE(expected.count(c.lost));
            expected.erase(c.lost);
        }
        EXPECT_EQ(folder.names, expected) << "right after the wrong start";

        // Back to the right clock, through the new year and on.
        const year_month_day back = year_month_day{sys_days(last) + days(1)};
        CopiedFolder undisturbed = right;
        undisturbed.days(back, 60);
        folder.days(back, 60);
        EXPECT_EQ(folder.names,
                  c.stays_after ? with(undisturbed.names, c.wrong) : undisturbed.names);
    }
}
