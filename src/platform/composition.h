// The toolkit resets the input method on a press in the widget and tells it when the focus
// goes, and an input method may drop the composition then (Anthy does by default): this puts
// it into the text first.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "platform/connection.h"
#include "platform/gobject_ptr.h"

namespace zorvik {

class ImComposition {
public:
    explicit ImComposition(GtkWidget* widget);
    ~ImComposition();
    ImComposition(const ImComposition&) = delete;
    ImComposition& operator=(const ImComposition&) = delete;

    // Empty while none is open.
    const std::string& Text() const { return text_; }
    bool Open() const { return !text_.empty(); }
    // Where the composition was opened.
    long Offset() const { return at_; }

    // As the widget inserts what the input method commits (in a text area, as one user action),
    // then resets the input method, so that the text is the user's whatever the input method does
    // on a reset; one that commits it again, at once or a moment later, does not insert it twice.
    // Runs by itself on a press in the widget and when it loses the focus.
    bool Commit();

    // Hands a window's shortcut key to the focused widget's input method first while it composes:
    // keys it uses then (Anthy's Ctrl+H is Backspace, Escape drops the composition) are its own.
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
    void end_commit_guard();

    GObjectPtr<GtkWidget> widget_;
    std::string text_;
    long at_ = 0;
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
