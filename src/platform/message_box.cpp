#include "platform/message_box.h"

#include "platform/application.h"
#include "platform/exe_dir.h"
#include "platform/gobject_ptr.h"

namespace zorvik {

std::function<int(GtkWindow* parent, const Question&)> question_box;
std::function<void(const Information&)> information_box;
std::function<void(const std::string&)> error_message_box;

int ask_question(GtkWindow* parent, const Question& question) {
    return question_box ? question_box(parent, question) : show_question_dialog(parent, question);
}

void show_information(GtkWindow* parent, const Information& information) {
    if (information_box)
        information_box(information);
    else
        show_information_dialog(parent, information);
}

void show_error_message(GtkWindow* parent, const std::string& message) {
    if (error_message_box)
        error_message_box(message);
    else
        show_error_message_dialog(parent, message);
}

namespace {

TopLevelPtr<GtkWidget> message_dialog(GtkWindow* parent, GtkMessageType type,
                                      const std::string& primary, const std::string& secondary) {
    auto owner = TopLevelPtr<GtkWidget>::adopt(gtk_message_dialog_new(
        parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
        GTK_BUTTONS_NONE, "%s", primary.c_str()));
    GtkWidget* dialog = owner.get();
    if (!secondary.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 secondary.c_str());
    // The texts stay selectable with the pointer, but take no focus: a label that takes it
    // selects its whole text, which then reads as highlighted, and the box is to open on its
    // default button.
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    GListPtr labels(gtk_container_get_children(GTK_CONTAINER(area)));
    for (GList* l = labels.get(); l; l = l->next)
        if (GTK_IS_LABEL(l->data)) gtk_widget_set_can_focus(GTK_WIDGET(l->data), FALSE);
    gtk_window_set_title(GTK_WINDOW(dialog), application_title().c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    return owner;
}

// Plain captions: a stock item would carry the locale's own text and mnemonic.
GtkWidget* add_button(GtkWidget* dialog, const std::string& caption, int response) {
    GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), caption.c_str(), response);
    gtk_button_set_use_underline(GTK_BUTTON(button), FALSE);
    return button;
}

} // namespace

int show_question_dialog(GtkWindow* parent, const Question& question) {
    auto owner = message_dialog(parent, GTK_MESSAGE_QUESTION, question.primary, question.secondary);
    GtkWidget* dialog = owner.get();
    // Responses 1, 2, ... for the buttons after the first, which answers GTK_RESPONSE_CANCEL.
    GtkWidget* decline = nullptr;
    for (std::size_t i = 0; i < question.buttons.size(); ++i) {
        GtkWidget* button =
            add_button(dialog, question.buttons[i], i == 0 ? GTK_RESPONSE_CANCEL : int(i));
        if (i == 0) decline = button;
    }
    // No alternative order is set, so GTK's alternative button order setting leaves the
    // buttons as they were added.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    if (decline) gtk_widget_grab_focus(decline);
    gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    // Escape and the close button answer GTK_RESPONSE_DELETE_EVENT: the declining answer.
    if (response > 0 && std::size_t(response) < question.buttons.size()) return response;
    return 0;
}

namespace {

void run_with_ok(GtkWidget* dialog) {
    GtkWidget* ok = add_button(dialog, "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_widget_grab_focus(ok);
    gtk_dialog_run(GTK_DIALOG(dialog));
}

} // namespace

void show_information_dialog(GtkWindow* parent, const Information& information) {
    run_with_ok(
        message_dialog(parent, GTK_MESSAGE_INFO, information.primary, information.secondary).get());
}

void show_error_message_dialog(GtkWindow* parent, const std::string& message) {
    run_with_ok(message_dialog(parent, GTK_MESSAGE_ERROR, message, {}).get());
}

} // namespace zorvik
