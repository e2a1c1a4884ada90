// What the main window's status bar says, apart from any display: the parts that apply, joined
// by one ideographic space (U+3000) in this order:
//   1. "未登録" while the editor's text is unsaved;
//   2. the latest note ("登録しました。", ...), until the editor's text or the editor's day
//      changes;
//   3. "この日の N 件の日記を続けて表示しています。" while a day of N >= 2 rows is shown.
// When none applies, the keys of the windows (messages::keys_line). The window tells the line what
// happened and shows text().
#pragma once

#include <string>

namespace zorvik {

class StatusLine {
public:
    // Sets the note, replacing the one before. It holds while the editor shows `editor_text`
    // of `day` (a day text).
    void set_note(std::string note, const std::string& editor_text, const std::string& day);
    // The editor now shows `editor_text` of `day`: a note set for another text or another day
    // goes, and does not come back when the text returns to what it was.
    void follow(const std::string& editor_text, const std::string& day);
    // The rows that the editor's day was shown from; fewer than two give no rows note.
    void set_rows(int rows) { rows_ = rows; }
    void set_unsaved(bool unsaved) { unsaved_ = unsaved; }

    const std::string& note() const { return note_; }

    // The status bar's text.
    std::string text() const;

private:
    bool unsaved_ = false;
    std::string note_;
    std::string note_text_;
    std::string note_day_;
    int rows_ = 0;
};

} // namespace zorvik
