#include "editor_entry.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/memo.h"
#include "diary.h"
#include "diary_store.h"

namespace zorvik {

EditorEntry::EditorEntry(TMemo& editor, TStatusBar& bar, const TDateTime& shown_date,
                         DiaryStore& store)
    : editor_(editor), bar_(bar), shown_date_(shown_date), store_(store) {}

bool EditorEntry::Unsaved() const {
    // A keystroke changes the length: it is told without reading a long text.
    if (editor_.Composing() || editor_.Characters() != baseline_.Characters()) return true;
    return !baseline_.Saved(editor_.Text());
}

std::string EditorEntry::Day() const {
    return day_text(shown_date_);
}

std::string EditorEntry::DiaryText() const {
    if (blank_day_ && editor_.Text().empty()) return "\n";
    return editor_.LinesText();
}

void EditorEntry::Loaded(std::string text, DayEntry view) {
    blank_day_ = !view.found();
    status_.Rows(int(view.ids.size()));
    baseline_.Loaded(std::move(text), view.ids);
    view_ = std::move(view);
}

void EditorEntry::FollowLoad() {
    status_.Follow(editor_.Text(), Day());
}

void EditorEntry::EditorChanged() {
    // A composition counts as typed. Without a note there is nothing for the text to end, and a
    // long text is not read at each keystroke.
    if (!status_.note().empty()) {
        std::string day = Day();
        if (editor_.Composing())
            status_.Follow(editor_.TextWithComposition(), day);
        else
            status_.Follow(editor_.Text(), day);
    }
    Show();
}

void EditorEntry::Note(std::string text) {
    status_.Note(std::move(text), editor_.Text(), Day());
    Show();
}

void EditorEntry::Show() {
    status_.Unsaved(Unsaved());
    bar_.SetSimpleText(status_.Text());
    if (OnShown) OnShown();
}

EditorEntry::Written EditorEntry::Write(const DiaryWrite& write, Stored stored) {
    DiaryWrite checked = write;
    checked.check = DayCheck{Day(), view_};
    Written written = Written::nothing;
    // The editor's saved state follows the commit before anything that follows the store.
    store_.Run(checked, [&](const std::vector<int>& changed) {
        if (const std::optional<std::string>& why = store_.HistoryNotKept()) {
            std::fprintf(stderr, "%s: the history of this write could not be kept: %s\n",
                         application_title().c_str(), why->c_str());
            stored.note = messages::history_not_kept;
        }
        bool none_changed =
            std::all_of(changed.begin(), changed.end(), [](int rows) { return rows == 0; });
        if (!stored.cleared && none_changed) return;
        written = Written::stored;
        view_ = store_.RowsAfter();
        if (stored.cleared) {
            // An undoable step, so that a slip onto "削除" can be taken back with Ctrl+Z; the
            // text taken back is then unsaved.
            editor_.ClearAsEdit();
            blank_day_ = false;
            baseline_.Deleted();
        } else {
            blank_day_ = blank_day_ && editor_.Text().empty();
            baseline_.Stored(editor_.Text(), view_.ids);
            editor_.undo().EndStep();
        }
        status_.Rows(int(baseline_.Rows().size()));
        Note(std::move(stored.note));
    });
    if (store_.Stale()) return Written::stale;
    return written;
}

} // namespace zorvik
