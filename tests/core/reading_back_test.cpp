// Reading the diary back: the same day in other years and what a list's "内容" shows of an
// entry or a version, where a search hit stands, and the names the listing's save chooser
// proposes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diary.h"
#include "diary_search.h"
#include "diary_store.h"
#include "engine_file.h"
#include "platform/exe_dir.h"
#include "store_fixture.h"
#include "temp_dir.h"

using namespace zorvik;

namespace {

TEST(OtherYears, AreTheSameDayInEveryOtherYearNewestFirst) {
    struct Case {
        TDateTime day;
        int first, last;
        std::vector<std::string> days;
    };
    const Case cases[] = {
        // Earlier and later years alike, the day's own year left out.
        {encode_date(2021, 12, 18),
         2019,
         2023,
         {"2023-12-18", "2022-12-18", "2020-12-18", "2019-12-18"}},
        // 28 February of a common year brings the leap years' 29 February, newest first.
        {encode_date(2021, 2, 28),
         2019,
         2024,
         {"2024-02-29", "2024-02-28", "2023-02-28", "2022-02-28", "2020-02-29", "2020-02-28",
          "2019-02-28"}},
        // 28 February of a leap year has its own 29 February: nothing of it comes.
        {encode_date(2020, 2, 28), 2019, 2021, {"2021-02-28", "2019-02-28"}},
        // 29 February has no stand-in in common years.
        {encode_date(2020, 2, 29), 2015, 2025, {"2024-02-29", "2016-02-29"}},
        // 31 days only where the month has them; a diary of the day's year alone has none.
        {encode_date(2021, 10, 31), 2020, 2022, {"2022-10-31", "2020-10-31"}},
        {encode_date(2021, 10, 24), 2021, 2021, {}},
        // The years that day texts can name, whatever the bounds read.
        {encode_date(2021, 1, 1), -5, 2, {"0002-01-01", "0001-01-01"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(other_year_days(c.day, c.first, c.last), c.days) << day_text(c.day);
}

TEST(ContentLine, IsTheFirstFilledLineWithAnEllipsisWhenMoreFollows) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"\n", ""},
        {"朝は雨\n", "朝は雨"},
        {"朝は雨", "朝は雨"},
        // Blank lines before it, the ideographic space among the blanks.
        {"\n  \n\u3000\t\n朝は雨\n", "朝は雨"},
        {"朝は雨\n昼は晴れ\n", "朝は雨…"},
        {"朝は雨\r\n昼は晴れ", "朝は雨…"},
        // Only blank lines after it: nothing more to read.
        {"朝は雨\n\n \u3000\n", "朝は雨"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(content_line(text), shown) << text;
    // A line longer than any row shows is cut at a whole character.
    std::string long_line;
    for (int i = 0; i < 300; ++i)
        long_line += "あ";
    std::string shown = content_line(long_line);
    EXPECT_TRUE(shown.ends_with("…"));
    EXPECT_TRUE(shown.starts_with("ああ"));
    EXPECT_LT(shown.size(), long_line.size());
    EXPECT_EQ((shown.size() - std::string("…").size()) % std::string("あ").size(), 0u);
}

TEST(ContentLine, AVersionSharingItsFirstLineShowsWhereItDiffers) {
    struct Case {
        std::string text, older, shown;
    };
    const Case cases[] = {
        // Different first lines: the first line as ever.
        {"朝は雨\n昼\n", "朝は晴れ\n昼\n", "朝は雨…"},
        // The same first line: the first line that differs, and "…" when more follows.
        {"朝は雨\n昼は晴れ\n夜\n", "朝は雨\n昼は曇り\n夜\n", "昼は晴れ…"},
        {"朝は雨\n昼は晴れ\n", "朝は雨\n", "昼は晴れ"},
        // A differing line that is blank: the next filled line.
        {"朝は雨\n\n夜は星\n", "朝は雨\n昼\n", "夜は星"},
        // A version that only lost its later lines differs in none of its own.
        {"朝は雨\n", "朝は雨\n昼\n", "朝は雨"},
        {"朝は雨\n", "朝は雨\n", "朝は雨"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(differing_line(c.text, c.older), c.shown) << c.text << " / " << c.older;
}

TEST(SearchPlace, IsTheFirstOccurrenceOfAnyWordAsTheSearchFoldedIt) {
    struct Case {
        std::string typed, text;
        std::optional<std::pair<std::size_t, std::size_t>> place;
    };
    const std::string fullwidth = "ＡＢＣ"; // three characters of three bytes
    const Case cases[] = {
        {"abc", "x\nyy " + fullwidth + " abc\n", std::pair<std::size_t, std::size_t>{5, 14}},
        // Whichever word comes first in the text.
        {"夜 朝", "昼\n朝と夜\n", std::pair<std::size_t, std::size_t>{4, 7}},
        {"カタカナ", "ひらがなで かたかな\n", std::pair<std::size_t, std::size_t>{16, 28}},
        {"abc", "nothing here\n", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search::Matcher(c.typed).first_place(c.text), c.place) << c.typed;
}

TEST(ListingSaveName, ProposesTheRangeAtHomeThenTheSavedFileThenItsFolder) {
    ListingSaveName name;
    EXPECT_EQ(name.Proposed("home"), "home/zorvik-listing.txt");
    name.Listed(ListingRange{"2021-09-24", "2021-10-24"});
    EXPECT_EQ(name.Proposed("home"), "home/zorvik-2021-09-24-2021-10-24.txt");
    name.Saved("notes/october.txt");
    EXPECT_EQ(name.Proposed("home"), "notes/october.txt");
    name.Listed(ListingRange{"2021-11-01", "2021-11-30"});
    EXPECT_EQ(name.Proposed("home"), "notes/zorvik-2021-11-01-2021-11-30.txt");
    name.Listed(std::nullopt);
    EXPECT_EQ(name.Proposed("home"), "notes/zorvik-listing.txt");
}

class OtherYearsStore : public test::OpenedStore {
protected:
    void add(const std::string& day, const std::string& text) {
        store.Run(DiaryWrite::register_entry(day, text));
    }
    std::vector<std::string> listed(TDateTime day) {
        std::vector<std::string> found;
        for (const YearEntry& entry : store.OtherYears(day))
            found.push_back(entry.day + "=" + entry.text);
        return found;
    }
};

TEST_F(OtherYearsStore, ReadsEachYearsDayBetweenTheDiarysBoundsAndJoinsADaysRows) {
    EXPECT_EQ(listed(encode_date(2021, 2, 28)), std::vector<std::string>{}) << "an empty diary";
    add("2019-02-28", "a\n");
    add("2020-02-29", "leap\n");
    add("2021-02-28", "own\n");
    add("2023-02-28", "b1\n");
    add("2023-02-28", "b2");
    add("2023-03-01", "not the day\n");
    // Stored dates that no year can be read from stay out of the bounds.
    test::EngineConnection(store.Path())
        .exec("INSERT INTO MyDb(date, diary) VALUES(12, 'n'), ('zzz', 'z')");

    EXPECT_EQ(
        listed(encode_date(2021, 2, 28)),
        (std::vector<std::string>{"2023-02-28=b1\n\nb2\n", "2020-02-29=leap\n", "2019-02-28=a\n"}));
    EXPECT_EQ(listed(encode_date(2024, 2, 29)), std::vector<std::string>{"2020-02-29=leap\n"});
    EXPECT_EQ(listed(encode_date(2019, 2, 28)),
              (std::vector<std::string>{"2023-02-28=b1\n\nb2\n", "2021-02-28=own\n",
                                        "2020-02-29=leap\n"}))
        << "the rows of a day joined as the editor joins them";
    EXPECT_TRUE(test::file_is_free(store.Path())) << "the lookups leave nothing open";
}

} // namespace
