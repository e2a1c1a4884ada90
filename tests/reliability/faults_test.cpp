// A full store and a read-only folder under the diary, and the settings file and a listing
// file on a device that is always full.
#include <optional>

#include "engine_file.h"
#include "platform/date_time.h"
#include "platform/sqlite_api.h"
#include "private_mounts.h"
#include "rel_fixture.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

// Day arithmetic in the tests starts here: adding 1 moves one day on, so oct24 + 2 is stored as
// 2021-10-26.
const TDateTime oct24 = encode_date(2021, 10, 24);

// The folder comes from the base class, and a derived class's members are destroyed before its
// base's, so keep the mount a member here rather than moving it into a longer-lived place.
class Faults : public rel::WindowsTest {
protected:
    // Lists October 2021 and saves it from inside the callback, while the listing window is in
    // use. The dialog's answer is prepared before the click that needs it. The listing's text is
    // returned for comparison with the file; a failed save shows up in new_messages(), which the
    // caller has to read.
    std::string list_and_save(const std::string& path) {
        return listing("2021-10-01", "2021-10-31", [&] {
            answer_save_dialog(path);
            click(*Form2->SaveBtn);
        });
    }

    std::optional<rel::Mount> mount; // undone before the folder goes
};

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave the helper and the test would run on. Use it in the test body before anything is mounted.
#define REQUIRE_PRIVATE_MOUNTS()                                                                   \
    if (!rel::private_mounts()) GTEST_SKIP() << "needs root and a mount namespace of its own"

} // namespace

// Runs the same cycle with five amounts of free space: fill the store, fail to register a long
// text, compare the file with the model, make room and register again. Then change, delete, save a
// listing and close with no room, and finally repeat the change, the delete and the close with
// room.
TEST_F(Faults, AFullStoreFailsAWriteWholeWhereverTheSpaceRunsOut) {
    REQUIRE_PRIVATE_MOUNTS();
    mount.emplace(rel::Mount::small_store(dir.path().string(), 1024));
    make_diary(db_path(), {{"2021-10-24", "kept\n"}});
    test::ProgramConnection program(db_path());
    start();
    show_and_click(oct24);
    // What the diary must hold at any point: it gains a row after a successful register, stays as
    // it is through the failures, and loses its last row at the end.
    std::vector<rel::Row> model = rows();
    // The message tells the two failures apart: with the connection's name in front it counts as
    // the statement's, without it as the commit's.
    int statement_failures = 0, commit_failures = 0;
    // From no room at all to room for the journal but not for the grown file: the space runs
    // out while the statement writes its journal, or only when the commit writes the file.
    TDateTime day = oct24;
    for (long leave : {0L, 8192L, 16384L, 32768L, 65536L}) {
        SCOPED_TRACE(leave);
        // A day without an entry each time, since a day keeps one entry.
        show_and_click(++day);
        // Each line carries the length reached so far, so no two lines are alike and a lost or
        // moved piece would show. With 0 bytes left, "left 0\n" is 7 bytes, the first line ends in
        // 7 and is 29 bytes long, and the next ends in 36.
        std::string text = "left " + std::to_string(leave) + "\n";
        while (text.size() < 60000)
            text += "長い日記の一行 line " + std::to_string(text.size()) + "\n";
        // Filled after the day is shown and before the click, so that the register is what meets
        // the shortage. Even the largest amount, 65536 bytes, has to be too little for 60000 bytes
        // of text together with the journal.
        rel::fill_up(dir.path().string(), "filler", leave);
        type(text);
        click(*Form1->InsertBtn);
        auto messages = new_messages();
        // Must stop the test on a mismatch, since messages[0] is read next and an empty list has
        // no such element.
        ASSERT_EQ(messages.size(), 1u) << "60 kB cannot fit";
        if (messages[0] == "SQLite3Connection1 : database or disk is full")
            ++statement_failures;
        else if (messages[0] == "database or disk is full")
            ++commit_failures;
        else
            ADD_FAILURE() << messages[0];
        EXPECT_EQ(rel::integrity_check(db_path()), "ok");
        EXPECT_EQ(rows(), model) << "nothing of the failed write is stored";
        EXPECT_EQ(editor(), text) << "the text is still there to register again";
        // The engine ended the transaction itself, so nothing stays pending for a later commit.
        EXPECT_FALSE(program.in_transaction());

        // The second click sends the text still in the editor; nothing is typed again, so this
        // also proves that the failed attempt left the window ready for a retry.
        std::filesystem::remove(dir.file("filler"));
        click(*Form1->InsertBtn);
        EXPECT_TRUE(new_messages().empty());
        // The days go forward from round to round, 2021-10-25 to 2021-10-29, so appending keeps
        // the model in date order.
        model.push_back({day_text(day), text});
        EXPECT_EQ(rows(), model) << "registered again once there is room, exactly once";
    }
    // If either count stays at zero, the amounts in the loop no longer reach that kind of failure
    // and need adjusting, for instance after a change of the text's size.
    EXPECT_GT(statement_failures, 0);
    EXPECT_GT(commit_failures, 0);

    // With no byte free, changing and deleting fail too and change nothing.
    rel::fill_up(dir.path().string(), "filler");
    // The day shown is still the last round's, 2021-10-29, whose entry is the model's last row.
    type("changed\n");
    click(*Form1->PostBtn);
    EXPECT_EQ(new_messages(),
              std::vector<std::string>{"SQLite3Connection1 : database or disk is full"});
    click(*Form1->DelBtn);
    EXPECT_EQ(new_messages(),
              std::vector<std::string>{"SQLite3Connection1 : database or disk is full"});
    EXPECT_EQ(editor(), "changed\n") << "a failed delete leaves the editor";
    EXPECT_EQ(rows(), model);
    EXPECT_EQ(rel::integrity_check(db_path()), "ok");

    // A listing saved there keeps what fitted, and the settings cannot be written at close.
    std::string listing = list_and_save(dir.file("listing.txt"));
    EXPECT_EQ(new_messages(), std::vector<std::string>{"Stream write error"});
    std::string saved = read_file(dir.file("listing.txt"));
    // The file itself could be created, so the error comes from writing to it; the comparison of
    // the start also holds if nothing at all fitted.
    EXPECT_LT(saved.size(), listing.size());
    EXPECT_EQ(saved, listing.substr(0, saved.size())) << "what was written is the listing's start";
    std::filesystem::remove(dir.file("listing.txt"));
    rel::fill_up(dir.path().string(), "filler"); // the removed file gave back its room
    close_main_window();
    EXPECT_EQ(new_messages(), std::vector<std::string>{"Unable to create file \"" + ini_path() +
                                                       "\": No space left on device"});
    EXPECT_FALSE(Application.Terminated());
    EXPECT_TRUE(Form1->Visible());

    std::filesystem::remove(dir.file("filler"));
    // The editor still holds "changed\n" from the failed attempts, so the change now goes through,
    // and the delete then removes that same day, the model's last.
    click(*Form1->PostBtn);
    click(*Form1->DelBtn);
    EXPECT_TRUE(new_messages().empty());
    model.pop_back();
    EXPECT_EQ(rows(), model);
    close_main_window();
    EXPECT_TRUE(Application.Terminated());
    EXPECT_EQ(read_file(ini_path()).substr(0, 7), "[Form]\n");
}

// Here the disk has room and the engine itself refuses to grow the file, so no private mount is
// needed. A change and a register are both tried under the limit, and the register is repeated
// once it is lifted.
TEST_F(Faults, TheEnginesPageLimitFailsTheStatementAndStoresNothing) {
    make_diary(db_path(), {{"2021-10-24", "kept\n"}});
    test::ProgramConnection program(db_path());
    start();
    show_and_click(oct24);
    // The program's own connection may grow the file no further.
    program.exec("PRAGMA max_page_count = 2");
    // Long enough to need several new pages, so it cannot be fitted into space left in the
    // existing ones.
    std::string text;
    while (text.size() < 20000)
        text += "line " + std::to_string(text.size()) + "\n";
    type(text);
    click(*Form1->PostBtn);
    EXPECT_EQ(new_messages(),
              std::vector<std::string>{"SQLite3Connection1 : database or disk is full"});
    EXPECT_EQ(rows(), (std::vector<rel::Row>{{"2021-10-24", "kept\n"}}));
    show_and_click(oct24 + 1); // the unsaved text discarded
    type(text);
    click(*Form1->InsertBtn);
    EXPECT_EQ(new_messages(),
              std::vector<std::string>{"SQLite3Connection1 : database or disk is full"});
    EXPECT_EQ(rows(), (std::vector<rel::Row>{{"2021-10-24", "kept\n"}}));
    program.exec("PRAGMA max_page_count = 100000");
    click(*Form1->InsertBtn);
    EXPECT_TRUE(new_messages().empty());
    EXPECT_EQ(rows(), (std::vector<rel::Row>{{"2021-10-24", "kept\n"}, {"2021-10-25", text}}));
    EXPECT_EQ(rel::integrity_check(db_path()), "ok");
}

TEST_F(Faults, AReadOnlyFolderKeepsTheDiaryReadableAndEveryWriteReportsItself) {
    REQUIRE_PRIVATE_MOUNTS();
    make_diary(db_path(), {{"2021-10-24", "kept\n"}, {"2021-10-25", "second\n"}});
    const std::string original = read_file(db_path());
    // Mounted after the diary has been written and its bytes read, and before the program opens
    // it, so that the connection meets a read-only file from the start.
    mount.emplace(rel::Mount::read_only(dir.path().string()));
    start();
    EXPECT_TRUE(new_messages().empty()) << "the file opens for reading";
    Form1->Calendar1->SetDate(oct24);
    pump();
    EXPECT_EQ(WindowProbe::mark_count(*Form1), 2);
    show_and_click(oct24);
    EXPECT_EQ(editor(), "kept\n");
    type("typed\n");
    const std::string readonly = "SQLite3Connection1 : attempt to write a readonly database";
    for (TButton* button : {Form1->PostBtn.get(), Form1->DelBtn.get()}) {
        click(*button);
        EXPECT_EQ(new_messages(), std::vector<std::string>{readonly});
    }
    // "登録" on a day without an entry (the typed text discarded on the way).
    show_and_click(oct24 + 2);
    type("typed\n");
    click(*Form1->InsertBtn);
    EXPECT_EQ(new_messages(), std::vector<std::string>{readonly});
    EXPECT_EQ(editor(), "typed\n");
    // Listing needs no write, so the full text comes back although saving it fails. Each entry is
    // a heading with the weekday, the text and two blank lines.
    EXPECT_EQ(list_and_save(dir.file("listing.txt")),
              "**  2021-10-24 ( 日曜 ) **\nkept\n\n\n**  2021-10-25 ( 月曜 ) **\nsecond\n\n\n");
    // Unlike the settings file's message below, this one ends after the file name and gives no
    // reason.
    EXPECT_EQ(new_messages(), std::vector<std::string>{"Unable to create file \"" +
                                                       dir.file("listing.txt") + "\""});
    close_main_window();
    EXPECT_EQ(new_messages(), std::vector<std::string>{"Unable to create file \"" + ini_path() +
                                                       "\": Read-only file system"});
    EXPECT_TRUE(Form1->Visible());

    EXPECT_EQ(read_file(db_path()), original);

    // The connection stays read-only while the program runs, also once the folder is writable
    // again; the next start writes.
    mount->undo();
    // The window still shows 2021-10-26 with "typed\n", so this repeats the register that failed
    // before.
    click(*Form1->InsertBtn);
    EXPECT_EQ(new_messages(), std::vector<std::string>{readonly});
    close_main_window();
    EXPECT_TRUE(Application.Terminated());
    stop();
    start();
    show_and_click(oct24 + 2);
    type("typed\n");
    click(*Form1->InsertBtn);
    EXPECT_TRUE(new_messages().empty());
    EXPECT_EQ(rows(), (std::vector<rel::Row>{{"2021-10-24", "kept\n"},
                                             {"2021-10-25", "second\n"},
                                             {"2021-10-26", "typed\n"}}));
}

// With no file to open and none that can be created, reading fails as writing does: the start,
// showing a day, the three buttons and the listing give one message apiece.
TEST_F(Faults, AReadOnlyFolderWithoutADiaryReportsEveryActionAndCreatesNothing) {
    REQUIRE_PRIVATE_MOUNTS();
    mount.emplace(rel::Mount::read_only(dir.path().string()));
    start();
    const std::string cannot_open = "SQLite3Connection1 : unable to open database file";
    EXPECT_EQ(new_messages(), std::vector<std::string>{cannot_open});
    EXPECT_TRUE(Form1->Visible());
    show_and_click(oct24);
    EXPECT_EQ(new_messages(), std::vector<std::string>{cannot_open});
    type("typed\n");
    for (TButton* button : {Form1->InsertBtn.get(), Form1->PostBtn.get(), Form1->DelBtn.get()}) {
        click(*button);
        EXPECT_EQ(new_messages(), std::vector<std::string>{cannot_open});
    }
    list_and_save("");
    EXPECT_EQ(new_messages(), std::vector<std::string>{cannot_open});
    EXPECT_EQ(editor(), "typed\n");
    EXPECT_FALSE(std::filesystem::exists(db_path()));
}

// A diary that another program made without the index, on a folder that cannot be written: the
// build finds it read-only and nothing says so; the window reads as it does with the index, and
// the next start on a writable folder builds it.
TEST_F(Faults, AReadOnlyDiaryWithoutTheIndexWorksAsBeforeAndTheNextStartBuildsIt) {
    REQUIRE_PRIVATE_MOUNTS();
    make_diary(db_path(), {{"2021-10-24", "kept\n"}, {"2021-10-25", "second\n"}});
    // The temporary connection closes at the end of this statement, before the bytes are read for
    // the later comparison and before the folder becomes read-only.
    Db(db_path()).exec("DROP INDEX MyDbByDate");
    const std::string original = read_file(db_path());
    mount.emplace(rel::Mount::read_only(dir.path().string()));
    // Looks up Form1 at the time of the call, so the same check serves the windows of both starts.
    // The result is empty until the build has ended.
    auto build_ended = [] { return Form1->Store->IndexBuilt().has_value(); };
    start();
    // The build's end has to be waited for, and a time-out must end the test, because the next
    // check dereferences the result.
    ASSERT_TRUE(wait_until(build_ended, std::chrono::seconds(60)));
    EXPECT_EQ(Form1->Store->IndexBuilt()->outcome, IndexOutcome::NotWritable)
        << Form1->Store->IndexBuilt()->error;
    EXPECT_TRUE(new_messages().empty());
    Form1->Calendar1->SetDate(oct24);
    pump();
    EXPECT_EQ(WindowProbe::mark_count(*Form1), 2);
    show_and_click(oct24 + 1);
    EXPECT_EQ(editor(), "second\n");
    EXPECT_EQ(listing("2021-10-01", "2021-10-31"),
              "**  2021-10-24 ( 日曜 ) **\nkept\n\n\n**  2021-10-25 ( 月曜 ) **\nsecond\n\n\n");
    EXPECT_TRUE(new_messages().empty());
    EXPECT_TRUE(read_file(db_path()) == original) << "the read-only diary was written";

    // Undone before the close, since closing writes the settings file into this folder and a
    // failure there would keep the program running.
    mount->undo();
    close_main_window();
    ASSERT_TRUE(Application.Terminated());
    stop();
    start();
    ASSERT_TRUE(wait_until(build_ended, std::chrono::seconds(60)));
    EXPECT_EQ(Form1->Store->IndexBuilt()->outcome, IndexOutcome::Built)
        << Form1->Store->IndexBuilt()->error;
    EXPECT_EQ(Db(db_path()).value("SELECT count(*) FROM sqlite_master WHERE name = 'MyDbByDate'"),
              "1");
    show_and_click(oct24);
    EXPECT_EQ(editor(), "kept\n");
    EXPECT_TRUE(new_messages().empty());
    EXPECT_EQ(rel::integrity_check(db_path()), "ok");
}

TEST_F(Faults, TheSettingsFileOnAFullDeviceKeepsTheWindowOpenUntilItCanBeWritten) {
    // A write to /dev/full fails for lack of space, even for root, so this test needs neither a
    // mount nor a skip.
    std::filesystem::create_symlink("/dev/full", ini_path());
    start();
    EXPECT_TRUE(new_messages().empty()) << "a device reads as no settings";
    EXPECT_EQ(Form1->Width(), 680);
    // Twice, so that a failed close is shown to leave the window able to try again and report
    // again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        close_main_window();
        EXPECT_EQ(new_messages(), std::vector<std::string>{"Unable to create file \"" + ini_path() +
                                                           "\": No space left on device"});
        EXPECT_FALSE(Application.Terminated());
        EXPECT_TRUE(Form1->Visible());
    }
    show_and_click(oct24);
    type("still working\n");
    click(*Form1->InsertBtn);
    EXPECT_TRUE(new_messages().empty());
    // Removes the link and not the device behind it; the next close then creates an ordinary file
    // in its place.
    std::filesystem::remove(ini_path());
    close_main_window();
    EXPECT_TRUE(Application.Terminated());
    EXPECT_EQ(read_file(ini_path()), "[Form]\nTop=0\nLeft=0\nHeight=300\nWidth=680\n");
    EXPECT_EQ(rows(), (std::vector<rel::Row>{{"2021-10-24", "still working\n"}}));
}

TEST_F(Faults, AReadOnlyHistoryLetsEveryWriteThroughWithTheNote) {
    REQUIRE_PRIVATE_MOUNTS();
    make_diary(db_path(), {{"2021-10-24", "kept\n"}});
    // A first start makes the history file; from the second on it cannot be written.
    start();
    stop();
    const std::string history = dir.file("Vekta-history.db");
    const std::string original = read_file(history);
    // Covers the history file alone, so the diary beside it stays writable and its commits
    // succeed.
    mount.emplace(rel::Mount::read_only(history));
    start();
    show_and_click(oct24);
    // The change comes first, as the delete removes the entry. The complaint about the history
    // goes to standard error and the status bar, not to an error box, hence the capture around the
    // click.
    for (TButton* button : {Form1->PostBtn.get(), Form1->DelBtn.get()}) {
        type("changed\n");
        testing::internal::CaptureStderr();
        click(*button);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(new_messages().empty());
        EXPECT_EQ(Form1->StatusBar1->SimpleText(), "履歴を保存できませんでした。");
        EXPECT_NE(said.find("attempt to write a readonly database"), std::string::npos) << said;
    }
    // The entry is gone, so the delete was committed although its history could not be kept.
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(read_file(history), original);
}
