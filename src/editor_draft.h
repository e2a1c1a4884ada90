// The main window's draft: when the editor's unsaved text is written to the draft file beside
// the diary, when the file goes, and the draft that start-up puts back. What the draft's bytes
// are and how its files are written is diary_draft's.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/timer.h"

namespace zorvik {

class DraftFile;
class EditorEntry;
class TMemo;
struct Draft;

class EditorDraft {
public:
    // The draft of `editor`'s text, unsaved against `entry`. From here until it goes, a lost
    // display writes the draft from memory.
    EditorDraft(TMemo& editor, const EditorEntry& entry);
    // Whatever the draft still owes is carried out.
    ~EditorDraft();
    EditorDraft(const EditorDraft&) = delete;
    EditorDraft& operator=(const EditorDraft&) = delete;

    // At start-up, once the diary is open, before the calendar is set: drafts are kept in
    // `folder` from now on, and the draft that an earlier run left there, if any, is handed to
    // `put_back`, which puts it into the editor on its day. When `put_back` throws (the diary
    // cannot be read), whether the draft is stored cannot be known: the file stays as it is for
    // another run. Returns whether a draft was put back.
    bool Restore(std::string folder, const std::function<void(const Draft&)>& put_back);
    // The editor holds a restored draft whose day has not been looked up yet.
    bool Settling() const { return settling_; }
    // Once the window has been drawn, or before anything acts on the editor's text: `look_up`
    // makes the day's stored text the baseline (a failure leaves the file as it is, and the
    // draft unsettled for the next action to try again). Returns whether the draft differs from
    // it and stays; a draft equal to it goes.
    bool Settle(const std::function<void()>& look_up);

    // After every change of the editor's text or its saved state: written half a second after
    // a change and at least twice a second while changes go on; removed once the text is saved.
    void Follow();
    // Writes the draft of unsaved text at once, and returns when it is on the disk (or nothing
    // when the text is saved); for an end of the program that does not come through a close.
    void WriteNow();
    // The same from what is already in memory, with no call to the toolkit: for when the
    // display has gone.
    void WriteFromMemory() noexcept;
    // The user has let the text go: it is not brought back at the next start.
    void LetGo();

private:
    friend struct WindowProbe; // the tests' and benchmarks' view of the file and its timer

    void write();

    TMemo& editor_;
    const EditorEntry& entry_;
    std::unique_ptr<DraftFile> file_;
    // Writes the draft half a second after the first change since the last write.
    TTimer timer_;
    // Whether the draft file may hold text of this run, which a saved text must remove.
    bool written_ = false;
    bool settling_ = false;
};

} // namespace zorvik
