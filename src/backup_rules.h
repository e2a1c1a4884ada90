#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/database_copy.h"

namespace zorvik {

// The name of `file`'s copy of `day`: "Vekta.db" gives "Vekta-2026-12-16.db".
std::string backup_file_name(std::string_view file, std::chrono::year_month_day day);
// Only for a name of exactly that form with a real date.
std::optional<std::chrono::year_month_day> backup_file_date(std::string_view name,
                                                            std::string_view file);
// Every copy dated after today, and of the others the 14 newest and the oldest of each of the
// 12 newest months that have one, the newest copy's month not counted.
std::set<std::string> kept_backups(const std::vector<std::string>& names, std::string_view file,
                                   std::chrono::year_month_day today);

CopyPlan diary_copy_plan(std::string_view file, std::string source, std::string folder,
                         std::chrono::year_month_day today);

} // namespace zorvik
