// What the main window's editor holds against the diary: the baseline that tells saved text from
// unsaved, the status bar's line, and the tail of the one write path, what a committed write
// does to them. The window keeps the day the editor holds and the calendar; this keeps no widget
// of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "diary_baseline.h"
#include "diary_status.h"
#include "diary_store.h"

namespace zorvik {

class TMemo;
class TStatusBar;

class EditorEntry {
public:
    // `editor` and `bar` are the main window's, `shown_date` the day the editor holds, which the
    // window keeps; `store` runs the writes.
    EditorEntry(TMemo& editor, TStatusBar& bar, const TDateTime& shown_date, DiaryStore& store);

    // After every change of the editor's text or its saved state, once the status bar shows it.
    std::function<void()> OnShown;

    // Whether the editor's text, an open composition counted as typed, differs from the
    // baseline.
    bool Unsaved() const;
    const Baseline& baseline() const { return baseline_; }
    // The day text of the day the editor holds.
    std::string Day() const;
    // The diary text that the buttons store.
    std::string DiaryText() const;

    // A day's lookup: the editor's day is shown from `text`, made of the rows `view` (none for a
    // day without an entry).
    void Loaded(std::string text, DayEntry view);
    // The rows the editor's day was last read as, by a lookup or a write; a write goes through
    // only while the day still holds them.
    const DayEntry& View() const { return view_; }
    // The editor now shows the text just loaded: a note set for another text or day goes.
    void FollowLoad();
    // The editor's text has changed.
    void EditorChanged();
    // Sets the status note on the editor's text and day.
    void Note(std::string text);
    // The status bar, then OnShown.
    void Show();

    // What a committed write means to the editor.
    struct Stored {
        // A delete: the editor is cleared, as a step that Ctrl+Z takes back. Otherwise the
        // editor's text was stored, unless every statement changed nothing.
        bool cleared = false;
        // The status note.
        std::string note;
    };
    enum class Written {
        stored,
        // Every statement changed nothing (a change of a day without an entry).
        nothing,
        // The day no longer holds the rows the editor was read from: nothing was written.
        stale,
    };
    // The write's statements and its commit, checked against the rows the editor was read from,
    // then the editor's saved state (baseline and status note). A failure before the commit
    // stores nothing and leaves the text as it was.
    Written Write(const DiaryWrite& write, Stored stored);

private:
    TMemo& editor_;
    TStatusBar& bar_;
    const TDateTime& shown_date_;
    DiaryStore& store_;
    Baseline baseline_;
    DayEntry view_;
    StatusLine status_;
    // The editor shows a day without an entry, whose untouched empty text stores as one line
    // feed, as the one empty line of an empty editor always has.
    bool blank_day_ = true;
};

} // namespace zorvik
