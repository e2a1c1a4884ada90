#include "gui_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gdk/gdkkeysyms.h>

namespace zorvik::test {

ErrorBoxRecorder::ErrorBoxRecorder() {
    Application.error_box = [this](const std::string& text) {
        texts.push_back(text);
        return ErrorAnswer::Ok;
    };
}

ErrorBoxRecorder::~ErrorBoxRecorder() {
    Application.error_box = nullptr;
}

std::vector<std::string> ErrorBoxRecorder::messages() const {
    const std::string tail =
        "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.";
    std::vector<std::string> out;
    for (const auto& text : texts) {
        std::string message = text.substr(0, text.size() - std::min(text.size(), tail.size()));
        if (!message.empty() && message.back() == '.') message.pop_back();
        out.push_back(message);
    }
    return out;
}

void pump() {
    for (int round = 0; round < 3; ++round) {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        gdk_flush();
    }
}

void click_widget_at(GtkWidget* widget, int x, int y, int button) {
    GdkWindow* window = gtk_widget_get_window(widget);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    // Widgets without a window of their own are placed within their parent's window.
    if (!gtk_widget_get_has_window(widget)) {
        x += a.x;
        y += a.y;
    }
    gdk_test_simulate_button(window, x, y, guint(button), GdkModifierType(0), GDK_BUTTON_PRESS);
    pump();
    gdk_test_simulate_button(window, x, y, guint(button), GdkModifierType(0), GDK_BUTTON_RELEASE);
    pump();
}

void press_key(GtkWidget* widget, guint keyval, GdkModifierType modifiers) {
    gtk_widget_grab_focus(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
    gdk_test_simulate_key(window, -1, -1, keyval, modifiers, GDK_KEY_PRESS);
    gdk_test_simulate_key(window, -1, -1, keyval, modifiers, GDK_KEY_RELEASE);
    pump();
}

void set_screen_dpi(int dpi) {
    gtk_settings_set_long_property(gtk_settings_get_default(), "gtk-xft-dpi", dpi * 1024, "test");
    pump();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace zorvik::test
