// Damaged and odd files under the program: a Vekta.db that is empty, cut short, a folder or no
// database at all, or that holds rows in every odd form; a Zorvik.ini of binary garbage, of
// 1 MB, or with 100,000 sections.
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/date_time.h"
#include "platform/guarded.h"
#include "platform/ini_file.h"
#include "rel_fixture.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

const TDateTime oct24 = encode_date(2021, 10, 24);

class BadFiles : public rel::WindowsTest {
protected:
    // Moves the calendar as the keyboard would, with a failure reported by the error box.
    void show_month(TDateTime day) {
        guarded([&] { Form1->Calendar1->SetDate(day); });
        pump();
    }
    // Every action once: show a day, register, change, delete, list.
    void every_action() {
        // A month other than the shown one, so that its marks are loaded.
        TDateTime day = decode_date(Form1->Calendar1->Date()).month == 10 ? oct24 + 31 : oct24;
        show_month(day);
        click_calendar_day(day);
        type("typed\n");
        click(*Form1->InsertBtn);
        click(*Form1->PostBtn);
        click(*Form1->DelBtn);
        listing("2021-10-01", "2021-10-31");
    }
};

} // namespace

TEST_F(BadFiles, ADamagedDiaryFileReportsTheEnginesMessageOnEveryActionAndIsLeftAsItWas) {
    const std::string diary_rows = [] {
        TempDir scratch;
        std::string path = scratch.file("whole.db");
        make_diary(path);
        Db db(path);
        db.exec("BEGIN");
        for (int i = 0; i < 300; ++i)
            db.exec("INSERT INTO MyDb(date, diary) VALUES('2021-10-" + std::to_string(10 + i % 18) +
                    "', '" + std::string(900, char('a' + i % 26)) + "')");
        db.exec("COMMIT");
        return read_file(path);
    }();
    struct Case {
        const char* name;
        std::string bytes; // the file's content; none for a folder
        std::string message;
    };
    const Case cases[] = {
        {"empty", "", "SQLite3Connection1 : no such table: MyDb"},
        {"cut in half", diary_rows.substr(0, diary_rows.size() / 2),
         "SQLite3Connection1 : database disk image is malformed"},
        {"not a database", std::string(4096, 'z'), "SQLite3Connection1 : file is not a database"},
        {"a folder", "", "SQLite3Connection1 : unable to open database file"},
        {"a pipe", "", "SQLite3Connection1 : no such table: MyDb"}, // reads as empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(db_path());
        bool folder = std::string(c.name) == "a folder";
        if (folder)
            std::filesystem::create_directory(db_path());
        else
            write_file(db_path(), c.bytes);
        start();
        auto at_start = new_messages();
        EXPECT_FALSE(at_start.empty());
        for (const auto& m : at_start)
            EXPECT_EQ(m, c.message);
        every_action();
        EXPECT_EQ(new_messages(), std::vector<std::string>(6, c.message))
            << "month, day, register, change, delete and listing each report";
        EXPECT_TRUE(Form1->Visible());
        EXPECT_EQ(editor(), "typed\n") << "a failed delete leaves the editor";
        stop();
        if (folder)
            EXPECT_TRUE(std::filesystem::is_directory(db_path()));
        else
            EXPECT_EQ(read_file(db_path()), c.bytes) << "the file is left as it was";
    }
}

TEST_F(BadFiles, RowsInEveryOddFormAreShownListedOrReportedAndNeverChangedAndEmptyDaysShowNoLine) {
    make_diary(db_path());
    Db db(db_path());
    for (const char* row : {
             "(NULL, 'no date' || char(10))",          // never in a month or a range
             "(44493, 'numeric date' || char(10))",    // numbers sort before every day text,
             "(X'323032312D31302D3038', 'blob date')", // blobs after them
             "('2021-10-01', NULL)",
             "('2021-10-02', X'00FF61')",
             "('2021-10-03', 12.5)",
             "('2021-10-05', CAST(X'61FE62' AS TEXT))", // not UTF-8
             "('2021-10-9', 'one-digit day' || char(10))",
             "('2021-10-10T08:30:00', 'with a time' || char(10))",
             "('2021-10-1x', 'no day' || char(10))",
             "('2021-02-30', 'impossible date' || char(10))",
             "('2021-11-04 25:00:00', 'impossible time' || char(10))",
         })
        db.exec(std::string("INSERT INTO MyDb(date, diary) VALUES") + row);
    const std::vector<rel::Row> stored = rel::stored_rows(db_path());

    start();
    EXPECT_TRUE(new_messages().empty());
    show_month(oct24);
    EXPECT_TRUE(new_messages().empty());
    uint32_t marks = 0;
    Form1->Calendar1GetHolidays(Form1, 10, 2021, marks);
    // "2021-10-1x" has no day that reads, so it stands for 30 December 1899: day 30.
    uint32_t expected = 0;
    for (int day : {1, 2, 3, 5, 9, 10, 30})
        AddHoliday(day, expected);
    EXPECT_EQ(marks, expected);
    EXPECT_EQ(WindowProbe::mark_count(*Form1), 7);

    struct Shown {
        int day;
        std::string editor;
    };
    for (const Shown& s : std::vector<Shown>{{1, ""},
                                             {2, "\xEF\xBF\xBD\xEF\xBF\xBD"
                                                 "a\n"},
                                             {3, "12.5\n"},
                                             {5, "a\xEF\xBF\xBD"
                                                 "b\n"},
                                             {8, ""}, // no row matches: an empty text area
                                             {9, ""}}) {
        click_calendar_day(encode_date(2021, 10, s.day));
        EXPECT_EQ(editor(), s.editor) << "day " << s.day;
    }
    // Day texts compare as text: "2021-10-9" lies after "2021-10-31", before "2021-11-01".
    EXPECT_EQ(listing("2021-10-06", "2021-11-01"),
              "**  2021-10-10 ( 日曜 ) **\nwith a time\n\n\n"
              "**  1899-12-30 ( 土曜 ) **\nno day\n\n\n"
              "**  2021-10-09 ( 土曜 ) **\none-digit day\n\n\n");
    EXPECT_TRUE(new_messages().empty());

    // The impossible ones fail where they are read, each with its message.
    show_month(encode_date(2021, 2, 1));
    EXPECT_EQ(new_messages(),
              std::vector<std::string>{"2021-2-30 is not a valid date specification"});
    EXPECT_EQ(listing("2021-02-01", "2021-03-01"), "")
        << "the text area was emptied after the open";
    EXPECT_EQ(new_messages(),
              std::vector<std::string>{"2021-2-30 is not a valid date specification"});
    show_month(encode_date(2021, 11, 1));
    EXPECT_EQ(new_messages(),
              std::vector<std::string>{"25:0:0.0 is not a valid time specification"});
    EXPECT_TRUE(Form1->Visible());
    show_month(oct24);
    click_calendar_day(encode_date(2021, 10, 3));
    EXPECT_EQ(editor(), "12.5\n");
    EXPECT_TRUE(new_messages().empty());
    stop();
    EXPECT_EQ(rel::stored_rows(db_path()), stored) << "reading and listing never write";
    EXPECT_EQ(rel::integrity_check(db_path()), "ok");
}

TEST_F(BadFiles, ATenMegabyteEntryIsShownStoredBackAndListedWhole) {
    std::string huge; // 10 MB of lines, as a long-kept text pasted into one entry would be
    for (int line = 0; huge.size() < 10 * 1024 * 1024; ++line)
        huge += "長い日記 line " + std::to_string(line) + " with some more words to fill it.\n";
    make_diary(db_path(), {{"2021-10-06", huge}, {"2021-10-07", "next\n"}});
    start();
    show_and_click(encode_date(2021, 10, 6));
    EXPECT_TRUE(rel::same_text(editor(), huge));
    click(*Form1->PostBtn);
    EXPECT_TRUE(rel::same_text(rel::stored_rows(db_path()).at(0).diary, huge))
        << "stored back unedited, not a byte changes";
    EXPECT_TRUE(rel::same_text(listing("2021-10-06", "2021-10-07"),
                               "**  2021-10-06 ( 水曜 ) **\n" + huge + "\n\n" +
                                   "**  2021-10-07 ( 木曜 ) **\nnext\n\n\n"));
    EXPECT_TRUE(new_messages().empty());
}

TEST_F(BadFiles, SettingsFilesOfGarbageOfAMegabyteAndOf100000SectionsStartAndCloseInTime) {
    std::string garbage;
    std::mt19937 random(8);
    for (int i = 0; i < 256 * 1024; ++i)
        garbage += char(random() % 256);
    std::string megabyte = "; a settings file of 1 MB\n[Form]\nTop=12\nLeft=34\nHeight=400\n"
                           "Width=900\n[Notes]\n";
    for (int i = 0; megabyte.size() < 1024 * 1024; ++i)
        megabyte += "note" + std::to_string(i) + "=" + std::string(100, 'n') + "\n";
    std::string sections;
    for (int i = 0; i < 100000; ++i) {
        sections += "[Section" + std::to_string(i) + "]\nkey=" + std::to_string(i) + "\n";
        if (i == 50000) sections += "[Form]\nWidth=640\nHeight=480\n";
    }
    sections += "[form]\nwidth=999\n"; // the first of two sections of one name counts

    struct Case {
        const char* name;
        const std::string& text;
        int top, left, height, width;
    };
    for (const Case& c :
         {Case{"binary garbage", garbage, 0, 0, 300, 680}, Case{"1 MB", megabyte, 12, 34, 400, 900},
          Case{"100,000 sections", sections, 0, 0, 480, 640}}) {
        SCOPED_TRACE(c.name);
        write_file(ini_path(), c.text);
        auto begin = std::chrono::steady_clock::now();
        start();
        auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(new_messages().empty());
        EXPECT_EQ(Form1->Top(), c.top);
        EXPECT_EQ(Form1->Left(), c.left);
        EXPECT_EQ(Form1->Height(), c.height);
        EXPECT_EQ(Form1->Width(), c.width);
        Form1->Close();
        pump();
        auto closed = std::chrono::steady_clock::now();
        EXPECT_TRUE(Application.Terminated());
        stop();
        using std::chrono::milliseconds, std::chrono::duration_cast;
        auto start_ms = duration_cast<milliseconds>(started - begin).count();
        auto close_ms = duration_cast<milliseconds>(closed - started).count();
        std::printf("%s: start %lld ms, close %lld ms\n", c.name, (long long)start_ms,
                    (long long)close_ms);
        // Reading or rewriting line by line in quadratic time would take minutes here; a
        // minute is ten times what the largest case takes on a loaded machine.
        EXPECT_LT(start_ms, 60000);
        EXPECT_LT(close_ms, 60000);
        // The rewritten file reads back the window's values and keeps every other line.
        TIniFile reread(ini_path());
        EXPECT_EQ(reread.ReadInteger("Form", "Width", -1), c.width);
        EXPECT_EQ(reread.ReadInteger("Form", "Height", -1), c.height);
        if (c.text != garbage) {
            EXPECT_EQ(reread.ReadInteger("Section99999", "key", -1),
                      c.text == sections ? 99999 : -1);
            EXPECT_GE(read_file(ini_path()).size(), c.text.size() - 100);
        }
    }
}

TEST_F(BadFiles, ASettingsFileThatIsAPipeNeverBlocksTheClose) {
    ASSERT_EQ(mkfifo(ini_path().c_str(), 0600), 0);
    start();
    EXPECT_TRUE(new_messages().empty()) << "a pipe reads as no settings";
    // Should the close block, a reader comes after half a minute and drains the pipe, so that
    // the test sees the block instead of hanging; a close that does not block never meets it.
    std::atomic<bool> closed{false}, rescued{false};
    std::thread reader([&] {
        for (int i = 0; i < 3000 && !closed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!closed) {
            rescued = true;
            int fd = open(ini_path().c_str(), O_RDONLY | O_NONBLOCK);
            char buffer[4096];
            while (fd >= 0 && !closed && read(fd, buffer, sizeof buffer) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fd >= 0) close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    Form1->Close();
    pump();
    closed = true;
    reader.join();
    EXPECT_FALSE(rescued) << "the close waited for a reader of the pipe";
    EXPECT_EQ(new_messages(), std::vector<std::string>{"Unable to create file \"" + ini_path() +
                                                       "\": No such device or address"})
        << "nobody reads the pipe: the settings cannot be written";
    EXPECT_TRUE(Form1->Visible());
}
