// Both readings are pure, so that the caller fixes the current date.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/date_time.h"

namespace zorvik {

// Numbers separated by hyphens: year, month and day; two numbers are the month and day of the
// current year, one is that day of the current month. Blanks inside the text are skipped. A year
// written with one or two digits lies within the hundred years from 50 before to 49 after the
// current year. Any other character, more than three numbers, a number above 65535 or a date
// that does not exist fails.
std::optional<TDateTime> read_date_first(std::string_view text, TDateTime today);

// Three runs of digits, each ended by one dropped character after which hyphens and the letters
// Y, M and D are skipped; only for a text of at least five characters that begins and ends with
// a digit. A year below 100 is taken as written when the format spells the year with exactly
// four letters y, and is moved into the current century (or the one before, when that would be
// more than 50 years ahead of the current year) otherwise.
std::optional<TDateTime> read_date_second(std::string_view text, std::string_view date_format,
                                          TDateTime today);

// Text typed through an input method in the forms the readings know: folded to its compatibility
// form (full-width digits, letters, hyphen-minus, slash and the ideographic space become ASCII),
// and the dashes, minus signs and prolonged-sound marks that stand for a hyphen become "-". Text
// that is not UTF-8 is returned as it is.
std::string fold_date_text(std::string_view text);

// The field's whole reading, of the folded text: blanks at both ends ignored; an empty text is the
// date value 0; nullopt when neither reading succeeds.
std::optional<TDateTime> read_date_text(std::string_view text, std::string_view date_format,
                                        TDateTime today);

} // namespace zorvik
