#include <gtest/gtest.h>

#include <cmath>

#include "platform/date_reading.h"

using namespace zorvik;

namespace {

constexpr const char* four_y = "yyyy-mm-dd";
constexpr const char* three_y = "yyy-mm-dd";

// "" for no date; the day text otherwise.
std::string read(const char* text, const char* format, int current_year) {
    // A moment with a time of day, as the clock gives it, in the middle of June.
    TDateTime today = encode_date(current_year, 6, 15) + 0.75;
    auto date = read_date_text(text, format, today);
    if (!date) return "";
    EXPECT_EQ(*date, std::trunc(*date)) << text << ": a read date is midnight";
    return *date == 0 ? "(0)" : format_date_time("yyyy-MM-dd", *date);
}

} // namespace

TEST(DateReading, ReadsTypedTextAsEachFieldDoes) {
    struct Case {
        const char* text;
        const char* format;
        int year;
        const char* expected;
    } cases[] = {
        // Hyphenated numbers: a short year lies from 50 years back to 49 ahead, in either field.
        {"21-10-24", four_y, 2025, "2021-10-24"},
        {"21-10-24", three_y, 2025, "2021-10-24"},
        {"21-10-24", four_y, 2071, "2021-10-24"},
        {"75-1-1", four_y, 2025, "1975-01-01"},
        {"74-1-1", four_y, 2025, "2074-01-01"},
        {"50-12-31", three_y, 2000, "1950-12-31"},
        {"49-12-31", three_y, 2000, "2049-12-31"},
        {"0-1-1", four_y, 2025, "2000-01-01"},
        {"021-10-24", three_y, 2025, "0021-10-24"},
        {"0021-10-24", three_y, 2025, "0021-10-24"},
        {"2021-10-24", three_y, 2025, "2021-10-24"},
        {"10-24", four_y, 2025, "2025-10-24"},
        {"24", four_y, 2025, "2025-06-24"},
        {" 2021 - 10 - 24 ", four_y, 2025, "2021-10-24"},
        {"2020-2-29", four_y, 2025, "2020-02-29"},
        {"", four_y, 2025, "(0)"},
        {"   ", three_y, 2025, "(0)"},
        // Other separators: the second reading, where only DateEdit2 moves a short year.
        {"21/10/24", four_y, 2025, "0021-10-24"},
        {"21/10/24", three_y, 2025, "2021-10-24"},
        {"21/10/24", three_y, 2071, "2021-10-24"},
        {"75/1/1", three_y, 2025, "2075-01-01"},
        {"76/1/1", three_y, 2025, "1976-01-01"},
        {"2021/10/24", four_y, 2025, "2021-10-24"},
        {"2021/10/24", three_y, 2025, "2021-10-24"},
        {"2021 10 24", four_y, 2025, "2021-10-24"},
        {"2021Y10M24", four_y, 2025, "2021-10-24"},
        {"2021/-10/-24", four_y, 2025, "2021-10-24"},
        {"2021年10月24", four_y, 2025, "2021-10-24"},
        {"1/2/3", three_y, 2025, "2001-02-03"},
        // Not dates.
        {"2021年10月24日", four_y, 2025, ""},
        {"2021年10月24日", three_y, 2025, ""},
        {"abc", four_y, 2025, ""},
        {"2021-02-30", four_y, 2025, ""},
        {"2021/02/30", three_y, 2025, ""},
        {"30", four_y, 2025, "2025-06-30"},
        {"31", four_y, 2025, ""},
        {"1-2-3-4", four_y, 2025, ""},
        {"2021-10-", four_y, 2025, ""},
        {"-10-24", four_y, 2025, ""},
        {"2021--24", four_y, 2025, ""},
        {"20211024", four_y, 2025, ""},
        {"0000-1-1", four_y, 2025, ""},
        {"10000-1-1", four_y, 2025, ""},
        {"0/1/1", four_y, 2025, ""},
        {"2021/10/24x", four_y, 2025, ""},
        {"2021/10/2 4", four_y, 2025, ""},
        // Numbers above 65535 fail instead of wrapping round to a date: 65557 would wrap to 21.
        {"65557-10-24", four_y, 2025, ""},
        {"2021-10-65560", four_y, 2025, ""},
        {"65557/10/24", three_y, 2025, ""},
        {"99999999999999999999-1-1", four_y, 2025, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.text, c.format, c.year), c.expected)
            << '"' << c.text << "\" with " << c.format << " in " << c.year;
}

// What an input method gives for dates typed with it on: full-width forms and the dashes it
// offers for "-" read as their ASCII forms, in both readings; what is no date stays none.
TEST(DateReading, ReadsFullWidthAndDashLikeForms) {
    struct Case {
        const char* text;
        const char* format;
        const char* expected;
    } cases[] = {
        {"２０２６ー１２ー２０", four_y, "2026-12-20"}, // U+30FC, what Anthy gives for "-"
        {"２０２６－１２－２０", four_y, "2026-12-20"}, // U+FF0D full-width hyphen-minus
        {"2026ｰ12ｰ20", four_y, "2026-12-20"},           // U+FF70 half-width prolonged mark
        {"2026‐12‑20", four_y, "2026-12-20"},           // U+2010, U+2011
        {"2026‒12–20", four_y, "2026-12-20"},           // U+2012, U+2013
        {"2026—12―20", three_y, "2026-12-20"},          // U+2014, U+2015
        {"2026−12﹣20", four_y, "2026-12-20"},          // U+2212 minus, U+FE63 small hyphen
        {"\xE3\x80\x80２６ー１２ー２０\xE3\x80\x80", four_y, "2026-12-20"}, // ideographic spaces
        {"２６ー１２ー２０", three_y, "2026-12-20"}, // a short year in the window
        {"１２ー２０", four_y, "2025-12-20"},
        {"\xE3\x80\x80", four_y, "(0)"},            // blank after folding: no date value
        {"２１／１０／２４", four_y, "0021-10-24"}, // the second reading, per field
        {"２１／１０／２４", three_y, "2021-10-24"},
        {"２０２１　１０　２４", four_y, "2021-10-24"},
        {"２０２１Ｙ１０Ｍ２４", four_y, "2021-10-24"},
        // Still no dates.
        {"２０２１年１０月２４日", four_y, ""},
        {"2021年10月24日", three_y, ""},
        {"２０２１ー０２ー３０", four_y, ""},
        {"２０２６ー１２ー２０日", four_y, ""},
        {"２０２６ー１２ー２０\xFF", four_y, ""}, // not UTF-8: read as it stands
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.text, c.format, 2025), c.expected)
            << '"' << c.text << "\" with " << c.format;
    EXPECT_EQ(fold_date_text("２０２６ー１２ー２０"), "2026-12-20");
    // Any other character still separates the second reading's runs, as it did before.
    EXPECT_EQ(read("２０２６〜１２〜２０", four_y, 2025), "2026-12-20");
    // Text that is not UTF-8 is read as it stands.
    EXPECT_EQ(fold_date_text("ー\xFF"), "ー\xFF");
}

TEST(DateReading, TheSecondReadingIsOnlyTheFallback) {
    TDateTime today = encode_date(2025, 6, 15);
    // Hyphens alone are the first reading's, which places the short year in the window.
    EXPECT_EQ(read_date_first("21-10-24", today), encode_date(2021, 10, 24));
    EXPECT_EQ(read_date_second("21-10-24", four_y, today), encode_date(21, 10, 24));
    EXPECT_EQ(read_date_text("21-10-24", four_y, today), encode_date(2021, 10, 24));
    EXPECT_EQ(read_date_first("21/10/24", today), std::nullopt);
    // The second reading wants at least five characters that begin and end with a digit.
    EXPECT_EQ(read_date_second(" 1/2/3", three_y, today), std::nullopt);
    EXPECT_EQ(read_date_second("1/2/3 ", three_y, today), std::nullopt);
}
