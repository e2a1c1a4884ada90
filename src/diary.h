// The diary's rules apart from any display, one copy for the windows, the tests, the fuzz
// targets, the seeding tool and the benchmarks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"

namespace zorvik {

// The lock keeps the diary to one running copy; the diary's own locks are the engine's.
inline constexpr const char* database_file_name = "Vekta.db";
inline constexpr const char* settings_file_name = "Zorvik.ini";
inline constexpr const char* lock_file_name = ".Vekta.db.lock";
// Replaced and removed texts, in a file of their own so that the diary stays the one-table
// file that other tools know.
inline constexpr const char* history_file_name = "Vekta-history.db";
// Holds "Vekta-YYYY-MM-DD.db" and the history's "Vekta-history-YYYY-MM-DD.db".
inline constexpr const char* backup_folder_name = "backups";
inline constexpr const char* diary_table_name = "MyDb";

// Day texts go into the statements as text in double quotes; the writes bind :date, :diary, :id.
namespace statements {
inline constexpr const char* create_table =
    "CREATE TABLE IF NOT EXISTS MyDb(ID integer PRIMARY KEY,date datetime , diary string)";
inline constexpr const char* register_entry = "INSERT INTO MyDb(date, diary) VALUES(:date, :diary)";
inline constexpr const char* change_entry = "UPDATE MyDb SET diary = :diary WHERE date = :date";
// A change of a day shown from several rows: the lowest ID that the load showed gets the text,
// and the other rows that it showed go, one by one.
inline constexpr const char* change_row = "UPDATE MyDb SET diary = :diary WHERE ID = :id";
inline constexpr const char* delete_row = "DELETE FROM MyDb WHERE ID = :id";
// A diary made by another program or an older version lacks it and gets it once, in the
// background.
inline constexpr const char* index_name = "MyDbByDate";
inline constexpr const char* create_index = "CREATE INDEX IF NOT EXISTS MyDbByDate ON MyDb(date)";
// "1" when the diary has its table but not the index yet, else "0".
inline constexpr const char* index_due =
    "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'MyDb'"
    " AND NOT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'MyDbByDate')";
std::string day_lookup(const std::string& day_text);
std::string delete_day(const std::string& day_text);
std::string month_query(const std::string& first_day, const std::string& next_month);
std::string period_listing(const std::string& first_day, const std::string& last_day);
// The diary's first and last day texts, each read from the index on its own; stored values
// that are no day text of the years 1 to 9999 (numbers, other texts) are left out.
inline constexpr const char* first_date =
    "SELECT date FROM MyDb WHERE date >= \"0001-01-01\" ORDER BY date ASC LIMIT 1";
inline constexpr const char* last_date =
    "SELECT date FROM MyDb WHERE date <= \"9999-12-31\" ORDER BY date DESC LIMIT 1";

// Each bound is a query of its own: the engine finds a lone min() or max() at once but scans
// the table for both together. `holds_word_function` matches rows on their stored bytes, so no
// part of the typed text reaches the engine and only matching rows leave it.
namespace search {
inline constexpr const char* bounds =
    "SELECT (SELECT min(ID) FROM MyDb) AS first, (SELECT max(ID) FROM MyDb) AS last";
inline constexpr const char* holds_word_function = "zorvik_holds_word";
inline constexpr const char* slice =
    "SELECT ID, date, diary FROM MyDb WHERE ID >= :first AND ID <= :last"
    " AND zorvik_holds_word(diary) ORDER BY ID";
inline constexpr const char* row = "SELECT diary FROM MyDb WHERE ID = :id";
} // namespace search

// The diary's connection reads a day or a month by the index, a few pages each, or scans the
// whole table in order (a search, the listing), which no cache holds: a small one serves both,
// where the engine's default kept 2 MB of the last scan's pages for as long as the program ran.
inline constexpr const char* main_cache_size = "PRAGMA main.cache_size = 16";

// A copy's pages are read once, in order: a few pages of cache stay warm in the processor's,
// where the engine's usual size would be allocated afresh for every copy.
namespace backup {
inline constexpr const char* cache_size = "PRAGMA cache_size = 16";
inline constexpr const char* day_slice =
    "SELECT ID, diary FROM MyDb WHERE ID >= :first AND ID <= :last AND date = :date ORDER BY ID";
} // namespace backup

// Attached as "history" before the first transaction, so that one commit covers a write and
// the texts it replaced. `diary` has no type, so the stored value keeps its storage class.
namespace history {
inline constexpr int schema_version = 1;
inline constexpr const char* attach = "ATTACH DATABASE ?1 AS history";
inline constexpr const char* detach = "DETACH DATABASE history";
// The engine's commit of a transaction that wrote both files is atomic only with a rollback
// journal on both; a diary that another tool left with a write-ahead log goes back to one.
inline constexpr const char* main_journal_mode = "PRAGMA main.journal_mode";
inline constexpr const char* main_rollback_journal = "PRAGMA main.journal_mode = DELETE";
inline constexpr const char* journal_mode = "PRAGMA history.journal_mode = DELETE";
inline constexpr const char* synchronous = "PRAGMA history.synchronous = FULL";
// The history is appended to and read a day at a time by its index: a few pages of cache do,
// where the engine's default would grow the heap by up to 2 MB as the file grows.
inline constexpr const char* cache_size = "PRAGMA history.cache_size = 16";
inline constexpr const char* create_table =
    "CREATE TABLE IF NOT EXISTS history.Versions(ID integer PRIMARY KEY, date text NOT NULL,"
    " entry_id integer, diary, saved_at text NOT NULL, action text NOT NULL)";
inline constexpr const char* create_index =
    "CREATE INDEX IF NOT EXISTS history.VersionsByDate ON Versions(date)";
inline constexpr const char* user_version = "PRAGMA history.user_version";
std::string set_user_version(int version);
inline constexpr const char* begin = "BEGIN";
inline constexpr const char* commit = "COMMIT";
inline constexpr const char* rollback = "ROLLBACK";

// Run before the change, in its transaction, with the same :date and :diary.
inline constexpr const char* keep_changed_day =
    "INSERT INTO history.Versions(date, entry_id, diary, saved_at, action)"
    " SELECT date, ID, diary, :saved_at, '変更' FROM MyDb"
    " WHERE date = :date AND diary IS NOT :diary ORDER BY ID";
// The row that a merge of a day's rows keeps.
inline constexpr const char* keep_changed_row =
    "INSERT INTO history.Versions(date, entry_id, diary, saved_at, action)"
    " SELECT date, ID, diary, :saved_at, '変更' FROM MyDb WHERE ID = :id AND diary IS NOT :diary";
// A row that a merge removes: its text went into the merged row, so the write was a change.
inline constexpr const char* keep_merged_row =
    "INSERT INTO history.Versions(date, entry_id, diary, saved_at, action)"
    " SELECT date, ID, diary, :saved_at, '変更' FROM MyDb WHERE ID = :id";
inline constexpr const char* keep_deleted_day =
    "INSERT INTO history.Versions(date, entry_id, diary, saved_at, action)"
    " SELECT date, ID, diary, :saved_at, '削除' FROM MyDb WHERE date = :date ORDER BY ID";
// Run after the delete when the editor held text that no store had taken, with that text as :diary:
// a "削除" version of its own, under the ID of the day's first row (none for a day without a row).
// The reading tells it from the stored rows of the same write by that ID: no row is kept twice
// by one write, and a kept row always has an ID.
inline constexpr const char* keep_unsaved_text =
    "INSERT INTO history.Versions(date, entry_id, diary, saved_at, action)"
    " VALUES(:date, (SELECT min(ID) FROM MyDb WHERE date = :date), :diary, :saved_at, '削除')";
inline constexpr const char* day_versions =
    "SELECT ID, saved_at, action, entry_id, diary FROM history.Versions WHERE date = :date"
    " ORDER BY ID";
inline constexpr const char* changed = "変更";
inline constexpr const char* deleted = "削除";
} // namespace history
} // namespace statements

// The day text of a date value: "yyyy-MM-dd".
std::string day_text(TDateTime date);

// As day texts ("0999-05-01"); December 9999 ends at "9999-12-32", after each of its days.
struct MonthRange {
    std::string first_day;
    std::string next_month;
};
MonthRange month_range(int year, int month);

// A stored text as the one line of an empty editor: a trailing line feed brings its own line
// end and an empty text leaves no lines, so that what is shown stores back unchanged.
std::string loaded_editor_text(const std::string& text);
// Several rows, in ascending ID: each ends with a line feed (one is added where missing),
// joined by one more, leaving out the rows that hold nothing (empty or a single line feed).
std::string day_editor_text(const std::vector<std::string>& texts);

// Newest first, from `first_year` to `last_year`, the day's own year left out. On 28 February
// of a common year 29 February of the leap years comes too; 29 February has none in common years.
std::vector<std::string> other_year_days(TDateTime day, int first_year, int last_year);
// nullopt unless the text begins with four digits and a hyphen.
std::optional<int> day_text_year(std::string_view day);

// What a list's "内容" shows of a text: its first line that holds something other than blanks,
// ending in "…" when further such lines follow (or when it is longer than a row can show).
std::string content_line(std::string_view text);
// The same for a version of a text listed above `older`: when both share their first line, the
// first line of `text` from where the two differ.
std::string differing_line(std::string_view text, std::string_view older);

namespace messages {
inline constexpr const char* unsaved = "入力した日記は登録されていません。";
std::string save_question(const std::string& day_text);
// The question's buttons, left to right.
inline constexpr const char* keep = "キャンセル";
inline constexpr const char* discard = "破棄";
inline constexpr const char* save = "保存";
inline constexpr const char* no_entry = "この日の日記はまだありません。";
inline constexpr const char* register_new = "新しい日記は「登録」で保存します。";
inline constexpr const char* entry_exists = "この日の日記はすでにあります。";
inline constexpr const char* store_by_change = "入力した内容は「変更」または Ctrl+S で保存します。";
inline constexpr const char* unsaved_status = "未登録";
// The question before "削除" drops unsaved text; its cancel button is `keep`.
inline constexpr const char* delete_question = "この日の日記を削除しますか？";
inline constexpr const char* delete_drops_unsaved = "入力して保存していない内容も消えます。";
inline constexpr const char* delete_answer = "削除";
// The keys of the windows that a new user would not find, while the status bar says nothing
// else: the parts joined by U+3000 as the bar's parts are.
inline constexpr const char* keys_line =
    "Ctrl+S 保存\u3000Ctrl+F 検索\u3000Ctrl+H 履歴\u3000Ctrl+T 過去の同じ日";
inline constexpr const char* registered = "登録しました。";
inline constexpr const char* changed = "変更しました。";
inline constexpr const char* deleted = "削除しました。Ctrl+Z で元に戻せます。";
inline constexpr const char* already_registered = "この日の日記は登録済みです。";
inline constexpr const char* history_not_kept = "履歴を保存できませんでした。";
inline constexpr const char* restored_from_history = "履歴から戻しました。";
// "N 件を 1 件にまとめました。"
std::string merged(int rows);
// "この日の N 件の日記を続けて表示しています。"
std::string rows_note(int rows);
inline constexpr const char* changed_elsewhere =
    "この日の日記はほかで変更されていたため、読み込み直しました。";
inline constexpr const char* typed_after_stored =
    "保存済みの日記の後に入力を続けて表示しています。";
inline constexpr const char* draft_restored = "前回終了時の入力を戻しました。";
inline constexpr const char* building_index = "索引を作成しています…";
} // namespace messages

// The weekday character of a date: "日" for Sunday up to "土" for Saturday.
const char* weekday_character(TDateTime date);
// The header line of a day in the listing: "**  2021-10-24 ( 日曜 ) **".
std::string listing_header(TDateTime date);
bool is_listing_header(std::string_view line);

struct ListingRange {
    std::string first_day, last_day;
};
inline constexpr const char* listing_print_job = "Zorvik 一覧";
std::string listing_page_header(const std::optional<ListingRange>& range);
std::string listing_pdf_name(const std::optional<ListingRange>& range);
// The listing's file name that the save chooser proposes: "zorvik-FIRST-LAST.txt", or
// "zorvik-listing.txt" without a range.
std::string listing_text_name(const std::optional<ListingRange>& range);

// Where the listing's save chooser opens and what name it proposes: in `home` with the range's
// name until a file is saved in the run; after a save, that file, until a new listing proposes
// its range's name in that file's folder.
class ListingSaveName {
public:
    void Listed(const std::optional<ListingRange>& range);
    void Saved(const std::string& path);
    std::string Proposed(const std::string& home) const;

private:
    std::optional<ListingRange> range_;
    std::string saved_;
    bool listed_since_save_ = false;
};

} // namespace zorvik
