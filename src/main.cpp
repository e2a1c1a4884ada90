// Zorvik: a desktop diary, one entry a day, kept beside the program.
#include "platform/application.h"
#include "platform/exe_dir.h"
#include "startup.h"

int main() {
    using namespace zorvik;
    configure_application();
    Application.Initialize();
    // One copy per diary: a second start brings the first one's window to the front instead.
    switch (Application.ClaimInstance(exe_dir() + ".Vekta.db.lock",
                                      "Zorvik はこの日記ですでに起動しています。")) {
    case StartClaim::Own:
        break;
    case StartClaim::Raised:
        return 0;
    case StartClaim::Busy:
        return 1;
    }
    if (!create_windows()) return 1;
    Application.Run();
    Application.destroy_forms();
    return 0;
}
