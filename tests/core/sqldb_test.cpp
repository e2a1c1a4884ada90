// The SQL components against the real engine, on real files in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "platform/sqlite_api.h"
#include "store_fixture.h"

using namespace zorvik;
using namespace zorvik::statements;
using zorvik::test::EngineConnection;
using zorvik::test::error_of;
using zorvik::test::Store;
using zorvik::test::TempDir;
namespace fs = std::filesystem;

// The components connect on demand: no call here opens the connection or starts the first
// transaction, so ExecSQL has to do both before it runs the statement.
TEST(SqlStore, FirstUseCreatesTheFileAndLeavesATransactionOpen) {
    TempDir dir;
    std::string file = dir.file("Vekta.db");
    Store store(file);
    int connects = 0;
    // The handler counts connects so that the check near the end can tell a connection that stayed
    // open from one that was quietly reopened.
    store.connection.AfterConnect = [&](TObject* sender) {
        EXPECT_EQ(sender, &store.connection);
        ++connects;
    };

    store.query.SetSQL(create_table);
    store.query.ExecSQL();
    EXPECT_TRUE(store.connection.Connected());
    EXPECT_TRUE(store.transaction.Active());
    store.transaction.Commit();
    EXPECT_FALSE(store.transaction.Active());
    // Commit ends the transaction but keeps the connection, so this start must reuse it. That is
    // why the connect count is still 1 below.
    store.transaction.StartTransaction();

    EXPECT_TRUE(store.connection.Connected());
    EXPECT_TRUE(store.transaction.Active());
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(fs::is_regular_file(file));
    // EngineConnection opens without the create flag, so a missing file would make its constructor
    // throw. As a separate connection it sees the table because that was committed, even while the
    // store's new transaction is open.
    EngineConnection other(file);
    // The engine keeps the text of the CREATE statement in sqlite_master, so this comparison is
    // exact down to the space before the comma.
    EXPECT_EQ(other.scalar("SELECT sql FROM sqlite_master WHERE name = 'MyDb'"),
              "CREATE TABLE MyDb(ID integer PRIMARY KEY,date datetime , diary string)");
}

TEST(SqlStore, AnExistingFileOpensWithTheFirstStatement) {
    TempDir dir;
    std::string file = dir.file("Vekta.db");
    {
        // The inner block destroys this store before the second one opens the file, so the row
        // read below has to come from the disk and not from a shared connection.
        Store first(file);
        first.write(create_table);
        first.add("2021-10-24", "kept\n");
    }
    Store store(file);
    // Constructing a Store loads the library and sets the name but opens nothing. StartTransaction
    // is what connects here.
    EXPECT_FALSE(store.connection.Connected());
    store.transaction.StartTransaction();
    EXPECT_TRUE(store.connection.Connected());

    store.query.Clear();
    store.query.SetSQL(month_query("2021-10-01", "2021-11-01"));
    store.query.Open();
    ASSERT_FALSE(store.query.Eof());
    EXPECT_EQ(store.query.FieldAsDateTime("date"), encode_date(2021, 10, 24));
    store.query.Next();
    EXPECT_TRUE(store.query.Eof());
    store.query.Close();
    // Closing the query drops its result and leaves the transaction running, so the next read
    // continues inside it.
    EXPECT_TRUE(store.transaction.Active());
    EXPECT_EQ(store.diary_of("2021-10-24"), "kept\n");
}

TEST(SqlStore, AMissingLibraryLeavesTheStoreWithoutAFileName) {
    // The library name is set by a free function and outlives this test, so the destructor puts it
    // back on every way out, a failed assertion or an exception included. Otherwise later tests in
    // the same process would look for the missing library.
    struct RestoreName {
        ~RestoreName() { set_sqlite_library_name("libsqlite3.so.0"); }
    } restore;
    set_sqlite_library_name("libdoes-not-exist.so.0");
    // The components are built by hand because Store calls LoadLibrary in its constructor and
    // would throw before error_of could catch the message.
    TSQLite3Connection connection;
    TSQLTransaction transaction(connection);
    TSQLQuery query(connection, transaction);
    EXPECT_EQ(error_of([&] { connection.LoadLibrary(); }),
              "Can not load SQLite client library \"libdoes-not-exist.so.0\". Check your "
              "installation.");

    // Both the name and the library are missing at this point, and all three ways of starting work
    // report the name. It is therefore checked before the library is looked for.
    const std::string no_name =
        "SQLite3Connection1 : Database connect string (DatabaseName) not filled in!";
    query.SetSQL(month_query("2021-10-01", "2021-11-01"));
    EXPECT_EQ(error_of([&] { query.Open(); }), no_name);
    query.SetSQL(create_table);
    EXPECT_EQ(error_of([&] { query.ExecSQL(); }), no_name);
    EXPECT_EQ(error_of([&] { transaction.StartTransaction(); }), no_name);
    EXPECT_FALSE(connection.Connected());
    EXPECT_FALSE(transaction.Active());

    // With a name, connecting is what finds the library missing.
    TempDir dir;
    connection.DatabaseName = dir.file("Vekta.db");
    EXPECT_EQ(error_of([&] { transaction.StartTransaction(); }),
              "Can not load SQLite client library \"libdoes-not-exist.so.0\". Check your "
              "installation.");
    // The library is needed before the file is touched, so a failed connect leaves no empty
    // database behind.
    EXPECT_FALSE(fs::exists(connection.DatabaseName));
}

TEST(SqlStore, AFileThatCannotBeOpenedIsTriedAgainByEachStatement) {
    TempDir dir;
    std::string file = dir.file("Vekta.db");
    // An empty folder under the database's name makes the engine's open fail, and fs::remove can
    // take it away again later.
    fs::create_directory(file);
    Store store(file);
    store.query.SetSQL(create_table);
    // The second pass matters: a first failure that left the connection or the transaction half
    // open would give another message or other states here. The statement set above stays ready,
    // so ExecSQL is simply called again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(error_of([&] { store.query.ExecSQL(); }),
                  "SQLite3Connection1 : unable to open database file");
        EXPECT_FALSE(store.connection.Connected());
        EXPECT_FALSE(store.transaction.Active());
    }
    fs::remove(file);
    // The same store recovers once the obstacle is gone, with no reset: write connects anew and
    // creates the file.
    store.write(create_table);
    EXPECT_TRUE(fs::is_regular_file(file));
}

TEST(SqlStore, AFileThatIsNoDatabaseFailsEveryStatement) {
    TempDir dir;
    std::string file = dir.file("Vekta.db");
    // The temporary stream is closed at the end of this statement, so all 2048 bytes are in the
    // file before the store opens it. They lack the header that an SQLite file starts with.
    std::ofstream(file) << std::string(2048, 'x');
    Store store(file);
    store.query.SetSQL(register_entry);
    store.query.ParamAsString("date", "2021-10-24");
    store.query.ParamAsString("diary", "lost?\n");
    // The engine opens a file without reading it, so connecting succeeds and the first statement
    // is what finds the bad content. That is why the transaction is already active when the error
    // comes.
    EXPECT_EQ(error_of([&] { store.query.ExecSQL(); }),
              "SQLite3Connection1 : file is not a database");
    EXPECT_TRUE(store.transaction.Active()); // started for the write, and kept
    EXPECT_EQ(error_of([&] { store.diary_of("2021-10-24"); }),
              "SQLite3Connection1 : file is not a database");
    EXPECT_FALSE(store.query.Active());
    // Neither the failed write nor the failed read may alter a file that belongs to something
    // else.
    EXPECT_EQ(fs::file_size(file), 2048u);
}

TEST(SqlStore, AFileWithoutTheTableIsNotRepaired) {
    TempDir dir;
    std::string file = dir.file("Vekta.db");
    // Creates an empty file, which the engine accepts as a database without tables. The braces are
    // needed: with parentheses this would declare a new variable called file.
    std::ofstream{file};
    Store store(file);
    store.transaction.StartTransaction();
    const std::string missing = "SQLite3Connection1 : no such table: MyDb";
    // The actions cover both reads, the insert, the update and the delete. They run in turn on one
    // store, so each after the first also shows that the error before it left the query usable.
    std::function<void()> actions[] = {
        [&] {
            store.query.Clear();
            store.query.SetSQL(month_query("2021-10-01", "2021-11-01"));
            store.query.Open();
        },
        [&] { store.diary_of("2021-10-24"); },
        [&] { store.add("2021-10-24", "text\n"); },
        [&] {
            store.query.SetSQL(change_entry);
            store.query.ParamAsString("diary", "text\n");
            store.query.ParamAsString("date", "2021-10-24");
            store.query.ExecSQL();
        },
        [&] { store.write(delete_day("2021-10-24")); },
    };
    for (auto& action : actions) {
        EXPECT_EQ(error_of(action), missing);
        EXPECT_FALSE(store.query.Active());
        // A failed statement does not end the transaction started above. In add and write the
        // error leaves before their Commit is reached.
        EXPECT_TRUE(store.transaction.Active());
    }
    EngineConnection other(file);
    EXPECT_EQ(other.scalar("SELECT count(*) FROM sqlite_master"), "0");
}

TEST(SqlStore, ReadingAColumnTheResultLacksIsAnError) {
    TempDir dir;
    Store store(dir.file("Vekta.db"));
    store.write(create_table);
    store.add("2021-10-24", "text\n");

    store.query.SetSQL(month_query("2021-10-01", "2021-11-01"));
    store.query.Open();
    // The month query returns no diary column. The lookup goes by the result's columns and not by
    // its row, so the same error comes on a row and, below, past the end.
    EXPECT_EQ(error_of([&] { store.query.FieldAsString("diary"); }),
              "SQLQuery1 : Field not found : \"diary\"");
    store.query.Next();
    ASSERT_TRUE(store.query.Eof());
    EXPECT_EQ(error_of([&] { store.query.FieldAsString("diary"); }),
              "SQLQuery1 : Field not found : \"diary\"");
    EXPECT_EQ(store.query.FieldAsDateTime("date"), 0); // no current row

    // A closed query still knows its columns; a cleared one does not.
    store.query.Close();
    // Column names match without regard to case, and a known column without a row reads as empty
    // text, just as it read as 0 for a date above.
    EXPECT_EQ(store.query.FieldAsString("DATE"), "");
    store.query.Clear();
    EXPECT_EQ(error_of([&] { store.query.FieldAsDateTime("date"); }),
              "SQLQuery1 : Field not found : \"date\"");

    // Only the column declared "datetime" reads as a date value.
    store.diary_of("2021-10-24");
    EXPECT_EQ(error_of([&] { store.query.FieldAsDateTime("diary"); }),
              "SQLQuery1 : Field \"diary\" is not a date and time field");
}

TEST(SqlStore, AnotherConnectionsLockFailsTheWriteOrTheCommitAndAFailedCommitStoresNothingLater) {
    TempDir dir;
    std::string file = dir.file("Vekta.db");
    Store store(file);
    store.write(create_table);
    // Our transaction starts before the other connection takes its lock, so the failure below
    // comes from the write and not from the start.
    store.transaction.StartTransaction();
    EngineConnection other(file);

    // The other connection is writing: our write fails at once and nothing is written.
    other.exec("BEGIN IMMEDIATE");
    store.query.SetSQL(register_entry);
    store.query.ParamAsString("date", "2021-10-24");
    store.query.ParamAsString("diary", "first\n");
    EXPECT_EQ(error_of([&] { store.query.ExecSQL(); }), "SQLite3Connection1 : database is locked");
    EXPECT_TRUE(store.transaction.Active());
    other.exec("ROLLBACK");
    // The failed statement keeps its SQL and parameters and the transaction is still active, so
    // calling ExecSQL again is enough once the lock is gone.
    store.query.ExecSQL();
    EXPECT_EQ(store.query.RowsAffected(), 1);
    store.transaction.Commit();

    // The other connection is reading: our commit fails and takes its write back with it, so
    // that the next successful commit stores only its own.
    other.exec("BEGIN");
    // A plain BEGIN takes no lock. This read takes a shared one and holds it until the other
    // side's COMMIT, which lets our insert through but blocks our commit.
    EXPECT_EQ(other.scalar("SELECT count(*) FROM MyDb"), "1");
    store.diary_of("2021-10-24"); // a result left open, as a click leaves it
    store.query.SetSQL(register_entry);
    store.query.ParamAsString("date", "2021-10-25");
    store.query.ParamAsString("diary", "second\n");
    store.query.ExecSQL();
    // The commit's message is the engine's own text, without the component name that precedes the
    // errors of statements.
    EXPECT_EQ(error_of([&] { store.transaction.Commit(); }), "database is locked");
    EXPECT_FALSE(store.transaction.Active()) << "nothing stays pending";
    EXPECT_FALSE(store.query.Active());
    other.exec("COMMIT");

    store.add("2021-10-26", "third\n");
    EXPECT_FALSE(store.transaction.Active());
    // The row of the 25th is absent: it was rolled back with the failed commit, so add started a
    // fresh transaction holding just the row of the 26th.
    EXPECT_EQ(other.scalar("SELECT group_concat(date || '=' || diary, '') FROM MyDb"),
              "2021-10-24=first\n2021-10-26=third\n");

    // A change that finds no row says so through its count.
    store.transaction.StartTransaction();
    store.query.SetSQL(change_entry);
    store.query.ParamAsString("diary", "none\n");
    store.query.ParamAsString("date", "2021-10-27");
    store.query.ExecSQL();
    EXPECT_EQ(store.query.RowsAffected(), 0);
    // Setting one parameter again is enough: the diary text keeps its value from the first run,
    // and the statement now finds its row.
    store.query.ParamAsString("date", "2021-10-26");
    store.query.ExecSQL();
    EXPECT_EQ(store.query.RowsAffected(), 1);
    store.transaction.Commit();
}

// The table does not require dates to be unique, so reads, changes and deletes by day must cope
// with several rows.
TEST(SqlStore, ADayWithTwoRows) {
    TempDir dir;
    Store store(dir.file("Vekta.db"));
    store.write(create_table);
    store.add("2021-10-24", "first\n");
    store.add("2021-10-24", "second\n");
    store.add("2021-10-25", "other day\n");

    EXPECT_EQ(store.diary_of("2021-10-24"), "first\n");
    // diary_of leaves its result open on the first row, so Next can step on to the day's second
    // one.
    store.query.Next();
    EXPECT_EQ(store.query.FieldAsString("diary"), "second\n");

    store.query.SetSQL(change_entry);
    store.query.ParamAsString("diary", "changed\n");
    store.query.ParamAsString("date", "2021-10-24");
    store.query.ExecSQL();
    store.transaction.Commit();

    // The listing has to be the same for both PacketRecords values, the reading loop being unaware
    // of how rows are fetched.
    for (int packet : {10, -1}) {
        store.query.PacketRecords = packet;
        store.query.Clear();
        store.query.SetSQL(period_listing("2021-10-24", "2021-10-25"));
        store.query.Open();
        std::string listing;
        for (; !store.query.Eof(); store.query.Next())
            listing += format_date_time("yyyy-MM-dd ", store.query.FieldAsDateTime("date")) +
                       store.query.FieldAsString("diary");
        // Both rows of the 24th hold the new text because the change goes by date and not by ID.
        // The row of the 25th shows that the listing includes its end day.
        EXPECT_EQ(listing, "2021-10-24 changed\n2021-10-24 changed\n2021-10-25 other day\n");
        store.query.Close();
    }

    store.write(delete_day("2021-10-24"));
    EXPECT_EQ(store.diary_of("2021-10-24"), "");
    // Empty text alone could also be a stored empty entry. Eof tells that there is no row at all.
    EXPECT_TRUE(store.query.Eof());
    EXPECT_EQ(store.diary_of("2021-10-25"), "other day\n");
}

TEST(SqlStore, DiaryTextsComeBackByteForByte) {
    TempDir dir;
    Store store(dir.file("Vekta.db"));
    store.write(create_table);
    std::string controls;
    // Zero is left out. The range takes in both line feed and carriage return, so a store that
    // converted line ends would be caught.
    for (char c = 1; c < 32; ++c)
        controls += c;
    std::string long_text;
    while (long_text.size() < 100 * 1024)
        long_text += "日記の一行、\"quoted\" 'single': a;b\n";
    // The number-like texts matter because SQLite gives a column declared "string" numeric
    // affinity. Kept as a number, "1.50" would come back as 1.5 and the twenty-digit text would
    // lose digits.
    const std::string texts[] = {
        "He said \"hi\"; then: 'bye'\n\nend\n",
        "今日は晴れ。\n明日も：晴れ；\n",
        controls + "\x7f\n",
        long_text,
        "007\n",
        "1.50",
        "12345678901234567890\n",
        "",
    };
    // Date values count days, so text i lands on October 1 plus i days and the eight texts fill
    // the 1st to the 8th. The listing below then returns them in array order.
    for (std::size_t i = 0; i < std::size(texts); ++i)
        store.add(format_date_time("yyyy-MM-dd", encode_date(2021, 10, 1) + double(i)), texts[i]);

    for (int packet : {10, -1}) {
        store.query.PacketRecords = packet;
        store.query.Clear();
        store.query.SetSQL(period_listing("2021-10-01", "2021-10-31"));
        store.query.Open();
        for (const std::string& text : texts) {
            ASSERT_FALSE(store.query.Eof());
            EXPECT_EQ(store.query.FieldAsString("diary"), text);
            store.query.Next();
        }
        EXPECT_TRUE(store.query.Eof());
        store.query.Close();
    }

    store.query.SetSQL(change_entry);
    store.query.ParamAsString("diary", long_text + "more");
    // The 4th holds texts[3], the long text, so this replaces a large value by a slightly larger
    // one.
    store.query.ParamAsString("date", "2021-10-04");
    store.query.ExecSQL();
    store.transaction.Commit();
    EXPECT_EQ(store.diary_of("2021-10-04"), long_text + "more");
}
