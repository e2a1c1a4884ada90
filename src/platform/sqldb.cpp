/*
 * Runs SQL on an SQLite database through a function table loaded at run time, with a connection, a
 * transaction and queries sharing one engine handle. A query's Open or ExecSQL connects if needed,
 * begins the transaction if none is active, then prepares, binds and steps its statement; Open
 * copies rows into memory for the field readers, ExecSQL discards them. The transaction lists its
 * queries and closes them before COMMIT or ROLLBACK, so no result outlives it. Its active_ flag
 * follows the engine's own state, which follow_engine consults after a failure. Closing the
 * connection ends queries first, then the held control statements, then the handle.
 */
#include "platform/sqldb.h"

#include <algorithm>
#include <stdexcept>

#include "platform/private_file.h"
#include "platform/read_ahead_vfs.h"
#include "platform/sqlite_api.h"
#include "platform/stored_value.h"

namespace zorvik {

namespace {

// A function-local static is built at first use, so the name is ready even for code that runs
// during static initialization.
std::string& library_name() {
    static std::string name = "libsqlite3.so.0";
    return name;
}

// Folds ASCII letters alone, whatever the locale, so "DateTime" equals "datetime". The sizes are
// compared first because std::equal reads as many characters of b as a has.
bool same_name(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

// Read when LoadLibrary runs, so a name set later does not move a connection that is already open.
void set_sqlite_library_name(std::string name) {
    library_name() = std::move(name);
}
const std::string& sqlite_library_name() {
    return library_name();
}

// The engine keeps this object's address as the function's user data, so it must not move while
// the handle is open: predicates_ holds pointers, and growing that vector leaves the slots in
// place.
struct TSQLite3Connection::PredicateSlot {
    std::string name;
    Predicate holds;
    const SqliteApi* api = nullptr;

    static void call(sqlite3_context* context, int, sqlite3_value** values) {
        auto* slot = static_cast<PredicateSlot*>(slot_of(context));
        const SqliteApi& api = *slot->api;
        bool held = false;
        try {
            // The bytes are asked for before their count, because reading a number this way
            // converts it to text and the count must be that text's. A null pointer, from a null
            // or an empty blob, becomes an empty view.
            const void* bytes = api.value_blob(values[0]);
            std::string_view stored =
                bytes ? std::string_view(static_cast<const char*>(bytes),
                                         std::size_t(api.value_bytes(values[0])))
                      : std::string_view();
            // A slot whose function is empty holds nothing, so the result is 0.
            held = slot->holds && slot->holds(stored);
        } catch (...) {
            // No exception crosses the engine: the row goes to the caller, whose own reading
            // of it meets the failure again and reports it.
            held = true;
        }
        api.result_int(context, held ? 1 : 0);
    }
    // The engine's user data of `context`, through any slot's library: every slot of a process
    // shares the one that the engine was loaded from.
    static void* slot_of(sqlite3_context* context);
    static const SqliteApi* any_api;
};

// The callback needs the library to find its slot, but the slot is where the library is noted;
// this shared pointer breaks the circle. register_predicate sets it before the engine can call
// back.
const SqliteApi* TSQLite3Connection::PredicateSlot::any_api = nullptr;

void* TSQLite3Connection::PredicateSlot::slot_of(sqlite3_context* context) {
    return any_api->user_data(context);
}

TSQLite3Connection::TSQLite3Connection(std::string name) : name_(std::move(name)) {}

TSQLite3Connection::~TSQLite3Connection() {
    Close();
}

void TSQLite3Connection::LoadLibrary() {
    const SqliteApi& loaded = load_sqlite_api(sqlite_library_name());
    // An open handle belongs to the library that opened it.
    if (!db_) api_ = &loaded;
}

// Does nothing on an open connection. db_ is set only after the engine has accepted the file, so a
// refused open leaves the connection closed and can be tried again.
void TSQLite3Connection::Open() {
    if (db_) return;
    if (DatabaseName.empty())
        throw std::runtime_error(name_ +
                                 " : Database connect string (DatabaseName) not filled in!");
    LoadLibrary();
    sqlite3* raw = nullptr;
    // A connection is used by the thread that opened it alone (the daily copy's thread opens
    // its own), so the engine need not lock it on every call: a search makes a dozen calls a row.
    int flags = (OpenFlags & sofReadWrite) ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    // sofCreate counts only together with sofReadWrite: 2 + 4 = 6 opens for writing and creates,
    // while 4 alone opens read-only and creates nothing.
    if ((OpenFlags & sofReadWrite) && (OpenFlags & sofCreate)) flags |= SQLITE_OPEN_CREATE;
    // The engine would create a new file readable by everyone; one made here first is private,
    // and its journals take its mode.
    if ((flags & SQLITE_OPEN_CREATE) && !DatabaseName.starts_with(':') &&
        !DatabaseName.starts_with("file:"))
        create_private_file(DatabaseName);
    // A null name selects the engine's default VFS.
    const char* vfs = ReadAhead ? read_ahead_vfs(*api_) : nullptr;
    int rc = api_->open_v2(DatabaseName.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, vfs);
    // The engine can hand back a handle even when opening fails, and it must still be closed.
    // Owning it before the check does that on the throw, after the message has been read from it;
    // without a handle the text comes from the code alone.
    DatabaseHandle db(*api_, raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error(name_ + " : " + (raw ? api_->errmsg(raw) : api_->errstr(rc)));
    // The statements write day texts in double quotes and rely on them reading as text.
    api_->db_config(raw, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
    db_ = std::move(db);
    // Functions belong to one handle, so each new one gets them all again. This comes after db_ is
    // set, which register_predicate uses, and before AfterConnect, whose statements may call them.
    for (auto& slot : predicates_)
        register_predicate(*slot);
    if (AfterConnect) AfterConnect(this);
}

// The transaction is marked inactive without sending a ROLLBACK, since the closing handle discards
// the pending writes. Its queries are closed first because their statements belong to this handle.
void TSQLite3Connection::Close() {
    if (!db_) return;
    if (Transaction && &Transaction->Database() == this) {
        Transaction->close_queries();
        Transaction->active_ = false;
    }
    // Emptied as well as finalized: execute_control prepares anew when it finds an empty entry, so
    // the next connection never steps a statement of the old handle.
    for (StatementHandle& control : controls_)
        control.reset();
    // Closing the handle rolls back whatever the engine still holds open.
    db_.reset();
}

// Under a known name only the function is exchanged; the engine already holds the slot's address
// and calls the new one from then on. A new name is registered now if the connection is open,
// otherwise by Open.
void TSQLite3Connection::SetPredicate(const std::string& name, Predicate holds) {
    for (auto& slot : predicates_)
        if (slot->name == name) {
            slot->holds = std::move(holds);
            return;
        }
    auto& slot = predicates_.emplace_back(std::make_unique<PredicateSlot>());
    slot->name = name;
    slot->holds = std::move(holds);
    if (db_) register_predicate(*slot);
}

void TSQLite3Connection::register_predicate(PredicateSlot& slot) {
    slot.api = api_;
    PredicateSlot::any_api = api_;
    // One argument and no step or final function make this a scalar function. No destructor is
    // passed, because predicates_ owns the slot.
    if (api_->create_function_v2(db_.get(), slot.name.c_str(), 1, SQLITE_UTF8, &slot,
                                 &PredicateSlot::call, nullptr, nullptr, nullptr) != SQLITE_OK)
        raise_engine_error();
}

// Connects if needed but begins no transaction. The return value is empty when there is no row,
// when the first value is null and when the statement is blank.
std::string TSQLite3Connection::ExecuteDirect(const std::string& statement,
                                              const std::vector<std::string>& texts) {
    ensure_connected();
    sqlite3_stmt* raw = nullptr;
    int rc = api_->prepare_v2(db_.get(), statement.c_str(), int(statement.size()), &raw, nullptr);
    // Owns the statement before the first check, so that each throw below finalizes it.
    StatementHandle stmt(*api_, raw);
    if (rc != SQLITE_OK) raise_engine_error();
    std::string first;
    if (!stmt) return first;
    // Parameters count from 1, so texts[0] goes to ?1. A text too many is refused by the engine
    // and throws.
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (api_->bind_text64(raw, int(i + 1), texts[i].data(), texts[i].size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8) != SQLITE_OK)
            raise_engine_error();
    bool have_first = false;
    // Stepping goes on past the first row, so that the statement runs to its end and a later
    // failure is still noticed.
    while ((rc = api_->step(raw)) == SQLITE_ROW) {
        if (have_first || api_->column_count(raw) == 0) continue;
        have_first = true;
        if (const unsigned char* text = api_->column_text(raw, 0))
            first.assign(reinterpret_cast<const char*>(text),
                         std::size_t(api_->column_bytes(raw, 0)));
    }
    // The message is copied first, since finalizing may replace it. The statement is gone before
    // follow_engine asks whether the transaction still stands.
    if (rc != SQLITE_DONE) {
        std::string message = name_ + " : " + api_->errmsg(db_.get());
        stmt.reset();
        if (Transaction && &Transaction->Database() == this) Transaction->follow_engine();
        throw std::runtime_error(message);
    }
    return first;
}

const SqliteApi& TSQLite3Connection::api() const {
    if (!api_) throw std::logic_error(name_ + " : the SQLite library is not loaded");
    return *api_;
}

// The engine keeps only its latest error, so call this directly after the call that failed.
void TSQLite3Connection::raise_engine_error() const {
    throw std::runtime_error(name_ + " : " + api().errmsg(db_.get()));
}

void TSQLite3Connection::execute_control(Control control) {
    ensure_connected();
    // Indexed by Control, as controls_ is: begin 0, commit 1, rollback 2. Keep the order the same
    // as in the enum.
    static constexpr const char* texts[] = {"BEGIN", "COMMIT", "ROLLBACK"};
    // Prepared once per connection: at every click, between two actions that leave the caches
    // cold, parsing "BEGIN" again cost about as much as the day's lookup it opens.
    StatementHandle& held = controls_[std::size_t(control)];
    if (!held) {
        sqlite3_stmt* raw = nullptr;
        int rc = api_->prepare_v2(db_.get(), texts[std::size_t(control)], -1, &raw, nullptr);
        StatementHandle prepared(*api_, raw);
        if (rc != SQLITE_OK) throw std::runtime_error(api_->errmsg(db_.get()));
        held = std::move(prepared);
    }
    if (api_->step(held.get()) != SQLITE_DONE) {
        // Copied before the reset, which may change the engine's message. The reset is needed on
        // failure too, so that the held statement can be stepped again.
        std::string message = api_->errmsg(db_.get());
        api_->reset(held.get());
        throw std::runtime_error(message);
    }
    api_->reset(held.get());
}

void TSQLite3Connection::ensure_connected() {
    if (!db_) Open();
}

// The first transaction on a connection becomes the one that Close and ExecuteDirect keep in step;
// a later one does not displace it.
TSQLTransaction::TSQLTransaction(TSQLite3Connection& database) : database_(database) {
    if (!database_.Transaction) database_.Transaction = this;
}

TSQLTransaction::~TSQLTransaction() {
    try {
        Rollback();
    } catch (...) {
        // The handle's close rolls back in the end; a destructor has no one to tell.
    }
    if (database_.Transaction == this) database_.Transaction = nullptr;
}

// active_ is set only once BEGIN has succeeded. A second call inside an open transaction throws,
// as the engine does not nest BEGIN, and leaves active_ as it was.
void TSQLTransaction::StartTransaction() {
    database_.ensure_connected();
    database_.execute_control(TSQLite3Connection::Control::begin);
    active_ = true;
}

// Does nothing when no transaction is active. The attached queries are closed before the COMMIT,
// so their rows are gone even if it fails.
void TSQLTransaction::Commit() {
    if (!active_) return;
    close_queries();
    try {
        database_.execute_control(TSQLite3Connection::Control::commit);
    } catch (...) {
        // A busy COMMIT leaves the transaction open with its writes pending, and the next
        // commit would store them after their failure was reported: a failed commit stores
        // nothing, now or later.
        follow_engine();
        // Still active means that the engine kept the transaction open. Had it rolled back by
        // itself, another ROLLBACK would only be refused.
        if (active_) {
            try {
                database_.execute_control(TSQLite3Connection::Control::rollback);
            } catch (...) {
                // The commit's failure is the one to report; a rollback the engine refuses
                // still leaves nothing that a later commit could store.
            }
            follow_engine();
            active_ = false;
        }
        // Rethrows the commit's error; one from the rollback has ended in its own handler.
        throw;
    }
    active_ = false;
}

void TSQLTransaction::Rollback() {
    if (!active_) return;
    close_queries();
    try {
        database_.execute_control(TSQLite3Connection::Control::rollback);
    } catch (...) {
        // After a refused ROLLBACK active_ stays true only if the engine still has the transaction
        // open, so that it can be tried again.
        follow_engine();
        throw;
    }
    active_ = false;
}

void TSQLTransaction::attach(TSQLQuery* query) {
    if (std::find(queries_.begin(), queries_.end(), query) == queries_.end())
        queries_.push_back(query);
}

void TSQLTransaction::detach(TSQLQuery* query) {
    queries_.erase(std::remove(queries_.begin(), queries_.end(), query), queries_.end());
}

// Closing a query does not detach it, so queries_ stays unchanged under the loop and the queries
// can be opened again in the next transaction.
void TSQLTransaction::close_queries() {
    for (TSQLQuery* query : queries_)
        query->Close();
}

// Autocommit is on exactly when the engine has no open transaction. This can clear active_ but
// never sets it.
void TSQLTransaction::follow_engine() {
    if (active_ && (!database_.Connected() || database_.api().get_autocommit(database_.handle())))
        active_ = false;
}

TSQLQuery::TSQLQuery(TSQLite3Connection& database, TSQLTransaction& transaction, std::string name)
    : database_(database), transaction_(transaction), name_(std::move(name)) {
    transaction_.attach(this);
}

TSQLQuery::~TSQLQuery() {
    Close();
    transaction_.detach(this);
}

// Drops the parameters too, so set them after the statement.
void TSQLQuery::SetSQL(std::string statement) {
    Close();
    sql_ = std::move(statement);
    params_.clear();
}

// Finds the parameter or adds it, so setting a name twice keeps the last value and its type. The
// reference holds until another parameter is added, which may move the vector.
TSQLQuery::Param& TSQLQuery::param(const std::string& name) {
    for (auto& p : params_)
        if (p.name == name) return p;
    Param added;
    added.name = name;
    return params_.emplace_back(std::move(added));
}

void TSQLQuery::ParamAsString(const std::string& name, std::string value) {
    Param& p = param(name);
    p.integer = false;
    p.text = std::move(value);
}

void TSQLQuery::ParamAsInteger(const std::string& name, int64_t value) {
    Param& p = param(name);
    p.integer = true;
    p.text.clear();
    p.number = value;
}

// Makes a new statement from sql_ at each run, with the values held in params_. A parameter of the
// statement that was not set stays null; one set but absent from the statement throws.
StatementHandle TSQLQuery::prepare() {
    const SqliteApi& api = database_.api();
    sqlite3_stmt* raw = nullptr;
    int rc = api.prepare_v2(database_.handle(), sql_.c_str(), int(sql_.size()), &raw, nullptr);
    StatementHandle stmt(api, raw);
    if (rc != SQLITE_OK) database_.raise_engine_error();
    if (!stmt) return stmt; // only blanks or comments
    for (const Param& p : params_) {
        // Names are kept without the colon: "day" is looked up as ":day". Index 0 means that the
        // statement has no such parameter.
        int index = api.bind_parameter_index(raw, (":" + p.name).c_str());
        if (index == 0)
            throw std::runtime_error(name_ + " : Parameter \"" + p.name + "\" not found");
        const std::string& value = p.text;
        // A BLOB is never converted by the column's affinity, so texts that look like numbers
        // keep every byte.
        int bound = p.integer ? api.bind_int64(raw, index, p.number)
                    : numeric_affinity_converts(value)
                        ? api.bind_blob64(raw, index, value.data(), value.size(), SQLITE_TRANSIENT)
                        : api.bind_text64(raw, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                          SQLITE_UTF8);
        if (bound != SQLITE_OK) database_.raise_engine_error();
    }
    return stmt;
}

// Leaves the query in one of two modes: stmt_ set, with rows_ holding a single row, or stmt_
// empty, with rows_ holding the whole result. Next tells them apart by stmt_.
void TSQLQuery::Open() {
    Close();
    database_.ensure_connected();
    if (!transaction_.Active()) transaction_.StartTransaction();
    stmt_ = prepare();
    const SqliteApi& api = database_.api();
    sqlite3_stmt* stmt = stmt_.get();
    int count = stmt ? api.column_count(stmt) : 0;
    // A statement without result columns is refused before it is stepped, so an INSERT passed here
    // by mistake writes nothing.
    if (count == 0) {
        Close();
        throw std::runtime_error(name_ + " : Cannot open a non-select statement");
    }
    columns_.clear();
    for (int i = 0; i < count; ++i) {
        // Null for an expression, which has no declared type; such a column cannot be read through
        // the date functions.
        const char* declared = api.column_decltype(stmt, i);
        const char* name = api.column_name(stmt, i);
        columns_.push_back(
            {name ? name : "", declared != nullptr && same_name(declared, "datetime")});
    }
    open_ = true;
    auto width = std::size_t(count);
    for (;;) {
        int rc = api.step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail_read();
        // Grows by one whole row and fills its end: with 3 columns the second row takes the size
        // from 3 to 6 and is written from index 3.
        rows_.resize(rows_.size() + width);
        fetch_row(&rows_[rows_.size() - width]);
        // Only -1 makes a difference: 1 and 10 alike leave one row here and the statement open.
        if (PacketRecords != -1) {
            eof_ = false; // the rest is stepped by Next
            return;
        }
    }
    stmt_.reset();
    eof_ = rows_.empty();
}

// The statement is local, so stmt_ stays empty and the query is not active afterwards. Rows it
// yields are stepped over, so that it runs to its end.
void TSQLQuery::ExecSQL() {
    Close();
    rows_affected_ = 0;
    database_.ensure_connected();
    if (!transaction_.Active()) transaction_.StartTransaction();
    StatementHandle stmt = prepare();
    if (!stmt) return;
    const SqliteApi& api = database_.api();
    int rc;
    while ((rc = api.step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        std::string message = database_.Name() + " : " + api.errmsg(database_.handle());
        stmt.reset();
        transaction_.follow_engine();
        throw std::runtime_error(message);
    }
    rows_affected_ = api.changes(database_.handle());
}

// The swap gives the rows' memory back, which clear() would keep. The statement text, parameters
// and columns stay, so the query can be reopened and its field names are still known.
void TSQLQuery::Close() {
    stmt_.reset();
    std::vector<Value>().swap(rows_);
    row_ = 0;
    open_ = false;
    eof_ = true;
}

// Forgets the columns as well, so reading a field then throws instead of giving an empty value.
void TSQLQuery::Clear() {
    Close();
    columns_.clear();
}

bool TSQLQuery::Eof() const {
    return !open_ || eof_;
}

void TSQLQuery::Next() {
    if (!open_)
        throw std::runtime_error(name_ + " : Operation cannot be performed on an inactive dataset");
    if (eof_) return;
    if (!stmt_) {
        ++row_;
        // With 2 rows of 3 columns there are 6 values: moving to row 1 compares 6 > 6 and goes on,
        // moving to row 2 compares 9 > 6 and ends.
        eof_ = (row_ + 1) * columns_.size() > rows_.size();
        return;
    }
    int rc = database_.api().step(stmt_.get());
    if (rc == SQLITE_ROW) {
        fetch_row(rows_.data()); // one row at a time, its buffers reused
    } else if (rc == SQLITE_DONE) {
        stmt_.reset();
        // rows_ still holds the last row, but current() gives nothing once eof_ is set.
        eof_ = true;
    } else {
        fail_read();
    }
}

// Copies the row the engine stands on into `row`, which must have room for columns_.size() values.
// The copy is needed because the engine's pointers last only until the next step.
void TSQLQuery::fetch_row(Value* row) {
    const SqliteApi& api = database_.api();
    sqlite3_stmt* stmt = stmt_.get();
    for (int i = 0; i < int(columns_.size()); ++i) {
        Value& value = row[i];
        // Every value is read by its own storage class, whatever the rows before it held.
        value.type = api.column_type(stmt, i);
        value.number = 0;
        const void* data = nullptr;
        // The type was taken before this, since converting a value to text can change what
        // column_type reports.
        switch (value.type) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            value.number = api.column_double(stmt, i);
            data = api.column_text(stmt, i); // the engine's own decimal text
            break;
        case SQLITE_TEXT:
            data = api.column_text(stmt, i);
            break;
        case SQLITE_BLOB:
            data = api.column_blob(stmt, i);
            break;
        default:
            break;
        }
        // column_bytes after the text conversion gives the length of that text.
        if (data)
            value.bytes.assign(static_cast<const char*>(data),
                               std::size_t(api.column_bytes(stmt, i)));
        else
            value.bytes.clear();
    }
}

// Copies the message before Close finalizes the statement, then lets the transaction learn whether
// the engine ended it.
void TSQLQuery::fail_read() {
    std::string message = database_.Name() + " : " + database_.api().errmsg(database_.handle());
    Close();
    transaction_.follow_engine();
    throw std::runtime_error(message);
}

// Letter case is ignored, and of two columns with the same name the first is found.
std::size_t TSQLQuery::column_index(const std::string& column) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (same_name(columns_[i].name, column)) return i;
    throw std::runtime_error(name_ + " : Field not found : \"" + column + "\"");
}

const TSQLQuery::Value* TSQLQuery::current(const std::string& column) const {
    // Looked up before the end is checked, so a wrong name throws even on an empty result. With 3
    // columns, column 1 of row 2 is at 2 * 3 + 1 = 7; while the engine is still stepping, row_
    // stays 0.
    std::size_t index = column_index(column);
    if (Eof()) return nullptr;
    return &rows_[row_ * columns_.size() + index];
}

std::string TSQLQuery::FieldAsString(const std::string& column) const {
    return std::string(FieldAsText(column));
}

std::string_view TSQLQuery::FieldAsText(const std::string& column) const {
    const Value* value = current(column);
    return value ? std::string_view(value->bytes) : std::string_view();
}

const TSQLQuery::Value* TSQLQuery::current_date_time(const std::string& column) const {
    std::size_t index = column_index(column);
    // The declared type decides, not the stored value, so this throws on an undeclared column even
    // when there is no row.
    if (!columns_[index].date_time)
        throw std::runtime_error(name_ + " : Field \"" + column +
                                 "\" is not a date and time field");
    if (Eof()) return nullptr;
    return &rows_[row_ * columns_.size() + index];
}

TDateTime TSQLQuery::FieldAsDateTime(const std::string& column) const {
    const Value* value = current_date_time(column);
    if (!value) return 0;
    switch (value->type) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return date_time_from_number(value->number, value->bytes);
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return date_time_from_text(value->bytes);
    default:
        return 0;
    }
}

std::optional<TDateTime> TSQLQuery::FieldAsDateTimeIfValid(const std::string& column) const {
    const Value* value = current_date_time(column);
    // No row or a null gives 0, not nullopt, so nullopt always means a stored value that is no
    // valid date.
    if (!value) return 0;
    switch (value->type) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return date_time_from_number_if_valid(value->number);
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return date_time_from_text_if_valid(value->bytes);
    default:
        return 0;
    }
}

} // namespace zorvik
