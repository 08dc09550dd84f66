// The receiver's appearance commands: theme colours and their files, the
// menu bar and the pointer, the default patcher size, the editing switches
// of the patcher canvas, the repaint diagnostics and the choice of graphics
// and video engine. Most store a value that another part of the program
// reads; the engine choices are preferences of the receiver.
#include <cstdio>
#include <string>
#include <vector>

#include "app/packages.h"
#include "app/receiver/receiver.h"
#include "app/receiver/theme_files.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "platform/desktop.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_dialogs.h"
#include "qor/qor_jgraphics.h"
#include "qor/qor_panels.h"

namespace {

using qor::app::doc_mark;
using qor::app::receiver_addmethod;
using qor::app::receiver_first_sym;
using qor::app::receiver_reply_float;
using qor::app::receiver_reply_long;
using qor::kernel::as_method;
using qor::kernel::fourcc;

constexpr long kMostEngines = 32;

// The program-wide values of this family.
int16_t g_default_patcher_width = 600;
int16_t g_default_patcher_height = 400;
char g_autoboxedit = 0;
char g_selecttextonclick = 0;
char g_buffercordstoimage = 0;
t_atom_long g_buffertoimagesize = 4096;
char g_cursor_hidden = 0;


void redraw_all(object *, symbol *, short, atom *) { jwind_refreshall(); }

// A theme colour is set from four numbers: a name read as a component
// would give every object that follows the colour a zero there.
void qor_setcolor(object *, symbol *, long argc, atom *argv) {
    symbol *name = receiver_first_sym(argc, argv);
    if (argc != 5 || !name) {
        object_error(nullptr, "setcolor: needs a theme colour name and four numbers");
        return;
    }
    for (long i = 1; i < 5; ++i)
        if (atom_gettype(argv + i) != ATOM_LONG && atom_gettype(argv + i) != ATOM_FLOAT) {
            object_error(nullptr, "setcolor %s: a colour is four numbers", name->name);
            return;
        }
    const t_jrgba color{atom_getfloat(argv + 1), atom_getfloat(argv + 2), atom_getfloat(argv + 3),
                        atom_getfloat(argv + 4)};
    if (jcolor_setcolor(name, &color, nullptr) != 0)
        object_error(nullptr, "setcolor: no theme colour named %s", name->name);
}

// The "themes" folder of the application's "interfaces" folder, or 0.
t_path themes_folder() {
    t_path interfaces = 0, themes = 0;
    if (path_sysnameinpath("interfaces", &interfaces) != 0 || !interfaces) return 0;
    if (path_getpath(interfaces, "themes", &themes) != 0) return 0;
    return themes;
}

void save_colors(object *, symbol *s, long argc, atom *argv) {
    const bool syntax = s == gensym("savesyntaxcolors");
    char name[QOR_PATH_CHARS] = {};
    t_path folder = 0;
    if (symbol *given = receiver_first_sym(argc, argv)) {
        if (path_frompotentialpathname(given->name, &folder, name) != 0) {
            std::snprintf(name, sizeof name, "%s", given->name);
            folder = 0;
        }
    } else {
        std::snprintf(name, sizeof name, "default.qortheme");
        t_fourcc type = syntax ? fourcc("qbCT") : fourcc("qbST");
        t_fourcc chosen = 0;
        if (saveasdialog_extended(name, &folder, &chosen, &type, 1) != 0) return;
    }
    if (!folder) folder = themes_folder();
    const long flags = argc > 1 && atom_gettype(argv + 1) == ATOM_LONG ? static_cast<long>(atom_getlong(argv + 1)) : 0;
    if (syntax)
        qor::app::syntaxcolors_save(name, folder, flags);
    else
        qor::app::theme_save(name, folder, 6);
}

// The application's themes first, then each package's "interfaces/themes".
void qor_loadtheme(object *receiver, symbol *, long argc, atom *argv) {
    symbol *given = receiver_first_sym(argc, argv);
    const std::string name = given && given != gensym("") ? given->name : "default.qortheme";
    const t_path own = themes_folder();
    bool found = own && path_exists(own, name.c_str());
    bool loaded = found && qor::app::theme_load(name.c_str(), own, 2) == 0;
    for (t_path interfaces : loaded ? std::vector<t_path>{} : qor::app::packages_createsubpathlist_ext("interfaces", 0)) {
        t_path themes = 0;
        if (path_getpath(interfaces, "themes", &themes) != 0 || !themes || !path_exists(themes, name.c_str()))
            continue;
        found = true;
        if (qor::app::theme_load(name.c_str(), themes, 2) == 0) break;
    }
    // A file found but unreadable has been named by the theme reader.
    if (!found) object_error(nullptr, "loadtheme: no theme named %s in the themes folders", name.c_str());
    defer(receiver, as_method(redraw_all), nullptr, 0, nullptr);
}

void qor_refresh(object *receiver) { defer(receiver, as_method(redraw_all), nullptr, 0, nullptr); }
void qor_hidemenubar(object *) { cocoa_utils_showmenubar(0); }
void qor_showmenubar(object *) { cocoa_utils_showmenubar(1); }

void hidecursor_now(object *, symbol *, short, atom *) {
    if (g_cursor_hidden) return;
    cocoa_utils_hidecursor();
    g_cursor_hidden = 1;
}
void showcursor_now(object *, symbol *, short, atom *) {
    if (!g_cursor_hidden) return;
    cocoa_utils_showcursor();
    g_cursor_hidden = 0;
}
void qor_hidecursor(object *receiver) { defer(receiver, as_method(hidecursor_now), nullptr, 0, nullptr); }
void qor_showcursor(object *receiver) { defer(receiver, as_method(showcursor_now), nullptr, 0, nullptr); }
void qor_movecursor(object *, long x, long y) {
    jmouse_setposition_global(static_cast<int16_t>(x), static_cast<int16_t>(y));
}
void qor_pupdate(object *, long x, long y) { jmouse_setposition_global(static_cast<int>(x), static_cast<int>(y)); }

void store_patcher_size(int16_t &stored, long value) {
    const auto v = static_cast<int16_t>(value);
    if (v > 100) stored = v;
}
void qor_setdefaultpatcherwidth(object *, long value) { store_patcher_size(g_default_patcher_width, value); }
void qor_setdefaultpatcherheight(object *, long value) { store_patcher_size(g_default_patcher_height, value); }
void qor_getdefaultpatcherwidth(object *, symbol *reply) { receiver_reply_long(reply, g_default_patcher_width); }
void qor_getdefaultpatcherheight(object *, symbol *reply) { receiver_reply_long(reply, g_default_patcher_height); }

void qor_autoboxedit(object *, long on) { g_autoboxedit = on != 0; }
void qor_selecttextonclick(object *, long on) { g_selecttextonclick = on != 0; }
void qor_getautoboxedit(object *, symbol *reply) { receiver_reply_long(reply, g_autoboxedit); }
void qor_getselecttextonclick(object *, symbol *reply) { receiver_reply_long(reply, g_selecttextonclick); }

void qor_getimportfontscale(object *, symbol *reply) { receiver_reply_float(reply, 1.0); }

void qor_buffercordstoimage(object *receiver, long on) {
    const char value = on != 0;
    if (value == g_buffercordstoimage) return;
    g_buffercordstoimage = value;
    object_post(receiver, "buffer cords to image set, reload patcher to take effect");
}
void qor_buffertoimagesize(object *, long size) { g_buffertoimagesize = size; }

void qor_debugrepaints(object *, long on) { jgraphics_setdebugrepaints(on != 0); }
void qor_coalescerepaintrectangles(object *, long on) { jgraphics_setcoalescerepaintrectangles(on != 0); }
void qor_triggerrepaintsfrommainthread(object *, long on) { jgraphics_settriggerrepaintsfrommainthread(on != 0); }
void qor_setscrollmultiplier(object *, double m) { jgraphics_setscrollmultiplier(m); }
void qor_favoritefont(object *, symbol *font) { fontpanel_addfavorite(font); }
void qor_relaunchqor(object *) { cocoa_utils_relaunchqor(); }
void qor_nothing_long(object *, long) {}

// --- The engines ------------------------------------------------------------------------

void set_engine_preference(object *receiver, const char *preference, symbol *value) {
    if (value) object_attr_setsym(receiver, gensym(preference), value);
}

void qor_installengine(object *receiver, symbol *s, long argc, atom *argv) {
    symbol *name = receiver_first_sym(argc, argv);
    if (!name) return;
    if (argc > 1 && !(atom_gettype(argv + 1) == ATOM_SYM && atom_getsym(argv + 1) == gensym("mac"))) return;
    symbol *preference = gensym(s == gensym("installvideoengine") ? "videoengine" : "gfxengine");
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_attr_getvalueof(receiver, preference, gensym("enumvals"), &ac, &av) != 0) return;
    std::vector<atom> values(av, av + ac);
    if (av) sysmem_freeptr(av);
    for (const atom &a : values)
        if (atom_gettype(&a) == ATOM_SYM && atom_getsym(&a) == name) return;
    // The list is full: the new engine is not offered.
    if (static_cast<long>(values.size()) >= kMostEngines) return;
    atom added;
    atom_setsym(&added, name);
    values.push_back(added);
    object_attr_attr_setvalueof(receiver, preference, gensym("enumvals"), static_cast<long>(values.size()),
                                values.data());
}

void qor_gfxengine(object *receiver, symbol *, long argc, atom *argv) {
    set_engine_preference(receiver, "gfxengine", receiver_first_sym(argc, argv));
}
void qor_glengine(object *receiver, symbol *, long argc, atom *argv) {
    symbol *name = receiver_first_sym(argc, argv);
    set_engine_preference(receiver, "gfxengine", name == gensym("gl3") ? gensym("glcore") : name);
}
void qor_defaultglcontext(object *receiver, symbol *, long argc, atom *argv) {
    set_engine_preference(receiver, "defaultglcontext", receiver_first_sym(argc, argv));
}
void qor_getgfxengine(object *receiver, symbol *reply) {
    qor::app::receiver_reply_selector(reply, object_attr_getsym(receiver, gensym("gfxengine")));
}
void qor_getglengine(object *receiver, symbol *reply) {
    qor::app::receiver_reply_selector(reply, object_attr_getsym(receiver, gensym("glengine")));
}

}  // namespace

namespace qor::app {

void appearance_commands_add(qorclass *c) {
    const doc_mark doc = doc_mark::documented, undoc = doc_mark::undocumented, none = doc_mark::unmarked;
    receiver_addmethod(c, undoc, as_method(qor_setcolor), "setcolor", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(save_colors), "savetheme", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(save_colors), "savesyntaxcolors", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(qor_loadtheme), "loadtheme", ARG_ATOMS);
    receiver_addmethod(c, doc, as_method(qor_refresh), "refresh");
    receiver_addmethod(c, doc, as_method(qor_hidemenubar), "hidemenubar");
    receiver_addmethod(c, doc, as_method(qor_showmenubar), "showmenubar");
    receiver_addmethod(c, doc, as_method(qor_hidecursor), "hidecursor");
    receiver_addmethod(c, doc, as_method(qor_showcursor), "showcursor");
    receiver_addmethod(c, undoc, as_method(qor_movecursor), "movecursor", ARG_DEFLONG, ARG_DEFLONG);
    receiver_addmethod(c, doc, as_method(qor_pupdate), "pupdate", ARG_DEFLONG, ARG_DEFLONG);
    receiver_addmethod(c, doc, as_method(qor_setdefaultpatcherwidth), "setdefaultpatcherwidth", ARG_LONG);
    receiver_addmethod(c, doc, as_method(qor_setdefaultpatcherheight), "setdefaultpatcherheight", ARG_LONG);
    receiver_addmethod(c, doc, as_method(qor_getdefaultpatcherwidth), "getdefaultpatcherwidth", ARG_SYM);
    receiver_addmethod(c, doc, as_method(qor_getdefaultpatcherheight), "getdefaultpatcherheight", ARG_SYM);
    receiver_addmethod(c, undoc, as_method(qor_nothing_long), "setdefaultscrollbarwidth", ARG_LONG);
    receiver_addmethod(c, undoc, as_method(qor_autoboxedit), "autoboxedit", ARG_LONG);
    receiver_addmethod(c, undoc, as_method(qor_autoboxedit), "autoboxedit_patching", ARG_LONG);
    receiver_addmethod(c, undoc, as_method(qor_selecttextonclick), "selecttextonclick_patching", ARG_LONG);
    receiver_addmethod(c, undoc, as_method(qor_getautoboxedit), "getautoboxedit", ARG_SYM);
    receiver_addmethod(c, undoc, as_method(qor_getautoboxedit), "getautoboxedit_patching", ARG_SYM);
    receiver_addmethod(c, undoc, as_method(qor_getselecttextonclick), "getselecttextonclick_patching", ARG_SYM);
    receiver_addmethod(c, undoc, as_method(qor_getimportfontscale), "getimportfontscale", ARG_SYM);
    receiver_addmethod(c, undoc, as_method(qor_buffercordstoimage), "buffercordstoimage", ARG_LONG);
    receiver_addmethod(c, undoc, as_method(qor_buffertoimagesize), "qorbuffertoimagesize", ARG_LONG);
    receiver_addmethod(c, undoc, as_method(qor_nothing_long), "showstylemap", ARG_LONG);
    receiver_addmethod(c, undoc, as_method(qor_debugrepaints), "debugrepaints", ARG_LONG);
    receiver_addmethod(c, undoc, as_method(qor_coalescerepaintrectangles), "coalescerepaintrectangles", ARG_LONG);
    receiver_addmethod(c, undoc, as_method(qor_triggerrepaintsfrommainthread), "triggerrepaintsfrommainthread",
                       ARG_LONG);
    receiver_addmethod(c, undoc, as_method(qor_setscrollmultiplier), "setscrollmultiplier", ARG_FLOAT);
    receiver_addmethod(c, undoc, as_method(qor_favoritefont), "favoritefont", ARG_SYM);
    receiver_addmethod(c, none, as_method(qor_relaunchqor), "relaunchqor");
    receiver_addmethod(c, undoc, as_method(qor_installengine), "installvideoengine", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(qor_installengine), "installglengine", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_gfxengine), "gfxengine", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_getgfxengine), "getgfxengine", ARG_SYM);
    receiver_addmethod(c, undoc, as_method(qor_glengine), "glengine", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(qor_getglengine), "getglengine", ARG_SYM);
    receiver_addmethod(c, none, as_method(qor_defaultglcontext), "defaultglcontext", ARG_ATOMS);
}

}  // namespace qor::app
