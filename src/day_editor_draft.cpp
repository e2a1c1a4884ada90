// When the editor's unsaved text is written to the draft file and when the file goes; what the
// draft's bytes are and how its files are written is diary_draft's.
#include <optional>
#include <utility>

#include "day_editor.h"
#include "diary.h"
#include "diary_draft.h"
#include "platform/on_failure.h"
#include "platform/text_lines.h"

namespace zorvik {

bool DayEditor::restore_draft(std::string folder) {
    draft_ = std::make_unique<DraftFile>(std::move(folder));
    std::optional<Draft> found = draft_->TakeAtStart();
    if (!found) return false;
    {
        // Whether the draft is stored cannot be known: the file stays as it is.
        OnFailure leave([this] { draft_->LeaveAlone(); });
        // The calendar starts on the draft's day, the editor holding the draft.
        screen_.move_calendar(draft_date(*found));
        hold_calendar_day();
        screen_.set_text(found->text);
    }
    settling_ = true;
    return true;
}

void DayEditor::settle_draft() {
    {
        // Still unsettled: nothing may store the draft over a day not read.
        OnFailure leave([this] { draft_->LeaveAlone(); });
        DayEntry entry = store_.Day(day_text(shown_date_));
        ++day_loads_;
        // The day's rows as a load would show them, against which the draft is unsaved; the
        // text typed since the start is the user's as much as the draft.
        std::string stored;
        append_displayable_utf8(stored, day_editor_text(entry.texts));
        loaded(std::move(stored), std::move(entry));
        owed_ = Owed::none;
    }
    settling_ = false;
    if (unsaved()) {
        draft_written_ = true;
        note(messages::draft_restored);
        return;
    }
    draft_->Remove();
    show();
}

void DayEditor::follow_draft() {
    if (!draft_) return;
    if (!unsaved()) {
        draft_timer_->cancel();
        if (std::exchange(draft_written_, false)) draft_->Remove();
        return;
    }
    draft_timer_->schedule();
}

void DayEditor::write_draft() {
    draft_timer_->cancel();
    if (!draft_ || !unsaved()) return;
    if (screen_.composing())
        draft_->Write(day_text(shown_date_), screen_.text_with_composition());
    else
        draft_->Write(day_text(shown_date_), screen_.text());
    draft_written_ = true;
}

void DayEditor::end_without_question() {
    screen_.commit_composition();
    draft_timer_->cancel();
    if (!draft_) return;
    if (unsaved()) {
        draft_->WriteNow(day_text(shown_date_), screen_.text_with_composition());
        draft_written_ = true;
    }
    draft_->Flush();
}

void DayEditor::write_draft_from_memory() noexcept {
    try {
        if (!draft_) return;
        const std::string* text = screen_.known_text();
        // Without a copy of the text in memory the last draft written stands, at most about
        // half a second old.
        if (!text) return draft_->Flush();
        std::string typed = screen_.known_text_with_composition();
        if (screen_.composition().empty() && *text == baseline_.text()) return draft_->Flush();
        draft_->WriteNow(day_text(shown_date_), typed);
        draft_written_ = true;
    } catch (...) {
        // The process is ending: there is nobody left to tell.
    }
}

void DayEditor::let_draft_go() {
    draft_timer_->cancel();
    if (draft_ && std::exchange(draft_written_, false)) draft_->Remove();
}

} // namespace zorvik
