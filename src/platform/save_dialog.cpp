#include "platform/save_dialog.h"

#include <filesystem>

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

bool TSaveDialog::Execute(GtkWindow* parent) {
    auto owner = TopLevelPtr<GtkWidget>::adopt(gtk_file_chooser_dialog_new(
        Title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL,
        GTK_STOCK_SAVE, GTK_RESPONSE_ACCEPT, nullptr));
    GtkWidget* dialog = owner.get();

    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    if (parent) gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    if (!FileName.empty()) {
        fs::path proposed(FileName);
        if (proposed.has_parent_path())
            gtk_file_chooser_set_current_folder(chooser, proposed.parent_path().c_str());
        // The chooser takes the proposed name as UTF-8 text.
        GCharPtr name(g_filename_display_name(proposed.filename().c_str()));
        gtk_file_chooser_set_current_name(chooser, name.get());
    }

    if (gtk_dialog_run(GTK_DIALOG(dialog)) != GTK_RESPONSE_ACCEPT) return false;
    GCharPtr chosen(gtk_file_chooser_get_filename(chooser));
    if (!chosen) return false;
    FileName = with_default_extension(chosen.get(), DefaultExt);
    return true;
}

} // namespace zorvik
