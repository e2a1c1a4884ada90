#include "platform/list_view.h"

#include <memory>
#include <stdexcept>

#include <gdk/gdkkeysyms.h>

#include "platform/c_ptr.h"
#include "platform/gobject_ptr.h"

namespace zorvik {

namespace {

// A list model of a fixed number of rows that holds nothing but that number: a row is its index,
// which its iterator carries. A result list of a century of days costs no memory of its own
// beyond the view's tree of rows, where a list store of empty rows would hold a node for each.
struct ZorvikRows {
    GObject parent;
    int count;
    int stamp;
};
struct ZorvikRowsClass {
    GObjectClass parent_class;
};

void zorvik_rows_tree_model_init(GtkTreeModelIface* iface);

G_DEFINE_TYPE_WITH_CODE(ZorvikRows, zorvik_rows, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, zorvik_rows_tree_model_init))

void zorvik_rows_init(ZorvikRows* rows) {
    rows->count = 0;
    rows->stamp = int(g_random_int());
}

void zorvik_rows_class_init(ZorvikRowsClass*) {}

ZorvikRows* rows_of(GtkTreeModel* model) {
    return G_TYPE_CHECK_INSTANCE_CAST(model, zorvik_rows_get_type(), ZorvikRows);
}

gboolean set_row(GtkTreeModel* model, GtkTreeIter* iter, int index) {
    ZorvikRows* rows = rows_of(model);
    if (index < 0 || index >= rows->count) {
        iter->stamp = 0;
        return FALSE;
    }
    iter->stamp = rows->stamp;
    iter->user_data = GINT_TO_POINTER(index);
    iter->user_data2 = iter->user_data3 = nullptr;
    return TRUE;
}

int row_of(GtkTreeIter* iter) {
    return GPOINTER_TO_INT(iter->user_data);
}

void zorvik_rows_tree_model_init(GtkTreeModelIface* iface) {
    iface->get_flags = [](GtkTreeModel*) {
        return GtkTreeModelFlags(GTK_TREE_MODEL_LIST_ONLY | GTK_TREE_MODEL_ITERS_PERSIST);
    };
    iface->get_n_columns = [](GtkTreeModel*) { return 1; };
    iface->get_column_type = [](GtkTreeModel*, gint) { return G_TYPE_INT; };
    iface->get_iter = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreePath* path) {
        if (gtk_tree_path_get_depth(path) != 1) return FALSE;
        return set_row(model, iter, gtk_tree_path_get_indices(path)[0]);
    };
    iface->get_path = [](GtkTreeModel*, GtkTreeIter* iter) {
        return gtk_tree_path_new_from_indices(row_of(iter), -1);
    };
    iface->get_value = [](GtkTreeModel*, GtkTreeIter* iter, gint, GValue* value) {
        g_value_init(value, G_TYPE_INT);
        g_value_set_int(value, row_of(iter));
    };
    iface->iter_next = [](GtkTreeModel* model, GtkTreeIter* iter) {
        return set_row(model, iter, row_of(iter) + 1);
    };
    iface->iter_children = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent) {
        return parent ? set_row(model, iter, -1) : set_row(model, iter, 0);
    };
    iface->iter_has_child = [](GtkTreeModel*, GtkTreeIter*) { return FALSE; };
    iface->iter_n_children = [](GtkTreeModel* model, GtkTreeIter* iter) {
        return iter ? 0 : rows_of(model)->count;
    };
    iface->iter_nth_child = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent,
                               gint n) {
        return parent ? set_row(model, iter, -1) : set_row(model, iter, n);
    };
    iface->iter_parent = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter*) {
        return set_row(model, iter, -1);
    };
}

} // namespace

TListView::TListView(GtkWidget* tree_view) : view_(tree_view) {
    GListPtr columns(gtk_tree_view_get_columns(GTK_TREE_VIEW(view_)));
    int index = 0;
    for (GList* item = columns.get(); item; item = item->next, ++index) {
        auto* column = GTK_TREE_VIEW_COLUMN(item->data);
        GListPtr cells(gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column)));
        GtkCellRenderer* cell = cells ? GTK_CELL_RENDERER(cells->data) : nullptr;
        if (!GTK_IS_CELL_RENDERER_TEXT(cell))
            throw std::runtime_error("The layout's list has a column without a text cell");
        PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
        g_object_get(cell, "ellipsize", &ellipsize, nullptr);
        if (ellipsize != PANGO_ELLIPSIZE_NONE) {
            // A layout packs its cells without expanding them, and a cell that cuts its text
            // asks for no more than the ellipsis: packed anew, it takes the column's width.
            auto kept = GObjectPtr<GtkCellRenderer>::ref(cell);
            gtk_cell_layout_clear(GTK_CELL_LAYOUT(column));
            gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(column), cell, TRUE);
        }
        columns_.push_back(std::make_unique<ColumnData>(ColumnData{this, index}));
        gtk_tree_view_column_set_cell_data_func(column, cell, &TListView::cell_data,
                                                columns_.back().get(), nullptr);
    }
    SetCount(0);
    activated_ = connect<&TListView::on_row_activated>(view_, "row-activated", this);
    key_press_ = connect<&TListView::on_key_press>(view_, "key-press-event", this);
    cursor_changed_ = connect<&TListView::on_cursor_changed>(view_, "cursor-changed", this);
}

void TListView::on_cursor_changed(GtkTreeView*) {
    int row = ItemIndex();
    if (row >= 0 && OnSelect) OnSelect(this, row);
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
    // A new model of `count` rows: a row's place is its index, and its texts come from OnData.
    // The old model goes as a whole, without a signal for each of its rows.
    auto rows = GObjectPtr<GObject>::adopt(G_OBJECT(g_object_new(zorvik_rows_get_type(), nullptr)));
    rows_of(GTK_TREE_MODEL(rows.get()))->count = count;
    gtk_tree_view_set_model(GTK_TREE_VIEW(view_), GTK_TREE_MODEL(rows.get()));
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
