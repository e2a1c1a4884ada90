// The editor's baseline, apart from any display: the text that the program last put into the
// editor from the diary (a loaded day, its rows joined), last stored from it, or the empty text
// that a delete leaves, with the rows of the day that the text stands for. The editor's text is
// saved when it equals the baseline, with an input method's composition counted as typed;
// otherwise it is unsaved. Only a load, a store or a delete sets the baseline: text that the
// program puts into the editor for the user to store (a restored draft, an older version) stays
// unsaved until it is stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>

namespace zorvik {

class Baseline {
public:
    // A day was loaded: the editor shows `text`, made of the day's rows `rows` (their ID, in
    // ascending order; none for a day without an entry).
    void loaded(std::string text, std::vector<int64_t> rows) {
        set(std::move(text), std::move(rows));
    }
    // The editor's `text` was stored, and the day is now known to consist of `rows` (none when
    // the store does not tell, as a register does not).
    void stored(std::string text, std::vector<int64_t> rows = {}) {
        set(std::move(text), std::move(rows));
    }
    // The day's entry was deleted: the editor is empty.
    void deleted() { set({}, {}); }

    // Whether the editor, holding `editor_text` and composing no input, is saved.
    bool saved(std::string_view editor_text) const { return editor_text == text_; }
    // The baseline's length in characters: an editor of another length holds another text,
    // which a keystroke can tell without reading a large text.
    long characters() const { return characters_; }
    const std::string& text() const { return text_; }
    // The rows that the baseline stands for; two or more when a day of several rows is shown.
    const std::vector<int64_t>& rows() const { return rows_; }

private:
    void set(std::string text, std::vector<int64_t> rows) {
        text_ = std::move(text);
        rows_ = std::move(rows);
        characters_ = g_utf8_strlen(text_.data(), gssize(text_.size()));
    }
    std::string text_;
    long characters_ = 0;
    std::vector<int64_t> rows_;
};

} // namespace zorvik
