// The list holds only the number of its rows and asks `OnData` for the texts it draws or that
// assistive technology reads, so that many thousand rows cost hardly more than those shown.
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
using TListDataEvent =
    std::function<void(TObject* Sender, int Index, int Column, std::string& Text)>;

class TListView : public TObject {
public:
    explicit TListView(GtkWidget* tree_view);
    ~TListView() override;

    TListDataEvent OnData;
    // A double click, Return or Space on it.
    TItemEvent OnActivate;
    // By a click, the keys, or SetItemIndex.
    TItemEvent OnSelect;

    void SetMarkupColumn(int column, bool markup = true);

    int Count() const { return count_; }
    void SetCount(int count);
    void Clear() { SetCount(0); }
    std::string Cell(int row, int column);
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
