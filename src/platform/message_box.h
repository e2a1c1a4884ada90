// The question and information boxes: modal GTK message dialogs over a window, titled like the
// error box. Like the error box, each is reached through a replaceable function so that
// in-process tests can see and answer it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "platform/question.h"

namespace zorvik {

// Shows `message` in a box of the error kind over `parent`, with one OK button: for a failure
// that puts nothing at risk (the error box is for those that may).
void show_error_message(GtkWindow* parent, const std::string& message);

// Asks `question` over `parent` and returns the index of the button the user chose.
int ask_question(GtkWindow* parent, const Question& question);
void show_information(GtkWindow* parent, const Information& information);

// Replaceable boxes: when set, these answer in place of the real dialogs. The question box is
// told the window that the question would stand over.
extern std::function<int(GtkWindow* parent, const Question&)> question_box;
extern std::function<void(const Information&)> information_box;
extern std::function<void(const std::string&)> error_message_box;

// The real dialogs.
int show_question_dialog(GtkWindow* parent, const Question& question);
void show_information_dialog(GtkWindow* parent, const Information& information);
void show_error_message_dialog(GtkWindow* parent, const std::string& message);

} // namespace zorvik
