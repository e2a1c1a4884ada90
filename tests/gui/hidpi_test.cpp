// The windows on screens of higher density: scaled as a whole, the calendar's drawing included,
// with no caption cut off.
#include <algorithm>

#include "app_fixture.h"
#include "pixels.h"
#include "platform/calendar_grid.h"
#include "platform/gobject_ptr.h"
#include "unit4.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

class HiDpi : public AppFixture {};

bool differs(const guchar* a, const guchar* b) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > 60) return true;
    return false;
}

// The labels inside every button and label of a window get at least the room they ask for.
void expect_no_clipped_caption(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget) &&
        *gtk_label_get_text(GTK_LABEL(widget))) {
        // What the text needs, whatever size the layout asked for.
        GtkRequisition wanted;
        pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(widget)), &wanted.width,
                                    &wanted.height);
        GtkAllocation got;
        gtk_widget_get_allocation(widget, &got);
        EXPECT_GE(got.width, wanted.width) << gtk_label_get_text(GTK_LABEL(widget));
        EXPECT_GE(got.height, wanted.height) << gtk_label_get_text(GTK_LABEL(widget));
    }
    if (GTK_IS_CONTAINER(widget)) {
        GListPtr children(gtk_container_get_children(GTK_CONTAINER(widget)));
        for (GList* c = children.get(); c; c = c->next)
            expect_no_clipped_caption(GTK_WIDGET(c->data));
    }
}

} // namespace

TEST_F(HiDpi, At192DpiTheCalendarDrawsEveryDayCellInsideItsBounds) {
    set_screen_dpi(192);
    start();
    EXPECT_EQ(Form1->Width(), 1360);
    EXPECT_EQ(Form1->Height(), 600);
    GtkWidget* area = Form1->Calendar1->widget();
    GtkAllocation a;
    gtk_widget_get_allocation(area, &a);
    EXPECT_EQ(a.width, 512);
    Form1->Calendar1->Invalidate();
    pump();
    Pixels pixels(area);
    for (int cell = 0; cell < 42; ++cell) {
        calendar::Rect r = calendar::day_cell_rect(a.width, a.height, cell);
        ASSERT_LE(r.x + r.width, a.width);
        ASSERT_LE(r.y + r.height, a.height);
        // Inside a margin that keeps clear of the selection's and today's frames, the number's
        // ink must not touch the edge.
        const int margin = r.height / 5;
        const guchar* background = pixels.at(r.x + margin, r.y + r.height / 2);
        int ink = 0, left = r.width, right = 0, top = r.height, bottom = 0;
        for (int y = margin; y < r.height - margin; ++y)
            for (int x = margin; x < r.width - margin; ++x)
                if (differs(pixels.at(r.x + x, r.y + y), background)) {
                    ++ink;
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        EXPECT_GT(ink, 40) << "cell " << cell << " shows no number";
        EXPECT_GT(left, margin) << "cell " << cell;
        EXPECT_LT(right, r.width - margin - 1) << "cell " << cell;
        EXPECT_GT(top, margin) << "cell " << cell;
        EXPECT_LT(bottom, r.height - margin - 1) << "cell " << cell;
    }
}

TEST_F(HiDpi, NoCaptionIsCutOffAtAnyDensity) {
    for (int dpi : {96, 144, 192}) {
        SCOPED_TRACE(dpi);
        set_screen_dpi(dpi);
        start();
        Form2->Show();
        pump();
        expect_no_clipped_caption(GTK_WIDGET(Form1->window()));
        expect_no_clipped_caption(GTK_WIDGET(Form2->window()));
        int w = 0, h = 0;
        gtk_window_get_size(Form2->window(), &w, &h);
        // Each part of the layout is rounded on its own.
        EXPECT_NEAR(w, 540 * dpi / 96.0, 1);
        EXPECT_NEAR(h, 345 * dpi / 96.0, 1);
        Form2->Hide();

        // The history window, made when it is first opened, as the main window makes it.
        Application.CreateForm(Form4, *Form1->Store, Form1->window());
        Form4->Show();
        pump();
        expect_no_clipped_caption(GTK_WIDGET(Form4->window()));
        gtk_window_get_size(Form4->window(), &w, &h);
        EXPECT_NEAR(w, 560 * dpi / 96.0, 1);
        EXPECT_NEAR(h, 440 * dpi / 96.0, 1);
        auto* when = GTK_TREE_VIEW_COLUMN(gtk_builder_get_object(Form4->builder(), "WhenColumn"));
        EXPECT_NEAR(gtk_tree_view_column_get_fixed_width(when), 130 * dpi / 96.0, 1);
        Form4->Hide();
        stop();
    }
}
