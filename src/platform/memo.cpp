#include "platform/memo.h"

#include <glib.h>

namespace zorvik {

namespace {

// Length of the line break starting at `i`, or 0 when none starts there.
std::size_t line_break_at(std::string_view text, std::size_t i) {
    char c = text[i];
    if (c == '\n') return 1;
    if (c == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
    if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
        (text[i + 2] == '\xA8' || text[i + 2] == '\xA9'))
        return 3;
    return 0;
}

} // namespace

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (std::size_t n = line_break_at(text, i)) {
            lines.emplace_back(text.substr(start, i - start));
            i += n;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) (text += line) += '\n';
    return text;
}

std::string displayable_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const gchar* valid_end = nullptr;
        g_utf8_validate(p, end - p, &valid_end);
        out.append(p, valid_end);
        p = valid_end;
        if (p < end) {
            out += "\xEF\xBF\xBD";
            // Skip the one byte that stopped the validation; a truncated sequence's continuation
            // bytes each become a replacement character of their own on the next rounds.
            ++p;
        }
    }
    return out;
}

TMemo::TMemo(GtkWidget* text_view)
    : view_(text_view), undo_(std::make_unique<TextUndo>(GTK_TEXT_VIEW(text_view))) {}

std::string TMemo::Text() const {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer(), &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer(), &start, &end, TRUE);
    std::string result(text);
    g_free(text);
    return result;
}

void TMemo::SetText(std::string_view text) {
    std::string valid = displayable_utf8(text);
    gtk_text_buffer_set_text(buffer(), valid.data(), int(valid.size()));
    undo_->Reset();
}

void TMemo::Append(std::string_view item) {
    std::string valid = displayable_utf8(item);
    valid += '\n';
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer(), &end);
    gtk_text_buffer_insert(buffer(), &end, valid.data(), int(valid.size()));
}

void TMemo::Batch::Append(std::string_view item) {
    pending_ += displayable_utf8(item);
    pending_ += '\n';
}

void TMemo::Batch::flush() {
    if (pending_.empty()) return;
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(memo_.buffer(), &end);
    gtk_text_buffer_insert(memo_.buffer(), &end, pending_.data(), int(pending_.size()));
    pending_.clear();
    memo_.undo_->Reset();
}

void TMemo::ScrollToStart() {
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(buffer(), &start);
    gtk_text_buffer_place_cursor(buffer(), &start);
    // The mark form waits for the view to lay out its lines, which a fresh text has not yet.
    gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(view_), gtk_text_buffer_get_insert(buffer()), 0.0,
                                 FALSE, 0, 0);
}

} // namespace zorvik
