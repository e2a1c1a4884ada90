// The program's start-up, in one place for the program itself, the in-process tests and the
// benchmarks.
#pragma once

namespace zorvik {

// The application's switches, set before anything else: every window must have its layout, and
// layouts are scaled to the screen's density.
void configure_application();

// Creates the main window and then the listing window, hidden. False when either could not be
// built; the error has then been shown in the error box.
bool create_windows();

} // namespace zorvik
