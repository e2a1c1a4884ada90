// Without the toolkit's accessibility module (GTK_MODULES naming gail) every accessible would
// be a placeholder for good, even were the module loaded later: nothing here creates one then.
#pragma once

#include <string>

#include <gtk/gtk.h>

namespace zorvik {

bool accessibility_loaded();

void set_accessible_name(GtkWidget* widget, const std::string& name);

} // namespace zorvik
