/*
 * Gives a drawing area an accessible whose children are the calendar's day cells, using GObject
 * types registered at run time. The constructor installs a factory before it asks the area for its
 * accessible, then makes the cells and hangs them on that accessible under a data key. The ATK
 * functions find the cells through the key, and update() writes the names and the selection that
 * they report and sends the signals. The destructor takes the key away and cuts each cell's link
 * back, so that objects a client still holds go on answering, but without a calendar.
 */
#include "platform/calendar_accessible.h"

#include <cmath>

#include "platform/accessible.h"

namespace zorvik {

namespace {

// The toolkit calls the functions below from C: none of them may throw, and none allocates.

using Cells = std::array<GObjectPtr<AtkObject>, calendar::cell_count>;

constexpr const char* cells_key = "zorvik-calendar-cells";

// Null before the constructor has stored the cells and after the destructor has withdrawn them;
// the calendar's functions then answer as their parent class does. The pointer leads into the
// CalendarAccessible itself and owns nothing.
const Cells* cells_of(AtkObject* calendar) noexcept {
    return static_cast<const Cells*>(g_object_get_data(G_OBJECT(calendar), cells_key));
}

GtkWidget* widget_of(AtkObject* calendar) noexcept {
    return calendar && GTK_IS_ACCESSIBLE(calendar)
               ? gtk_accessible_get_widget(GTK_ACCESSIBLE(calendar))
               : nullptr;
}

// Keeps its parent class, to chain up to, and replaces some of its functions (`take_over`).
struct AccessibleClass {
    // Where the class set-up stores the parent class, which the replacing functions then call.
    AtkObjectClass** parent;
    void (*take_over)(AtkObjectClass* object);
};

// GObject runs this once per type, when the class is first needed and the parent's functions are
// already copied into it, so whatever `take_over` leaves alone stays inherited. `data` is the
// pointer given at registration and must still be valid then, hence the constants at namespace
// scope.
void accessible_class_init(gpointer klass, gpointer data) {
    const auto* own = static_cast<const AccessibleClass*>(data);
    *own->parent = ATK_OBJECT_CLASS(g_type_class_peek_parent(klass));
    own->take_over(ATK_OBJECT_CLASS(klass));
}

GType register_type(GType parent, const char* name, std::size_t class_size,
                    std::size_t instance_size, GClassInitFunc class_init,
                    gconstpointer class_data = nullptr) {
    GTypeInfo info{};
    info.class_size = guint16(class_size);
    info.class_init = class_init;
    info.class_data = class_data;
    info.instance_size = guint16(instance_size);
    // A type name can be registered only once in a process, so each caller has to make sure that
    // it gets here once.
    return g_type_register_static(parent, name, &info, GTypeFlags(0));
}

struct DayCell {
    // Must stay the first member: ATK hands out AtkObject pointers, and `as_cell` casts them
    // straight to DayCell.
    AtkObject parent;
    AtkObject* calendar; // not owned; cleared when the calendar stops describing itself
    int index;
    // Written by update() and read by `cell_states`; a change is announced only after it is stored
    // here.
    gboolean selected;
};

struct DayCellClass {
    AtkObjectClass parent_class;
};

AtkObjectClass* day_cell_parent = nullptr;

DayCell* as_cell(gpointer object) noexcept {
    return static_cast<DayCell*>(object);
}

AtkObject* cell_parent(AtkObject* object) noexcept {
    return as_cell(object)->calendar;
}

// A cell cut off from its calendar has no place in a parent, which ATK expresses as -1.
gint cell_index(AtkObject* object) noexcept {
    return as_cell(object)->calendar ? as_cell(object)->index : -1;
}

// The states are worked out afresh on each call from the widget and the `selected` flag. The
// parent's function supplies the set, and its reference passes on to the caller.
AtkStateSet* cell_states(AtkObject* object) noexcept {
    AtkStateSet* set = day_cell_parent->ref_state_set(object);
    DayCell* cell = as_cell(object);
    GtkWidget* widget = widget_of(cell->calendar);
    if (!widget) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
    if (gtk_widget_get_mapped(widget)) atk_state_set_add_state(set, ATK_STATE_SHOWING);
    if (cell->selected) {
        atk_state_set_add_state(set, ATK_STATE_SELECTED);
        // A cell is no widget and cannot hold the focus itself: the selected one counts as focused
        // while the drawing area has it.
        if (gtk_widget_has_focus(widget)) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    }
    return set;
}

// Where the cell is drawn, so that a magnifier can follow the selection and a reader can click.
void cell_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                  AtkCoordType coords) noexcept {
    *x = *y = *width = *height = -1;
    DayCell* cell = as_cell(component);
    GtkWidget* widget = widget_of(cell->calendar);
    // Returning here leaves the -1 values set above, so the caller never reads unset numbers.
    if (!widget || !ATK_IS_COMPONENT(cell->calendar)) return;
    gint cx = 0, cy = 0, cw = 0, ch = 0;
    atk_component_get_extents(ATK_COMPONENT(cell->calendar), &cx, &cy, &cw, &ch, coords);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    // A widget that has not been laid out yet has an allocation of 1 by 1, from which no cell
    // position can be worked out.
    if (cw <= 0 || ch <= 0 || a.width <= 1 || a.height <= 1) return;
    // The rectangle is relative to the area, so the calendar's own origin, already in the
    // coordinates asked for, is added. In an area of 700 by 900, cell 8 lies in row 3 and column 1
    // and starts at 100, 300.
    calendar::Rect r = calendar::day_cell_rect(a.width, a.height, cell->index);
    *x = cx + r.x;
    *y = cy + r.y;
    *width = r.width;
    *height = r.height;
}

void cell_component_init(gpointer iface, gpointer) {
    static_cast<AtkComponentIface*>(iface)->get_extents = cell_extents;
}

const AccessibleClass day_cell_class{&day_cell_parent, [](AtkObjectClass* object) {
                                         object->get_parent = cell_parent;
                                         object->get_index_in_parent = cell_index;
                                         object->ref_state_set = cell_states;
                                     }};

GType day_cell_type() {
    // The static runs the registration once, and the interface is added before the first cell can
    // be made.
    static const GType type = [] {
        GType t = register_type(ATK_TYPE_OBJECT, "ZorvikCalendarDay", sizeof(DayCellClass),
                                sizeof(DayCell), accessible_class_init, &day_cell_class);
        const GInterfaceInfo component{cell_component_init, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
        return t;
    }();
    return type;
}

// The calendar: derived at run time from whatever accessible the toolkit gives a drawing area
// (its structures are not public), and the same as that one until it has cells.

GType calendar_type = 0;
AtkObjectClass* calendar_parent = nullptr;

// With cells the count is fixed, grey and blank ones included. ATK's base class leaves this
// function and `ref_child` null, so the parent's are checked before the call.
gint calendar_child_count(AtkObject* object) noexcept {
    if (cells_of(object)) return calendar::cell_count;
    return calendar_parent->get_n_children ? calendar_parent->get_n_children(object) : 0;
}

AtkObject* calendar_child(AtkObject* object, gint index) noexcept {
    if (const Cells* cells = cells_of(object)) {
        if (index < 0 || index >= calendar::cell_count) return nullptr;
        // The caller releases what it gets, so it is given a reference of its own and the array
        // keeps its one.
        return ATK_OBJECT(g_object_ref((*cells)[std::size_t(index)].get()));
    }
    return calendar_parent->ref_child ? calendar_parent->ref_child(object, index) : nullptr;
}

AtkStateSet* calendar_states(AtkObject* object) noexcept {
    AtkStateSet* set = calendar_parent->ref_state_set(object);
    // The selected cell follows the keys while the calendar keeps the focus.
    if (cells_of(object)) atk_state_set_add_state(set, ATK_STATE_MANAGES_DESCENDANTS);
    return set;
}

const AccessibleClass calendar_class{&calendar_parent, [](AtkObjectClass* object) {
                                         object->get_n_children = calendar_child_count;
                                         object->ref_child = calendar_child;
                                         object->ref_state_set = calendar_states;
                                     }};

AtkObject* factory_create(GObject* widget) noexcept {
    AtkObject* accessible = ATK_OBJECT(g_object_new(calendar_type, nullptr));
    // g_object_new alone makes an accessible that knows no widget; this passes the widget to the
    // inherited set-up.
    atk_object_initialize(accessible, widget);
    return accessible;
}

GType factory_accessible_type() noexcept {
    return calendar_type;
}

void factory_class_init(gpointer klass, gpointer) {
    AtkObjectFactoryClass* factory = ATK_OBJECT_FACTORY_CLASS(klass);
    factory->create_accessible = factory_create;
    factory->get_accessible_type = factory_accessible_type;
}

// Gives every drawing area made from now on an accessible of the calendar type; those that no
// calendar claims behave exactly as before. Once per process, when the module is loaded.
bool install_calendar_factory() {
    // Only success is remembered. The refusals below come before any type is registered, so a
    // later calendar can try again without registering a name twice.
    static bool installed = false;
    if (installed) return true;
    AtkRegistry* registry = atk_get_default_registry();
    GType factory = atk_registry_get_factory_type(registry, GTK_TYPE_DRAWING_AREA);
    // The registry frees a factory that it replaces while still holding on to it: only take
    // over when the drawing area has no factory of its own but the plain widget's.
    if (!factory || factory != atk_registry_get_factory_type(registry, GTK_TYPE_WIDGET))
        return false;
    // The type that the drawing area would get without this module; it becomes the parent, so that
    // its behaviour is kept.
    GType plain = atk_object_factory_get_accessible_type(
        atk_registry_get_factory(registry, GTK_TYPE_DRAWING_AREA));
    GTypeQuery query;
    g_type_query(plain, &query);
    if (!g_type_is_a(plain, GTK_TYPE_ACCESSIBLE) || query.type == 0) return false;

    // The sizes are exactly the parent's, as its structures cannot be extended from here. That
    // leaves no room for a field, which is why the cells are attached as object data.
    calendar_type = register_type(plain, "ZorvikCalendarAccessible", query.class_size,
                                  query.instance_size, accessible_class_init, &calendar_class);
    GType own =
        register_type(ATK_TYPE_OBJECT_FACTORY, "ZorvikCalendarAccessibleFactory",
                      sizeof(AtkObjectFactoryClass), sizeof(AtkObjectFactory), factory_class_init);
    // Comes last: from here on the factory may be called, and it needs `calendar_type` to be set.
    atk_registry_set_factory_type(registry, GTK_TYPE_DRAWING_AREA, own);
    installed = true;
    return true;
}

// Tells whether the name changed, and leaves an equal one alone so that no notification goes out
// for it. An object without a name yet takes even an empty one.
bool set_name(AtkObject* object, const std::string& name) {
    const gchar* old = atk_object_get_name(object);
    if (old && name == old) return false;
    atk_object_set_name(object, name.c_str());
    return true;
}

} // namespace

CalendarAccessible::CalendarAccessible(GtkWidget* area) {
    if (!accessibility_loaded()) return;
    // Has to come before the next call, which makes the area's accessible on first use and keeps
    // it from then on.
    bool own_type = install_calendar_factory();
    AtkObject* accessible = gtk_widget_get_accessible(area);
    // The toolkit only lends the accessible; this reference keeps it alive until the destructor
    // has finished with it.
    accessible_ = GObjectPtr<AtkObject>::ref(accessible);
    atk_object_set_role(accessible, ATK_ROLE_CALENDAR);
    // An accessible made before this one came cannot be given cells.
    if (!own_type || !G_TYPE_CHECK_INSTANCE_TYPE(accessible, calendar_type)) return;
    for (int i = 0; i < calendar::cell_count; ++i) {
        DayCell* cell = as_cell(g_object_new(day_cell_type(), nullptr));
        // A plain pointer, since a counted one would have the calendar and its cells keep each
        // other alive.
        cell->calendar = accessible;
        cell->index = i;
        atk_object_set_role(ATK_OBJECT(cell), ATK_ROLE_TABLE_CELL);
        cells_[std::size_t(i)] = GObjectPtr<AtkObject>::adopt(ATK_OBJECT(cell));
    }
    // Stored only when all the cells exist, because `calendar_child` takes a reference without
    // checking for an empty place.
    g_object_set_data(G_OBJECT(accessible), cells_key, &cells_);
    has_cells_ = true;
}

CalendarAccessible::~CalendarAccessible() {
    if (!has_cells_) return;
    // The cells are withdrawn first, so that a client that reacts to the notifications below finds
    // no children here any more.
    g_object_set_data(G_OBJECT(accessible_.get()), cells_key, nullptr);
    // Whoever still holds a cell finds it without a calendar.
    for (auto& cell : cells_) {
        // Cleared before the notification, so that a listener that asks for the states at once is
        // already told DEFUNCT.
        as_cell(cell.get())->calendar = nullptr;
        atk_object_notify_state_change(cell.get(), ATK_STATE_DEFUNCT, TRUE);
    }
}

// Names go first, then the selection, then one closing signal, so that a reader that asks back
// during a signal finds the new names. Without cells only the calendar's own name and description
// are kept up.
void CalendarAccessible::update(const calendar::MonthView& view, const std::string& shown_month) {
    if (!accessible_) return;
    AtkObject* calendar = accessible_.get();
    DateParts shown = decode_date(view.selected);
    int selected = calendar::cell_of_date(shown.year, shown.month, view.selected);
    bool changed = false;
    if (has_cells_) {
        for (int i = 0; i < calendar::cell_count; ++i) {
            calendar::CellState s = calendar::cell_state(view, i);
            TDateTime day = calendar::cell_date(shown.year, shown.month, i);
            // `|=` calls `set_name` even when `changed` is already true; `||` would stop naming
            // cells after the first change.
            changed |=
                set_name(cells_[std::size_t(i)].get(),
                         s.blank ? std::string() : calendar::accessible_cell_name(day, s.marked));
        }
    }
    bool marked = selected >= 0 && calendar::cell_state(view, selected).marked;
    changed |= set_name(calendar, calendar::accessible_date_name(view.selected, marked));
    const gchar* description = atk_object_get_description(calendar);
    if (!description || shown_month != description) {
        atk_object_set_description(calendar, shown_month.c_str());
        changed = true;
    }

    // Without the time of day, so that a change of the hour alone is not announced as another day.
    double day = std::trunc(view.selected);
    // The day is compared as well because another month can put it in the same cell: 15 February
    // and 15 March 2021 are both cell 15. Then no cell's state changes, but the new day must still
    // be announced.
    if (has_cells_ && selected >= 0 && (selected != selected_cell_ || day != selected_day_)) {
        if (selected != selected_cell_) {
            // Nothing is selected before the first update, when the index is -1.
            if (selected_cell_ >= 0) {
                AtkObject* old = cells_[std::size_t(selected_cell_)].get();
                as_cell(old)->selected = FALSE;
                atk_object_notify_state_change(old, ATK_STATE_SELECTED, FALSE);
            }
            AtkObject* now_selected = cells_[std::size_t(selected)].get();
            as_cell(now_selected)->selected = TRUE;
            atk_object_notify_state_change(now_selected, ATK_STATE_SELECTED, TRUE);
        }
        g_signal_emit_by_name(calendar, "active-descendant-changed",
                              cells_[std::size_t(selected)].get());
        changed = true;
    }
    selected_cell_ = selected;
    selected_day_ = day;
    // At most once per call, however many names changed.
    if (changed) g_signal_emit_by_name(calendar, "visible-data-changed");
}

} // namespace zorvik
