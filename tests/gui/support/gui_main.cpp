#include <cstdlib>

#include "gui_support.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // GTK keeps its recently-used list in HOME: keep it out of the user's.
    zorvik::test::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    std::filesystem::create_directories(home.path() / ".local/share");
    setenv("NO_AT_BRIDGE", "1", 1);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no X display: the GUI tests need DISPLAY\n");
        return 1;
    }
    zorvik::use_compact_buttons();
    return RUN_ALL_TESTS();
}
