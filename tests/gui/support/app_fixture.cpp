/*
 * Drives the program's windows as a user would and looks at the diary file apart from the program.
 * Db opens a second SQLite connection, and its failures come out as exceptions. Input goes to
 * Form1's widgets as simulated events, and pump() then lets the handlers run before the helper
 * returns. A dialog is answered from the main loop, so its answer must be set up before the click
 * that opens it. The calendar, typing and listing helpers need started windows, since they go
 * through Form1 or Form2.
 */
#include "app_fixture.h"

#include <cmath>
#include <stdexcept>

#include "diary.h"
#include "platform/date_time.h"
#include "platform/gobject_ptr.h"

namespace zorvik::test {

Db::Db(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    own_.emplace(db_);
}

Db::~Db() {
    sqlite3_close(db_);
}

void Db::exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "error";
        sqlite3_free(message);
        throw std::runtime_error(text + " in " + sql);
    }
}

std::vector<std::string> Db::column(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in " + sql);
    std::vector<std::string> out;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // NULL is told apart here, because a zero-length value also reads as a null pointer below
        // and has to come out as "". Numbers arrive as their text, so a count of 3 is "3".
        if (sqlite3_column_type(stmt, 0) == SQLITE_NULL) {
            out.emplace_back("<null>");
            continue;
        }
        auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
        out.emplace_back(p ? p : "", std::size_t(sqlite3_column_bytes(stmt, 0)));
    }
    // The statement is released before any throw. An rc other than SQLITE_DONE means that the rows
    // ended in an error, which must not pass for a short result.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    return out;
}

std::string Db::value(const std::string& sql) {
    auto rows = column(sql);
    if (rows.size() != 1) throw std::runtime_error("expected one row from " + sql);
    return rows[0];
}

std::vector<std::string> AppFixture::diaries(const std::string& day) const {
    return Db(db_path()).column("SELECT diary FROM MyDb WHERE date = '" + day + "' ORDER BY ID");
}

void user_types(const std::string& text) {
    gtk_widget_grab_focus(Form1->Memo1->widget());
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(Form1->Memo1->buffer(), &end);
    gtk_text_buffer_place_cursor(Form1->Memo1->buffer(), &end);
    gtk_text_buffer_insert_interactive_at_cursor(Form1->Memo1->buffer(), text.c_str(), -1, TRUE);
    pump();
}

void make_diary(const std::string& path,
                const std::vector<std::pair<std::string, std::string>>& rows) {
    Db db(path);
    db.exec(statements::create_table);
    db.exec(statements::create_index);
    for (const auto& [date, diary] : rows) {
        // Bound values need no quoting, so a text may hold apostrophes or line breaks.
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db.handle(), statements::register_entry, -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, date.c_str(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, diary.c_str(), int(diary.size()), SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        sqlite3_finalize(stmt);
    }
}

namespace {

// The middle of the calendar's cell of `day`, which must be on the shown month's page.
GdkPoint calendar_day_point(TDateTime day) {
    GtkAllocation a;
    gtk_widget_get_allocation(Form1->Calendar1->widget(), &a);
    DateParts shown = decode_date(Form1->Calendar1->Date());
    TDateTime first = encode_date(shown.year, shown.month, 1);
    // Steps back to the page's first cell. If day_of_week(first) is 6, five days of the month
    // before lead the page, and the 24th gets index 5 + 23 = 28. The trunc below drops a time of
    // day.
    TDateTime first_cell = first - (day_of_week(first) - 1);
    int index = int(std::trunc(day) - first_cell);
    EXPECT_GE(index, 0);
    EXPECT_LT(index, 42);
    // The control is nine equal rows: two above the days, six weeks and the bottom row. Index 28
    // is column 0 of week 4, so at 252 x 270 the point is 18, 195.
    return {int((index % 7 + 0.5) * a.width / 7), int((2 + index / 7 + 0.5) * a.height / 9)};
}

} // namespace

void click_calendar_day(TDateTime day) {
    GdkPoint at = calendar_day_point(day);
    click_widget_at(Form1->Calendar1->widget(), at.x, at.y);
}

void press_calendar_day(TDateTime day) {
    GdkPoint at = calendar_day_point(day);
    press_widget_at(Form1->Calendar1->widget(), at.x, at.y);
}

void click_calendar_today() {
    GtkWidget* area = Form1->Calendar1->widget();
    GtkAllocation a;
    gtk_widget_get_allocation(area, &a);
    click_widget_at(area, a.width / 2, int(8.5 * a.height / 9));
}

// The date is set first because the cell is worked out from the page that the calendar shows; the
// pump lets the change settle before the click.
void show_and_click(TDateTime day) {
    Form1->Calendar1->SetDate(day);
    pump();
    click_calendar_day(day);
}

std::string calendar_day() {
    return day_text(Form1->Calendar1->Date());
}

// Asks the handler directly, without a drawing. It tries days up to 31 whatever the month's
// length, so a mark past the month's end would show too.
std::vector<int> shown_marks() {
    uint32_t set = 0;
    DateParts shown = decode_date(Form1->Calendar1->Date());
    Form1->Calendar1GetHolidays(Form1, shown.month, shown.year, set);
    std::vector<int> days;
    for (int d = 1; d <= 31; ++d)
        if (IsHoliday(d, set)) days.push_back(d);
    return days;
}

void click(TButton& button) {
    gtk_test_widget_click(button.widget(), 1, GdkModifierType(0));
    pump();
}

GdkRectangle bounds_in_window(GtkWidget* widget) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    return {x, y, a.width, a.height};
}

} // namespace zorvik::test

namespace zorvik::test {

void answer_save_dialog(std::string path, std::string* seen_folder, std::string* seen_name,
                        std::function<bool()> ready) {
    // The answer is let go at the end and outlives this call, so seen_folder and seen_name must
    // point to strings that live until the dialog is answered.
    DialogAnswer answer(GTK_TYPE_FILE_CHOOSER_DIALOG, "Save file as",
                        [path = std::move(path), seen_folder, seen_name,
                         ready = std::move(ready)](GtkWindow* dialog) {
                            auto* chooser = GTK_FILE_CHOOSER(dialog);
                            if (ready && !ready()) return false;
                            if (seen_folder) {
                                // The chooser settles on its folder a moment after it shows.
                                GCharPtr folder(gtk_file_chooser_get_current_folder(chooser));
                                if (!folder) return false;
                                *seen_folder = folder.get();
                            }
                            // Read before the new name is set below, which would replace the
                            // proposal.
                            if (seen_name) {
                                GCharPtr name(gtk_file_chooser_get_filename(chooser));
                                *seen_name = name ? name.get() : "";
                            }
                            if (path.empty()) {
                                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
                            } else {
                                gtk_file_chooser_set_current_name(chooser, path.c_str());
                                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
                            }
                            return true;
                        });
    answer.release();
}

void with_listing_window(const std::function<void()>& body) {
    DialogAnswer listing(GTK_TYPE_WINDOW, "一覧表示", [&](GtkWindow*) {
        // Runs inside the modal window's own loop, while the click below is still waiting. Hiding
        // the window ends that loop and lets the click return, so the references that the lambda
        // captures stay valid throughout.
        if (!Form2->Visible()) return false;
        body();
        Form2->Hide();
        return true;
    });
    click(*Form1->ListBtn);
    EXPECT_TRUE(listing.answered());
    EXPECT_FALSE(Form2->Visible());
}

} // namespace zorvik::test
