#include "platform/sqlite_api.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include <dlfcn.h>

#include "platform/c_ptr.h"
#include "platform/sqldb.h"

namespace zorvik {

namespace {

template <typename F> bool resolve(void* library, const char* symbol, F& entry) {
    void* address = dlsym(library, symbol);
    entry = reinterpret_cast<F>(address);
    return address != nullptr;
}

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
           resolve(library, "sqlite3_backup_init", api.backup_init) &&
           resolve(library, "sqlite3_backup_step", api.backup_step) &&
           resolve(library, "sqlite3_backup_finish", api.backup_finish) &&
           resolve(library, "sqlite3_backup_remaining", api.backup_remaining) &&
           resolve(library, "sqlite3_backup_pagecount", api.backup_pagecount);
}

} // namespace

const SqliteApi& load_sqlite_api(const std::string& name) {
    // Never destroyed: connections may still be closed by static destructors at exit, and a
    // loaded library is never unloaded.
    static auto* loaded = new std::map<std::string, std::unique_ptr<SqliteApi>>;
    if (auto found = loaded->find(name); found != loaded->end()) return *found->second;

    auto api = std::make_unique<SqliteApi>();
    CPtr<void, dlclose> library(dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library || !resolve_all(library.get(), *api))
        throw std::runtime_error("Can not load SQLite client library \"" + name +
                                 "\". Check your installation.");
    const SqliteApi& entry = *loaded->emplace(name, std::move(api)).first->second;
    // A loaded library stays loaded.
    (void)library.release();
    return entry;
}

// The rules of stored values that sqldb.h declares: how the engine stores a text, and how a
// stored date value reads.

namespace {

// The blanks that the engine skips around a number.
bool engine_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A decimal literal between blanks: what the engine turns into an INTEGER or a REAL.
bool numeric_literal(std::string_view text) {
    std::size_t i = 0, n = text.size();
    auto digits = [&] {
        std::size_t start = i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    while (i < n && engine_space(text[i]))
        ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < n && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    while (i < n && engine_space(text[i]))
        ++i;
    return i == n;
}

} // namespace

bool numeric_affinity_converts(std::string_view text) {
    auto nul = text.find('\0');
    if (nul == std::string_view::npos) return numeric_literal(text);
    // Whether the engine stops at a NUL or reads past it, count both readings as converting.
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), '\0', ' ');
    return numeric_literal(text.substr(0, nul)) || numeric_literal(spaced);
}

namespace {

// The text up to `delimiter`; `rest` keeps what follows it.
std::string_view take(std::string_view& rest, char delimiter) {
    auto at = rest.find(delimiter);
    std::string_view word = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    return word;
}

std::optional<int> integer(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > 1LL + INT_MAX) return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > INT_MAX) return std::nullopt;
    return int(value);
}

// The fields of a stored date text; a part whose fields are not all integers is absent (0).
struct StoredDateTime {
    std::optional<DateParts> date;
    std::optional<std::array<int, 4>> time; // hours, minutes, seconds, milliseconds
};

StoredDateTime split_stored(std::string_view text) {
    std::string_view date, time;
    auto split = text.find('T');
    if (split == std::string_view::npos) split = text.find(' ');
    if (split != std::string_view::npos) {
        date = text.substr(0, split);
        time = text.substr(split + 1);
    } else if (text.find('-') != std::string_view::npos) {
        date = text;
    } else if (text.find(':') != std::string_view::npos) {
        time = text;
    }
    StoredDateTime parts;
    auto year = integer(take(date, '-'));
    auto month = integer(take(date, '-'));
    auto day = integer(take(date, ' '));
    if (year && month && day) parts.date = DateParts{*year, *month, *day};
    auto hours = integer(take(time, ':'));
    auto minutes = integer(take(time, ':'));
    auto seconds = integer(take(time, '.'));
    auto milliseconds = integer(time);
    if (hours && minutes)
        parts.time =
            std::array<int, 4>{*hours, *minutes, seconds.value_or(0), milliseconds.value_or(0)};
    return parts;
}

} // namespace

TDateTime date_time_from_text(std::string_view text) {
    StoredDateTime parts = split_stored(text);
    TDateTime day =
        parts.date ? encode_date(parts.date->year, parts.date->month, parts.date->day) : 0;
    const auto& t = parts.time;
    return combine(day, t ? encode_time((*t)[0], (*t)[1], (*t)[2], (*t)[3]) : 0);
}

std::optional<TDateTime> date_time_from_text_if_valid(std::string_view text) {
    StoredDateTime parts = split_stored(text);
    const auto& d = parts.date;
    const auto& t = parts.time;
    if ((d && !is_valid_date(d->year, d->month, d->day)) ||
        (t && !is_valid_time((*t)[0], (*t)[1], (*t)[2], (*t)[3])))
        return std::nullopt;
    return date_time_from_text(text);
}

std::optional<TDateTime> date_time_from_number_if_valid(double number) {
    TDateTime value = number > 1721059.5 ? number - 2415018.5 : number;
    // What lies outside the days that a day text can show would only reach the day and weekday
    // arithmetic as a number too large for it.
    if (!is_date_value(value)) return std::nullopt;
    return value;
}

TDateTime date_time_from_number(double number, std::string_view stored) {
    if (auto value = date_time_from_number_if_valid(number)) return *value;
    throw std::runtime_error(std::string(stored) + " is not a valid date specification");
}

} // namespace zorvik
