// The day's copy of the diary made by the program's start-up, and the faults that stop it: a
// read-only folder, a full store, a file in the copies' place, a damaged diary. None reaches
// the user's screen, the diary works as before, and no half file stays.
#include <chrono>
#include <ctime>
#include <optional>

#include "platform/date_time.h"
#include "private_mounts.h"
#include "rel_fixture.h"

using namespace zorvik;
using namespace zorvik::test;
namespace fs = std::filesystem;

namespace {

const TDateTime oct24 = encode_date(2021, 10, 24);

class BackupFaults : public rel::WindowsTest {
protected:
    std::string folder() const { return dir.file("backups"); }
    std::string copy_path() const {
        return folder() + "/Vekta-" + format_date_time("yyyy-MM-dd", now()) + ".db";
    }
    // The history file, which every start attaches and so makes, is copied beside the diary.
    std::string history_copy_path() const {
        return folder() + "/Vekta-history-" + format_date_time("yyyy-MM-dd", now()) + ".db";
    }
    // Starts the program with its daily copy and waits for the copy to end; what it wrote on
    // standard error.
    std::string start_and_back_up() {
        testing::internal::CaptureStderr();
        start(true);
        bool ended = wait_until([&] { return !backup->busy(); }, std::chrono::seconds(60));
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ended);
        return said;
    }
    static int lines_about_the_backup(const std::string& said) {
        int lines = 0;
        for (std::size_t at = 0;
             (at = said.find("no backup of the diary today: ", at)) != std::string::npos; ++at)
            ++lines;
        return lines;
    }
    void expect_the_diary_works() {
        show_and_click(oct24);
        EXPECT_EQ(editor(), "kept\n");
        EXPECT_TRUE(new_messages().empty());
    }
    // Files in the copies' folder that are not a finished copy of the diary or its history.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        if (fs::is_directory(folder()))
            for (const auto& entry : fs::directory_iterator(folder()))
                if (entry.path() != copy_path() && entry.path() != history_copy_path())
                    names.push_back(entry.path().filename());
        return names;
    }

    std::optional<rel::Mount> mount; // undone before the folder goes
};

#define REQUIRE_PRIVATE_MOUNTS()                                                                   \
    if (!rel::private_mounts()) GTEST_SKIP() << "needs root and a mount namespace of its own"

} // namespace

TEST_F(BackupFaults, StartUpCopiesTheDiaryOnceADayWhileItWorks) {
    make_diary(db_path(), {{"2021-10-24", "kept\n"}, {"2021-10-25", "second\n"}});
    std::string said = start_and_back_up();
    EXPECT_EQ(lines_about_the_backup(said), 0) << said;
    ASSERT_EQ(backup->outcomes().size(), 2u) << "the diary, then its history";
    ASSERT_EQ(backup->outcomes()[0].state, DatabaseCopy::State::Done);
    ASSERT_EQ(backup->outcomes()[1].state, DatabaseCopy::State::Done);
    EXPECT_EQ(rel::stored_rows(copy_path()), rows());
    EXPECT_EQ(rel::integrity_check(copy_path()), "ok");
    EXPECT_EQ(rel::integrity_check(history_copy_path()), "ok");
    EXPECT_TRUE(leftovers().empty());
    expect_the_diary_works();
    // The copy is a file of its own: what the program writes now is not in it.
    type("after\n");
    click(*Form1->InsertBtn);
    EXPECT_EQ(rel::stored_rows(copy_path()).size(), 2u);

    stop();
    start(true);
    ASSERT_TRUE(wait_until([&] { return !backup->busy(); }));
    EXPECT_TRUE(backup->outcomes().empty()) << "today's copy is made";
}

TEST_F(BackupFaults, AProgramLeftRunningPastMidnightCopiesTheNewDay) {
    make_diary(db_path(), {{"2021-10-24", "kept\n"}});
    // A clock four seconds before the local midnight, going on as the real one does.
    std::time_t real = std::time(nullptr);
    std::tm local{};
    localtime_r(&real, &local);
    long into_day = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
    std::time_t offset = std::time_t(86400L - 4 - into_day);
    auto day_of = [](std::time_t t) {
        std::tm l{};
        localtime_r(&t, &l);
        char text[16];
        std::strftime(text, sizeof text, "%Y-%m-%d", &l);
        return std::string(text);
    };
    const std::string before = day_of(real + offset), after = day_of(real + offset + 86400);
    // The program's one clock, which the calendar and the copies read.
    set_wall_clock(
        [offset] { return std::chrono::system_clock::now() + std::chrono::seconds(offset); });
    struct RealClockAfter {
        ~RealClockAfter() { set_wall_clock(nullptr); }
    } real_clock_after;
    backup = std::make_unique<DiaryBackup>();
    ASSERT_TRUE(start_windows(backup.get()));
    auto copy_of = [&](const char* stem, const std::string& day) {
        return folder() + "/" + stem + "-" + day + ".db";
    };
    ASSERT_TRUE(wait_until([&] { return fs::exists(copy_of("Vekta", before)); }));
    // Within a minute of midnight: here the date is looked at a second after it.
    ASSERT_TRUE(wait_until(
        [&] {
            return fs::exists(copy_of("Vekta", after)) &&
                   fs::exists(copy_of("Vekta-history", after)) && !backup->busy();
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(rel::stored_rows(copy_of("Vekta", after)), rows());
    EXPECT_EQ(rel::integrity_check(copy_of("Vekta-history", after)), "ok");
    EXPECT_TRUE(fs::exists(copy_of("Vekta", before))) << "the day before's copy stays";
    expect_the_diary_works();
}

TEST_F(BackupFaults, AFirstStartMakesNoCopy) {
    std::string said = start_and_back_up();
    EXPECT_EQ(lines_about_the_backup(said), 0);
    EXPECT_TRUE(rel::has_diary_table(db_path()));
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(BackupFaults, CopiesInAFileOrADamagedDiaryFailOnlyOnStandardError) {
    make_diary(db_path(), {{"2021-10-24", "kept\n"}});
    write_file(folder(), "mine\n");
    std::string said = start_and_back_up();
    EXPECT_EQ(lines_about_the_backup(said), 1) << said;
    EXPECT_NE(said.find(folder() + " is not a folder"), std::string::npos) << said;
    EXPECT_EQ(read_file(folder()), "mine\n");
    expect_the_diary_works();
    stop();

    // Half a diary of many pages: the program reports it in its own way, the copy only on
    // standard error, and no copy of it is kept.
    fs::remove(folder());
    std::vector<std::pair<std::string, std::string>> entries;
    for (int day = 1; day <= 28; ++day)
        entries.push_back({format_date_time("yyyy-MM-dd", encode_date(2021, 2, day)),
                           std::string(20000, char('a' + day % 26)) + "\n"});
    make_diary(db_path(), entries);
    std::string whole = read_file(db_path());
    write_file(db_path(), whole.substr(0, whole.size() / 2));
    said = start_and_back_up();
    EXPECT_EQ(lines_about_the_backup(said), 1) << said;
    EXPECT_FALSE(fs::exists(copy_path()));
    EXPECT_TRUE(leftovers().empty());
    for (const std::string& message : new_messages())
        EXPECT_EQ(message.rfind("SQLite3Connection1 : ", 0), 0u) << message;
}

TEST_F(BackupFaults, AReadOnlyFolderFailsTheCopyQuietly) {
    REQUIRE_PRIVATE_MOUNTS();
    make_diary(db_path(), {{"2021-10-24", "kept\n"}});
    mount.emplace(rel::Mount::read_only(dir.path().string()));
    std::string said = start_and_back_up();
    EXPECT_EQ(lines_about_the_backup(said), 1) << said;
    EXPECT_NE(said.find("Read-only file system"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(folder()));
    expect_the_diary_works();
    stop();
    mount.reset();

    // The copies' folder alone read-only.
    fs::create_directory(folder());
    mount.emplace(rel::Mount::read_only(folder()));
    said = start_and_back_up();
    EXPECT_EQ(lines_about_the_backup(said), 1) << said;
    EXPECT_NE(said.find("Read-only file system"), std::string::npos) << said;
    EXPECT_TRUE(leftovers().empty());
    expect_the_diary_works();
}

TEST_F(BackupFaults, AFullStoreFailsTheCopyAndLeavesNoHalfFile) {
    REQUIRE_PRIVATE_MOUNTS();
    mount.emplace(rel::Mount::small_store(dir.path().string(), 2048));
    std::vector<std::pair<std::string, std::string>> entries{{"2021-10-24", "kept\n"}};
    for (int day = 1; day <= 28; ++day)
        entries.push_back({format_date_time("yyyy-MM-dd", encode_date(2021, 2, day)),
                           std::string(20000, 'x') + "\n"});
    make_diary(db_path(), entries);
    for (long leave : {0L, 65536L, 262144L}) {
        SCOPED_TRACE(leave);
        rel::fill_up(dir.path().string(), "filler", leave);
        std::string said = start_and_back_up();
        EXPECT_EQ(lines_about_the_backup(said), 1) << said;
        EXPECT_TRUE(said.find("database or disk is full") != std::string::npos ||
                    said.find("No space left on device") != std::string::npos)
            << said;
        EXPECT_FALSE(fs::exists(copy_path()));
        EXPECT_TRUE(leftovers().empty());
        expect_the_diary_works();
        stop();
        fs::remove(dir.file("filler"));
    }
    std::string said = start_and_back_up();
    EXPECT_EQ(lines_about_the_backup(said), 0) << said;
    EXPECT_EQ(rel::stored_rows(copy_path()), rows()) << "with room again, the next start copies";
}
