#include "day_editor.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "diary.h"
#include "diary_draft.h"
#include "platform/on_failure.h"
#include "platform/text_lines.h"

namespace zorvik {

DayEditor::DayEditor(DayScreen& screen, DayLoop& loop, DiaryStore& store)
    : screen_(screen), store_(store),
      pending_load_(loop.when_idle([this] { run_scheduled_load(); })),
      first_paint_(loop.after_first_paint([this] { pending_load_->schedule(); })),
      draft_timer_(loop.after(500, [this] { write_draft(); })) {}

DayEditor::~DayEditor() {
    draft_timer_->cancel();
    draft_.reset();
}

void DayEditor::hold_calendar_day() {
    shown_date_ = screen_.calendar_date();
}

void DayEditor::begin_run() {
    today_ = day_text(now());
}

void DayEditor::load_after_first_paint() {
    // Today's entry, or the restored draft's day, comes once the window has been drawn, so
    // that it costs the first paint nothing.
    created_ = true;
    first_paint_->schedule();
}

void DayEditor::start_failed(std::optional<std::string> failure) {
    start_failure_ = std::move(failure);
    hold_calendar_day();
    load_after_first_paint();
}

void DayEditor::run_scheduled_load() {
    std::optional<std::string> start_failure = std::exchange(start_failure_, {});
    try {
        // After a start that put a draft back, the owed lookup is its day's, unless the
        // calendar has moved on since.
        if (settling_) {
            settle_draft();
            if (day_text(screen_.calendar_date()) == day_text(shown_date_)) return;
        }
        show_calendar_day();
    } catch (const std::exception& e) {
        // The start-up has reported this fault once (a diary without its table fails the marks
        // and the day alike); the day stays owed to the next action.
        if (start_failure && *start_failure == e.what()) return;
        throw;
    }
}

bool DayEditor::unsaved() const {
    // A keystroke changes the length: it is told without reading a long text.
    if (screen_.composing() || screen_.characters() != baseline_.characters()) return true;
    return !baseline_.saved(screen_.text());
}

void DayEditor::calendar_moved() {
    pending_load_->schedule();
}

void DayEditor::calendar_clicked() {
    // The day clicked is the user's choice, even the old today's: the editor no longer follows.
    follow_today(false);
    follow_from_.clear();
    show_calendar_day();
}

void DayEditor::follow_today() {
    follow_today(true);
}

void DayEditor::follow_today(bool may_move) {
    TDateTime moment = now();
    std::string today = day_text(moment);
    if (today != today_) {
        follow_from_ = std::exchange(today_, today);
        screen_.redraw_calendar();
    }
    if (follow_from_.empty() || !may_move) return;
    // A question, a modal window or a menu holds the input (the history window's version would
    // come back into another day's editor), or a load is owed: the next look tries again.
    if (!created_ || screen_.input_held() || load_pending()) return;
    std::string from = std::exchange(follow_from_, {});
    if (day_text(shown_date_) != from || day_text(screen_.calendar_date()) != from || unsaved())
        return;
    show_day(moment);
}

void DayEditor::follow_store() {
    if (!store_.Follow()) return;
    // Another file now stands at the diary's path, or the file was written from outside: what
    // the marks and the editor were read from may be gone.
    owed_ = Owed::outside;
    screen_.diary_changed();
}

bool DayEditor::load_owed_day() {
    DayEntry found = store_.Day(day_text(shown_date_));
    ++day_loads_;
    Owed why = std::exchange(owed_, Owed::none);
    if (found == view_) {
        if (why != Owed::stale) return true;
        note(messages::changed_elsewhere);
        return false;
    }
    bool changed_elsewhere = why != Owed::unread;
    bool has_entry = found.found();
    if (!unsaved()) {
        // Nothing typed: the day is shown as it is now, and an entry that was not on the screen
        // before is not acted on unseen.
        screen_.set_text(day_editor_text(found.texts));
        loaded(screen_.text(), std::move(found));
        follow_load();
        if (changed_elsewhere)
            note(messages::changed_elsewhere);
        else
            show();
        return !changed_elsewhere && !has_entry;
    }
    std::string stored;
    append_displayable_utf8(stored, day_editor_text(found.texts));
    std::string typed = screen_.text();
    if (!has_entry || typed == stored) {
        // The typed text stays as it is, unsaved against the day as it is now.
        loaded(std::move(stored), std::move(found));
        if (changed_elsewhere)
            note(messages::changed_elsewhere);
        else
            show();
        return !changed_elsewhere;
    }
    // Neither text may go: the stored one is shown, the typed one after it, as a day of two
    // rows is, for the user to make one of them.
    std::vector<std::string> texts = found.texts;
    texts.push_back(typed);
    std::string joined;
    append_displayable_utf8(joined, day_editor_text(texts));
    loaded(std::move(stored), std::move(found));
    screen_.replace_as_edit(joined);
    note(changed_elsewhere ? messages::changed_elsewhere : messages::typed_after_stored);
    return false;
}

bool DayEditor::run_owed_load() {
    bool go_on = false;
    {
        OnFailure back([this] {
            pending_load_->cancel();
            go_back();
        });
        go_on = load_owed_day();
    }
    if (!go_on) {
        pending_load_->cancel();
        go_back();
    }
    return go_on;
}

bool DayEditor::show_calendar_day() {
    screen_.commit_composition();
    {
        // The editor holds the text of its own day, which stays owed.
        OnFailure back([this] { go_back(); });
        follow_store();
        if (settling_) settle_draft();
    }
    pending_load_->cancel();
    first_paint_->cancel();
    // A day owed is read before anything else: what was typed over it is kept with it, and a
    // day whose entry had not been shown stops what would store over it.
    bool same_day = day_text(screen_.calendar_date()) == day_text(shown_date_);
    if (owed_ != Owed::none && (same_day || unsaved())) {
        if (!run_owed_load()) return false;
        if (same_day) return true;
    }
    if (unsaved()) {
        bool go_on = false;
        {
            // The text could not be stored: it stays, and so does its day.
            OnFailure back([this] {
                pending_load_->cancel();
                go_back();
            });
            go_on = may_leave(shown_date_);
        }
        // The answer settles the day: a load that the question's grab asked for meanwhile, by
        // ending a press on the calendar, would only ask again.
        pending_load_->cancel();
        if (!go_on) {
            go_back();
            return false;
        }
    }
    load_day_or_go_back();
    return true;
}

bool DayEditor::show_day(TDateTime date) {
    if (!run_pending_load()) return false;
    if (unsaved() && !may_leave(shown_date_)) return false;
    screen_.move_calendar(date);
    load_day_or_go_back();
    return true;
}

void DayEditor::load_day_or_go_back() {
    // The editor keeps its text, so the calendar goes back to the day that text is of.
    OnFailure back([this] { go_back(); });
    load_day();
}

bool DayEditor::run_pending_load() {
    // Text still being composed is typed text for whatever comes next.
    screen_.commit_composition();
    // The calendar draws a new today at once; the editor does not move under a button, which
    // acts on the day it shows, and follows at the next look.
    follow_today(false);
    follow_store();
    if (settling_) settle_draft();
    if (!load_pending()) return true;
    return show_calendar_day();
}

bool DayEditor::load_pending() const {
    // Today's entry, or the restored draft's day, is owed from the end of the start-up until
    // the first paint brings it. Whatever moved the calendar without a load (a press whose
    // release never came), an action never takes the editor's text for another day than its
    // own.
    return owed_ != Owed::none || pending_load_->pending() || settling_ ||
           (created_ && (first_paint_->pending() ||
                         day_text(screen_.calendar_date()) != day_text(shown_date_)));
}

bool DayEditor::may_leave(TDateTime day) {
    enum Answer { keep, discard, save };
    int answer = screen_.ask({messages::unsaved,
                              messages::save_question(day_text(day)),
                              {messages::keep, messages::discard, messages::save}});
    switch (answer) {
    case discard:
        return true;
    case save:
        return store_day(day);
    default:
        return false;
    }
}

void DayEditor::go_back() {
    screen_.move_calendar(shown_date_);
}

void DayEditor::load_day() {
    TDateTime date = screen_.calendar_date();
    ++day_loads_;
    DayEntry entry = store_.Day(day_text(date));
    screen_.set_text(day_editor_text(entry.texts));
    shown_date_ = date;
    owed_ = Owed::none;
    loaded(screen_.text(), std::move(entry));
    follow_load();
    show();
    screen_.day_shown(shown_date_);
}

void DayEditor::editor_changed() {
    // A composition counts as typed. Without a note there is nothing for the text to end, and a
    // long text is not read at each keystroke.
    if (!status_.note().empty()) {
        std::string day = day_text(shown_date_);
        if (screen_.composing())
            status_.follow(screen_.text_with_composition(), day);
        else
            status_.follow(screen_.text(), day);
    }
    show();
}

void DayEditor::take_version(const std::string& text) {
    // One step of the editor's undo history, unsaved until it is stored.
    screen_.replace_as_edit(text);
    note(messages::restored_from_history);
}

void DayEditor::before_listing() {
    // The listing stores nothing: a day still owed stays owed, and a diary that cannot be read
    // says so in the listing, once.
    if (owed_ == Owed::none)
        run_pending_load();
    else
        screen_.commit_composition();
}

bool DayEditor::may_close() {
    // A store that fails here ends the close: the window stays. A question that a load owed
    // first has asked and was cancelled is not asked twice. Saved text needs no load: a diary
    // that cannot be read does not keep the window open.
    screen_.commit_composition();
    if (!unsaved()) return true;
    bool go_on = true;
    try {
        go_on = run_pending_load();
    } catch (const std::exception& e) {
        // The day the text was typed over cannot be read: "保存" tries again, "破棄" lets the
        // text go.
        if (owed_ == Owed::none && !settling_) throw;
        screen_.report(e.what());
    }
    return go_on && (!unsaved() || may_leave(shown_date_));
}

void DayEditor::loaded(std::string text, DayEntry view) {
    blank_day_ = !view.found();
    status_.set_rows(int(view.ids.size()));
    baseline_.loaded(std::move(text), view.ids);
    view_ = std::move(view);
}

void DayEditor::follow_load() {
    status_.follow(screen_.text(), day_text(shown_date_));
}

void DayEditor::note(std::string text) {
    status_.set_note(std::move(text), screen_.text(), day_text(shown_date_));
    show();
}

void DayEditor::show() {
    status_.set_unsaved(unsaved());
    status_shown_ = status_.text();
    screen_.show_status(status_shown_);
    follow_draft();
}

std::string DayEditor::diary_text() const {
    if (blank_day_ && screen_.text().empty()) return "\n";
    return join_lines(split_lines(screen_.text()));
}

} // namespace zorvik
