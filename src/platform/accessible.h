// What assistive technology reads from widgets that the toolkit cannot describe by itself.
// Without the toolkit's accessibility module (GTK_MODULES naming gail) every widget's accessible
// would be a placeholder that stays one for good, even if the module were loaded later: nothing
// here creates one then.
#pragma once

#include <string>

#include <gtk/gtk.h>

namespace zorvik {

// Whether widgets get real accessibles, that is whether the accessibility module is loaded.
bool accessibility_loaded();

// The name that a screen reader says for the widget.
void set_accessible_name(GtkWidget* widget, const std::string& name);

} // namespace zorvik
