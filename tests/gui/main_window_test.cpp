// Start-up, the main window's layout and density scaling, and shutdown.
#include <cmath>
#include <filesystem>

#include <sys/stat.h>

#include "app_fixture.h"
#include "engine_file.h"
#include "platform/date_time.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

// Each test prepares what start-up reads, such as the diary file, the engine's name, the screen
// density or the umask, and only then calls start(). The checks then compare the widgets reached
// through Form1, the texts gathered in errors and the file itself, read through a separate Db
// connection. The layout helpers also go through Form1, so they are called after start(), and
// after a resize only once the new size has arrived.
GtkWidget* w(const char* id) {
    return Form1->widget(id);
}

void expect_bounds(const char* id, GdkRectangle expected) {
    GdkRectangle r = bounds_in_window(w(id));
    EXPECT_EQ(r.x, expected.x) << id;
    EXPECT_EQ(r.y, expected.y) << id;
    EXPECT_EQ(r.width, expected.width) << id;
    EXPECT_EQ(r.height, expected.height) << id;
}

// The layout's bounds within the window, the panels' children given relative to the window.
void expect_layout(double f, int width) {
    // Each length is rounded by itself before the sums, with halves going away from zero. At 1.5,
    // s(1) is 2 and s(25) is 38, so the two borders take 2 * s(1) = 4, where s(2) would give 3.
    auto s = [f](int v) { return int(std::lround(v * f)); };
    GdkRectangle status = bounds_in_window(w("StatusBar1"));
    // The status bar's top is measured, not expected, so its own height is left open and the rest
    // must fill what lies above it.
    int body = status.y;
    EXPECT_EQ(status.width, width);
    expect_bounds("Calendar1", {0, 0, s(256), body});
    expect_bounds("Panel2", {s(256), 0, width - s(256), body});
    expect_bounds("Panel1", {s(256) + s(1), s(1), width - s(256) - 2 * s(1), s(39)});
    int px = s(256) + s(1), py = s(1);
    expect_bounds("InsertBtn", {px + s(32), py + s(8), s(75), s(25)});
    expect_bounds("DelBtn", {px + s(120), py + s(8), s(75), s(25)});
    expect_bounds("PostBtn", {px + s(208), py + s(8), s(75), s(25)});
    int panel_width = width - s(256) - 2 * s(1);
    // This button keeps its distance from the panel's right edge, unlike the three before it. At
    // width 729 the panel is 471 wide and the button starts at 257 + 471 - 12 - 75 = 641; at 1000
    // it starts at 912.
    expect_bounds("ListBtn", {px + panel_width - s(12) - s(75), py + s(8), s(75), s(25)});
    GdkRectangle memo = bounds_in_window(w("Memo1Scroll"));
    EXPECT_EQ(memo.x, px);
    EXPECT_EQ(memo.y, py + s(39));
    EXPECT_EQ(memo.width, panel_width);
    EXPECT_EQ(memo.y + memo.height, body - s(1));
}

class MainWindow : public AppFixture {};

} // namespace

TEST_F(MainWindow, FirstStartCreatesTheDiaryAndOpensOnTodayWithAnEmptyTextArea) {
    TDateTime before = now();
    start();
    // The streamed part is evaluated only when the check fails, so texts[0] is not touched while
    // the list is empty.
    EXPECT_TRUE(errors.texts.empty()) << errors.texts[0];
    EXPECT_STREQ(gtk_window_get_title(Form1->window()), "Zorvik");
    Db db(db_path());
    // SQLite keeps the text of a CREATE statement, so this fixes the spelling and spacing of the
    // schema as well as its columns.
    EXPECT_EQ(db.value("SELECT group_concat(sql, ';') FROM sqlite_master"),
              "CREATE TABLE MyDb(ID integer PRIMARY KEY,date datetime , diary string);"
              "CREATE INDEX MyDbByDate ON MyDb(date)");
    EXPECT_TRUE(Form1->Store->Connected());
    EXPECT_TRUE(file_is_free(db_path())) << "no read holds the file";
    // The calendar carries the time of day of the start.
    EXPECT_GE(Form1->Calendar1->Date(), before - 1e-6);
    // A TDateTime counts days, so the tolerance of 1e-6 is about 0.09 seconds.
    EXPECT_LE(Form1->Calendar1->Date(), now() + 1e-6);
    EXPECT_GT(Form1->Calendar1->Date() - std::trunc(Form1->Calendar1->Date()), 0.0);
    EXPECT_EQ(Form1->Memo1->Text(), "") << "today has no entry: an empty text area";
    EXPECT_FALSE(Form2->Visible());
    // No settings file: the default geometry, at 0,0.
    EXPECT_EQ(Form1->Left(), 0);
    EXPECT_EQ(Form1->Top(), 0);
    EXPECT_EQ(Form1->Width(), 680);
    EXPECT_EQ(Form1->Height(), 300);
}

TEST_F(MainWindow, AnExistingDiaryIsOpenedWithoutCreatingAnything) {
    make_diary(db_path(), {{day_text(now()), "kept\n"}});
    start();
    EXPECT_TRUE(errors.texts.empty());
    Db db(db_path());
    EXPECT_EQ(db.value("SELECT count(*) FROM MyDb"), "1");
    EXPECT_EQ(WindowProbe::mark_count(*Form1), 1);
}

TEST_F(MainWindow, AMissingEngineIsReportedAndTheWindowOpensAsLaidOut) {
    set_sqlite_library_name("libzorvik-no-such-engine.so.0");
    start();
    ASSERT_EQ(errors.messages().size(), 1u);
    EXPECT_EQ(errors.texts[0],
              "Can not load SQLite client library \"libzorvik-no-such-engine.so.0\". Check your "
              "installation.\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill "
              "the program.");
    // The failed start leaves the form's designed size and date in place; a normal start would
    // give 680 by 300 and today.
    EXPECT_EQ(Form1->Width(), 729);
    EXPECT_EQ(Form1->Height(), 291);
    EXPECT_EQ(day_text(Form1->Calendar1->Date()), "2021-10-24");
    EXPECT_FALSE(std::filesystem::exists(db_path()));
    // Every later action reports the missing file name.
    gtk_button_clicked(GTK_BUTTON(Form1->InsertBtn->widget()));
    pump();
    ASSERT_EQ(errors.messages().size(), 2u);
    EXPECT_EQ(errors.messages()[1],
              "SQLite3Connection1 : Database connect string (DatabaseName) not filled in!");
}

TEST_F(MainWindow, AStoreThatCannotBeOpenedIsReportedAndActionsGoOnFailing) {
    // A directory in the diary's place makes the open fail even for a user whom file permissions
    // do not stop.
    std::filesystem::create_directory(db_path());
    start();
    ASSERT_EQ(errors.messages().size(), 1u);
    // rfind from position 0 tests for a prefix only; the engine's own wording after it is left
    // open.
    EXPECT_EQ(errors.messages()[0].rfind("SQLite3Connection1 : ", 0), 0u) << errors.messages()[0];
    EXPECT_EQ(day_text(Form1->Calendar1->Date()), "2021-10-24");
    gtk_button_clicked(GTK_BUTTON(Form1->PostBtn->widget()));
    pump();
    EXPECT_EQ(errors.messages().size(), 2u);
    EXPECT_TRUE(Form1->Visible());
}

TEST_F(MainWindow, ADiaryWithoutItsTableReportsTheEngineMessageOnceAtTheStartThenAtEachAction) {
    // The unnamed Db lasts only to the end of this statement. It leaves a diary file that exists
    // but has no MyDb table.
    Db(db_path()).exec("CREATE TABLE Other(x)");
    start();
    // The month's marks at start-up; today's entry, which the first paint still looks up, fails
    // the same way and is not told twice.
    const std::string missing = "SQLite3Connection1 : no such table: MyDb";
    EXPECT_EQ(errors.messages(), std::vector<std::string>{missing});
    // The day stays owed: typed text is stored nowhere until the day has been read.
    user_types("typed\n");
    click(*Form1->PostBtn);
    EXPECT_EQ(errors.messages(), std::vector<std::string>(2, missing));
    EXPECT_EQ(Form1->Memo1->Text(), "typed\n");
    Db db(db_path());
    // Neither the start nor the button adds the table to a file that was already there.
    EXPECT_EQ(db.value("SELECT count(*) FROM sqlite_master WHERE name = 'MyDb'"), "0");
}

TEST_F(MainWindow, AnImpossibleStoredDateStopsTheMarksLoad) {
    DateParts today = decode_date(now());
    char bad[32];
    std::snprintf(bad, sizeof bad, "%04d-%02d-45", today.year, today.month);
    // The row lies in the current month because the marks are loaded for the month on view.
    make_diary(db_path(), {{bad, "x\n"}});
    start();
    ASSERT_EQ(errors.messages().size(), 1u);
    // The message is built from the numbers, without leading zeros: a stored 2026-03-45 is
    // reported as 2026-3-45.
    EXPECT_EQ(errors.messages()[0], std::to_string(today.year) + "-" + std::to_string(today.month) +
                                        "-45 is not a valid date specification");
}

TEST_F(MainWindow, LayoutAt96Dpi) {
    start();
    gtk_window_resize(Form1->window(), 729, 291);
    // A resize is only a request, so the test waits for the form to take the size, then lets the
    // remaining events run before it measures.
    ASSERT_TRUE(wait_until([] { return Form1->Width() == 729 && Form1->Height() == 291; }));
    pump();
    expect_layout(1.0, 729);
}

TEST_F(MainWindow, WideningGivesTheExtraWidthToTheEditorAndMovesTheListButton) {
    start();
    gtk_window_resize(Form1->window(), 1000, 400);
    ASSERT_TRUE(wait_until([] { return Form1->Width() == 1000; }));
    pump();
    expect_layout(1.0, 1000);
}

TEST_F(MainWindow, LayoutIsScaledAt144DpiAndTheDefaultSizeWithIt) {
    set_screen_dpi(144);
    start();
    EXPECT_NEAR(Form1->scale(), 1.5, 1e-9);
    EXPECT_EQ(Form1->Width(), 1020);
    EXPECT_EQ(Form1->Height(), 450);
    // This is the designed 729 by 291 at 1.5, that is 1093.5 by 436.5, rounded up.
    gtk_window_resize(Form1->window(), 1094, 437);
    ASSERT_TRUE(wait_until([] { return Form1->Width() == 1094; }));
    pump();
    expect_layout(1.5, 1094);
}

TEST_F(MainWindow, TheTabOrderRunsFromTheCalendarThroughTheButtonsToTheEditor) {
    start();
    // Keyboard focus moves only in the window that has the display's focus, which without a
    // window manager follows the pointer, wherever an earlier test left it.
    gtk_window_present(Form1->window());
    ASSERT_TRUE(wait_until([] { return gtk_window_has_toplevel_focus(Form1->window()); }));
    gtk_widget_grab_focus(w("Calendar1"));
    const char* order[] = {"InsertBtn", "DelBtn", "PostBtn", "ListBtn", "Memo1"};
    for (const char* id : order) {
        // Each signal moves one step from wherever the focus is, so the array must list the stops
        // in order, beginning after the calendar.
        g_signal_emit_by_name(Form1->window(), "move-focus", GTK_DIR_TAB_FORWARD);
        pump();
        EXPECT_TRUE(gtk_widget_has_focus(w(id))) << id;
    }
}

TEST_F(MainWindow, NoReadHoldsTheFileWhileTheWindowWaitsNorAfterTheShutdown) {
    make_diary(db_path(), {{day_text(now()), "a\n"}});
    start();
    // The start-up reads have ended their transactions: another program writes at once.
    Db other(db_path());
    other.exec("INSERT INTO MyDb(date, diary) VALUES('2000-01-01', 'x')");
    stop();
    // The same connection writes again after stop(), so a lock left by the shutdown would make
    // this fail. With the row made at first, that comes to three.
    other.exec("INSERT INTO MyDb(date, diary) VALUES('2000-01-01', 'x')");
    EXPECT_EQ(other.value("SELECT count(*) FROM MyDb"), "3");
}

TEST_F(MainWindow, ResizingRepaintsTheCalendarAtOnce) {
    start();
    int renders = 0;
    auto asked = Form1->Calendar1->OnGetHolidays;
    Form1->Calendar1->OnGetHolidays = [&](TObject* s, int32_t m, int32_t y, uint32_t& h) {
        ++renders;
        // The call is passed on to the handler found at the start, so counting does not take the
        // marks away.
        asked(s, m, y, h);
    };
    // No events are pumped between this call and the check, so a repaint that was merely queued
    // would not be counted.
    Form1->FormResize(Form1);
    EXPECT_GE(renders, 1);
}

TEST_F(MainWindow, EveryFileThatANewDiaryMakesIsTheUsersAloneWhateverTheUmask) {
    namespace fs = std::filesystem;
    auto mode_of = [](const std::string& path) {
        struct stat st {};
        // A file that cannot be read counts as 07777, which matches no expected mode, so a missing
        // file fails the check too.
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(07777);
    };
    // A file created with mode 0666 would end as 0644 under the first mask and stay 0666 under the
    // second, so 0600 in both rounds cannot come from the umask.
    for (mode_t mask : {mode_t(022), mode_t(0)}) {
        SCOPED_TRACE(mask);
        // An existing file keeps its mode when it is opened again, so each round must start with
        // an empty directory.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            fs::remove_all(entry.path());
        // The umask belongs to the whole process; the old one is put back at the end of the round,
        // so that later tests do not inherit it.
        mode_t old = umask(mask);
        start();
        show_and_click(oct24);
        user_types("typed");
        const std::string draft = dir.file("Vekta-draft.txt");
        EXPECT_TRUE(wait_until([&] { return fs::exists(draft); }));
        EXPECT_EQ(mode_of(draft), 0600u);
        click(*Form1->InsertBtn);
        bool can_close = true;
        Form1->FormCloseQuery(nullptr, can_close);
        EXPECT_TRUE(can_close);
        stop();
        EXPECT_EQ(mode_of(db_path()), 0600u);
        EXPECT_EQ(mode_of(dir.file("Vekta-history.db")), 0600u);
        EXPECT_EQ(mode_of(ini_path()), 0600u);

        // The next start makes the day's copies.
        start(true);
        // The copies are made in the background, so their outcomes are read only once the work has
        // ended.
        EXPECT_TRUE(wait_until([&] { return !backup->busy(); }, std::chrono::seconds(60)));
        ASSERT_EQ(backup->outcomes().size(), 2u);
        for (const auto& outcome : backup->outcomes()) {
            EXPECT_EQ(outcome.state, DatabaseCopy::State::Done) << outcome.error;
            EXPECT_EQ(mode_of(outcome.path), 0600u) << outcome.path;
        }
        EXPECT_EQ(mode_of(dir.file("backups")), 0700u);
        stop();
        umask(old);
        EXPECT_TRUE(errors.texts.empty());
    }
}
