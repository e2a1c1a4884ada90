// How the query reads what the engine stored: date values, storage classes, texts that the
// column's numeric affinity would turn into numbers, results open and closed, and big listings.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>

#include "platform/sqlite_api.h"
#include "platform/stored_value.h"
#include "store_fixture.h"

using namespace zorvik;
using namespace zorvik::statements;
using zorvik::test::error_of;
namespace fs = std::filesystem;

namespace {

std::string printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 32 && c < 127)
            out += char(c);
        else
            out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    }
    return "\"" + out + "\"";
}

} // namespace

TEST(SqlReading, TheDateColumnReadsByItsStoredValue) {
    const TDateTime day = encode_date(2021, 10, 24);
    struct Case {
        const char* stored; // an SQL literal, stored through the column's affinity
        TDateTime expected;
        const char* error;
    } cases[] = {
        {"'2021-10-24'", day, nullptr},
        {"'2021-10-24T10:30:15.250'", day + encode_time(10, 30, 15, 250), nullptr},
        {"'2021-10-24 06:00'", day + 0.25, nullptr},
        {"'2021-10-24T06:00 later'", day, nullptr}, // minutes "00 later": no time
        {"'2021-10-24T'", day, nullptr},
        {"'2021-10-24Tab:00'", day, nullptr},
        {"'1899-12-29T06:00'", -1.25, nullptr},
        {"'+2021-10-24'", day, nullptr},
        {"'10:30'", encode_time(10, 30, 0, 0), nullptr},
        {"'12:00:30.x5'", encode_time(12, 0, 30, 0), nullptr},
        {"'12:00:3x.250'", encode_time(12, 0, 0, 250), nullptr},
        {"'12:xx:30'", 0, nullptr},
        {"'junk'", 0, nullptr},
        {"''", 0, nullptr},
        {"'2021-1x-24'", 0, nullptr},
        {"'2021-10-24-'", 0, nullptr},
        {"' 2021-10-24'", 0, nullptr}, // split at the blank: a time part that is no time
        {"'2021-13-01'", 0, "2021-13-1 is not a valid date specification"},
        {"'2021-02-30T10:00'", 0, "2021-2-30 is not a valid date specification"},
        {"'2021-10-24T24:00'", 0, "24:0:0.0 is not a valid time specification"},
        {"'10:60:01.5'", 0, "10:60:1.5 is not a valid time specification"},
        {"2459511.5", day, nullptr}, // a Julian day number
        {"2459511.75", day + 0.25, nullptr},
        {"'44493'", day, nullptr}, // the affinity stores this text as a number
        {"44493.5", day + 0.5, nullptr},
        {"1721059.5", 1721059.5, nullptr},
        // Julian day numbers before the year 1 and of its first day.
        {"1721060", 0, "1721060 is not a valid date specification"},
        {"1721424.5", 0, "1721424.5 is not a valid date specification"},
        {"1721425.5", encode_date(1, 1, 1), nullptr},
        {"-3", -3, nullptr},
        {"NULL", 0, nullptr},
        // The first and last moments that a day text can show, and the numbers just past them.
        {"-693593.5", encode_date(1, 1, 1) - 0.5, nullptr},
        {"-693594", 0, "-693594 is not a valid date specification"},
        {"5373484.49", 5373484.49 - 2415018.5, nullptr},
        {"5373484.5", 0, "5373484.5 is not a valid date specification"},
        // Numbers that are no date at all.
        {"1e999", 0, "Inf is not a valid date specification"},
        {"-1e999", 0, "-Inf is not a valid date specification"},
        {"1e300", 0, "1.0e+300 is not a valid date specification"},
        {"-1e300", 0, "-1.0e+300 is not a valid date specification"},
        {"9223372036854775807", 0, "9223372036854775807 is not a valid date specification"},
        {"-9223372036854775808", 0, "-9223372036854775808 is not a valid date specification"},
    };
    test::DiaryStore diary;
    test::Store& store = diary.store;
    for (const Case& c : cases)
        store.write(std::string("INSERT INTO MyDb(date) VALUES(") + c.stored + ")");

    for (int packet : {10, -1}) {
        store.open("SELECT date FROM MyDb ORDER BY ID", packet);
        for (const Case& c : cases) {
            ASSERT_FALSE(store.query.Eof());
            if (c.error) {
                EXPECT_EQ(error_of([&] { store.query.FieldAsDateTime("date"); }), c.error)
                    << c.stored;
                EXPECT_TRUE(store.query.Active()); // the rows that follow can still be read
            } else {
                EXPECT_DOUBLE_EQ(store.query.FieldAsDateTime("date"), c.expected) << c.stored;
            }
            store.query.Next();
        }
        EXPECT_TRUE(store.query.Eof());
        store.query.Close();
    }
}

TEST(SqlReading, EachValueIsReadByItsOwnStorageClass) {
    test::DiaryStore diary;
    test::Store& store = diary.store;
    store.write("INSERT INTO MyDb(date, diary) VALUES"
                "('2021-10-24', 7), (2459511.5, 'abc'), (44493, x'00ff41'), ('', 1.5),"
                "(NULL, NULL), ('x', 12345678901234567890), ('y', '" +
                std::string(300, 'z') + "')");
    const std::string expected[][2] = {
        {"2021-10-24", "7"},
        {"2459511.5", "abc"},
        {"44493", std::string("\0\xff"
                              "A",
                              3)},
        {"", "1.5"},
        {"", ""},
        {"x", "1.23456789012346e+19"},
        {"y", std::string(300, 'z')},
    };
    for (int packet : {10, -1}) {
        store.open("SELECT date, diary FROM MyDb ORDER BY ID", packet);
        for (const auto& row : expected) {
            ASSERT_FALSE(store.query.Eof());
            EXPECT_EQ(store.query.FieldAsString("date"), row[0]);
            EXPECT_EQ(printable(store.query.FieldAsString("diary")), printable(row[1]));
            store.query.Next();
        }
        EXPECT_TRUE(store.query.Eof());
        EXPECT_EQ(store.query.FieldAsString("diary"), "");
    }
}

namespace {

// Texts around the edges of what the engine reads as a number.
const std::string affinity_cases[] = {
    "007",
    "007\n",
    "1.50",
    " 42 ",
    "1e5",
    "-0",
    "12345678901234567890",
    "9223372036854775808",
    "0x10",
    "abc",
    "",
    "12abc",
    " ",
    "+5",
    ".5",
    "5.",
    "1e",
    "1e+",
    "1.5e-3",
    "\t7\r\n\v\f",
    "١٢",
    "７",
    "-",
    ".",
    "e5",
    "5e5.",
    "Infinity",
    "NaN",
    "1_000",
    "1 2",
    "--1",
    "+-1",
    std::string("5\0", 2),
    std::string("5\0abc", 5),
    std::string("\0 5", 3),
};

// What the engine keeps of a text bound as TEXT into a column declared "string".
class AffinityProbe {
public:
    AffinityProbe() { engine_.exec("CREATE TABLE t(v string)"); }
    bool kept_as_text(const std::string& text) {
        engine_.exec("DELETE FROM t");
        const SqliteApi& api = engine_.api();
        {
            StatementHandle insert = engine_.prepare("INSERT INTO t(v) VALUES(?)");
            api.bind_text64(insert.get(), 1, text.data(), text.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
            EXPECT_EQ(api.step(insert.get()), SQLITE_DONE);
        }
        StatementHandle kind = engine_.prepare("SELECT typeof(v) FROM t");
        EXPECT_EQ(api.step(kind.get()), SQLITE_ROW);
        return std::string(reinterpret_cast<const char*>(api.column_text(kind.get(), 0))) == "text";
    }

private:
    test::EngineConnection engine_{":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE};
};

} // namespace

TEST(SqlReading, TheNumericAffinityRuleAgreesWithTheEngine) {
    AffinityProbe engine;
    for (const std::string& text : affinity_cases) {
        bool converted = !engine.kept_as_text(text);
        // Beside a NUL the rule may count a text as converting when the engine does not.
        if (converted || text.find('\0') == std::string::npos) {
            EXPECT_EQ(numeric_affinity_converts(text), converted) << printable(text);
        }
    }

    // Short texts from the characters that numbers are made of, against the engine itself.
    std::mt19937 random(20211024);
    const std::string alphabet("0123456789+-.eE \t\nx\0a", 21);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (auto n = random() % 7; n > 0; --n)
            text += alphabet[random() % alphabet.size()];
        bool converted = !engine.kept_as_text(text);
        if (converted || text.find('\0') == std::string::npos) {
            ASSERT_EQ(numeric_affinity_converts(text), converted) << printable(text);
        }
    }
}

TEST(SqlReading, TextsThatLookLikeNumbersAreStoredUnchanged) {
    test::DiaryStore diary;
    test::Store& store = diary.store;
    for (const std::string& text : affinity_cases)
        store.add("2021-10-24", text);
    store.transaction.Commit();
    for (int packet : {10, -1}) {
        store.open("SELECT diary, typeof(diary) AS kind FROM MyDb ORDER BY ID", packet);
        for (const std::string& text : affinity_cases) {
            ASSERT_FALSE(store.query.Eof());
            EXPECT_EQ(printable(store.query.FieldAsString("diary")), printable(text));
            EXPECT_EQ(store.query.FieldAsString("kind"),
                      numeric_affinity_converts(text) ? "blob" : "text")
                << printable(text);
            store.query.Next();
        }
        EXPECT_TRUE(store.query.Eof());
    }
}

TEST(SqlQuery, OpensClosesAndCommitsAsTheStoreExpects) {
    test::DiaryStore diary;
    test::Store& store = diary.store;
    store.add("2021-10-24", "kept\n");
    store.transaction.Commit();
    auto count = [&] {
        store.open("SELECT count(*) AS n FROM MyDb", 10);
        std::string n = store.query.FieldAsString("n");
        store.query.Close();
        return n;
    };

    store.query.Close(); // closing a closed query does nothing
    store.query.Close();
    EXPECT_FALSE(store.query.Active());
    EXPECT_EQ(error_of([&] { store.query.Next(); }),
              "SQLQuery1 : Operation cannot be performed on an inactive dataset");

    // Opening is for reading: a writing statement does not run.
    store.query.SetSQL(delete_day("2021-10-24"));
    EXPECT_EQ(error_of([&] { store.query.Open(); }),
              "SQLQuery1 : Cannot open a non-select statement");
    EXPECT_EQ(count(), "1");

    // A commit closes the result that a day lookup left open; a second commit does nothing.
    store.open(day_lookup("2021-10-24"), -1);
    EXPECT_TRUE(store.query.Active());
    EXPECT_TRUE(store.transaction.Active());
    store.transaction.Commit();
    EXPECT_FALSE(store.query.Active());
    EXPECT_FALSE(store.transaction.Active());
    store.transaction.Commit();

    // Parameters belong to the statement they were given for.
    store.query.SetSQL(register_entry);
    store.query.ParamAsString("day", "2021-10-25");
    EXPECT_EQ(error_of([&] { store.query.ExecSQL(); }), "SQLQuery1 : Parameter \"day\" not found");
    store.query.SetSQL(register_entry);
    store.query.ParamAsString("date", "2021-10-25");
    store.query.ParamAsString("diary", "gone\n");
    store.query.SetSQL(register_entry);
    store.query.ExecSQL();
    store.transaction.Commit();
    store.open("SELECT count(*) AS n FROM MyDb WHERE date IS NULL AND diary IS NULL", 10);
    EXPECT_EQ(store.query.FieldAsString("n"), "1");

    // A write that is never committed is rolled back when the components go, as at shutdown.
    store.transaction.Commit();
    {
        TSQLite3Connection connection;
        connection.DatabaseName = store.connection.DatabaseName;
        TSQLTransaction transaction(connection);
        TSQLQuery query(connection, transaction);
        query.SetSQL(register_entry);
        query.ParamAsString("date", "2021-10-26");
        query.ParamAsString("diary", "pending\n");
        query.ExecSQL();
        EXPECT_TRUE(transaction.Active());
    }
    EXPECT_EQ(count(), "2");
}

TEST(SqlQuery, ACenturyOfEntriesListsQuickly) {
    test::DiaryStore diary;
    test::Store& store = diary.store;
    std::string text;
    while (text.size() < 1000)
        text += "一日の出来事を書いた行。\n";
    const int days = 36500;
    const TDateTime first = encode_date(2000, 1, 1);
    store.query.SetSQL("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       std::to_string(days - 1) +
                       ") INSERT INTO MyDb(date, diary) "
                       "SELECT date('2000-01-01', '+' || i || ' days'), :diary || i FROM n");
    store.query.ParamAsString("diary", text);
    store.query.ExecSQL();
    store.transaction.Commit();

    for (int packet : {10, -1}) {
        auto start = std::chrono::steady_clock::now();
        store.open(period_listing("2000-01-01", "2099-12-31"), packet);
        int rows = 0;
        std::size_t bytes = 0;
        bool in_order = true;
        for (; !store.query.Eof(); store.query.Next(), ++rows) {
            in_order = in_order && store.query.FieldAsDateTime("date") == first + rows;
            bytes += store.query.FieldAsString("diary").size();
        }
        store.query.Close();
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(rows, days);
        EXPECT_TRUE(in_order);
        EXPECT_GT(bytes, std::size_t(days) * 1000);
        // Fetching in quadratic time would take many minutes; a minute is over ten times what
        // this takes under the sanitizers on a loaded machine.
        EXPECT_LT(seconds.count(), 60.0) << "PacketRecords " << packet;
    }
}
