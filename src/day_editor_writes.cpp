// The four writes of the editor's day and the one path they take.
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "day_editor.h"
#include "diary.h"
#include "platform/exe_dir.h"
#include "platform/on_failure.h"

namespace zorvik {

DayEditor::Written DayEditor::write(const DiaryWrite& write, Effect effect) {
    if (store_.IndexBuilding()) {
        // The write waits for the index's build (once in the diary's life, at most a second or
        // two at a century): the note says why, drawn before the wait.
        OnFailure restore([this, before = status_shown_] { screen_.show_status(before); });
        screen_.show_status(messages::building_index);
        screen_.draw_now();
        store_.WaitForIndex();
    }
    Written written = run_write(write, std::move(effect));
    if (written == Written::stale) {
        // Another program or a restore changed the day under the editor: nothing was written,
        // and the day is read again before the user decides anew.
        follow_store();
        owed_ = Owed::stale;
        screen_.diary_changed();
        load_owed_day();
    }
    return written;
}

DayEditor::Written DayEditor::run_write(const DiaryWrite& write, Effect effect) {
    DiaryWrite checked = write;
    checked.check = DayCheck{day_text(shown_date_), view_};
    Written written = Written::nothing;
    // The editor's saved state follows the commit before anything that follows the store.
    store_.Run(checked, [&](const std::vector<int>& changed) {
        if (const std::optional<std::string>& why = store_.HistoryNotKept()) {
            std::fprintf(stderr, "%s: the history of this write could not be kept: %s\n",
                         application_title().c_str(), why->c_str());
            effect.note = messages::history_not_kept;
        }
        bool none_changed =
            std::all_of(changed.begin(), changed.end(), [](int rows) { return rows == 0; });
        if (!effect.deletes && none_changed) return;
        written = Written::stored;
        view_ = store_.RowsAfter();
        if (effect.deletes) {
            // An undoable step, so that a slip onto "削除" can be taken back with Ctrl+Z; the
            // text taken back is then unsaved.
            screen_.clear_as_edit();
            blank_day_ = false;
            baseline_.deleted();
        } else {
            blank_day_ = blank_day_ && screen_.text().empty();
            baseline_.stored(screen_.text(), view_.ids);
            screen_.end_undo_step();
        }
        status_.set_rows(int(baseline_.rows().size()));
        note(std::move(effect.note));
    });
    if (store_.Stale()) return Written::stale;
    return written;
}

void DayEditor::register_shown() {
    // "キャンセル" at the question that a load owed before the action asks cancels the action
    // too: it keeps the text and its day as they are.
    if (!run_pending_load()) return;
    register_day(screen_.calendar_date());
}

void DayEditor::change_shown() {
    if (!run_pending_load()) return;
    change_day(screen_.calendar_date());
}

void DayEditor::delete_shown() {
    if (!run_pending_load()) return;
    std::string day = day_text(screen_.calendar_date());
    if (!unsaved()) {
        write(DiaryWrite::delete_day(day), {true, messages::deleted});
        return;
    }
    // Text that no store took would go with the day's entry: the user says so first, and the
    // history keeps it beside the stored text.
    enum Answer { keep, remove };
    if (screen_.ask({messages::delete_question,
                     messages::delete_drops_unsaved,
                     {messages::keep, messages::delete_answer}}) != remove)
        return;
    write(DiaryWrite::delete_day_and_unsaved(day, diary_text()), {true, messages::deleted});
}

void DayEditor::save_shown() {
    if (!run_pending_load()) return;
    store_day(screen_.calendar_date());
}

bool DayEditor::register_day(TDateTime date) {
    std::string day = day_text(date);
    // One entry a day: a second row would hide behind the first.
    if (store_.Day(day).found()) {
        if (unsaved())
            screen_.inform({messages::entry_exists, messages::store_by_change});
        else
            note(messages::already_registered);
        return false;
    }
    return register_text(day);
}

bool DayEditor::register_text(const std::string& day) {
    return write(DiaryWrite::register_entry(day, diary_text()), {false, messages::registered}) ==
           Written::stored;
}

bool DayEditor::change_day(TDateTime date) {
    std::string day = day_text(date);
    const std::vector<int64_t>& rows = baseline_.rows();
    Written written;
    if (rows.size() >= 2 && day == day_text(shown_date_)) {
        // The rows that the editor showed together become one, holding what it holds now.
        written = write(DiaryWrite::merge_rows(rows, diary_text()),
                        {false, messages::merged(int(rows.size()))});
    } else {
        written = write(DiaryWrite::change_entry(day, diary_text()), {false, messages::changed});
    }
    // Nothing was stored: the text stays unsaved, and the user learns where it can go.
    if (written == Written::nothing) screen_.inform({messages::no_entry, messages::register_new});
    return written == Written::stored;
}

bool DayEditor::store_day(TDateTime date) {
    // The question's "保存" at a close whose load failed comes here with the day still owed,
    // or a restored draft still to be weighed against it.
    if (settling_) settle_draft();
    if (owed_ != Owed::none && !run_owed_load()) return false;
    std::string day = day_text(date);
    bool has_entry = store_.Day(day).found();
    if (!unsaved()) {
        if (has_entry) note(messages::already_registered);
        return true;
    }
    if (has_entry)
        change_day(date);
    else
        register_text(day);
    return !unsaved();
}

} // namespace zorvik
