// The window of the same day in other years. It reads nothing while it is closed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diary_store.h"
#include "platform/controls.h"
#include "platform/form.h"
#include "platform/idle_call.h"
#include "platform/list_view.h"
#include "platform/memo.h"

namespace zorvik {

class TForm5 : public TForm {
public:
    // `show_day` returns whether the main window shows the day now.
    TForm5(DiaryStore& store, GtkWindow* parent, GtkWidget* keep_clear,
           std::function<bool(TDateTime)> show_day);
    ~TForm5() override;

    std::unique_ptr<TLabel> Label1;
    std::unique_ptr<TListView> ListView1;
    std::unique_ptr<TMemo> Memo1;
    std::unique_ptr<TStatusBar> StatusBar1;
    std::unique_ptr<TButton> CloseBtn;

    void FormShow(TObject* Sender);
    void ListView1Data(TObject* Sender, int Index, int Column, std::string& Text);
    void ListView1Select(TObject* Sender, int Index);
    void ListView1Activate(TObject* Sender, int Index);
    void CloseBtnClick(TObject* Sender);

    void Open(TDateTime day);
    // The list follows once the day has been drawn; a day shown from this window keeps the list.
    void DayShown(TDateTime day);

    const std::vector<YearEntry>& Entries() const { return entries_; }
    TDateTime ListedDay() const { return day_; }
    int MarkedRow() const;
    bool ReadPending() const { return reading_.Pending(); }

private:
    gboolean on_key_press(GtkWidget*, GdkEventKey* event);
    void diary_written();
    // The selected day stays selected where it is still listed.
    void read();

    DiaryStore& store_;
    GtkWindow* parent_;
    GtkWidget* keep_clear_;
    std::function<bool(TDateTime)> show_day_;
    std::vector<YearEntry> entries_;
    TDateTime day_ = 0;
    std::string shown_day_;
    std::optional<std::string> selected_day_;
    // What is listed is of another day, or older than the diary, while the window was closed.
    bool stale_ = true;
    bool showing_row_ = false;
    bool columns_scaled_ = false;
    Connection key_press_;
    // After the day has been drawn, so that no click or key waits on the list.
    IdleCall reading_;
    std::unique_ptr<DiaryChanges::Follower> follower_;
};

extern TForm5* Form5;

} // namespace zorvik
