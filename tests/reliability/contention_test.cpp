// Another process on the same file: the sqlite3 command-line tool writes while the program
// holds its open read transaction, and holds the file's locks while the program registers,
// changes, deletes, lists and reads marks. No busy timeout is set, so each meeting fails at
// once with the engine's busy message; once the lock is gone everything works again.
#include <optional>

#include <gdk/gdkkeysyms.h>

#include "engine_file.h"
#include "platform/date_time.h"
#include "rel_fixture.h"

using namespace zorvik;
using namespace zorvik::test;
using namespace std::chrono_literals;

namespace {

const TDateTime oct24 = encode_date(2021, 10, 24);
const std::string locked = "SQLite3Connection1 : database is locked";

// An interactive sqlite3 session on the file, in a process of its own.
class Shell {
public:
    explicit Shell(const std::string& path)
        : process_({"sqlite3", "-batch", path}, {.in = true, .out = true, .err = true}) {}
    ~Shell() {
        process_.close_in();
        process_.wait(10s);
    }
    // Runs the statements; returns what they printed, and in `error` what the tool reported.
    std::string run(const std::string& sql, std::string* error = nullptr) {
        process_.write_in(sql + "\n.print __done__\n");
        std::string out;
        for (;;) {
            auto line = process_.out_line(20s);
            if (!line) throw std::runtime_error("sqlite3 did not answer: " + sql);
            if (*line == "__done__") break;
            out += *line + "\n";
        }
        std::string err = process_.err_now();
        if (error)
            *error = err;
        else if (!err.empty())
            throw std::runtime_error("sqlite3: " + err);
        return out;
    }

private:
    rel::Process process_;
};

// One write by the tool in a process of its own; returns its error output, empty on success.
std::string write_once(const std::string& path, const std::string& sql) {
    rel::Process tool({"sqlite3", "-batch", path, sql}, {.err = true});
    int status = tool.wait(20s);
    std::string err = tool.err_now();
    EXPECT_EQ(WIFEXITED(status) && WEXITSTATUS(status) == 0, err.empty()) << err;
    return err;
}

class Contention : public rel::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        make_diary(db_path(), {{"2021-10-24", "kept\n"}, {"2021-10-25", "other day\n"}});
        program.emplace(db_path());
        start();
        show_and_click(oct24);
        ASSERT_EQ(editor(), "kept\n");
    }
    void TearDown() override {
        WindowsTest::TearDown();
        program.reset();
    }
    std::optional<test::ProgramConnection> program;
    std::string listing_of_october() { return listing("2021-10-01", "2021-10-31"); }
};

const std::string october_listing = "**  2021-10-24 ( 日曜 ) **\nkept\n\n\n"
                                    "**  2021-10-25 ( 月曜 ) **\nother day\n\n\n";

} // namespace

TEST_F(Contention, TheToolWritesWhileTheProgramWaitsAndTheProgramReadsWhatItWrote) {
    // No read of the program holds the file between actions: the start's, a day's, the marks'
    // after a register.
    const std::string insert =
        "INSERT INTO MyDb(date, diary) VALUES('2021-10-26', 'from the tool' || char(10))";
    EXPECT_EQ(write_once(db_path(), insert), "");
    show_and_click(oct24 + 4);
    type("registered\n");
    click(*Form1->InsertBtn);
    EXPECT_EQ(write_once(db_path(), "INSERT INTO MyDb(date, diary) VALUES('2021-10-29', 'x')"), "");
    EXPECT_TRUE(new_messages().empty());

    show_and_click(oct24 + 2);
    EXPECT_EQ(editor(), "from the tool\n");
    EXPECT_EQ(rows(), (std::vector<rel::Row>{{"2021-10-24", "kept\n"},
                                             {"2021-10-25", "other day\n"},
                                             {"2021-10-26", "from the tool\n"},
                                             {"2021-10-28", "registered\n"},
                                             {"2021-10-29", "x"}}));
}

TEST_F(Contention,
       AnExclusiveLockFailsEveryActionAtOnceKeepsTheCalendarOnTheEditorsDayAndLosesNothing) {
    std::string listed = listing_of_october();
    ASSERT_EQ(listed, october_listing);
    type("kept\n");
    click(*Form1->PostBtn); // commits; the program now holds no lock
    const std::vector<rel::Row> before = rows();

    Shell shell(db_path());
    shell.run("BEGIN EXCLUSIVE;");
    type("typed while locked\n");
    show_and_click(oct24 + 1);
    EXPECT_EQ(new_messages(), std::vector<std::string>{locked}) << "showing a day";
    EXPECT_EQ(editor(), "typed while locked\n") << "the editor keeps its text";
    EXPECT_EQ(calendar_day(), "2021-10-24") << "and the calendar the day that text is of";
    for (TButton* button : {Form1->InsertBtn.get(), Form1->PostBtn.get(), Form1->DelBtn.get()}) {
        click(*button);
        EXPECT_EQ(new_messages(), std::vector<std::string>{locked})
            << gtk_button_get_label(GTK_BUTTON(button->widget()));
        EXPECT_EQ(editor(), "typed while locked\n") << "a failed delete does not clear it";
    }
    press_key(Form1->Calendar1->widget(), GDK_KEY_Page_Down);
    EXPECT_EQ(new_messages(), (std::vector<std::string>{locked, locked}))
        << "the marks of a new month, then its day";
    EXPECT_EQ(calendar_day(), "2021-10-24") << "back on the day the editor holds";
    EXPECT_EQ(WindowProbe::mark_month(*Form1), 10);
    EXPECT_EQ(listing_of_october(), listed) << "the text area keeps the previous listing";
    EXPECT_EQ(new_messages(), std::vector<std::string>{locked}) << "the listing";
    EXPECT_TRUE(Form1->Visible());
    shell.run("COMMIT;");
    EXPECT_EQ(rows(), before);

    // The lock is gone: every action works again.
    show_and_click(oct24);
    EXPECT_EQ(editor(), "kept\n");
    type("again\n");
    click(*Form1->InsertBtn); // the day has its entry: a box, and nothing stored
    EXPECT_EQ(boxes.informations.size(), 1u);
    click(*Form1->PostBtn);
    EXPECT_EQ(listing_of_october(), "**  2021-10-24 ( 日曜 ) **\nagain\n\n\n"
                                    "**  2021-10-25 ( 月曜 ) **\nother day\n\n\n");
    click(*Form1->DelBtn);
    EXPECT_TRUE(new_messages().empty());
    EXPECT_EQ(rows(), (std::vector<rel::Row>{{"2021-10-25", "other day\n"}}));
    EXPECT_EQ(rel::integrity_check(db_path()), "ok");
}

TEST_F(Contention, WhileTheToolHoldsTheWriteLockTheProgramReadsButCannotWrite) {
    Shell shell(db_path());
    shell.run("BEGIN IMMEDIATE;");
    shell.run("INSERT INTO MyDb(date, diary) VALUES('2021-10-27', 'tool' || char(10));");
    show_and_click(oct24 + 2); // a day without an entry: "登録" reads, then writes
    type("mine\n");
    click(*Form1->InsertBtn);
    EXPECT_EQ(new_messages(), std::vector<std::string>{locked});
    click(*Form1->PostBtn);
    EXPECT_EQ(new_messages(), std::vector<std::string>{locked});
    show_and_click(oct24 + 1);
    EXPECT_EQ(editor(), "other day\n") << "reading goes on under the other's write lock";
    EXPECT_EQ(listing_of_october(), october_listing);
    EXPECT_TRUE(new_messages().empty());

    // No read of the program's stays open: the tool commits in turn.
    std::string error;
    shell.run("COMMIT;", &error);
    EXPECT_EQ(error, "");

    show_and_click(oct24 + 2);
    type("mine\n");
    click(*Form1->InsertBtn);
    EXPECT_TRUE(new_messages().empty());
    EXPECT_EQ(rows(), (std::vector<rel::Row>{{"2021-10-24", "kept\n"},
                                             {"2021-10-25", "other day\n"},
                                             {"2021-10-27", "tool\n"},
                                             {"2021-10-26", "mine\n"}}));
}

TEST_F(Contention, AFailedCommitStoresNothingThenOrLaterAndARetryStoresTheTextOnce) {
    Shell shell(db_path());
    shell.run("BEGIN;");
    EXPECT_EQ(shell.run("SELECT count(*) FROM MyDb;"), "2\n"); // the tool now holds a read lock
    show_and_click(oct24 + 2);
    type("pending\n");
    click(*Form1->InsertBtn);
    // COMMIT's own failure carries no component name.
    EXPECT_EQ(new_messages(), std::vector<std::string>{"database is locked"});
    EXPECT_FALSE(program->in_transaction()) << "the failed write is rolled back";
    EXPECT_EQ(shell.run("SELECT count(*) FROM MyDb;"), "2\n");
    shell.run("COMMIT;");

    // The same press again, as a user told of the failure does: one row, not two.
    click(*Form1->InsertBtn);
    EXPECT_TRUE(new_messages().empty());
    EXPECT_EQ(rows(), (std::vector<rel::Row>{{"2021-10-24", "kept\n"},
                                             {"2021-10-25", "other day\n"},
                                             {"2021-10-26", "pending\n"}}));
    EXPECT_EQ(WindowProbe::mark_count(*Form1), 3);
}

TEST_F(Contention, ADeleteWhoseCommitFailedRemovesNothingThenOrAtShutdown) {
    {
        Shell shell(db_path());
        shell.run("BEGIN;");
        shell.run("SELECT count(*) FROM MyDb;");
        type("never committed\n");
        click(*Form1->DelBtn);
        EXPECT_EQ(new_messages(), std::vector<std::string>{"database is locked"});
        EXPECT_EQ(editor(), "never committed\n") << "the editor is cleared only after a commit";
        EXPECT_FALSE(program->in_transaction()) << "the failed delete is rolled back";
        shell.run("COMMIT;");
    }
    EXPECT_EQ(rows(),
              (std::vector<rel::Row>{{"2021-10-24", "kept\n"}, {"2021-10-25", "other day\n"}}));
    stop();
    EXPECT_EQ(rows(),
              (std::vector<rel::Row>{{"2021-10-24", "kept\n"}, {"2021-10-25", "other day\n"}}));
    EXPECT_EQ(rel::integrity_check(db_path()), "ok");
}
