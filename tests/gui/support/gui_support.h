// What the in-process window tests share: a recorder in place of the error box, running the
// main loop until idle or until a condition holds, and temporary folders.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "main_loop.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "temp_dir.h"

namespace zorvik::test {

// Records every error box text and answers OK (or Abort, when asked to).
struct ErrorBoxRecorder {
    ErrorBoxRecorder();
    ~ErrorBoxRecorder();
    std::vector<std::string> texts;
    // The messages as given to the box, without the box's own sentences.
    std::vector<std::string> messages() const;
};

// Records every question and information box in place of the dialogs. A question takes the
// next of `answers` (true: the accepting button), or `otherwise` once they have run out.
struct MessageBoxRecorder {
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    std::vector<Question> questions;
    // The window that each question stood over.
    std::vector<GtkWindow*> parents;
    std::vector<Information> informations;
    // The buttons to answer the questions with, by index (0 キャンセル, 1 破棄, 2 保存, so that
    // false declines and true discards); once they are used up, `otherwise`.
    std::vector<int> answers;
    int otherwise = 1;
    // The secondary texts of the questions asked, in order.
    std::vector<std::string> asked() const;
};

// Runs the main loop until nothing is pending, flushing the X connection in between.
void pump();

// Simulates a press and release of the left (or another) mouse button at x, y of the widget.
void click_widget_at(GtkWidget* widget, int x, int y, int button = 1);
void press_key(GtkWidget* widget, guint keyval, GdkModifierType modifiers = GdkModifierType(0));

// Sets the screen density that GTK reports, as a desktop's font settings do.
void set_screen_dpi(int dpi);

// Answers the next question box (a message dialog asking the user) with `response`, once it is
// up, and keeps what it said: its main text, its second text and its buttons' labels.
class QuestionAnswer {
public:
    explicit QuestionAnswer(int response);
    ~QuestionAnswer();
    QuestionAnswer(const QuestionAnswer&) = delete;
    QuestionAnswer& operator=(const QuestionAnswer&) = delete;
    bool answered() const { return source_ == 0; }
    std::string text, secondary_text;
    std::vector<std::string> buttons;

private:
    static gboolean poll(gpointer self);
    int response_;
    guint source_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

} // namespace zorvik::test
