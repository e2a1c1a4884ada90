#include "backup_rules.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "diary.h"

namespace zorvik {

namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr std::size_t newest_kept = 14;
constexpr int months_kept = 12;
constexpr std::string_view database_suffix = ".db";

std::string_view stem_of(std::string_view file) {
    if (file.ends_with(database_suffix)) file.remove_suffix(database_suffix.size());
    return file;
}

std::string two(unsigned value) {
    return std::string(1, char('0' + value / 10 % 10)) + char('0' + value % 10);
}

std::string date_text(year_month_day day) {
    std::string year = std::to_string(int(day.year()));
    if (year.size() < 4) year = std::string(4 - year.size(), '0') + year;
    return year + "-" + two(unsigned(day.month())) + "-" + two(unsigned(day.day()));
}

} // namespace

std::string backup_file_name(std::string_view file, year_month_day day) {
    return std::string(stem_of(file)) + "-" + date_text(day) + std::string(database_suffix);
}

std::optional<year_month_day> backup_file_date(std::string_view name, std::string_view file) {
    std::string_view stem = stem_of(file);
    if (name.size() != stem.size() + 11 + database_suffix.size() || !name.starts_with(stem) ||
        name[stem.size()] != '-' || !name.ends_with(database_suffix))
        return std::nullopt;
    std::string_view text = name.substr(stem.size() + 1, 10);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i == 4 || i == 7 ? text[i] != '-' : (text[i] < '0' || text[i] > '9'))
            return std::nullopt;
    auto number = [&](std::size_t at, std::size_t n) {
        unsigned value = 0;
        for (std::size_t i = at; i < at + n; ++i)
            value = value * 10 + unsigned(text[i] - '0');
        return value;
    };
    year_month_day day{std::chrono::year(int(number(0, 4))), std::chrono::month(number(5, 2)),
                       std::chrono::day(number(8, 2))};
    if (!day.ok()) return std::nullopt;
    return day;
}

std::set<std::string> kept_backups(const std::vector<std::string>& names, std::string_view file,
                                   year_month_day today) {
    // A copy dated after today was made under a clock that was ahead, or the clock is now
    // behind: either way today's date cannot tell how old it is, so it stays and counts for
    // nothing. Everything else is judged by the dates in the names alone, so that a start under
    // a wrong clock can never thin out the monthly copies below what the names themselves keep.
    std::set<std::string> kept;
    std::vector<std::pair<year_month_day, std::string>> copies;
    for (const std::string& name : names)
        if (auto day = backup_file_date(name, file)) {
            if (sys_days(*day) > sys_days(today))
                kept.insert(name);
            else
                copies.emplace_back(*day, name);
        }
    std::sort(copies.begin(), copies.end(), std::greater<>());
    for (std::size_t i = 0; i < std::min(newest_kept, copies.size()); ++i)
        kept.insert(copies[i].second);
    if (copies.empty()) return kept;
    // Newest first: the last copy seen of a month is its oldest. The newest copy's month is the
    // daily copies' own.
    const std::chrono::year_month newest{copies.front().first.year(), copies.front().first.month()};
    std::optional<std::chrono::year_month> month;
    const std::string* oldest = nullptr;
    int months = 0;
    for (const auto& [day, name] : copies) {
        std::chrono::year_month of{day.year(), day.month()};
        if (of == newest) continue;
        if (of != month) {
            if (oldest) kept.insert(*oldest);
            if (++months > months_kept) return kept;
            month = of;
        }
        oldest = &name;
    }
    if (oldest) kept.insert(*oldest);
    return kept;
}

CopyPlan diary_copy_plan(std::string_view file, std::string source, std::string folder,
                         year_month_day today) {
    std::string name(file);
    return {
        .source = std::move(source),
        .folder = std::move(folder),
        .name = backup_file_name(name, today),
        // The history's table is its own: any table shows that it holds something.
        .required_table = name == database_file_name ? diary_table_name : "",
        .is_copy =
            [name](std::string_view other) { return backup_file_date(other, name).has_value(); },
        .keep =
            [name, today](const std::vector<std::string>& names) {
                return kept_backups(names, name, today);
            },
    };
}

} // namespace zorvik
