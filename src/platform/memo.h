// The multi-line text control (the rules by which its text is seen as lines are in text_lines.h).
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "platform/composition.h"
#include "platform/connection.h"
#include "platform/gobject_ptr.h"
#include "platform/object.h"
#include "platform/text_lines.h"
#include "platform/text_undo.h"

namespace zorvik {

class TMemo : public TObject {
public:
    explicit TMemo(GtkWidget* text_view);
    ~TMemo() override;

    // The whole text. The reference stays valid, and the text it shows unchanged, until the
    // text area next changes.
    const std::string& Text() const;
    // Replaces the text; what the program puts there starts a fresh undo history.
    void SetText(std::string_view text);
    void Clear() { SetText({}); }
    // As one step of the undo history, so that Ctrl+Z brings the text back.
    void ClearAsEdit();
    void ReplaceAsEdit(std::string_view text);
    // Without reading the text.
    bool Empty() const;
    long Characters() const;

    // Fires after every change of the text that the program did not make itself (typing,
    // pasting, cutting, undo and redo, and the input method's composition); SetText, Clear,
    // Append and the batches stay silent.
    TNotifyEvent OnChange;

    std::vector<std::string> Lines() const { return split_lines(Text()); }
    std::string LinesText() const { return join_lines(Lines()); }
    void Append(std::string_view item);

    // Far cheaper than one buffer insertion per item; puts them in also when it ends by an error.
    // What it adds starts a fresh undo history, as SetText does.
    class Batch {
    public:
        explicit Batch(TMemo& memo);
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        ~Batch() { flush(); }
        void Append(std::string_view item);
        void flush();

    private:
        TMemo& memo_;
        std::string pending_;
    };

    void ScrollToStart();
    // The highlight is no selection and no edit: a key typed next goes in beside it, and it goes
    // at the next change of the text.
    void Highlight(std::size_t begin, std::size_t end);
    void ClearHighlight();
    // Character offsets; none when nothing is highlighted.
    std::optional<std::pair<long, long>> Highlighted() const;

    // Text typed but not yet committed; OnChange fires when it changes.
    const std::string& Composition() const { return composition_->Text(); }
    bool Composing() const { return composition_->Open(); }
    std::string TextWithComposition() const;
    // The copy of the text in memory when it is up to date, else nullptr; and that copy with the
    // open composition where it was opened. Neither calls the toolkit.
    const std::string* KnownText() const { return text_known_ ? &text_ : nullptr; }
    std::string KnownTextWithComposition() const;
    // As the editor does itself on a press in it, on losing the focus and before Ctrl+Z, Ctrl+Y
    // and Ctrl+Shift+Z act, so that these undo the composition first.
    bool CommitComposition() { return composition_->Commit(); }

    GtkWidget* widget() const { return view_; }
    GtkTextBuffer* buffer() const { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_)); }
    TextUndo& undo() { return *undo_; }

private:
    void on_changed(GtkTextBuffer*);
    // So that reading the text never copies it out of the buffer again.
    void on_insert_text(GtkTextBuffer*, GtkTextIter* location, gchar* text, gint length);
    void on_delete_range(GtkTextBuffer*, GtkTextIter* start, GtkTextIter* end);
    std::size_t byte_at(long offset) const;
    void forget_hint() const;
    // Neither the undo history nor the copy of the text watches the change, so a large text is
    // not copied on its way in or out.
    template <typename Change> void program_change(Change&& change);

    GtkWidget* view_;
    GObjectPtr<GtkTextBuffer> buffer_;
    std::unique_ptr<TextUndo> undo_;
    Connection changed_;
    Connection inserting_;
    Connection deleting_;
    // The texts the program puts there are known as they go in and every other edit is applied as
    // it is made, so that reading back a listing of megabytes, or the entry at each key, costs no
    // walk through the buffer.
    mutable std::string text_;
    mutable bool text_known_ = false;
    // The memory of the last text that SetText replaced, for the next Batch to fill.
    std::string spare_;
    // A character offset in the copy of the text and its byte, where the last edit was.
    mutable long hint_chars_ = 0;
    mutable std::size_t hint_bytes_ = 0;
    std::unique_ptr<ImComposition> composition_;
    GtkTextTag* highlight_ = nullptr;
    bool highlighted_ = false;
};

// For a text area's "populate-popup": appends items named `labels` to its right-click `menu`,
// after a separator that sets them apart from the toolkit's own items; returns them, shown.
std::vector<GtkWidget*> append_popup_items(GtkMenu* menu,
                                           std::initializer_list<const char*> labels);

} // namespace zorvik
