/*
 * Opens an SQLite shared library by name at run time and hands out a table of pointers to its
 * functions. A name already in the process-wide map returns its table at once; otherwise the
 * library is opened, each entry point is looked up by symbol, and the table is stored. Only a
 * complete table enters the map, so a failed load leaves nothing behind and the next call with
 * that name tries again. The map has no lock of its own, so calls must not overlap.
 */
#include "platform/sqlite_api.h"

#include <map>
#include <memory>
#include <stdexcept>

#include <dlfcn.h>

#include "platform/c_ptr.h"

namespace zorvik {

namespace {

// dlsym checks the name alone: the cast takes its type from `entry`, so the header's declaration
// has to match the loaded library. A missing symbol leaves `entry` null.
template <typename F> bool resolve(void* library, const char* symbol, F& entry) {
    void* address = dlsym(library, symbol);
    entry = reinterpret_cast<F>(address);
    return address != nullptr;
}

// Stops at the first missing symbol with the later fields untouched, so after false the table must
// be dropped. A field added to SqliteApi needs a line here too, or it stays null after a
// successful load.
bool resolve_all(void* library, SqliteApi& api) {
    return resolve(library, "sqlite3_open_v2", api.open_v2) &&
           resolve(library, "sqlite3_close_v2", api.close_v2) &&
           resolve(library, "sqlite3_db_config", api.db_config) &&
           resolve(library, "sqlite3_errmsg", api.errmsg) &&
           resolve(library, "sqlite3_errstr", api.errstr) &&
           resolve(library, "sqlite3_exec", api.exec) &&
           resolve(library, "sqlite3_get_autocommit", api.get_autocommit) &&
           resolve(library, "sqlite3_changes", api.changes) &&
           resolve(library, "sqlite3_prepare_v2", api.prepare_v2) &&
           resolve(library, "sqlite3_step", api.step) &&
           resolve(library, "sqlite3_finalize", api.finalize) &&
           resolve(library, "sqlite3_reset", api.reset) &&
           resolve(library, "sqlite3_bind_parameter_index", api.bind_parameter_index) &&
           resolve(library, "sqlite3_bind_text64", api.bind_text64) &&
           resolve(library, "sqlite3_bind_blob64", api.bind_blob64) &&
           resolve(library, "sqlite3_bind_int64", api.bind_int64) &&
           resolve(library, "sqlite3_column_count", api.column_count) &&
           resolve(library, "sqlite3_column_name", api.column_name) &&
           resolve(library, "sqlite3_column_decltype", api.column_decltype) &&
           resolve(library, "sqlite3_column_type", api.column_type) &&
           resolve(library, "sqlite3_column_text", api.column_text) &&
           resolve(library, "sqlite3_column_blob", api.column_blob) &&
           resolve(library, "sqlite3_column_bytes", api.column_bytes) &&
           resolve(library, "sqlite3_column_double", api.column_double) &&
           resolve(library, "sqlite3_progress_handler", api.progress_handler) &&
           resolve(library, "sqlite3_busy_timeout", api.busy_timeout) &&
           resolve(library, "sqlite3_busy_handler", api.busy_handler) &&
           resolve(library, "sqlite3_create_function_v2", api.create_function_v2) &&
           resolve(library, "sqlite3_user_data", api.user_data) &&
           resolve(library, "sqlite3_value_type", api.value_type) &&
           resolve(library, "sqlite3_value_blob", api.value_blob) &&
           resolve(library, "sqlite3_value_bytes", api.value_bytes) &&
           resolve(library, "sqlite3_result_int", api.result_int) &&
           resolve(library, "sqlite3_backup_init", api.backup_init) &&
           resolve(library, "sqlite3_backup_step", api.backup_step) &&
           resolve(library, "sqlite3_backup_finish", api.backup_finish) &&
           resolve(library, "sqlite3_backup_remaining", api.backup_remaining) &&
           resolve(library, "sqlite3_backup_pagecount", api.backup_pagecount) &&
           resolve(library, "sqlite3_vfs_find", api.vfs_find) &&
           resolve(library, "sqlite3_vfs_register", api.vfs_register);
}

} // namespace

// The key is the name as given, so two spellings of one library get two tables. Entries are not
// erased, so the returned reference holds for the rest of the run.
const SqliteApi& load_sqlite_api(const std::string& name) {
    // Never destroyed: connections may still be closed by static destructors at exit, and a
    // loaded library is never unloaded.
    static auto* loaded = new std::map<std::string, std::unique_ptr<SqliteApi>>;
    if (auto found = loaded->find(name); found != loaded->end()) return *found->second;

    auto api = std::make_unique<SqliteApi>();
    // RTLD_NOW makes an unresolved function of the library fail here instead of at a later call.
    // Until the release below, leaving by an exception closes the library.
    CPtr<void, dlclose> library(dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library || !resolve_all(library.get(), *api))
        throw std::runtime_error("Can not load SQLite client library \"" + name +
                                 "\". Check your installation.");
    // Stored before the release: if emplace throws, the library is still closed.
    const SqliteApi& entry = *loaded->emplace(name, std::move(api)).first->second;
    // A loaded library stays loaded.
    (void)library.release();
    return entry;
}

} // namespace zorvik
