// The draft of unsaved text beside the diary, through the window: put back at the next start,
// set aside when it cannot be read, written when the display goes and at the end of the run on
// a signal. When it is written and removed is tested without a display in
// tests/core/day_draft_test.cpp.
#include <csignal>
#include <filesystem>

#include "app_fixture.h"
#include "diary_draft.h"
#include "diary_store.h"
#include "platform/date_time.h"
#include "startup.h"

using namespace zorvik;
using namespace zorvik::test;
namespace fs = std::filesystem;

namespace {

class DraftTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        make_diary(db_path(), {{"2021-10-25", "stored\n"}});
    }
    std::string draft_path() const { return dir.file("Vekta-draft.txt"); }
    bool draft_there() const { return fs::exists(draft_path()); }
    // The draft's day line and text, as the next start reads them.
    std::string draft() const {
        if (!draft_there()) return "<none>";
        std::optional<Draft> read = read_draft(read_file(draft_path()));
        return read ? draft_body(read->day, read->text) : "<unreadable>";
    }
    // Typed as the user types: one user action at the cursor.
    void type(const std::string& text) {
        GtkTextBuffer* b = Form1->Memo1->buffer();
        gtk_text_buffer_begin_user_action(b);
        gtk_text_buffer_insert_interactive_at_cursor(b, text.data(), int(text.size()), TRUE);
        gtk_text_buffer_end_user_action(b);
        pump();
    }
    // The draft's writes are a thread's: wait for them with a deadline.
    bool draft_becomes(const std::string& bytes) {
        return wait_until(
            [&] {
                WindowProbe::draft(*Form1)->Flush();
                return draft() == bytes;
            },
            std::chrono::seconds(3));
    }
    bool draft_goes() {
        return wait_until(
            [&] {
                WindowProbe::draft(*Form1)->Flush();
                return !draft_there();
            },
            std::chrono::seconds(3));
    }
};

TEST_F(DraftTest, WhenTheDisplayGoesTheDraftIsWrittenAtOnceFromMemory) {
    start();
    show_and_click(oct24);
    type("just typed");
    // What the lost display's handler runs, long before the next write would come.
    Application.OnDisplayLost();
    EXPECT_EQ(draft(), "2021-10-24\njust typed");
    click(*Form1->InsertBtn);
    ASSERT_TRUE(draft_goes());
    Application.OnDisplayLost();
    EXPECT_FALSE(draft_there()) << "saved text leaves no draft";
}

TEST_F(DraftTest, StartUpPutsTheDraftBackOnItsDayBeforeTheFirstPaint) {
    write_file(draft_path(), "2021-10-25\nstored\nand more typed\n");
    write_file(draft_path() + ".tmp", "2021-10-25\nhalf a wri");
    ASSERT_TRUE(create_windows());
    // Before the window is shown, let alone painted; the day's lookup, which tells whether the
    // draft is the day's stored text, waits for the first paint.
    EXPECT_EQ(calendar_day(), "2021-10-25");
    EXPECT_EQ(Form1->Memo1->Text(), "stored\nand more typed\n");
    EXPECT_EQ(WindowProbe::day_loads(*Form1), 0);
    Form1->Show();
    pump();
    EXPECT_EQ(WindowProbe::day_loads(*Form1), 1);
    EXPECT_FALSE(WindowProbe::load_pending(*Form1));
    EXPECT_EQ(calendar_day(), "2021-10-25");
    EXPECT_EQ(Form1->Memo1->Text(), "stored\nand more typed\n");
    EXPECT_TRUE(Form1->Unsaved());
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "未登録\u3000前回終了時の入力を戻しました。");
    EXPECT_FALSE(Form1->Memo1->undo().CanUndo()) << "the undo history starts with the draft";
    EXPECT_FALSE(fs::exists(draft_path() + ".tmp"));
    EXPECT_EQ(draft(), "2021-10-25\nstored\nand more typed\n");
    EXPECT_EQ(diaries("2021-10-25"), std::vector<std::string>{"stored\n"});
    // Guarded as text typed in this run, and stored by the buttons.
    boxes.answers = {false};
    click_calendar_day(oct24);
    EXPECT_EQ(boxes.questions.size(), 1u);
    EXPECT_NE(boxes.questions[0].secondary.find("2021-10-25"), std::string::npos);
    EXPECT_EQ(calendar_day(), "2021-10-25");
    click(*Form1->PostBtn);
    EXPECT_EQ(diaries("2021-10-25"), std::vector<std::string>{"stored\nand more typed\n"});
    EXPECT_TRUE(draft_goes());
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(DraftTest, ADraftThatCannotBeReadIsSetAsideAndStartUpGoesOn) {
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "no day line");
        if (folder)
            fs::create_directory(draft_path());
        else
            write_file(draft_path(), "no day line");
        testing::internal::CaptureStderr();
        start();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("Vekta-draft.txt.unreadable"), std::string::npos) << said;
        EXPECT_TRUE(fs::exists(draft_path() + ".unreadable"));
        EXPECT_EQ(calendar_day(), day_text(now()));
        EXPECT_FALSE(Form1->Unsaved());
        // Drafts are written again in this run.
        show_and_click(oct24);
        type("x");
        EXPECT_TRUE(draft_becomes("2021-10-24\nx"));
        boxes.answers = {true};
        stop();
        fs::remove(draft_path());
        fs::remove_all(draft_path() + ".unreadable");
    }
}

// SIGTERM, SIGHUP and SIGINT: the process's end is recorded instead of happening.
class SignalEnd : public DraftTest {
protected:
    void SetUp() override {
        DraftTest::SetUp();
        Application.exit_process = [this](int status) {
            statuses.push_back(status);
            if (on_exit) on_exit();
        };
    }
    void TearDown() override {
        Application.EndOnSignals(nullptr);
        Application.exit_process = nullptr;
        DraftTest::TearDown();
    }
    std::vector<int> statuses;
    std::function<void()> on_exit;
};

TEST_F(SignalEnd, EachSignalEndsTheRunAsACloseDoesWithoutTheQuestion) {
    for (int signum : {SIGTERM, SIGHUP, SIGINT}) {
        for (bool unsaved : {true, false}) {
            SCOPED_TRACE(std::string(strsignal(signum)) + (unsaved ? ", unsaved" : ", saved"));
            start();
            end_on_signals();
            show_and_click(oct24);
            if (unsaved) type("typed");
            raise(signum);
            ASSERT_TRUE(wait_until([&] { return !statuses.empty(); }));
            EXPECT_EQ(statuses, std::vector<int>{0});
            EXPECT_TRUE(boxes.questions.empty());
            EXPECT_EQ(draft(), unsaved ? "2021-10-24\ntyped" : "<none>");
            EXPECT_NE(read_file(ini_path()).find("[Form]\nTop="), std::string::npos);
            EXPECT_FALSE(Form1->Store->Connected());
            EXPECT_TRUE(diaries("2021-10-24").empty());
            stop();
            statuses.clear();
            fs::remove(draft_path());
            fs::remove(ini_path());
        }
    }
}

TEST_F(SignalEnd, ASignalEndsTheRunWhileAModalWindowIsOpenAndASettingsFailureIsOnlyTold) {
    start();
    end_on_signals();
    show_and_click(oct24);
    type("typed");
    // The settings cannot be written: a folder stands in the file's place.
    fs::create_directory(ini_path());
    // The process would end here; the test closes the modal window in its place.
    on_exit = [] { Form2->Hide(); };
    MainLoopSource signal_once;
    signal_once.Timeout(std::chrono::milliseconds(20), [] {
        if (!Form2->Visible()) return true;
        raise(SIGTERM);
        return false;
    });
    testing::internal::CaptureStderr();
    click(*Form1->ListBtn);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(statuses, std::vector<int>{0});
    EXPECT_EQ(draft(), "2021-10-24\ntyped");
    EXPECT_NE(said.find("Zorvik.ini"), std::string::npos) << said;
    EXPECT_TRUE(errors.texts.empty()) << "no box";
    EXPECT_TRUE(boxes.questions.empty());
}

TEST_F(SignalEnd, ASignalAbandonsTheDaysCopyUnderWayAndLeavesNoTemporaryFile) {
    // Thirty-two entries of 1 MB: a copy of many steps.
    Db(db_path()).exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 32) "
        "INSERT INTO MyDb(date, diary) SELECT date('2020-01-01', '+' || i || "
        "' days'), hex(randomblob(500000)) FROM n");
    const std::string folder = dir.file("backups");
    auto names_in_folder = [&] {
        std::vector<std::string> names;
        if (fs::is_directory(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                names.push_back(entry.path().filename());
        return names;
    };
    backup = std::make_unique<DiaryBackup>();
    ASSERT_TRUE(start_windows(backup.get()));
    end_on_signals(backup.get());
    // Looked at between any two steps of the copy: its first makes the temporary file.
    ASSERT_TRUE(wait_until([&] {
        std::vector<std::string> names = names_in_folder();
        return names.size() == 1 && names[0].ends_with(".partial");
    }));
    ASSERT_TRUE(backup->busy());
    // The copy's steps run at a low priority, when the loop has nothing else to do: a source
    // above them that is always ready holds them, so that the copy is still under way when the
    // signal comes.
    MainLoopSource hold;
    hold.Idle([] { return true; }, G_PRIORITY_DEFAULT_IDLE);
    raise(SIGTERM);
    ASSERT_TRUE(wait_until([&] { return !statuses.empty(); }));
    EXPECT_EQ(statuses, std::vector<int>{0});
    // What the process leaves as it ends here: neither the copy's temporary file nor a copy by
    // its name, and no copy goes on.
    EXPECT_EQ(names_in_folder(), std::vector<std::string>{});
    EXPECT_FALSE(backup->busy());
    EXPECT_NE(read_file(ini_path()).find("[Form]\nTop="), std::string::npos);
    EXPECT_TRUE(errors.texts.empty());
}

} // namespace
