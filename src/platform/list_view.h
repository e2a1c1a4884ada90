// A list of rows of text, bound to a GtkTreeView of a window's layout whose columns each draw
// with one text cell. The list holds only the number of its rows and asks `OnData` for the text
// of the rows that it draws or that assistive technology reads, so that a list of many thousand
// rows costs hardly more than the rows on the screen.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "platform/connection.h"
#include "platform/object.h"

namespace zorvik {

using TItemEvent = std::function<void(TObject* Sender, int Index)>;
// The text of one cell: row `Index`, column `Column`.
using TListDataEvent =
    std::function<void(TObject* Sender, int Index, int Column, std::string& Text)>;

class TListView : public TObject {
public:
    explicit TListView(GtkWidget* tree_view);
    ~TListView() override;

    TListDataEvent OnData;
    // A row was activated: a double click, Return or Space on it.
    TItemEvent OnActivate;
    // The cursor moved onto a row (by a click, the keys, or SetItemIndex).
    TItemEvent OnSelect;

    // Columns whose text is Pango markup rather than plain text.
    void SetMarkupColumn(int column, bool markup = true);

    int Count() const { return count_; }
    // Replaces every row by `count` rows, whose texts are asked for when they are needed.
    void SetCount(int count);
    void Clear() { SetCount(0); }
    // The text of a cell, as OnData gives it (markup included).
    std::string Cell(int row, int column);
    // The row under the cursor, -1 when there is none.
    int ItemIndex() const;
    void SetItemIndex(int row);
    void SetFocus();

    GtkWidget* widget() const { return view_; }

private:
    static void cell_data(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model,
                          GtkTreeIter* iter, gpointer data);
    void on_row_activated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*);
    gboolean on_key_press(GtkWidget*, GdkEventKey* event);
    void on_cursor_changed(GtkTreeView*);

    struct ColumnData {
        TListView* list;
        int index;
        bool markup = false;
    };
    GtkWidget* view_;
    std::vector<std::unique_ptr<ColumnData>> columns_;
    int count_ = 0;
    std::string text_; // the last cell's text, reused
    Connection activated_;
    Connection key_press_;
    Connection cursor_changed_;
};

} // namespace zorvik
