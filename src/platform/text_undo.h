// Undo and redo for a GtkTextView, which has neither of its own.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "platform/connection.h"
#include "platform/gobject_ptr.h"

namespace zorvik {

// Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo. Every change of the buffer is recorded, not only
// the user's, so that the history always matches the text. Typed characters join one step until
// the cursor moves, a line break is typed or a word starts after a space.
class TextUndo {
public:
    explicit TextUndo(GtkTextView* view);
    TextUndo(const TextUndo&) = delete;
    TextUndo& operator=(const TextUndo&) = delete;

    // For a change of the program's own that is followed by a Reset.
    class Pause {
    public:
        explicit Pause(TextUndo& undo);
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        TextUndo& undo_;
    };

    // Both throw, leaving the text as it is and the history empty, should the history no longer
    // match the text (only a change that bypassed the buffer's signals can do that).
    void Undo();
    void Redo();
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // After the program replaced the text, so that it cannot be undone into the old one.
    void Reset();
    // When the text is stored, so that Ctrl+Z goes back to the stored text before anything older.
    void EndStep() { open_ = false; }
    // The action that commits the composition is a step of its own.
    void CompositionOpened() { composing_ = true; }
    // Puts an open composition into the text first, so that Ctrl+Z takes it back as one step.
    std::function<void()> BeforeKeys;
    // Also while the focus is elsewhere in `window`, except in another text field.
    void TakeKeysFrom(GtkWindow* window);

    static constexpr std::size_t max_steps = 1000;
    static constexpr std::size_t max_bytes = std::size_t(4) << 20;

private:
    // Offsets count characters, as GtkTextIter offsets do.
    struct Edit {
        bool insert;
        int offset;
        std::string text;
    };
    enum class Run { None, Typing, Deleting, Program };
    struct Step {
        std::vector<Edit> edits;
        int cursor_before = 0;
        int cursor_after = 0;
        Run run = Run::None;
        std::size_t bytes() const;
    };

    void on_begin_user_action(GtkTextBuffer* buffer);
    void on_end_user_action(GtkTextBuffer* buffer);
    void on_insert_text(GtkTextBuffer* buffer, GtkTextIter* location, gchar* text, gint length);
    void on_inserted_text(GtkTextBuffer* buffer, GtkTextIter* location, gchar* text, gint length);
    void on_delete_range(GtkTextBuffer* buffer, GtkTextIter* start, GtkTextIter* end);
    void on_deleted_range(GtkTextBuffer* buffer, GtkTextIter* start, GtkTextIter* end);
    gboolean on_key_press(GtkWidget* widget, GdkEventKey* event);
    gboolean on_window_key_press(GtkWidget* window, GdkEventKey* event);
    bool handle_key(const GdkEventKey* event);
    void on_view_destroy(GtkWidget* widget);

    void record(Edit edit);
    void finish_step();
    bool merge_into_last(const Step& step);
    void push(Step step);
    int cursor_offset() const;
    bool apply(const Edit& edit, bool forward);
    void apply_step(const Step& step, bool forward);
    void place_cursor(int offset);

    GObjectPtr<GtkTextView> view_;
    GObjectPtr<GtkTextBuffer> buffer_;
    // A destroyed view has let go of the buffer; asking for it would make it a new one.
    bool view_destroyed_ = false;

    std::deque<Step> undo_;
    std::vector<Step> redo_;
    std::size_t bytes_ = 0; // text held by undo_ and redo_
    bool open_ = false;

    Step current_;
    int user_action_depth_ = 0;
    bool delete_pending_ = false;
    Edit pending_delete_{};
    int cursor_at_edit_ = 0;
    bool applying_ = false;
    bool composing_ = false;

    // Last, so that no handler runs on the members above while they go.
    std::vector<Connection> buffer_connections_;
    std::vector<Connection> view_connections_;
    Connection window_connection_;
};

} // namespace zorvik
