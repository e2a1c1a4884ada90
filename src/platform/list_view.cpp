#include "platform/list_view.h"

#include <memory>
#include <stdexcept>

#include <gdk/gdkkeysyms.h>

#include "platform/c_ptr.h"
#include "platform/gobject_ptr.h"

namespace zorvik {

TListView::TListView(GtkWidget* tree_view) : view_(tree_view) {
    GListPtr columns(gtk_tree_view_get_columns(GTK_TREE_VIEW(view_)));
    int index = 0;
    for (GList* item = columns.get(); item; item = item->next, ++index) {
        auto* column = GTK_TREE_VIEW_COLUMN(item->data);
        GListPtr cells(gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column)));
        GtkCellRenderer* cell = cells ? GTK_CELL_RENDERER(cells->data) : nullptr;
        if (!GTK_IS_CELL_RENDERER_TEXT(cell))
            throw std::runtime_error("The layout's list has a column without a text cell");
        columns_.push_back(std::make_unique<ColumnData>(ColumnData{this, index}));
        gtk_tree_view_column_set_cell_data_func(column, cell, &TListView::cell_data,
                                                columns_.back().get(), nullptr);
    }
    SetCount(0);
    activated_ = connect<&TListView::on_row_activated>(view_, "row-activated", this);
    key_press_ = connect<&TListView::on_key_press>(view_, "key-press-event", this);
}

TListView::~TListView() {
    // The view may outlive the list: its cells must no longer ask it for their texts.
    GListPtr columns(gtk_tree_view_get_columns(GTK_TREE_VIEW(view_)));
    for (GList* item = columns.get(); item; item = item->next) {
        auto* column = GTK_TREE_VIEW_COLUMN(item->data);
        GListPtr cells(gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column)));
        if (cells)
            gtk_tree_view_column_set_cell_data_func(column, GTK_CELL_RENDERER(cells->data), nullptr,
                                                    nullptr, nullptr);
    }
}

void TListView::SetMarkupColumn(int column, bool markup) {
    if (column < 0 || std::size_t(column) >= columns_.size())
        throw std::out_of_range("no column " + std::to_string(column));
    columns_[std::size_t(column)]->markup = markup;
}

void TListView::SetCount(int count) {
    // A new store of empty rows: a row's place is its index, and its texts come from OnData.
    // The old store goes as a whole, without a signal for each of its rows.
    auto store = GObjectPtr<GtkListStore>::adopt(gtk_list_store_new(1, G_TYPE_INT));
    GtkTreeIter iter;
    for (int i = 0; i < count; ++i)
        gtk_list_store_append(store.get(), &iter);
    gtk_tree_view_set_model(GTK_TREE_VIEW(view_), GTK_TREE_MODEL(store.get()));
    count_ = count;
}

void TListView::cell_data(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model,
                          GtkTreeIter* iter, gpointer data) {
    auto* column = static_cast<ColumnData*>(data);
    TListView& list = *column->list;
    CPtr<GtkTreePath, gtk_tree_path_free> path(gtk_tree_model_get_path(model, iter));
    int row = gtk_tree_path_get_indices(path.get())[0];
    list.text_.clear();
    guarded([&] {
        if (list.OnData) list.OnData(&list, row, column->index, list.text_);
    });
    g_object_set(cell, column->markup ? "markup" : "text", list.text_.c_str(), nullptr);
}

std::string TListView::Cell(int row, int column) {
    if (row < 0 || row >= count_) throw std::out_of_range("no row " + std::to_string(row));
    std::string text;
    if (OnData) OnData(this, row, column, text);
    return text;
}

int TListView::ItemIndex() const {
    GtkTreePath* raw = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(view_), &raw, nullptr);
    CPtr<GtkTreePath, gtk_tree_path_free> path(raw);
    return path ? gtk_tree_path_get_indices(path.get())[0] : -1;
}

void TListView::SetItemIndex(int row) {
    if (row < 0 || row >= count_) return;
    CPtr<GtkTreePath, gtk_tree_path_free> path(gtk_tree_path_new_from_indices(row, -1));
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(view_), path.get(), nullptr, FALSE);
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

} // namespace zorvik
