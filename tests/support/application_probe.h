// What the in-process tests run of the program's start-up that only a real run reaches: the
// application's icons, read as Initialize reads them and handed to the toolkit as they are
// after the first paint.
#pragma once

#include "platform/application.h"

namespace zorvik {

struct ApplicationProbe {
    static void hand_icons(TApplication& application) {
        if (application.icons_.empty()) application.load_icons();
        application.hand_icons_to_toolkit();
    }
};

} // namespace zorvik
