// The calendar, the date fields and the text areas as assistive technology reads them. This
// binary loads the toolkit's accessibility module, which the other window tests leave out.
#include <cstdlib>
#include <map>
#include <memory>

#include <gdk/gdkkeysyms.h>

#include "app_fixture.h"
#include "calendar_harness.h"
#include "platform/accessible.h"
#include "platform/calendar_lite.h"
#include "platform/gobject_ptr.h"

using namespace zorvik;
using namespace zorvik::test;
using calendar::Rect;

namespace {

// Runs before main, and so before gtk_init reads the modules to load.
[[maybe_unused]] const bool module_requested = setenv("GTK_MODULES", "gail", 1) == 0;

// Drives a calendar through its marks, keys, clicks, menu and SetDate, then reads the result back
// through ATK as a screen reader would. Names, roles, states and positions are asked of the
// accessible object and its 42 day cells, while a listener collects the signals sent in between.
// What is announced matters as much as what is stored: a change must be heard once, and a repeated
// redraw or selection must stay silent. The last test starts the whole program and checks the
// names its two windows give their fields.
TDateTime day(int y, int m, int d) {
    return encode_date(y, m, d);
}

std::string name_of(AtkObject* object) {
    const gchar* name = atk_object_get_name(object);
    return name ? name : "<none>";
}

std::string name_of(GtkWidget* widget) {
    return name_of(gtk_widget_get_accessible(widget));
}

// ATK hands over a new reference to the state set, so it is released here once the answer has been
// taken.
bool has_state(AtkObject* object, AtkStateType state) {
    AtkStateSet* set = atk_object_ref_state_set(object);
    bool has = atk_state_set_contains_state(set, state);
    g_object_unref(set);
    return has;
}

// A child of an accessible, held for the length of one check.
struct Child {
    AtkObject* object;
    Child(AtkObject* parent, int index) : object(atk_object_ref_accessible_child(parent, index)) {}
    ~Child() {
        // The object is null when the parent has no child at that index, and g_object_unref does
        // not accept null.
        if (object) g_object_unref(object);
    }
    // A copy would release the one reference twice.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
};

// What the calendar's accessible tells a screen reader, as it tells it.
struct Notifications {
    std::vector<std::string> names;
    // No reference is taken on these, so they may be read only while something else keeps the
    // cells alive.
    std::vector<AtkObject*> active_descendants;
    int visible_data = 0;

    explicit Notifications(AtkObject* calendar) : calendar_(calendar) {
        g_signal_connect(calendar, "notify::accessible-name",
                         G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer self) {
                             static_cast<Notifications*>(self)->names.push_back(
                                 name_of(ATK_OBJECT(object)));
                         }),
                         this);
        g_signal_connect(calendar, "active-descendant-changed",
                         G_CALLBACK(+[](AtkObject*, gpointer child, gpointer self) {
                             static_cast<Notifications*>(self)->active_descendants.push_back(
                                 ATK_OBJECT(child));
                         }),
                         this);
        g_signal_connect(calendar, "visible-data-changed",
                         G_CALLBACK(+[](AtkObject*, gpointer self) {
                             ++static_cast<Notifications*>(self)->visible_data;
                         }),
                         this);
    }
    // One call removes all three handlers, as they share this object as data. The calendar's
    // accessible is not referenced here, so it must outlive the listener.
    ~Notifications() { g_signal_handlers_disconnect_by_data(calendar_, this); }
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;

private:
    AtkObject* calendar_;
};

class CalendarAccessibility : public CalendarHarness {
protected:
    void SetUp() override {
        // Checked first, because a failure here returns before the harness is set up, and
        // GoogleTest then skips the test body.
        ASSERT_TRUE(accessibility_loaded());
        CalendarHarness::SetUp();
        accessible = gtk_widget_get_accessible(area);
    }

    // The cells that are in the selected state.
    std::vector<int> selected_cells() const {
        std::vector<int> cells;
        for (int i = 0; i < atk_object_get_n_accessible_children(accessible); ++i) {
            Child cell(accessible, i);
            if (has_state(cell.object, ATK_STATE_SELECTED)) cells.push_back(i);
        }
        return cells;
    }

    std::string cell_name(int index) const {
        Child cell(accessible, index);
        return cell.object ? name_of(cell.object) : "<no cell>";
    }

    // Borrowed from the widget; a test that needs it after the calendar is gone must take its own
    // reference.
    AtkObject* accessible = nullptr;
};

TEST_F(CalendarAccessibility, IsACalendarNamedByTheSelectedDateWithItsDayCells) {
    EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_CALENDAR);
    EXPECT_EQ(name_of(accessible), "Sunday, October 24, 2021");
    EXPECT_STREQ(atk_object_get_description(accessible), "October 2021");
    // Six weeks of seven days. The 1st of October 2021 is a Friday, so day d lies in cell d + 4:
    // the 24th in cell 28, and cell 41 is 37 - 31 = 6 November.
    ASSERT_EQ(atk_object_get_n_accessible_children(accessible), 42);
    struct Case {
        int cell;
        const char* name;
    } cases[] = {{0, "26 September 2021"},
                 {5, "1 October 2021"},
                 {28, "24 October 2021"},
                 {41, "6 November 2021"}};
    for (const auto& c : cases) {
        Child cell(accessible, c.cell);
        ASSERT_NE(cell.object, nullptr);
        EXPECT_EQ(name_of(cell.object), c.name);
        EXPECT_EQ(atk_object_get_role(cell.object), ATK_ROLE_TABLE_CELL);
        EXPECT_EQ(atk_object_get_index_in_parent(cell.object), c.cell);
        EXPECT_EQ(atk_object_get_parent(cell.object), accessible);
    }
    // One past the last cell. The result is null, so there is no reference to release.
    EXPECT_EQ(atk_object_ref_accessible_child(accessible, 42), nullptr);
    EXPECT_EQ(selected_cells(), (std::vector<int>{28}));
    EXPECT_TRUE(has_state(accessible, ATK_STATE_MANAGES_DESCENDANTS));
}

TEST_F(CalendarAccessibility, SaysWhichDaysHaveEntriesAlsoBeforeItIsShown) {
    // Bit d stands for day d and the index is the month, so this marks the 24th and the 3rd of
    // October.
    marks[10] = (1u << 24) | (1u << 3);
    marks[9] = 1u << 26; // another month's marks never show on October's grey cells
    Notifications heard(accessible);
    calendar->Invalidate();
    EXPECT_EQ(name_of(accessible), "Sunday, October 24, 2021, has an entry");
    EXPECT_EQ(heard.names, (std::vector<std::string>{"Sunday, October 24, 2021, has an entry"}));
    EXPECT_EQ(cell_name(28), "24 October 2021, has an entry");
    EXPECT_EQ(cell_name(7), "3 October 2021, has an entry");
    EXPECT_EQ(cell_name(0), "26 September 2021");
    // One signal covers the whole change, although two October days gained a mark.
    EXPECT_EQ(heard.visible_data, 1);

    // Nothing changed: nothing is said again.
    show();
    // The marks are the same as before, so both counts must stay at one after this and the showing
    // above.
    calendar->Invalidate();
    EXPECT_EQ(heard.names.size(), 1u);
    EXPECT_EQ(heard.visible_data, 1);

    // The name must lose its ending again, which fails if marks are only ever added.
    marks[10] = 0; // the entry was deleted
    calendar->Invalidate();
    EXPECT_EQ(name_of(accessible), "Sunday, October 24, 2021");
    EXPECT_EQ(cell_name(28), "24 October 2021");
}

TEST_F(CalendarAccessibility, AnnouncesEveryChangeOfTheDateByKeyClickMenuOrProgram) {
    marks[11] = 1u << 2;
    show();
    Notifications heard(accessible);

    press_key(area, GDK_KEY_Right);
    EXPECT_EQ(name_of(accessible), "Monday, October 25, 2021");
    EXPECT_EQ(selected_cells(), (std::vector<int>{29}));

    // A grey cell of the next month turns the page.
    GtkAllocation a;
    gtk_widget_get_allocation(area, &a);
    // Still October's layout: 2 November is 31 + 2 + 4 = cell 37. Once the page has turned, cell 0
    // is 31 October and the same day is cell 2.
    Rect r = calendar::day_cell_rect(a.width, a.height, 37); // 2 November
    click_widget_at(area, r.x + r.width / 2, r.y + r.height / 2);
    EXPECT_EQ(name_of(accessible), "Tuesday, November 2, 2021, has an entry");
    EXPECT_STREQ(atk_object_get_description(accessible), "November 2021");
    EXPECT_EQ(cell_name(0), "31 October 2021");
    EXPECT_EQ(cell_name(2), "2 November 2021, has an entry");
    EXPECT_EQ(selected_cells(), (std::vector<int>{2}));

    GtkWidget* menu = calendar->build_marks_menu();
    // The list belongs to the caller and is freed by the pointer; the items in it still belong to
    // the menu.
    GListPtr items(gtk_container_get_children(GTK_CONTAINER(menu)));
    ASSERT_EQ(g_list_length(items.get()), 3u); // the header, a separator and 2 November
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items.get(), 2)));
    pump();
    // The same day again: the menu changed nothing and nothing is said.
    EXPECT_EQ(heard.names.size(), 2u);

    // Noon on the 30th: the time of day must not show in the name.
    calendar->SetDate(day(2021, 11, 30) + 0.5);
    EXPECT_EQ(name_of(accessible), "Tuesday, November 30, 2021");

    // Four actions but three names, as the menu chose the day already selected.
    EXPECT_EQ(heard.names, (std::vector<std::string>{"Monday, October 25, 2021",
                                                     "Tuesday, November 2, 2021, has an entry",
                                                     "Tuesday, November 30, 2021"}));
    // Each new selection was made the active descendant, so that a reader moves to it.
    ASSERT_EQ(heard.active_descendants.size(), 3u);
    EXPECT_EQ(atk_object_get_index_in_parent(heard.active_descendants[0]), 29);
    EXPECT_EQ(atk_object_get_index_in_parent(heard.active_descendants[1]), 2);
    EXPECT_EQ(atk_object_get_index_in_parent(heard.active_descendants[2]), 30);
    // In November's page the day number equals the cell number, so this is the 30th, selected
    // last.
    Child focused(accessible, 30);
    EXPECT_TRUE(has_state(focused.object, ATK_STATE_FOCUSED));
    EXPECT_TRUE(has_state(focused.object, ATK_STATE_SHOWING));
}

TEST_F(CalendarAccessibility, CellsLieWhereTheyAreDrawn) {
    show();
    gint cx = 0, cy = 0, cw = 0, ch = 0;
    // Window coordinates start at the window's corner, while day_cell_rect counts from the area's
    // own corner. The calendar's position is therefore added to each expected cell below.
    atk_component_get_extents(ATK_COMPONENT(accessible), &cx, &cy, &cw, &ch, ATK_XY_WINDOW);
    GtkAllocation a;
    gtk_widget_get_allocation(area, &a);
    // The expected rectangles are worked out from the allocation, so they can be compared only if
    // the accessible reports the same width.
    ASSERT_EQ(cw, a.width);
    for (int index : {0, 20, 41}) {
        Child cell(accessible, index);
        gint x = 0, y = 0, w = 0, h = 0;
        atk_component_get_extents(ATK_COMPONENT(cell.object), &x, &y, &w, &h, ATK_XY_WINDOW);
        Rect r = calendar::day_cell_rect(a.width, a.height, index);
        EXPECT_EQ(x, cx + r.x) << index;
        EXPECT_EQ(y, cy + r.y) << index;
        EXPECT_EQ(w, r.width) << index;
        EXPECT_EQ(h, r.height) << index;
    }
}

TEST_F(CalendarAccessibility, ACellHeldAfterTheCalendarGoesIsDefunct) {
    Child cell(accessible, 3);
    ASSERT_NE(cell.object, nullptr);
    // Keeps the accessible alive through the reset, because its child count is read afterwards.
    g_object_ref(accessible);
    calendar.reset();
    EXPECT_TRUE(has_state(cell.object, ATK_STATE_DEFUNCT));
    EXPECT_EQ(atk_object_get_parent(cell.object), nullptr);
    EXPECT_EQ(atk_object_get_n_accessible_children(accessible), 0);
    gint x = 0, y = 0, w = 0, h = 0;
    // The values start at zero, so the -1 below must come from the call: ATK's answer when there
    // is no extent to give.
    atk_component_get_extents(ATK_COMPONENT(cell.object), &x, &y, &w, &h, ATK_XY_SCREEN);
    EXPECT_EQ(w, -1);
    // Gives back the reference taken above. The cell has its own, which its destructor drops when
    // the test ends.
    g_object_unref(accessible);
}

TEST(DrawingAreaAccessibility, AnAreaThatIsNoCalendarKeepsTheToolkitsDescription) {
    GtkWidget* area = gtk_drawing_area_new();
    // A new widget has only a floating reference. Taking it over lets the test destroy the area
    // and still release it itself in the last line.
    g_object_ref_sink(area);
    AtkObject* accessible = gtk_widget_get_accessible(area);
    EXPECT_NE(atk_object_get_role(accessible), ATK_ROLE_CALENDAR);
    EXPECT_EQ(atk_object_get_n_accessible_children(accessible), 0);
    EXPECT_FALSE(has_state(accessible, ATK_STATE_MANAGES_DESCENDANTS));
    gtk_widget_destroy(area);
    g_object_unref(area);
}

// Adds nothing to AppFixture; the separate type gives the test a suite name of its own.
class WindowAccessibility : public AppFixture {};

TEST_F(WindowAccessibility, TextAreasAndDateFieldsSayWhatTheyAre) {
    start();
    EXPECT_EQ(name_of(Form1->Memo1->widget()), "日記");
    AtkObject* calendar = gtk_widget_get_accessible(Form1->Calendar1->widget());
    EXPECT_EQ(atk_object_get_role(calendar), ATK_ROLE_CALENDAR);
    // The day is read from the calendar, not fixed, so the expected name is built from that same
    // day.
    EXPECT_EQ(name_of(calendar), calendar::accessible_date_name(Form1->Calendar1->Date(), false));
    EXPECT_EQ(atk_object_get_n_accessible_children(calendar), 42);

    EXPECT_EQ(name_of(Form2->Memo1->widget()), "一覧");
    EXPECT_EQ(name_of(Form2->DateEdit1->entry()), "表示期間 開始日");
    EXPECT_EQ(name_of(Form2->DateEdit1->button()), "表示期間 開始日のカレンダー");
    EXPECT_EQ(name_of(Form2->DateEdit2->entry()), "表示期間 終了日");
    EXPECT_EQ(name_of(Form2->DateEdit2->button()), "表示期間 終了日のカレンダー");
    // The assertion inside the lambda leaves only the lambda when it fails, so the check for error
    // messages at the end still runs.
    with_listing_window([] {
        Form2->DateEdit2->DropDown();
        GtkWidget* popup = Form2->DateEdit2->popup_calendar();
        ASSERT_NE(popup, nullptr);
        // The opened calendar must have the same name as the button that opens it.
        EXPECT_EQ(name_of(popup), "表示期間 終了日のカレンダー");
        press_key(popup, GDK_Escape);
    });
    EXPECT_TRUE(errors.texts.empty());
}

} // namespace
