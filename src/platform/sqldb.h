// The engine is loaded by library name at run time. A query refers to its transaction and
// connection, and a transaction to its connection: destroy them in that order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"
#include "platform/object.h"
#include "platform/sqlite_api.h"

namespace zorvik {

// The library name the engine is loaded by; tests point it at a missing library.
void set_sqlite_library_name(std::string name);
const std::string& sqlite_library_name();

class TSQLTransaction;
class TSQLQuery;

enum TSQLiteOpenFlag : unsigned { sofReadOnly = 1u, sofReadWrite = 2u, sofCreate = 4u };

class TSQLite3Connection : public TObject {
public:
    explicit TSQLite3Connection(std::string name = "SQLite3Connection1");
    ~TSQLite3Connection() override;

    // Once for the whole run; throws "Can not load SQLite client library "<name>". Check your
    // installation.".
    void LoadLibrary();

    std::string DatabaseName;
    unsigned OpenFlags = sofReadWrite | sofCreate;
    // For a connection that reads a file through in order, once.
    bool ReadAhead = false;
    TSQLTransaction* Transaction = nullptr;
    TNotifyEvent AfterConnect;

    bool Connected() const { return bool(db_); }
    // Throws "<name> : <engine message>".
    void Open();
    void Close();
    // Outside the transaction's control (ATTACH, and settings a transaction would refuse), with
    // `texts` bound to ?1, ?2, .... Returns the first value of its first row as text.
    std::string ExecuteDirect(const std::string& statement,
                              const std::vector<std::string>& texts = {});

    const std::string& Name() const { return name_; }

    // `name(value)` is 1 where `holds` takes the value's stored bytes (a number's as its decimal
    // text, none for a null), so that a statement can leave in the engine the rows that it does not
    // hold. Kept across a reconnection.
    using Predicate = std::function<bool(std::string_view)>;
    void SetPredicate(const std::string& name, Predicate holds);

    // For statements the components do not make (tests tune the engine through them).
    const SqliteApi& api() const;
    sqlite3* handle() const { return db_.get(); }

private:
    friend class TSQLTransaction;
    friend class TSQLQuery;
    [[noreturn]] void raise_engine_error() const; // "<name> : " + the engine's message
    enum class Control { begin, commit, rollback };
    void execute_control(Control control); // throws the engine's bare message
    void ensure_connected();
    struct PredicateSlot;
    void register_predicate(PredicateSlot& slot);

    std::string name_;
    const SqliteApi* api_ = nullptr;
    DatabaseHandle db_;
    // After db_, so that they are finalized before the handle closes.
    std::array<StatementHandle, 3> controls_;
    std::vector<std::unique_ptr<PredicateSlot>> predicates_;
};

class TSQLTransaction : public TObject {
public:
    explicit TSQLTransaction(TSQLite3Connection& database);
    // Ends an open transaction by rolling it back.
    ~TSQLTransaction() override;

    bool Active() const { return active_; }
    void StartTransaction();
    // A COMMIT that fails rolls the transaction back before the error goes on, so the failure means
    // that nothing of it is stored.
    void Commit();
    void Rollback();

    TSQLite3Connection& Database() const { return database_; }

private:
    friend class TSQLite3Connection;
    friend class TSQLQuery;
    void attach(TSQLQuery* query);
    void detach(TSQLQuery* query);
    void close_queries();
    // After a failed statement: the engine may have ended the transaction by itself.
    void follow_engine();

    TSQLite3Connection& database_;
    bool active_ = false;
    std::vector<TSQLQuery*> queries_;
};

class TSQLQuery : public TObject {
public:
    TSQLQuery(TSQLite3Connection& database, TSQLTransaction& transaction,
              std::string name = "SQLQuery1");
    ~TSQLQuery() override;

    // -1 fetches every result whole when it is opened.
    int PacketRecords = 10;

    void SetSQL(std::string statement);
    const std::string& SQL() const { return sql_; }
    // Where the column's numeric affinity would turn the text into a number it is bound as a BLOB
    // of its bytes instead, and reads back as the same text.
    void ParamAsString(const std::string& name, std::string value);
    void ParamAsInteger(const std::string& name, int64_t value);

    void Open();
    // Commits nothing.
    void ExecSQL();
    int RowsAffected() const { return rows_affected_; }
    void Close();
    void Clear();

    bool Active() const { return stmt_ || !rows_.empty() || open_; }
    // Whether the engine is still stepping its result (one not fetched whole).
    bool Reading() const { return bool(stmt_); }
    bool Eof() const;
    void Next();

    // The current row's value as text; empty for no current row or a null value.
    std::string FieldAsString(const std::string& column) const;
    // The same text without a copy, valid until the query moves to another row or closes.
    std::string_view FieldAsText(const std::string& column) const;
    // The current row's value as a date value; 0 for no current row or a null value.
    TDateTime FieldAsDateTime(const std::string& column) const;
    // nullopt where FieldAsDateTime would fail on an impossible date or a number that is no date.
    std::optional<TDateTime> FieldAsDateTimeIfValid(const std::string& column) const;

    const std::string& Name() const { return name_; }
    TSQLite3Connection& Database() const { return database_; }

private:
    struct Value {
        int type = 0; // SQLITE_INTEGER ... SQLITE_NULL
        double number = 0;
        std::string bytes;
    };
    struct Param {
        std::string name;
        bool integer = false;
        std::string text;
        int64_t number = 0;
    };
    struct Column {
        std::string name;
        bool date_time = false;
    };
    StatementHandle prepare();
    void fetch_row(Value* row);
    [[noreturn]] void fail_read();
    std::size_t column_index(const std::string& column) const;
    const Value* current(const std::string& column) const;
    const Value* current_date_time(const std::string& column) const;
    Param& param(const std::string& name);

    TSQLite3Connection& database_;
    TSQLTransaction& transaction_;
    std::string name_;
    std::string sql_;
    std::vector<Param> params_;
    StatementHandle stmt_;
    bool open_ = false;
    bool eof_ = true;
    std::vector<Column> columns_;
    std::vector<Value> rows_; // whole rows, columns_.size() values each
    std::size_t row_ = 0;
    int rows_affected_ = 0;
};

} // namespace zorvik
