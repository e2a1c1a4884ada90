#include "platform/memo.h"

#include <algorithm>

#include <glib.h>

namespace zorvik {

TMemo::TMemo(GtkWidget* text_view)
    : view_(text_view),
      buffer_(GObjectPtr<GtkTextBuffer>::ref(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_view)))),
      undo_(std::make_unique<TextUndo>(GTK_TEXT_VIEW(text_view))),
      changed_(connect<&TMemo::on_changed>(buffer_.get(), "changed", this)),
      // Before the buffer's own handlers, which announce the change when they have made it.
      inserting_(connect<&TMemo::on_insert_text>(buffer_.get(), "insert-text", this)),
      deleting_(connect<&TMemo::on_delete_range>(buffer_.get(), "delete-range", this)) {
    composition_ = std::make_unique<ImComposition>(text_view);
    composition_->OnOpen = [this] { undo_->CompositionOpened(); };
    composition_->OnChange = [this] {
        if (OnChange) OnChange(this);
    };
    undo_->BeforeKeys = [this] { composition_->Commit(); };
}

TMemo::~TMemo() = default;

std::string TMemo::TextWithComposition() const {
    const std::string& text = Text();
    if (!Composing()) return text;
    GtkTextIter cursor;
    gtk_text_buffer_get_iter_at_mark(buffer_.get(), &cursor,
                                     gtk_text_buffer_get_insert(buffer_.get()));
    const char* at = g_utf8_offset_to_pointer(text.c_str(), gtk_text_iter_get_offset(&cursor));
    std::size_t split = std::size_t(at - text.c_str());
    std::string out;
    out.reserve(text.size() + Composition().size());
    out.append(text, 0, split).append(Composition()).append(text, split);
    return out;
}

std::string TMemo::KnownTextWithComposition() const {
    if (!text_known_) return {};
    if (!Composing()) return text_;
    long length = g_utf8_strlen(text_.c_str(), gssize(text_.size()));
    const char* at =
        g_utf8_offset_to_pointer(text_.c_str(), std::min(composition_->Offset(), length));
    std::size_t split = std::size_t(at - text_.c_str());
    return text_.substr(0, split) + Composition() + text_.substr(split);
}

std::size_t TMemo::byte_at(long offset) const {
    // From the last place found: typing moves little from one edit to the next.
    const char* base = text_.c_str();
    const char* at = g_utf8_offset_to_pointer(base + hint_bytes_, offset - hint_chars_);
    hint_chars_ = offset;
    hint_bytes_ = std::size_t(at - base);
    return hint_bytes_;
}

void TMemo::forget_hint() const {
    hint_chars_ = 0;
    hint_bytes_ = 0;
}

void TMemo::on_insert_text(GtkTextBuffer*, GtkTextIter* location, gchar* text, gint length) {
    if (!text_known_) return;
    std::size_t at = byte_at(gtk_text_iter_get_offset(location));
    text_.insert(at, text, std::size_t(length));
}

void TMemo::on_delete_range(GtkTextBuffer*, GtkTextIter* start, GtkTextIter* end) {
    if (!text_known_) return;
    long from = gtk_text_iter_get_offset(start), to = gtk_text_iter_get_offset(end);
    if (from > to) std::swap(from, to);
    std::size_t last = byte_at(to), first = byte_at(from);
    text_.erase(first, last - first);
}

void TMemo::on_changed(GtkTextBuffer*) {
#ifndef NDEBUG
    // The copy follows every edit: the debug builds, which the tests run, check it at each one.
    if (text_known_) {
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer_.get(), &start, &end);
        GCharPtr text(gtk_text_buffer_get_text(buffer_.get(), &start, &end, TRUE));
        g_assert(text_ == text.get());
    }
#endif
    ClearHighlight();
    if (OnChange) OnChange(this);
}

template <typename Change> void TMemo::program_change(Change&& change) {
    Connection::Block unwatched(changed_);
    Connection::Block uninserted(inserting_);
    Connection::Block undeleted(deleting_);
    forget_hint();
    TextUndo::Pause unrecorded(*undo_);
    ClearHighlight();
    change();
}

const std::string& TMemo::Text() const {
    if (!text_known_) {
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer_.get(), &start, &end);
        GCharPtr text(gtk_text_buffer_get_text(buffer_.get(), &start, &end, TRUE));
        text_.assign(text.get());
        text_known_ = true;
        forget_hint();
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
    forget_hint();
}

void TMemo::ReplaceAsEdit(std::string_view text) {
    std::string valid = displayable_utf8(text);
    GtkTextBuffer* b = buffer_.get();
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(b, &start, &end);
    gtk_text_buffer_begin_user_action(b);
    gtk_text_buffer_delete(b, &start, &end);
    gtk_text_buffer_get_start_iter(b, &start);
    gtk_text_buffer_insert(b, &start, valid.data(), int(valid.size()));
    gtk_text_buffer_end_user_action(b);
    text_ = std::move(valid);
    text_known_ = true;
    forget_hint();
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
        Connection::Block uninserted(inserting_);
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

long TMemo::Characters() const {
    return gtk_text_buffer_get_char_count(buffer_.get());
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

void TMemo::Highlight(std::size_t begin, std::size_t end) {
    const std::string& text = Text();
    if (begin > end || end > text.size()) return;
    ClearHighlight();
    GtkTextBuffer* b = buffer_.get();
    // The tag table, which the buffer owns, keeps the tag.
    if (!highlight_)
        highlight_ = gtk_text_buffer_create_tag(b, nullptr, "background", "#fce94f", "foreground",
                                                "#000000", nullptr);
    // The buffer's text is UTF-8: its bytes count as characters by their lead bytes.
    auto characters = [](std::string_view bytes) {
        return long(std::count_if(bytes.begin(), bytes.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    };
    std::string_view all(text);
    long from = characters(all.substr(0, begin));
    long to = from + characters(all.substr(begin, end - begin));
    GtkTextIter start, stop;
    gtk_text_buffer_get_iter_at_offset(b, &start, int(from));
    gtk_text_buffer_get_iter_at_offset(b, &stop, int(to));
    gtk_text_buffer_apply_tag(b, highlight_, &start, &stop);
    highlighted_ = true;
    gtk_text_buffer_place_cursor(b, &start);
    // The mark form waits for the view to lay out its lines, which a fresh text has not yet.
    gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(view_), gtk_text_buffer_get_insert(b), 0.1, FALSE, 0,
                                 0);
}

void TMemo::ClearHighlight() {
    if (!highlighted_) return;
    highlighted_ = false;
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer_.get(), &start, &end);
    gtk_text_buffer_remove_tag(buffer_.get(), highlight_, &start, &end);
}

std::optional<std::pair<long, long>> TMemo::Highlighted() const {
    if (!highlighted_) return std::nullopt;
    GtkTextIter at;
    gtk_text_buffer_get_start_iter(buffer_.get(), &at);
    if (!gtk_text_iter_has_tag(&at, highlight_) &&
        !gtk_text_iter_forward_to_tag_toggle(&at, highlight_))
        return std::nullopt;
    long from = gtk_text_iter_get_offset(&at);
    gtk_text_iter_forward_to_tag_toggle(&at, highlight_);
    return std::pair{from, long(gtk_text_iter_get_offset(&at))};
}

std::vector<GtkWidget*> append_popup_items(GtkMenu* menu,
                                           std::initializer_list<const char*> labels) {
    GtkWidget* separator = gtk_separator_menu_item_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), separator);
    gtk_widget_show(separator);
    std::vector<GtkWidget*> items;
    for (const char* label : labels) {
        GtkWidget* item = gtk_menu_item_new_with_label(label);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        gtk_widget_show(item);
        items.push_back(item);
    }
    return items;
}

} // namespace zorvik
