// The diary's own rules, apart from any display: the files it keeps, the statements of its
// store, and the texts made from a day and from a stored entry. The windows, the tests, the fuzz
// targets, the seeding tool and the benchmarks all take them from here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/date_time.h"

namespace zorvik {

// The files beside the executable: the diary, the settings, and the lock that keeps the diary
// to one running copy (never the diary itself, whose locks are the engine's own).
inline constexpr const char* database_file_name = "Vekta.db";
inline constexpr const char* settings_file_name = "Zorvik.ini";
inline constexpr const char* lock_file_name = ".Vekta.db.lock";

// The statements of the diary store. Day texts reach the statements that take them as text in
// double quotes; the two writes bind theirs as the parameters :date and :diary.
namespace statements {
inline constexpr const char* create_table =
    "CREATE TABLE IF NOT EXISTS MyDb(ID integer PRIMARY KEY,date datetime , diary string)";
inline constexpr const char* register_entry = "INSERT INTO MyDb(date, diary) VALUES(:date, :diary)";
inline constexpr const char* change_entry = "UPDATE MyDb SET diary = :diary WHERE date = :date";
std::string day_lookup(const std::string& day_text);
std::string delete_day(const std::string& day_text);
std::string month_query(const std::string& first_day, const std::string& next_month);
std::string period_listing(const std::string& first_day, const std::string& last_day);
} // namespace statements

// The day text of a date value: "yyyy-MM-dd".
std::string day_text(TDateTime date);

// The days the month query of a month covers: from its first day up to the first day of the
// next month, each written as the year's decimal number, the month in two digits and "01".
struct MonthRange {
    std::string first_day;
    std::string next_month;
};
MonthRange month_range(int year, int month);

// The editor text that loading a day's stored text gives: the text as the one line of an empty
// editor, where a text that already ends with a line feed brings its own line end, and a stored
// empty text leaves the editor without lines, so that what is shown stores back unchanged. A
// day without an entry shows an empty text area too (the window knows which of the two it is).
std::string loaded_editor_text(const std::string& text);

// The question before unsaved text is dropped, the box after a change of a day without an
// entry, and the status bar's word for unsaved text.
namespace messages {
inline constexpr const char* unsaved = "入力した日記は登録されていません。";
// Names the day that the text would have been registered or changed on.
std::string discard_question(const std::string& day_text);
inline constexpr const char* keep = "キャンセル";
inline constexpr const char* discard = "破棄";
inline constexpr const char* no_entry = "この日の日記はまだありません。";
inline constexpr const char* register_new = "新しい日記は「登録」で保存します。";
inline constexpr const char* unsaved_status = "未登録";
} // namespace messages

// The weekday character of a date: "日" for Sunday up to "土" for Saturday.
const char* weekday_character(TDateTime date);
// The header line of a day in the listing: "**  2021-10-24 ( 日曜 ) **".
std::string listing_header(TDateTime date);
// Whether `line` has the exact form of a listing's header line, whatever its date.
bool is_listing_header(std::string_view line);

// The two day texts a listing was made for.
struct ListingRange {
    std::string first_day, last_day;
};
// The printed listing: the job's name, the header of its pages ("2021-10-01 〜 2021-10-31", none
// without a range) and the PDF file that printing to a file proposes.
inline constexpr const char* listing_print_job = "Zorvik 一覧";
std::string listing_page_header(const std::optional<ListingRange>& range);
std::string listing_pdf_name(const std::optional<ListingRange>& range);

} // namespace zorvik
