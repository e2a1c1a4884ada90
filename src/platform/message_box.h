// The question and information boxes: modal GTK message dialogs over a window, titled like the
// error box. Like the error box, each is reached through a replaceable function so that
// in-process tests can see and answer it.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>

namespace zorvik {

struct Question {
    std::string primary, secondary;
    // The captions of the two buttons, the declining one on the left, where it is the default
    // and also what Escape and the close button answer.
    std::string decline, accept;
};

struct Information {
    std::string primary, secondary;
};

// Shows `message` in a box of the error kind over `parent`, with one OK button: for a failure
// that puts nothing at risk (the error box is for those that may).
void show_error_message(GtkWindow* parent, const std::string& message);

// Asks `question` over `parent` and returns whether the user chose the accepting button.
bool ask_question(GtkWindow* parent, const Question& question);
void show_information(GtkWindow* parent, const Information& information);

// Replaceable boxes: when set, these answer in place of the real dialogs.
extern std::function<bool(const Question&)> question_box;
extern std::function<void(const Information&)> information_box;
extern std::function<void(const std::string&)> error_message_box;

// The real dialogs.
bool show_question_dialog(GtkWindow* parent, const Question& question);
void show_information_dialog(GtkWindow* parent, const Information& information);
void show_error_message_dialog(GtkWindow* parent, const std::string& message);

} // namespace zorvik
