// The engine binding: its entry points, taken from the shared library at run time. sqlite3.h
// gives only the declarations and constants; nothing links against the engine.
#pragma once

#include <string>
#include <utility>

#include <sqlite3.h>

namespace zorvik {

struct SqliteApi {
    decltype(&sqlite3_open_v2) open_v2;
    decltype(&sqlite3_close_v2) close_v2;
    decltype(&sqlite3_db_config) db_config;
    decltype(&sqlite3_errmsg) errmsg;
    decltype(&sqlite3_errstr) errstr;
    decltype(&sqlite3_exec) exec;
    decltype(&sqlite3_get_autocommit) get_autocommit;
    decltype(&sqlite3_changes) changes;
    decltype(&sqlite3_prepare_v2) prepare_v2;
    decltype(&sqlite3_step) step;
    decltype(&sqlite3_finalize) finalize;
    decltype(&sqlite3_reset) reset;
    decltype(&sqlite3_bind_parameter_index) bind_parameter_index;
    decltype(&sqlite3_bind_text64) bind_text64;
    decltype(&sqlite3_bind_blob64) bind_blob64;
    decltype(&sqlite3_bind_int64) bind_int64;
    decltype(&sqlite3_column_count) column_count;
    decltype(&sqlite3_column_name) column_name;
    decltype(&sqlite3_column_decltype) column_decltype;
    decltype(&sqlite3_column_type) column_type;
    decltype(&sqlite3_column_text) column_text;
    decltype(&sqlite3_column_blob) column_blob;
    decltype(&sqlite3_column_bytes) column_bytes;
    decltype(&sqlite3_column_double) column_double;
    decltype(&sqlite3_progress_handler) progress_handler;
    decltype(&sqlite3_busy_timeout) busy_timeout;
    decltype(&sqlite3_busy_handler) busy_handler;
    decltype(&sqlite3_create_function_v2) create_function_v2;
    decltype(&sqlite3_user_data) user_data;
    decltype(&sqlite3_value_type) value_type;
    decltype(&sqlite3_value_blob) value_blob;
    decltype(&sqlite3_value_bytes) value_bytes;
    decltype(&sqlite3_result_int) result_int;
    decltype(&sqlite3_backup_init) backup_init;
    decltype(&sqlite3_backup_step) backup_step;
    decltype(&sqlite3_backup_finish) backup_finish;
    decltype(&sqlite3_backup_remaining) backup_remaining;
    decltype(&sqlite3_backup_pagecount) backup_pagecount;
    decltype(&sqlite3_vfs_find) vfs_find;
    decltype(&sqlite3_vfs_register) vfs_register;
};

// A handle of the engine (a connection, a prepared statement) with the library that made it, which
// is the one that must release it: through its entry point `Release`.
template <typename T, auto SqliteApi::*Release> class EngineHandle {
public:
    EngineHandle() = default;
    EngineHandle(const SqliteApi& api, T* handle) : api_(&api), handle_(handle) {}
    EngineHandle(EngineHandle&& other) noexcept
        : api_(other.api_), handle_(std::exchange(other.handle_, nullptr)) {}
    EngineHandle& operator=(EngineHandle&& other) noexcept {
        if (this != &other) {
            reset();
            api_ = other.api_;
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    EngineHandle(const EngineHandle&) = delete;
    EngineHandle& operator=(const EngineHandle&) = delete;
    ~EngineHandle() { reset(); }

    void reset() {
        if (handle_) (api_->*Release)(std::exchange(handle_, nullptr));
    }
    T* get() const { return handle_; }
    // Gives the handle up, for a release whose result counts.
    T* release() { return std::exchange(handle_, nullptr); }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    const SqliteApi* api_ = nullptr;
    T* handle_ = nullptr;
};

using DatabaseHandle = EngineHandle<sqlite3, &SqliteApi::close_v2>;
using StatementHandle = EngineHandle<sqlite3_stmt, &SqliteApi::finalize>;
using BackupHandle = EngineHandle<sqlite3_backup, &SqliteApi::backup_finish>;

// Stays loaded for the rest of the run. Throws "Can not load SQLite client library "<name>".
// Check your installation." when it is missing or lacks an entry point.
const SqliteApi& load_sqlite_api(const std::string& name);

} // namespace zorvik
