// A connection that reads its file ahead: the same rows as the engine's own file access, in order
// and out of it; what another connection commits between two of its transactions; a file in
// write-ahead-log mode; a file cut short under it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sqldb.h"
#include "store_fixture.h"

using namespace zorvik;
using zorvik::test::EngineConnection;
using zorvik::test::error_of;
using zorvik::test::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr int rows = 3000;

// A table of rows of 400 to 1,000 bytes on 4 KB pages, some 700 pages: many reads ahead.
std::string make_table(const TempDir& dir) {
    std::string file = dir.file("t.db");
    EngineConnection db(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.exec("PRAGMA page_size = 4096");
    // Another table first, so that the engine's first reads of a transaction (the first page,
    // the table's root) are not in order, and reach what the reader read ahead before them.
    db.exec("CREATE TABLE other(x)");
    db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)");
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO t SELECT i, printf('%d:%s', i, hex(randomblob(200 + i % 300))) FROM n");
    return file;
}

struct Reader {
    TSQLite3Connection connection{"ReaderConnection"};
    TSQLTransaction transaction{connection};
    TSQLQuery query{connection, transaction, "ReaderQuery"};

    Reader(const std::string& file, bool read_ahead) {
        connection.OpenFlags = sofReadOnly;
        connection.ReadAhead = read_ahead;
        connection.LoadLibrary();
        connection.DatabaseName = file;
    }
    // Each row as "id|v", in the transaction that the query keeps open.
    std::vector<std::string> read(const std::string& statement) {
        query.Clear();
        query.PacketRecords = -1;
        query.SetSQL(statement);
        query.Open();
        std::vector<std::string> out;
        for (; !query.Eof(); query.Next())
            out.push_back(query.FieldAsString("id") + "|" + query.FieldAsString("v"));
        query.Close();
        return out;
    }
};

const char* const in_order = "SELECT id, v FROM t ORDER BY id";
// A row that a read in order up to row 2000 has read ahead.
const char* const after_2000 = "SELECT id, v FROM t WHERE id = 2001";

} // namespace

TEST(ReadAhead, ReadsWhatTheEnginesOwnFileAccessReadsInOrderAndOutOfIt) {
    TempDir dir;
    std::string file = make_table(dir);
    Reader plain(file, false), ahead(file, true);
    for (const char* statement :
         {in_order, "SELECT id, v FROM t ORDER BY id DESC",
          "SELECT id, v FROM t WHERE id IN (2999, 17, 1500, 3, 2400, 800, 801, 2998, 1)",
          "SELECT id, v FROM t WHERE v LIKE '%AB%' ORDER BY v"}) {
        std::vector<std::string> expected = plain.read(statement);
        ASSERT_FALSE(expected.empty()) << statement;
        EXPECT_EQ(ahead.read(statement), expected) << statement;
    }
    EXPECT_EQ(ahead.read(in_order).size(), std::size_t(rows));
}

TEST(ReadAhead, AChangeCommittedBetweenTwoTransactionsIsRead) {
    TempDir dir;
    std::string file = make_table(dir);
    Reader ahead(file, true);
    ahead.read("SELECT id, v FROM t WHERE id <= 2000");
    ahead.transaction.Commit();
    EngineConnection(file).exec("UPDATE t SET v = 'changed ' || id WHERE id > 2000");

    EXPECT_EQ(ahead.read(after_2000), std::vector<std::string>{"2001|changed 2001"});
}

TEST(ReadAhead, AFileInWriteAheadLogModeReadsAsTheEngineReadsIt) {
    TempDir dir;
    std::string file = make_table(dir);
    EngineConnection writer(file);
    writer.exec("PRAGMA journal_mode = WAL");
    writer.exec("UPDATE t SET v = 'in the log ' || id WHERE id % 10 = 0");
    Reader plain(file, false), ahead(file, true);
    std::vector<std::string> expected = plain.read(in_order);
    ASSERT_EQ(expected[9], "10|in the log 10");
    EXPECT_EQ(ahead.read(in_order), expected);

    // Pages of the log written into the file between two transactions of the reader, which
    // keeps its lock on the file from one to the next.
    ahead.transaction.Commit();
    plain.transaction.Commit();
    writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    ahead.read("SELECT id, v FROM t WHERE id <= 2000");
    ahead.transaction.Commit();
    writer.exec("UPDATE t SET v = 'later ' || id WHERE id > 2000");
    writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    EXPECT_EQ(ahead.read(after_2000), std::vector<std::string>{"2001|later 2001"});
}

TEST(ReadAhead, AFileCutShortUnderTheReaderFailsItsReadsAndCloses) {
    TempDir dir;
    std::string file = make_table(dir);
    Reader ahead(file, true);
    ASSERT_EQ(ahead.read("SELECT id, v FROM t WHERE id <= 10").size(), 10u);
    // Another program cuts the file in half while the transaction holds it.
    fs::resize_file(file, fs::file_size(file) / 2);
    EXPECT_NE(error_of([&] { ahead.read(in_order); }), "(no error)");
    ahead.connection.Close();
    EXPECT_FALSE(ahead.connection.Connected());
}
