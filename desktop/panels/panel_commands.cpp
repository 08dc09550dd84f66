// The receiver's panel commands: see panel_commands.h.
#include "desktop/panels/panel_commands.h"

#include "app/pending_services.h"
#include "desktop/panels/colour_panel.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_panels.h"

namespace qor::desktop {

namespace {

using qor::kernel::as_method;

// On the main thread, as every command that touches windows.
void shown(object *x, symbol *, short, atom *) { show_font_panel(x, true); }
void hidden(object *x, symbol *, short, atom *) { show_font_panel(x, false); }
void coloured(object *, symbol *, short, atom *) { show_colour_panel(); }

void qor_showfontpanel(object *x, symbol *, long, atom *) { defer(x, as_method(shown), nullptr, 0, nullptr); }
void qor_hidefontpanel(object *x, symbol *, long, atom *) { defer(x, as_method(hidden), nullptr, 0, nullptr); }
void qor_showcolorpanel(object *x, symbol *, long, atom *) { defer(x, as_method(coloured), nullptr, 0, nullptr); }

const bool g_filed = [] {
    register_class_registration_hook("qor", qorobj_register_panels);
    return true;
}();

}  // namespace

void show_font_panel(object *receiver, bool show) {
    // Told which window the command came from while the focus is still there.
    if (show) fontpanel_refresh();
    const bool native = receiver && object_attr_getlong(receiver, gensym("nativefontpanel")) != 0;
    if (native)
        cocoa_utils_fontpanel_show(show ? 1 : 0);
    else
        jucefontpanel_show(show ? 1 : 0);
    // The panel shows the font of what it would change: the selection of
    // the window in front was given to it while the panel was hidden, when
    // it could not show it.
    if (show) fontpanel_refresh();
}

void show_colour_panel() { colour_panel_open(); }

void qorobj_register_panels(qorclass *c) {
    class_addmethod(c, as_method(qor_showfontpanel), "showfontpanel", ARG_ATOMS, 0);
    class_addmethod(c, as_method(qor_hidefontpanel), "hidefontpanel", ARG_ATOMS, 0);
    class_addmethod(c, as_method(qor_showcolorpanel), "showcolorpanel", ARG_ATOMS, 0);
}

}  // namespace qor::desktop
