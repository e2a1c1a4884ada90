// What the tests and benchmarks read of the main window's state, which the window keeps to
// itself.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "day_editor_probe.h"
#include "unit1.h"

namespace zorvik {

struct WindowProbe {
    // The loaded month's marks.
    static const std::vector<int32_t>& mark_days(const TForm1& form) { return form.MarkDays; }
    static int32_t mark_count(const TForm1& form) { return form.MarkCount; }
    static int32_t mark_month(const TForm1& form) { return form.MarkMonth; }
    static int32_t mark_year(const TForm1& form) { return form.MarkYear; }
    // Day lookups run so far, and whether one is owed.
    static int day_loads(const TForm1& form) { return DayEditorProbe::day_loads(*form.day_); }
    static bool load_pending(const TForm1& form) { return form.day_->load_pending(); }
    // The draft file of the run, once FormCreate has opened the store.
    static DraftFile* draft(const TForm1& form) { return DayEditorProbe::draft(*form.day_); }
    // The draft file itself, which a benchmark takes away to time the run without drafts.
    static std::unique_ptr<DraftFile>& draft_file(TForm1& form) {
        return DayEditorProbe::draft_file(*form.day_);
    }
    // Writes the draft now, as the draft's timer does when it fires.
    static void write_draft(TForm1& form) { DayEditorProbe::write_draft(*form.day_); }
    // Builds the index as after the first paint, when the diary lacks it; whether the window
    // still looks at a build.
    static void start_index_build(TForm1& form) { form.start_index_build(); }
    static bool index_job_running(const TForm1& form) { return form.index_job_.Running(); }
};

} // namespace zorvik
