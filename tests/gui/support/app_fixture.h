// A fixture that starts the program's two windows in-process, with their files in a temporary
// folder, and takes them down again.
#pragma once

#include <functional>
#include <optional>

#include <sqlite3.h>

#include "diary.h"
#include "diary_backup.h"
#include "diary_store.h"
#include "engine_file.h"
#include "gui_support.h"
#include "platform/date_time.h"
#include "platform/exe_dir.h"
#include "platform/sqldb.h"
#include "unit1.h"
#include "unit2.h"
#include "window_probe.h"

namespace zorvik::test {

class AppFixture : public ::testing::Test {
protected:
    TempDir dir;
    ErrorBoxRecorder errors;
    MessageBoxRecorder boxes;

    void SetUp() override { set_exe_dir_for_tests(dir.path().string() + "/"); }

    void TearDown() override {
        stop();
        set_exe_dir_for_tests("");
        set_sqlite_library_name("libsqlite3.so.0");
        set_screen_dpi(96);
    }

    // The start-up sequence of the program, up to a shown and drawn main window. The day's copy
    // of the diary starts only when a test asks for it: `backup` then runs it.
    void start(bool with_backup = false) {
        if (with_backup) backup = std::make_unique<DiaryBackup>();
        ASSERT_TRUE(start_windows(backup.get()));
        pump();
    }
    std::unique_ptr<DiaryBackup> backup;

    void stop() {
        backup.reset();
        Application.destroy_forms();
        pump();
    }

    std::string db_path() const { return dir.file("Vekta.db"); }
    std::string ini_path() const { return dir.file("Zorvik.ini"); }

    // The day that the layout's calendar shows, and the day after: the days the tests type on.
    static inline const TDateTime oct24 = encode_date(2021, 10, 24);
    static inline const TDateTime oct25 = encode_date(2021, 10, 25);
    // The texts of `day`'s rows in the diary file, in the order of their ID.
    std::vector<std::string> diaries(const std::string& day) const;
};

// Direct access to a database file, apart from the program's own connection.
class Db {
public:
    explicit Db(const std::string& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    void exec(const std::string& sql);
    // The first column of every row, as text ("<null>" for NULL).
    std::vector<std::string> column(const std::string& sql);
    std::string value(const std::string& sql);
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::optional<TestsOwn> own_;
};

// Creates a diary file with the program's table and index and the given (date, diary) rows.
void make_diary(const std::string& path,
                const std::vector<std::pair<std::string, std::string>>& rows = {});

// Clicks the calendar's cell of `day`, which must be on the shown month's page, as a user does.
void click_calendar_day(TDateTime day);
// Presses the left button over that cell and holds it there.
void press_calendar_day(TDateTime day);
// Clicks the calendar's bottom row ("Today is ...").
void click_calendar_today();
// Shows `day`'s page in the calendar without a click, as the keyboard does, and clicks its cell.
void show_and_click(TDateTime day);
// The day text of the calendar's date.
std::string calendar_day();
// The days that the calendar marks on the page it shows, as its handler answers it.
std::vector<int> shown_marks();
void click(TButton& button);
// Typing as the user does, at the end of the editor's text, through the text view's own
// insertion.
void user_types(const std::string& text);

// The widget's position within the top-level window, and its size.
GdkRectangle bounds_in_window(GtkWidget* widget);

} // namespace zorvik::test

namespace zorvik::test {

// Answers the next "Save file as" chooser with `path` (or cancels it when `path` is empty) as
// soon as it appears (and `ready`, when given, holds); `seen_folder` receives the folder the
// chooser opened in, `seen_name` the name it proposed.
void answer_save_dialog(std::string path, std::string* seen_folder = nullptr,
                        std::string* seen_name = nullptr, std::function<bool()> ready = {});

// Runs `body` while the listing window is shown modally by its button, then closes the window.
void with_listing_window(const std::function<void()>& body);

} // namespace zorvik::test
