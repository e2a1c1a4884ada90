// The program's windows typing: for the draft kill test, which kills this at random moments.
//
//   rel_draft_kill_child --zygote DIARY_FOLDER
//
// Each line on standard input starts the program in a fresh fork of this process, which has not
// touched GTK yet, so that a start costs no exec; the fork's pid ("P <pid>") and, once it has
// died, its wait status ("W <status>") go to standard output. The fork starts the windows on the
// folder as a start of the program does (putting back the draft that an earlier fork left), and
// types letters at the end of the editor's text, key after key, as key events to the text view.
// Reports on fd 3: "S" once the main window shows and the draft has been weighed, then
// "K <index> <ns>" once key `index` (letter 'a' + index % 26) is in the editor's text, with the
// time of the monotonic clock then; "E <message>" for every error box.
#include <cstdio>
#include <ctime>
#include <iostream>
#include <random>
#include <string>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app_fixture.h"

using namespace zorvik;

namespace {

void report(std::string line) {
    for (char& c : line)
        if (c == '\n') c = ' ';
    line += '\n';
    if (write(3, line.data(), line.size()) != ssize_t(line.size())) _exit(3);
}

long long monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

[[noreturn]] void run(const std::string& folder) {
    if (!gtk_init_check(nullptr, nullptr)) {
        report("E no X display");
        _exit(1);
    }
    set_exe_dir_for_tests(folder + "/");
    Application.error_box = [](const std::string& text) {
        report("E " + text);
        return ErrorAnswer::Ok;
    };
    question_box = [](GtkWindow*, const Question&) { return 0; };
    information_box = [](const Information&) {};
    Application.info_box = [](const std::string& text) { report("E " + text); };
    if (!test::start_windows()) {
        report("E the windows did not start");
        _exit(1);
    }
    test::pump();
    GtkWidget* view = Form1->Memo1->widget();
    GtkTextBuffer* buffer = Form1->Memo1->buffer();
    gtk_window_present(Form1->window());
    gtk_widget_grab_focus(view);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_place_cursor(buffer, &end);
    report("S");

    // Gaps of a fast typist, from 10 to 80 ms.
    std::minstd_rand random{unsigned(getpid())};
    GdkWindow* window = gtk_text_view_get_window(GTK_TEXT_VIEW(view), GTK_TEXT_WINDOW_TEXT);
    for (int i = 0;; ++i) {
        guint key = GDK_KEY_a + guint(i % 26);
        int before = gtk_text_buffer_get_char_count(buffer);
        gdk_test_simulate_key(window, -1, -1, key, GdkModifierType(0), GDK_KEY_PRESS);
        if (!test::wait_until([&] { return gtk_text_buffer_get_char_count(buffer) != before; },
                              std::chrono::seconds(60))) {
            report("E key " + std::to_string(i) + " never reached the editor");
            _exit(1);
        }
        report("K " + std::to_string(i) + " " + std::to_string(monotonic_ns()));
        gdk_test_simulate_key(window, -1, -1, key, GdkModifierType(0), GDK_KEY_RELEASE);
        int gap = 10 + int(random() % 71);
        test::wait_until([] { return false; }, std::chrono::milliseconds(gap));
    }
}

} // namespace

int main(int argc, char** argv) {
    setenv("NO_AT_BRIDGE", "1", 1);
    if (argc != 3 || std::string(argv[1]) != "--zygote") {
        std::fprintf(stderr, "usage: %s --zygote DIARY_FOLDER\n", argv[0]);
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        pid_t pid = fork();
        if (pid < 0) return 1;
        if (pid == 0) run(argv[2]);
        std::cout << "P " << pid << std::endl;
        int status = 0;
        waitpid(pid, &status, 0);
        std::cout << "W " << status << std::endl;
    }
    return 0;
}
