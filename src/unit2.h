// The listing window: every entry of a range of days as one text, saved as a file.
#pragma once

#include <memory>
#include <optional>

#include "diary.h"
#include "platform/controls.h"
#include "platform/date_edit.h"
#include "platform/form.h"
#include "platform/memo.h"
#include "platform/print_dialog.h"
#include "platform/save_dialog.h"

namespace zorvik {

class DiaryStore;

class TForm2 : public TForm {
public:
    // Lists the entries of `store`, which outlives the window.
    explicit TForm2(DiaryStore& store);
    ~TForm2() override;

    std::unique_ptr<TPanel> Panel1;
    std::unique_ptr<TLabel> Label1;
    std::unique_ptr<TDateEdit> DateEdit1;
    std::unique_ptr<TLabel> Label2;
    std::unique_ptr<TDateEdit> DateEdit2;
    std::unique_ptr<TButton> MakeBtn;
    std::unique_ptr<TButton> SaveBtn;
    std::unique_ptr<TMemo> Memo1;
    std::unique_ptr<TStatusBar> StatusBar1;
    std::unique_ptr<TSaveDialog> SaveDialog1;
    std::unique_ptr<TPrintDialog> PrintDialog1;

    void FormShow(TObject* Sender);
    void MakeBtnClick(TObject* Sender);
    void SaveBtnClick(TObject* Sender);
    // Prints the text area as it stands (Ctrl+P, "印刷..." in its menu); nothing when it is empty.
    void PrintListing();

private:
    gboolean on_key_press(GtkWidget*, GdkEventKey* event);
    void on_memo_popup(GtkTextView*, GtkMenu* menu);
    void on_print_item(GtkMenuItem*);
    void Memo1Change(TObject* Sender);

    // The range of the last listing made, while the text area has not been emptied since.
    std::optional<ListingRange> listed_range_;
    // What the save chooser proposes; kept for the run only.
    ListingSaveName save_name_;

    DiaryStore& store_;
    Connection escape_;
    Connection memo_popup_;
    Connection print_item_;
};

extern TForm2* Form2;

} // namespace zorvik
