// The system menu calls: each forwards to the platform menu model, except
// appending an item with text, defining a shortcut and popping a menu up.
#include <cctype>
#include <cstring>
#include <string>

#include "qor/qor.h"
#include "qor/qor_menus.h"

extern "C" {

// Init, like sysmenu_insertsubmenu and sysmenu_copyitems, has an empty body: calling it is allowed
// and changes nothing in the model.
void sysmenu_init(void) {}
void sysmenu_shutdown(void) { jm_shutdown(); }
void sysmenu_update(void) { jm_update(); }
t_jm *sysmenu_new(long ignored, const char *title) { return jm_new(ignored, title); }
void sysmenu_dispose(t_jm *menu) { jm_delete(menu); }
void sysmenu_appendseparator(t_jm *menu) { jm_appendseparator(menu); }

// A text such as "Open/O" (a key after a slash) goes in unchanged; "-x"
// would read as a separator, so it is shown as " -x".
void sysmenu_appenditem(t_jm *menu, const char *text) {
    // A null text becomes an empty string, so the tests below can use size() and indexing without
    // looking at the pointer again.
    const std::string t = text ? text : "";
    // "Open/O" has six characters and its slash at index 4, so it passes. "1/2" has its slash in
    // the same place but starts with a digit, so it is set as plain text below. The cast keeps
    // isdigit defined for characters above 127.
    if (t.size() >= 2 && t[t.size() - 2] == '/' && !std::isdigit(static_cast<unsigned char>(t[0]))) {
        jm_appenditem(menu, t.c_str());
        return;
    }
    // The item goes in blank and gets its text afterwards by position. The count taken after the
    // append is the new item's position, so positions start at 1.
    jm_appenditem(menu, "");
    const long position = jm_itemcount(menu);
    // An empty text is shown as one space. A lone "-" is too short for the next test and is set as
    // it is.
    if (t.empty())
        jm_settext(menu, position, " ");
    else if (t.size() >= 2 && t[0] == '-')
        jm_settext(menu, position, (" " + t).c_str());
    else
        jm_settext(menu, position, t.c_str());
}

// Skips the tests of sysmenu_appenditem, so the model reads the text by its own rules.
void sysmenu_appendrawitem(t_jm *menu, const char *text) { jm_appenditem(menu, text); }
long sysmenu_itemcount(t_jm *menu) { return jm_itemcount(menu); }
void sysmenu_settext(t_jm *menu, long position, const char *text) { jm_settext(menu, position, text); }
void sysmenu_gettext(t_jm *menu, long position, char *text) { jm_gettext(menu, position, text); }
void sysmenu_gettitle(t_jm *menu, char *text) { jm_gettitle(menu, text); }
void sysmenu_deleteitem(t_jm *menu, long position) { jm_deleteitem(menu, position); }
void sysmenu_deleteallitems(t_jm *menu) { jm_deleteallitems(menu); }
void sysmenu_setitem(t_jm *menu, long position, long enabled) { jm_setitem(menu, position, enabled); }
void sysmenu_checkitem(t_jm *menu, long position, long checked) { jm_checkitem(menu, position, checked); }
long sysmenu_getcheck(t_jm *menu, long position, long *checked) { return jm_getcheck(menu, position, checked); }
void sysmenu_setheader(t_jm *menu, long position, long header) { jm_setheader(menu, position, header); }
void sysmenu_cmdid_set(t_jm *menu, long position, long id) { jm_setcmdid(menu, position, id); }
// The id is narrowed to a short, so only values up to 32767 come through unchanged.
short sysmenu_getid(t_jm *menu) { return static_cast<short>(jm_getid(menu)); }
void sysmenu_assignsubmenu(t_jm *menu, long position, t_jm *submenu) { jm_assignsubmenu(menu, position, submenu); }
void sysmenu_insert(t_jm *menu, long position) { jm_insertmenu(menu, position); }
void sysmenu_insertsubmenu(t_jm *) {}
t_jm_bar *sysmenu_getbar(void) { return jm_getbar(); }
void sysmenu_setbar(t_jm_bar *bar) { jm_setbar(bar); }
// Only detaches the bar; sysmenu_destroybar is the call that disposes of one.
void sysmenu_clearbar(void) { jm_setbar(nullptr); }
void sysmenu_destroybar(t_jm_bar *bar) { jm_destroybar(bar); }

// Over the receiver's active window.
long sysmenu_cmdid_popup(t_jm *menu, long x, long y, long item) {
    // The window is asked for its native handle only if it has a "getsyswind" method registered as
    // ARG_DIRECT; in other cases, or with no window at all, the menu pops up with a null owner.
    object *window = interface_gettopwindow();
    void *native = window && object_mess(window, gensym("getsyswind")) &&
                           object_mess(window, gensym("getsyswind"))->argtypes[0] == ARG_DIRECT
                       ? object_method(window, gensym("getsyswind"))
                       : nullptr;
    return jm_popup(menu, native, x, y, item);
}

void sysmenu_copyitems(void) {}
void sysmenu_setreference(t_jm *menu, long, void *reference) { jm_setreference(menu, reference); }

void sysmenu_setshortcut(t_jm *menu, long id, long, long kind, long key, long modifiers, long function, long extra) {
    // A kind other than 1 or 2 is dropped here and leaves the menu item as it was.
    if (kind != 1 && kind != 2) return;
    jm_setshortcut(menu, id, kind, key, modifiers, function, extra);
}

long sysmenu_gethelp(void) { return jm_gethelp(); }

}  // extern "C"
