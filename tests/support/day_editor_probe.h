// What the tests and benchmarks read of the editor's day, which it keeps to itself.
#pragma once

#include <memory>

#include "day_editor.h"
#include "diary_draft.h"

namespace zorvik {

struct DayEditorProbe {
    // Day lookups run so far.
    static int day_loads(const DayEditor& day) { return day.day_loads_; }
    // The draft file of the run, once the start-up has restored it.
    static DraftFile* draft(const DayEditor& day) { return day.draft_.get(); }
    // The draft file itself, which a benchmark takes away to time the run without drafts.
    static std::unique_ptr<DraftFile>& draft_file(DayEditor& day) { return day.draft_; }
    // Writes the draft now, as the draft's timer does when it fires.
    static void write_draft(DayEditor& day) { day.write_draft(); }
};

} // namespace zorvik
