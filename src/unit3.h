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
    // Searches `store`, which outlives the window, shown beside `parent` and clear of
    // `keep_clear` (the calendar) where it can be; activating a result hands its day and the
    // text searched for to `show_day`.
    TForm3(DiaryStore& store, GtkWindow* parent, GtkWidget* keep_clear,
           std::function<void(TDateTime, const std::string&)> show_day);
    ~TForm3() override;

    std::unique_ptr<TEdit> Edit1;
    std::unique_ptr<TListView> ListView1;
    std::unique_ptr<TStatusBar> StatusBar1;
    // The pause in typing after which the search runs.
    std::unique_ptr<TTimer> PauseTimer;

    void Edit1Change(TObject* Sender);
    void ListView1Data(TObject* Sender, int Index, int Column, std::string& Text);
    void ListView1Activate(TObject* Sender, int Index);
    void PauseTimerTimer(TObject* Sender);
    // Reads the running search's next slice: a step of the job that runs the search while the
    // program is idle.
    IdleJob::Next SearchSlice();

    // Shows the window over the main window, or brings it to the front, with its text selected.
    void Open();
    // The diary has changed (the window follows the store's own writes itself): the shown
    // results may be stale.
    void DiaryChanged();
    // Starts the search for the entry's text at once, dropping one that is running.
    void SearchNow();
    bool Searching() const { return run_ != nullptr; }
    bool Slicing() const { return slices_.Running(); }
    // The results shown, in their order.
    const std::vector<search::Hit>& Hits() const { return hits_; }

private:
    friend struct SearchProbe; // the benchmarks' view of the slices' step

    gboolean on_window_key(GtkWidget*, GdkEventKey* event);
    gboolean on_entry_key(GtkWidget*, GdkEventKey* event);
    void stop_search();
    void clear_results();
    void show_results();
    // Beside the main window, counting the frames: to its right, else its left, else wherever
    // on its monitor the window covers `keep_clear_` least.
    void place_beside_parent();
    // The day column as wide as its widest text in the list's font, at any density.
    void fit_day_column();
    void on_style_set(GtkWidget*, GtkStyle*);

    DiaryStore& store_;
    GtkWindow* parent_;
    GtkWidget* keep_clear_;
    std::function<void(TDateTime, const std::string&)> show_day_;
    std::vector<search::Hit> hits_;
    // The typed texts of the results shown and of the search that runs.
    std::string shown_text_, searched_text_;
    // The search that runs, if one does.
    std::unique_ptr<search::Run> run_;
    // The diary was written while the window was hidden.
    bool stale_ = false;
    // A result's line could not be read from the diary, and the error box has said so.
    bool line_unreadable_ = false;
    // What the slices' job runs at each step.
    std::function<IdleJob::Next()> slice_step_ = [this] { return SearchSlice(); };
    IdleJob slices_;
    Connection window_key_;
    Connection entry_key_;
    Connection style_set_;
    std::unique_ptr<DiaryChanges::Follower> follower_;
};

extern TForm3* Form3;

} // namespace zorvik
