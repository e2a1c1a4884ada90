// The main window as its day sees it: the editor, the status bar, the boxes and the calendar.
#include <gdk/gdk.h>

#include "platform/application.h"
#include "platform/message_box.h"
#include "unit1.h"
#include "unit3.h"
#include "unit5.h"

namespace zorvik {

const std::string& TForm1::text() const {
    return Memo1->Text();
}

long TForm1::characters() const {
    return Memo1->Characters();
}

bool TForm1::composing() const {
    return Memo1->Composing();
}

const std::string& TForm1::composition() const {
    return Memo1->Composition();
}

std::string TForm1::text_with_composition() const {
    return Memo1->TextWithComposition();
}

void TForm1::commit_composition() {
    Memo1->CommitComposition();
}

const std::string* TForm1::known_text() const {
    return Memo1->KnownText();
}

std::string TForm1::known_text_with_composition() const {
    return Memo1->KnownTextWithComposition();
}

void TForm1::set_text(std::string_view text) {
    Memo1->SetText(text);
}

void TForm1::replace_as_edit(std::string_view text) {
    Memo1->ReplaceAsEdit(text);
}

void TForm1::clear_as_edit() {
    Memo1->ClearAsEdit();
}

void TForm1::end_undo_step() {
    Memo1->undo().EndStep();
}

void TForm1::show_status(const std::string& text) {
    StatusBar1->SetSimpleText(text);
}

// Resizes queued by earlier changes are carried out first, so the paint that follows uses the new
// layout. Both run at once, without waiting for the main loop to become idle.
void TForm1::draw_now() {
    gtk_container_check_resize(GTK_CONTAINER(window()));
    gdk_window_process_all_updates();
}

// `asker_` is set only while ShowDay runs, so a question raised by a jump from the search or years
// window stands over that window, and any other over this one.
int TForm1::ask(const Question& question) {
    return ask_question(asker_ ? asker_ : window(), question);
}

void TForm1::inform(const Information& information) {
    show_information(window(), information);
}

void TForm1::report(const std::string& failure) {
    Application.ShowException(failure);
}

TDateTime TForm1::calendar_date() const {
    return Calendar1->Date();
}

void TForm1::move_calendar(TDateTime date) {
    Calendar1->SetDate(date);
    // Setting the date may already have loaded the marks through the calendar's handlers;
    // follow_marks then returns false. Going from October 2021 to October 2022 counts as a change,
    // since the year is compared too.
    if (follow_marks()) Calendar1->Invalidate();
}

void TForm1::redraw_calendar() {
    Calendar1->Invalidate();
}

// A GTK grab is held by an open menu or a modal dialog, for instance.
bool TForm1::input_held() const {
    return gtk_grab_get_current() || Calendar1->MouseHeld();
}

void TForm1::diary_changed() {
    // Loaded even when month and year are unchanged, which follow_marks would skip: a write can
    // add or remove a day within the same month.
    LoadMonthMarks(Calendar1->Date());
    Calendar1->Invalidate();
    if (Form3) Form3->DiaryChanged();
}

void TForm1::day_shown(TDateTime date) {
    // Null until the years window is first opened.
    if (Form5) Form5->DayShown(date);
}

} // namespace zorvik
