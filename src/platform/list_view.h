// A list of rows of text, bound to a GtkTreeView of a window's layout whose model is a
// GtkListStore of text columns (the layout maps them to the view's columns).
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include <gtk/gtk.h>

#include "platform/connection.h"
#include "platform/object.h"

namespace zorvik {

using TItemEvent = std::function<void(TObject* Sender, int Index)>;

class TListView : public TObject {
public:
    explicit TListView(GtkWidget* tree_view);
    ~TListView() override;

    // A row was activated: a double click, Return or Space on it.
    TItemEvent OnActivate;

    int Count() const;
    void Clear();
    // The text of a row's column, as stored (markup included).
    std::string Cell(int row, int column) const;
    // The row under the cursor, -1 when there is none.
    int ItemIndex() const;
    void SetItemIndex(int row);
    void SetFocus();

    // Replaces every row: the view is detached from its rows while they are added, so that a
    // long list costs one update of the view rather than one per row.
    class Fill {
    public:
        explicit Fill(TListView& list);
        Fill(const Fill&) = delete;
        Fill& operator=(const Fill&) = delete;
        ~Fill();
        // One text for each column of the model, in order.
        void Add(std::initializer_list<const char*> cells);

    private:
        TListView& list_;
    };

    GtkWidget* widget() const { return view_; }
    GtkListStore* store() const { return store_; }

private:
    void on_row_activated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*);
    gboolean on_key_press(GtkWidget*, GdkEventKey* event);
    GtkWidget* view_;
    GtkListStore* store_;
    Connection activated_;
    Connection key_press_;
};

} // namespace zorvik
