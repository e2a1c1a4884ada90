#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "diary_draft.h"
#include "platform/file_keeper.h"
#include "temp_dir.h"

using namespace zorvik;
namespace fs = std::filesystem;

namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

unsigned mode_of(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST(Draft, HoldsTheDayALineFeedAndTheTextExactly) {
    EXPECT_EQ(draft_bytes("2026-12-20", "雨。\n\nshiroi"), "2026-12-20\n雨。\n\nshiroi");
    struct Case {
        std::string bytes;
        std::optional<Draft> read;
    } cases[] = {
        {"2026-12-20\n雨。\n", Draft{"2026-12-20", "雨。\n"}},
        {"2026-12-20\n", Draft{"2026-12-20", ""}},
        {"2024-02-29\n\r\nb\n", Draft{"2024-02-29", "\r\nb\n"}},
        {"0001-01-01\nx", Draft{"0001-01-01", "x"}},
        // Unreadable: no day line, a day that is no date or not written as a day text, bytes
        // that are not UTF-8.
        {"", std::nullopt},
        {"2026-12-20", std::nullopt},
        {"\n2026-12-20\n", std::nullopt},
        {"2026-02-30\ntext", std::nullopt},
        {"2026-1-5\ntext", std::nullopt},
        {"2026-12-20\r\ntext", std::nullopt},
        {"0000-01-01\ntext", std::nullopt},
        {"２０２６-12-20\ntext", std::nullopt},
        {"2026-12-20\nab\xFF", std::nullopt},
        {"2026-12-20\n\xE3\x81", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_draft(c.bytes), c.read) << c.bytes;
    EXPECT_EQ(draft_date(Draft{"2026-12-20", ""}), encode_date(2026, 12, 20));
}

TEST(Draft, IsWrittenWholeUnderItsNameWithMode0600AndNoTemporaryFileLeft) {
    test::TempDir dir;
    std::string file = dir.file("Vekta-draft.txt");
    put(file + ".tmp", "left by a kill");
    chmod((file + ".tmp").c_str(), 0644);
    write_file_atomically(file, "2026-12-20\nfirst");
    EXPECT_EQ(contents(file), "2026-12-20\nfirst");
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_FALSE(fs::exists(file + ".tmp"));
    write_file_atomically(file, "2026-12-20\nsecond, longer");
    EXPECT_EQ(contents(file), "2026-12-20\nsecond, longer");

    // Where it cannot be written, the old file stays and no temporary file is left.
    fs::create_directory(file + ".tmp");
    EXPECT_THROW(write_file_atomically(file, "lost"), std::runtime_error);
    EXPECT_EQ(contents(file), "2026-12-20\nsecond, longer");
    try {
        write_file_atomically(dir.file("no folder/Vekta-draft.txt"), "x");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos)
            << e.what();
    }
}

TEST(Draft, TheKeeperCarriesOutRequestsInOrderTheNewestWaitingOneWinning) {
    test::TempDir dir;
    std::string file = dir.file("Vekta-draft.txt");
    {
        FileKeeper keeper(file, "test");
        for (int i = 0; i < 200; ++i)
            keeper.Write("2026-12-20\n" + std::to_string(i));
        keeper.Flush();
        EXPECT_EQ(contents(file), "2026-12-20\n199");
        EXPECT_LE(keeper.done(), 200);
        keeper.Write("2026-12-20\nagain");
        keeper.Remove();
        keeper.Flush();
        EXPECT_FALSE(fs::exists(file));
        keeper.Remove(); // nothing there: no failure
        EXPECT_TRUE(keeper.WriteNow("2026-12-20\nnow"));
        EXPECT_EQ(contents(file), "2026-12-20\nnow");
        keeper.Write("2026-12-20\nlast");
    }
    // Going, the keeper finishes what was asked of it.
    EXPECT_EQ(contents(file), "2026-12-20\nlast");

    FileKeeper nowhere(dir.file("no folder/Vekta-draft.txt"), "test");
    EXPECT_FALSE(nowhere.WriteNow("x"));
}

class DraftAtStart : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string folder = dir.path().string() + "/";
    std::string file = folder + "Vekta-draft.txt";
};

TEST_F(DraftAtStart, ReadsTheDraftAndRemovesALeftoverTemporaryFile) {
    put(file, "2026-12-20\n雨。");
    put(file + ".tmp", "2026-12-20\n雨。白");
    DraftFile draft(folder);
    EXPECT_EQ(draft.TakeAtStart(), (Draft{"2026-12-20", "雨。"}));
    EXPECT_TRUE(draft.Enabled());
    EXPECT_FALSE(fs::exists(file + ".tmp"));
    EXPECT_EQ(contents(file), "2026-12-20\n雨。"); // read, not removed: the window decides

    DraftFile none(dir.file("empty") + "/");
    fs::create_directory(dir.file("empty"));
    EXPECT_EQ(none.TakeAtStart(), std::nullopt);
    EXPECT_TRUE(none.Enabled());
}

TEST_F(DraftAtStart, SetsAnUnreadableDraftAsideReplacingAnOlderOne) {
    for (std::string bytes : {"no day line", "2026-02-30\ntext", "2026-12-20\n\xFF"}) {
        put(file, bytes);
        put(file + ".unreadable", "older");
        DraftFile draft(folder);
        EXPECT_EQ(draft.TakeAtStart(), std::nullopt);
        EXPECT_TRUE(draft.Enabled());
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(contents(file + ".unreadable"), bytes);
    }
    // A folder in the draft's place goes aside too, and the draft can be written again.
    fs::remove(file + ".unreadable");
    fs::create_directory(file);
    put(file + "/inside", "kept");
    DraftFile draft(folder);
    EXPECT_EQ(draft.TakeAtStart(), std::nullopt);
    EXPECT_TRUE(draft.Enabled());
    EXPECT_EQ(contents(file + ".unreadable/inside"), "kept");
    EXPECT_TRUE(draft.WriteNow("2026-12-20", "x"));
}

TEST_F(DraftAtStart, WritesNoDraftInThisRunWhenAnUnreadableOneCannotBeSetAside) {
    fs::create_directory(file);
    put(file + ".unreadable", "a file, which a folder cannot replace");
    DraftFile draft(folder);
    testing::internal::CaptureStderr();
    EXPECT_EQ(draft.TakeAtStart(), std::nullopt);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(draft.Enabled());
    EXPECT_NE(said.find("no draft of unsaved text in this run"), std::string::npos) << said;
    EXPECT_FALSE(draft.WriteNow("2026-12-20", "x"));
    draft.Remove();
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(contents(file + ".unreadable"), "a file, which a folder cannot replace");
}

TEST_F(DraftAtStart, ADraftLeftAloneIsNeitherWrittenNorRemoved) {
    put(file, "2026-12-20\nkept");
    DraftFile draft(folder);
    ASSERT_TRUE(draft.TakeAtStart());
    testing::internal::CaptureStderr();
    draft.LeaveAlone();
    testing::internal::GetCapturedStderr();
    draft.Write("2026-12-21", "other");
    draft.Remove();
    draft.Flush();
    EXPECT_EQ(contents(file), "2026-12-20\nkept");
}
