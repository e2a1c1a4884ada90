#pragma once

#include <string>

#include <gtk/gtk.h>

#include "platform/object.h"

namespace zorvik {

class TSaveDialog : public TObject {
public:
    std::string DefaultExt = ".txt";
    std::string Title = "Save file as";
    std::string FileName;

    // Opens on FileName's folder with its name proposed, or the home folder when empty. Before an
    // existing file is replaced (the name or the name with the default extension) the user is
    // asked; no goes back to the chooser.
    bool Execute(GtkWindow* parent);
};

// Only when the last component has no extension and nothing of exactly that name exists.
std::string with_default_extension(const std::string& file_name, const std::string& default_ext);

} // namespace zorvik
