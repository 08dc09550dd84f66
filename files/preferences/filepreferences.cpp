// The File Preferences window's controller and the slot operations it shares
// with the viewer box. The window patcher ("jpatcher"), the viewer ("fpviewer")
// with its data view, the text editor ("jed") and the "workspace" object are
// made by class name; the rows and the selection belong to the viewer's data
// view and are asked of the viewer by message, a row being its slot number.
#include "files/preferences/filepreferences.h"

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <vector>

#include "files/paths/path_lists.h"
#include "formats/text_editor.h"
#include "kernel/model/dispatch.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_preferences.h"

struct _filepreferences {
    object ob;
    object *patcher;  // the window, none until first shown
    object *viewer;   // the fpviewer box inside it
    object *owner;    // the client; none for the application's search path
    symbol *title;
    char showincludeincollective;
};

namespace {

using qor::kernel::as_method;

// Pointer-sized message arguments.
void *arg(long v) { return reinterpret_cast<void *>(static_cast<t_ptr_int>(v)); }
long answer(void *r) { return static_cast<long>(reinterpret_cast<t_ptr_int>(r)); }

using qor::files::kFlagInCollective;
using qor::files::kFlagRecursive;
constexpr long kBuiltinSlots = 4;  // without a client, slots 1 to 4 are the built-in libraries

// The window's rectangle on first show, and its background colour.
constexpr double kWindowRect[4] = {200., 100., 585., 380.};

qorclass *g_class = nullptr;
t_filepreferences *g_app = nullptr;  // the application's own controller
object *g_current_viewer = nullptr;  // the viewer made last, until it goes away

struct syms_t {
    symbol *none, *nobox, *box;
    symbol *path, *name, *slot, *recursive, *includeincollective;
    symbol *getprefsize, *addslot, *removeslot, *getname, *getpath, *getflags, *setname, *setpath, *setflags,
        *isreadonly, *listpaths;
    symbol *free, *wclose, *vis, *owner, *firstview, *commandupdate, *rect, *locked, *enablehscroll,
        *enablevscroll, *title, *fontname, *newobject, *boxkey, *makedataview;
    symbol *addrow, *deleterow, *redrawrow, *enablerow, *enablecell, *showrow, *getnumrows, *getselectedrows,
        *selectedrowcount;
    symbol *jpatcher, *workspace, *settext, *utf8, *revealinfinder;
};

const syms_t &syms() {
    static const syms_t s = [] {
        syms_t k{};
        k.none = gensym("<none>");
        k.nobox = gensym("nobox");
        k.box = gensym("box");
        k.path = gensym("path");
        k.name = gensym("name");
        k.slot = gensym("slot");
        k.recursive = gensym("recursive");
        k.includeincollective = gensym("includeincollective");
        k.getprefsize = gensym("pathslot_getprefsize");
        k.addslot = gensym("pathslot_addslot");
        k.removeslot = gensym("pathslot_removeslot");
        k.getname = gensym("pathslot_getname");
        k.getpath = gensym("pathslot_getpath");
        k.getflags = gensym("pathslot_getflags");
        k.setname = gensym("pathslot_setname");
        k.setpath = gensym("pathslot_setpath");
        k.setflags = gensym("pathslot_setflags");
        k.isreadonly = gensym("pathslot_isreadonly");
        k.listpaths = gensym("pathslot_listpaths");
        k.free = gensym("free");
        k.wclose = gensym("wclose");
        k.vis = gensym("vis");
        k.owner = gensym("owner");
        k.firstview = gensym("firstview");
        k.commandupdate = gensym("commandupdate");
        k.rect = gensym("rect");
        k.locked = gensym("locked");
        k.enablehscroll = gensym("enablehscroll");
        k.enablevscroll = gensym("enablevscroll");
        k.title = gensym("title");
        k.fontname = gensym("fontname");
        k.newobject = gensym("newobject");
        k.boxkey = gensym("box");
        k.makedataview = gensym("makedataview");
        k.addrow = gensym("addrow");
        k.deleterow = gensym("deleterow");
        k.redrawrow = gensym("redrawrow");
        k.enablerow = gensym("enablerow");
        k.enablecell = gensym("enablecell");
        k.showrow = gensym("showrow");
        k.getnumrows = gensym("getnumrows");
        k.getselectedrows = gensym("getselectedrows");
        k.selectedrowcount = gensym("selectedrowcount");
        k.jpatcher = gensym("jpatcher");
        k.workspace = gensym("workspace");
        k.settext = gensym("settext");
        k.utf8 = gensym("utf-8");
        k.revealinfinder = gensym("revealinfinder");
        return k;
    }();
    return s;
}

bool is_none(symbol *s) { return !s || s == syms().none; }

// --- Slots, from the client or the search-path preferences ---------------------------------------

long slot_count(object *client) {
    if (client) return answer(object_method(client, syms().getprefsize));
    return path_getprefsize(PATHPREF_SEARCH);
}

// A slot's path or name: the client's answer to the message, or the
// search-path preferences' value.
symbol *slot_symbol(object *client, long slot, symbol *message, long (*read)(long, long, symbol **)) {
    symbol *s = nullptr;
    if (client)
        object_method(client, message, arg(slot), &s);
    else
        read(PATHPREF_SEARCH, slot, &s);
    return s;
}

symbol *slot_path(object *client, long slot) { return slot_symbol(client, slot, syms().getpath, path_getprefstring); }
symbol *slot_name(object *client, long slot) { return slot_symbol(client, slot, syms().getname, path_getpreflabel); }

// The slot's flags; `read` tells whether there were any to read.
long slot_flags(object *client, long slot, bool *read = nullptr) {
    long flags = 0;
    bool got = true;
    if (client) {
        if (zgetfn(client, syms().getflags))
            object_method(client, syms().getflags, arg(slot), &flags);
        else
            got = false;
    } else {
        got = path_getprefflags(PATHPREF_SEARCH, slot, &flags) == 0;
    }
    if (read) *read = got;
    return got ? flags : 0;
}

bool slot_readonly(object *client, long slot) {
    if (client) return answer(object_method(client, syms().isreadonly, arg(slot))) != 0;
    return slot >= 1 && slot <= kBuiltinSlots;
}

// Records a slot of the search-path preferences and saves them.
void store_slot(long slot, symbol *path, long flags, symbol *name) {
    path_setprefstring(PATHPREF_SEARCH, slot, path ? path : syms().none, flags, name ? name : syms().none, 1);
}

// The search path in use follows the slots. A slot searches its subfolders
// by its bit 0, as the search-path file records it ("setsearchpath" or
// "setsearchpath_nonrecursive"), so the next start builds the same path.
void search_add(symbol *path, long flags) {
    if (!is_none(path)) path_addnamed(PATHPREF_SEARCH, path->name, (flags & kFlagRecursive) ? 1 : 0);
}

void search_remove(symbol *path) {
    if (!is_none(path)) path_removenamed(PATHPREF_SEARCH, path->name);
}

// --- The viewer's rows ---------------------------------------------------------------------------

t_filepreferences *as_controller(object *o) {
    return o && g_class && !object_isnogood(o) && object_class(o) == g_class ? reinterpret_cast<t_filepreferences *>(o)
                                                                             : nullptr;
}

// The selected rows (slot numbers) in selection order.
std::vector<long> selected_slots(t_filepreferences *x) {
    std::vector<long> slots;
    if (!x->viewer) return slots;
    auto *rows = static_cast<void **>(object_method(x->viewer, syms().getselectedrows));
    if (!rows) return slots;
    for (void **r = rows; *r; ++r) slots.push_back(answer(*r));
    sysmem_freeptr(rows);
    return slots;
}

long selected_count(t_filepreferences *x) {
    return x->viewer ? answer(object_method(x->viewer, syms().selectedrowcount)) : 0;
}

void refresh_if_shown(t_filepreferences *x) {
    if (x->patcher) filepreferences_updatepaths(x);
}

void forget_viewer(t_filepreferences *x) {
    if (x->viewer && x->viewer == g_current_viewer) g_current_viewer = nullptr;
    x->viewer = nullptr;
}

// --- The window ----------------------------------------------------------------------------------

// Attaches the controller to the server, registering the server under a
// unique name first when it is not registered.
void attach(t_filepreferences *x, object *server) { object_attach_byptr_register(x, server, syms().nobox); }

// A box made in the patcher from box text, as the patcher's "newobject" takes
// it: the text's "@name value" pairs wrapped under "box". The font name is set
// as a value of its own, so a name with spaces needs no quoting.
object *make_viewer(object *patcher, double width, double height) {
    t_dictionary *box = dictionary_sprintf(
        "@qorclass fpviewer @patching_rect %.6f %.6f %.6f %.6f \t\t@fontsize 14. @rowheight 22.", 0., 0., width,
        height);
    if (!box) return nullptr;
    symbol *font = interface_preferences_getsystemfontname();
    if (font) dictionary_appendsym(box, syms().fontname, font);
    t_dictionary *wrapper = dictionary_new();
    dictionary_appenddictionary(wrapper, syms().boxkey, reinterpret_cast<object *>(box));
    atom a, rv;
    atom_setobj(&a, wrapper);
    atom_setobj(&rv, nullptr);
    object *viewer = nullptr;
    if (object_method_typed(patcher, syms().newobject, 1, &a, &rv) == 0) viewer = atom_getobj(&rv);
    object_free(wrapper);
    return viewer;
}

void makepatcher(t_filepreferences *x) {
    const syms_t &s = syms();
    // The title is set as a value of its own rather than quoted into the text.
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 "
        "@toolbarid filepreferenceswindow",
        kWindowRect[0], kWindowRect[1], kWindowRect[2], kWindowRect[3], 1., 1., 1., 1.);
    if (!d) return;
    dictionary_appendsym(d, s.title, x->title ? x->title : gensym_tr("File Preferences"));
    atom a;
    atom_setobj(&a, d);
    auto *patcher = static_cast<object *>(object_new_typed(s.nobox, s.jpatcher, 1, &a));
    object_free(d);
    if (!patcher) return;
    x->patcher = patcher;
    object_attr_setchar(patcher, s.locked, 1);
    object_attr_setchar(patcher, s.enablehscroll, 0);
    object_attr_setchar(patcher, s.enablevscroll, 0);
    attach(x, patcher);

    double rect[4] = {kWindowRect[0], kWindowRect[1], kWindowRect[2], kWindowRect[3]};
    object_attr_getdouble_array(patcher, s.rect, 4, rect);
    object *viewer = make_viewer(patcher, rect[2], rect[3]);
    if (!viewer) {
        object_post(&x->ob, "could not make fpviewer");
        return;
    }
    x->viewer = viewer;
    g_current_viewer = viewer;
    object_attr_setobj(viewer, s.owner, &x->ob);
    object_method(viewer, s.makedataview);
    attach(x, viewer);
}

// --- Commands ------------------------------------------------------------------------------------

long cmd_addpath(t_filepreferences *x, symbol *, long, atom *, atom *) {
    const long slot = slot_count(x->owner) + 1;
    if (x->owner) {
        object_method(x->owner, syms().addslot, arg(slot), syms().none, arg(1), syms().none, arg(1));
        refresh_if_shown(x);
        return 0;
    }
    // The built-in slots are never the user's, and only the user's are saved,
    // even while some built-in ones stand empty.
    const long user_slot = slot > kBuiltinSlots ? slot : kBuiltinSlots + 1;
    char name[64];
    std::snprintf(name, sizeof name, "userpath_%ld", user_slot);
    // The row comes with the search-path preferences' notification.
    store_slot(user_slot, syms().none, kFlagRecursive, gensym(name));
    return 0;
}

long enable_addpath(t_filepreferences *, symbol *) { return 1; }

long cmd_removepath(t_filepreferences *x, symbol *, long, atom *, atom *) {
    const long count = slot_count(x->owner);
    for (long slot : selected_slots(x)) {
        // The enabler looks at the first selected slot only: a read-only slot
        // further down the selection stays as it is.
        if (slot_readonly(x->owner, slot)) continue;
        if (x->owner) {
            object_method(x->owner, syms().removeslot, arg(slot));
            refresh_if_shown(x);
            continue;
        }
        symbol *path = slot_path(nullptr, slot);
        symbol *name = slot_name(nullptr, slot);
        const long flags = slot_flags(nullptr, slot);
        search_remove(path);
        if (slot == count) {
            if (x->viewer) object_method(x->viewer, syms().deleterow, arg(slot));
            store_slot(slot, syms().none, 0, syms().none);
        } else {
            store_slot(slot, syms().none, flags, name);
            if (x->viewer) object_method(x->viewer, syms().redrawrow, arg(slot));
        }
    }
    return 0;
}

long enable_removepath(t_filepreferences *x, symbol *) {
    if (selected_count(x) <= 0) return 0;
    std::vector<long> slots = selected_slots(x);
    return !slots.empty() && !slot_readonly(x->owner, slots.front());
}

long cmd_listpaths(t_filepreferences *x, symbol *, long, atom *, atom *) {
    t_handle text = nullptr;
    if (x->owner)
        text = static_cast<t_handle>(object_method(x->owner, syms().listpaths));
    else
        text = path_tobuffer(static_cast<pathlink **>(gensym("__pathlist_search__")->binding));
    if (!text) return 0;
    if (object *editor = qor::formats::text_editor_new(nullptr)) {
        object_method(editor, syms().settext, *text, syms().utf8);
        object_attr_setsym(editor, syms().title, gensym_tr("Path List"));
    }
    sysmem_freehandle(text);
    return 0;
}

long enable_listpaths(t_filepreferences *x, symbol *) { return slot_count(x->owner) != 0; }

long cmd_revealinfinder(t_filepreferences *x, symbol *, long, atom *, atom *) {
    if (!x->viewer) return -1;
    std::vector<long> slots = selected_slots(x);
    if (slots.empty()) return -1;
    for (long slot : slots) {
        symbol *path = slot_path(x->owner, slot);
        if (is_none(path) || !path->name[0]) continue;
        t_path folder = 0;
        char file[QOR_PATH_CHARS] = {};
        if (path_frompathname(path->name, &folder, file) != 0) continue;
        auto *workspace = static_cast<object *>(object_new_typed(syms().nobox, syms().workspace, 0, nullptr));
        if (!workspace) continue;
        object_method(workspace, syms().revealinfinder, arg(folder), file);
        object_free(workspace);
    }
    return 0;
}

long enable_revealinfinder(t_filepreferences *x, symbol *) { return selected_count(x) > 0; }

// --- Methods -------------------------------------------------------------------------------------

void filepreferences_notify(t_filepreferences *x, symbol *, symbol *msg, object *sender, void *) {
    if (msg != syms().free || !sender) return;
    if (sender == x->patcher) {
        object_notify(x, syms().wclose, nullptr);
        object_detach_byptr(x, x->patcher);
        x->patcher = nullptr;
        forget_viewer(x);
    } else if (sender == x->viewer) {
        forget_viewer(x);
    }
}

// The window's view asks with a place for whether the answer stands: it
// does for every command of the controller's own.
long filepreferences_updatecommand(t_filepreferences *x, symbol *command, long *answered) {
    if (!command) return 0;
    method enabler = nullptr;
    if (answered && object_getenabler(&x->ob, command, &enabler) == 0 && enabler) *answered = 1;
    return object_commandenabled(&x->ob, command);
}

void filepreferences_refreshcommands(t_filepreferences *x) {
    if (!x->patcher) return;
    if (object *view = object_attr_getobj(x->patcher, syms().firstview))
        object_method(view, syms().commandupdate);
}

void filepreferences_free(t_filepreferences *x) {
    if (g_app == x) g_app = nullptr;
    if (x->viewer) {
        object_detach_byptr(x, x->viewer);
        forget_viewer(x);
    }
    if (object *patcher = x->patcher) {
        object_detach_byptr(x, patcher);
        x->patcher = nullptr;
        object_free(patcher);
    }
}

}  // namespace

extern "C" {

void filepreferences_initclass(void) {
    static std::once_flag once;
    std::call_once(once, [] {
        syms();  // the column names and "<none>"
        qorclass *c = class_new("filepreferences", nullptr, as_method(filepreferences_free),
                                sizeof(t_filepreferences), nullptr, 0, 0);
        class_addattr(c, attr_offset_new("owner", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(t_filepreferences, owner)));
        class_addattr(c, attr_offset_new("title", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(t_filepreferences, title)));
        class_addattr(c, attr_offset_new("showincludeincollective", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(t_filepreferences, showincludeincollective)));
        class_addmethod(c, as_method(filepreferences_notify), "notify", ARG_DIRECT, 0);
        class_addmethod(c, as_method(filepreferences_updatecommand), "updatecommand", ARG_DIRECT, 0);
        class_addmethod(c, as_method(filepreferences_refreshcommands), "refreshcommands", ARG_DIRECT, 0);
        class_addcommand(c, as_method(cmd_addpath), as_method(enable_addpath), nullptr, "addpath");
        class_addcommand(c, as_method(cmd_removepath), as_method(enable_removepath), nullptr, "removepath");
        class_addcommand(c, as_method(cmd_listpaths), as_method(enable_listpaths), nullptr, "listpaths");
        class_addcommand(c, as_method(cmd_revealinfinder), as_method(enable_revealinfinder), nullptr,
                         "revealinfinder");
        class_register(gensym("nobox"), c);
        g_class = c;
    });
}

t_filepreferences *filepreferences_new(object *client) {
    filepreferences_initclass();
    auto *x = static_cast<t_filepreferences *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->patcher = nullptr;
    x->viewer = nullptr;
    x->owner = client;
    x->title = gensym_tr("File Preferences");
    x->showincludeincollective = 0;
    return x;
}

void filepreferences_doshow(t_filepreferences *x) {
    if (!x) return;
    if (!x->patcher) makepatcher(x);
    if (!x->patcher) return;
    object_method(x->patcher, syms().vis);
    if (object *view = object_attr_getobj(x->patcher, syms().firstview)) object_attr_setobj(view, syms().owner, &x->ob);
    filepreferences_updatepaths(x);
    filepreferences_refreshcommands(x);
}

void filepreferences_updatepaths(t_filepreferences *x) {
    if (!x || !x->viewer) return;
    object *viewer = x->viewer;
    const long count = slot_count(x->owner);
    const long rows = answer(object_method(viewer, syms().getnumrows));
    if (rows < count) {
        for (long slot = rows + 1; slot <= count; ++slot) fpviewer_addrow(viewer, slot);
    } else if (rows > count) {
        for (long slot = rows; slot > count; --slot) object_method(viewer, syms().deleterow, arg(slot));
    } else {
        object_method(viewer, syms().redrawrow, nullptr);
    }
}

void filepreferences_update(void) {
    if (g_app && g_app->patcher) filepreferences_updatepaths(g_app);
}

void fpviewer_addrow(object *viewer, long slot) {
    if (!viewer) viewer = g_current_viewer;
    if (!viewer) return;
    const syms_t &s = syms();
    t_filepreferences *controller = as_controller(object_attr_getobj(viewer, s.owner));
    object *client = controller ? controller->owner : nullptr;
    object_method(viewer, s.addrow, arg(slot));
    if (!slot_readonly(client, slot)) object_method(viewer, s.enablerow, arg(slot), arg(1));
    object_method(viewer, s.showrow, arg(slot));
    if (client) {
        const long flags = slot_flags(client, slot);
        object_method(viewer, s.enablecell, s.recursive, arg(slot), arg((flags & kFlagInCollective) ? 0 : 1));
    }
}

long pathslot_setname(object *client, long slot, symbol *name) {
    if (slot < 1) return -1;
    if (client) {
        object_method(client, syms().setname, arg(slot), name);
        return 0;
    }
    store_slot(slot, slot_path(nullptr, slot), slot_flags(nullptr, slot), name);
    return 0;
}

long pathslot_setpath(object *client, long slot, symbol *path) {
    if (slot < 1) return -1;
    if (client) {
        object_method(client, syms().setpath, arg(slot), path);
        return 0;
    }
    symbol *old = slot_path(nullptr, slot);
    const long flags = slot_flags(nullptr, slot);
    store_slot(slot, path, flags, slot_name(nullptr, slot));
    if (path != old) {
        search_remove(old);
        search_add(path, flags);
    }
    return 0;
}

long pathslot_setflags(object *client, long slot, long flags) {
    if (slot < 1) return -1;
    if (client) {
        object_method(client, syms().setflags, arg(slot), arg(flags));
        return 0;
    }
    symbol *path = slot_path(nullptr, slot);
    const long old = slot_flags(nullptr, slot);
    store_slot(slot, path, flags, slot_name(nullptr, slot));
    if (flags != old && !is_none(path)) {
        search_remove(path);
        search_add(path, flags);
    }
    return 0;
}

void qor_filepreferences(void) {
    if (!qor_core_is_qor_target_editor()) return;
    if (!g_app) g_app = filepreferences_new(nullptr);
    filepreferences_doshow(g_app);
}

}  // extern "C"

namespace qor::files {

symbol *filepreferences_slotpath(object *client, long slot) { return slot_path(client, slot); }
symbol *filepreferences_slotname(object *client, long slot) { return slot_name(client, slot); }
bool filepreferences_slotflags(object *client, long slot, long *flags) {
    bool read = false;
    const long f = slot_flags(client, slot, &read);
    if (flags) *flags = f;
    return read;
}
bool filepreferences_slotreadonly(object *client, long slot) { return slot_readonly(client, slot); }
bool filepreferences_slotvalid(object *client, long slot) {
    static symbol *const isvalid = gensym("pathslot_isvalid");
    if (!client || !zgetfn(client, isvalid)) return true;
    return answer(object_method(client, isvalid, arg(slot))) != 0;
}
object *filepreferences_client(object *controller) {
    t_filepreferences *x = as_controller(controller);
    return x ? x->owner : nullptr;
}
bool filepreferences_showsembedded(object *controller) {
    t_filepreferences *x = as_controller(controller);
    return x && x->showincludeincollective;
}

}  // namespace qor::files
