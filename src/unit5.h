// The window of the same day in other years: the entries of the calendar's month and day in
// every other year, newest first, the selected one's text below them; activating one shows its
// day in the main window. It reads through the store only, and nothing while it is closed.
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
    // Reads `store`, which outlives the window, shown beside `parent` and clear of `keep_clear`
    // (the calendar) where it can be; activating a row hands its day to `show_day`, which
    // returns whether the main window shows it now.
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

    // Shows the window for `day`, the main window's, with its rows read, or brings it to the
    // front.
    void Open(TDateTime day);
    // The main window shows `day` now: the list follows it, once the day has been drawn. A day
    // shown from this window keeps the list, and marks its row.
    void DayShown(TDateTime day);

    const std::vector<YearEntry>& Entries() const { return entries_; }
    // The day whose other years are listed, and the row of the day the main window shows.
    TDateTime ListedDay() const { return day_; }
    int MarkedRow() const;
    // A read of the list is owed, and runs once the program is idle.
    bool ReadPending() const { return reading_.Pending(); }

private:
    gboolean on_key_press(GtkWidget*, GdkEventKey* event);
    void diary_written();
    // Reads the list of `day_` anew, the selected day kept selected where it is still listed.
    void read();

    DiaryStore& store_;
    GtkWindow* parent_;
    GtkWidget* keep_clear_;
    std::function<bool(TDateTime)> show_day_;
    std::vector<YearEntry> entries_;
    TDateTime day_ = 0;
    // The day text of the day the main window shows, and of the selected row.
    std::string shown_day_;
    std::optional<std::string> selected_day_;
    // What is listed is of another day, or older than the diary, while the window was closed.
    bool stale_ = true;
    // A row's day is being shown in the main window.
    bool showing_row_ = false;
    bool columns_scaled_ = false;
    Connection key_press_;
    // After the day has been drawn, so that no click or key waits on the list.
    IdleCall reading_;
    std::unique_ptr<DiaryChanges::Follower> follower_;
};

extern TForm5* Form5;

} // namespace zorvik
