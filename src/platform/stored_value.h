#pragma once

#include <optional>
#include <string_view>

#include "platform/date_time.h"

namespace zorvik {

// True when SQLite's numeric affinity would store `text` as a number rather than as text.
bool numeric_affinity_converts(std::string_view text);

// The date value of a stored date text, by the reading rules of date columns. Throws
// "<y>-<m>-<d> is not a valid date specification" or "<h>:<m>:<s>.<ms> is not a valid time
// specification" for impossible dates and times.
TDateTime date_time_from_text(std::string_view text);
// nullopt for an impossible date or time.
std::optional<TDateTime> date_time_from_text_if_valid(std::string_view text);
// The date value of a stored number: a Julian day number above 1721059.5, else days from
// 30 December 1899. A number that gives no day of the years 1 to 9999 (an infinity, NaN, or
// one too large or too small) throws "<stored> is not a valid date specification", `stored`
// being the engine's text of the value.
TDateTime date_time_from_number(double number, std::string_view stored);
// nullopt for a number that gives no such day.
std::optional<TDateTime> date_time_from_number_if_valid(double number);

} // namespace zorvik
