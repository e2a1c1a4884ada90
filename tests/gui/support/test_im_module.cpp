// An input-method module for the window tests, loaded by GTK as a real one is. Letters compose:
// they gather in the composition (shown underlined) until Return or space commits it, Escape
// drops it and Backspace or Ctrl+H (as in Anthy) takes its last letter back; any other printable
// key is committed at once, as a plain key, unless ZORVIK_TEST_IM_KANA is set: then digits and
// hyphens compose too, in their full-width forms, as Anthy's kana input gives them. What a reset
// and a focus-out do with an open composition is what the environment variable ZORVIK_TEST_IM
// says, read each time: "drop" (the default, as Anthy's default does), "commit-on-reset",
// "commit-on-focus-out" or "commit-on-both".
#include <cstdlib>
#include <cstring>
#include <string>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtk/gtkimmodule.h>

namespace {

struct TestIM {
    GtkIMContext parent;
    std::string* composition;
};
struct TestIMClass {
    GtkIMContextClass parent_class;
};

GType test_im_type = 0;
GObjectClass* parent_class = nullptr;

TestIM* self(GtkIMContext* context) {
    return reinterpret_cast<TestIM*>(context);
}

bool mode_is(const char* mode) {
    const char* value = std::getenv("ZORVIK_TEST_IM");
    return value && (std::strcmp(value, mode) == 0 || std::strcmp(value, "commit-on-both") == 0);
}

void set_composition(GtkIMContext* context, std::string text) {
    std::string& composition = *self(context)->composition;
    bool was_open = !composition.empty();
    composition = std::move(text);
    if (!was_open && !composition.empty()) g_signal_emit_by_name(context, "preedit-start");
    g_signal_emit_by_name(context, "preedit-changed");
    if (was_open && composition.empty()) g_signal_emit_by_name(context, "preedit-end");
}

void commit_composition(GtkIMContext* context) {
    std::string text = *self(context)->composition;
    set_composition(context, {});
    if (!text.empty()) g_signal_emit_by_name(context, "commit", text.c_str());
}

std::string without_last(const std::string& text) {
    const char* last = g_utf8_find_prev_char(text.c_str(), text.c_str() + text.size());
    return last ? std::string(text.c_str(), last) : std::string();
}

// The full-width form of a digit or a hyphen typed in kana input, or 0.
gunichar kana_form(gunichar c) {
    if (!std::getenv("ZORVIK_TEST_IM_KANA")) return 0;
    if (c >= '0' && c <= '9') return 0xFF10 + (c - '0');
    return c == '-' ? 0x30FC : 0;
}

gboolean filter_keypress(GtkIMContext* context, GdkEventKey* event) {
    if (event->type != GDK_KEY_PRESS) return FALSE;
    std::string& composition = *self(context)->composition;
    guint key = event->keyval;
    if ((event->state & GDK_CONTROL_MASK) && (key == GDK_h || key == GDK_H) &&
        !composition.empty()) {
        set_composition(context, without_last(composition));
        return TRUE;
    }
    if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return FALSE;
    if (!composition.empty()) {
        switch (key) {
        case GDK_Return:
        case GDK_KP_Enter:
        case GDK_space:
            commit_composition(context);
            return TRUE;
        case GDK_Escape:
            set_composition(context, {});
            return TRUE;
        case GDK_BackSpace:
            set_composition(context, without_last(composition));
            return TRUE;
        default:
            break;
        }
    }
    gunichar c = gdk_keyval_to_unicode(key);
    if (c == 0 || !g_unichar_isprint(c)) return composition.empty() ? FALSE : TRUE;
    bool composes = (g_unichar_isalpha(c) && c < 0x80) || kana_form(c);
    if (kana_form(c)) c = kana_form(c);
    char utf8[8] = {};
    g_unichar_to_utf8(c, utf8);
    if (composes) {
        set_composition(context, composition + utf8);
    } else if (composition.empty()) {
        g_signal_emit_by_name(context, "commit", utf8);
    }
    return TRUE;
}

void get_preedit_string(GtkIMContext* context, gchar** str, PangoAttrList** attrs,
                        gint* cursor_pos) {
    const std::string& composition = *self(context)->composition;
    if (str) *str = g_strdup(composition.c_str());
    if (attrs) {
        *attrs = pango_attr_list_new();
        if (!composition.empty()) {
            PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
            underline->start_index = 0;
            underline->end_index = guint(composition.size());
            pango_attr_list_insert(*attrs, underline);
        }
    }
    if (cursor_pos) *cursor_pos = gint(g_utf8_strlen(composition.c_str(), -1));
}

void reset(GtkIMContext* context) {
    if (mode_is("commit-on-reset"))
        commit_composition(context);
    else if (!self(context)->composition->empty())
        set_composition(context, {});
}

void focus_out(GtkIMContext* context) {
    if (mode_is("commit-on-focus-out"))
        commit_composition(context);
    else if (!self(context)->composition->empty())
        set_composition(context, {});
}

void finalize(GObject* object) {
    delete self(GTK_IM_CONTEXT(object))->composition;
    parent_class->finalize(object);
}

void class_init(gpointer klass, gpointer) {
    parent_class = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = finalize;
    auto* im = GTK_IM_CONTEXT_CLASS(klass);
    im->filter_keypress = filter_keypress;
    im->get_preedit_string = get_preedit_string;
    im->reset = reset;
    im->focus_out = focus_out;
}

void instance_init(GTypeInstance* instance, gpointer) {
    reinterpret_cast<TestIM*>(instance)->composition = new std::string;
}

const GtkIMContextInfo info = {"zorvik-test", "Zorvik test", "", "", "*"};
const GtkIMContextInfo* infos[] = {&info};

} // namespace

extern "C" {

G_MODULE_EXPORT void im_module_list(const GtkIMContextInfo*** contexts, int* n_contexts) {
    *contexts = infos;
    *n_contexts = 1;
}

G_MODULE_EXPORT void im_module_init(GTypeModule* module) {
    static const GTypeInfo type_info = {
        sizeof(TestIMClass), nullptr, nullptr,       class_init, nullptr, nullptr,
        sizeof(TestIM),      0,       instance_init, nullptr};
    test_im_type = g_type_module_register_type(module, GTK_TYPE_IM_CONTEXT, "ZorvikTestIM",
                                               &type_info, GTypeFlags(0));
}

G_MODULE_EXPORT void im_module_exit() {}

G_MODULE_EXPORT GtkIMContext* im_module_create(const gchar* context_id) {
    if (std::strcmp(context_id, "zorvik-test") != 0) return nullptr;
    return GTK_IM_CONTEXT(g_object_new(test_im_type, nullptr));
}

} // extern "C"
