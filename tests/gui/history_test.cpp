// The history window: what a change and a delete leave in the history, the versions listed for
// a day (the stored text, the history, the daily copies), a version put back into the editor
// and taken back with Ctrl+Z, and writes that go through when the history cannot be kept.
#include <filesystem>

#include <gdk/gdkkeysyms.h>

#include "app_fixture.h"
#include "application_probe.h"
#include "engine_file.h"
#include "platform/c_ptr.h"
#include "platform/date_time.h"
#include "unit4.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

namespace fs = std::filesystem;

class History : public AppFixture {
protected:
    std::string today = day_text(now());

    void start_with(const std::vector<std::pair<std::string, std::string>>& rows) {
        make_diary(db_path(), rows);
        start();
        ASSERT_TRUE(wait_until([] { return !WindowProbe::load_pending(*Form1); }));
    }
    void edit(const std::string& text) {
        // As typed: an edit of the editor, which the program did not make.
        Form1->Memo1->SetText("");
        GtkTextBuffer* buffer = Form1->Memo1->buffer();
        gtk_text_buffer_insert_at_cursor(buffer, text.data(), int(text.size()));
        pump();
    }
    void press(TButton& button) {
        gtk_button_clicked(GTK_BUTTON(button.widget()));
        pump();
    }
    // Runs `body` while the history window is open by Ctrl+H, once the copies have been read;
    // closes the window afterwards unless `body` did.
    void with_window(
        const std::function<void()>& body, const std::function<void()>& open = [] {
            press_key(Form1->Memo1->widget(), GDK_h, GDK_CONTROL_MASK);
        }) {
        DialogAnswer window(GTK_TYPE_WINDOW, "履歴", [&](GtkWindow*) {
            if (!Form4 || !Form4->Visible() || Form4->ReadingBackups()) return false;
            body();
            if (Form4->Visible()) Form4->Hide();
            return true;
        });
        open();
        EXPECT_TRUE(window.answered());
        ASSERT_NE(Form4, nullptr);
        EXPECT_FALSE(Form4->Visible());
    }
    static std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (int i = 0; i < Form4->ListView1->Count(); ++i)
            out.push_back(Form4->ListView1->Cell(i, 0) + " | " + Form4->ListView1->Cell(i, 1) +
                          " | " + Form4->ListView1->Cell(i, 2));
        return out;
    }
    std::string status() const { return Form1->StatusBar1->SimpleText(); }
    // The icons that a window manager reads of `window` (_NET_WM_ICON: the width, the height
    // and the pixels of each), as "16x16".
    static std::vector<std::string> icon_sizes(GtkWindow* window) {
        GdkAtom type;
        gint format = 0, length = 0;
        guchar* data = nullptr;
        std::vector<std::string> sizes;
        if (!gdk_property_get(gtk_widget_get_window(GTK_WIDGET(window)),
                              gdk_atom_intern("_NET_WM_ICON", FALSE), GDK_NONE, 0, G_MAXLONG, FALSE,
                              &type, &format, &length, &data))
            return sizes;
        CPtr<guchar, g_free> owner(data);
        // Items of 32 bits come as longs.
        const long* items = reinterpret_cast<const long*>(data);
        std::size_t count = std::size_t(length) / sizeof(long);
        for (std::size_t i = 0; i + 2 <= count; i += 2 + std::size_t(items[i] * items[i + 1]))
            sizes.push_back(std::to_string(items[i]) + "x" + std::to_string(items[i + 1]));
        return sizes;
    }
    void make_copy(const std::string& date,
                   const std::vector<std::pair<std::string, std::string>>& rows) {
        fs::create_directories(dir.path() / "backups");
        make_diary(dir.file("backups/Vekta-" + date + ".db"), rows);
    }
    std::vector<std::string> kept() {
        Db history(dir.file("Vekta-history.db"));
        return history.column("SELECT action || ':' || diary FROM Versions ORDER BY ID");
    }
};

std::string days_ago(int days) {
    return day_text(now() - days);
}

} // namespace

TEST_F(History, ListsTheStoredTextTheHistoryAndTheCopiesNewestFirst) {
    make_copy(days_ago(1), {{today, "in a copy\n"}});
    make_copy(days_ago(2), {{today, "first\n"}});     // the history has it
    make_copy(days_ago(3), {{today, "in a copy\n"}}); // a newer copy has it
    make_copy(days_ago(4), {{days_ago(9), "other day\n"}});
    write_file(dir.file("backups/Vekta-" + days_ago(5) + ".db"), std::string(4096, 'x'));
    start_with({{today, "first\n"}});
    // As they are once the main window has been drawn.
    ApplicationProbe::hand_icons(Application);

    edit("second\n");
    press(*Form1->PostBtn);
    edit("third\n");
    press(*Form1->PostBtn);
    EXPECT_EQ(kept(), (std::vector<std::string>{"変更:first\n", "変更:second\n"}));

    with_window([&] {
        EXPECT_STREQ(gtk_window_get_title(Form4->window()), "履歴");
        EXPECT_TRUE(gtk_window_get_modal(Form4->window()));
        EXPECT_EQ(gtk_window_get_transient_for(Form4->window()), Form1->window());
        EXPECT_EQ(icon_sizes(Form4->window()),
                  (std::vector<std::string>{"16x16", "32x32", "48x48", "64x64", "72x72", "96x96",
                                            "128x128", "256x256"}));
        EXPECT_EQ(Form4->Label1->Caption(), today + " の履歴");
        auto rows = listed();
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0], " | 現在 | third");
        EXPECT_TRUE(rows[1].starts_with(today + " ")) << rows[1];
        EXPECT_TRUE(rows[1].ends_with(" | 変更 | second")) << rows[1];
        EXPECT_TRUE(rows[2].ends_with(" | 変更 | first")) << rows[2];
        EXPECT_EQ(rows[3], days_ago(1) + " | バックアップ | in a copy");
        EXPECT_EQ(Form4->StatusBar1->SimpleText(),
                  "読めないバックアップがあります: Vekta-" + days_ago(5) + ".db");
        // The newest version is selected and shown whole.
        EXPECT_EQ(Form4->Memo1->Text(), "third\n");
    });

    press(*Form1->DelBtn);
    EXPECT_EQ(kept().back(), "削除:third\n");
    with_window([&] {
        auto rows = listed();
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_TRUE(rows[0].ends_with(" | 削除 | third")) << rows[0];
    });
}

TEST_F(History, AVersionGoesBackIntoTheEditorAsOneUndoStepAndStoresAsUsual) {
    start_with({{today, "the old text\nwith two lines\n"}});
    edit("a slip\n");
    press(*Form1->PostBtn);
    press(*Form1->DelBtn);
    ASSERT_EQ(Form1->Memo1->Text(), "");

    with_window([&] {
        ASSERT_EQ(listed().size(), 2u);
        Form4->ListView1->SetItemIndex(1);
        pump();
        EXPECT_EQ(Form4->Memo1->Text(), "the old text\nwith two lines\n");
        EXPECT_TRUE(gtk_widget_get_sensitive(Form4->RestoreBtn->widget()));
        gtk_button_clicked(GTK_BUTTON(Form4->RestoreBtn->widget()));
        EXPECT_FALSE(Form4->Visible());
    });
    EXPECT_EQ(Form1->Memo1->Text(), "the old text\nwith two lines\n");
    EXPECT_TRUE(Form1->Unsaved());
    EXPECT_EQ(status(), "未登録\u3000履歴から戻しました。");

    // Ctrl+Z takes it back, Ctrl+Shift+Z brings it again.
    press_key(Form1->Memo1->widget(), GDK_z, GDK_CONTROL_MASK);
    EXPECT_EQ(Form1->Memo1->Text(), "");
    press_key(Form1->Memo1->widget(), GDK_z, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    EXPECT_EQ(Form1->Memo1->Text(), "the old text\nwith two lines\n");

    press(*Form1->InsertBtn);
    Db diary(db_path());
    EXPECT_EQ(diary.column("SELECT diary FROM MyDb"),
              (std::vector<std::string>{"the old text\nwith two lines\n"}));
    EXPECT_FALSE(Form1->Unsaved());
}

TEST_F(History, ADayWithNothingSaysSoAndEscapeAndTheCloseButtonClose) {
    start_with({});
    with_window([&] {
        EXPECT_TRUE(listed().empty());
        EXPECT_EQ(Form4->StatusBar1->SimpleText(), "この日の履歴はありません。");
        EXPECT_FALSE(gtk_widget_get_sensitive(Form4->RestoreBtn->widget()));
        press_key(GTK_WIDGET(Form4->window()), GDK_Escape);
        EXPECT_FALSE(Form4->Visible());
    });
    with_window([&] {
        gtk_button_clicked(GTK_BUTTON(Form4->CloseBtn->widget()));
        EXPECT_FALSE(Form4->Visible());
    });
    EXPECT_EQ(Form1->Memo1->Text(), "");
    EXPECT_FALSE(Form1->Unsaved());
}

TEST_F(History, TheEditorsMenuOpensTheWindowForTheDayTheEditorHolds) {
    start_with({{today, "x\n"}});
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    g_signal_emit_by_name(Form1->Memo1->widget(), "populate-popup", menu);
    GtkWidget* item = nullptr;
    GListPtr children(gtk_container_get_children(GTK_CONTAINER(menu)));
    for (GList* c = children.get(); c; c = c->next)
        if (GTK_IS_MENU_ITEM(c->data) && !GTK_IS_SEPARATOR_MENU_ITEM(c->data) &&
            std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(c->data))) == "履歴...")
            item = GTK_WIDGET(c->data);
    ASSERT_NE(item, nullptr);
    with_window([] { EXPECT_EQ(Form4->Label1->Caption(), day_text(now()) + " の履歴"); },
                [&] { gtk_menu_item_activate(GTK_MENU_ITEM(item)); });
    gtk_widget_destroy(menu);
    g_object_unref(menu);
}

class HistoryNotKept : public History {
protected:
    // A change and a delete of texts that the history cannot take: both go through, each with
    // the note and one line on standard error.
    void check_writes() {
        // Larger than a page, so that a full history cannot take it; in short lines, which the
        // text area lays out quickly.
        std::string big_a, big_b;
        for (int i = 0; i < 150; ++i) {
            big_a += std::string(59, 'a') + "\n";
            big_b += std::string(59, 'b') + "\n";
        }
        if (before_start) before_start();
        start_with({{today, big_a}});
        if (after_start) after_start();
        edit(big_b);
        testing::internal::CaptureStderr();
        press(*Form1->PostBtn);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(errors.messages().empty());
        EXPECT_EQ(status(), "履歴を保存できませんでした。");
        EXPECT_NE(said.find("history"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        Db diary(db_path());
        EXPECT_EQ(diary.column("SELECT diary FROM MyDb"), (std::vector<std::string>{big_b}));

        testing::internal::CaptureStderr();
        press(*Form1->DelBtn);
        said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(errors.messages().empty());
        EXPECT_EQ(status(), "履歴を保存できませんでした。");
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_TRUE(diary.column("SELECT diary FROM MyDb").empty());
    }
    std::function<void()> before_start, after_start;
};

TEST_F(HistoryNotKept, AFolderInItsPlace) {
    fs::create_directory(dir.file("Vekta-history.db"));
    check_writes();
}

TEST_F(HistoryNotKept, ADamagedFile) {
    write_file(dir.file("Vekta-history.db"), std::string(8192, 'z'));
    check_writes();
}

TEST_F(HistoryNotKept, AFullFile) {
    std::optional<ProgramConnection> program;
    before_start = [&] { program.emplace(db_path()); };
    // The engine's page limit: the history cannot grow by a page.
    after_start = [&] { program->exec("PRAGMA history.max_page_count = 1"); };
    check_writes();
}
