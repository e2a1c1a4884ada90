// The diary's rules for its daily copies: what a copy of the diary or of its history is called,
// which copies are kept, and the plan that platform/database_copy carries out. When the copies
// are made is diary_backup's.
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
// The date in the name of a copy of `file`, for a name of exactly that form with a real date.
std::optional<std::chrono::year_month_day> backup_file_date(std::string_view name,
                                                            std::string_view file);
// Of the names of copies of `file`, those kept on `today`: every copy dated after today, and of
// the others the 14 newest and the oldest copy of each of the 12 newest calendar months that
// have a copy, the newest copy's month not counted. Names of other forms are never in it.
std::set<std::string> kept_backups(const std::vector<std::string>& names, std::string_view file,
                                   std::chrono::year_month_day today);

// The plan of the copy of `file` (the diary's or its history's name, from diary.h) at `source`
// into `folder` on `today`, named and kept by the rules above.
CopyPlan diary_copy_plan(std::string_view file, std::string source, std::string folder,
                         std::chrono::year_month_day today);

} // namespace zorvik
