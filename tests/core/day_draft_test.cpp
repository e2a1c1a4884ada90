// When the editor's day writes its draft and removes it, on the test's clock: half a second after
// a change, at least twice a second while typing goes on, gone once the text is saved, put back
// at the next start and weighed against its day once the window is drawn.
#include <filesystem>

#include "day_fixture.h"

using namespace zorvik;
using namespace zorvik::test;
namespace fs = std::filesystem;

namespace {

class DayDraft : public DayTest {
protected:
    void SetUp() override {
        DayTest::SetUp();
        others_add({{"2026-12-17", "stored\n"}});
    }
    void write_draft_file(const std::string& bytes) {
        FILE* f = std::fopen(draft_path().c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

} // namespace

TEST_F(DayDraft, UnsavedTextIsWrittenHalfASecondAfterAChangeAndWhileTheKeysKeepComing) {
    start();
    screen.type("雨。");
    loop.advance(499);
    EXPECT_EQ(draft(), "<none>") << "written a moment later, not on the keystroke";
    loop.advance(1);
    EXPECT_EQ(draft(), "2026-12-18\n雨。");
    EXPECT_EQ(fs::status(draft_path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // A key every 300 ms: a write put off at every key would hold none of them until the keys
    // stop; each write comes half a second after the first key since the last one.
    auto written = [](int keys) {
        std::string text = "2026-12-18\n雨。";
        for (int i = 0; i < keys; ++i)
            text += "白";
        return text;
    };
    for (int i = 0; i < 10; ++i) {
        screen.type("白");
        loop.advance(300);
        // The keys of a write fired at 500 ms after the first key since the last write.
        EXPECT_EQ(draft(), written(i % 2 ? i + 1 : i)) << "after key " << i + 1;
    }
    loop.advance(500);
    EXPECT_EQ(draft(), written(10));
    EXPECT_FALSE(fs::exists(draft_path() + ".tmp"));
    EXPECT_TRUE(diaries("2026-12-18").empty()) << "a draft is never stored in the diary";
    EXPECT_FALSE(loop.timer_waiting());
}

TEST_F(DayDraft, TheDraftGoesOnEveryWayBackToSavedText) {
    start();
    auto typed_and_written = [&](const std::string& text, const std::string& expected) {
        screen.type(text);
        loop.advance(500);
        return draft() == expected;
    };
    ASSERT_TRUE(typed_and_written("a", "2026-12-18\na"));
    register_shown();
    EXPECT_EQ(draft(), "<none>") << "registered";
    ASSERT_TRUE(typed_and_written("b", "2026-12-18\nab"));
    screen.edit_to("a");
    EXPECT_EQ(draft(), "<none>") << "edited back to what was stored";
    ASSERT_TRUE(typed_and_written("c", "2026-12-18\nac"));
    change_shown();
    EXPECT_EQ(draft(), "<none>") << "changed";
    ASSERT_TRUE(typed_and_written("d", "2026-12-18\nacd"));
    delete_shown();
    EXPECT_EQ(draft(), "<none>") << "deleted";
    screen.edit_to("acd"); // Ctrl+Z
    loop.advance(500);
    EXPECT_EQ(draft(), "2026-12-18\nacd");
    screen.answers = {discard};
    click_day(dec17);
    EXPECT_EQ(draft(), "<none>") << "let go at the question";
    ASSERT_TRUE(typed_and_written("e", "2026-12-17\nstored\ne"));
    screen.answers = {discard};
    EXPECT_TRUE(day->may_close());
    day->let_draft_go();
    EXPECT_EQ(draft(), "<none>") << "let go at the close: the next start brings nothing back";
    EXPECT_TRUE(errors.empty());
}

TEST_F(DayDraft, AKeptCloseKeepsTheDraftAndAnEndWithoutQuestionWritesItAtOnce) {
    start();
    screen.type("kept");
    loop.advance(500);
    screen.answers = {cancel};
    EXPECT_FALSE(day->may_close());
    screen.type(" and more");
    screen.compose("にほん");
    day->end_without_question();
    EXPECT_EQ(draft(), "2026-12-18\nkept and moreにほん");
    EXPECT_FALSE(loop.timer_waiting());
    day.reset();
    EXPECT_EQ(draft(), "2026-12-18\nkept and moreにほん");
}

TEST_F(DayDraft, WhenTheDisplayGoesTheDraftIsWrittenFromMemory) {
    start();
    screen.type("just typed");
    day->write_draft_from_memory();
    EXPECT_EQ(draft(), "2026-12-18\njust typed");
    // Without a copy of the text in memory the last draft stands.
    screen.type(" and more");
    screen.text_known = false;
    day->write_draft_from_memory();
    EXPECT_EQ(draft(), "2026-12-18\njust typed");
    screen.text_known = true;
    register_shown();
    day->write_draft_from_memory();
    EXPECT_EQ(draft(), "<none>") << "saved text leaves no draft";
}

TEST_F(DayDraft, StartUpPutsTheDraftBackOnItsDayAndWeighsItOnceTheWindowIsDrawn) {
    others_add({{"2026-12-19", "a\n"}, {"2026-12-19", "b"}});
    struct Case {
        const char* name;
        std::string bytes;
        bool unsaved;
        std::string status;
        bool kept;
    } cases[] = {
        {"more typed", "2026-12-17\nstored\nand more typed\n", true,
         "未登録\u3000前回終了時の入力を戻しました。", true},
        {"the stored text", "2026-12-17\nstored\n", false, messages::keys_line, false},
        {"two rows joined", "2026-12-19\na\n\nb\n", false, messages::rows_note(2), false},
        {"two rows and more", "2026-12-19\na\n\nb\nc\n", true,
         "未登録\u3000前回終了時の入力を戻しました。\u3000" + messages::rows_note(2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_draft_file(c.bytes);
        restart(false);
        std::string draft_day = c.bytes.substr(0, 10);
        std::string text = c.bytes.substr(11);
        // Before the window is drawn, the editor holds the draft on its day, unlooked-up.
        EXPECT_EQ(day_text(screen.date), draft_day);
        EXPECT_EQ(screen.editor, text);
        EXPECT_EQ(screen.edits, std::vector<std::string>{"set"}) << "a fresh undo history";
        EXPECT_EQ(day_loads(), 0);
        EXPECT_TRUE(day->load_pending());
        loop.paint();
        loop.idle();
        EXPECT_EQ(day_loads(), 1);
        EXPECT_FALSE(day->load_pending());
        EXPECT_EQ(day_text(screen.date), draft_day) << "no jump after the paint";
        EXPECT_EQ(screen.editor, text);
        EXPECT_EQ(day->unsaved(), c.unsaved);
        EXPECT_EQ(screen.status, c.status);
        EXPECT_EQ(draft(), c.kept ? draft_day + "\n" + text : "<none>");
    }
    // Guarded as text typed in this run, and stored by "変更".
    screen.answers = {cancel};
    click_day(dec17);
    EXPECT_EQ(screen.asked(), std::vector<std::string>{"「2026-12-19」の入力を保存しますか？"});
    change_shown();
    EXPECT_EQ(diaries("2026-12-19"), std::vector<std::string>{"a\n\nb\nc\n"});
    EXPECT_EQ(draft(), "<none>");
    EXPECT_TRUE(errors.empty());
}

TEST_F(DayDraft, WhenTheDiaryCannotBeReadTheDraftIsLeftAsItIs) {
    // An empty file stands in the diary's place: it has no table to read the day from.
    fs::remove(db_path());
    std::fclose(std::fopen(db_path().c_str(), "wb"));
    write_draft_file("2026-12-17\nnot yet stored");
    start();
    EXPECT_FALSE(errors.empty());
    screen.type("typed while the diary is unreadable");
    loop.advance(1500);
    day.reset();
    EXPECT_EQ(draft(), "2026-12-17\nnot yet stored");
}

TEST_F(DayDraft, WhereNoDraftCanBeWrittenTheDayWorksAsBeforeAndSaysSoOnce) {
    fs::create_directory(draft_path() + ".tmp");
    testing::internal::CaptureStderr();
    start();
    screen.type("one");
    loop.advance(1300);
    screen.type(" two");
    loop.advance(1300);
    register_shown();
    draft();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(draft_path()));
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"one two\n"});
    EXPECT_TRUE(errors.empty());
    std::size_t first = said.find("zorvik: draft: cannot");
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("zorvik: draft:", first + 1), std::string::npos) << said;
}
