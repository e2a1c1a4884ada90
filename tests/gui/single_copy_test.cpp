// One running copy per diary: the claim on the folder that a start makes before the store opens,
// that the windows let go of when they go, and what a later start does while another process
// holds it. The end-to-end test drives the same with two real copies and a window manager.
#include <csignal>
#include <filesystem>

#include <spawn.h>
#include <sys/wait.h>

#include "app_fixture.h"
#include "startup.h"

extern char** environ;

using namespace zorvik;
using namespace zorvik::test;
using namespace std::chrono_literals;

namespace {

const std::string busy_message = "Zorvik はこの日記ですでに起動しています。";

// A command in a process group of its own, started with every descriptor of this process that
// is not close-on-exec; the group is killed and reaped when the object goes.
class Child {
public:
    explicit Child(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        if (posix_spawnp(&pid_, args[0], nullptr, &attr, args.data(), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attr);
    }
    ~Child() { kill(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    // The wait status once it has ended by itself.
    int wait() {
        int status = -1;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Whether another process could take the lock on `path` now.
bool free_for_others(const std::string& path) {
    Child probe({"flock", "--nonblock", path, "true"});
    int status = probe.wait();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SingleCopy : public AppFixture {
protected:
    std::vector<std::string> boxes;

    void SetUp() override {
        AppFixture::SetUp();
        Application.info_box = [this](const std::string& text) { boxes.push_back(text); };
    }
    void TearDown() override {
        AppFixture::TearDown();
        Application.info_box = nullptr;
    }
    std::string lock_path() const { return dir.file(".Vekta.db.lock"); }

    // Another process that holds the folder and answers nobody, as a copy does while it is busy.
    std::unique_ptr<Child> hold_elsewhere() {
        auto holder =
            std::make_unique<Child>(std::vector<std::string>{"flock", lock_path(), "sleep", "60"});
        EXPECT_TRUE(holder->started());
        EXPECT_TRUE(wait_until([&] { return !free_for_others(lock_path()); }));
        return holder;
    }
};

} // namespace

TEST_F(SingleCopy, TheWindowsHoldTheFolderUntilTheyGoAndAreBuiltAgainInIt) {
    for (int round = 0; round < 3; ++round) {
        start();
        EXPECT_FALSE(free_for_others(lock_path())) << round;
        stop();
        EXPECT_TRUE(free_for_others(lock_path())) << round;
    }
    EXPECT_TRUE(std::filesystem::exists(lock_path())) << "the file stays for the next run";
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(SingleCopy, AProgramStartedFromTheRunningCopyDoesNotInheritTheLock) {
    start();
    Child sleeper({"sleep", "60"});
    ASSERT_TRUE(sleeper.started());
    stop();
    EXPECT_TRUE(free_for_others(lock_path()));
}

TEST_F(SingleCopy, ASecondStartWhileTheWindowsRunBringsThemToTheFrontInstead) {
    start();
    EXPECT_EQ(claim_diary_folder(), StartClaim::Raised);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(free_for_others(lock_path())) << "the running windows keep the folder";
}

TEST_F(SingleCopy, AHolderThatDoesNotAnswerIsReportedAfterASecondAndKeepsTheFolder) {
    auto holder = hold_elsewhere();
    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(claim_diary_folder(), StartClaim::Busy);
    auto took = std::chrono::steady_clock::now() - began;
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 10s) << "it gives up after a second, however slow the machine";
    EXPECT_EQ(boxes, std::vector<std::string>{busy_message});
    holder->kill();
    EXPECT_TRUE(free_for_others(lock_path())) << "the failed start took nothing";
}

TEST_F(SingleCopy, AHolderThatEndsWhileItIsAskedLeavesTheFolderToTheNewStart) {
    auto holder = hold_elsewhere();
    // The holder ends once the claim has asked it and runs the main loop to wait for the answer,
    // after its own main loop and so without a word. (A timer would race the claim's second on a
    // loaded machine.)
    bool ended = false;
    std::pair<Child*, bool*> context{holder.get(), &ended};
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* c = static_cast<std::pair<Child*, bool*>*>(data);
            c->first->kill();
            *c->second = true;
            return FALSE;
        },
        &context);
    EXPECT_EQ(claim_diary_folder(), StartClaim::Own);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(free_for_others(lock_path())) << "the new start holds the folder";
    stop();
    EXPECT_TRUE(free_for_others(lock_path()));
}

TEST_F(SingleCopy, WhereNoLockCanBeHadTheStartGoesOnWithoutOne) {
    const std::string missing = dir.file("missing") + "/";
    set_exe_dir_for_tests(missing);
    EXPECT_EQ(claim_diary_folder(), StartClaim::Own);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(missing));
    // Nothing is held, so a second start in that place goes on as well.
    EXPECT_EQ(claim_diary_folder(), StartClaim::Own);
}
