// The save-file dialog: GTK's file chooser, run modally.
#pragma once

#include <string>

#include <gtk/gtk.h>

#include "platform/object.h"

namespace zorvik {

class TSaveDialog : public TObject {
public:
    std::string DefaultExt = ".txt";
    std::string Title = "Save file as";
    // The file chosen by the last Execute, and the folder and name proposed by the next one.
    std::string FileName;

    // Runs the chooser over `parent` with Cancel and Save buttons and no filter. It opens on
    // FileName's folder with its name proposed, or on the home folder when FileName is empty.
    // Before an existing file is replaced, be it the name chosen or that name with the default
    // extension, the user is asked; saying no goes back to the chooser. False when the user
    // cancels; otherwise FileName is the chosen name with the default extension rule applied.
    bool Execute(GtkWindow* parent);
};

// `file_name` with `default_ext` appended when its last component has no extension and nothing
// of exactly that name exists; otherwise unchanged.
std::string with_default_extension(const std::string& file_name, const std::string& default_ext);

} // namespace zorvik
