// Zorvik: a desktop diary, one entry a day, kept beside the program.
#include "diary_backup.h"
#include "platform/application.h"
#include "startup.h"

int main() {
    using namespace zorvik;
    configure_application();
    Application.Initialize();
    switch (claim_diary_folder()) {
    case StartClaim::Own:
        break;
    case StartClaim::Raised:
        return 0;
    case StartClaim::Busy:
        return 1;
    }
    DiaryBackup backup;
    if (!create_windows(&backup)) return 1;
    end_on_signals(&backup);
    Application.Run();
    Application.destroy_forms();
    return 0;
}
