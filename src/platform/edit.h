#pragma once

#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "platform/composition.h"
#include "platform/connection.h"
#include "platform/object.h"

namespace zorvik {

class TEdit : public TObject {
public:
    explicit TEdit(GtkWidget* entry);

    // Runs after every change of the text, by the user or by the program.
    TNotifyEvent OnChange;

    // The text without an open composition, which a press in the field and the loss of the
    // focus put into it.
    std::string Text() const { return gtk_entry_get_text(GTK_ENTRY(entry_)); }
    bool Composing() const { return composition_->Open(); }
    void SetText(const std::string& text);
    void SelectAll();
    void SetFocus();

    GtkWidget* widget() const { return entry_; }

private:
    void on_changed(GtkEditable*);
    GtkWidget* entry_;
    Connection changed_;
    std::unique_ptr<ImComposition> composition_;
};

} // namespace zorvik
