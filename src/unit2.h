// The listing window: every entry of a range of days as one text, saved as a file.
#pragma once

#include <memory>

#include "platform/controls.h"
#include "platform/date_edit.h"
#include "platform/form.h"
#include "platform/memo.h"
#include "platform/save_dialog.h"

namespace zorvik {

class DiaryStore;

class TForm2 : public TForm {
public:
    // Lists the entries of `store`, which outlives the window.
    explicit TForm2(DiaryStore& store);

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

    void FormShow(TObject* Sender);
    void MakeBtnClick(TObject* Sender);
    void SaveBtnClick(TObject* Sender);

private:
    gboolean on_key_press(GtkWidget*, GdkEventKey* event);

    DiaryStore& store_;
    Connection escape_;
};

extern TForm2* Form2;

} // namespace zorvik
