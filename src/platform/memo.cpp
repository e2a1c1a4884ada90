#include "platform/memo.h"

namespace zorvik {

TMemo::TMemo(GtkWidget* text_view)
    : view_(text_view),
      buffer_(GObjectPtr<GtkTextBuffer>::ref(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_view)))),
      undo_(std::make_unique<TextUndo>(GTK_TEXT_VIEW(text_view))),
      changed_(connect<&TMemo::on_changed>(buffer_.get(), "changed", this)),
      preedit_changed_(connect<&TMemo::on_preedit>(text_view, "preedit-changed", this)) {}

void TMemo::on_preedit(GtkTextView*, gchar* preedit) {
    std::string now = preedit ? preedit : "";
    if (now == preedit_) return;
    preedit_ = std::move(now);
    if (OnChange) OnChange(this);
}

void TMemo::on_changed(GtkTextBuffer*) {
    text_known_ = false;
    std::string().swap(text_);
    if (OnChange) OnChange(this);
}

template <typename Change> void TMemo::program_change(Change&& change) {
    Connection::Block unwatched(changed_);
    TextUndo::Pause unrecorded(*undo_);
    change();
}

const std::string& TMemo::Text() const {
    if (!text_known_) {
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer_.get(), &start, &end);
        GCharPtr text(gtk_text_buffer_get_text(buffer_.get(), &start, &end, TRUE));
        text_.assign(text.get());
        text_known_ = true;
    }
    return text_;
}

void TMemo::SetText(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    append_displayable_utf8(valid, text);
    program_change(
        [&] { gtk_text_buffer_set_text(buffer_.get(), valid.data(), int(valid.size())); });
    // A large text replaced leaves its memory to the batch that most likely follows: filling
    // memory already in use is far cheaper than fresh memory.
    if (text_.capacity() > spare_.capacity()) {
        spare_ = std::move(text_);
        spare_.clear();
    }
    text_ = std::move(valid);
    text_known_ = true;
    undo_->Reset();
}

void TMemo::ClearAsEdit() {
    GtkTextBuffer* b = buffer_.get();
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(b, &start, &end);
    // As one user action, the history keeps the text whatever its size, as the newest step.
    gtk_text_buffer_begin_user_action(b);
    gtk_text_buffer_delete(b, &start, &end);
    gtk_text_buffer_end_user_action(b);
    text_.clear();
    text_known_ = true;
}

void TMemo::Append(std::string_view item) {
    std::string valid;
    append_displayable_utf8(valid, item);
    valid += '\n';
    GtkTextBuffer* b = buffer_.get();
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(b, &end);
    {
        // The history records this one: only the copy of the text is kept up to date by hand.
        Connection::Block unwatched(changed_);
        gtk_text_buffer_insert(b, &end, valid.data(), int(valid.size()));
    }
    if (text_known_) text_ += valid;
}

TMemo::Batch::Batch(TMemo& memo) : memo_(memo) {
    pending_.swap(memo_.spare_);
}

void TMemo::Batch::Append(std::string_view item) {
    append_displayable_utf8(pending_, item);
    pending_ += '\n';
}

void TMemo::Batch::flush() {
    if (pending_.empty()) return;
    GtkTextBuffer* b = memo_.buffer_.get();
    memo_.program_change([&] {
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(b, &end);
        gtk_text_buffer_insert(b, &end, pending_.data(), int(pending_.size()));
    });
    if (memo_.text_known_) {
        // After a Clear the collected text is the whole text: it moves, and is not copied.
        if (memo_.text_.empty())
            memo_.text_ = std::move(pending_);
        else
            memo_.text_ += pending_;
    }
    pending_.clear();
    // A much shorter text than the last one need not keep all of its memory.
    std::string& text = memo_.text_;
    if (text.capacity() > 2 * text.size() + (std::size_t(1) << 20)) text.shrink_to_fit();
    memo_.undo_->Reset();
}

bool TMemo::Empty() const {
    return gtk_text_buffer_get_char_count(buffer_.get()) == 0;
}

void TMemo::ScrollToStart() {
    GtkTextBuffer* b = buffer_.get();
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(b, &start);
    gtk_text_buffer_place_cursor(b, &start);
    // The mark form waits for the view to lay out its lines, which a fresh text has not yet.
    gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(view_), gtk_text_buffer_get_insert(b), 0.0, FALSE, 0,
                                 0);
}

} // namespace zorvik
