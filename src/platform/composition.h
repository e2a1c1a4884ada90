// An input method's open composition in a text area or a text field: text typed but not yet
// committed, shown underlined at the cursor and left out of the widget's text. The toolkit
// resets the input method on a press in the widget and tells it when the focus goes, and an
// input method may drop the composition then (Anthy does by default): this puts it into the
// text first.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "platform/connection.h"
#include "platform/gobject_ptr.h"

namespace zorvik {

class ImComposition {
public:
    // Binds to a GtkTextView or a GtkEntry.
    explicit ImComposition(GtkWidget* widget);
    ~ImComposition();
    ImComposition(const ImComposition&) = delete;
    ImComposition& operator=(const ImComposition&) = delete;

    // Empty while none is open.
    const std::string& Text() const { return text_; }
    bool Open() const { return !text_.empty(); }
    // The cursor's character offset when the composition last changed: where it was opened.
    long Offset() const { return at_; }

    // Inserts the open composition at the cursor, over the selection, as the widget inserts
    // what the input method commits (in a text area, as one user action), and resets the input
    // method, so that it is the user's text whatever the input method does with it on a reset
    // or when the focus goes; an input method that commits it again on the reset, at once or a
    // moment later, does not insert it a second time. Returns whether a composition was open.
    // Runs by itself on a press of any mouse button in the widget and when it loses the focus,
    // before the widget tells the input method.
    bool Commit();

    // For a window's shortcut key: when the window's focus is in a widget with a composition
    // open, hands the key to that widget (and so to its input method) first, and returns
    // whether it took the key. Keys that an input method uses while composing (Anthy's Ctrl+H
    // is Backspace, Escape drops the composition) are then its own, not the window's.
    static bool InputMethodTakes(GtkWindow* window, GdkEventKey* event);

    // Runs when a composition opens, before Text() changes.
    std::function<void()> OnOpen;
    // Runs after Text() changed, and after a composition was committed.
    std::function<void()> OnChange;

private:
    void on_preedit_changed(GtkWidget*, gchar* preedit);
    void on_im_commit(GtkIMContext*, gchar* text);
    gboolean on_focus_out(GtkWidget*, GdkEventFocus*);
    gboolean on_key_press(GtkWidget*, GdkEventKey*);
    gboolean on_button_press(GtkWidget*, GdkEventButton*);
    long cursor_offset() const;
    void insert(const std::string& text);
    // Lets the widget take the input method's commits again.
    void end_commit_guard();

    GObjectPtr<GtkWidget> widget_;
    std::string text_;
    long at_ = 0;
    // The widget's input method, and the widget's own handler of its commits.
    GObjectPtr<GtkIMContext> im_;
    gulong widget_commit_handler_ = 0;
    // A composition that Commit inserted: while it is set, the widget's commit handler is
    // blocked, and a commit of that same text is the input method's second copy of it.
    std::string committed_;
    bool guarding_ = false;
    // Last, so that no handler runs on the members above while they go.
    Connection preedit_changed_;
    Connection im_commit_;
    Connection focus_out_;
    Connection key_press_;
    Connection button_press_;
};

} // namespace zorvik
