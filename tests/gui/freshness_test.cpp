// The diary changed under the running window (written by another program, a copy put over it, the
// file renamed, removed or replaced), the reads that must not hold the file while the window
// waits, and a day that the start could not read, which nothing may store over unread.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gdk/gdkkeysyms.h>

#include "app_fixture.h"
#include "diary_draft.h"
#include "engine_file.h"
#include "platform/date_time.h"
#include "unit4.h"

using namespace zorvik;
using namespace zorvik::test;
namespace fs = std::filesystem;

namespace {

const TDateTime dec16 = encode_date(2026, 12, 16);
const TDateTime dec18 = dec16 + 2;
const char* const changed_elsewhere =
    "この日の日記はほかで変更されていたため、読み込み直しました。";
const char* const typed_after_stored = "保存済みの日記の後に入力を続けて表示しています。";
const std::string locked = "SQLite3Connection1 : database is locked";

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes `bytes` over the file at `path` in place, as cp does: the same file, truncated and
// written again.
void write_in_place(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class Freshness : public AppFixture {
protected:
    std::string editor() const { return Form1->Memo1->Text(); }
    std::string status() const { return Form1->StatusBar1->SimpleText(); }
    // The status bar of unsaved text with `note`.
    static std::string unsaved_with(const std::string& note) { return "未登録　" + note; }
    void ctrl_s() { press_key(Form1->Memo1->widget(), GDK_s, GDK_CONTROL_MASK); }
    // The engine's own word: no transaction is open on the program's connection.
    bool no_transaction() const { return !program->in_transaction(); }
    void start() {
        program.emplace(db_path());
        AppFixture::start();
    }
    void TearDown() override {
        AppFixture::TearDown();
        program.reset();
    }
    std::optional<ProgramConnection> program;
    std::string integrity(const std::string& path) const {
        return Db(path).value("PRAGMA integrity_check");
    }
};

} // namespace

TEST_F(Freshness, NoActionLeavesATransactionOpenAndAnotherProgramCanWriteMeanwhile) {
    make_diary(db_path(), {{"2026-12-16", "one\n"}, {"2026-11-03", "november\n"}});
    start();
    EXPECT_TRUE(no_transaction()) << "after the start and today's load";
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"a click on a day", [] { show_and_click(dec16); }},
        {"a change",
         [] {
             user_types("more\n");
             click(*Form1->PostBtn);
         }},
        {"a day without an entry", [] { show_and_click(dec18); }},
        {"a register",
         [] {
             user_types("new\n");
             click(*Form1->InsertBtn);
         }},
        {"Ctrl+S",
         [this] {
             user_types("again\n");
             ctrl_s();
         }},
        {"a delete", [] { click(*Form1->DelBtn); }},
        {"another month's marks and day", [] { show_and_click(encode_date(2026, 11, 3)); }},
        {"a listing", [] { with_listing_window([] { click(*Form2->MakeBtn); }); }},
        {"the history window",
         [] {
             bool was_open = false;
             DialogAnswer window(GTK_TYPE_WINDOW, "履歴", [&](GtkWindow*) {
                 if (!Form4 || !Form4->Visible() || Form4->ReadingBackups()) return false;
                 // What the open window has read of the diary holds nothing of it either.
                 was_open = true;
                 EXPECT_NO_THROW(Db(Form1->Store->Path()).exec("BEGIN IMMEDIATE; COMMIT"));
                 Form4->Hide();
                 return true;
             });
             press_key(Form1->Memo1->widget(), GDK_h, GDK_CONTROL_MASK);
             EXPECT_TRUE(was_open);
         }},
    };
    for (const Step& step : steps) {
        step.act();
        pump();
        EXPECT_TRUE(no_transaction()) << step.what;
        // Another program's write goes through at once: nothing of this one's holds the file.
        EXPECT_NO_THROW(
            Db(db_path()).exec("INSERT INTO MyDb(date, diary) VALUES('2000-01-01', 'x')"))
            << step.what;
    }
    EXPECT_TRUE(errors.texts.empty()) << errors.texts[0];

    // A read that fails ends its transaction too.
    Db holder(db_path());
    holder.exec("BEGIN EXCLUSIVE");
    click_calendar_day(encode_date(2026, 11, 4));
    EXPECT_EQ(errors.messages(), std::vector<std::string>{locked});
    EXPECT_TRUE(no_transaction()) << "after a failed read";
    holder.exec("COMMIT");
}

TEST_F(Freshness, ADiaryChangedFromOutsideBetweenALoadAndAChangeIsReadAgainAndNothingIsWritten) {
    struct Case {
        const char* what;
        std::function<void()> change;
        // What the day holds at the diary's path afterwards, and what the editor shows.
        std::vector<std::string> rows;
        std::string editor;
        std::vector<int> marks;
        // The file that was at the path, when it is another.
        bool old_file_apart = true;
    };
    const std::vector<Case> cases = {
        {"written by another program",
         [this] {
             Db(db_path()).exec(
                 "UPDATE MyDb SET diary = 'theirs' || char(10) WHERE date = '2026-12-16'");
         },
         {"theirs\n"},
         "theirs\n\none\ntyped\n",
         {16, 17},
         false},
        {"renamed",
         [this] { fs::rename(db_path(), dir.file("moved.db")); },
         {},
         "one\ntyped\n",
         {}},
        {"removed", [this] { fs::remove(db_path()); }, {}, "one\ntyped\n", {}},
        {"replaced by another diary",
         [this] {
             make_diary(dir.file("other.db"), {{"2026-12-16", "new\n"}});
             fs::rename(dir.file("other.db"), db_path());
         },
         {"new\n"},
         "new\n\none\ntyped\n",
         {16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        make_diary(db_path(), {{"2026-12-16", "one\n"}, {"2026-12-17", "two\n"}});
        // What the renamed file holds, read through a link that stays when the name goes.
        fs::create_hard_link(db_path(), dir.file("old.db"));
        start();
        show_and_click(dec16);
        user_types("typed\n");

        c.change();
        click(*Form1->PostBtn);
        EXPECT_EQ(diaries("2026-12-16"), c.rows) << "nothing written from the old view";
        if (c.old_file_apart) {
            EXPECT_EQ(Db(dir.file("old.db")).column("SELECT diary FROM MyDb ORDER BY ID"),
                      (std::vector<std::string>{"one\n", "two\n"}))
                << "nothing written into the file that was at the path";
        }
        EXPECT_EQ(editor(), c.editor);
        EXPECT_TRUE(Form1->Unsaved());
        EXPECT_EQ(status(), unsaved_with(changed_elsewhere));
        EXPECT_EQ(shown_marks(), c.marks);
        EXPECT_EQ(integrity(db_path()), "ok");
        EXPECT_TRUE(no_transaction());

        // The user has now seen the day as it is: the next store goes into the file at the path.
        ctrl_s();
        EXPECT_EQ(diaries("2026-12-16"), std::vector<std::string>{c.editor});
        EXPECT_FALSE(Form1->Unsaved());
        EXPECT_EQ(integrity(db_path()), "ok");
        EXPECT_TRUE(errors.texts.empty()) << errors.texts[0];
        stop();
    }
}

TEST_F(Freshness, ADiaryReplacedByACopyOfItselfTakesTheChangeInTheNewFile) {
    make_diary(db_path(), {{"2026-12-16", "one\n"}});
    fs::create_hard_link(db_path(), dir.file("old.db"));
    start();
    show_and_click(dec16);
    user_types("typed\n");
    fs::copy_file(db_path(), dir.file("copy.db"));
    fs::rename(dir.file("copy.db"), db_path());
    click(*Form1->PostBtn);
    // The day is as the editor was read from: the change goes on, into the file now there.
    EXPECT_EQ(diaries("2026-12-16"), std::vector<std::string>{"one\ntyped\n"});
    EXPECT_EQ(Db(dir.file("old.db")).value("SELECT diary FROM MyDb"), "one\n");
    EXPECT_EQ(status(), "変更しました。");
    EXPECT_TRUE(errors.texts.empty()) << errors.texts[0];
}

TEST_F(Freshness, ACopyPutOverTheDiaryInPlaceIsReadAfreshThoughItsHeaderMatchesTheCachedOne) {
    make_diary(db_path(), {{"2026-12-16", "one\n"}, {"2026-12-17", "two\n"}});
    // A copy of the file as it is now, which another program then changes once: its header
    // counts one change more than the diary's.
    write_file(dir.file("copy.db"), bytes_of(db_path()));
    Db(dir.file("copy.db"))
        .exec("UPDATE MyDb SET diary = 'two, restored' || char(10) WHERE date = '2026-12-17'");
    start();
    show_and_click(dec16);
    user_types("mine\n");
    click(*Form1->PostBtn);
    ASSERT_EQ(diaries("2026-12-16"), std::vector<std::string>{"one\nmine\n"});
    std::string copy = bytes_of(dir.file("copy.db"));
    std::string diary = bytes_of(db_path());
    // The program's one change has counted the diary's header to the copy's: the engine's own
    // check of the file compares these 16 bytes, which here do not tell the files apart.
    ASSERT_EQ(copy.substr(24, 16), diary.substr(24, 16));

    write_in_place(db_path(), copy);
    user_types("more\n");
    ctrl_s();
    EXPECT_EQ(integrity(db_path()), "ok");
    Db db(db_path());
    EXPECT_EQ(db.column("SELECT date || ':' || diary FROM MyDb ORDER BY ID"),
              (std::vector<std::string>{"2026-12-16:one\n", "2026-12-17:two, restored\n"}))
        << "every row of the copy intact";
    EXPECT_EQ(editor(), "one\n\none\nmine\nmore\n");
    EXPECT_EQ(status(), unsaved_with(changed_elsewhere));
    EXPECT_TRUE(errors.texts.empty()) << errors.texts[0];
}

TEST_F(Freshness, ADayTheStartCouldNotReadIsReadBeforeAnythingIsStoredOverIt) {
    const std::string today = day_text(now());
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> rows;
        // After the first Ctrl+S: the rows, the editor and the note; the second stores.
        std::vector<std::string> after_first;
        std::string editor;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"an entry: shown before the typed text, and nothing stored",
         {{today, "stored\n"}},
         {"stored\n"},
         "stored\n\ntyped\n",
         "未登録　" + std::string(typed_after_stored)},
        {"no entry: the typed text is registered", {}, {"typed\n"}, "typed\n", "登録しました。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        make_diary(db_path(), c.rows);
        // Another program holds the diary while the window starts.
        auto holder = std::make_unique<Db>(db_path());
        holder->exec("BEGIN EXCLUSIVE");
        start();
        EXPECT_EQ(errors.messages(), std::vector<std::string>{locked})
            << "the marks' failure is told, and the day's, the same, is not told again";
        holder.reset();

        user_types("typed\n");
        ctrl_s();
        EXPECT_EQ(diaries(today), c.after_first);
        EXPECT_EQ(editor(), c.editor);
        EXPECT_EQ(status(), c.note);
        ctrl_s();
        EXPECT_EQ(diaries(today), std::vector<std::string>{c.editor});
        EXPECT_FALSE(Form1->Unsaved());
        errors.texts.clear();
        stop();
    }
}

TEST_F(Freshness, ARestoredDraftWhoseDayCouldNotBeReadIsComparedNotJoined) {
    struct Case {
        const char* what;
        std::string draft;
        bool unsaved;
    };
    const std::vector<Case> cases = {
        {"equal to the entry: saved", "stored\n", false},
        {"different: kept as it is, unsaved", "drafted\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        make_diary(db_path(), {{"2026-12-16", "stored\n"}});
        std::ofstream(dir.file(draft_file_name), std::ios::binary)
            << draft_bytes("2026-12-16", c.draft);
        // The draft is put back at the window's creation; its day is read after the first
        // paint, which finds the diary held by another program.
        configure_application();
        ASSERT_EQ(claim_diary_folder(), StartClaim::Own);
        ASSERT_TRUE(create_windows(nullptr));
        auto holder = std::make_unique<Db>(db_path());
        holder->exec("BEGIN EXCLUSIVE");
        Form1->Show();
        ASSERT_TRUE(wait_until([&] { return !errors.texts.empty(); }));
        pump();
        EXPECT_EQ(errors.messages(), std::vector<std::string>{locked});
        holder.reset();
        EXPECT_EQ(editor(), c.draft);

        // The next action reads the day first and weighs the draft against it.
        click(*Form1->InsertBtn);
        EXPECT_EQ(editor(), c.draft) << "never joined to the stored text";
        EXPECT_EQ(Form1->Unsaved(), c.unsaved);
        EXPECT_EQ(diaries("2026-12-16"), std::vector<std::string>{"stored\n"});
        EXPECT_EQ(errors.messages(), std::vector<std::string>{locked});
        errors.texts.clear();
        stop();
    }
}
