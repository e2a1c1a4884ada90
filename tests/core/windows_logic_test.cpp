// The parts of the two windows' work that need no display: statement texts, the editor's view of
// a loaded text, and the listing's header lines.
#include <gtest/gtest.h>

#include "platform/date_time.h"
#include "platform/memo.h"
#include "unit1.h"
#include "unit2.h"

using namespace zorvik;

// Calls text functions directly, with no window open, and compares whole results, so a changed
// space or line feed fails a test. The editor tests treat a text as a list of lines: splitting
// drops the breaks, and joining puts one line feed after each line. The other tests cover the SQL
// strings, the repair of bytes that cannot be shown, and the listing's day headers.
TEST(Statements, HaveTheirExactTexts) {
    EXPECT_EQ(statements::day_lookup("2021-10-24"),
              "SELECT *  FROM MyDb WHERE date = \"2021-10-24\"");
    EXPECT_EQ(statements::delete_day("2021-10-24"),
              "DELETE FROM MyDb WHERE date = \"2021-10-24\";");
    EXPECT_EQ(statements::period_listing("2021-09-24", "2021-10-24"),
              "SELECT * FROM MyDb  WHERE date BETWEEN \"2021-09-24\" AND \"2021-10-24\" order by "
              "date asc");
}

TEST(EditorText, LoadingShowsTheStoredLinesAndStoresBackUnchanged) {
    struct Case {
        const char* stored;
        bool found;
        const char* editor;
    } cases[] = {
        {"", false, "\n"}, // a day without an entry: one empty line
        {"", true, ""},    // a stored empty text: no lines
        {"a\nb\n", true, "a\nb\n"},
        {"a\nb", true, "a\nb\n"}, // read without a final line feed
        {"\n", true, "\n"},
        {"a\n\n", true, "a\n\n"},
    };
    for (const auto& c : cases) {
        std::string editor = loaded_editor_text(c.stored, c.found);
        EXPECT_EQ(editor, c.editor) << c.stored;
        // Only a text ending in a line feed can come back the same: "a\nb" splits into a and b,
        // which join to "a\nb\n".
        if (c.found && std::string(c.stored).ends_with('\n')) {
            EXPECT_EQ(join_lines(split_lines(editor)), c.stored) << "round trip of " << c.stored;
        }
    }
}

TEST(EditorText, EveryKindOfLineBreakEndsALine) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(split_lines(""), Lines{});
    EXPECT_EQ(split_lines("a"), Lines{"a"});
    EXPECT_EQ(split_lines("a\n"), Lines{"a"});
    EXPECT_EQ(split_lines("a\n\n"), (Lines{"a", ""}));
    EXPECT_EQ(split_lines("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
    // The first \r ends "a"; the following \r\n counts as one break and ends an empty line.
    EXPECT_EQ(split_lines("a\r\r\nb"), (Lines{"a", "", "b"}));
    // These bytes are U+2028 and U+2029, the line and paragraph separators. The literals are split
    // so that b is not read as another hex digit.
    EXPECT_EQ(split_lines("a\xE2\x80\xA8"
                          "b\xE2\x80\xA9"),
              (Lines{"a", "b"}));
    EXPECT_EQ(join_lines({}), "");
    EXPECT_EQ(join_lines({"", ""}), "\n\n");
}

TEST(EditorText, InvalidUtf8IsShownWithReplacementCharacters) {
    EXPECT_EQ(displayable_utf8("ok 日記"), "ok 日記");
    EXPECT_EQ(displayable_utf8(std::string("a\xFF"
                                           "b",
                                           3)),
              "a\xEF\xBF\xBD"
              "b");
    // The length is given because a C string would end at the NUL, which is replaced like an
    // invalid byte.
    EXPECT_EQ(displayable_utf8(std::string("a\0b", 3)), "a\xEF\xBF\xBD"
                                                        "b");
    // A character cut short gives one replacement for each of its two bytes, not one for the
    // whole.
    EXPECT_EQ(displayable_utf8("\xE6\x97"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(ListingHeader, NamesTheDayAndItsWeekday) {
    const char* expected[] = {"日", "月", "火", "水", "木", "金", "土"};
    for (int i = 0; i < 7; ++i) {
        TDateTime day = encode_date(2021, 10, 24 + i);
        EXPECT_STREQ(weekday_character(day), expected[i]);
        EXPECT_EQ(listing_header(day), "**  " + day_text(day) + " ( " + expected[i] + "曜 ) **");
    }
    EXPECT_EQ(listing_header(0), "**  1899-12-30 ( 土曜 ) **");
    // The fraction is the time of day; it must be cut off, since rounding would name the 25th.
    EXPECT_EQ(listing_header(encode_date(2021, 10, 24) + 0.99), "**  2021-10-24 ( 日曜 ) **");
}
