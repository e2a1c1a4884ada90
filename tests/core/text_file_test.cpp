/*
 * Checks how a text is turned into the bytes of a file and how those bytes reach the disk. The
 * conversion tests give strings to text_file_bytes and compare the line ends. The fixture's tests
 * call save_text_file, mostly in a temporary folder, and look at the content, mode or error that
 * results. For long texts they take text_file_bytes as the expected content, so they depend on the
 * conversion tests. The umask, the file size limit and the signal handler belong to the whole
 * process and are put back before the results are checked.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>

#include "platform/text_file.h"
#include "temp_dir.h"

using namespace zorvik;

namespace {

class TextFile : public ::testing::Test {
protected:
    std::string file(const char* name) const { return dir_.file(name); }
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    test::TempDir dir_;
};

std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    // A call that wrongly succeeds yields this text, so the comparison fails with a readable
    // message.
    return "(nothing thrown)";
}

// Long enough to cross the writer's buffer several times, with line ends of every kind.
std::string long_text() {
    std::string text;
    for (int i = 0; text.size() < 300000; ++i) {
        text += "行 " + std::to_string(i);
        text += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\r" : "\n";
        // Every thousandth line adds a block of 70000 bytes without a line end, so the text mixes
        // very short lines with very long ones.
        if (i % 1000 == 0) text += std::string(70000, 'x') + "\n";
    }
    return text + "no end";
}

} // namespace

TEST(TextFileBytes, EndsEveryLineWithOneLineFeed) {
    // A pair \r\n counts as one line end, while a lone \r or \n counts as one by itself. So
    // "a\n\r\n\rb" splits into \n, \r\n and \r and gives three line feeds. A last line without an
    // end gets one, but an empty text stays empty.
    struct Case {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"", ""},
        {"a", "a\n"},
        {"a\n", "a\n"},
        {"a\nb", "a\nb\n"},
        {"a\n\n", "a\n\n"},
        {"\n", "\n"},
        {"\n\n\n", "\n\n\n"},
        {"a\r\nb", "a\nb\n"},
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\r", "a\nb\n"},
        {"\r", "\n"},
        {"a\r\r\n", "a\n\n"},
        {"a\n\r", "a\n\n"},
        {"a\n\r\n\rb", "a\n\n\nb\n"},
        {"**  2021-10-24 ( 日曜 ) **\n本文\n\n", "**  2021-10-24 ( 日曜 ) **\n本文\n\n"},
        {"日本\r\n語", "日本\n語\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_file_bytes(c.text), c.bytes) << testing::PrintToString(c.text);
}

TEST(TextFileBytes, ALineEndAcrossTheEdgeOfWhatIsLookedAtOnceIsOneLineFeed) {
    // The text is looked through 256 KiB at a time.
    const std::size_t edge = 1 << 18;
    // With edge - 1 the \r is the last byte of the first piece and its \n the first of the second,
    // so the pair must be recognised across the two. The value 2 * edge - 1 repeats this at the
    // next boundary.
    for (std::size_t before : {edge - 2, edge - 1, edge, edge + 1, 2 * edge - 1}) {
        SCOPED_TRACE(before);
        const std::string x(before, 'x');
        EXPECT_EQ(text_file_bytes(x + "\r\ny"), x + "\ny\n");
        EXPECT_EQ(text_file_bytes(x + "\rz"), x + "\nz\n");
        EXPECT_EQ(text_file_bytes(x + "\r"), x + "\n");
        EXPECT_EQ(text_file_bytes(x + "\r\r\n"), x + "\n\n");
    }
}

TEST_F(TextFile, WritesTheBytesOverAnyOldContent) {
    std::string name = file("listing.txt");
    // The old content is longer than the new one, so a file that was not cut to length would show
    // a leftover tail.
    std::ofstream(name) << "an older and much longer content than the new one\n";
    save_text_file(name, "a\r\nb");
    EXPECT_EQ(contents(name), "a\nb\n");

    save_text_file(name, "");
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ(contents(name), "");

    std::string text = long_text();
    save_text_file(name, text);
    EXPECT_EQ(contents(name), text_file_bytes(text));
}

TEST_F(TextFile, NewFilesAreReadableAndWritableByAllLessTheMask) {
    for (mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
        mode_t old = umask(mask);
        // Each mask gets a file of its own because the mask acts when a file is created, and an
        // existing file would keep its mode.
        std::string name = file(("mask" + std::to_string(mask)).c_str());
        save_text_file(name, "x");
        umask(old);
        struct stat st {};
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        // For example, 0666 less 022 leaves 0644, and less 077 leaves 0600.
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "umask " << mask;
    }
}

TEST_F(TextFile, ReportsAFileThatCannotBeCreated) {
    std::string name = file("no such folder/notes.txt");
    EXPECT_EQ(message_of([&] { save_text_file(name, "x\n"); }),
              "Unable to create file \"" + name + "\"");
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "no such folder"));
    // A folder of that name cannot be made a file either.
    EXPECT_EQ(message_of([&] { save_text_file(dir_.path().string(), "x\n"); }),
              "Unable to create file \"" + dir_.path().string() + "\"");
}

TEST_F(TextFile, ReportsAWriteThatFails) {
    // On Linux this device opens normally and refuses writes as if the disk were full, so the
    // error comes from writing and not from creating.
    EXPECT_EQ(message_of([] { save_text_file("/dev/full", "x\n"); }), "Stream write error");
}

TEST_F(TextFile, KeepsWhatWasWrittenBeforeTheWriteFailed) {
    // A file size limit stops the writes part way, as a full disk would.
    const rlim_t limit = 100000;
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that the code can report.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowering the soft limit alone lets an ordinary process raise it again afterwards.
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string name = file("partial.txt");
    std::string text = long_text();
    std::string message = message_of([&] { save_text_file(name, text); });
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(message, "Stream write error");
    // The file holds exactly the first 100000 bytes of the converted text: the failed save neither
    // removes the file nor cuts it back.
    EXPECT_EQ(contents(name), text_file_bytes(text).substr(0, limit));
}
