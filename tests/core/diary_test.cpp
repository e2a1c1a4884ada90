// The diary's display-free rules: statement texts, the month range of the marks, the editor's
// view of a loaded text, and the listing's header lines.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "diary.h"
#include "platform/date_time.h"
#include "platform/text_lines.h"

using namespace zorvik;

// The doubled spaces, the letter case and the one closing semicolon are part of the expected
// texts, so tidying a statement fails here.
TEST(Statements, HaveTheirExactTexts) {
    EXPECT_STREQ(statements::change_row, "UPDATE MyDb SET diary = :diary WHERE ID = :id");
    EXPECT_STREQ(statements::delete_row, "DELETE FROM MyDb WHERE ID = :id");
    EXPECT_EQ(statements::day_lookup("2021-10-24"),
              "SELECT *  FROM MyDb WHERE date = \"2021-10-24\"");
    EXPECT_EQ(statements::delete_day("2021-10-24"),
              "DELETE FROM MyDb WHERE date = \"2021-10-24\";");
    // BETWEEN takes in both of its bounds, so the listing of this period holds the entries of
    // 2021-10-24 as well.
    EXPECT_EQ(statements::period_listing("2021-09-24", "2021-10-24"),
              "SELECT * FROM MyDb  WHERE date BETWEEN \"2021-09-24\" AND \"2021-10-24\" order by "
              "date asc");
    // The upper bound is compared with <, so 2021-11-01 itself stays out while 2021-10-31 is in,
    // without working out how many days the month has.
    EXPECT_EQ(statements::month_query("2021-10-01", "2021-11-01"),
              "SELECT date FROM MyDb WHERE date >= \"2021-10-01\" AND date < \"2021-11-01\" ORDER "
              "BY date ASC");
}

// The two bounds fit the half-open comparison in month_query. They are compared as texts, which
// sort like dates only while each year has four digits: "999-12-01" would sort after "1000-01-01",
// but "0999-12-01" sorts before it.
TEST(MonthRange, RunsFromTheFirstDayToTheNextMonthsFirst) {
    struct Case {
        int year, month;
        const char* first_day;
        const char* next_month;
    } cases[] = {
        {2021, 10, "2021-10-01", "2021-11-01"},
        {2021, 12, "2021-12-01", "2022-01-01"},
        {2022, 1, "2022-01-01", "2022-02-01"},
        // Four-digit years, as the day texts that the bounds compare with.
        {5, 3, "0005-03-01", "0005-04-01"},
        {999, 12, "0999-12-01", "1000-01-01"},
        {1, 1, "0001-01-01", "0001-02-01"},
        {9999, 11, "9999-11-01", "9999-12-01"},
        // The year 10000 would sort first: the bound is a text after each of December's days.
        {9999, 12, "9999-12-01", "9999-12-32"},
    };
    for (const auto& c : cases) {
        MonthRange range = month_range(c.year, c.month);
        EXPECT_EQ(range.first_day, c.first_day) << c.year << "-" << c.month;
        EXPECT_EQ(range.next_month, c.next_month) << c.year << "-" << c.month;
    }
}

TEST(EditorText, LoadingShowsTheStoredLinesAndAnEmptyTextAsAnEmptyTextArea) {
    struct Case {
        const char* stored;
        const char* editor;
    } cases[] = {
        {"", ""}, // a stored empty text, and a day without an entry: no lines
        {"a\nb\n", "a\nb\n"},
        {"a\nb", "a\nb\n"}, // read without a final line feed
        {"\n", "\n"},
        {"a\n\n", "a\n\n"},
    };
    for (const auto& c : cases) {
        std::string editor = loaded_editor_text(c.stored);
        EXPECT_EQ(editor, c.editor) << c.stored;
        // Only a text that ends in a line feed can come back unchanged. Loading "a\nb" gives
        // "a\nb\n", so its round trip would differ by the added line feed.
        if (std::string(c.stored).ends_with('\n')) {
            EXPECT_EQ(join_lines(split_lines(editor)), c.stored) << "round trip of " << c.stored;
        }
    }
}

// A break ends a line and does not separate two, so "a" and "a\n" both split into one line, while
// "a\n\n" gives a second, empty one. join_lines puts a line feed after each line, which makes the
// two functions fit together.
TEST(EditorText, EveryKindOfLineBreakEndsALine) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(split_lines(""), Lines{});
    EXPECT_EQ(split_lines("a"), Lines{"a"});
    EXPECT_EQ(split_lines("a\n"), Lines{"a"});
    EXPECT_EQ(split_lines("a\n\n"), (Lines{"a", ""}));
    EXPECT_EQ(split_lines("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
    // The first \r stands alone and ends "a"; the \r\n after it counts as one break and ends an
    // empty line.
    EXPECT_EQ(split_lines("a\r\r\nb"), (Lines{"a", "", "b"}));
    // These are the UTF-8 bytes of U+2028 and U+2029, the line and paragraph separators. The
    // literal is cut before "b" because b is a hex digit and would be read into the escape.
    EXPECT_EQ(split_lines("a\xE2\x80\xA8"
                          "b\xE2\x80\xA9"),
              (Lines{"a", "b"}));
    EXPECT_EQ(join_lines({}), "");
    EXPECT_EQ(join_lines({"", ""}), "\n\n");
}

TEST(EditorText, InvalidUtf8IsShownWithReplacementCharacters) {
    EXPECT_EQ(displayable_utf8("ok 日記"), "ok 日記");
    // Only the bad byte is replaced, by the three bytes of U+FFFD; the letters around it stay.
    EXPECT_EQ(displayable_utf8(std::string("a\xFF"
                                           "b",
                                           3)),
              "a\xEF\xBF\xBD"
              "b");
    // The explicit length carries the zero byte into the string, since a C string would end there.
    // A zero byte is valid UTF-8 but is replaced all the same.
    EXPECT_EQ(displayable_utf8(std::string("a\0b", 3)), "a\xEF\xBF\xBD"
                                                        "b");
    // Two bytes of a three-byte character give two replacement characters, one for each byte and
    // not one for the broken character.
    EXPECT_EQ(displayable_utf8("\xE6\x97"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(ListingHeader, NamesTheDayAndItsWeekday) {
    const char* weekdays[] = {"日", "月", "火", "水", "木", "金", "土"};
    const char* headers[] = {
        "**  2021-10-24 ( 日曜 ) **", "**  2021-10-25 ( 月曜 ) **", "**  2021-10-26 ( 火曜 ) **",
        "**  2021-10-27 ( 水曜 ) **", "**  2021-10-28 ( 木曜 ) **", "**  2021-10-29 ( 金曜 ) **",
        "**  2021-10-30 ( 土曜 ) **",
    };
    // 2021-10-24 is a Sunday, so seven days in a row, up to the 30th, pass through the whole
    // weekday table in order.
    for (int i = 0; i < 7; ++i) {
        TDateTime day = encode_date(2021, 10, 24 + i);
        EXPECT_STREQ(weekday_character(day), weekdays[i]);
        EXPECT_EQ(listing_header(day), headers[i]);
    }
    // Zero is the first day of the TDateTime count, 1899-12-30; earlier dates are negative.
    EXPECT_EQ(listing_header(0), "**  1899-12-30 ( 土曜 ) **");
    EXPECT_EQ(listing_header(encode_date(2021, 10, 24) + 0.99), "**  2021-10-24 ( 日曜 ) **");
    // For a negative value the fraction is still a time within the day, so half a day less than
    // 0001-01-01 is noon of that same day. A whole day less, as below, leaves the range and
    // throws.
    EXPECT_EQ(listing_header(encode_date(1, 1, 1) - 0.5), "**  0001-01-01 ( 月曜 ) **");
    EXPECT_EQ(listing_header(encode_date(9999, 12, 31) + 0.99), "**  9999-12-31 ( 金曜 ) **");
    // A value no day text can show is refused, never looked up in the weekday table.
    for (double no_date :
         {1e300, -1e300, encode_date(9999, 12, 31) + 1.0, encode_date(1, 1, 1) - 1.0, std::nan("")})
        EXPECT_THROW(listing_header(no_date), std::out_of_range) << no_date;
}

// Rows are parted by one blank line, after each has been given its final line feed: "a\n" and "b"
// become "a\n", "\n", "b\n". A row of "\n" counts as empty among several rows, yet a single such
// row keeps its blank line.
TEST(EditorText, ADayOfSeveralRowsShowsThemAllEachOnItsOwnLines) {
    struct Case {
        std::vector<std::string> rows;
        const char* editor;
    } cases[] = {
        {{"a\n", "b"}, "a\n\nb\n"},
        {{"", "b\n"}, "b\n"},
        {{"a", "\n", "b\n", ""}, "a\n\nb\n"}, // rows holding nothing are left out
        {{"\n", ""}, ""},
        {{"a\n\n", "b\n"}, "a\n\n\nb\n"},
        // One row shows as it always has.
        {{"a"}, "a\n"},
        {{"\n"}, "\n"},
        {{""}, ""},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(day_editor_text(c.rows), c.editor) << ::testing::PrintToString(c.rows);
}

TEST(Messages, NameTheDayAndTheRowsInAsciiDigits) {
    EXPECT_EQ(messages::save_question("2026-12-16"), "「2026-12-16」の入力を保存しますか？");
    EXPECT_EQ(messages::merged(12), "12 件を 1 件にまとめました。");
    EXPECT_EQ(messages::rows_note(3), "この日の 3 件の日記を続けて表示しています。");
}

// The form alone is checked, not whether the weekday fits the date: 9999-12-31 passes here with 土,
// although listing_header names that day 金.
TEST(ListingHeader, IsRecognisedOnlyInItsExactForm) {
    for (const char* header :
         {"**  2021-10-24 ( 日曜 ) **", "**  0001-01-01 ( 月曜 ) **", "**  9999-12-31 ( 土曜 ) **"})
        EXPECT_TRUE(is_listing_header(header)) << header;
    // Each near miss differs in one detail, such as an outer space, a single space after the
    // stars, slashes in the date or a letter among its digits. A diary line that only resembles a
    // header must stay text.
    for (const char* line :
         {"", "**  2021-10-24 ( 日曜 ) ** ", " **  2021-10-24 ( 日曜 ) **",
          "** 2021-10-24 ( 日曜 ) **", "**  2021-10-24 ( 曜曜 ) **", "**  2021-10-24 (日曜) **",
          "**  2021/10/24 ( 日曜 ) **", "**  2021-1a-24 ( 日曜 ) **", "**  2021-10-24 ( 日曜 ) *",
          "日記の本文"})
        EXPECT_FALSE(is_listing_header(line)) << line;
}

// The bytes in the header are the wave dash, U+301C. Without a range the page header is empty and
// the file gets a fixed name.
TEST(PrintedListing, NamesItsRangeInTheHeaderAndTheFile) {
    ListingRange range{"2026-11-17", "2026-12-17"};
    EXPECT_EQ(listing_page_header(range), "2026-11-17 \xE3\x80\x9C 2026-12-17");
    EXPECT_EQ(listing_pdf_name(range), "zorvik-2026-11-17-2026-12-17.pdf");
    EXPECT_EQ(listing_page_header(std::nullopt), "");
    EXPECT_EQ(listing_pdf_name(std::nullopt), "zorvik-listing.pdf");
    EXPECT_STREQ(listing_print_job, "Zorvik 一覧");
}
