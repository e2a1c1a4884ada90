#include "editor_draft.h"

#include <optional>
#include <utility>

#include "platform/application.h"
#include "platform/memo.h"
#include "diary_draft.h"
#include "editor_entry.h"

namespace zorvik {

EditorDraft::EditorDraft(TMemo& editor, const EditorEntry& entry) : editor_(editor), entry_(entry) {
    // Half a second, so that a kill costs less than the last second of typing even when a
    // loaded machine runs the timer late.
    timer_.Interval = 500;
    timer_.OnTimer = [this](TObject*) { write(); };
    Application.OnDisplayLost = [this] { WriteFromMemory(); };
}

EditorDraft::~EditorDraft() {
    Application.OnDisplayLost = nullptr;
    timer_.SetEnabled(false);
    file_.reset();
}

bool EditorDraft::Restore(std::string folder, const std::function<void(const Draft&)>& put_back) {
    file_ = std::make_unique<DraftFile>(std::move(folder));
    std::optional<Draft> found = file_->TakeAtStart();
    if (!found) return false;
    try {
        put_back(*found);
    } catch (...) {
        file_->LeaveAlone();
        throw;
    }
    settling_ = true;
    return true;
}

bool EditorDraft::Settle(const std::function<void()>& look_up) {
    try {
        look_up();
    } catch (...) {
        // Still unsettled: nothing may store the draft over a day not read.
        file_->LeaveAlone();
        throw;
    }
    settling_ = false;
    // The text typed since the start is the user's as much as the draft.
    if (entry_.Unsaved()) {
        written_ = true;
        return true;
    }
    file_->Remove();
    return false;
}

void EditorDraft::Follow() {
    if (!file_) return;
    if (!entry_.Unsaved()) {
        timer_.SetEnabled(false);
        if (std::exchange(written_, false)) file_->Remove();
        return;
    }
    if (!timer_.Enabled()) timer_.SetEnabled(true);
}

void EditorDraft::write() {
    timer_.SetEnabled(false);
    if (!file_ || !entry_.Unsaved()) return;
    if (editor_.Composing())
        file_->Write(entry_.Day(), editor_.TextWithComposition());
    else
        file_->Write(entry_.Day(), editor_.Text());
    written_ = true;
}

void EditorDraft::WriteNow() {
    timer_.SetEnabled(false);
    if (!file_) return;
    if (entry_.Unsaved()) {
        file_->WriteNow(entry_.Day(), editor_.TextWithComposition());
        written_ = true;
    }
    file_->Flush();
}

void EditorDraft::WriteFromMemory() noexcept {
    try {
        if (!file_) return;
        const std::string* text = editor_.KnownText();
        // Without a copy of the text in memory the last draft written stands, at most about
        // half a second old.
        if (!text) return file_->Flush();
        std::string typed = editor_.KnownTextWithComposition();
        if (editor_.Composition().empty() && *text == entry_.baseline().Text())
            return file_->Flush();
        file_->WriteNow(entry_.Day(), typed);
        written_ = true;
    } catch (...) {
        // The process is ending: there is nobody left to tell.
    }
}

void EditorDraft::LetGo() {
    timer_.SetEnabled(false);
    if (file_ && std::exchange(written_, false)) file_->Remove();
}

} // namespace zorvik
