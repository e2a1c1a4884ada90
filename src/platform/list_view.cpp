#include "platform/list_view.h"

#include <stdexcept>

#include <gdk/gdkkeysyms.h>

#include "platform/gobject_ptr.h"
#include "platform/connection.h"

namespace zorvik {

TListView::TListView(GtkWidget* tree_view) : view_(tree_view) {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view_));
    if (!GTK_IS_LIST_STORE(model))
        throw std::runtime_error("The layout's list has no GtkListStore of rows");
    store_ = GTK_LIST_STORE(model);
    // The view holds the store; keep it while it is detached during a fill.
    g_object_ref(store_);
    activated_ = connect<&TListView::on_row_activated>(view_, "row-activated", this);
    key_press_ = connect<&TListView::on_key_press>(view_, "key-press-event", this);
}

TListView::~TListView() {
    g_object_unref(store_);
}

int TListView::Count() const {
    return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store_), nullptr);
}

void TListView::Clear() {
    gtk_list_store_clear(store_);
}

std::string TListView::Cell(int row, int column) const {
    GtkTreeIter iter;
    if (!gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store_), &iter, nullptr, row))
        throw std::out_of_range("no row " + std::to_string(row));
    gchar* raw = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(store_), &iter, column, &raw, -1);
    GCharPtr text(raw);
    return text ? text.get() : "";
}

int TListView::ItemIndex() const {
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(view_), &path, nullptr);
    if (!path) return -1;
    int index = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return index;
}

void TListView::SetItemIndex(int row) {
    if (row < 0 || row >= Count()) return;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(view_), path, nullptr, FALSE);
    gtk_tree_path_free(path);
}

void TListView::SetFocus() {
    gtk_widget_grab_focus(view_);
}

void TListView::on_row_activated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*) {
    if (OnActivate) OnActivate(this, gtk_tree_path_get_indices(path)[0]);
}

// The toolkit's list selects with Space; here Space activates the row, as Return does.
gboolean TListView::on_key_press(GtkWidget*, GdkEventKey* event) {
    if (event->keyval != GDK_space && event->keyval != GDK_KP_Space) return FALSE;
    if ((event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK)) != 0) return FALSE;
    int row = ItemIndex();
    if (row < 0) return FALSE;
    if (OnActivate) OnActivate(this, row);
    return TRUE;
}

TListView::Fill::Fill(TListView& list) : list_(list) {
    gtk_tree_view_set_model(GTK_TREE_VIEW(list_.view_), nullptr);
    gtk_list_store_clear(list_.store_);
}

TListView::Fill::~Fill() {
    gtk_tree_view_set_model(GTK_TREE_VIEW(list_.view_), GTK_TREE_MODEL(list_.store_));
}

void TListView::Fill::Add(std::initializer_list<const char*> cells) {
    constexpr std::size_t most = 8;
    if (cells.size() > most) throw std::logic_error("a list row of more than eight columns");
    gint columns[most];
    GValue values[most] = {};
    int n = 0;
    for (const char* cell : cells) {
        columns[n] = n;
        g_value_init(&values[n], G_TYPE_STRING);
        g_value_set_static_string(&values[n], cell);
        ++n;
    }
    // One insertion with its values: the store copies the texts.
    gtk_list_store_insert_with_valuesv(list_.store_, nullptr, -1, columns, values, n);
    for (int i = 0; i < n; ++i)
        g_value_unset(&values[i]);
}

} // namespace zorvik
