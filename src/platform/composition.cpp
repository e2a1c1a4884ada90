/*
 * Follows the text an input method is composing in an entry or text view, and can put it into the
 * widget before focus, a press or a caller ends it. preedit-changed keeps text_ current; Commit()
 * inserts that text and resets the input method. Since a reset may make the input method commit
 * the same text again, a guard blocks the widget's own commit handler until a commit arrives, a
 * key is pressed or a new composition starts.
 */
#include "platform/composition.h"

namespace zorvik {

namespace {

constexpr const char* composition_key = "zorvik-im-composition";

// Whatever is not a text view is cast to an entry, so the widget must be one of the two.
GtkIMContext* input_method_of(GtkWidget* widget) {
    if (GTK_IS_TEXT_VIEW(widget)) return GTK_TEXT_VIEW(widget)->im_context;
    return GTK_ENTRY(widget)->im_context;
}

} // namespace

ImComposition::ImComposition(GtkWidget* widget)
    : widget_(GObjectPtr<GtkWidget>::ref(widget)),
      im_(GObjectPtr<GtkIMContext>::ref(input_method_of(widget))) {
    // Finds the widget's own commit handler by its user data, the widget. If there is none the id
    // is 0, and Commit() sets no guard.
    widget_commit_handler_ = g_signal_handler_find(
        im_.get(), GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
        g_signal_lookup("commit", GTK_TYPE_IM_CONTEXT), 0, nullptr, nullptr, widget);
    g_object_set_data(G_OBJECT(widget), composition_key, this);
    preedit_changed_ = connect<&ImComposition::on_preedit_changed>(widget, "preedit-changed", this);
    im_commit_ = connect<&ImComposition::on_im_commit>(im_.get(), "commit", this);
    // Before the widget's own handlers, which tell the input method.
    focus_out_ = connect<&ImComposition::on_focus_out>(widget, "focus-out-event", this);
    key_press_ = connect<&ImComposition::on_key_press>(widget, "key-press-event", this);
    button_press_ = connect<&ImComposition::on_button_press>(widget, "button-press-event", this);
}

ImComposition::~ImComposition() {
    // The widget can outlive this object and must not be left with its commit handler blocked.
    end_commit_guard();
    // A later composition on the same widget may have taken over the key, and its entry must stay.
    if (g_object_get_data(G_OBJECT(widget_.get()), composition_key) == this)
        g_object_set_data(G_OBJECT(widget_.get()), composition_key, nullptr);
}

long ImComposition::cursor_offset() const {
    GtkWidget* widget = widget_.get();
    if (GTK_IS_ENTRY(widget)) return gtk_editable_get_position(GTK_EDITABLE(widget));
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    GtkTextIter cursor;
    gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
    return gtk_text_iter_get_offset(&cursor);
}

void ImComposition::on_preedit_changed(GtkWidget*, gchar* preedit) {
    std::string now = preedit ? preedit : "";
    // Also stops the empty preedit that follows the reset in Commit(), where text_ is already
    // empty, from firing OnChange a second time.
    if (now == text_) return;
    if (!now.empty()) {
        end_commit_guard();
        if (OnOpen) OnOpen();
    }
    text_ = std::move(now);
    at_ = cursor_offset();
    if (OnChange) OnChange();
}

void ImComposition::on_im_commit(GtkIMContext* im, gchar* text) {
    if (!guarding_) return;
    bool again = committed_ == text;
    // Must precede the emit below: it unblocks the widget's handler, and it makes this handler
    // return at its first line when the signal comes round again.
    end_commit_guard();
    // The widget's handler was blocked for this one: a commit of other text is the user's.
    if (!again) g_signal_emit_by_name(im, "commit", text);
}

gboolean ImComposition::on_focus_out(GtkWidget*, GdkEventFocus*) {
    Commit();
    return FALSE;
}

gboolean ImComposition::on_key_press(GtkWidget*, GdkEventKey*) {
    // What the user types now is new text, even where it equals the composition committed.
    end_commit_guard();
    return FALSE;
}

gboolean ImComposition::on_button_press(GtkWidget*, GdkEventButton*) {
    // Before the widget resets the input method and moves the cursor to the press.
    Commit();
    return FALSE;
}

// guarding_ is true just while one block is in place, so blocks and unblocks stay paired however
// often this is called.
void ImComposition::end_commit_guard() {
    if (!guarding_) return;
    guarding_ = false;
    committed_.clear();
    if (widget_commit_handler_ && g_signal_handler_is_connected(im_.get(), widget_commit_handler_))
        g_signal_handler_unblock(im_.get(), widget_commit_handler_);
}

void ImComposition::insert(const std::string& text) {
    GtkWidget* widget = widget_.get();
    if (GTK_IS_ENTRY(widget)) {
        GtkEditable* editable = GTK_EDITABLE(widget);
        if (!gtk_editable_get_editable(editable)) return;
        gtk_editable_delete_selection(editable);
        int position = gtk_editable_get_position(editable);
        // Moves `position` past the inserted text, which is where the cursor then goes.
        gtk_editable_insert_text(editable, text.data(), int(text.size()), &position);
        gtk_editable_set_position(editable, position);
        return;
    }
    GtkTextView* view = GTK_TEXT_VIEW(widget);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    bool editable = gtk_text_view_get_editable(view);
    gtk_text_buffer_begin_user_action(buffer);
    gtk_text_buffer_delete_selection(buffer, TRUE, editable);
    gtk_text_buffer_insert_interactive_at_cursor(buffer, text.data(), int(text.size()), editable);
    gtk_text_buffer_end_user_action(buffer);
    gtk_text_view_scroll_mark_onscreen(view, gtk_text_buffer_get_insert(buffer));
}

// Returns false, with no OnChange, when nothing is being composed.
bool ImComposition::Commit() {
    if (text_.empty()) return false;
    std::string text = std::move(text_);
    // Emptied before the insert, so that a handler the insert sets off cannot commit the same text
    // again.
    text_.clear();
    insert(text);
    // Lifts a guard left from an earlier commit; a second block on top of it would outlast the
    // single unblock.
    end_commit_guard();
    if (widget_commit_handler_) {
        g_signal_handler_block(im_.get(), widget_commit_handler_);
        committed_ = text;
        guarding_ = true;
    }
    // Comes after the guard is set, since the commit it may cause can arrive during this call;
    // unguarded, the text would go in twice.
    gtk_im_context_reset(im_.get());
    if (OnChange) OnChange();
    return true;
}

// Offers the key to the focused widget first while it has an open composition. False means that
// nothing took the key and the caller may use it.
bool ImComposition::InputMethodTakes(GtkWindow* window, GdkEventKey* event) {
    GtkWidget* focus = gtk_window_get_focus(window);
    auto* composition =
        focus ? static_cast<ImComposition*>(g_object_get_data(G_OBJECT(focus), composition_key))
              : nullptr;
    if (!composition || !composition->Open()) return false;
    return gtk_window_propagate_key_event(window, event);
}

} // namespace zorvik
