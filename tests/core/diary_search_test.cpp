// Finding the days whose entry holds a text: the statements against the real engine, the line
// shown for a match and the order of the results.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <glib.h>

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
            search::read_slice(query, id, std::min(id + slice - 1, bounds->last), results);
        return std::move(results).sorted();
    }
    // Each hit as "<day>: <its line, bold runs in brackets>", the line read back by its row.
    std::vector<std::string> shown(const std::string& text, int64_t slice = 2);
};

// A line with its bold runs in brackets.
std::string bracketed(const search::Snippet& line) {
    std::string out;
    std::size_t at = 0;
    for (auto [begin, end] : line.bold) {
        out.append(line.text, at, begin - at).append("[");
        out.append(line.text, begin, end - begin).append("]");
        at = end;
    }
    return out.append(line.text, at);
}

std::vector<std::string> Diary::shown(const std::string& text, int64_t slice) {
    search::Matcher words(text);
    std::vector<std::string> out;
    for (const auto& hit : find(text, slice))
        out.push_back((hit.day ? day_text(*hit.day) : *hit.unreadable_date) + ": " +
                      bracketed(words.shown_line(search::read_row(query, hit.id).value())));
    return out;
}

// The line a day of one row shows for a typed text, or "-" when the day is not found.
std::string line_for(const std::string& text, const std::string& typed) {
    search::Results results(typed);
    results.add(1, encode_date(2021, 1, 1), "2021-01-01", text);
    if (std::move(results).sorted().empty()) return "-";
    return bracketed(search::Matcher(typed).shown_line(text));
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
        {"CAFÉ", {"2021-01-07: [Café] au lait"}},
        {"café", {"2021-01-07: [Café] au lait"}},
        {"needle", {"2021-01-08: the [needle] is here"}},
        {"007", {"2021-01-09: [007]"}},
        {"\\temp\\", {"2021-01-10: path C:[\\temp\\]x and 'quotes' \"too\""}},
        {"\" OR 1=1 --", {}},
        {"%", {"2021-01-01: sure: 100[%] of it"}},
        {"_", {"2021-01-03: file a[_]b.txt"}},
        {"'", {"2021-01-10: path C:\\temp\\x and [']quotes['] \"too\""}},
        {"no such words", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(diary.shown(c.text), c.expected) << "searching for " << c.text;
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
    EXPECT_EQ(diary.shown("walk"),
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
    auto whole = diary.shown("x mark", 1000);
    EXPECT_EQ(whole.size(), 9u);
    EXPECT_EQ(whole.front(), "2022-02-27: with [x] [mark]s");
    for (int64_t slice : {1, 2, 5, 27})
        EXPECT_EQ(diary.shown("x mark", slice), whole) << "slices of " << slice;
}

TEST(DiarySearch, ALongLineIsShortenedAroundItsFirstMatch) {
    std::string head(30, 'a'), tail(100, 'z');
    EXPECT_EQ(line_for("x\n" + head + "KEY" + tail + "\nnext", "key"),
              "…" + std::string(20, 'a') + "[KEY]" + std::string(57, 'z') + "…");
    // Characters, not bytes, are counted: no UTF-8 sequence is cut.
    std::string japanese;
    for (int i = 0; i < 30; ++i)
        japanese += "日";
    std::string line = line_for(japanese + "鍵" + japanese + japanese + japanese, "鍵");
    EXPECT_EQ(line.substr(0, 3 + 20 * 3), "…" + japanese.substr(0, 20 * 3));
    EXPECT_EQ(line.size(), 3u + 20u * 3u + 5u + 59u * 3u + 3u);
    // A short line is shown whole.
    EXPECT_EQ(line_for("one\ntwo key three\n", "KEY"), "two [key] three");
}

// The folded form: what the search compares, never what it shows.
TEST(SearchFold, FoldsTextAsPeopleRememberIt) {
    struct Case {
        std::string text, folded;
    } cases[] = {
        {"ＡＢＣ１２３", "abc123"},                        // full-width
        {"ｶﾀｶﾅ ｶﾞｯｺｳ", "かたかな がっこう"},               // half-width, voiced marks composed
        {"カタカナ ヴ ヶ", "かたかな ゔ ゖ"},              // katakana as hiragana
        {"ÄRGER Straße ΣΊΣΥΦΟΣ", "ärger strasse σίσυφοσ"}, // case beyond ASCII
        {"Cafe\u0301 ﬁne", "café fine"}, // a decomposed é composes; a ligature opens
        {"㍻ ㈱ ①", "平成 (株) 1"},      // compatibility characters
        {"😀👍🏽 \u4E00\u3042",
         "😀👍🏽 \u4E00\u3042"}, // emoji and ideographs unchanged
        {"\u3000a\u00A0b", " a b"},    // wide and no-break spaces
        {std::string("ok\xFF\xE3\x81", 5), "ok\uFFFD\uFFFD\uFFFD"}, // not UTF-8: one each
        {std::string("a\0b", 3), "a\uFFFDb"},
        {"\u0301x", "\u0301x"}, // a mark with nothing before it
    };
    for (const auto& c : cases)
        EXPECT_EQ(search::fold(c.text), c.folded) << c.text;
}

// The fast path must give exactly what the full normalisation gives.
TEST(SearchFold, TheFastPathAgreesWithTheFullNormalisation) {
    auto full = [](const std::string& text) {
        gchar* composed = g_utf8_normalize(text.c_str(), -1, G_NORMALIZE_NFKC);
        gchar* folded = g_utf8_casefold(composed, -1);
        gchar* again = g_utf8_normalize(folded, -1, G_NORMALIZE_NFKC);
        std::string out;
        for (const char* p = again; *p; p = g_utf8_next_char(p)) {
            gunichar c = g_utf8_get_char(p);
            char bytes[6];
            out.append(bytes, std::size_t(g_unichar_to_utf8(
                                  c >= 0x30A1 && c <= 0x30F6 ? c - 0x60 : c, bytes)));
        }
        g_free(composed);
        g_free(folded);
        g_free(again);
        return out;
    };
    int fast = 0;
    std::string run;
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (!search::folds_alone(c)) continue;
        ++fast;
        char bytes[6];
        std::string text(bytes, std::size_t(g_unichar_to_utf8(c, bytes)));
        ASSERT_EQ(search::fold(text), full(text)) << std::hex << unsigned(c);
        ASSERT_EQ(search::fold(text + "\u0301"), full(text + "\u0301")) << std::hex << unsigned(c);
        if (c % 7 == 0) run += text;
    }
    EXPECT_GT(fast, 20000);
    EXPECT_EQ(search::fold(run), full(run)) << "a long run of the fast path";
}

// A day is judged without folding only when the fast path would fold each of its characters
// alone (ASCII, kana, the ideographs): every character of the Basic Multilingual Plane and a few
// beyond it, at every place of the vectors that look at 16 or 32 bytes at a time and in the bytes
// after them.
TEST(SearchFold, ATextFoldsBytewiseExactlyWhenTheFastPathFoldsEachCharacterAlone) {
    std::vector<char32_t> characters;
    for (char32_t c = 1; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF) characters.push_back(c);
    for (char32_t c : {0x10000, 0x1F600, 0x1F44D, 0x20000, 0x10FFFF})
        characters.push_back(c);
    const std::string before[] = {"a", "\u3042"};
    const std::size_t places[] = {0, 1, 2, 13, 14, 15, 16, 17, 29, 30, 31, 32, 33, 40};
    std::string text;
    for (char32_t c : characters) {
        char bytes[6];
        std::string character(bytes, std::size_t(g_unichar_to_utf8(c, bytes)));
        // Hangul, rare in this diary, is folded.
        bool alone = search::folds_alone(c) && c < 0xA000;
        // Between none and 40 characters before it, so that it lies at every place of a vector
        // and after the last whole one: for the block of kana and punctuation at every place,
        // for the others at two. Characters of the fast path after it.
        bool everywhere = c >= 0x3000 && c < 0x3400;
        for (std::size_t k = 0; k < std::size(places) * std::size(before); ++k) {
            if (!everywhere && k != c % 28 && k != (c / 28 + 3) % 28) continue;
            text.clear();
            for (std::size_t n = 0; n < places[k / 2]; ++n)
                text += before[k % 2];
            text += character;
            ASSERT_EQ(search::folds_bytewise(text), alone)
                << std::hex << unsigned(c) << " after " << std::dec << places[k / 2];
            text += "\u3001\u30A2\u4E00bc\u3041d";
            ASSERT_EQ(search::folds_bytewise(text), alone)
                << std::hex << unsigned(c) << " after " << std::dec << places[k / 2];
        }
    }
}

// Judged bytewise or folded, a day holds the same words: texts of the fast path, of what only
// the full normalisation folds and of bytes that are not UTF-8, in every mixture.
TEST(DiarySearch, ADayJudgedWithoutFoldingHoldsWhatItsFoldedFormHolds) {
    // What the fast path folds alone, bytes that are not UTF-8 among them; what it does not.
    const std::vector<std::string> plain = {
        "a",
        "Q",
        "q",
        "quetzal",
        "QUET",
        "zal",
        " ",
        "\n",
        "た",
        "タ",
        "だ",
        "が",
        "か",
        "ss",
        "SS",
        "平成",
        "平",
        "e",
        "こと",
        "より",
        "。",
        "、",
        "一",
        "ー",
        "カレーライス",
        "りんご",
        "リンゴ",
        "がっこう",
        "\xE3\x83",
        "\xE3\x83\x61",
        "\x80",
        "\xE4",
        "\xE4\xB8",
        std::string(1, '\0'),
    };
    const std::vector<std::string> other = {
        "ﾀ",  "ﾞ",      "ｶ",      "\u3099", "ß",    "㍻",     "ｑ", "Ｑ", "é", "\u0301",
        "ヿ", "\u3040", "\u3000", "ゟ",     "\xFF", "\uFFFD", "😀",  "Ä",  "ä", "ｶﾞｯｺｳ",
    };
    const std::vector<std::string> typed = {
        "quetzal", "q",  "た",       "だ",     "が",       "ss",    "平成", "こと",
        "より",    "é",  "カレー",   "リンゴ", "がっこう", "a q",   "ä た", "\uFFFD",
        "ｑ",      "ー", "zal quet", "か",     "ka",       "一 。", "aぁ",
    };
    std::mt19937 random(26);
    std::vector<search::Matcher> matchers(typed.begin(), typed.end());
    std::vector<uint64_t> bytewise, folded;
    int judged_bytewise = 0;
    for (int n = 0; n < 2000; ++n) {
        // Half of the texts of the fast path alone.
        std::size_t kinds = plain.size() + (n % 2 ? other.size() : 0);
        std::string text;
        std::size_t count = random() % 48;
        for (std::size_t k = 0; k < count; ++k) {
            std::size_t piece = random() % kinds;
            text += piece < plain.size() ? plain[piece] : other[piece - plain.size()];
        }
        judged_bytewise += search::folds_bytewise(text);
        for (std::size_t m = 0; m < matchers.size(); ++m) {
            std::string_view line;
            bool fast = matchers[m].look_at(text, bytewise, nullptr);
            bool full = matchers[m].look_at(text, folded, &line);
            ASSERT_EQ(fast, full) << typed[m] << " in " << text;
            ASSERT_EQ(bytewise, folded) << typed[m] << " in " << text;
        }
    }
    EXPECT_GT(judged_bytewise, 1000);
}

TEST(DiarySearch, MatchesEveryWordInAnyOrderOnAnyLine) {
    const std::string day = "morning walk by the river\nsaw a heron\nHeron again, WALKING home\n";
    struct Case {
        std::string typed, line;
    } cases[] = {
        {"heron walk", "morning [walk] by the river"}, // the first line holding any word
        {"walk heron", "morning [walk] by the river"},
        {"  heron\u3000\tagain ", "saw a [heron]"},
        {"heron heron HERON", "saw a [heron]"}, // repeats count once
        {"ｈｅｒｏｎ", "saw a [heron]"},
        {"heron otter", "-"}, // every word, not any
        {"walk walking", "morning [walk] by the river"},
        {"rn", "mo[rn]ing walk by the river"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(line_for(day, c.typed), c.line) << c.typed;
    EXPECT_EQ(line_for("Heron again, WALKING home", "walk heron again"),
              "[Heron] [again], [WALK]ING home")
        << "every occurrence of every word";
    EXPECT_EQ(line_for("ababa aaa", "aba aa"), "[ababa] [aaa]") << "overlapping occurrences merge";

    for (std::string blank : {"", " ", "\t \u3000", "\u00A0\n"}) {
        EXPECT_TRUE(search::is_blank(blank));
        EXPECT_EQ(line_for(day, blank), "-");
    }
    EXPECT_FALSE(search::is_blank("\u3001"));
    EXPECT_EQ(search::words("Walk  ＷＡＬＫ heron\u3000sea"),
              (std::vector<std::string>{"walk", "heron", "sea"}));
}

TEST(DiarySearch, BoldCoversTheStoredCharactersWhoseFoldedFormHoldsTheMatch) {
    struct Case {
        std::string text, typed, line;
    } cases[] = {
        {"今日はｶﾞｯｺｳへ", "がっこう", "今日は[ｶﾞｯｺｳ]へ"},
        {"今日はｶﾞｯｺｳへ", "っこ", "今日はｶﾞ[ｯｺ]ｳへ"},
        {"Die Straße", "ss", "Die Stra[ß]e"},
        {"Die Straße", "trass", "Die S[traß]e"},
        {"㍻元年", "成", "[㍻]元年"},
        {"Cafe\u0301 au lait", "café", "[Cafe\u0301] au lait"},
        {"ＡＢＣ abc", "abc", "[ＡＢＣ] [abc]"},
        {"リンゴとりんご", "りんご", "[リンゴ]と[りんご]"},
        {"ÄRGER ärger", "ÄRGER", "[ÄRGER] [ärger]"},
        {std::string("x\xFFy\0z", 5), "\uFFFD", std::string("x[\xFF]y[\0]z", 9)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(line_for(c.text, c.typed), c.line) << c.text << " / " << c.typed;
}

TEST(DiarySearch, ADayMatchesWhenItsRowsTogetherHoldEveryWord) {
    Diary diary({
        {"2021-05-01", "went to the sea\n"},
        {"2021-05-02", "nothing\n"},
        {"2021-05-01", "saw a heron there\n"}, // a second row of the first day
        {"2021-05-03", "heron\n"},
    });
    EXPECT_EQ(diary.shown("heron sea"), Rows{"2021-05-01: went to the [sea]"});
    EXPECT_EQ(diary.shown("heron"),
              (Rows{"2021-05-03: [heron]", "2021-05-01: saw a [heron] there"}));
}

TEST(DiarySearch, BadStoredTextsAreHarmless) {
    std::string big;
    while (big.size() < 1024 * 1024)
        big += "今日はカレーライス。Straße ";
    big += "needle at the end";
    const char bad[] = "bad \xC3\x28 bytes \xF0\x9F and NUL \0 here\n";
    Diary diary({
        {"2021-06-01", std::string(bad, sizeof bad - 1)},
        {"2021-06-02", big},
    });
    EXPECT_EQ(diary.find("bytes here").size(), 1u);
    auto hits = diary.shown("NEEDLE");
    ASSERT_EQ(hits.size(), 1u);
    std::string line = hits[0];
    EXPECT_LE(line.size(), 110u * 3u);
    EXPECT_EQ(line.substr(line.size() - 19), "[needle] at the end");
    // A thousand typed characters, words or not, find what they should and nothing else.
    EXPECT_TRUE(diary.find(std::string(1000, 'x')).empty());
    std::string many;
    for (int i = 0; i < 500; ++i)
        many += i % 2 ? "a " : "ß ";
    EXPECT_EQ(diary.find(many).size(), 1u);
}

// A diary of the given bounds whose slices find nothing, recording the ranges it is asked for.
struct RecordedSource : search::Source {
    std::optional<search::Bounds> range;
    std::vector<std::pair<int64_t, int64_t>> asked;
    bool fail_next = false;
    std::optional<search::Bounds> bounds() override { return range; }
    void slice(int64_t first, int64_t last, search::Results&) override {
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
    search::line_markup({"a <b> & 'c' \"d\" walk & run", {{16, 20}, {23, 26}}}, markup);
    EXPECT_EQ(markup, "a &lt;b&gt; &amp; &apos;c&apos; &quot;d&quot; <b>walk</b> &amp; <b>run</b>");
    // Bytes that are not UTF-8, and NUL, show as U+FFFD and never break the markup.
    search::line_markup({std::string("x\xE3<\0y\xFF z", 8), {{7, 8}}}, markup);
    EXPECT_EQ(markup, "x\uFFFD&lt;\uFFFDy\uFFFD <b>z</b>");
    search::line_markup({"no match", {}}, markup);
    EXPECT_EQ(markup, "no match");
}

} // namespace
