/*
 * Records the changes a GtkTextBuffer reports as steps and replays them backwards or forwards.
 * Handlers that run before a change note what it will destroy, the old cursor and the doomed text,
 * and those that run after it record the edit. Edits inside a user action collect in current_
 * until finish_step closes it, while edits outside one go into the history at once as program
 * steps. Undo and Redo move a step between undo_ and redo_, with applying_ set so that the replay
 * is not recorded itself.
 */
#include "platform/text_undo.h"

#include <stdexcept>
#include <utility>

#include <gdk/gdkkeysyms.h>

namespace zorvik {

namespace {

// Characters, not bytes, because iterator offsets count characters: "é" takes two bytes but moves
// an offset by one.
int char_count(const std::string& text) {
    return int(g_utf8_strlen(text.data(), gssize(text.size())));
}

// The text must not be empty, since stepping back from its end would leave the string.
gunichar last_char(const std::string& text) {
    return g_utf8_get_char(g_utf8_prev_char(text.data() + text.size()));
}

// Beside the ASCII breaks, U+2028 and U+2029 separate lines and paragraphs. A typed break does not
// count as Run::Typing and so stays a step of its own.
bool is_line_break(gunichar c) {
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

// Our own changes to the buffer are applied as one user action and are not recorded.
class ApplyingScope {
public:
    ApplyingScope(GtkTextBuffer* buffer, bool& applying) : buffer_(buffer), applying_(applying) {
        // Set before the user action begins, because beginning it emits a signal whose handler
        // must already see the flag.
        applying_ = true;
        gtk_text_buffer_begin_user_action(buffer_);
    }
    ApplyingScope(const ApplyingScope&) = delete;
    ApplyingScope& operator=(const ApplyingScope&) = delete;
    ~ApplyingScope() {
        // The reverse order of the constructor, for the same reason; it also runs when apply_step
        // throws.
        gtk_text_buffer_end_user_action(buffer_);
        applying_ = false;
    }

private:
    GtkTextBuffer* buffer_;
    bool& applying_;
};

} // namespace

// Counts the text alone, so max_bytes limits the recorded text and not the memory of the
// containers.
std::size_t TextUndo::Step::bytes() const {
    std::size_t sum = 0;
    for (const auto& edit : edits)
        sum += edit.text.size();
    return sum;
}

TextUndo::TextUndo(GtkTextView* view)
    : view_(GObjectPtr<GtkTextView>::ref(view)),
      buffer_(GObjectPtr<GtkTextBuffer>::ref(gtk_text_view_get_buffer(view))) {
    GtkTextBuffer* b = buffer_.get();
    buffer_connections_.push_back(
        connect<&TextUndo::on_begin_user_action>(b, "begin-user-action", this));
    buffer_connections_.push_back(
        connect<&TextUndo::on_end_user_action>(b, "end-user-action", this));
    // The plain connection runs before the buffer makes the change and connect_after runs once it
    // is made; recording needs both moments.
    buffer_connections_.push_back(connect<&TextUndo::on_insert_text>(b, "insert-text", this));
    buffer_connections_.push_back(
        connect_after<&TextUndo::on_inserted_text>(b, "insert-text", this));
    buffer_connections_.push_back(connect<&TextUndo::on_delete_range>(b, "delete-range", this));
    buffer_connections_.push_back(
        connect_after<&TextUndo::on_deleted_range>(b, "delete-range", this));
    view_connections_.push_back(connect<&TextUndo::on_key_press>(view, "key-press-event", this));
    view_connections_.push_back(connect<&TextUndo::on_view_destroy>(view, "destroy", this));
}

// Only the buffer's handlers are blocked; the shortcut keys stay connected.
TextUndo::Pause::Pause(TextUndo& undo) : undo_(undo) {
    for (const Connection& c : undo_.buffer_connections_)
        c.block();
}

TextUndo::Pause::~Pause() {
    for (const Connection& c : undo_.buffer_connections_)
        c.unblock();
}

void TextUndo::on_view_destroy(GtkWidget*) {
    view_destroyed_ = true;
}

// The depth of user actions is left alone, so a reset in the middle of one still pairs with its
// end signal; finish_step then sees only the edits made after the reset.
void TextUndo::Reset() {
    bytes_ = 0;
    undo_.clear();
    redo_.clear();
    current_.edits.clear();
    delete_pending_ = false;
    open_ = false;
}

int TextUndo::cursor_offset() const {
    GtkTextIter iter;
    gtk_text_buffer_get_iter_at_mark(buffer_.get(), &iter,
                                     gtk_text_buffer_get_insert(buffer_.get()));
    return gtk_text_iter_get_offset(&iter);
}

void TextUndo::on_begin_user_action(GtkTextBuffer*) {
    if (applying_) return;
    // Only the outermost action opens a step: nested ones raise the depth from 1 to 2 and add
    // their edits to the same step.
    if (user_action_depth_++ > 0) return;
    current_ = Step{};
    current_.cursor_before = cursor_offset();
}

void TextUndo::on_end_user_action(GtkTextBuffer*) {
    // An end whose begin was not counted, as when the handlers were blocked at the time, must not
    // take the depth below 0.
    if (applying_ || user_action_depth_ == 0) return;
    if (--user_action_depth_ > 0) return;
    finish_step();
}

void TextUndo::on_insert_text(GtkTextBuffer*, GtkTextIter*, gchar*, gint) {
    // Read before the insertion, which may move the cursor. Inside a user action cursor_before is
    // already known.
    if (!applying_ && user_action_depth_ == 0) cursor_at_edit_ = cursor_offset();
}

// Recorded once the buffer has made the change, so that an insertion another handler stopped
// is not in the history; by now `location` has moved to the end of the new text.
void TextUndo::on_inserted_text(GtkTextBuffer*, GtkTextIter* location, gchar* text, gint length) {
    if (applying_ || length == 0) return;
    std::string inserted(text, std::size_t(length));
    // Inserting "abc" at 5 leaves `location` at 8, and 8 - 3 gives back 5.
    int offset = gtk_text_iter_get_offset(location) - char_count(inserted);
    record(Edit{true, offset, std::move(inserted)});
}

void TextUndo::on_delete_range(GtkTextBuffer* buffer, GtkTextIter* start, GtkTextIter* end) {
    if (applying_) return;
    // Drops what an earlier deletion left behind if it was stopped before on_deleted_range ran.
    delete_pending_ = false;
    if (gtk_text_iter_equal(start, end)) return;
    // Copies are put in order, so the iterators that the signal passes on stay as they were.
    GtkTextIter from = *start, to = *end;
    gtk_text_iter_order(&from, &to);
    // The slice keeps one character for each image or child widget, so the offsets stay right.
    GCharPtr text(gtk_text_buffer_get_slice(buffer, &from, &to, TRUE));
    pending_delete_ = Edit{false, gtk_text_iter_get_offset(&from), text.get()};
    delete_pending_ = true;
    if (user_action_depth_ == 0) cursor_at_edit_ = cursor_offset();
}

void TextUndo::on_deleted_range(GtkTextBuffer*, GtkTextIter* start, GtkTextIter*) {
    if (applying_ || !delete_pending_) return;
    delete_pending_ = false;
    // GTK leaves `start` where the text was. Another offset means that the deletion made is not
    // the one noted.
    if (gtk_text_iter_get_offset(start) != pending_delete_.offset) return;
    record(std::move(pending_delete_));
}

// A new edit makes the redo steps useless, as their offsets describe a text that no longer
// follows, so their bytes leave the total with them.
void TextUndo::record(Edit edit) {
    for (const auto& step : redo_)
        bytes_ -= step.bytes();
    redo_.clear();
    if (user_action_depth_ > 0) {
        // Not yet in bytes_: the step is counted when finish_step pushes or merges it.
        current_.edits.push_back(std::move(edit));
        return;
    }
    // Consecutive changes of the program's own form one step, so that undoing never returns to a
    // state in between.
    Step step;
    step.run = Run::Program;
    step.cursor_before = cursor_at_edit_;
    step.cursor_after = cursor_offset();
    step.edits.push_back(std::move(edit));
    // The joined step keeps the first change's cursor_before and takes the latest cursor_after.
    if (open_ && !undo_.empty() && undo_.back().run == Run::Program) {
        Step& last = undo_.back();
        bytes_ += step.bytes();
        last.edits.push_back(std::move(step.edits.front()));
        last.cursor_after = step.cursor_after;
    } else {
        push(std::move(step));
    }
    // Not worth the memory: the program's own texts need not be restorable.
    if (bytes_ > max_bytes) Reset();
}

void TextUndo::finish_step() {
    Step step = std::move(current_);
    current_ = Step{};
    // An action without edits leaves composing_ set for the action that does commit the text.
    if (step.edits.empty()) return;
    step.cursor_after = cursor_offset();
    if (std::exchange(composing_, false)) {
        // The step keeps Run::None, so neither the typing before it nor the typing after it can
        // join it.
        push(std::move(step));
        return;
    }
    const Edit& last = step.edits.back();
    bool single = !last.text.empty() && char_count(last.text) == 1;
    // Two edits are allowed for typing over a selection, a deletion followed by one character.
    // Such a step cannot join an older one, but later characters can join it.
    if (last.insert && single && !is_line_break(last_char(last.text)) &&
        (step.edits.size() == 1 || (step.edits.size() == 2 && !step.edits.front().insert)))
        step.run = Run::Typing;
    else if (!last.insert && single && step.edits.size() == 1)
        step.run = Run::Deleting;
    if (!merge_into_last(step)) push(std::move(step));
}

// Nothing is changed when this returns false, so the caller can still push the step whole.
bool TextUndo::merge_into_last(const Step& step) {
    if (!open_ || undo_.empty() || step.run == Run::None || step.edits.size() != 1) return false;
    Step& last = undo_.back();
    // A cursor moved between the two steps ends the run, even if it is the same kind of edit.
    if (last.run != step.run || last.cursor_after != step.cursor_before) return false;
    Edit& into = last.edits.back();
    const Edit& edit = step.edits.front();
    if (step.run == Run::Typing) {
        // The new character must follow directly: "ab" at 3 takes an insertion at 5 and no other.
        if (edit.offset != into.offset + char_count(into.text)) return false;
        // A word starts a new step; the spaces after a word belong to it.
        if (g_unichar_isspace(last_char(into.text)) && !g_unichar_isspace(last_char(edit.text)))
            return false;
        into.text += edit.text;
    } else if (edit.offset + 1 == into.offset) { // Backspace
        // In "abc", Backspace removes "c" at 2 and then "b" at 1; the joined edit is "bc" at 1.
        into.text.insert(0, edit.text);
        into.offset = edit.offset;
    } else if (edit.offset == into.offset) { // Delete
        // The Delete key keeps its offset: "a" and then "b" removed at 0 become "ab" at 0.
        into.text += edit.text;
    } else {
        return false;
    }
    bytes_ += edit.text.size();
    last.cursor_after = step.cursor_after;
    return true;
}

void TextUndo::push(Step step) {
    bytes_ += step.bytes();
    undo_.push_back(std::move(step));
    open_ = true;
    // The newest step stays whatever its size: it is the one the user most likely wants back.
    while (undo_.size() > 1 && (undo_.size() > max_steps || bytes_ > max_bytes)) {
        // Subtracted before the step goes, so that bytes_ keeps matching what the two stacks hold.
        bytes_ -= undo_.front().bytes();
        undo_.pop_front();
    }
}

// Returns false with the buffer untouched when the edit does not fit the text.
bool TextUndo::apply(const Edit& edit, bool forward) {
    GtkTextBuffer* b = buffer_.get();
    int length = char_count(edit.text);
    // GTK would turn an offset beyond the end into the end itself and hide the mismatch.
    if (edit.offset < 0 || edit.offset > gtk_text_buffer_get_char_count(b)) return false;
    GtkTextIter start;
    gtk_text_buffer_get_iter_at_offset(b, &start, edit.offset);
    // Redoing an insertion and undoing a deletion both insert; the other two cases delete.
    if (edit.insert == forward) {
        gtk_text_buffer_insert(b, &start, edit.text.data(), int(edit.text.size()));
        return true;
    }
    GtkTextIter end;
    gtk_text_buffer_get_iter_at_offset(b, &end, edit.offset + length);
    GCharPtr there(gtk_text_buffer_get_slice(b, &start, &end, TRUE));
    // If `end` was cut short at the end of the buffer, the slice is shorter and fails here too.
    if (edit.text != there.get()) return false;
    gtk_text_buffer_delete(b, &start, &end);
    return true;
}

void TextUndo::apply_step(const Step& step, bool forward) {
    std::size_t n = step.edits.size();
    // Each offset assumes the edits before it. After "ab" at 0 and "c" at 2, undoing must take "c"
    // out first. The rollback below uses the same indices downwards with the direction turned
    // round.
    auto edit_at = [&](std::size_t i) -> const Edit& {
        return step.edits[forward ? i : n - 1 - i];
    };
    ApplyingScope scope(buffer_.get(), applying_);
    for (std::size_t i = 0; i < n; ++i) {
        if (apply(edit_at(i), forward)) continue;
        // The history no longer matches the text, which only a change that bypassed the buffer's
        // signals can cause: put back what this step changed and start afresh.
        while (i-- > 0)
            apply(edit_at(i), !forward);
        Reset();
        throw std::logic_error("The undo history does not match the text");
    }
}

void TextUndo::place_cursor(int offset) {
    GtkTextIter iter;
    gtk_text_buffer_get_iter_at_offset(buffer_.get(), &iter, offset);
    gtk_text_buffer_place_cursor(buffer_.get(), &iter);
    // The insert mark belongs to this buffer, so a view that now shows another one cannot scroll
    // to it.
    if (!view_destroyed_ && gtk_text_view_get_buffer(view_.get()) == buffer_.get())
        gtk_text_view_scroll_mark_onscreen(view_.get(), gtk_text_buffer_get_insert(buffer_.get()));
}

void TextUndo::Undo() {
    // Within an open user action current_ is incomplete, and a replay would shift the text under
    // its offsets.
    if (undo_.empty() || applying_ || user_action_depth_ > 0) return;
    // Moved out first, because a failing apply_step clears both stacks while still using the step.
    Step step = std::move(undo_.back());
    undo_.pop_back();
    open_ = false;
    apply_step(step, false);
    place_cursor(step.cursor_before);
    // bytes_ covers both stacks, so moving a step between them leaves it as it is.
    redo_.push_back(std::move(step));
}

void TextUndo::Redo() {
    if (redo_.empty() || applying_ || user_action_depth_ > 0) return;
    Step step = std::move(redo_.back());
    redo_.pop_back();
    open_ = false;
    apply_step(step, true);
    place_cursor(step.cursor_after);
    // Not through push, which would count the bytes again and let the next typed character join
    // this step.
    undo_.push_back(std::move(step));
}

bool TextUndo::handle_key(const GdkEventKey* event) {
    // Caps Lock and Num Lock are not part of the shortcut.
    guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    // With Shift or Caps Lock the key arrives as a capital Z.
    guint key = gdk_keyval_to_lower(event->keyval);
    bool undo = key == GDK_KEY_z && mods == GDK_CONTROL_MASK;
    bool redo = (key == GDK_KEY_z && mods == guint(GDK_CONTROL_MASK | GDK_SHIFT_MASK)) ||
                (key == GDK_KEY_y && mods == GDK_CONTROL_MASK);
    if (!undo && !redo) return false;
    if (view_destroyed_ || !gtk_text_view_get_editable(view_.get())) return false;
    // Called before the stacks are looked at, since it may add the very step to be undone.
    if (BeforeKeys) BeforeKeys();
    if (undo)
        Undo();
    else
        Redo();
    // The key counts as handled even when there was nothing to undo or redo.
    return true;
}

gboolean TextUndo::on_key_press(GtkWidget*, GdkEventKey* event) {
    return handle_key(event);
}

void TextUndo::TakeKeysFrom(GtkWindow* window) {
    window_connection_ = connect<&TextUndo::on_window_key_press>(window, "key-press-event", this);
}

gboolean TextUndo::on_window_key_press(GtkWidget* window, GdkEventKey* event) {
    // A text field, this view included, handles its own keys.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    // Returning FALSE lets the window pass the key on to the focused widget.
    if (focus && (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus))) return FALSE;
    return handle_key(event);
}

} // namespace zorvik
