#include "startup.h"

#include "diary.h"
#include "diary_backup.h"
#include "diary_store.h"
#include "platform/application.h"
#include "platform/exe_dir.h"
#include "platform/guarded.h"
#include "unit1.h"
#include "unit2.h"

namespace zorvik {

void configure_application() {
    Application.RequireDerivedFormResource = true;
    Application.Scaled = true;
}

StartClaim claim_diary_folder() {
    return Application.ClaimInstance(exe_dir() + lock_file_name,
                                     "Zorvik はこの日記ですでに起動しています。");
}

bool create_windows(DiaryBackup* backup) {
    if (backup) backup->look_at_diary();
    // The main window owns the store; the other windows and the copy share it.
    DiaryStore* store = nullptr;
    bool created = guarded([&] {
        auto owned = std::make_unique<DiaryStore>();
        store = owned.get();
        Application.CreateForm(Form1, std::move(owned));
        Application.CreateForm(Form2, *store);
        return true;
    });
    if (created && backup) {
        backup->OnDateLook = [] {
            if (Form1) Form1->FollowToday();
        };
        backup->start_after_first_paint(*Form1, *store);
    }
    return created;
}

void end_on_signals(DiaryBackup* backup) {
    Application.EndOnSignals([backup] {
        if (Form1) Form1->EndWithoutQuestion();
        // A copy under way goes, and its temporary file with it.
        if (backup) backup->abandon();
    });
}

} // namespace zorvik
