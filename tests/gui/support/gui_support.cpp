/*
 * Puts recorders in place of the program's message boxes, feeds simulated mouse and key events to
 * widgets, and answers real dialogs from the main loop. The recorders hook in with a pointer to
 * themselves and clear the hooks when they go, so they must stay in place while a box can come.
 * Each input helper pumps the loop, so handlers have run by the time it returns. DialogAnswer
 * polls from a timer that shares its State, and QuestionAnswer builds on it for message dialogs.
 */
#include "gui_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gdk/gdkkeysyms.h>

#include "platform/gobject_ptr.h"

namespace zorvik::test {

ErrorBoxRecorder::ErrorBoxRecorder() {
    Application.error_box = [this](const std::string& text) {
        texts.push_back(text);
        return ErrorAnswer::Ok;
    };
}

ErrorBoxRecorder::~ErrorBoxRecorder() {
    Application.error_box = nullptr;
}

std::vector<std::string> ErrorBoxRecorder::messages() const {
    const std::string tail =
        "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.";
    std::vector<std::string> out;
    for (const auto& text : texts) {
        // The ending is cut by length alone, without a comparison. The min keeps a text shorter
        // than the ending from wrapping the subtraction, and it comes out empty. One full stop
        // goes as well: "Disk full." gives "Disk full".
        std::string message = text.substr(0, text.size() - std::min(text.size(), tail.size()));
        if (!message.empty() && message.back() == '.') message.pop_back();
        out.push_back(message);
    }
    return out;
}

MessageBoxRecorder::MessageBoxRecorder() {
    question_box = [this](GtkWindow* parent, const Question& question) {
        questions.push_back(question);
        parents.push_back(parent);
        // With answers {0, 2} the first question gets 0, the second 2, and each later one
        // `otherwise`.
        if (answers.empty()) return otherwise;
        int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    information_box = [this](const Information& information) {
        informations.push_back(information);
    };
    error_message_box = [this](const std::string& message) { error_messages.push_back(message); };
}

MessageBoxRecorder::~MessageBoxRecorder() {
    question_box = nullptr;
    information_box = nullptr;
    error_message_box = nullptr;
}

std::vector<std::string> MessageBoxRecorder::asked() const {
    std::vector<std::string> out;
    for (const auto& question : questions)
        out.push_back(question.secondary);
    return out;
}

// The flush waits until the X server has handled the requests, and the next round takes the events
// they caused. Nothing here waits for a timer that is not yet due; that needs wait_until.
void pump() {
    for (int round = 0; round < 3; ++round) {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        gdk_flush();
    }
}

namespace {

void simulate_button(GtkWidget* widget, int x, int y, int button, GdkEventType type) {
    GdkWindow* window = gtk_widget_get_window(widget);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    // Widgets without a window of their own are placed within their parent's window.
    if (!gtk_widget_get_has_window(widget)) {
        x += a.x;
        y += a.y;
    }
    gdk_test_simulate_button(window, x, y, guint(button), GdkModifierType(0), type);
    pump();
}

} // namespace

void press_widget_at(GtkWidget* widget, int x, int y, int button) {
    simulate_button(widget, x, y, button, GDK_BUTTON_PRESS);
}

// Each half is pumped by itself, so the press has been handled before the release is sent. If the
// press opens a modal loop, the release follows only when that loop ends.
void click_widget_at(GtkWidget* widget, int x, int y, int button) {
    simulate_button(widget, x, y, button, GDK_BUTTON_PRESS);
    simulate_button(widget, x, y, button, GDK_BUTTON_RELEASE);
}

void press_key(GtkWidget* widget, guint keyval, GdkModifierType modifiers) {
    gtk_widget_grab_focus(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
    // Keys go to the focused widget, hence the grab above; -1, -1 puts the pointer in the middle
    // of the window.
    gdk_test_simulate_key(window, -1, -1, keyval, modifiers, GDK_KEY_PRESS);
    gdk_test_simulate_key(window, -1, -1, keyval, modifiers, GDK_KEY_RELEASE);
    pump();
}

void set_screen_dpi(int dpi) {
    // GTK counts this setting in 1024ths of a dot per inch, so 96 becomes 98304. It holds for the
    // whole process until it is set again, which is why the fixtures put 96 back.
    gtk_settings_set_long_property(gtk_settings_get_default(), "gtk-xft-dpi", dpi * 1024, "test");
    pump();
}

// Shared by the DialogAnswer and its timer. `source` is 0 once the timer has ended, which tells
// the destructor that there is nothing to remove.
struct DialogAnswer::State {
    GType type;
    std::string title;
    Answer answer;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::milliseconds allowed;
    guint source = 0;
    bool answered = false;

    GtkWindow* find() const {
        GtkWindow* found = nullptr;
        GListPtr windows(gtk_window_list_toplevels());
        // There is no early exit: the last match in the list wins. A window without a title
        // matches only when no title is asked for.
        for (GList* l = windows.get(); l; l = l->next) {
            auto* window = GTK_WINDOW(l->data);
            const gchar* t = gtk_window_get_title(window);
            if (G_TYPE_CHECK_INSTANCE_TYPE(window, type) &&
                gtk_widget_get_visible(GTK_WIDGET(window)) && (title.empty() || (t && title == t)))
                found = window;
        }
        return found;
    }

    // One round: answers the window when it is there and ready; false once the wait is over.
    bool poll() {
        // The answer is tried before the deadline is checked, so a window that is ready on a late
        // round still gets its answer.
        GtkWindow* window = find();
        if (window && answer(window)) {
            answered = true;
            return false;
        }
        if (std::chrono::steady_clock::now() < deadline) return true;
        std::string what = title.empty() ? g_type_name(type) : "\"" + title + "\"";
        ADD_FAILURE() << (window ? "the window " + what + " was never ready to be answered"
                                 : "no window " + what + " came")
                      << " within " << allowed.count() << " ms";
        if (window && GTK_IS_DIALOG(window))
            gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
        else if (window)
            gtk_widget_hide(GTK_WIDGET(window));
        return false;
    }
};

DialogAnswer::DialogAnswer(GType type, std::string title, Answer answer,
                           std::chrono::milliseconds deadline)
    : state_(
          std::make_shared<State>(State{type, std::move(title), std::move(answer),
                                        std::chrono::steady_clock::now() + deadline, deadline})) {
    // The source holds the state too, so that a released answer lives as long as its wait.
    state_->source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, 20,
        [](gpointer data) -> gboolean {
            State& state = **static_cast<std::shared_ptr<State>*>(data);
            if (state.poll()) return TRUE;
            // Returning FALSE makes GLib remove the source, and the destructor must not remove
            // that id again. The timer's own pointer keeps the state alive until this callback has
            // returned.
            state.source = 0;
            return FALSE;
        },
        new std::shared_ptr<State>(state_),
        [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
}

DialogAnswer::~DialogAnswer() {
    // After a release or a move state_ is null and the timer is left alone. Otherwise removing the
    // source also deletes the timer's pointer to the state.
    if (state_ && state_->source) g_source_remove(state_->source);
}

bool DialogAnswer::answered() const {
    return state_ && state_->answered;
}

void DialogAnswer::release() {
    // Only this owner lets go, so answered() is false from here on, whatever the timer does later.
    state_.reset();
}

QuestionAnswer::QuestionAnswer(int response)
    : answer_(GTK_TYPE_MESSAGE_DIALOG, "", [this, response](GtkWindow* question) {
          gchar *t = nullptr, *secondary = nullptr;
          g_object_get(question, "text", &t, "secondary-text", &secondary, nullptr);
          GCharPtr text_owner(t), secondary_owner(secondary);
          text = t ? t : "";
          secondary_text = secondary ? secondary : "";
          GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(question));
          GListPtr children(gtk_container_get_children(GTK_CONTAINER(area)));
          for (GList* l = children.get(); l; l = l->next)
              if (GTK_IS_BUTTON(l->data)) {
                  const gchar* label = gtk_button_get_label(GTK_BUTTON(l->data));
                  buttons.push_back(label ? label : "");
              }
          // Sent last, since the response may lead to the dialog being destroyed, and its texts
          // and buttons are read from it above.
          gtk_dialog_response(GTK_DIALOG(question), response);
          return true;
      }) {}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace zorvik::test
