// Headless stand-ins for what the patcher layer asks of the view, cord-view
// and editing subsystems, installed as the program installs them:
// - "patcherview" ("nobox", made with patcher [, owner]; it replaces the
//   program's class of that name): links itself into
//   its patcher, answers "getholder" (null or the test's holder),
//   "getsaverect", "rootpatcherview", "set_jgraphics" and "get_jgraphics"
//   (the drawing context it lends) and the attributes locked, presentation,
//   zoomfactor, rect, visible, viewownswindow and selectedboxes, and records
//   every "patchernotify", "boxnotify" and "linenotify" in order, with the
//   view messages "tinge", "fadetinge", "vis", "showtab" (answering what the
//   test set, -1 by default) and "inspector"; like the canvas's view it
//   answers "dirty" and "title" with its patcher's and tells its listeners
//   when the patcher's dirty state changes (a window over it shows the "*");
// - on request (fixed_textfield_metrics_scope), a "textfield" and the
//   text-field table with fixed metrics: every character is 7 wide, every
//   line 15 high, lines break at the width; otherwise boxes get the
//   program's own text field, measured with real fonts;
// - the "jpatchline" hook's "cancelanimations", which records the cord's free
//   (and passes it on to the program's);
// - the display rectangle and the default patcher size, set per test.
// The hooks are filed before the kernel starts (static initialisation); the
// classes are made by install_patcher_standins().
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "displaced_class.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_interfaces.hpp"

namespace qor::test {

// --- What the stand-ins record -------------------------------------------------------------------

struct view_note {
    std::string channel;   // "patchernotify", "boxnotify" or "linenotify"; "tinge", "fadetinge", "vis",
                           // "moveifoffdisplay", "showtab", "inspector"
    std::string selector;
    object *changed = nullptr;
    long boxes = 0;  // the boxes in the patcher when the note arrived
    long atoms = 0;           // how many atoms the message carried
    long serial = 0;          // counts notes of all views, from 1
    bool main_thread = true;  // arrived on the main thread
    std::string classname;    // of the changed object, read as a view would (not for "free")
    std::vector<object *> objects;  // "tinge": the objects; "inspector": the boxes
    object *data = nullptr;         // "tinge": the object in the per-box data atom
    std::vector<long> flags;        // "tinge": scroll, animate, keep
};

inline long &view_note_serial() {
    static long n = 0;
    return n;
}

inline view_note make_view_note(std::string channel, std::string selector, object *changed, long boxes) {
    view_note n;
    n.channel = std::move(channel);
    n.selector = std::move(selector);
    n.changed = changed;
    n.boxes = boxes;
    return n;
}

struct patcher_standin_record {
    object *holder = nullptr;           // what new views answer to "getholder"
    bool views_own_window = true;       // new views own their window
    t_rect saverect{1, 2, 3, 4};        // what views answer to "getsaverect"
    bool display_known = true;
    t_rect display{0, 0, 1280, 800};
    char default_patcher_size = 0;
    std::vector<std::string> events;    // "patcher free", "cord free", "pass <n> free" in order
    long passes_made = 0;
    std::vector<object *> views;        // made, alive
};

inline patcher_standin_record &patcher_standins() {
    static patcher_standin_record r;
    return r;
}

// --- The patcher view ----------------------------------------------------------------------------

struct standin_patcherview {
    object ob;
    object *patcher;
    object *owner;
    object *holder;
    char locked, presentation, visible, viewownswindow;
    char listwindow;  // listed in the Window menu
    char orphan;  // its patcher is being freed
    double zoomfactor;
    double rect[4];
    std::vector<view_note> *notes;
    std::vector<object *> *selected;  // "selectedboxes"
    long showtab_answer;              // what "showtab" answers: 0 made the tab current, -1 not a tab
    t_jgraphics *jgraphics;           // the drawing context lent while something paints
};

namespace patcher_standin {

inline void *view_new(symbol *, long argc, atom *argv);

inline void view_free(standin_patcherview *v) {
    if (!v->orphan) jpatcher_unlinkview(v->patcher, &v->ob);
    delete v->notes;
    delete v->selected;
    std::erase(patcher_standins().views, &v->ob);
}

inline void view_getholder(standin_patcherview *v, object **out) {
    if (out) *out = v->holder;
}
inline void view_getsaverect(standin_patcherview *, t_rect *out) {
    if (out) *out = patcher_standins().saverect;
}
inline object *view_rootpatcherview(standin_patcherview *v) { return &v->ob; }
inline void view_set_jgraphics(standin_patcherview *v, t_jgraphics *g) { v->jgraphics = g; }
inline t_jgraphics *view_get_jgraphics(standin_patcherview *v) { return v->jgraphics; }

inline void view_note_typed(standin_patcherview *v, symbol *channel, long argc, atom *argv) {
    if (argc < 2) return;
    // A patcher being freed no longer holds its views.
    if (channel == gensym("patchernotify") && atom_getsym(argv) == gensym("free") && atom_getobj(argv + 1) == v->patcher) {
        v->orphan = 1;
        patcher_standins().events.push_back("patcher free");
    }
    // A window over the view reads the patcher's dirty state through it.
    if (channel == gensym("patchernotify") && atom_getsym(argv) == gensym("dirty") && atom_getobj(argv + 1) == v->patcher)
        object_attr_touch(&v->ob, gensym("dirty"));
    view_note note = make_view_note(channel->name, atom_getsym(argv)->name, atom_getobj(argv + 1), jpatcher_get_count(v->patcher));
    note.atoms = argc;
    note.serial = ++view_note_serial();
    note.main_thread = systhread_ismainthread() != 0;
    if (note.selector != "free" && note.changed) note.classname = object_classname(note.changed)->name;
    v->notes->push_back(note);
}
// "tinge" (direct): count, atoms of objects, per-box data (an atom holding
// an object, or null), scroll, animate and keep; answers the view itself as
// the tinge. "fadetinge" with the tinge a "tinge" gave back.
inline object *view_tinge(standin_patcherview *v, long count, atom *objects, atom *data, long scroll, long animate,
                          long keep) {
    view_note note = make_view_note("tinge", "", nullptr, count);
    for (long i = 0; objects && i < count; ++i) note.objects.push_back(atom_getobj(objects + i));
    note.data = data ? atom_getobj(data) : nullptr;
    note.flags = {scroll, animate, keep};
    v->notes->push_back(note);
    return &v->ob;
}
inline void view_fadetinge(standin_patcherview *v, object *tinge) {
    v->notes->push_back(make_view_note("fadetinge", "", tinge, 0));
}
inline void view_patchernotify(standin_patcherview *v, symbol *s, long argc, atom *argv) { view_note_typed(v, s, argc, argv); }
inline void view_vis(standin_patcherview *v) { v->notes->push_back(make_view_note("vis", "", nullptr, 0)); }
inline void view_moveifoffdisplay(standin_patcherview *v) {
    v->notes->push_back(make_view_note("moveifoffdisplay", "", nullptr, 0));
}
inline long view_showtab(standin_patcherview *v) {
    v->notes->push_back(make_view_note("showtab", "", nullptr, 0));
    return v->showtab_answer;
}
// "inspector" with atoms of boxes.
inline void view_inspector(standin_patcherview *v, symbol *, long argc, atom *argv) {
    view_note note = make_view_note("inspector", "", nullptr, argc);
    for (long i = 0; i < argc; ++i) note.objects.push_back(atom_getobj(argv + i));
    v->notes->push_back(note);
}
inline t_qor_err view_selected_get(standin_patcherview *v, object *, long *ac, atom **av) {
    const long n = static_cast<long>(v->selected->size());
    if (n == 0) {
        *ac = 0;
        return 0;
    }
    char alloc = 0;
    if (atom_alloc_array(n, ac, av, &alloc)) return -1;
    for (long i = 0; i < n; ++i) atom_setobj(*av + i, (*v->selected)[static_cast<size_t>(i)]);
    return 0;
}
inline t_qor_err view_selected_set(standin_patcherview *v, object *, long ac, atom *av) {
    v->selected->clear();
    for (long i = 0; i < ac; ++i) v->selected->push_back(atom_getobj(av + i));
    return 0;
}

// "dirty" and "title" are the patcher's.
inline t_qor_err view_dirty_get(standin_patcherview *v, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    atom_setlong(*av, object_attr_getchar(v->patcher, gensym("dirty")));
    return 0;
}
inline t_qor_err view_dirty_set(standin_patcherview *v, object *, long ac, atom *av) {
    if (ac > 0) object_attr_setchar(v->patcher, gensym("dirty"), static_cast<char>(atom_getlong(av)));
    return 0;
}
inline t_qor_err view_title_get(standin_patcherview *v, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    atom_setsym(*av, object_attr_getsym(v->patcher, gensym("title")));
    return 0;
}

inline qorclass *view_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("patcherview", as_method(view_new), as_method(view_free), sizeof(standin_patcherview),
                                nullptr, ARG_ATOMS, 0);
        class_addattr(k, attr_offset_new("locked", gensym("char"), 0, nullptr, nullptr, offsetof(standin_patcherview, locked)));
        class_addattr(k, attr_offset_new("presentation", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(standin_patcherview, presentation)));
        class_addattr(k, attr_offset_new("zoomfactor", gensym("float64"), 0, nullptr, nullptr,
                                         offsetof(standin_patcherview, zoomfactor)));
        class_addattr(k, attr_offset_array_new("rect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(standin_patcherview, rect)));
        class_addattr(k, attr_offset_new("visible", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(standin_patcherview, visible)));
        class_addattr(k, attr_offset_new("viewownswindow", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(standin_patcherview, viewownswindow)));
        class_addattr(k, attr_offset_new("listwindow", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(standin_patcherview, listwindow)));
        class_addattr(k, attribute_new("dirty", gensym("char"), 0, as_method(view_dirty_get), as_method(view_dirty_set)));
        class_addattr(k, attribute_new("title", gensym("symbol"), 0, as_method(view_title_get), nullptr));
        class_addmethod(k, as_method(view_getholder), "getholder", ARG_DIRECT, 0);
        class_addmethod(k, as_method(view_getsaverect), "getsaverect", ARG_DIRECT, 0);
        class_addmethod(k, as_method(view_rootpatcherview), "rootpatcherview", ARG_DIRECT, 0);
        class_addmethod(k, as_method(view_set_jgraphics), "set_jgraphics", ARG_DIRECT, 0);
        class_addmethod(k, as_method(view_get_jgraphics), "get_jgraphics", ARG_DIRECT, 0);
        class_addmethod(k, as_method(view_patchernotify), "patchernotify", ARG_ATOMS, 0);
        class_addmethod(k, as_method(view_patchernotify), "boxnotify", ARG_ATOMS, 0);
        class_addmethod(k, as_method(view_patchernotify), "linenotify", ARG_ATOMS, 0);
        class_addattr(k, attribute_new("selectedboxes", gensym("object"), 0, as_method(view_selected_get),
                                       as_method(view_selected_set)));
        class_addmethod(k, as_method(view_tinge), "tinge", ARG_DIRECT, 0);
        class_addmethod(k, as_method(view_vis), "vis", ARG_DIRECT, 0);
        class_addmethod(k, as_method(view_moveifoffdisplay), "moveifoffdisplay", ARG_DIRECT, 0);
        class_addmethod(k, as_method(view_showtab), "showtab", ARG_DIRECT, 0);
        class_addmethod(k, as_method(view_inspector), "inspector", ARG_ATOMS, 0);
        class_addmethod(k, as_method(view_fadetinge), "fadetinge", ARG_DIRECT, 0);
        // The program's start-up registered its own "patcherview": the
        // stand-in takes the name, and a test that would make the program's
        // views instead stops here.
        displace_class("nobox", "patcherview");
        class_register(gensym("nobox"), k);
        if (class_findbyname(gensym("nobox"), gensym("patcherview"), nullptr) != k) {
            std::fprintf(stderr, "patcher_standins: the program's \"patcherview\" is still the one found\n");
            std::abort();
        }
        return k;
    }();
    return c;
}

inline void *view_new(symbol *, long argc, atom *argv) {
    if (argc < 1 || atom_gettype(argv) != ATOM_OBJ) return nullptr;
    auto *v = static_cast<standin_patcherview *>(object_alloc(view_class()));
    v->patcher = atom_getobj(argv);
    v->owner = argc > 1 && atom_gettype(argv + 1) == ATOM_OBJ ? atom_getobj(argv + 1) : nullptr;
    v->holder = patcher_standins().holder;
    v->locked = 1;
    v->presentation = 0;
    v->visible = 1;
    v->listwindow = 1;
    v->viewownswindow = patcher_standins().views_own_window ? 1 : 0;
    v->zoomfactor = 1.0;
    const double r[4] = {100, 50, 640, 480};
    std::memcpy(v->rect, r, sizeof r);
    v->orphan = 0;
    v->notes = new std::vector<view_note>;
    v->selected = new std::vector<object *>;
    v->showtab_answer = -1;
    v->jgraphics = nullptr;
    jpatcher_linkview(v->patcher, &v->ob);
    patcher_standins().views.push_back(&v->ob);
    return v;
}

// --- The text field ------------------------------------------------------------------------------

struct standin_textfield {
    object ob;
    object *box;
    std::string *text;
    char ready;
    double margins[4];  // left, top, right, bottom
};

inline void textfield_free(standin_textfield *t) { delete t->text; }
inline const char *textfield_getptr(standin_textfield *t) { return t->text->c_str(); }

inline void *textfield_new(symbol *, long argc, atom *argv);

inline qorclass *textfield_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("textfield", as_method(textfield_new), as_method(textfield_free),
                                sizeof(standin_textfield), nullptr, ARG_ATOMS, 0);
        class_addattr(k, attr_offset_new("ready", gensym("char"), 0, nullptr, nullptr, offsetof(standin_textfield, ready)));
        class_addattr(k, attr_offset_array_new("textmargins", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(standin_textfield, margins)));
        class_addmethod(k, as_method(textfield_getptr), "getptr", ARG_DIRECT, 0);
        return k;
    }();
    return c;
}

// Made as the box makes its text field: with the box as the first argument.
inline void *textfield_new(symbol *box, long, atom *) {
    auto *t = static_cast<standin_textfield *>(object_alloc(textfield_class()));
    t->box = reinterpret_cast<object *>(box);
    t->text = new std::string;
    t->ready = 0;
    t->margins[0] = t->margins[2] = 4;
    t->margins[1] = t->margins[3] = 3;
    return t;
}

// Every character 7 wide, every line 15 high; lines break at the width.
struct fixed_textfield_metrics final : interface_textfield {
    long textfield_settext(object *tf, const char *text) override {
        if (!tf || object_class(tf) != textfield_class()) return -1;
        *reinterpret_cast<standin_textfield *>(tf)->text = text ? text : "";
        return 0;
    }
    long textfield_getlayoutinfo(object *tf, long, double *width, double *height, long *numlines, double *minwidth,
                                 double *minheight) override {
        if (!tf || object_class(tf) != textfield_class()) return -1;
        const double chars = static_cast<double>(reinterpret_cast<standin_textfield *>(tf)->text->size());
        const double perline = std::max(1.0, std::floor((width && *width > 0 ? *width : 7.0) / 7.0));
        const long lines = std::max(1L, static_cast<long>(std::ceil(chars / perline)));
        if (numlines) *numlines = lines;
        if (minwidth) *minwidth = 7.0;
        if (minheight) *minheight = 15.0;
        if (height) *height = 15.0 * static_cast<double>(lines);
        return 0;
    }
    long textfield_sizeboxtofittext(object *, symbol *, double, double) override { return 0; }
};

inline fixed_textfield_metrics &textfield_table() {
    static fixed_textfield_metrics t;
    return t;
}

// --- The cord view's "jpatchline" hook ----------------------------------------------------------

// "cancelanimations", which a cord is sent as it goes, records "cord free"
// and then does what the program's does.
inline method &program_cancelanimations() {
    static method m = nullptr;
    return m;
}
inline void cord_cancelanimations(t_jpatchline *l) {
    patcher_standins().events.push_back("cord free");
    if (method m = program_cancelanimations()) m(l);
}

inline void jpatchline_hook(qorclass *c) {
    const method found = class_method(c, gensym("cancelanimations"));
    if (found != as_method(cord_cancelanimations)) program_cancelanimations() = found;
    class_addmethod(c, as_method(cord_cancelanimations), "cancelanimations", ARG_DIRECT, 0);
}

// --- The display and the default patcher size --------------------------------------------------------

inline long display_rect(long, long, t_rect *r) {
    if (!patcher_standins().display_known) return -1;
    *r = patcher_standins().display;
    return 0;
}

inline bool file_hooks() {
    register_class_registration_hook("jpatchline", jpatchline_hook);
    return true;
}

inline const bool hooks_filed = file_hooks();

}  // namespace patcher_standin

// Sets the display the desktop layer reports (or none) and the "Default Patcher Size".
inline void set_display(bool known, double width = 0, double height = 0) {
    patcher_standins().display_known = known;
    patcher_standins().display = t_rect{0, 0, width, height};
    gensym("jmonitor_getdisplayrect")->binding =
        known ? reinterpret_cast<void *>(&patcher_standin::display_rect) : nullptr;
}
inline void set_default_patcher_size(char size) {
    patcher_standins().default_patcher_size = size;
    gensym("__defaultpatchersize__")->binding = &patcher_standins().default_patcher_size;
}


// Frees the views whose patcher was freed, as the window layer closes the
// window of a patcher that goes; a test that frees its views itself needs
// none of this.
inline void close_orphan_views() {
    std::vector<object *> orphans;
    for (object *v : patcher_standins().views)
        if (reinterpret_cast<standin_patcherview *>(v)->orphan) orphans.push_back(v);
    for (object *v : orphans) object_free(v);
}

inline std::vector<view_note> &notes_of(object *view) {
    return *reinterpret_cast<standin_patcherview *>(view)->notes;
}

inline standin_patcherview *standin_view(object *view) { return reinterpret_cast<standin_patcherview *>(view); }

// --- Objects to put in boxes, and making patchers, views, boxes and cords ---------------------------

// "pt.pass": two inlets (the object and an "in1" proxy) and two outlets;
// records what reaches it and sends "emit n" out of its left outlet.
struct pass_object {
    object ob;
    void *out[2];
    std::vector<std::string> *got;
    long serial;  // counts from 1 in the order made
};

inline void pass_int(pass_object *x, t_atom_long n) { x->got->push_back("int " + std::to_string(n)); }
inline void pass_in1(pass_object *x, t_atom_long n) { x->got->push_back("in1 " + std::to_string(n)); }
inline void pass_emit(pass_object *x, t_atom_long n) { outlet_int(x->out[0], n); }
inline void pass_free(pass_object *x) {
    patcher_standins().events.push_back("pass " + std::to_string(x->serial) + " free");
    delete x->got;
}
inline void *pass_new(symbol *, long, atom *);

inline qorclass *pass_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.pass", as_method(pass_new), as_method(pass_free), sizeof(pass_object), nullptr,
                                ARG_ATOMS, 0);
        class_addmethod(k, as_method(pass_int), "int", ARG_LONG, 0);
        class_addmethod(k, as_method(pass_in1), "in1", ARG_LONG, 0);
        class_addmethod(k, as_method(pass_emit), "emit", ARG_LONG, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

inline void *pass_new(symbol *, long, atom *) {
    auto *x = static_cast<pass_object *>(object_alloc(pass_class()));
    intin(x, 1);
    x->out[1] = outlet_new(x, nullptr);
    x->out[0] = outlet_new(x, nullptr);
    x->got = new std::vector<std::string>;
    x->serial = ++patcher_standins().passes_made;
    return x;
}

inline std::vector<std::string> &got_by(t_jbox *b) { return *reinterpret_cast<pass_object *>(b->b_firstin)->got; }

inline object *make_patcher(std::vector<atom> args = {}) {
    return static_cast<object *>(
        object_new_typed(gensym("nobox"), gensym("jpatcher"), static_cast<long>(args.size()), args.data()));
}

inline object *make_view(object *patcher) {
    atom a;
    atom_setobj(&a, patcher);
    return static_cast<object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a));
}

// A box that is its own object (as an interface box is), of class c made
// with the creation flags, from the box dictionary among the arguments;
// null when the box refused it.
inline t_jbox *self_box_new(qorclass *c, long flags, long argc, atom *argv) {
    auto *b = static_cast<t_jbox *>(object_alloc(c));
    if (jbox_new(b, flags, argc, argv) != 0) {
        object_free(b);
        return nullptr;
    }
    b->b_firstin = &b->b_ob;
    jbox_ready(b);
    return b;
}

// A box of the class from a box dictionary (JSON text, "#P" added); null when refused.
inline t_jbox *make_box_from_json(object *patcher, const char *classname, const std::string &json) {
    t_dictionary *d = dictionary_fromjson(json.c_str());
    if (!d) return nullptr;
    if (patcher) dictionary_appendobject_flags(d, gensym("#P"), patcher, DICTIONARY_FLAG_REFERENCE);
    atom a;
    atom_setobj(&a, d);
    auto *b = static_cast<t_jbox *>(object_new_typed(gensym("box"), gensym(classname), 1, &a));
    object_free(d);
    return b;
}

// An object box of the text at (x, y).
inline t_jbox *make_newobj(object *patcher, const std::string &text, double x = 0, double y = 0) {
    return make_box_from_json(patcher, "newobj",
                              "{\"qorclass\": \"newobj\", \"text\": \"" + text + "\", \"patching_rect\": [" +
                                  std::to_string(x) + ", " + std::to_string(y) + ", 60., 22.]}");
}

// A cord made from atoms: source box, outlet, destination box, inlet.
inline t_jpatchline *connect(object *patcher, t_jbox *from, long outlet, t_jbox *to, long inlet) {
    atom a[5];
    atom_setobj(a, patcher);
    atom_setobj(a + 1, from);
    atom_setlong(a + 2, outlet);
    atom_setobj(a + 3, to);
    atom_setlong(a + 4, inlet);
    return static_cast<t_jpatchline *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 5, a));
}


inline void install_patcher_standins() {
    (void)patcher_standin::hooks_filed;
    patcher_standin::view_class();
    pass_class();
    set_display(true, 1280, 800);
    set_default_patcher_size(0);
}

// For a test that needs text of known size: while it lives, boxes made get
// the fixed-metrics text field in place of the program's (whose class stays
// alive, no longer found by name), and the core measures through it; after
// it, the program's class and the application's tables are back.
class fixed_textfield_metrics_scope {
public:
    fixed_textfield_metrics_scope() {
        program_ = class_findbyname(gensym("nobox"), gensym("textfield"), nullptr);
        qorclass *standin = patcher_standin::textfield_class();
        if (program_ != standin) {
            displace_class("nobox", "textfield");
            class_register(gensym("nobox"), standin);
        }
        set_textfield_interface(&patcher_standin::textfield_table());
    }
    ~fixed_textfield_metrics_scope() {
        displace_class("nobox", "textfield");
        if (t_hashtab *space = class_namespace_fromsym(gensym("nobox")); space && program_)
            hashtab_store(space, gensym("textfield"), reinterpret_cast<object *>(program_));
        register_qorcore_interface();
    }
    fixed_textfield_metrics_scope(const fixed_textfield_metrics_scope &) = delete;
    fixed_textfield_metrics_scope &operator=(const fixed_textfield_metrics_scope &) = delete;

private:
    qorclass *program_ = nullptr;
};

}  // namespace qor::test
