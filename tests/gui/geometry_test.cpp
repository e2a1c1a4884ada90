// The main window's position and size, kept in the settings file from one run to the next.
#include "app_fixture.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

// The settings file outlives stop() and start() within a test, which is how one run's bounds reach
// the next.
class Geometry : public AppFixture {
protected:
    // The close may fail and leave the window open, so a test can call this again on the same
    // window.
    void close_main_window() {
        Form1->Close();
        pump();
    }
    void restart() {
        stop();
        start();
    }
};

} // namespace

TEST_F(Geometry, AFirstCloseWritesTheFiveLinesAndTheNextStartReopensThere) {
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        // Without this the second pass would open with the sizes stored by the first and not with
        // scaled defaults.
        std::filesystem::remove(ini_path());
        set_screen_dpi(dpi);
        start();
        // 144 dpi is 1.5 times 96, so the default 680 by 300 becomes 1020 by 450.
        int width = dpi == 96 ? 680 : 1020, height = dpi == 96 ? 300 : 450;
        EXPECT_EQ(Form1->Left(), 0);
        EXPECT_EQ(Form1->Top(), 0);
        EXPECT_EQ(Form1->Width(), width);
        EXPECT_EQ(Form1->Height(), height);
        close_main_window();
        EXPECT_TRUE(Application.Terminated());
        EXPECT_EQ(read_file(ini_path()), "[Form]\nTop=0\nLeft=0\nHeight=" + std::to_string(height) +
                                             "\nWidth=" + std::to_string(width) + "\n");
        // At 144 dpi the file holds 1020. Scaling it once more would open the window at 1530 and
        // let it grow with each run.
        restart();
        EXPECT_EQ(Form1->Width(), width) << "stored sizes are not scaled again";
        EXPECT_EQ(Form1->Height(), height);
        stop();
    }
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(Geometry, StoredValuesAreAppliedUnscaledAndAHandEditedFileKeepsItsOtherLines) {
    // Section and key names match in any case, spaces around "=" and quotes around a value are
    // dropped, and $ marks a hexadecimal number: $2BC is 2 * 256 + 11 * 16 + 12 = 700.
    write_file(ini_path(), "; my settings\n[other]\nkey=value\n\n\n[form]\ntop=40\n"
                           "LEFT = 30\nheight='350'\nWidth=$2BC\n");
    set_screen_dpi(144);
    start();
    EXPECT_EQ(Form1->Top(), 40);
    EXPECT_EQ(Form1->Left(), 30);
    EXPECT_EQ(Form1->Height(), 350);
    EXPECT_EQ(Form1->Width(), 700);
    close_main_window();
    // The close rewrites the values as plain decimal numbers and keeps each key's spelling and
    // place, the comment and the other section. The two blank lines before the section become one.
    EXPECT_EQ(read_file(ini_path()), "; my settings\n[other]\nkey=value\n\n[form]\ntop=40\n"
                                     "LEFT=30\nheight=350\nWidth=700\n");
}

TEST_F(Geometry, BadValuesGiveTheDefaultsAndANegativeSizeIsZero) {
    // Three kinds of bad value and one missing key: Top is no number, Left is empty, Height is
    // negative and Width is absent.
    write_file(ini_path(), "[Form]\nTop=abc\nLeft=\nHeight=-5\n");
    start();
    EXPECT_TRUE(errors.texts.empty());
    EXPECT_EQ(Form1->Top(), 0);
    EXPECT_EQ(Form1->Left(), 0);
    EXPECT_EQ(Form1->Width(), 680);
    EXPECT_TRUE(Form1->Visible()) << "a zero height cannot break the window";
}

TEST_F(Geometry, AnUnreadableFileAtStartSkipsTheLaterSteps) {
    // A directory at the file's path exists but cannot be read as a file, so this is an error,
    // unlike a missing file, which gives the defaults.
    std::filesystem::create_directory(ini_path());
    start();
    ASSERT_EQ(errors.messages().size(), 1u);
    EXPECT_EQ(errors.messages()[0], "Unable to open file \"" + ini_path() + "\": Is a directory");
    // The width, the date and the month without marks are what the window has before its start
    // steps run, so the failed read must have ended them.
    EXPECT_EQ(Form1->Width(), 729) << "the layout's bounds";
    EXPECT_EQ(day_text(Form1->Calendar1->Date()), "2021-10-24");
    EXPECT_EQ(WindowProbe::mark_month(*Form1), 0);
}

TEST_F(Geometry, AFileThatCannotBeWrittenKeepsTheWindowOpenAndEveryCloseTriesAgain) {
    // A dangling link into a missing folder: nothing to read, and nowhere to create the file.
    std::filesystem::create_symlink(dir.file("missing/Zorvik.ini"), ini_path());
    start();
    EXPECT_TRUE(errors.texts.empty());
    close_main_window();
    close_main_window();
    ASSERT_EQ(errors.messages().size(), 2u);
    EXPECT_EQ(errors.messages()[0],
              "Unable to create file \"" + ini_path() + "\": No such file or directory");
    EXPECT_FALSE(Application.Terminated());
    EXPECT_TRUE(Form1->Visible());
    // Once the folder exists the same link can be written through, so the third close succeeds and
    // adds no message.
    std::filesystem::create_directory(dir.file("missing"));
    close_main_window();
    EXPECT_TRUE(Application.Terminated());
    EXPECT_EQ(errors.messages().size(), 2u);
}

TEST_F(Geometry, AnyStoredSizeOpensAsStoredWithTheCalendarAndListButtonWhereTheLayoutPutsThem) {
    // Most of these windows are too small for the layout. At 192 dpi the calendar alone is wider
    // than both stored widths.
    struct Case {
        int dpi, width, height;
    } cases[] = {{96, 300, 130}, {96, 200, 100}, {144, 300, 130}, {192, 200, 100}, {192, 460, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi, " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        // Written in the program's own form and key order, so that the file can be compared byte
        // for byte after the close.
        std::string stored = "[Form]\nTop=20\nLeft=10\nHeight=" + std::to_string(c.height) +
                             "\nWidth=" + std::to_string(c.width) + "\n";
        write_file(ini_path(), stored);
        set_screen_dpi(c.dpi);
        start();
        auto s = [&](int v) { return Form1->scaled(v); };
        // The window system applies the size some time after the request, so the real window is
        // polled until it matches. The stored size is compared unscaled.
        ASSERT_TRUE(wait_until([&] {
            GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(Form1->window()));
            int w = 0, h = 0;
            if (window) gdk_drawable_get_size(window, &w, &h);
            return w == c.width && h == c.height;
        })) << "the window is not the stored size";
        pump();
        EXPECT_EQ(Form1->Width(), c.width);
        EXPECT_EQ(Form1->Height(), c.height);

        // The calendar keeps its width and its minimum height, cut off by the window's edge.
        GdkRectangle calendar = bounds_in_window(Form1->Calendar1->widget());
        EXPECT_EQ(calendar.x, 0);
        EXPECT_EQ(calendar.y, 0);
        EXPECT_EQ(calendar.width, s(256));
        EXPECT_GE(calendar.height, s(120));
        // The buttons stay where the layout puts them; the list button keeps its distance from
        // the panel's right edge, over the other buttons if need be.
        GdkRectangle panel = bounds_in_window(Form1->Panel1->widget());
        GdkRectangle insert = bounds_in_window(Form1->InsertBtn->widget());
        GdkRectangle list = bounds_in_window(Form1->ListBtn->widget());
        EXPECT_EQ(insert.x, panel.x + s(32));
        EXPECT_EQ(list.x + list.width, panel.x + panel.width - s(12));
        EXPECT_EQ(list.y, panel.y + s(8));
        // The panel can end at the window's edge only if there is room beside the calendar. At 96
        // dpi the limit is 256 + 2 = 258: a width of 300 passes and 200 does not.
        if (c.width > s(256) + 2 * s(1)) {
            EXPECT_EQ(panel.x + panel.width, c.width - s(1)) << "the panel ends at the window's";
        }
        // The panel ends at 300 - 1 = 299 and the button 12 before that, at 287. A left edge of
        // 212 therefore means a button 75 wide.
        if (c.dpi == 96 && c.width == 300) {
            EXPECT_EQ(list.x, 212);
        }
        // The status bar spans the window along its bottom edge.
        GdkRectangle status = bounds_in_window(Form1->StatusBar1->widget());
        EXPECT_EQ(status.width, c.width);
        EXPECT_EQ(status.y + status.height, c.height);

        close_main_window();
        EXPECT_EQ(read_file(ini_path()), stored) << "the close writes back what it read";
        stop();
    }
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(Geometry, SizesBeyondWhatTheWindowSystemShowsAreBroughtWithinIt) {
    // The height lies above the upper limit of 32767 and the width below the lower limit of 1;
    // each is moved to the nearer limit without an error.
    write_file(ini_path(), "[Form]\nHeight=99999\nWidth=0\n");
    start();
    EXPECT_EQ(Form1->Height(), 32767);
    EXPECT_EQ(Form1->Width(), 1) << "the smallest width there is";
    EXPECT_TRUE(Form1->Visible());
    EXPECT_TRUE(errors.texts.empty());
}
