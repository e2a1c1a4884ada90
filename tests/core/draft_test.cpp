/*
 * Checks that unsaved diary text outlives a kill or a power cut. The draft's format is tested
 * first, as plain functions on bytes: a day line and the text under a seal of size and checksum.
 * Then the keeper, which writes in the background, is driven through temporary folders, with its
 * flush held up in one test. Last comes the next start, which must choose among the names a write
 * passes through, clear the others away and set an unreadable draft aside. The order matters
 * throughout: TakeAtStart runs before a draft is written, and Flush or the keeper's end comes
 * before a file is read back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "diary_draft.h"
#include "platform/file_keeper.h"
#include "temp_dir.h"

using namespace zorvik;
namespace fs = std::filesystem;

namespace {

// A missing file reads as an empty string, just like an empty one, so the tests ask fs::exists
// where the difference counts. Binary mode keeps each byte as it is.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so
// the bytes can be read back at once.
void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

unsigned mode_of(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    // The mask drops the file type and keeps the permission and special bits, so a plain private
    // file compares equal to 0600.
    return st.st_mode & 07777;
}

// Pads to eight lower-case digits, the form the seal requires: 0x1a gives "0000001a". The ninth
// byte of the buffer is for the closing zero.
std::string hex(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", unsigned(value));
    return text;
}

// The cast matters because toupper is undefined for negative values, which a plain char above 127
// may have.
std::string upper(std::string text) {
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Which of the names that a write passes through are there, in the keeper's order.
std::string transients(const std::string& file) {
    // An empty result means that no write has left anything behind. The name ".unreadable" is not
    // among these suffixes, as a draft set aside is meant to stay.
    std::string there;
    for (const char* suffix : kept_suffixes)
        if (fs::exists(file + suffix)) there += suffix;
    return there;
}

} // namespace

TEST(Draft, HoldsItsSealTheDayALineFeedAndTheTextExactly) {
    // The standard check value of CRC-32, which pins the polynomial and the bit order; another
    // variant would reject drafts already on disk.
    EXPECT_EQ(crc32("123456789"), 0xcbf43926u);
    EXPECT_EQ(draft_body("2026-12-20", "雨。\n\nshiroi"), "2026-12-20\n雨。\n\nshiroi");
    // The seal counts bytes, not characters: the day and its line feed take 11, the two characters
    // three each, which makes 17.
    EXPECT_EQ(draft_bytes("2026-12-20", "雨。"),
              "zorvik-draft 17 " + hex(crc32("2026-12-20\n雨。")) + "\n2026-12-20\n雨。");
    struct Case {
        std::string bytes;
        std::optional<Draft> read;
    } cases[] = {
        {draft_bytes("2026-12-20", "雨。\n"), Draft{"2026-12-20", "雨。\n"}},
        {draft_bytes("2026-12-20", ""), Draft{"2026-12-20", ""}},
        {draft_bytes("2024-02-29", "\r\nzorvik-draft 0 00000000\n"),
         Draft{"2024-02-29", "\r\nzorvik-draft 0 00000000\n"}},
        // As a draft was written before the seal, which an upgrade must still restore.
        {"2026-12-20\n雨。\n", Draft{"2026-12-20", "雨。\n"}},
        {"2026-12-20\n", Draft{"2026-12-20", ""}},
        {"2024-02-29\n\r\nb\n", Draft{"2024-02-29", "\r\nb\n"}},
        {"0001-01-01\nx", Draft{"0001-01-01", "x"}},
        // Unreadable: no day line, a day that is no date or not written as a day text, bytes
        // that are not UTF-8, sealed or not.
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
        {seal_draft("2026-02-30\ntext"), std::nullopt},
        {seal_draft("2026-12-20\nab\xFF"), std::nullopt},
        // Seals that are no seal.
        {"zorvik-draft 4 " + hex(crc32("x\ny\n")) + "\n2026-12-20\nx", std::nullopt},
        {"zorvik-draft 12 " + hex(crc32("2026-12-20\nx")).substr(1) + "\n2026-12-20\nx",
         std::nullopt},
        {"zorvik-draft  12 00000000\n2026-12-20\nx", std::nullopt},
        {"zorvik-draft 12 " + upper(hex(crc32("2026-12-20\nx"))) + "\n2026-12-20\nx", std::nullopt},
    };
    // A wrong seal is not excused by falling back to the unsealed form, as its first line is no
    // date. The last four cases break one part each: a size of 4 for a body of 12 bytes, a
    // checksum of seven digits, a doubled space, and upper-case digits.
    for (const auto& c : cases)
        EXPECT_EQ(read_draft(c.bytes), c.read) << c.bytes;
    EXPECT_EQ(draft_date(Draft{"2026-12-20", ""}), encode_date(2026, 12, 20));
}

TEST(Draft, ASealedDraftCutAnywhereOrWithAnyByteChangedIsNoDraft) {
    const std::string whole = draft_bytes("2026-12-20", "雨。\nshiroi kumo\n");
    ASSERT_TRUE(read_draft(whole));
    for (std::size_t size = 0; size < whole.size(); ++size) {
        DraftReading cut = read_draft_file(std::string_view(whole).substr(0, size));
        EXPECT_EQ(cut.draft, std::nullopt) << size;
        // A single byte of the seal is enough to mark the file as sealed, so a cut draft can be
        // told from one written without a seal, which begins with its date. Only the empty file
        // gives no sign.
        EXPECT_EQ(cut.sealed, size > 0) << size;
    }
    // What a power cut may leave in place of the bytes: zeros, another write's bytes.
    for (std::size_t at = 0; at < whole.size(); ++at) {
        std::string changed = whole;
        // Writes '0' except where '0' already stands, so the byte differs at every position, in
        // the seal as well as in the body.
        changed[at] = changed[at] == '0' ? '1' : '0';
        EXPECT_EQ(read_draft(changed), std::nullopt) << at << ": " << changed;
        changed[at] = '\0';
        EXPECT_EQ(read_draft(changed), std::nullopt) << at;
    }
    EXPECT_EQ(read_draft(std::string(whole.size(), '\0')), std::nullopt);
    // A longer file fails too, since the size in the seal must match what follows it exactly.
    EXPECT_EQ(read_draft(whole + "x"), std::nullopt);
}

TEST(Draft, TheKeeperCarriesOutRequestsInOrderTheNewestWaitingOneWinning) {
    test::TempDir dir;
    std::string file = dir.file("Vekta-draft.txt");
    // A leftover of a killed run, with a looser mode, is written over with the file's own.
    put(file + ".tmp", "left by a kill");
    chmod((file + ".tmp").c_str(), 0644);
    {
        // The last argument turns the bytes of each request into what is written, so the requests
        // below hand over plain bodies and the file holds sealed ones.
        FileKeeper keeper(file, "test", seal_draft);
        for (int i = 0; i < 200; ++i)
            keeper.Write("2026-12-20\n" + std::to_string(i));
        // Write does not wait for the disk; without this call the file could still hold an earlier
        // number, or not exist.
        keeper.Flush();
        EXPECT_EQ(contents(file), draft_bytes("2026-12-20", "199"));
        // The leftover had mode 0644, so this would fail if the keeper had kept that file's mode.
        // Only the owner may read the diary text.
        EXPECT_EQ(mode_of(file), 0600u);
        EXPECT_EQ(transients(file), "");
        // A request that a newer one replaces while waiting is never carried out or counted, so
        // the count is 200 at most and depends on timing.
        EXPECT_LE(keeper.done(), 200);
        keeper.Write("2026-12-20\nagain");
        keeper.Remove();
        keeper.Flush();
        EXPECT_FALSE(fs::exists(file));
        keeper.Remove(); // nothing there: no failure
        // Returns only after the write is through, with its success, so no Flush is needed before
        // the file is read.
        EXPECT_TRUE(keeper.WriteNow("2026-12-20\nnow"));
        EXPECT_EQ(contents(file), draft_bytes("2026-12-20", "now"));
        // No Flush follows on purpose: the closing brace destroys the keeper, which must complete
        // this request first.
        keeper.Write("2026-12-20\nlast");
    }
    // Going, the keeper finishes what was asked of it, flushed and named.
    EXPECT_EQ(contents(file), draft_bytes("2026-12-20", "last"));
    EXPECT_EQ(transients(file), "");

    // Where it cannot write, it says so once, and the old file stays.
    fs::create_directory(file + ".tmp");
    {
        FileKeeper blocked(file, "test", seal_draft);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(blocked.WriteNow("2026-12-20\nlost"));
        EXPECT_FALSE(blocked.WriteNow("2026-12-20\nlost again"));
        std::string said = testing::internal::GetCapturedStderr();
        // The folder named like the temporary file makes opening it fail. Two writes failed but
        // one line is expected, so a lasting fault does not fill the log with each new request.
        EXPECT_EQ(said, "test: cannot create " + file + ".tmp: Is a directory\n");
    }
    EXPECT_EQ(contents(file), draft_bytes("2026-12-20", "last"));
    // Missing folders are not created: the write fails and the system's reason is reported.
    FileKeeper nowhere(dir.file("no folder/Vekta-draft.txt"), "test");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(nowhere.WriteNow("x"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No such file or directory"),
              std::string::npos);
}

// The disk's flush held up, as on a machine whose disk is busy: every newer write is found by
// the next start all the same, and a removal is not undone when the flush ends.
TEST(Draft, WritesAreFoundByTheNextStartWhileTheirFlushIsHeldUp) {
    test::TempDir dir;
    std::string folder = dir.path().string() + "/";
    std::string file = folder + "Vekta-draft.txt";
    std::mutex gate;
    std::atomic<int> flushes = 0;
    auto slow_sync = [&](int fd) {
        // Counted before the lock is taken, so that the test can see the keeper has reached the
        // flush while it is still stuck there.
        ++flushes;
        std::lock_guard pass(gate);
        return ::fsync(fd);
    };
    // What the next start takes, from a copy of the folder as a kill leaves it.
    auto next_start_takes = [&] {
        // A copy is needed because TakeAtStart renames and removes files, which would disturb the
        // keeper still at work in the real folder.
        test::TempDir copy;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            fs::copy(entry.path(), copy.path() / entry.path().filename());
        return DraftFile(copy.path().string() + "/").TakeAtStart();
    };
    auto wait_for = [](const std::function<bool()>& condition) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Asks once more after the loop, so a condition that came true just at the deadline still
        // counts.
        return condition();
    };
    {
        FileKeeper keeper(file, "test", seal_draft, slow_sync);
        // Let go before the keeper, which waits for its flush, whatever ends the test.
        std::unique_lock held(gate);
        keeper.Write("2026-12-20\nfirst");
        // From here on the keeper is inside its first flush and stays there until the gate opens.
        ASSERT_TRUE(wait_for([&] { return flushes == 1; }));
        EXPECT_EQ(next_start_takes(), (Draft{"2026-12-20", "first"}));
        for (std::string text : {"second", "third"}) {
            keeper.Write("2026-12-20\n" + text);
            // Waiting for each request in turn keeps the numbers fixed: "first" was 1, so "second"
            // is 2 and "third" is 3. Sent together, "second" could be replaced while waiting and
            // the count would stop short. That the count rises at all shows that later writes do
            // not wait for the held flush.
            ASSERT_TRUE(wait_for([&] { return keeper.done() == (text == "second" ? 2 : 3); }));
            EXPECT_EQ(next_start_takes(), (Draft{"2026-12-20", text}));
        }
        // The draft's own name is given only to flushed bytes, so until then the newer texts are
        // found under the other names.
        EXPECT_FALSE(fs::exists(file)) << "nothing flushed yet";
        keeper.Remove();
        ASSERT_TRUE(wait_for([&] { return keeper.done() == 4; }));
        // The removal must clear every name at once, or a start at this moment would bring back
        // text that the user has finished with.
        EXPECT_EQ(next_start_takes(), std::nullopt);
        held.unlock();
        keeper.Flush();
        EXPECT_FALSE(fs::exists(file)) << "a flush that a removal overtook names nothing";
        EXPECT_EQ(transients(file), "");
        // Shows that the keeper still works after an overtaken flush; its end at the brace below
        // carries this request out.
        keeper.Write("2026-12-20\nfourth");
    }
    EXPECT_EQ(contents(file), draft_bytes("2026-12-20", "fourth"));
}

// The order of the members matters: folder and file are initialised from dir. The closing slash is
// part of the folder, as the draft's name is added directly to it.
class DraftAtStart : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string folder = dir.path().string() + "/";
    std::string file = folder + "Vekta-draft.txt";
};

TEST_F(DraftAtStart, ReadsTheDraftAndRemovesALeftoverTemporaryFile) {
    put(file, "2026-12-20\n雨。");
    // This leftover holds more text than the draft but has no seal, so nothing shows whether it is
    // whole, and it is not taken.
    put(file + ".tmp", "2026-12-20\n雨。白");
    DraftFile draft(folder);
    EXPECT_EQ(draft.TakeAtStart(), (Draft{"2026-12-20", "雨。"}));
    EXPECT_TRUE(draft.Enabled());
    EXPECT_FALSE(fs::exists(file + ".tmp"));
    EXPECT_EQ(contents(file), "2026-12-20\n雨。"); // read, not removed: the window decides

    DraftFile none(dir.file("empty") + "/");
    // The folder is made only after the DraftFile, since nothing is read before TakeAtStart.
    fs::create_directory(dir.file("empty"));
    EXPECT_EQ(none.TakeAtStart(), std::nullopt);
    EXPECT_TRUE(none.Enabled());
}

// What a kill or a power cut leaves under the names a write passes through, and what the next
// start makes of it: the newest whole draft becomes the draft, flushed, and nothing else stays.
TEST_F(DraftAtStart, TakesTheNewestWholeWriteAndNeverACutOne) {
    // The seal line takes 25 bytes here, so 30 leave it complete with just "2026-" of the 20 bytes
    // it promises.
    const std::string cut = draft_bytes("2026-12-20", "cut short").substr(0, 30);
    const std::string older = "2026-12-20\nan older version's draft";
    struct Case {
        const char* what;
        std::string draft, flush, fresh, tmp; // "" for none
        std::optional<std::string> taken;     // the text, of 2026-12-20
        bool said_cut = false;                // a cut write was removed, with a word
        // Set where the file under the draft's own name is unreadable. It is kept as
        // ".unreadable", while a cut write under another name is simply removed.
        bool set_aside = false;
    } cases[] = {
        {"a draft alone", draft_bytes("2026-12-20", "d"), "", "", "", "d"},
        {"an older version's draft", older, "", "", "", "an older version's draft"},
        {"a newer write waiting for its flush", older, "", draft_bytes("2026-12-20", "n"), "", "n"},
        {"a write being flushed", draft_bytes("2026-12-20", "d"), draft_bytes("2026-12-20", "f"),
         "", "", "f"},
        {"every name, the newest cut", draft_bytes("2026-12-20", "d"),
         draft_bytes("2026-12-20", "f"), draft_bytes("2026-12-20", "n"), cut, "n", true},
        {"every name, each whole", draft_bytes("2026-12-20", "d"), draft_bytes("2026-12-20", "f"),
         draft_bytes("2026-12-20", "n"), draft_bytes("2026-12-20", "t"), "t"},
        {"cut after its flush", draft_bytes("2026-12-20", "d"), draft_bytes("2026-12-20", "f"), cut,
         "", "f", true},
        {"every newer write cut", draft_bytes("2026-12-20", "d"), cut, "", "", "d", true},
        {"emptied by a power cut", draft_bytes("2026-12-20", "d"), "", "", "", "d", true},
        {"no draft yet", "", "", draft_bytes("2026-12-20", "n"), "", "n"},
        {"an older version's write under way", older, "", "", "2026-12-20\nall of it",
         "an older version's draft", true},
        {"a cut draft and a whole newer write", cut, "", draft_bytes("2026-12-20", "n"), "", "n",
         false, true},
        {"a cut draft alone", cut, "", "", "", std::nullopt, false, true},
    };
    // The names are tried from the newest to the oldest: .tmp, .new, .flush, then the draft. With
    // all four there and .tmp cut, .tmp is removed with a word and "n" is taken from .new.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins with an empty folder, so that no file set aside by the one before is
        // counted.
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        std::string names[] = {file, file + ".flush", file + ".new", file + ".tmp"};
        const std::string* bytes[] = {&c.draft, &c.flush, &c.fresh, &c.tmp};
        for (int i = 0; i < 4; ++i)
            if (!bytes[i]->empty()) put(names[i], *bytes[i]);
        // In the table "" means no file, so the files of length zero that this case needs are made
        // here.
        if (std::string_view(c.what) == "emptied by a power cut")
            for (int i = 1; i < 4; ++i)
                put(names[i], "");
        DraftFile draft(folder);
        testing::internal::CaptureStderr();
        std::optional<Draft> taken = draft.TakeAtStart();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(taken, c.taken ? std::optional(Draft{"2026-12-20", *c.taken}) : std::nullopt);
        EXPECT_EQ(transients(file), "") << "every other name is removed";
        if (c.taken) {
            // Read back through read_draft and not compared as bytes, because the draft may be
            // sealed or in the older form.
            std::optional<Draft> again = read_draft(contents(file));
            EXPECT_EQ(again, taken) << "the draft it took is the draft";
        }
        EXPECT_EQ(fs::exists(file + ".unreadable"), c.set_aside);
        if (c.set_aside) {
            EXPECT_EQ(contents(file + ".unreadable"), cut);
        }
        // A cut file under the draft's own name does not count as a write cut short, which is why
        // the two cases that set it aside expect no such word.
        EXPECT_EQ(said.find("a write cut short") != std::string::npos, c.said_cut) << said;
        DraftFile next(folder);
        // The choice must be settled after one start: a second one finds a single draft, or none,
        // and decides the same.
        EXPECT_EQ(next.TakeAtStart(), taken) << "and the start after it takes the same";
    }
}

TEST_F(DraftAtStart, SetsAnUnreadableDraftAsideReplacingAnOlderOne) {
    // One text for each way to be unreadable: no line feed after a day, a date that does not
    // exist, and bytes that are not UTF-8.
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

// Setting aside fails here, and writing on would destroy the only copy of what could not be read.
// The draft is therefore switched off for the run, and both the write and the removal must leave
// the folder in its place.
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
    // Whatever LeaveAlone prints is caught and dropped, to keep it out of the test's output;
    // nothing is asserted about it.
    testing::internal::CaptureStderr();
    draft.LeaveAlone();
    testing::internal::GetCapturedStderr();
    // Another day and another text, so a write that got through would show in the comparison
    // below.
    draft.Write("2026-12-21", "other");
    draft.Remove();
    // Without this wait the check could pass merely because a forbidden request had not been
    // carried out yet.
    draft.Flush();
    EXPECT_EQ(contents(file), "2026-12-20\nkept");
}
