// What the in-process window tests share: a recorder in place of the error box, running the
// main loop until idle or until a condition holds, and temporary folders.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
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

// Records every question, information and error message box in place of the dialogs. A question
// takes the next of `answers` (true: the accepting button), or `otherwise` once they have run out.
struct MessageBoxRecorder {
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    std::vector<Question> questions;
    // The window that each question stood over.
    std::vector<GtkWindow*> parents;
    std::vector<Information> informations;
    std::vector<std::string> error_messages;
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
// The press alone, its release left to come later or never.
void press_widget_at(GtkWidget* widget, int x, int y, int button = 1);
void press_key(GtkWidget* widget, guint keyval, GdkModifierType modifiers = GdkModifierType(0));

// Sets the screen density that GTK reports, as a desktop's font settings do.
void set_screen_dpi(int dpi);

// The one way the in-process tests answer a dialog or a modal window: from the main loop (the
// one that the modal window runs, too), every 20 ms, it looks for a visible top-level window of
// `type` whose title is `title` (any title when empty; the newest when several match) and hands
// it to `answer`, which does what the user would (sets a name, gives the dialog its response,
// hides the window) and returns true, or returns false to be asked again on the next round (a
// window still settling). When no answer has been given within `deadline` the test fails, and a
// dialog that is up is cancelled (another window hidden) so that the test goes on instead of
// hanging. The wait ends when the object goes, unless it was let go with `release`.
class DialogAnswer {
public:
    using Answer = std::function<bool(GtkWindow*)>;
    DialogAnswer(GType type, std::string title, Answer answer,
                 std::chrono::milliseconds deadline = std::chrono::seconds(60));
    ~DialogAnswer();
    DialogAnswer(const DialogAnswer&) = delete;
    DialogAnswer& operator=(const DialogAnswer&) = delete;
    DialogAnswer(DialogAnswer&&) = default;
    bool answered() const;
    // Lets the wait go on by itself after the object has gone, until it answers or its deadline
    // passes.
    void release();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Answers the next question box (a message dialog asking the user) with `response`, once it is
// up, and keeps what it said: its main text, its second text and its buttons' labels.
class QuestionAnswer {
public:
    explicit QuestionAnswer(int response);
    QuestionAnswer(const QuestionAnswer&) = delete;
    QuestionAnswer& operator=(const QuestionAnswer&) = delete;
    bool answered() const { return answer_.answered(); }
    std::string text, secondary_text;
    std::vector<std::string> buttons;

private:
    DialogAnswer answer_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

} // namespace zorvik::test
