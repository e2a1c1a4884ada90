/*
 * Wraps a GTK entry: its "changed" signal is passed on to OnChange when one is set, and an
 * ImComposition on the same entry follows the input method.
 */
#include "platform/edit.h"

#include "platform/connection.h"

namespace zorvik {

TEdit::TEdit(GtkWidget* entry) : entry_(entry) {
    changed_ = connect<&TEdit::on_changed>(entry_, "changed", this);
    composition_ = std::make_unique<ImComposition>(entry_);
}

void TEdit::SetText(const std::string& text) {
    gtk_entry_set_text(GTK_ENTRY(entry_), text.c_str());
}

void TEdit::SelectAll() {
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
}

void TEdit::SetFocus() {
    gtk_widget_grab_focus(entry_);
}

void TEdit::on_changed(GtkEditable*) {
    if (OnChange) OnChange(this);
}

} // namespace zorvik
