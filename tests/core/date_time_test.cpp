/*
 * Pins down date values held as a day count, where the whole part is the day and the fraction the
 * time of day. Later tests build their inputs with encode_date, so they rest on the fixed numbers
 * the first test checks it against. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/date_time.h"

using namespace zorvik;

TEST(DateTime, EncodesFromTheEpochAndDecodesBack) {
    EXPECT_EQ(encode_date(1899, 12, 30), 0.0);
    EXPECT_EQ(encode_date(2021, 10, 24), 44493.0);
    DateParts d = decode_date(44493.75);
    EXPECT_EQ(d.year, 2021);
    EXPECT_EQ(d.month, 10);
    EXPECT_EQ(d.day, 24);
    // Before day 0 the fraction still counts away from zero: this value is -1.25, and its day is
    // -1. Rounding down would give -2, the 28th.
    EXPECT_EQ(format_date_time("yyyy-MM-dd", encode_date(1899, 12, 29) - 0.25), "1899-12-29");
}

TEST(DateTime, RejectsImpossibleDatesAndTimesWithTheirMessages) {
    EXPECT_THROW(
        {
            try {
                encode_date(2021, 2, 30);
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), "2021-2-30 is not a valid date specification");
                // Rethrown so that EXPECT_THROW still sees the exception and checks its type after
                // the message is compared.
                throw;
            }
        },
        std::runtime_error);
    try {
        encode_time(25, 0, 0, 7);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "25:0:0.7 is not a valid time specification");
    }
}

TEST(DateTime, FormatsTheLettersItIsGiven) {
    // Noon, so each format must also cope with a fraction in the value.
    TDateTime day = encode_date(2021, 10, 24) + 0.5;
    struct Case {
        const char* format;
        const char* expected;
    } cases[] = {
        {"yyyy-MM-dd", "2021-10-24"},
        {"yyy-mm-dd", "2021-10-24"},
        {"yy", "21"},
        {"mmm dd, yyyy", "Oct 24, 2021"},
        {"mmmm yyyy", "October 2021"},
        {"MM", "10"},
        {"dd", "24"},
        {"ddd", "Sun"},
        {"dddd", "Sunday"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_date_time(c.format, day), c.expected) << c.format;
    EXPECT_EQ(format_date_time("yyyy-MM-dd", encode_date(21, 3, 4)), "0021-03-04");
}

TEST(DateTime, WeekdaysCountFromSunday) {
    EXPECT_EQ(day_of_week(0), 7); // 30 December 1899 was a Saturday
    EXPECT_EQ(day_of_week(encode_date(2021, 10, 24)), 1);
    EXPECT_EQ(day_of_week(encode_date(2021, 10, 29)), 6);
}

TEST(DateTime, MonthBackLowersTheDayToTheShorterMonth) {
    struct Case {
        int y, m, d, ey, em, ed;
    } cases[] = {
        {2021, 3, 31, 2021, 2, 28},
        {2020, 3, 31, 2020, 2, 29},
        {2022, 1, 15, 2021, 12, 15},
        {2021, 10, 24, 2021, 9, 24},
    };
    for (const auto& c : cases) {
        // A quarter day is exact in binary, so the fraction survives the subtraction below without
        // rounding.
        TDateTime back = inc_month(encode_date(c.y, c.m, c.d) + 0.25, -1);
        DateParts p = decode_date(back);
        EXPECT_EQ(p.year, c.ey);
        EXPECT_EQ(p.month, c.em);
        EXPECT_EQ(p.day, c.ed);
        EXPECT_DOUBLE_EQ(back - std::trunc(back), 0.25) << "the time of day is kept";
    }
}
