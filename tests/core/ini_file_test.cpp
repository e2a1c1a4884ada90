/*
 * Checks how integer settings are read from and written to an INI file, using real files in a
 * temporary directory. ini_value_to_int is tried alone on single values; after that the tests put
 * raw bytes on disk, open a TIniFile on them, and compare both its answers and the bytes left
 * behind by its writes. Each WriteInteger is expected to reach the disk before it returns, so the
 * tests read the file straight after a write, with no closing step. Failures are compared by their
 * full message, system text included. The last test feeds in noise and a very large file to check
 * that nothing is lost and that the time stays bounded.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/ini_file.h"
#include "temp_dir.h"

using namespace zorvik;
namespace fs = std::filesystem;

namespace {

// path_ only names a file inside dir_; nothing exists there until put or a write creates it, which
// the tests of missing and new files rely on.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { path_ = dir_.file("Zorvik.ini"); }

    // Binary mode carries "\r\n" and NUL bytes to the disk as given. The stream is a temporary, so
    // it is closed by the end of the statement and a TIniFile opened next sees the complete
    // content, with any earlier content replaced.
    void put(const std::string& content) const {
        std::ofstream(path_, std::ios::binary) << content;
    }
    // Reads the disk and not the object under test, so it shows what a write really stored. A
    // missing file gives "" just as an empty one does; a test that must tell them apart asks
    // fs::exists.
    std::string got() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The four writes of a close, in their order.
    void write_geometry(TIniFile& ini, int top, int left, int height, int width) const {
        // The order matters for keys the file lacks: each is added behind the last key, so an
        // empty file ends up as Top, Left, Height, Width.
        ini.WriteInteger("Form", "Top", top);
        ini.WriteInteger("Form", "Left", left);
        ini.WriteInteger("Form", "Height", height);
        ini.WriteInteger("Form", "Width", width);
    }

    test::TempDir dir_;
    std::string path_;
};

// Turns "did not throw" into a text as well, so one EXPECT_EQ covers both outcomes. Only
// exceptions derived from std::exception are caught; others pass through to the test framework.
std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// The mask drops the file type bits and keeps the permission, set-id and sticky bits, so a regular
// file's 0100600 compares as 0600.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

} // namespace

// The base prefix follows the sign: "$", "0x" and "x" mean hexadecimal, "%" binary, "&" octal. So
// "$384" is 3*256 + 8*16 + 4 = 900 and "-$10" is -16, while a plain leading zero stays decimal.
// One matching pair of quotes is taken off first; blanks may lead the number but not trail it.
TEST(IniValue, ReadsTheIntegerForms) {
    struct Case {
        const char* text;
        std::optional<int32_t> expected;
    } cases[] = {
        {"900", 900},
        {"-5", -5},
        {"+7", 7},
        {"0", 0},
        {"007", 7},
        {"'900'", 900},
        {"\"900\"", 900},
        {"' 900'", 900},
        {"\t 12", 12},
        {"\"\t-3\"", -3},
        {"$384", 900},
        {"0x180", 384},
        {"0X1f", 31},
        {"x180", 384},
        {"X10", 16},
        {"-$10", -16},
        {"%101", 5},
        {"&17", 15},
        {"+%11", 3},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", INT32_MAX},
        {"-$80000000", INT32_MIN},
        {"-0x80000000", INT32_MIN},
        // Nothing of these is an integer of that form.
        {"", {}},
        {"abc", {}},
        {"''", {}},
        {"\"\"", {}},
        {"'", {}},
        {"'900\"", {}},
        {"'900 '", {}},
        {"900 ", {}},
        {"9 00", {}},
        {"12a", {}},
        {"1e3", {}},
        {"1.5", {}},
        {"-", {}},
        {"+", {}},
        {"$", {}},
        {"0x", {}},
        {"x", {}},
        {"%", {}},
        {"&", {}},
        {"--5", {}},
        {"$-10", {}},
        {"%102", {}},
        {"&8", {}},
        {"$G", {}},
        {"0b101", {}},
        {"''900''", {}},
        {" -5", -5},
        {"- 5", {}}, // blanks are skipped only before the sign
        // Beyond the signed 32-bit range: no value, so the caller's default stands.
        {"2147483648", {}},
        {"-2147483649", {}},
        {"$80000000", {}},
        {"$FFFFFFFF", {}},
        {"99999999999999999999999", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini_value_to_int(c.text), c.expected) << c.text;
}

// An expected 680 means that the key was not found or its value is no integer, since ReadInteger
// answers both with the default. "Width = 900 " succeeds here although ini_value_to_int rejects
// "900 ", because reading the line trims the value first.
TEST_F(IniFileTest, FindsSectionsAndKeysByTheParsingRules) {
    struct Case {
        const char* file;
        const char* key;
        int expected; // ReadInteger with the default 680
    } cases[] = {
        {"[Form]\nWidth=900\n", "Width", 900},
        {"[form]\nwidth=900\n", "Width", 900},
        {"[FORM]\nWIDTH=900\n", "width", 900},
        {"[Form]\nWidth=abc\n", "Width", 680},
        {"[Form]\nWidth=\n", "Width", 680},
        {"[Form]\nWidth= 900\n", "Width", 900},
        {"[Form]\nWidth = 900 \n", "Width", 900},
        {"[Form]\nWidth='900'\n", "Width", 900},
        {"[Form]\nWidth=\"900\"\n", "Width", 900},
        {"[Form]\nWidth=$384\n", "Width", 900},
        {"[Form]\nWidth=0x180\n", "Width", 384},
        {"[Form]\nHeight=-5\n", "Height", -5},
        {"[Form]\nHeight=900\n", "Width", 680},
        {"[Other]\nWidth=1\n[Form]\nWidth=2\n", "Width", 2},
        {"[Other]\nWidth=1\n", "Width", 680},
        {"Width=1\n[Form]\n", "Width", 680}, // a key line before any section belongs to none
        {"[Other]\nA=1\n\n\n\n[Form]\n\n\nWidth=900\n\n", "Width", 900},
        {"; Width=1\n[Form]\n;Width=2\nWidth=900\n", "Width", 900},
        {"[Form]\n;Width=2\n", "Width", 680},
        {"[Form]\nWidth=900\nWidth=1\n", "Width", 900},
        {"[Form]\nWidth=900\n[Form]\nWidth=1\n", "Width", 900},
        {"[Form]\nTop=1\n[form]\nWidth=1\n", "Width", 680}, // only the first section counts
        {"\t[Form]\t\n\tWidth\t=\t900\t\n", "Width", 900},
        {"[Form]\r\nWidth=900\r\n", "Width", 900},
        {"[Form]\rWidth=900\r", "Width", 900},
        {"[Form]\nWidth=9=00\n", "Width", 680}, // the value runs from the first "="
        {"[Form]\nWidth\n", "Width", 680},
        {"[ Form ]\nWidth=900\n", "Width", 680}, // the name is the text between the brackets
        {"[Form\nWidth=900\n", "Width", 680},
        {"[Form]\nWidth=900", "Width", 900},
    };
    for (const auto& c : cases) {
        put(c.file);
        TIniFile ini(path_);
        EXPECT_EQ(ini.ReadInteger("Form", c.key, 680), c.expected) << c.file;
    }
}

TEST_F(IniFileTest, OpeningAMissingFileGivesEmptySettingsAndCreatesNothing) {
    TIniFile ini(path_);
    EXPECT_EQ(ini.FileName(), path_);
    EXPECT_EQ(ini.ReadInteger("Form", "Top", 0), 0);
    EXPECT_EQ(ini.ReadInteger("Form", "Width", 680), 680);
    // Shows the absence itself, which ReadInteger hides behind its default.
    EXPECT_EQ(ini.ReadIntegerValue("Form", "Width"), std::nullopt);
    EXPECT_EQ(ini.text(), "");
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(IniFileTest, ANewFileHoldsExactlyTheWrittenLines) {
    TIniFile ini(path_);
    ini.WriteInteger("Form", "Top", 0);
    EXPECT_EQ(got(), "[Form]\nTop=0\n");
    ini.WriteInteger("Form", "Left", 0);
    ini.WriteInteger("Form", "Height", 300);
    ini.WriteInteger("Form", "Width", 680);
    EXPECT_EQ(got(), "[Form]\nTop=0\nLeft=0\nHeight=300\nWidth=680\n");
    EXPECT_EQ(ini.text(), got());

    TIniFile again(path_);
    // The lowest int is spelled as a subtraction because the literal 2147483648 does not fit an
    // int. The keys already exist, so their values change in place and the order of the lines
    // stays.
    write_geometry(again, -12, 2147483647, -2147483647 - 1, 1000);
    EXPECT_EQ(got(), "[Form]\nTop=-12\nLeft=2147483647\nHeight=-2147483648\nWidth=1000\n");
    TIniFile reread(path_);
    EXPECT_EQ(reread.ReadInteger("Form", "Top", 0), -12);
    EXPECT_EQ(reread.ReadInteger("Form", "Left", 0), INT_MAX);
    EXPECT_EQ(reread.ReadInteger("Form", "Height", 300), INT_MIN);
}

TEST_F(IniFileTest, RewritingAHandEditedFileKeepsItsOtherLinesWhereTheyStood) {
    put("; settings\n"
        "stray before any section\n"
        "\n"
        "[Other]\n"
        "  Name = some value  \n"
        "\n\n\n"
        "[form]\n"
        "; saved on close\n"
        "top= 12\n"
        "not a key\n"
        "WIDTH='abc'\n"
        "; about the next section\n"
        "\n"
        "[Form]\n"
        "Left=99\n"
        "[Third]\r\n"
        "k=v\r\n");
    TIniFile ini(path_);
    // WIDTH counts as present even though 'abc' is no integer: its value is replaced and its
    // spelling kept. Left exists only in the second [Form], which is left alone, so Left and
    // Height are added to the first, behind WIDTH and before the trailing comment. Blank lines are
    // not preserved but set anew, one before each section except the first, and "\r\n" becomes
    // "\n".
    write_geometry(ini, 5, 7, 300, 900);
    EXPECT_EQ(got(), "; settings\n"
                     "stray before any section\n"
                     "[Other]\n"
                     "Name=some value\n"
                     "\n"
                     "[form]\n"
                     "; saved on close\n"
                     "top=5\n"
                     "not a key\n"
                     "WIDTH=900\n"
                     "Left=7\n"
                     "Height=300\n"
                     "; about the next section\n"
                     "\n"
                     "[Form]\n"
                     "Left=99\n"
                     "\n"
                     "[Third]\n"
                     "k=v\n");
    EXPECT_EQ(TIniFile(path_).ReadInteger("Form", "Left", 0), 7);
}

TEST_F(IniFileTest, NewSectionsGoAfterAllOthersAndNewKeysAfterTheLastKey) {
    put("[A]\n;only a comment\n[B]\nx=1\n;end of B\n");
    TIniFile ini(path_);
    // Section A has no key to follow, so k goes directly below the header, ahead of the comment.
    ini.WriteInteger("A", "k", 1);
    ini.WriteInteger("b", "Y", 2);
    ini.WriteInteger("Form", "Top", 3);
    ini.WriteInteger("B", "X", 4);
    EXPECT_EQ(got(), "[A]\nk=1\n;only a comment\n\n[B]\nx=4\nY=2\n;end of B\n\n[Form]\nTop=3\n");
}

TEST_F(IniFileTest, ARewriteKeepsTheFilesInodeAndPermissions) {
    put("[Form]\nTop=1\n");
    ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(stat(path_.c_str(), &before), 0);
    TIniFile ini(path_);
    ini.WriteInteger("Form", "Top", 2);
    struct stat after {};
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    // An equal inode number shows that the existing file was written in place; putting a new file
    // in its stead would change it and detach hard links.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(got(), "[Form]\nTop=2\n");
}

TEST_F(IniFileTest, ANewFileIsTheUsersAloneWhateverTheUmask) {
    for (mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
        // An existing file keeps its mode on a rewrite, so each round must start without one for
        // the creation mode to show.
        fs::remove(path_);
        // The umask belongs to the whole process. message_of catches a failing write, so the old
        // mask is back before anything is checked.
        mode_t old = umask(mask);
        TIniFile ini(path_);
        std::string error = message_of([&] { ini.WriteInteger("Form", "Top", 0); });
        umask(old);
        EXPECT_EQ(error, "(no error)");
        EXPECT_EQ(mode_of(path_), 0600u) << std::oct << mask;
    }
}

TEST_F(IniFileTest, AFileThatCannotBeReadFailsWithTheSystemsText) {
    std::string dir = dir_.path().string();
    EXPECT_EQ(message_of([&] { TIniFile ini(dir); }),
              "Unable to open file \"" + dir + "\": " + std::strerror(EISDIR));
    EXPECT_EQ(std::string(std::strerror(EISDIR)), "Is a directory");
}

TEST_F(IniFileTest, AFileWithoutReadPermissionFailsToOpen) {
    if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the super-user";
    put("[Form]\nTop=1\n");
    ASSERT_EQ(chmod(path_.c_str(), 0200), 0);
    EXPECT_EQ(message_of([&] { TIniFile ini(path_); }),
              "Unable to open file \"" + path_ + "\": Permission denied");
}

TEST_F(IniFileTest, AFileThatCannotBeWrittenFailsWithTheSystemsText) {
    // The parent directory is missing too. Opening treats that like any missing file and gives
    // empty settings; only the write fails, and it does not create the directory.
    std::string missing = (dir_.path() / "gone" / "Zorvik.ini").string();
    TIniFile ini(missing);
    EXPECT_EQ(ini.ReadInteger("Form", "Top", 0), 0);
    EXPECT_EQ(message_of([&] { ini.WriteInteger("Form", "Top", 1); }),
              "Unable to create file \"" + missing + "\": No such file or directory");
    EXPECT_FALSE(fs::exists(dir_.path() / "gone"));
    // The settings in memory keep the write, and the next attempt fails the same way.
    EXPECT_EQ(ini.ReadInteger("Form", "Top", 0), 1);
    EXPECT_EQ(message_of([&] { ini.WriteInteger("Form", "Left", 1); }),
              "Unable to create file \"" + missing + "\": No such file or directory");

    // A device reads as empty settings instead of without end; writing to it runs out of space.
    TIniFile full("/dev/full");
    EXPECT_EQ(full.text(), "");
    EXPECT_EQ(message_of([&] { full.WriteInteger("Form", "Top", 1); }),
              "Unable to create file \"/dev/full\": No space left on device");
}

TEST_F(IniFileTest, GarbageAndHugeFilesAreReadAndRewrittenWithoutLoss) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(20211024);
    std::string garbage(1 << 20, '\0');
    for (char& c : garbage)
        c = static_cast<char>(random() & 0xFF);
    // Sprinkle in line structure so that sections, keys and comments arise from the noise.
    for (std::size_t i = 0; i < garbage.size(); i += 97)
        garbage[i] = "\n[=;]"[i % 5];
    put(garbage);
    {
        TIniFile ini(path_);
        std::string before = ini.text();
        ini.WriteInteger("Form", "Top", 42);
        TIniFile reread(path_);
        EXPECT_EQ(reread.ReadInteger("Form", "Top", 0), 42);
        // Rewriting what was read changes nothing more: every line came through.
        EXPECT_EQ(reread.text(), got());
        // [Form] is new to the noise and goes behind all other sections, so the earlier text must
        // remain as an unbroken beginning of the file.
        EXPECT_TRUE(got().starts_with(before));
        EXPECT_GT(got().size(), before.size());
    }

    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
    put(many);
    auto start = std::chrono::steady_clock::now();
    TIniFile ini(path_);
    // Samples 101 sections, from S0 to S99700. The lower-case "s" and upper-case "K" make each
    // lookup ignore case at this size too.
    for (int i = 0; i < 100000; i += 997)
        EXPECT_EQ(ini.ReadInteger(std::string("s").append(std::to_string(i)), "K", -1), i);
    ini.WriteInteger("S99999", "k", 7);
    ini.WriteInteger("Form", "Top", 1);
    TIniFile reread(path_);
    EXPECT_EQ(reread.ReadInteger("S99999", "k", -1), 7);
    EXPECT_EQ(reread.ReadInteger("Form", "Top", -1), 1);
    EXPECT_EQ(reread.ReadInteger("S0", "k", -1), 0);
    // Linear work takes well under a second here; quadratic work on 100,000 sections would not
    // finish in minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}
