// The one-line text field, bound to a GtkEntry of a window's layout.
#pragma once

#include <string>

#include <gtk/gtk.h>

#include "platform/connection.h"
#include "platform/object.h"

namespace zorvik {

class TEdit : public TObject {
public:
    explicit TEdit(GtkWidget* entry);

    // Runs after every change of the text, by the user or by the program.
    TNotifyEvent OnChange;

    std::string Text() const { return gtk_entry_get_text(GTK_ENTRY(entry_)); }
    void SetText(const std::string& text);
    void SelectAll();
    void SetFocus();

    GtkWidget* widget() const { return entry_; }

private:
    void on_changed(GtkEditable*);
    GtkWidget* entry_;
    Connection changed_;
};

} // namespace zorvik
