// Density scaling: layouts are given in pixels at 96 dpi, and a screen of another density gets
// them multiplied by its density / 96.
#pragma once

#include <gtk/gtk.h>

namespace zorvik {

int screen_dpi();

// A layout length scaled by `factor` and rounded; lengths that mean "unset" (0, -1) stay.
int scale_length(int value, double factor);

void scale_layout(GtkWidget* widget, double factor);

} // namespace zorvik
