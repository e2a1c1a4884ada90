// Density scaling: layouts are given in pixels at 96 dpi, and a screen of another density gets
// them multiplied by its density / 96.
#pragma once

#include <gtk/gtk.h>

namespace zorvik {

// The screen's density in whole pixels per inch.
int screen_dpi();

// A layout length scaled by `factor` and rounded; lengths that mean "unset" (0, -1) stay.
int scale_length(int value, double factor);

// Scales every size request, border, spacing, padding and fixed position of `widget` and of
// everything inside it.
void scale_layout(GtkWidget* widget, double factor);

} // namespace zorvik
