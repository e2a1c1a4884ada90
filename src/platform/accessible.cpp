/*
 * Names widgets for assistive technology, but only while real accessibles can be made.
 */
#include "platform/accessible.h"

namespace zorvik {

bool accessibility_loaded() {
    AtkObjectFactory* factory =
        atk_registry_get_factory(atk_get_default_registry(), GTK_TYPE_WIDGET);
    // Asks the factory for its type only, since fetching an accessible would create one.
    return factory &&
           g_type_is_a(atk_object_factory_get_accessible_type(factory), GTK_TYPE_ACCESSIBLE);
}

void set_accessible_name(GtkWidget* widget, const std::string& name) {
    if (!accessibility_loaded()) return;
    atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
}

} // namespace zorvik
