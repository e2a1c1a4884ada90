// The program's start-up, in one place for the program itself, the in-process tests and the
// benchmarks.
#pragma once

#include "platform/application.h"

namespace zorvik {

class DiaryBackup;

// The application's switches, set before anything else: every window must have its layout, and
// layouts are scaled to the screen's density.
void configure_application();

// Claims the diary's folder for this run, before the store opens: when another copy already
// runs on it, that copy comes to the front, or the user is told that it runs.
StartClaim claim_diary_folder();

// Creates the main window and then the listing window, hidden. False when either could not be
// built; the error has then been shown in the error box. With `backup` (the program's start-up
// always, in-process tests when they ask) the day's copy of the diary follows the main window's
// first paint.
bool create_windows(DiaryBackup* backup = nullptr);

// From now on SIGTERM, SIGHUP and SIGINT end the run as a close does, without its question: the
// main window's closing steps, the day's copy abandoned (`backup`, when given), status 0.
void end_on_signals(DiaryBackup* backup = nullptr);

} // namespace zorvik
