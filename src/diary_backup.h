// The diary's daily copy: once a day, after the main window has drawn, start-up copies the
// diary into "backups" beside the program, where the newest fourteen copies are kept.
#pragma once

#include <memory>

#include "platform/daily_backup.h"

namespace zorvik {

class DiaryStore;
class TForm;

class DiaryBackup {
public:
    // Looks at the diary before the main window opens it: a first start, which creates the
    // diary, makes no copy of the empty file.
    void look_at_diary();
    // When the main window's creation opened `store`, the day's copy runs after the window's
    // first paint. A failure never reaches the user's screen: the diary works as before, and
    // one line on standard error says why there is no copy.
    void start_after_first_paint(TForm& window, const DiaryStore& store);
    const IdleBackup* running() const { return running_.get(); }

private:
    bool diary_existed_ = false;
    std::unique_ptr<IdleBackup> running_;
};

} // namespace zorvik
