// The search window: the days whose entry holds a text, newest first; activating one shows it
// in the main window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diary_search.h"
#include "diary_store.h"
#include "platform/controls.h"
#include "platform/edit.h"
#include "platform/form.h"
#include "platform/idle_job.h"
#include "platform/list_view.h"
#include "platform/timer.h"

namespace zorvik {

class TForm3 : public TForm {
public:
    // `store` outlives the window; it stays clear of `keep_clear` (the calendar) where it can.
    TForm3(DiaryStore& store, GtkWindow* parent, GtkWidget* keep_clear,
           std::function<void(TDateTime, const std::string&)> show_day);
    ~TForm3() override;

    std::unique_ptr<TEdit> Edit1;
    std::unique_ptr<TListView> ListView1;
    std::unique_ptr<TStatusBar> StatusBar1;
    std::unique_ptr<TTimer> PauseTimer;

    void Edit1Change(TObject* Sender);
    void ListView1Data(TObject* Sender, int Index, int Column, std::string& Text);
    void ListView1Activate(TObject* Sender, int Index);
    void PauseTimerTimer(TObject* Sender);
    IdleJob::Next SearchSlice();

    void Open();
    // The window follows the store's own writes itself; this is for changes from elsewhere.
    void DiaryChanged();
    void SearchNow();
    bool Searching() const { return run_ != nullptr; }
    bool Slicing() const { return slices_.Running(); }
    const std::vector<search::Hit>& Hits() const { return hits_; }

private:
    friend struct SearchProbe; // the benchmarks' view of the slices' step

    gboolean on_window_key(GtkWidget*, GdkEventKey* event);
    gboolean on_entry_key(GtkWidget*, GdkEventKey* event);
    void stop_search();
    void clear_results();
    void show_results();
    // Counting the frames: to its right, else its left, else wherever it covers `keep_clear_`
    // least.
    void place_beside_parent();
    // As wide as its widest text in the list's font, at any density.
    void fit_day_column();
    void on_style_set(GtkWidget*, GtkStyle*);

    DiaryStore& store_;
    GtkWindow* parent_;
    GtkWidget* keep_clear_;
    std::function<void(TDateTime, const std::string&)> show_day_;
    std::vector<search::Hit> hits_;
    std::string shown_text_, searched_text_;
    std::unique_ptr<search::Run> run_;
    bool stale_ = false;
    // The error box has said so once.
    bool line_unreadable_ = false;
    std::function<IdleJob::Next()> slice_step_ = [this] { return SearchSlice(); };
    IdleJob slices_;
    Connection window_key_;
    Connection entry_key_;
    Connection style_set_;
    std::unique_ptr<DiaryChanges::Follower> follower_;
};

extern TForm3* Form3;

} // namespace zorvik
