// The program's windows driven through a script of register, change and delete actions, each
// reported on fd 3 as soon as its handler (and so its commit) has returned; the kill test runs
// this and kills it at random moments.
//
//   rel_kill_child DIARY_FOLDER SCRIPT      runs one script
//   rel_kill_child --zygote DIARY_FOLDER    runs each script named on standard input
//
// A script holds one action after another: "R|C|D <day text> <length>\n<text>\n". Reports:
// "S" once the main window shows, the action's index after each action, "D" after the last,
// and "E <message>" for every error box (answered OK).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "app_fixture.h"
#include "platform/date_time.h"

using namespace zorvik;

namespace {

struct Action {
    char kind;
    std::string day;
    std::string text;
};

std::vector<Action> read_script(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<Action> actions;
    Action a;
    std::size_t length;
    while (in >> a.kind >> a.day >> length) {
        in.get();
        a.text.assign(length, '\0');
        in.read(a.text.data(), std::streamsize(length));
        in.get();
        actions.push_back(a);
    }
    return actions;
}

// One write of a short line: it reaches the pipe whole, and stays there when this process dies.
void report(std::string line) {
    for (char& c : line)
        if (c == '\n') c = ' ';
    line += '\n';
    if (write(3, line.data(), line.size()) != ssize_t(line.size())) _exit(3);
}

TDateTime date_of(const std::string& day) {
    return encode_date(std::stoi(day.substr(0, 4)), std::stoi(day.substr(5, 2)),
                       std::stoi(day.substr(8, 2)));
}

// Runs the script on the windows; never returns.
[[noreturn]] void run(const std::string& folder, const std::string& script_path) {
    std::vector<Action> script = read_script(script_path);
    if (!gtk_init_check(nullptr, nullptr)) {
        report("E no X display");
        _exit(1);
    }
    set_exe_dir_for_tests(folder + "/");
    Application.error_box = [](const std::string& text) {
        report("E " + text);
        return ErrorAnswer::Ok;
    };
    // The script's text replaces whatever the day showed, as a user who discards it does; a
    // change of a day without an entry has nothing to report here.
    question_box = [](GtkWindow*, const Question&) { return 1; }; // 破棄
    information_box = [](const Information&) {};
    // A start that finds the folder held, or a main window that never shows, says so instead of
    // waiting in a box that nobody answers.
    Application.info_box = [](const std::string& text) { report("E " + text); };
    if (!test::start_windows()) {
        report("E the windows did not start");
        _exit(1);
    }
    test::pump();
    // Counts the button handlers that returned, so that an action is reported only once its
    // handler has run to its end, not merely once its click was sent.
    int finished = 0;
    for (TButton* b : {Form1->InsertBtn.get(), Form1->PostBtn.get(), Form1->DelBtn.get()}) {
        b->OnClick = [handler = b->OnClick, &finished](TObject* sender) {
            handler(sender);
            ++finished;
        };
    }
    report("S");

    for (std::size_t i = 0; i < script.size(); ++i) {
        const Action& action = script[i];
        test::show_and_click(date_of(action.day));
        if (action.kind != 'D') Form1->Memo1->SetText(action.text);
        TButton& button = action.kind == 'R'   ? *Form1->InsertBtn
                          : action.kind == 'C' ? *Form1->PostBtn
                                               : *Form1->DelBtn;
        test::click(button);
        if (!test::wait_until([&] { return finished == int(i) + 1; })) {
            report("E the click on action " + std::to_string(i) + " ran no handler");
            _exit(1);
        }
        report(std::to_string(i));
    }
    report("D");
    // Waits for the kill; ending by itself would run the close steps, which are no part of this.
    for (;;)
        pause();
}

} // namespace

int main(int argc, char** argv) {
    setenv("NO_AT_BRIDGE", "1", 1);
    if (argc == 3 && std::string(argv[1]) != "--zygote") run(argv[1], argv[2]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIARY_FOLDER SCRIPT | --zygote DIARY_FOLDER\n", argv[0]);
        return 2;
    }
    // Zygote: each script path read from standard input is run in a fresh fork of this process,
    // which has not touched GTK yet, so that a run costs no program start. The fork's pid
    // ("P <pid>") and, once it has died, its wait status ("W <status>") go to standard output.
    std::string line;
    while (std::getline(std::cin, line)) {
        pid_t pid = fork();
        if (pid < 0) return 1;
        if (pid == 0) run(argv[2], line);
        std::cout << "P " << pid << std::endl;
        int status = 0;
        waitpid(pid, &status, 0);
        std::cout << "W " << status << std::endl;
    }
    return 0;
}
