// Endurance: 10,000 cycles of showing a day, registering, changing, deleting and listing, in
// one process. After a warm-up the heap in use and the resident memory must stay flat; the run
// prints both so that the growth can be stated.
#include <cstdlib>
#include <fstream>

#include <unistd.h>

#include "app_fixture.h"
#include "engine_file.h"
#include "platform/date_time.h"
#include "platform/guarded.h"
#include "platform/sqlite_api.h"
#include "rel_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZORVIK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVIK_ASAN 1
#endif
#endif
#ifdef ZORVIK_ASAN
// The runtime's own count of the bytes in live allocations (sanitizer/allocator_interface.h,
// which g++ does not install).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using namespace zorvik;
using namespace zorvik::test;

namespace {

// Bytes the program holds on the heap now.
long heap_in_use() {
#ifdef ZORVIK_ASAN
    return long(__sanitizer_get_current_allocated_bytes());
#else
    return long(mallinfo2().uordblks);
#endif
}

long resident_bytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// A button's click signal, as its press and release emit it; the handler runs at once. (Not
// gtk_test_widget_click: it leaks a list of windows on every call, in GTK 2.24, and that would
// be the largest growth measured here, and none of the program's.)
void press(TButton& button) {
    gtk_button_clicked(GTK_BUTTON(button.widget()));
}

class Endurance : public AppFixture {};

} // namespace

TEST_F(Endurance, TenThousandCyclesOfEveryActionKeepMemoryFlat) {
    const long cycles = rel::env_number("ZORVIK_ENDURANCE_CYCLES", 10000);
    const long warm_up = cycles / 10;
    make_diary(db_path(), {{"2021-10-01", "a neighbour in the listing\n"}});
    // Memory, not durability, is measured here: the commits need not wait for the disk.
    test::ProgramConnection program(db_path(), "PRAGMA synchronous = OFF");
    start();
    press(*Form1->PostBtn);
    guarded([] { Form1->Calendar1->SetDate(encode_date(2021, 10, 1)); });
    Form2->DateEdit1->SetText("2021-10-01");
    pump();

    long heap_after_warm_up = 0, resident_after_warm_up = 0, heap_peak = 0;
    const auto began = std::chrono::steady_clock::now();
    for (long cycle = 0; cycle < cycles; ++cycle) {
        TDateTime day = encode_date(2021, 10, 2 + int(cycle % 27));
        click_calendar_day(day);
        std::string text = "cycle " + std::to_string(cycle) + "\n二行目 " +
                           std::string(std::size_t(cycle % 200), 'x') + "\n";
        Form1->Memo1->SetText(text);
        press(*Form1->InsertBtn);
        Form1->Memo1->SetText("changed " + text);
        press(*Form1->PostBtn);
        Form2->DateEdit2->SetText(day_text(day));
        press(*Form2->MakeBtn);
        ASSERT_NE(Form2->Memo1->Text().find("changed cycle " + std::to_string(cycle)),
                  std::string::npos)
            << "cycle " << cycle << " listed: " << Form2->Memo1->Text();
        press(*Form1->DelBtn);
        // The listing runs on the hidden window's button; now and then the window is shown
        // modally by its button on the main window, as the user opens it.
        if (cycle % 1000 == 999) {
            Form2->Hide();
            with_listing_window([&] {
                Form2->DateEdit1->SetText("2021-10-01");
                press(*Form2->MakeBtn);
                EXPECT_EQ(Form2->Memo1->Text().find("**  2021-10-01"), 0u);
            });
            Form2->DateEdit1->SetText("2021-10-01");
        }
        pump();
        ASSERT_TRUE(errors.texts.empty()) << "cycle " << cycle << ": " << errors.texts[0];
        if (cycle + 1 == warm_up) {
            heap_after_warm_up = heap_in_use();
            resident_after_warm_up = resident_bytes();
        }
        if (cycle + 1 > warm_up) heap_peak = std::max(heap_peak, heap_in_use());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const long heap_growth = heap_in_use() - heap_after_warm_up;
    const long resident_growth = resident_bytes() - resident_after_warm_up;
    std::printf("%ld cycles in %.1f s; after %ld cycles of warm-up: heap %ld kB, resident %ld kB; "
                "growth to the end: heap %+ld bytes (peak %+ld), resident %+ld kB\n",
                cycles, seconds, warm_up, heap_after_warm_up / 1024, resident_after_warm_up / 1024,
                heap_growth, heap_peak - heap_after_warm_up, resident_growth / 1024);
    EXPECT_EQ(rel::stored_rows(db_path()),
              (std::vector<rel::Row>{{"2021-10-01", "a neighbour in the listing\n"}}));
    // Ten times what a run grows by (about 30 kB of heap and 2.5 MB resident after 10,000
    // cycles); a leak of 64 bytes a cycle would still exceed the first over the run.
    EXPECT_LT(heap_growth, 512 * 1024);
    EXPECT_LT(resident_growth, 32 * 1024 * 1024);
}
