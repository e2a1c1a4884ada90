// Finding the days whose entry holds a text: the statements against the real engine, the line
// shown for a match and the order of the results.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "diary.h"
#include "diary_search.h"
#include "platform/date_time.h"
#include "platform/sqldb.h"
#include "temp_dir.h"

using namespace zorvik;
using zorvik::test::TempDir;

namespace {

// A diary on a real file, written as the register button writes it.
struct Diary {
    TempDir dir;
    TSQLite3Connection connection;
    TSQLTransaction transaction{connection};
    TSQLQuery query{connection, transaction};

    explicit Diary(const std::vector<std::pair<std::string, std::string>>& rows) {
        connection.LoadLibrary();
        connection.DatabaseName = dir.file("Vekta.db");
        query.SetSQL(
            "CREATE TABLE IF NOT EXISTS MyDb(ID integer PRIMARY KEY,date datetime , diary string)");
        query.ExecSQL();
        for (const auto& [day, diary] : rows) {
            query.SetSQL("INSERT INTO MyDb(date, diary) VALUES(:date, :diary)");
            query.ParamAsString("date", day);
            query.ParamAsString("diary", diary);
            query.ExecSQL();
        }
        transaction.Commit();
    }

    // The whole search, in slices of `slice` identities as the window runs it.
    std::vector<search::Hit> find(const std::string& text, int64_t slice = 2) {
        search::Results results(text);
        auto bounds = search::read_bounds(query);
        if (!bounds) return {};
        for (int64_t id = bounds->first; id <= bounds->last; id += slice)
            search::read_slice(query, id, std::min(id + slice - 1, bounds->last),
                               search::like_pattern(text), results);
        return std::move(results).sorted();
    }
};

// Each hit as "<day>: <before>[<match>]<after>".
std::vector<std::string> shown(const std::vector<search::Hit>& hits) {
    std::vector<std::string> out;
    for (const auto& hit : hits)
        out.push_back((hit.day ? day_text(*hit.day) : hit.unreadable_date) + ": " +
                      std::string(hit.line.before()) + "[" + std::string(hit.line.match()) + "]" +
                      std::string(hit.line.after()));
    return out;
}

using Rows = std::vector<std::string>;

TEST(DiarySearch, MatchesTheTypedTextLiterally) {
    Diary diary({
        {"2021-01-01", "sure: 100% of it\n"},
        {"2021-01-02", "1000 yen\n"},
        {"2021-01-03", "file a_b.txt\n"},
        {"2021-01-04", "file axb.txt\n"},
        {"2021-01-05", "It RAINED all day\n"},
        {"2021-01-06", "今日は雨が降った\n"},
        {"2021-01-07", "Café au lait\n"},
        {"2021-01-08", "first\nsecond\nthe needle is here\n"},
        {"2021-01-09", "007\n"}, // number-like: the store keeps it as a BLOB of its bytes
        {"2021-01-10", "path C:\\temp\\x and 'quotes' \"too\"\n"},
    });
    struct Case {
        std::string text;
        Rows expected;
    } cases[] = {
        {"100%", {"2021-01-01: sure: [100%] of it"}},
        {"a_b", {"2021-01-03: file [a_b].txt"}},
        {"rained", {"2021-01-05: It [RAINED] all day"}},
        {"雨", {"2021-01-06: 今日は[雨]が降った"}},
        {"CAFÉ", {}}, // only ASCII letters fold
        {"café", {"2021-01-07: [Café] au lait"}},
        {"needle", {"2021-01-08: the [needle] is here"}},
        {"007", {"2021-01-09: [007]"}},
        {"\\temp\\", {"2021-01-10: path C:[\\temp\\]x and 'quotes' \"too\""}},
        {"\" OR 1=1 --", {}},
        {"%", {"2021-01-01: sure: 100[%] of it"}},
        {"_", {"2021-01-03: file a[_]b.txt"}},
        {"'", {"2021-01-10: path C:\\temp\\x and [']quotes' \"too\""}},
        {"no such words", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(diary.find(c.text)), c.expected) << "searching for " << c.text;
}

TEST(DiarySearch, GivesOneRowPerDayNewestFirstAndUnreadableDatesLast) {
    Diary diary({
        {"2021-10-24", "walk in the morning\n"},
        {"2021-10-25", "walk again\n"},
        {"2021-02-30", "walk on a day that does not exist\n"},
        {"2021-10-24 08:00", "second walk that day\n"}, // the same day, a later row
        {"2019-03-01", "no match here\n"},
        {"2020-01-01", "a walk\n"},
    });
    auto hits = diary.find("walk");
    EXPECT_EQ(shown(hits),
              (Rows{"2021-10-25: [walk] again", "2021-10-24: [walk] in the morning",
                    "2020-01-01: a [walk]", "2021-02-30: [walk] on a day that does not exist"}));
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[1].id, 1);
    EXPECT_EQ(hits[1].day, std::optional<TDateTime>(encode_date(2021, 10, 24)));
    EXPECT_FALSE(hits[3].day.has_value());
}

TEST(DiarySearch, SlicesOfAnySizeGiveTheSameResults) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int d = 1; d <= 28; ++d)
        rows.push_back({"2022-02-" + std::string(d < 10 ? "0" : "") + std::to_string(d),
                        d % 3 ? "plain\n" : "with x marks\n"});
    Diary diary(rows);
    auto whole = shown(diary.find("x mark", 1000));
    EXPECT_EQ(whole.size(), 9u);
    EXPECT_EQ(whole.front(), "2022-02-27: with [x mark]s");
    for (int64_t slice : {1, 2, 5, 27})
        EXPECT_EQ(shown(diary.find("x mark", slice)), whole) << "slices of " << slice;
}

TEST(DiarySearch, BlankTextsAreNoSearch) {
    for (std::string text : {"", " ", "\t \u3000"})
        EXPECT_TRUE(search::is_blank(text)) << text;
    for (std::string text : {"a", " x ", "\u3001"})
        EXPECT_FALSE(search::is_blank(text)) << text;
}

TEST(DiarySearch, PatternEscapesItsWildcards) {
    EXPECT_EQ(search::like_pattern("50%_a\\b"), "%50\\%\\_a\\\\b%");
}

TEST(DiarySearch, ShortensALongLineAroundTheMatch) {
    std::string head(30, 'a'), tail(100, 'z');
    auto line = search::snippet("x\n" + head + "KEY" + tail + "\nnext", "key");
    EXPECT_EQ(line.before(), "…" + std::string(20, 'a'));
    EXPECT_EQ(line.match(), "KEY");
    EXPECT_EQ(line.after(), std::string(57, 'z') + "…");
    // Characters, not bytes, are counted: no UTF-8 sequence is cut.
    std::string japanese;
    for (int i = 0; i < 30; ++i)
        japanese += "日";
    auto jp = search::snippet(japanese + "鍵" + japanese + japanese + japanese, "鍵");
    EXPECT_EQ(jp.before().substr(0, 3), "…");
    EXPECT_EQ(jp.before().size(), 3u + 20u * 3u);
    EXPECT_EQ(jp.after().size(), 59u * 3u + 3u);
    // A short line is shown whole.
    auto whole = search::snippet("one\ntwo key three\n", "KEY");
    EXPECT_EQ(whole.text, "two key three");
    EXPECT_EQ(whole.match(), "key");
}

// A diary of the given bounds whose slices find nothing, recording the ranges it is asked for.
struct RecordedSource : search::Source {
    std::optional<search::Bounds> range;
    std::vector<std::pair<int64_t, int64_t>> asked;
    bool fail_next = false;
    std::optional<search::Bounds> bounds() override { return range; }
    void slice(int64_t first, int64_t last, const std::string&, search::Results&) override {
        if (fail_next) {
            fail_next = false;
            throw std::runtime_error("disk I/O error");
        }
        asked.emplace_back(first, last);
    }
};

TEST(DiarySearch, ARunReadsEveryIdentityOnceInGrowingSlices) {
    RecordedSource diary;
    diary.range = search::Bounds{5, 200'000};
    search::Run run("x");
    int steps = 0;
    while (!run.step(diary))
        ASSERT_LT(++steps, 1000);
    EXPECT_TRUE(run.done());
    ASSERT_GE(diary.asked.size(), 2u);
    EXPECT_EQ(diary.asked.front().first, 5);
    EXPECT_EQ(diary.asked.back().second, 200'000);
    for (std::size_t i = 1; i < diary.asked.size(); ++i) {
        EXPECT_EQ(diary.asked[i].first, diary.asked[i - 1].second + 1) << "no gap, no overlap";
        if (i + 1 < diary.asked.size()) {
            auto size = [&](std::size_t k) { return diary.asked[k].second - diary.asked[k].first; };
            EXPECT_LE(size(i), 4 * (size(i - 1) + 1)) << "a slice grows at most fourfold";
        }
    }
    EXPECT_EQ(run.slices(), int(diary.asked.size()));
    EXPECT_TRUE(run.step(diary)) << "a finished run reads nothing more";
    EXPECT_EQ(run.slices(), int(diary.asked.size()));
}

TEST(DiarySearch, ARunOfAnEmptyDiaryEndsAtOnceAndAFailedSliceCanBeRetried) {
    RecordedSource empty;
    search::Run nothing("x");
    EXPECT_TRUE(nothing.step(empty));
    EXPECT_TRUE(empty.asked.empty());
    EXPECT_TRUE(nothing.take_results().empty());

    RecordedSource diary;
    diary.range = search::Bounds{1, 10};
    search::Run run("x");
    diary.fail_next = true;
    EXPECT_THROW(run.step(diary), std::runtime_error);
    EXPECT_FALSE(run.done());
    EXPECT_TRUE(run.step(diary));
    EXPECT_EQ(diary.asked, (std::vector<std::pair<int64_t, int64_t>>{{1, 10}}));
}

TEST(DiarySearch, ARowShowsItsDayAndWeekdayAndItsLineAsMarkup) {
    std::string label;
    search::day_label(encode_date(2026, 12, 16), label);
    EXPECT_EQ(label, "2026-12-16 (水)");
    search::day_label(encode_date(2021, 10, 24), label);
    EXPECT_EQ(label, "2021-10-24 (日)");

    std::string markup;
    search::line_markup(search::snippet("a <b> & 'c' \"d\" walk", "WALK"), markup);
    EXPECT_EQ(markup, "a &lt;b&gt; &amp; &apos;c&apos; &quot;d&quot; <b>walk</b>");
    // Bytes that are not UTF-8, and NUL, show as U+FFFD and never break the markup.
    search::line_markup(search::snippet(std::string("x\xE3<\0y\xFF z", 8), "z"), markup);
    EXPECT_EQ(markup, "x\uFFFD&lt;\uFFFDy\uFFFD <b>z</b>");
    search::line_markup(search::snippet("no match", "zzz"), markup);
    EXPECT_EQ(markup, "no match");
}

} // namespace
