// The main of the tests that mount: the process first takes a mount namespace of its own, whose
// mounts no other process sees and which ends with it; then it starts GTK as the other window
// tests do.
#include <cstdlib>

#include <sched.h>
#include <sys/mount.h>

#include "gui_support.h"
#include "private_mounts.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Before any thread exists, so that the whole process moves. Mount events must not
    // propagate back to the parent namespace, hence the private "/".
    bool mounts = unshare(CLONE_NEWNS) == 0 &&
                  mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    zorvik::rel::set_private_mounts(mounts);
    if (!mounts)
        std::fprintf(stderr, "no private mount namespace (not root?): the tests that mount skip\n");
    zorvik::test::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no X display: the GUI tests need DISPLAY\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
