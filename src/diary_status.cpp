/*
 * Composes the status line from an unsaved mark, a note and a row count, or shows the keys when
 * there is none of these. A note lasts while the editor's text and day stay those it was set with.
 */
#include "diary_status.h"

#include "diary.h"

namespace zorvik {

void StatusLine::set_note(std::string note, const std::string& editor_text,
                          const std::string& day) {
    note_ = std::move(note);
    note_text_ = editor_text;
    note_day_ = day;
}

void StatusLine::follow(const std::string& editor_text, const std::string& day) {
    // Returning to the earlier text does not bring a cleared note back.
    if (note_.empty() || (editor_text == note_text_ && day == note_day_)) return;
    note_.clear();
    note_text_.clear();
    note_day_.clear();
}

std::string StatusLine::text() const {
    std::string text;
    auto add = [&](const std::string& part) {
        if (!text.empty()) text += "\u3000";
        text += part;
    };
    if (unsaved_) add(messages::unsaved_status);
    if (!note_.empty()) add(note_);
    if (rows_ >= 2) add(messages::rows_note(rows_));
    if (text.empty()) text = messages::keys_line;
    return text;
}

} // namespace zorvik
