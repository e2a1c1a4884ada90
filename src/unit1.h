// The main window: the calendar, the editor and the buttons that store a day's entry.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/calendar_lite.h"
#include "platform/controls.h"
#include "platform/form.h"
#include "platform/memo.h"
#include "platform/sqldb.h"

namespace zorvik {

class TForm1 : public TForm {
public:
    TForm1();
    ~TForm1() override;

    std::unique_ptr<TButton> ListBtn;
    std::unique_ptr<TCalendarLite> Calendar1;
    std::unique_ptr<TPanel> Panel2;
    std::unique_ptr<TButton> PostBtn;
    std::unique_ptr<TButton> DelBtn;
    std::unique_ptr<TButton> InsertBtn;
    std::unique_ptr<TMemo> Memo1;
    std::unique_ptr<TPanel> Panel1;
    std::unique_ptr<TSQLite3Connection> SQLite3Connection1;
    std::unique_ptr<TSQLQuery> SQLQuery1;
    std::unique_ptr<TSQLTransaction> SQLTransaction1;
    std::unique_ptr<TStatusBar> StatusBar1;

    void FormCreate(TObject* Sender);
    void FormResize(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void SQLite3Connection1AfterConnect(TObject* Sender);
    void Calendar1Click(TObject* Sender);
    void Calendar1GetHolidays(TObject* Sender, int32_t AMonth, int32_t AYear, uint32_t& Holidays);
    void Calendar1MonthChange(TObject* Sender);
    void InsertBtnClick(TObject* Sender);
    void DelBtnClick(TObject* Sender);
    void PostBtnClick(TObject* Sender);
    void ListBtnClick(TObject* Sender);

    // Moves the calendar to `day` and shows its entry, as a click on that day does.
    void ShowDay(TDateTime day);
    // Opens the search window, or brings it to the front.
    void open_search_window();

    // The loaded month's marks, read by tests.
    const std::vector<int32_t>& mark_days() const { return MarkDays; }
    int32_t mark_count() const { return MarkCount; }
    int32_t mark_month() const { return MarkMonth; }

private:
    void LoadMonthMarks(TDateTime ADate);
    void keep_list_button_anchored(GtkWidget*, GtkAllocation* allocation);
    gboolean on_key_press(GtkWidget*, GdkEventKey* event);
    void on_editor_popup(GtkTextView*, GtkMenu* menu);
    void on_search_item(GtkMenuItem*);
    void diary_changed();

    // Position i of the month's marks is MarkDays[i - 1]. The list grows with the month's rows,
    // so a month of many entries marks every day that has one.
    std::vector<int32_t> MarkDays;
    int32_t MarkCount = 0;
    int32_t MarkMonth = 0;

    Connection list_button_anchor_;
    Connection key_press_;
    Connection editor_popup_;
    Connection search_item_;
};

extern TForm1* Form1;

} // namespace zorvik
