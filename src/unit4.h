// The history window: every version of one day's text that the diary, its history and its
// daily copies hold, newest first; one of them can go back into the main window's editor.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diary_history.h"
#include "platform/controls.h"
#include "platform/form.h"
#include "platform/idle_job.h"
#include "platform/list_view.h"
#include "platform/memo.h"

namespace zorvik {

class DiaryStore;

class TForm4 : public TForm {
public:
    TForm4(DiaryStore& store, GtkWindow* parent);
    ~TForm4() override;

    std::unique_ptr<TLabel> Label1;
    std::unique_ptr<TListView> ListView1;
    std::unique_ptr<TMemo> Memo1;
    std::unique_ptr<TStatusBar> StatusBar1;
    std::unique_ptr<TButton> RestoreBtn;
    std::unique_ptr<TButton> CloseBtn;

    void FormShow(TObject* Sender);
    void ListView1Data(TObject* Sender, int Index, int Column, std::string& Text);
    void ListView1Select(TObject* Sender, int Index);
    void ListView1Activate(TObject* Sender, int Index);
    void RestoreBtnClick(TObject* Sender);
    void CloseBtnClick(TObject* Sender);

    // Returns, once the window has closed, the text chosen with "編集欄に戻す", if any.
    std::optional<std::string> ShowDay(const std::string& day, const std::string& backup_folder);
    void Load(const std::string& day, const std::string& backup_folder);

    const std::vector<history::Version>& Versions() const { return list_.versions(); }
    bool ReadingBackups() const { return bool(reader_); }

private:
    gboolean on_key_press(GtkWidget*, GdkEventKey* event);
    IdleJob::Next read_backups();
    void stop_reading();
    void show_list(std::optional<std::size_t> keep_selected);
    void show_state();

    DiaryStore& store_;
    history::DayVersions list_;
    std::unique_ptr<history::BackupReader> reader_;
    std::vector<std::string> unreadable_;
    std::optional<std::size_t> selected_;
    std::optional<std::string> chosen_;
    bool columns_scaled_ = false;
    Connection key_press_;
    IdleJob reading_;
};

extern TForm4* Form4;

} // namespace zorvik
