// A write that comes while the index of the day column is built waits for the build, and says so
// in the status bar for as long as it waits: the note is on the screen while the write has not
// yet stored anything, and the write stores once the build has ended.
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "app_fixture.h"
#include "platform/date_time.h"

// After the test framework and the program's headers, which X11's None and Bool macros break.
#include <gdk/gdkx.h>
#include <xcb/xcb.h>

using namespace zorvik;
using namespace zorvik::test;
using namespace std::chrono_literals;

namespace {

// Holds the index's build where its connection opens the diary, on the build's own thread, until
// the test lets it go: for as long as the test needs, as no diary is slow enough to promise. The
// program's own connection opens on the main thread and passes. It sits in front of the engine's
// default file system, whose own methods serve everything else.
class BuildHold {
public:
    static BuildHold& instance() {
        static BuildHold hold;
        return hold;
    }
    // Holds the next build from now on; the calling thread is the program's.
    void arm() {
        std::lock_guard lock(mutex_);
        main_ = std::this_thread::get_id();
        armed_ = true;
        held_ = false;
    }
    void let_go() {
        {
            std::lock_guard lock(mutex_);
            armed_ = false;
        }
        changed_.notify_all();
    }
    bool held() {
        std::lock_guard lock(mutex_);
        return held_;
    }

private:
    BuildHold() {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "zorvik-test-build-hold";
        vfs_.xOpen = open;
        sqlite3_vfs_register(&vfs_, 1);
    }

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
        BuildHold& hold = instance();
        if ((flags & SQLITE_OPEN_MAIN_DB) && name && std::strstr(name, "/Vekta.db")) {
            std::unique_lock lock(hold.mutex_);
            if (hold.armed_ && std::this_thread::get_id() != hold.main_) {
                hold.held_ = true;
                hold.changed_.wait(lock, [&] { return !hold.armed_; });
            }
        }
        return hold.base_->xOpen(hold.base_, name, file, flags, out);
    }

    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_{};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread::id main_;
    bool armed_ = false;
    bool held_ = false;
};

// What a rectangle of a window shows on the screen, read through an X connection of the test's
// own, which any one thread may use while the program's thread is busy or waits.
class ScreenArea {
public:
    ScreenArea() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~ScreenArea() { xcb_disconnect(connection_); }
    ScreenArea(const ScreenArea&) = delete;
    ScreenArea& operator=(const ScreenArea&) = delete;

    std::string pixels(xcb_window_t window, GdkRectangle r) {
        xcb_get_image_cookie_t cookie =
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(r.x),
                          int16_t(r.y), uint16_t(r.width), uint16_t(r.height), ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(connection_, cookie, nullptr);
        if (!reply) return {};
        std::string bytes(reinterpret_cast<const char*>(xcb_get_image_data(reply)),
                          std::size_t(xcb_get_image_data_length(reply)));
        std::free(reply);
        return bytes;
    }

private:
    xcb_connection_t* connection_;
};

class IndexBuildWait : public AppFixture {
protected:
    void TearDown() override {
        // A build still held would hold the window's end, which waits for it.
        BuildHold::instance().let_go();
        AppFixture::TearDown();
    }
};

} // namespace

TEST_F(IndexBuildWait, AWriteDuringTheBuildShowsTheNoteWhileItWaitsAndThenStores) {
    make_diary(db_path(), {{"2021-10-23", "before\n"}});
    Db(db_path()).exec("DROP INDEX MyDbByDate");
    BuildHold& hold = BuildHold::instance();
    hold.arm();
    start();
    ASSERT_TRUE(wait_until([&] { return hold.held(); }, 60s)) << "no build after the first paint";
    ASSERT_TRUE(Form1->Store->IndexBuilding());
    show_and_click(oct24);
    const std::string text = "written while the index is built\n";
    user_types(text);

    xcb_window_t window =
        xcb_window_t(GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(Form1->window()))));
    GdkRectangle bar = bounds_in_window(Form1->StatusBar1->widget());
    ScreenArea screen;
    auto shown = [&] {
        pump();
        gdk_flush();
        return screen.pixels(window, bar);
    };
    // The note as the status bar draws it, in place of what it says now, and back.
    const std::string said = Form1->StatusBar1->SimpleText();
    ASSERT_NE(said, messages::building_index);
    const std::string before = shown();
    Form1->StatusBar1->SetSimpleText(messages::building_index);
    const std::string note = shown();
    Form1->StatusBar1->SetSimpleText(said);
    ASSERT_EQ(shown(), before);
    ASSERT_FALSE(note.empty());
    ASSERT_NE(note, before) << "the note must look unlike the status it replaces";

    // Looks at the screen while the press below waits, and lets the build go once the note is
    // there (or at a deadline that only a note never drawn reaches).
    bool note_seen = false;
    std::vector<std::string> rows_meanwhile;
    std::thread watcher([&] {
        ScreenArea own;
        auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (own.pixels(window, bar) == note) {
                note_seen = true;
                // Through the engine's own file system, past the hold.
                sqlite3* db = nullptr;
                sqlite3_open_v2(db_path().c_str(), &db, SQLITE_OPEN_READONLY, "unix");
                sqlite3_stmt* stmt = nullptr;
                sqlite3_prepare_v2(db, "SELECT diary FROM MyDb WHERE date = '2021-10-24'", -1,
                                   &stmt, nullptr);
                while (sqlite3_step(stmt) == SQLITE_ROW)
                    rows_meanwhile.emplace_back(
                        reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
                sqlite3_finalize(stmt);
                sqlite3_close(db);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        hold.let_go();
    });
    click(*Form1->InsertBtn);
    watcher.join();

    EXPECT_TRUE(note_seen) << "the status bar never showed \"" << messages::building_index
                           << "\" while the write waited";
    EXPECT_TRUE(rows_meanwhile.empty()) << "the write did not wait for the build";
    EXPECT_TRUE(errors.texts.empty()) << errors.texts.front();
    EXPECT_EQ(diaries("2021-10-24"), std::vector<std::string>{text});
    EXPECT_NE(Form1->StatusBar1->SimpleText(), messages::building_index) << "the wait has ended";
    EXPECT_FALSE(Form1->Store->IndexBuilding());
    ASSERT_TRUE(Form1->Store->IndexBuilt());
    EXPECT_EQ(Form1->Store->IndexBuilt()->outcome, IndexOutcome::Built);
    EXPECT_EQ(Db(db_path()).value("SELECT count(*) FROM sqlite_master WHERE name = 'MyDbByDate'"),
              "1");
}
