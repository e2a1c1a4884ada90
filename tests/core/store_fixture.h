// What the store tests share: the three SQL components wired as the main window wires them, on a
// file of a temporary folder, and the message of a failing action.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "diary.h"
#include "diary_store.h"
#include "engine_file.h"
#include "platform/exe_dir.h"
#include "platform/sqldb.h"
#include "temp_dir.h"

namespace zorvik::test {

// A store opened on a diary of its own in a temporary folder, the program's folder meanwhile.
class OpenedStore : public ::testing::Test {
protected:
    TempDir dir;
    DiaryStore store;

    void SetUp() override {
        set_exe_dir_for_tests(dir.path().string() + "/");
        store.Open();
    }
    void TearDown() override { set_exe_dir_for_tests(""); }
};

struct Store {
    TSQLite3Connection connection;
    TSQLTransaction transaction{connection};
    TSQLQuery query{connection, transaction};

    // The store on `file`, which the first statement opens (and creates when missing).
    explicit Store(const std::string& file) {
        connection.LoadLibrary();
        connection.DatabaseName = file;
    }
    // Runs a writing statement and commits it.
    void write(const std::string& statement) {
        query.SetSQL(statement);
        query.ExecSQL();
        transaction.Commit();
    }
    // Registers an entry as the register button does, and commits it.
    void add(const std::string& day, const std::string& diary) {
        query.SetSQL(statements::register_entry);
        query.ParamAsString("date", day);
        query.ParamAsString("diary", diary);
        query.ExecSQL();
        transaction.Commit();
    }
    void open(const std::string& statement, int packet_records) {
        query.Clear();
        query.PacketRecords = packet_records;
        query.SetSQL(statement);
        query.Open();
    }
    // The diary of the day's first row, as a click on the day reads it.
    std::string diary_of(const std::string& day) {
        query.Close();
        query.PacketRecords = -1;
        query.SetSQL(statements::day_lookup(day));
        query.Open();
        return query.FieldAsString("diary");
    }
};

// A store whose file, in a temporary folder of its own, has the diary's table.
class DiaryStore {
    TempDir dir_;

public:
    Store store{dir_.file(database_file_name)};
    DiaryStore() { store.write(statements::create_table); }
};

// A connection of its own on a file (or ":memory:"), straight through the engine's API: another
// user of the same file, or the engine asked directly.
class EngineConnection {
public:
    explicit EngineConnection(const std::string& file, int flags = SQLITE_OPEN_READWRITE) {
        sqlite3* raw = nullptr;
        int rc = api_.open_v2(file.c_str(), &raw, flags, nullptr);
        db_ = DatabaseHandle(api_, raw);
        own_.emplace(raw);
        if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + file);
    }
    void exec(const char* sql) {
        if (api_.exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(api_.errmsg(db_.get()));
    }
    StatementHandle prepare(const char* sql) {
        sqlite3_stmt* raw = nullptr;
        int rc = api_.prepare_v2(db_.get(), sql, -1, &raw, nullptr);
        StatementHandle stmt(api_, raw);
        if (rc != SQLITE_OK) throw std::runtime_error(api_.errmsg(db_.get()));
        return stmt;
    }
    // The first column of the first row as text; empty for no row or a null value.
    std::string scalar(const char* sql) {
        StatementHandle stmt = prepare(sql);
        std::string value;
        int rc = api_.step(stmt.get());
        if (rc == SQLITE_ROW && api_.column_text(stmt.get(), 0))
            value = reinterpret_cast<const char*>(api_.column_text(stmt.get(), 0));
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw std::runtime_error(api_.errmsg(db_.get()));
        return value;
    }
    const SqliteApi& api() const { return api_; }

private:
    const SqliteApi& api_ = load_sqlite_api("libsqlite3.so.0");
    DatabaseHandle db_;
    std::optional<TestsOwn> own_;
};

// The message of the error `action` throws, or "(no error)".
inline std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace zorvik::test
