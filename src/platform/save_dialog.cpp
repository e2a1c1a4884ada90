#include "platform/save_dialog.h"

#include <filesystem>

#include "platform/connection.h"
#include "platform/gobject_ptr.h"

namespace zorvik {

namespace fs = std::filesystem;

std::string with_default_extension(const std::string& file_name, const std::string& default_ext) {
    if (file_name.empty() || default_ext.empty() || fs::path(file_name).has_extension())
        return file_name;
    std::error_code error;
    // A dangling link or a folder of that name is there all the same: the name is the user's.
    if (fs::exists(fs::symlink_status(file_name, error))) return file_name;
    return file_name + (default_ext.front() == '.' ? "" : ".") + default_ext;
}

namespace {

// The question the chooser itself asks before it replaces a file, in the toolkit's own words
// (and translations) and with its buttons: true when the user chooses to replace.
bool confirm_replace(GtkWindow* parent, const std::string& file_name) {
    fs::path path(file_name);
    GCharPtr name(g_filename_display_name(path.filename().c_str()));
    GCharPtr folder(g_filename_display_name(path.parent_path().filename().c_str()));
    auto owner = TopLevelPtr<GtkWidget>::adopt(gtk_message_dialog_new(
        parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
        g_dgettext("gtk20", "A file named \"%s\" already exists.  Do you want to replace it?"),
        name.get()));
    GtkWidget* question = owner.get();
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(question),
        g_dgettext("gtk20",
                   "The file already exists in \"%s\".  Replacing it will overwrite its contents."),
        folder.get());
    gtk_dialog_add_button(GTK_DIALOG(question), GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL);
    GtkWidget* replace = gtk_button_new_with_mnemonic(g_dgettext("gtk20", "_Replace"));
    gtk_button_set_image(GTK_BUTTON(replace),
                         gtk_image_new_from_stock(GTK_STOCK_SAVE_AS, GTK_ICON_SIZE_BUTTON));
    gtk_widget_set_can_default(replace, TRUE);
    gtk_widget_show(replace);
    gtk_dialog_add_action_widget(GTK_DIALOG(question), replace, GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_alternative_button_order(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT,
                                            GTK_RESPONSE_CANCEL, -1);
    gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
    if (parent && gtk_window_has_group(parent))
        gtk_window_group_add_window(gtk_window_get_group(parent), GTK_WINDOW(question));
    return gtk_dialog_run(GTK_DIALOG(question)) == GTK_RESPONSE_ACCEPT;
}

// The chooser asks about the name as typed; this asks about the name that the default extension
// makes of it, before the chooser gives its answer, and a "no" keeps the chooser open as the
// chooser's own "no" does.
struct ExtendedNameCheck {
    std::string default_ext;

    void on_response(GtkDialog* dialog, gint response) {
        if (response != GTK_RESPONSE_ACCEPT) return;
        GCharPtr chosen(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
        if (!chosen) return;
        std::string file_name = with_default_extension(chosen.get(), default_ext);
        std::error_code error;
        if (file_name != chosen.get() && fs::exists(fs::symlink_status(file_name, error)) &&
            !confirm_replace(GTK_WINDOW(dialog), file_name))
            g_signal_stop_emission_by_name(dialog, "response");
    }
};

} // namespace

bool TSaveDialog::Execute(GtkWindow* parent) {
    auto owner = TopLevelPtr<GtkWidget>::adopt(gtk_file_chooser_dialog_new(
        Title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL,
        GTK_STOCK_SAVE, GTK_RESPONSE_ACCEPT, nullptr));
    GtkWidget* dialog = owner.get();

    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // One slip in the chooser must not destroy a file: it asks before it replaces one.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    ExtendedNameCheck check{DefaultExt};
    Connection checking = connect<&ExtendedNameCheck::on_response>(dialog, "response", &check);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    if (parent) gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    if (!FileName.empty()) {
        fs::path proposed(FileName);
        if (proposed.has_parent_path())
            gtk_file_chooser_set_current_folder(chooser, proposed.parent_path().c_str());
        // The chooser takes the proposed name as UTF-8 text.
        GCharPtr name(g_filename_display_name(proposed.filename().c_str()));
        gtk_file_chooser_set_current_name(chooser, name.get());
    } else {
        // Left to itself the chooser opens on its recently used files, where a bare name has
        // no folder to go to.
        gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
    }

    if (gtk_dialog_run(GTK_DIALOG(dialog)) != GTK_RESPONSE_ACCEPT) return false;
    GCharPtr chosen(gtk_file_chooser_get_filename(chooser));
    if (!chosen) return false;
    FileName = with_default_extension(chosen.get(), DefaultExt);
    return true;
}

} // namespace zorvik
