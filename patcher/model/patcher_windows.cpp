// The patcher's windows and views: showing and closing them, requests
// forwarded to the first view, making views, errors the user must see, the
// name and title, the inspector's defaults for patchers, and the requests
// that run once the message asking for them is over (front, refresh,
// dispose), which a patcher freed first never runs.
#include <cstring>
#include <string>
#include <vector>

#include "kernel/messaging/symbol_by_text.h"
#include "patcher/model/patcher_walks.h"
#include "qor/qor_patchererrors.h"

using namespace qor::patcher;

namespace qor::patcher {
// Adds the window and view messages to the patcher class, through a hook filed while the program
// loads. Messages that show a patcher go through show(), which calls jpatcher_vis() inside an
// event context. The messages front, frontnocheck, refresh and dispose only queue a call, and the
// matching jpatcher_do function does the work later. The others act on the first view or on all
// views from views_of(), make a new view, set fields or attributes of the patcher, or report an
// error. Most check that p is a patcher and otherwise do nothing or answer null.
object *jpatcher_vis_imp(object *p, long check);
}

namespace {

t_jpatcher *patcher(object *p) { return is_patcher(p) ? as_patcher(p) : nullptr; }

object *first_view(object *p) {
    const std::vector<object *> views = views_of(p);
    return views.empty() ? nullptr : views.front();
}

// Shows the patcher inside an event context that it owns.
object *show(object *p, long check) {
    if (!is_patcher(p)) return nullptr;
    // Begin and end must stay paired, so no return may come between them.
    eventcontext_begin(EVENTCONTEXT_CLASS_UNKNOWN, 0, 0, p);
    object *v = jpatcher_vis(p, check);
    eventcontext_end();
    return v;
}

// Requests queued at low priority are owned by the patcher: the kernel
// drops them when the patcher is freed before they run.
void queue_low(object *p, void (*fn)(object *)) {
    if (is_patcher(p)) defer_low(p, as_method(fn), nullptr, 0, nullptr);
}

object *vis_message(object *p) { return show(p, 1); }

// An existing first view is given the new owner, even a null one. Without a view, one is made
// first, with the owner as second argument only when there is one. Either way show() then works
// from the patcher, so the new view's pointer is not needed here.
object *ownervis(object *p, object *owner) {
    if (!is_patcher(p)) return nullptr;
    if (object *v = first_view(p)) {
        object_attr_setobj(v, S("owner"), owner);
    } else {
        atom a[2];
        atom_setobj(a, p);
        atom_setobj(a + 1, owner);
        object_new_typed(psyms().nobox, psyms().patcherview, owner ? 2 : 1, a);
    }
    return show(p, 1);
}

void front(object *p) { queue_low(p, jpatcher_dofront); }
void frontnocheck(object *p) { queue_low(p, jpatcher_dofrontnocheck); }
object *doubleclick(object *p) { return show(p, 1); }

// For a patcher held in a box, the box decides what editing means if it has a method for it. A
// top-level patcher, or one whose box has no such method, is shown instead.
void *editobject(object *p) {
    t_jpatcher *x = patcher(p);
    if (!x) return nullptr;
    static symbol *const edit = S("editobject");
    if (x->box && zgetfn(x->box, edit)) return object_method(x->box, edit);
    return show(p, 1);
}

void *dblclickbox(object *p, symbol *name) {
    t_jbox *b = jpatcher_getnamedbox(p, name);
    object *o = b ? jbox_getobject(b) : nullptr;
    static symbol *const dblclick = S("dblclick");
    // A name that matches no box, a box without an object and an object without the method all end
    // in null.
    return o && zgetfn(o, dblclick) ? object_method(o, dblclick) : nullptr;
}

void wclose(object *p) {
    static symbol *const close = S("wclose");
    for (object *v : views_of(p)) object_method(v, close);
}

void refresh(object *p) { queue_low(p, jpatcher_dorefresh); }

// Does nothing when the patcher has no view. The arguments are passed on as pointer-sized values,
// which is why fullscreen() and topmost() cast their number.
void to_first_view(object *p, symbol *s, void *a, void *b) {
    if (object *v = first_view(p)) object_method(v, s, a, b);
}
void fullscreen(object *p, long on) { to_first_view(p, S("fullscreen"), p, reinterpret_cast<void *>(on)); }
void topmost(object *p, long on) { to_first_view(p, S("topmost"), p, reinterpret_cast<void *>(on)); }
void savewindow(object *p, void *a, void *b) { to_first_view(p, S("savewindow"), a, b); }

// A second "dispose" before the first has run asks for nothing more.
void dispose(object *p) {
    t_jpatcher *x = patcher(p);
    if (!x || x->disposing) return;
    x->disposing = 1;
    queue_low(p, jpatcher_dodispose);
}

// The second argument is left out altogether when with is null, so the view class sees one atom
// instead of an atom holding a null object.
object *makeview(object *p, object *with) {
    if (!is_patcher(p)) return nullptr;
    atom a[2];
    atom_setobj(a, p);
    atom_setobj(a + 1, with);
    return static_cast<object *>(object_new_typed(psyms().nobox, psyms().patcherview, with ? 2 : 1, a));
}

// Makes a new view on each call and looks none up. The second argument is a symbol here, where
// makeview() and ownervis() pass an object.
object *getboxview(object *p) {
    if (!is_patcher(p)) return nullptr;
    atom a[2];
    atom_setobj(a, p);
    atom_setsym(a + 1, psyms().empty);
    return static_cast<object *>(object_new_typed(psyms().nobox, psyms().patcherview, 2, a));
}

void *candisplayview(object *p) {
    t_jpatcher *x = patcher(p);
    const long can = x && x->box ? jbox_containsbpatcher(reinterpret_cast<t_jbox *>(x->box)) : 0;
    // The number travels in the pointer itself and must not be dereferenced. It is 0 for a patcher
    // that sits in no box.
    return reinterpret_cast<void *>(static_cast<intptr_t>(can));
}

// "view" [index] selector arguments...: to the view at the index, or to
// every view; without a selector, the number of views (or the index).
void *view(object *p, symbol *, long argc, atom *argv, atom *rv) {
    // With the arguments 1 zoom 50, index becomes 1 and argc drops from 3 to 2; the selector is
    // then zoom, sent to the second view with one argument. A negative number is consumed too but
    // counts as no index, so the message goes to every view.
    const std::vector<object *> views = views_of(p);
    long index = -1;
    if (argc > 0 && atom_gettype(argv) == ATOM_LONG) {
        index = static_cast<long>(atom_getlong(argv));
        ++argv;
        --argc;
    }
    if (argc < 1 || atom_gettype(argv) != ATOM_SYM) {
        // The index is given back unchecked: with three views, a lone 5 answers 5, and no argument
        // at all answers 3.
        const long answer = index >= 0 ? index : static_cast<long>(views.size());
        if (rv) atom_setlong(rv, answer);
        return reinterpret_cast<void *>(static_cast<intptr_t>(answer));
    }
    symbol *selector = atom_getsym(argv);
    if (index >= 0) {
        if (index >= static_cast<long>(views.size())) return nullptr;
        object_method_typed(views[static_cast<size_t>(index)], selector, argc - 1, argv + 1, rv);
        return nullptr;
    }
    // Several views cannot share one answer, so rv is left alone here. Only a message to a single
    // view fills it.
    for (object *v : views) object_method_typed(v, selector, argc - 1, argv + 1, nullptr);
    return nullptr;
}

object *getnthview(object *p, long index) {
    const std::vector<object *> views = views_of(p);
    return index >= 0 && index < static_cast<long>(views.size()) ? views[static_cast<size_t>(index)] : nullptr;
}

void setprogress(object *p, double value) {
    static symbol *const s = S("setprogress");
    // A double cannot be passed as a pointer-sized argument, so the method is called through its
    // real signature instead of object_method(). Any method stored under this name must take
    // exactly an object and a double.
    for (object *v : views_of(p))
        if (method m = zgetfn(v, s)) qor::kernel::fn_cast<void (*)(object *, double)>(m)(v, value);
}

void setprogresscolor(object *p, long argc, atom *argv) {
    static symbol *const s = S("setprogresscolor");
    for (object *v : views_of(p))
        if (zgetfn(v, s)) object_method(v, s, reinterpret_cast<void *>(argc), argv);
}

// Takes red, green, blue and alpha on a scale of 0 to 1. The colour is set through the attribute
// and not in a field, so the attribute's own handling of a change applies.
void set_locked_bgcolor(object *p, double r, double g, double b, double a) {
    atom c[4];
    atom_setfloat(c, r);
    atom_setfloat(c + 1, g);
    atom_setfloat(c + 2, b);
    atom_setfloat(c + 3, a);
    object_attr_setvalueof(p, S("locked_bgcolor"), 4, c);
}

void brgb(object *p, symbol *, long argc, atom *argv) {
    double v[3] = {0, 0, 0};
    // Whole numbers from 0 to 255 are scaled to 0 to 1: 255 128 0 becomes 1.0, about 0.502 and 0.
    // Missing components stay 0, and the colour is fully opaque.
    for (long i = 0; i < 3 && i < argc; ++i) v[i] = static_cast<double>(atom_getlong(argv + i)) / 255.0;
    set_locked_bgcolor(p, v[0], v[1], v[2], 1.0);
}

void brgba(object *p, symbol *, long argc, atom *argv) {
    // Values are taken as they come, without the division brgb() makes. Missing colours are 0 and
    // a missing alpha is 1, so a lone 0.5 gives 0.5, 0, 0, 1.
    double v[4] = {0, 0, 0, 1.0};
    for (long i = 0; i < 4 && i < argc; ++i) v[i] = atom_getfloat(argv + i);
    set_locked_bgcolor(p, v[0], v[1], v[2], v[3]);
}

void grabfocus(object *p, symbol *, long argc, atom *argv, atom *rv) {
    if (argc < 1) {
        // Only the call without arguments writes rv; when a box is asked for, rv stays as it was,
        // whether or not the box is found.
        if (rv) atom_setlong(rv, -1);
        return;
    }
    if (object *b = jpatcher_boxfromatom(p, argv)) jpatcher_boxnotify(p, reinterpret_cast<t_jbox *>(b), psyms().grabfocus);
}

void setname(object *p, symbol *name) {
    if (t_jpatcher *x = patcher(p); x && name) {
        x->name = name;
        // A new name is announced as a title change, the same notice settitle() sends, so
        // listeners need to handle only one.
        jpatcher_patchernotify(p, psyms().title);
    }
}
void settitle(object *p, symbol *title) {
    if (t_jpatcher *x = patcher(p); x && title) {
        x->title = title;
        jpatcher_patchernotify(p, psyms().title);
    }
}
symbol *getname(object *p) { return patcher(p) ? as_patcher(p)->name : nullptr; }

// The common end of the three error messages. An empty text shows nothing, which is also what
// happens when the only atom was used up as key or link.
void report(object *p, const std::string &text, const char *link, symbol *dontshowid) {
    if (text.empty() || !is_patcher(p)) return;
    jpatcher_error_obtrusive_owner_options(p, nullptr, text.c_str(), nullptr, 0, link, nullptr, dontshowid, 0);
}

void error(object *p, symbol *, long argc, atom *argv) { report(p, text_of_atoms(argc, argv), nullptr, nullptr); }

// The last atom is the key under which the user can hide the error, and the rest is the text:
// Missing file nofile shows "Missing file" with the key nofile. A last atom that is not a symbol
// is still left out of the text, and psyms().empty is the key.
void errorhideable(object *p, symbol *, long argc, atom *argv) {
    if (argc < 1) return;
    symbol *key = atom_gettype(argv + argc - 1) == ATOM_SYM ? atom_getsym(argv + argc - 1) : psyms().empty;
    report(p, text_of_atoms(argc - 1, argv), nullptr, key);
}

void errorwithlink(object *p, symbol *, long argc, atom *argv) {
    if (argc < 1) return;
    // Kept in a local string because report() receives a bare pointer into it, which must stay
    // valid during the call.
    const std::string link = text_of_atoms(1, argv + argc - 1);
    report(p, text_of_atoms(argc - 1, argv), link.c_str(), nullptr);
}

void reinitialize(object *p) {
    if (!is_patcher(p)) return;
    loadbang_patcher(p);
    object *top = jpatcher_gettoppatcher(p);
    static symbol *const gethub = S("gethub");
    // The load bang goes to p, but the hub is asked of the topmost patcher, so resetting it
    // reaches beyond p when p is a subpatcher.
    auto *hub = is_patcher(top) ? static_cast<object *>(object_method(top, gethub, nullptr)) : nullptr;
    // The answer comes back as an untyped pointer, so its magic is compared before it is used as
    // an object.
    if (hub && hub->magic == QOR_MAGIC) object_method(hub, S("backtodefault"));
}

void notifypreview(object *p, void *value) {
    // Only a patcher without a parent starts the walk. It descends into the subpatchers, so
    // starting again in each of them would notify the same objects more than once.
    if (!is_patcher(p) || jpatcher_getparentpatcher(p)) return;
    t_jpatcher_iterate r{jpatcher_notifypreview_fun, value, JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_SKIPEMPTY};
    jpatcher_iterate(p, &r);
}

void setcoll(object *p, object *collective) {
    if (!is_patcher(p) || !collective) return;
    atom a;
    atom_setobj(&a, collective);
    object_attr_setvalueof(p, S("collective"), 1, &a);
}

void frontcoll(object *p, object *collective, long flag) {
    if (!is_patcher(p)) return;
    // The collective is set before the window is shown, so it is already in place while the view
    // is made.
    setcoll(p, collective);
    static symbol *const window = S("window");
    if (flag && zgetfn(p, window)) {
        atom a[2];
        atom_setsym(a, S("flags"));
        atom_setsym(a + 1, S("noclose"));
        // Two messages share one array: first flags noclose, then exec alone. The array may be
        // refilled only after the first has been sent.
        object_method_typed(p, window, 2, a, nullptr);
        atom_setsym(a, S("exec"));
        object_method_typed(p, window, 1, a, nullptr);
    }
    show(p, 1);
    // Set on this patcher alone and directly in the field; noedit_tree() is the call that covers
    // subpatchers.
    as_patcher(p)->noedit = 1;
}

// --- The inspector's defaults for patchers ---------------------------------------------------------

void inspector_rect(object *, t_rect *r) {
    if (r) *r = t_rect{100, 100, 560, 500};
}
void inspector_color(object *, t_jrgba *c) {
    if (c) *c = t_jrgba{243.0 / 255.0, 237.0 / 255.0, 235.0 / 255.0, 1.0};
}
void inspector_title(object *p, char *out, long size) {
    if (!out || size <= 0) return;
    symbol *name = getname(p);
    // A long name is cut to fit and the text is still terminated. The name synth gives 15
    // characters, so a size of 16 holds it whole.
    std::snprintf(out, static_cast<size_t>(size), "%s inspector", name ? name->name : "");
}
void inspector_customize(object *, object *inspector) {
    if (inspector) object_attr_setlong(inspector, S("name_width"), 260);
}
// Answers with the names of the attributes that hold the font settings, not with their values.
// Each output may be null.
void inspector_fontattr(object *, symbol **name, symbol **size, symbol **face) {
    if (name) *name = S("default_fontname");
    if (size) *size = S("default_fontsize");
    if (face) *face = S("default_fontface");
}
// Gives the same symbol through out and as the return value, so a caller may pass null and use the
// result.
symbol *inspector_toolbarid(object *, symbol **out) {
    if (out) *out = S("patcherinspector");
    return S("patcherinspector");
}

// as_method() erases the signatures, so the compiler cannot check the kind given in each row. It
// must match the function by hand: those with ARG_ATOMS take a symbol, a count and atoms, while
// ARG_DIRECT passes the caller's arguments as they are, such as the double of setprogress().
void add_window_methods(qorclass *c) {
    add_methods(c, {
        {"vis", as_method(vis_message), ARG_DIRECT},
        {"ownervis", as_method(ownervis), ARG_DIRECT},
        {"front", as_method(front), ARG_NONE},
        {"frontnocheck", as_method(frontnocheck), ARG_NONE},
        {"mousedoubleclick", as_method(doubleclick), ARG_DIRECT},
        {"dblclick", as_method(doubleclick), ARG_DIRECT},
        {"editobject", as_method(editobject), ARG_DIRECT},
        {"dblclickbox", as_method(dblclickbox), ARG_SYM},
        {"wclose", as_method(wclose), ARG_NONE},
        {"refresh", as_method(refresh), ARG_NONE},
        {"fullscreen", as_method(fullscreen), ARG_LONG},
        {"topmost", as_method(topmost), ARG_LONG},
        {"savewindow", as_method(savewindow), ARG_DIRECT},
        {"dispose", as_method(dispose), ARG_NONE},
        {"makeview", as_method(makeview), ARG_DIRECT},
        {"getboxview", as_method(getboxview), ARG_DIRECT},
        {"candisplayview", as_method(candisplayview), ARG_DIRECT},
        {"view", as_method(view), ARG_ATOMS},
        {"getnthview", as_method(getnthview), ARG_DIRECT},
        {"setprogress", as_method(setprogress), ARG_DIRECT},
        {"setprogresscolor", as_method(setprogresscolor), ARG_DIRECT},
        {"brgb", as_method(brgb), ARG_ATOMS},
        {"brgba", as_method(brgba), ARG_ATOMS},
        {"grabfocus", as_method(grabfocus), ARG_ATOMS},
        {"setname", as_method(setname), ARG_DIRECT},
        {"settitle", as_method(settitle), ARG_DIRECT},
        {"getname", as_method(getname), ARG_DIRECT},
        {"error", as_method(error), ARG_ATOMS},
        {"errorhideable", as_method(errorhideable), ARG_ATOMS},
        {"errorwithlink", as_method(errorwithlink), ARG_ATOMS},
        {"reinitialize", as_method(reinitialize), ARG_NONE},
        {"notifypreview", as_method(notifypreview), ARG_DIRECT},
        {"frontcoll", as_method(frontcoll), ARG_DIRECT},
        {"setcoll", as_method(setcoll), ARG_DIRECT},
        {"inspector_rect", as_method(inspector_rect), ARG_DIRECT},
        {"inspector_color", as_method(inspector_color), ARG_DIRECT},
        {"inspector_title", as_method(inspector_title), ARG_DIRECT},
        {"inspector_customize", as_method(inspector_customize), ARG_DIRECT},
        {"inspector_fontattr", as_method(inspector_fontattr), ARG_DIRECT},
        {"inspector_toolbarid", as_method(inspector_toolbarid), ARG_DIRECT},
    });
}

// The constant exists for its initializer, which files the hook during static initialization,
// without a call from elsewhere.
const bool g_windows_filed = [] {
    register_class_registration_hook("jpatcher", add_window_methods);
    return true;
}();

}  // namespace

namespace qor::patcher {

std::string text_of_atoms(long argc, atom *argv) {
    if (argc <= 0 || !argv) return {};
    long size = 0;
    char *text = nullptr;
    // Starting from a size of 0 and a null pointer makes atom_gettext() allocate the text. It
    // belongs to this function, which copies it and then frees it.
    atom_gettext(argc, argv, &size, &text, 0);
    std::string out = text ? text : "";
    if (text) sysmem_freeptr(text);
    return out;
}

}  // namespace qor::patcher

extern "C" {

object *jpatcher_vis(object *p, long check) {
    if (!is_patcher(p)) return nullptr;
    return jpatcher_vis_imp(p, check);
}

void jpatcher_dofront(object *p) { show(p, 1); }
// Differs from jpatcher_dofront() only in the check value of 0, handed down to jpatcher_vis_imp().
void jpatcher_dofrontnocheck(object *p) { show(p, 0); }

// Runs from the queue after dispose(). By then the patcher may already be on its way out, and the
// freeing test keeps it from being freed a second time. Only one of box and patcher is freed here,
// and x must not be used afterwards. A patcher without a box, or whose box is no longer live, is
// freed directly.
void jpatcher_dodispose(object *p) {
    t_jpatcher *x = patcher(p);
    if (!x || x->freeing) return;
    // The holding box takes the patcher with it.
    if (x->box && live_serial(x->box))
        object_free(x->box);
    else
        object_free(p);
}

}  // extern "C"
