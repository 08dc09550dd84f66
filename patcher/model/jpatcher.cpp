// The patcher class: registration, construction with its defaults, the
// default window rectangle and freeing.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "kernel/model/object_model.h"
#include "patcher/documents/device_loader.h"
#include "patcher/editing/editor_services.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_patcherstyles.h"
#include "qor/qor_styles.h"
#include "patcher/model/patcher_tree.h"
#include "patcher/model/patcher_walks.h"

namespace qor::patcher {

namespace {

// jpatcher_initclass sets this once. is_patcher compares an object's class with it, so until then
// is_patcher answers false for every object.
qorclass *g_jpatcher_class = nullptr;
// Null until jpatcher_initclass makes it, so its users test the pointer first.
// jpatcher_initdefaults adds an entry and jpatcher_free takes it out again.
t_hashtab *g_patcherids = nullptr;     // patcher id -> patcher, values not owned
t_hashtab *g_globalnames = nullptr;    // global patcher names, registered as "__pattr_marker_tab"
// Process-wide counters: patchers may be asked for from more than one thread
// even though only the main thread makes them.
std::atomic<t_atom_long> g_nextpatcherid{1};
// Goes up by one for each patcher that takes an identity. Freed patchers do not give their number
// back.
std::atomic<t_atom_long> g_nextdollarzero{1000};
// Raised at the end of jpatcher_new and lowered in jpatcher_free. The early return there for
// unfinished patchers skips the lowering, because such a patcher was never counted.
std::atomic<t_atom_long> g_instances{0};
t_atom_long g_bytecount = 0;  // main thread only, like making and freeing patchers
// Written only for patchers that finish construction with legacyform clear. jpatcher_free resets
// it when it names the dying patcher, so it does not dangle.
std::atomic<object *> g_lastmade{nullptr};
// Starts from bit 0x08 of the target flags. While it is true, jpatcher_new opens no window, even
// for a patcher whose document says visible.
bool g_dontshowsubpatchers = false;

t_jrgba rgba(double r, double g, double b, double a) { return t_jrgba{r, g, b, a}; }

// The binding of a symbol need not be an object, so the magic word decides. An empty binding or a
// wrong magic gives null.
object *bound_object(symbol *s) {
    auto *o = static_cast<object *>(s->binding);
    return (o && o->magic == QOR_MAGIC) ? o : nullptr;
}

// Only bit 0x04 counts: flags of 0x0C give true, flags of 0x08 give false.
bool runtime_target() { return (qor_target_flags_get() & 0x04) != 0; }

// The patcher's method table in registration order; the messages whose
// behaviour belongs to later layers answer nothing yet.
struct method_row {
    const char *name;
    // The argument type handed to class_addmethod. The rows "offset" and "origin" are the
    // exception: they are registered with two longs whatever stands here.
    short type;
};

// The name table's slots at first (the table grows with the names it holds).
constexpr long kNameSlots = 59;

// A row only reserves a name and an argument type. jpatcher_initclass looks up the function for
// each name and falls back to method_stub, so a new message needs a row here as well as a function
// there.
constexpr method_row kMethods[] = {
    {"noedit", ARG_DIRECT}, {"allowedit", ARG_DIRECT}, {"imbed", ARG_DIRECT}, {"allowmod", ARG_DIRECT},
    {"moveboxes", ARG_ATOMS}, {"sizeboxes", ARG_ATOMS}, {"snaptogrid_notify", ARG_DIRECT}, {"script", ARG_ATOMS},
    {"dirty", ARG_NONE}, {"clean", ARG_NONE}, {"write", ARG_NONE}, {"writeas", ARG_NONE}, {"dispose", ARG_NONE},
    {"patcher", ARG_ATOMS}, {"p", ARG_ATOMS}, {"frontcoll", ARG_DIRECT}, {"setcoll", ARG_DIRECT},
    {"wclose", ARG_NONE}, {"path", ARG_NONE}, {"fullscreen", ARG_LONG}, {"topmost", ARG_LONG},
    {"savewindow", ARG_DIRECT}, {"getnextloadbang", ARG_DIRECT}, {"setnextloadbang", ARG_DIRECT},
    {"loadbang", ARG_NONE}, {"closebang", ARG_NONE}, {"filename", ARG_DIRECT}, {"brgb", ARG_ATOMS},
    {"brgba", ARG_ATOMS}, {"reinitialize", ARG_NONE}, {"newobject", ARG_ATOMSRET}, {"newpatchline", ARG_ATOMSRET},
    {"connect", ARG_ATOMS}, {"disconnect", ARG_ATOMS}, {"sendpatchline", ARG_ATOMS}, {"remove", ARG_ATOMS},
    {"replace", ARG_ATOMS}, {"deleteobj", ARG_DIRECT}, {"grabfocus", ARG_ATOMS}, {"mousedoubleclick", ARG_DIRECT},
    {"dblclick", ARG_DIRECT}, {"editobject", ARG_DIRECT}, {"dblclickbox", ARG_SYM}, {"bringtofront", ARG_ATOMS},
    {"sendtoback", ARG_ATOMS}, {"bringforward", ARG_ATOMS}, {"sendbackward", ARG_ATOMS}, {"includebg", ARG_ATOMS},
    {"excludebg", ARG_ATOMS}, {"setclassnamespace", ARG_SYM}, {"appendtodictionary", ARG_DIRECT},
    {"pastefromdictionary", ARG_DIRECT}, {"saveto", ARG_DIRECT}, {"vis", ARG_DIRECT}, {"ownervis", ARG_DIRECT},
    {"front", ARG_NONE}, {"frontnocheck", ARG_NONE}, {"scale", ARG_DIRECT}, {"scalefonts", ARG_FLOAT},
    {"button", ARG_ATOMS}, {"toggle", ARG_ATOMS}, {"slider", ARG_ATOMS}, {"message", ARG_ATOMS},
    {"newobj", ARG_ATOMS}, {"newex", ARG_ATOMS}, {"comment", ARG_ATOMS}, {"number", ARG_ATOMS},
    {"flonum", ARG_ATOMS}, {"inlet", ARG_ATOMS}, {"outlet", ARG_ATOMS}, {"user", ARG_ATOMS},
    {"bpatcher", ARG_ATOMS}, {"vpicture", ARG_ATOMS}, {"preset", ARG_ATOMS}, {"hidden", ARG_ATOMS},
    {"fasten", ARG_ATOMS}, {"pop", ARG_DEFLONG}, {"lcolor", ARG_LONG}, {"getlinecount", ARG_NONE},
    {"background", ARG_NONE}, {"origin", ARG_LONG}, {"noclick", ARG_NONE}, {"setbglock", ARG_LONG},
    {"error", ARG_ATOMS}, {"errorhideable", ARG_ATOMS}, {"errorwithlink", ARG_ATOMS}, {"view", ARG_ATOMS},
    {"dumpboxes", ARG_NONE}, {"iterate", ARG_DIRECT}, {"traverse", ARG_DIRECT}, {"traverseunique", ARG_DIRECT},
    {"traverseclear", ARG_DIRECT}, {"getparent", ARG_DIRECT}, {"getvnewobj", ARG_DIRECT}, {"getname", ARG_DIRECT},
    {"setname", ARG_DIRECT}, {"settitle", ARG_DIRECT}, {"getcompiledflag", ARG_DIRECT},
    {"setcompiledflag", ARG_DIRECT}, {"getdspchain", ARG_DIRECT}, {"setdspchain", ARG_DIRECT},
    {"getfreed", ARG_DIRECT}, {"getlocked", ARG_DIRECT}, {"getvnewobjparent", ARG_DIRECT}, {"getassoc", ARG_DIRECT},
    {"setassoc", ARG_DIRECT}, {"subpatcher", ARG_DIRECT}, {"extension", ARG_DIRECT}, {"notify", ARG_DIRECT},
    {"patchernotify", ARG_DIRECT}, {"refresh", ARG_NONE}, {"linefromobjects", ARG_DIRECT},
    {"getboxnames", ARG_DIRECT}, {"getnamedbox", ARG_DIRECT}, {"pupdate", ARG_DIRECT}, {"filechanged", ARG_DIRECT},
    {"setclass", ARG_DIRECT}, {"clearclass", ARG_DIRECT}, {"makeview", ARG_DIRECT}, {"inspector_rect", ARG_DIRECT},
    {"inspector_color", ARG_DIRECT}, {"inspector_title", ARG_DIRECT}, {"inspector_customize", ARG_DIRECT},
    {"inspector_fontattr", ARG_DIRECT}, {"inspector_toolbarid", ARG_DIRECT}, {"setrock", ARG_DIRECT},
    {"find", ARG_DIRECT}, {"offset", ARG_LONG}, {"border", ARG_LONG}, {"openoriginal", ARG_DIRECT},
    {"openparent", ARG_DIRECT}, {"opentoppatcher", ARG_DIRECT}, {"listfiles", ARG_NONE},
    {"collectfiles", ARG_NONE}, {"helpname", ARG_DIRECT}, {"getmenuclassname", ARG_DIRECT},
    {"getnthview", ARG_DIRECT}, {"embedproject", ARG_DIRECT}, {"savetohandle", ARG_DIRECT},
    {"notifypreview", ARG_DIRECT}, {"gethub", ARG_DIRECT}, {"gethubholder", ARG_DIRECT}, {"baglines", ARG_DIRECT},
    {"restorelines", ARG_DIRECT}, {"freelinesconnectedto", ARG_DIRECT}, {"updatepathids", ARG_DIRECT},
    {"makemixerpatcherowner", ARG_DIRECT}, {"showproject", ARG_DIRECT}, {"getproject", ARG_DIRECT},
    {"getneighbors", ARG_DIRECT}, {"signal_getcpuusage", ARG_DIRECT}, {"findconnected", ARG_DIRECT},
    {"getoverriddenprototype", ARG_DIRECT}, {"releaseresources", ARG_DIRECT},
    {"getdontshowsubpatcher", ARG_DIRECT}, {"setdontshowsubpatcher", ARG_DIRECT}, {"candisplayview", ARG_DIRECT},
    {"getboxview", ARG_DIRECT}, {"holdstzdv", ARG_DIRECT}, {"getplugdevice", ARG_DIRECT}, {"isintarv", ARG_DIRECT},
    {"isinqortilde", ARG_DIRECT}, {"lockdown", ARG_NONE}, {"pastefrompatcher", ARG_DIRECT},
    {"defineattributes", ARG_DIRECT}, {"saveattributes", ARG_DIRECT}, {"preparetofree", ARG_DIRECT},
    {"setprogress", ARG_DIRECT}, {"setprogresscolor", ARG_DIRECT}, {"applytolines", ARG_DIRECT},
    {"uniqueglobalpatchername", ARG_DIRECT}, {"stopfilewatcher", ARG_DIRECT}, {"startfilewatcher", ARG_DIRECT},
    {"pastefromdictionary", ARG_DIRECT}, {"fromdictionary", ARG_DIRECT}, {"brz_geometry", ARG_DIRECT},
    {"getconnectedlines", ARG_DIRECT},
};

// The patcher's own notify method: reactions to its own attribute changes
// and to its dependents.
t_qor_err jpatcher_notify(object *p, symbol *s, symbol *msg, void *sender, void *data) {
    return jpatcher_notify_imp(p, s, msg, sender, data);
}

// Any non-zero value is stored as 1. On a runtime target a request to unlock, locked = 0, still
// stores 1.
void jpatcher_set_locked(t_jpatcher *x, char locked) {
    // The runtime targets never unlock a patcher.
    x->locked = runtime_target() ? 1 : (locked ? 1 : 0);
}

void jpatcher_set_presentation(t_jpatcher *x, char presentation) { x->presentation = presentation ? 1 : 0; }

// A view shown inside something else does not count, only one that reports owning its window.
// jpatcher_vis_imp relies on this to avoid making a second window.
bool has_window_view(object *p) {
    for (object *v : views_of(p))
        if (object_attr_getlong(v, psyms().viewownswindow)) return true;
    return false;
}

}  // namespace

char dontshowsubpatchers() { return g_dontshowsubpatchers ? 1 : 0; }
void set_dontshowsubpatchers(char on) { g_dontshowsubpatchers = on != 0; }

// The tests run from left to right, so object_class is reached only for a non-null pointer that
// carries the magic word. Null is a valid argument and gives false, which lets callers pass
// optional parents directly.
bool is_patcher(object *p) {
    return p && p->magic == QOR_MAGIC && g_jpatcher_class && object_class(p) == g_jpatcher_class;
}

// Returns a copy, so a caller can loop over it while the calls it makes add or remove views. The
// copy does not keep the views alive. It is empty for a non-patcher and for a patcher whose list
// jpatcher_free has already deleted.
std::vector<object *> views_of(object *p) {
    if (!is_patcher(p) || !as_patcher(p)->views) return {};
    return *as_patcher(p)->views;
}

// Brings the patcher on screen: makes a window view if there is none, optionally moves stray
// windows back, then sends the "vis" notification and adds the patcher to the workspace. Returns
// the first view in the list, or null when the list is empty.
object *jpatcher_vis_imp(object *p, long check) {
    t_jpatcher *x = as_patcher(p);
    // The boxes' deferred text is laid out by a view as it becomes visible:
    // a patcher shown in a program without a display keeps the rectangles
    // it was loaded with, and measures no text.
    if (!has_window_view(p)) {
        // The patcher is the only argument of the new view. The pointer that object_new_typed
        // returns is not kept: the loop and the return value below both read x->views.
        atom a;
        atom_setobj(&a, p);
        object_new_typed(psyms().nobox, psyms().patcherview, 1, &a);
    }
    // A window left off every display comes back onto one, unless it asked
    // to stay where it is (a host sequencer's device window never may).
    if (check) {
        static symbol *const inhibit = gensym("inhibitosboundsconstraints");
        static symbol *const owner = gensym("owner");
        static symbol *const tarvowner = gensym("tarvowner");
        static symbol *const moveifoffdisplay = gensym("moveifoffdisplay");
        for (object *v : views_of(p)) {
            object *o = object_attr_getobj(v, owner);
            // With inhibit set, a view is skipped unless its owner is of class tarvowner. So
            // inhibit = 1 without an owner stays put, while inhibit = 1 with a tarvowner, or
            // inhibit = 0, goes on to the move.
            if (object_attr_getlong(v, inhibit) && !(o && object_classname(o) == tarvowner)) continue;
            // The method is looked up first, so views that lack it are passed over.
            if (zgetfn(v, moveifoffdisplay)) object_method(v, moveifoffdisplay);
        }
    }
    object_notify(p, gensym("vis"), nullptr);
    interface_jpatcher_workspace_add(p);
    return (x->views && !x->views->empty()) ? x->views->front() : nullptr;
}

}  // namespace qor::patcher

using namespace qor::patcher;

extern "C" {

// Fills the rectangle new patchers start with, always at position 0, 0. The base size is 640 by
// 480. The preference byte and the main display can change it, and a null r is ignored.
void jpatcher_get_default_defrect(t_rect *r) {
    if (!r) return;
    *r = t_rect{0, 0, 640, 480};
    long size = 0;
    // The binding is read as a pointer to one byte, not as an object. Without a binding the size
    // stays 0, which keeps 640 by 480.
    if (auto *b = static_cast<char *>(gensym("__defaultpatchersize__")->binding)) size = *b;
    t_rect display{0, 0, 0, 0};
    bool known = false;
    // The function is found by name at run time and may be absent. Only a return of 0 makes the
    // display rectangle count as known; otherwise no limit is taken from it.
    if (auto fn = qor::kernel::bound_function<t_jmonitor_getdisplayrect>("jmonitor_getdisplayrect"))
        known = fn(1, 0, &display) == 0;
    else
        qorlogger_log(nullptr, 4, "couldn't get jmonitor_getdisplayrect");
    // Size 1 is a fixed size capped by the display, size 2 a share of the display. On 1920 by
    // 1080, size 1 gives 1000 by 780 and size 2 gives 1344 by 864. On 1280 by 800 both give 896 by
    // 640. With no known display, size 1 stays uncapped and size 2 keeps 640 by 480.
    if (size == 1) {
        r->width = 1000;
        r->height = 780;
        if (known) {
            r->width = std::min(r->width, display.width * 0.7);
            r->height = std::min(r->height, display.height * 0.8);
        }
    } else if (size == 2 && known) {
        r->width = display.width * 0.7;
        r->height = display.height * 0.8;
    }
}

// Resets the settings but leaves the boxes, lines and views alone. It may run again on an existing
// patcher: everything up to the identity block is overwritten, and the id and dollarzero stay.
void jpatcher_initdefaults(object *p) {
    t_jpatcher *x = as_patcher(p);
    symbol *empty = psyms().empty;
    // Unset names hold the shared empty symbol rather than null. jpatcher_free compares
    // globalpatchername with that same symbol to tell whether a name has to be removed.
    x->title = x->name = x->filename = x->globalpatchername = x->copyname = empty;
    x->description = x->digest = x->tags = x->commentary = x->subpatcher_template = x->defaultfocusbox = empty;
    x->boxidprefix = empty;
    // Needs creation_parent, which jpatcher_new sets before this call. Once construction has
    // cleared that field, another run falls back to the empty symbol.
    if (is_patcher(x->creation_parent)) x->boxidprefix = as_patcher(x->creation_parent)->boxidprefix;
    x->classnamespace = psyms().box;
    x->vol = 0;
    x->fileversion = 1;
    x->boxcounter = 1;
    // Only a starting value: jpatcher_new sets the lock state again from the dictionary or the
    // arguments.
    x->locked = 1;
    x->presentation = x->openinpresentation = x->noedit = x->abstraction = x->editedabstraction = 0;
    x->cansave = 1;
    x->bglocked = 0;
    jpatcher_get_default_defrect(&x->defrect);
    x->openrect = t_rect{0, 0, 0, 0};
    x->openrectmode = 0;
    x->devicewidth = x->deviceheight = 0;
    x->zoomfactor = 1.0;
    x->gridsize[0] = x->gridsize[1] = 15.0;
    x->gridonopen = x->gridsnaponopen = 0;
    x->objectsnaponopen = 1;
    x->boxanimatetime = 200;
    x->enablehscroll = x->enablevscroll = 1;
    x->toolbarvisible = 1;
    x->statusbarvisible = 2;
    x->tallnewobj = 0;
    x->save_frozen_text = 1;
    x->outletsdisabled = 0;
    x->showrootpatcherontab = 1;
    x->legacylinecount = 0;
    x->integercoordinates = static_cast<char>(interface_preferences_getdefaultjpatcherintegercoordinates());
    symbol *font = interface_preferences_getdefaultfontname();
    // A missing font preference gives Arial, and a size of zero or less gives 12 below.
    x->fontname = font ? font : gensym("Arial");
    double size = interface_preferences_getdefaultfontsize();
    x->fontsize = size > 0 ? size : 12.0;
    x->fontface = 0;
    // The class defaults of the colours, in this order, when the defaults have them.
    x->locked_bgcolor = rgba(1, 1, 1, 1);
    x->editing_bgcolor = rgba(1, 1, 1, 1);
    x->locked_iocolor = rgba(0.5, 0.5, 0.5, 1);
    x->unlocked_iocolor = rgba(0.5, 0.5, 0.5, 1);
    x->default_plcolor = rgba(0, 0, 0, 1);
    x->default_sigplcolor = rgba(0.3, 0.3, 0.3, 1);
    x->default_matrixplcolor = rgba(0.4, 0.4, 0.4, 1);
    x->default_multichannelplcolor = rgba(0.3, 0.3, 0.3, 1);
    t_jrgba *colors[] = {&x->locked_bgcolor,  &x->editing_bgcolor,   &x->locked_iocolor,       &x->unlocked_iocolor,
                         &x->default_plcolor, &x->default_sigplcolor, &x->default_matrixplcolor};
    const char *names[] = {"locked_bgcolor",  "editing_bgcolor",   "locked_iocolor",       "unlocked_iocolor",
                           "default_plcolor", "default_sigplcolor", "default_matrixplcolor"};
    // Names and colours are paired by position, so both arrays and the count of 7 must change
    // together. default_multichannelplcolor is not among them and keeps the literal grey set
    // above.
    for (int i = 0; i < 7; ++i) jpatcher_getdefaultcolor(g_jpatcher_class, gensym(names[i]), colors[i]);
    x->scale[0] = x->scale[1] = 1.0;
    x->inlettargetwidth = 7.0;
    x->inletscaleratio = 0.85;
    x->inletinset = 6.0;
    x->iospacing = 3.0;
    x->inletheight = 8.0;
    x->inletoffset = 0.0;
    x->outletheight = 8.0;
    x->outletoffset = 0.0;
    x->cornervalue = 0;
    x->edgevalue = 1.0;
    x->boxbordercolor = rgba(0.5725490196078431, 0.5725490196078431, 0.5725490196078431, 1.0);
    x->boxfillcolor = rgba(1.0, 1.0, 1.0, 0.0);
    // The copy takes its length from this array, so linedrawing must have room for at least twelve
    // doubles.
    const double drawing[12] = {0, 0.3, 1, 0.9, 0.4, 0.6, 1, 0.9, 0.4, 0.3, 3.0, 0.5};
    std::copy(std::begin(drawing), std::end(drawing), x->linedrawing);
    // The identity is taken once: a patcher rebuilt from a dictionary keeps it.
    if (x->patcherid) return;
    // dollarzero is taken before the id.
    x->dollarzero = g_nextdollarzero.fetch_add(1);
    char id[64];
    // The first patcher to get here becomes "pat-1" with dollarzero 1000, the next "pat-2" with
    // 1001.
    std::snprintf(id, sizeof id, "pat-%ld", static_cast<long>(g_nextpatcherid.fetch_add(1)));
    x->patcherid = gensym(id);
    if (g_patcherids) hashtab_storeflags(g_patcherids, x->patcherid, p, 1);
}

// The first view that has a holder decides the rectangle. If no view has one, the patcher's own
// defrect is returned. A null patcher or rectangle gives -1, everything else 0.
long jpatcher_getrect_imp(object *p, t_rect *r, char forsave) {
    if (!p || !r) return -1;
    for (object *v : views_of(p)) {
        // Starts at null on each pass, so a view that writes nothing here counts as having no
        // holder and is skipped.
        void *holder = nullptr;
        object_method(v, psyms().getholder, &holder);
        if (!holder) continue;
        if (forsave) {
            object_method(v, psyms().getsaverect, r);
        } else {
            // The attribute comes as four doubles in the order x, y, width, height, so it is read
            // into an array first and then put into the rectangle.
            double rect[4] = {0, 0, 0, 0};
            object_attr_getdouble_array(v, psyms().rect, 4, rect);
            *r = t_rect{rect[0], rect[1], rect[2], rect[3]};
        }
        return 0;
    }
    *r = as_patcher(p)->defrect;
    return 0;
}

// Turns the positional arguments of the older box messages into dictionary entries: 0 to 2 are x,
// y and width, 3 is the packed font, and 4 onward is the text. Missing arguments get defaults, and
// a null dictionary is left alone.
long jnewobj_stdargs(t_dictionary *d, symbol *s, long argc, atom *argv) {
    if (!d) return 0;
    object *p = nullptr;
    // Without this entry p stays null, and the font size and line count below come from the
    // preferences and 0 instead of from a patcher.
    dictionary_getobject(d, psyms().pound_P, &p);
    if (s == psyms().newobj) dictionary_appendlong(d, gensym("donewobj"), 1);
    atom r[4];
    // Arguments 10 20 60 give the rectangle 10, 20, 60, 0. The height is not part of the arguments
    // and is always written as 0.
    for (int i = 0; i < 3; ++i) atom_setfloat(&r[i], i < argc ? atom_getfloat(argv + i) : 0.);
    atom_setfloat(&r[3], 0.);
    dictionary_appendatoms(d, psyms().patching_rect, 4, r);
    // Argument 3 packs the font: a legacy size in its low 16 bits, a font
    // number above; the patcher's legacy font setting may override both.
    const t_atom_long packed = argc > 3 ? atom_getlong(argv + 3) : 0;
    // A packed value of 196620, which is 3 * 65536 + 12, means size 12 and font number 3. A low
    // half of 0 means no size was given, and the patcher's own size or the preference is used.
    const long legacysize = packed & 0xFFFF;
    double fontsize = legacysize ? static_cast<double>(legacysize)
                                 : (is_patcher(p) ? as_patcher(p)->fontsize : interface_preferences_getdefaultfontsize());
    symbol *fontname = nullptr;
    // fontname stays null unless this call finds one, and then no "fontname" entry is written.
    // fontsize goes in as the fallback and may come back changed.
    jpatcher_getboxfont(p, static_cast<long>(packed >> 16), &fontsize, &fontname);
    if (fontname) dictionary_appendsym(d, gensym("fontname"), fontname);
    dictionary_appendfloat(d, gensym("fontsize"), fontsize);
    dictionary_appendlong(d, gensym("linecount"), is_patcher(p) ? as_patcher(p)->legacylinecount : 0);
    if (argc > 4) {
        long size = 0;
        char *text = nullptr;
        // size and text start at zero, so atom_gettext allocates the buffer and this function has
        // to free it. That happens even when the text is empty and no entry is written.
        atom_gettext(argc - 4, argv + 4, &size, &text, 0);
        if (text && *text) dictionary_appendstring(d, psyms().text, text);
        if (text) sysmem_freeptr(text);
    }
    return 0;
}

// Accepts two argument forms: a dictionary, or a legacy list of x, y, width, height, locked and
// visible. The order matters: the surrounding bindings are read before they are replaced, the
// containers exist before the defaults, and the defaults are set before the document overrides
// them.
static void *jpatcher_new(symbol *, long argc, atom *argv) {
    if (!systhread_ismainthread()) {
        // The "#P", "#B" and prototype bindings that construction relies on are process-wide.
        object_error(nullptr, "jpatcher: patchers can only be made on the main thread");
        return nullptr;
    }
    const patcher_symbols &s = psyms();
    auto *x = static_cast<t_jpatcher *>(object_alloc(g_jpatcher_class));
    if (!x) return nullptr;
    object *p = &x->ob;
    // Paired with live_remove at the start of jpatcher_free, which also runs for a patcher whose
    // construction stopped early.
    live_add(p);
    // A refused registration frees the newcomer.
    if (object_register(s.nobox, symbol_unique(), p) != p) return nullptr;
    // Must be read before "#P" is rebound to the newcomer a few lines below, or the patcher would
    // become its own parent. A bound object that is not a patcher is dropped.
    x->creation_parent = bound_object(s.pound_P);
    if (!is_patcher(x->creation_parent)) x->creation_parent = nullptr;
    // Kept in a local because creation_parent is cleared further down, before the snapshot step
    // needs the answer.
    const bool parentless = !x->creation_parent;
    x->creation_box = bound_object(s.pound_B);
    x->legacyfont.number = kNoLegacyFont;
    s.pound_P->binding = p;
    t_dictionary *d = nullptr;
    // Only a first atom holding an object of class dictionary selects the dictionary form.
    // Anything else leaves d null, and the atoms are read as the legacy list.
    if (argc >= 1 && atom_gettype(argv) == ATOM_OBJ && object_classname(atom_getobj(argv)) == s.dictionary)
        d = reinterpret_cast<t_dictionary *>(atom_getobj(argv));
    x->constructing = 1;
    // The prototype table the next patcher takes over is cleared for this construction.
    void *nextprototype = s.nextobexprototype->binding;
    if (!x->creation_parent) s.nextobexprototype->binding = nullptr;
    // opened means this call starts the class-loading context and so must end it. toplevel also
    // requires that there is no parent. A patcher made while another is loading has both false;
    // one made with a parent outside loading has only opened.
    bool toplevel = false, opened = false;
    if (x->creation_parent) {
        if (!eventcontext_insideclass(EVENTCONTEXT_CLASS_LOADING)) opened = true;
    } else if (!eventcontext_insideclass(EVENTCONTEXT_CLASS_LOADING)) {
        opened = toplevel = true;
    }
    // Ended near the bottom under the same flag. There is no return in between, and a new one
    // would leave the context open.
    if (opened) eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, 1024, 0, p);
    // This pointer doubles as the mark that construction got this far: jpatcher_free takes a null
    // list to mean that nothing below was built.
    x->boxes = new box_list;
    x->lines = new cord_list;
    x->views = new std::vector<object *>;
    x->nametable = hashtab_new(kNameSlots);
    x->nameslots = kNameSlots;
    // The boxes are freed through x->boxes, so the table must not own the values it holds.
    hashtab_flags(x->nametable, OWNFLAG_KEEP);
    x->idcache = new flat_map<symbol *, t_jbox *>;
    // Box redraws asked for on any thread are taken together on the main thread.
    x->redraw_request = sysqelem_new(p, as_method(jpatcher_redrawqfn), 0, 0);
    x->controller = static_cast<object *>(object_new(s.nobox, s.jpatchercontroller, p, 0, 0, 0, 0, 0, 0, 0));
    jpatcher_initdefaults(p);
    x->classnamespace = s.box;
    if (osc_allowed(p, d))
        osc_init(p, d);
    else
        jpatcher_disableOSC(p);
    if (toplevel) patcherutils_addtoplevelpatcher(p);
    jpatcher_initstyle(p);
    // Made before the class namespace is known, since the dictionary may still change it. For any
    // namespace other than box it is freed again below.
    object *knobwire = static_cast<object *>(object_new(s.nobox, s.knobwire, p, 0, 0, 0, 0, 0, 0, 0));
    char visible = 0, locked = 1, presentation = 0;
    if (d) {
        jpatcher_fromdictionary(p, d);
        t_atom_long v = 0;
        dictionary_getdeflong(d, gensym("visible"), &v, 0);
        visible = v ? 1 : 0;
        dictionary_getdeflong(d, s.locked, &v, 1);
        locked = v ? 1 : 0;
        // Read after jpatcher_fromdictionary, so that a value loaded from the document counts
        // rather than the default.
        presentation = x->openinpresentation;
    } else if (argc > 0) {
        // Starts from the default rectangle and replaces only the slots that hold numbers. With
        // 640 by 480 as default, the arguments 100 200 give 100, 200, 640, 480, and a symbol in a
        // slot leaves that slot alone.
        double r[4] = {x->defrect.x, x->defrect.y, x->defrect.width, x->defrect.height};
        for (long i = 0; i < 4 && i < argc; ++i)
            if (atom_gettype(argv + i) == ATOM_LONG || atom_gettype(argv + i) == ATOM_FLOAT) r[i] = atom_getfloat(argv + i);
        x->defrect = t_rect{r[0], r[1], r[2], r[3]};
        if (argc > 4) locked = atom_getlong(argv + 4) ? 1 : 0;
        if (argc > 5) visible = atom_getlong(argv + 5) ? 1 : 0;
        x->importing = 1;
        x->legacyform = 1;
        if (!x->creation_parent) x->vol = path_getdefault();
    }
    if (x->classnamespace != s.box && knobwire) {
        object_free(knobwire);
        knobwire = nullptr;
    }
    if (knobwire) object_obex_store(p, s.knobwire, knobwire);
    // The lock state goes through the setter, so a runtime target stays locked whatever the
    // document or arguments said.
    jpatcher_set_locked(x, locked);
    jpatcher_set_presentation(x, presentation);
    // A document saved on a larger or a second display opens where it can
    // be reached.
    if (visible && !g_dontshowsubpatchers && !gensym("inhibit_subpatcher_vis")->binding) {
        eventcontext_begin(EVENTCONTEXT_CLASS_UNKNOWN, 0, 0, p);
        jpatcher_vis_imp(p, 1);
        eventcontext_end();
    }
    // A patcher with legacyform clear is complete here, so the outer "#P" and "#B" bindings are
    // put back and its loadbang is queued. A legacy one keeps itself bound to "#P" and keeps its
    // creation parent and importing flag.
    if (!x->legacyform) {
        s.pound_P->binding = x->creation_parent;
        s.pound_B->binding = x->creation_box;
        x->creation_parent = x->creation_box = nullptr;
        x->importing = 0;
        x->legacyfont.number = kNoLegacyFont;
        loadbang_queueobject(p);
        g_lastmade.store(p);
    }
    // A top-level patcher keeps the snapshots of its parameters.
    if (parentless)
        if (auto init = qor::kernel::bound_function<void (*)(object *, t_dictionary *)>("jpatcher_init_snapshotlist"))
            init(p, d);
    // Attached to itself, the patcher gets its own attribute changes through its notify method.
    object_attach_byptr(p, p);
    // A top-level patcher follows the application's OSC settings.
    if (toplevel)
        if (object *app = application_receiver()) x->followsapplication = object_attach_byptr(p, app) == 0 ? 1 : 0;
    // Changed object defaults reach the boxes through their patcher.
    if (auto *defs = static_cast<object *>(gensym("defs")->binding)) object_attach_byptr(p, defs);
    if (opened) eventcontext_end();
    // Whether a name is announced was decided for the names set while the
    // patcher was being made; names set from now on decide anew.
    x->constructing = 0;
    x->controlflags = 0;
    debug_report_counts("jpatcher_instances", g_instances.fetch_add(1) + 1, "jpatcher_bytecount", g_bytecount,
                        static_cast<t_atom_long>(sysmem_ptrsize(p)));
    if (!x->creation_parent) s.nextobexprototype->binding = nextprototype;
    return p;
}

// Takes the patcher apart in stages: outside connections first, then notices while the contents
// still exist, then lines, boxes, tables and the remaining owned objects. Much of the order is
// needed, because freeing one part can call back into the patcher.
static void jpatcher_free(object *p) {
    t_jpatcher *x = as_patcher(p);
    const patcher_symbols &s = psyms();
    live_remove(p);
    style_clearrename(p);
    if (auto *defs = static_cast<object *>(gensym("defs")->binding)) object_detach_byptr(p, defs);
    if (object *app = x->followsapplication ? application_receiver() : nullptr) object_detach_byptr(p, app);
    // Stopped first: no datagram may reach the parameter information object
    // once the patcher starts to go.
    osc_stop(p);
    // Everything below dereferences what the constructor allocates from this list onward, so an
    // unfinished patcher must leave here. Its OSC state is still freed.
    if (!x->boxes) {  // never finished construction
        osc_free(p);
        return;
    }
    interface_jpatcher_workspace_remove(p);
    if (auto release = qor::kernel::bound_function<void (*)(object *)>("jpatcher_free_snapshotlist")) release(p);
    // Sent while the boxes and lines are all still there, and before freeing is raised.
    jpatcher_freebang(p);
    loadbang_deleteobject(p);
    x->freeing = 1;
    if (void *request = x->redraw_request) {
        // Cleared before the request itself is freed, so code reached from that call does not find
        // a pointer to a dying object.
        x->redraw_request = nullptr;
        object_free(static_cast<object *>(request));
    }
    if (x->owner) object_method(x->owner, gensym("pclose"), p);
    jpatcher_patchernotify(p, s.free);
    free_detached_boxes_of(p);
    object *knobwire = nullptr;
    if (object_obex_lookup(p, s.knobwire, &knobwire) == 0 && knobwire) {
        object_obex_chuck(p, s.knobwire);
        object_free(knobwire);
    }
    delete x->views;
    // With the pointer null, views_of answers with an empty list while the boxes are being freed.
    x->views = nullptr;
    x->boxfreeing = 1;
    // Lines go before the boxes they join. They are copied out and the list is emptied first, so a
    // line that touches x->lines while being freed cannot disturb this loop.
    const std::vector<t_jpatchline *> lines = x->lines->to_vector();
    x->lines->clear();
    for (t_jpatchline *l : lines) object_free(l);
    // Takes the front box afresh on each pass and erases it before freeing it. The loop therefore
    // still works if freeing one box removes others from the list.
    while (!x->boxes->empty()) {
        t_jbox *b = x->boxes->front();
        x->boxes->erase(b);
        object_free(b);
    }
    // Chucked rather than freed in full, since the boxes the table named are already gone.
    hashtab_chuck(x->nametable);
    delete x->idcache;
    delete x->namehints;
    x->namehints = nullptr;
    x->nametable = nullptr;
    x->idcache = nullptr;
    x->boxfreeing = 0;
    if (x->controller) object_free(x->controller);
    // Only cleared when it still names this patcher; another patcher may have been bound since.
    if (s.pound_P->binding == p) s.pound_P->binding = nullptr;
    if (x->globalpatchername != s.empty && g_globalnames) hashtab_chuckkey(g_globalnames, x->globalpatchername);
    if (x->namechanges) object_free(x->namechanges);
    interface_jpatcher_cleardependencies(p);
    interface_jpatcher_cleardependencylist(p);
    // Takes off the same size that jpatcher_new added, so a patcher that is made and freed leaves
    // both counters where they were.
    debug_report_counts("jpatcher_instances", g_instances.fetch_sub(1) - 1, "jpatcher_bytecount", g_bytecount,
                        -static_cast<t_atom_long>(sysmem_ptrsize(p)));
    if (g_patcherids && x->patcherid) hashtab_chuckkey(g_patcherids, x->patcherid);
    patcherutils_removetoplevelpatcher(p);
    if (x->arguments) sysmem_freeptr(x->arguments);
    delete x->boxlisteners;
    x->boxlisteners = nullptr;
    if (x->filewatcher) object_free(reinterpret_cast<object *>(x->filewatcher));
    x->filewatcher = nullptr;
    delete x->newobjectlog;
    x->newobjectlog = nullptr;
    if (x->excerpts)
        for (t_dictionary *d : *x->excerpts) object_free(d);
    delete x->excerpts;
    x->excerpts = nullptr;
    if (x->snippetinfo) object_free(x->snippetinfo);
    x->snippetinfo = nullptr;
    // The collective setter holds what it is given.
    if (x->collective) qor::patcher::collective_release(x->collective);
    x->collective = nullptr;
    free_hit_cache(x);
    // Until here both lists were empty but valid, so the calls above could still reach them
    // through the patcher.
    delete x->boxes;
    delete x->lines;
    x->boxes = nullptr;
    x->lines = nullptr;
    osc_free(p);
    // Compared first, so that freeing an older patcher does not wipe out the record of a newer
    // one.
    if (g_lastmade.load() == p) g_lastmade.store(nullptr);
}

// Runs once: a second call returns at the class pointer. It registers the class and its messages,
// then makes the id and name tables that patchers use.
void jpatcher_initclass(void) {
    if (g_jpatcher_class) return;
    g_dontshowsubpatchers = (qor_target_flags_get() & 0x08) != 0;
    qorclass *c = class_new("jpatcher", as_method(jpatcher_new),
                            as_method(jpatcher_free), sizeof(t_jpatcher), nullptr, ARG_ATOMS, 0);
    c->flags |= 0x10000000L;
    class_obexoffset_set(c, offsetof(t_jpatcher, obex));
    g_jpatcher_class = c;
    jpatcher_addattributes(c);
    jpatcher_init_oscattrs(c);
    const bool runtime = runtime_target();
    for (const method_row &m : kMethods) {
        const std::string name = m.name;
        // These two messages do not exist at all on a runtime target, instead of answering through
        // the stub.
        if (runtime && (name == "saveto" || name == "collectfiles")) continue;
        method fn = as_method(method_stub);
        if (name == "notify") fn = as_method(jpatcher_notify);
        if (name == "patchernotify") fn = as_method(jpatcher_patchernotify);
        if (name == "noedit") fn = as_method(jpatcher_noedit_message);
        if (name == "allowedit") fn = as_method(jpatcher_allowedit_message);
        // Each lookup gives null for a name it does not know, and a later match replaces an
        // earlier one. The fixed names after the lookups therefore win: "patcher" ends as
        // jpatcher_patcher_message whatever the lookups answered.
        if (method made = box_creation_method(m.name)) fn = made;
        if (method cord = cord_service_method(m.name)) fn = cord;
        if (method place = hierarchy_method(m.name)) fn = place;
        if (method edit = editing_method(m.name)) fn = edit;
        if (name == "patcher" || name == "p") fn = as_method(jpatcher_patcher_message);
        if (name == "fromdictionary") fn = as_method(jpatcher_fromdictionary);
        if (name == "pastefromdictionary") fn = as_method(jpatcher_pastefromdictionary);
        if (name == "getconnectedlines") fn = as_method(jpatcher_getconnectedlines);
        if (name == "offset" || name == "origin")
            class_addmethod(c, fn, m.name, ARG_LONG, ARG_LONG, 0);
        else
            class_addmethod(c, fn, m.name, m.type, 0);
    }
    jpatcher_addsavingmethods(c);
    // Boxes ask their patcher for the style values they do not set themselves.
    class_addmethod(c, as_method(jpatcher_style_attrlookup), "style_attrlookup", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatcher_style_getparent), "style_getparent", ARG_DIRECT, 0);
    run_class_registration_with_name(c, "jpatcher");
    class_register(psyms().nobox, c);
    g_patcherids = hashtab_new(497);
    hashtab_flags(g_patcherids, OWNFLAG_KEEP);
    hashtab_readonly(g_patcherids, 1);
    g_globalnames = hashtab_new(497);
    hashtab_flags(g_globalnames, OWNFLAG_KEEP);
    // Registered under a name, so the table can be found without access to this variable.
    object_register(psyms().nobox, gensym("__pattr_marker_tab"), g_globalnames);
    // A bare object with no constructor or free method. The one instance made below serves only as
    // something to attach to.
    qorclass *notifier = class_new("varname_notifier", nullptr, nullptr, sizeof(object), nullptr, 0);
    class_register(psyms().nobox, notifier);
    // Registered, so that listeners can attach to it by pointer.
    gensym("##varname_notifier##")->binding =
        object_register(psyms().nobox, gensym("##varname_notifier##"), object_alloc(notifier));
    // Left out on runtime targets, in line with the "collectfiles" message skipped above.
    if (!runtime) collector_initclass();
    classfactory_initclass();
}

symbol *jpatcher_get_patcherid(object *p) { return is_patcher(p) ? as_patcher(p)->patcherid : nullptr; }

// A null id, an unknown id or a table not yet made gives null. The result is a plain pointer that
// does not keep the patcher alive, and its entry goes when the patcher is freed.
object *jpatcher_frompatcherid(symbol *id) {
    object *p = nullptr;
    if (g_patcherids && id) hashtab_lookup(g_patcherids, id, &p);
    return p;
}

// 0 means the object is not a patcher, since the numbers handed out start at 1000.
t_atom_long jpatcher_get_dollarzero(object *p) { return is_patcher(p) ? as_patcher(p)->dollarzero : 0; }

}  // extern "C"
