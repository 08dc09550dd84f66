// Patch cords made and found by the patcher: "connect", "fasten",
// "disconnect", "sendpatchline", "newpatchline", "lcolor" and the calls for
// code that make, find and walk cords.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel/messaging/symbol_by_text.h"
#include "patcher/model/patcher_records.h"

using namespace qor::patcher;

namespace {

// Makes, finds, colours, deletes and walks the patch cords of a patcher, on request from messages
// or code. Message handlers check their atoms, box_at turns them into boxes, and
// jpatcher_doconnectobj refuses a duplicate before new_cord has the cord built by its class. Saved
// cords skip that check and reach new_cord as a dictionary. The patcher's lastline carries the
// latest connection on to jpatcher_fasten and jpatcher_lcolor. cord_service_method hands out the
// handlers by name.
bool is_integer(const atom *a) { return atom_gettype(a) == ATOM_LONG; }

// A box named by a cord-message atom: a box object of the patcher, or an
// integer position in its box list (0 is the first).
t_jbox *box_at(object *p, const atom *a) {
    // An object atom counts as a box only if the patcher's own list contains it, so a stray object
    // or a box of another patcher gives null.
    if (!is_patcher(p)) return nullptr;
    auto &boxes = *as_patcher(p)->boxes;
    if (is_integer(a)) {
        const t_atom_long i = atom_getlong(a);
        return i >= 0 ? boxes.nth(static_cast<size_t>(i)) : nullptr;
    }
    if (atom_gettype(a) != ATOM_OBJ) return nullptr;
    auto *b = reinterpret_cast<t_jbox *>(atom_getobj(a));
    return boxes.contains(b) ? b : nullptr;
}

t_jpatchline *new_cord(long argc, atom *argv) {
    return static_cast<t_jpatchline *>(object_new_typed(psyms().nobox, psyms().jpatchline, argc, argv));
}

// The first cord (newest first) with the four ends of the atoms; the ends
// are found once, not once for each cord.
t_jpatchline *find_cord(object *p, long argc, atom *argv) {
    if (!is_patcher(p) || argc < 4 || !is_integer(argv + 1) || !is_integer(argv + 3)) return nullptr;
    t_jbox *b1 = box_at(p, argv), *b2 = box_at(p, argv + 2);
    if (!b1 || !b2) return nullptr;
    return jpatcher_getpatchline(p, b1, static_cast<long>(atom_getlong(argv + 1)), b2,
                                 static_cast<long>(atom_getlong(argv + 3)));
}

void hide(t_jpatchline *l) { object_attr_setlong(l, psyms().hidden, 1); }

}  // namespace

extern "C" {

long jpatchline_set_color(t_jpatchline *l, t_jrgba *c) {
    if (!l || !c) return -1;
    atom v[4];
    atom_setfloat(v, c->red);
    atom_setfloat(v + 1, c->green);
    atom_setfloat(v + 2, c->blue);
    atom_setfloat(v + 3, c->alpha);
    // Going through the attribute runs set_patchlinecolor, which also works out whether the cord
    // has a colour of its own and notifies the patcher.
    return object_attr_setvalueof(l, psyms().patchlinecolor, 4, v);
}

long jpatcher_findpatchline(t_jpatchline *l, t_jpatcher_lineends *e) {
    return l && e && l->box1 == e->box1 && l->outletnum == e->outlet && l->box2 == e->box2 && l->inletnum == e->inlet;
}

long jpatcher_findline(t_jpatchline *l, atom *av) {
    if (!l || !av || !is_integer(av + 1) || !is_integer(av + 3)) return 0;
    t_jpatcher_lineends e{box_at(l->patcher, av), static_cast<long>(atom_getlong(av + 1)), box_at(l->patcher, av + 2),
                          static_cast<long>(atom_getlong(av + 3))};
    return e.box1 && e.box2 && jpatcher_findpatchline(l, &e);
}

t_jpatchline *jpatcher_doconnectobj(object *p, t_jbox *box1, long outlet, t_jbox *box2, long inlet) {
    if (!is_patcher(p) || !box1 || !box2) return nullptr;
    // A second cord between the same outlet and inlet is refused with null, the same answer as for
    // a missing box.
    if (jpatcher_getpatchline(p, box1, outlet, box2, inlet)) return nullptr;
    atom a[5];
    atom_setobj(a, p);
    atom_setobj(a + 1, box1);
    atom_setlong(a + 2, outlet);
    atom_setobj(a + 3, box2);
    atom_setlong(a + 4, inlet);
    t_jpatchline *l = new_cord(5, a);
    // Written even when new_cord gave null, so after a failed creation jpatcher_lcolor finds no
    // older cord to colour.
    as_patcher(p)->lastline = l;
    return l;
}

long jpatcher_connectobj(object *p, t_jbox *box1, long outlet, t_jbox *box2, long inlet, long, long colorindex,
                         long hidden) {
    t_jpatchline *l = jpatcher_doconnectobj(p, box1, outlet, box2, inlet);
    if (!l) return -1;
    // Zero keeps the default colour. Index 5 picks entry 4; 18 and above end at entry 17, negative
    // ones at -1.
    if (colorindex != 0) {
        // Colour index k is palette entry k - 1 (entries numbered from 1).
        t_jrgba c{};
        set_jrgba_from_boxcolor_index(static_cast<short>(std::clamp(colorindex - 1, -1L, 17L)), &c);
        jpatchline_set_color(l, &c);
    }
    if (hidden) hide(l);
    return 0;
}

long jpatcher_connectobj_withlineformat(object *p, t_jbox *box1, long outlet, t_jbox *box2, long inlet,
                                        t_dictionary *format) {
    t_jpatchline *l = jpatcher_doconnectobj(p, box1, outlet, box2, inlet);
    if (!l) return -1;
    if (format) jpatchline_applyformatting(l, format);
    return 0;
}

long jpatcher_connect(object *p, symbol *, long argc, atom *argv) {
    if (!is_patcher(p)) return -1;
    // Four atoms, or a fifth that must be an integer; further ones are ignored. Boxes are only
    // checked for type here: one that is not in the patcher comes back null from box_at and fails
    // later without a post.
    const bool shaped = argc >= 4 && (is_integer(argv) || atom_gettype(argv) == ATOM_OBJ) &&
                        (is_integer(argv + 2) || atom_gettype(argv + 2) == ATOM_OBJ) && is_integer(argv + 1) &&
                        is_integer(argv + 3) && (argc == 4 || is_integer(argv + 4));
    if (!shaped) {
        post("patcher: connect: invalid arguments");
        return -1;
    }
    t_jbox *b1 = box_at(p, argv), *b2 = box_at(p, argv + 2);
    const long outlet = static_cast<long>(atom_getlong(argv + 1)), inlet = static_cast<long>(atom_getlong(argv + 3));
    if (argc == 4) {
        t_jpatchline *l = jpatcher_doconnectobj(p, b1, outlet, b2, inlet);
        if (!l) return -1;
        if (as_patcher(p)->hiddenmessage) hide(l);
        return 0;
    }
    const t_atom_long color = atom_getlong(argv + 4);
    // The fifth atom does two jobs: zero and up is a colour index, below zero asks for a hidden
    // cord. So "connect 0 1 2 0 3" joins outlet 1 of the first box to inlet 0 of the third in
    // palette entry 2, and -1 in place of the 3 hides the cord.
    if (color >= 0) return jpatcher_connectobj(p, b1, outlet, b2, inlet, 0, static_cast<long>(color), 0);
    t_jpatchline *l = jpatcher_doconnectobj(p, b1, outlet, b2, inlet);
    if (!l) return -1;
    hide(l);
    return 0;
}

long jpatcher_disconnect(object *p, symbol *, long argc, atom *argv) {
    if (msg_debug_intraceloop()) return -1;
    t_jpatchline *l = find_cord(p, argc, argv);
    if (!l) return -1;
    // Freeing is all it takes: jpatchline_free unplugs the cord and takes it off the patcher's
    // list.
    object_free(l);
    return 0;
}

long jpatcher_sendpatchline(object *p, symbol *, long argc, atom *argv) {
    t_jpatchline *l = find_cord(p, argc, argv);
    if (!l) return -1;
    // The fifth atom names the message and its arguments start at the sixth. Without a symbol
    // there nothing is sent, yet the result is still 0.
    if (argc >= 5 && atom_gettype(argv + 4) == ATOM_SYM)
        typedmess(&l->ob, atom_getsym(argv + 4), static_cast<short>(argc - 5), argv + 5);
    return 0;
}

long jpatcher_fasten(object *p, symbol *s, long argc, atom *argv) {
    if (!is_patcher(p)) return -1;
    t_jpatcher *x = as_patcher(p);
    // Cleared first, so that the midpoints cannot land on a cord from an earlier connection.
    x->lastline = nullptr;
    // Only four atoms go on, or jpatcher_connect would take the first midpoint coordinate for a
    // colour.
    if (jpatcher_connect(p, s, std::min(argc, 4L), argv) != 0 || !x->lastline) return -1;
    // Midpoints come in pairs: an odd count leaves the last coordinate out.
    const long m = argc - 4 - ((argc & 1) ? 1 : 0);
    // With nine atoms m is 9 - 4 - 1 = 4, so atoms 4 to 7 make two points and the last is dropped.
    // No midpoints at all is still a success.
    if (m <= 0) return 0;
    std::vector<atom> points(static_cast<size_t>(m));
    for (long i = 0; i < m; ++i) atom_setfloat(&points[static_cast<size_t>(i)], static_cast<double>(atom_getlong(argv + 4 + i)));
    object_attr_setvalueof(x->lastline, psyms().midpoints, m, points.data());
    return 0;
}

void jpatcher_lcolor(object *p, long k) {
    if (!is_patcher(p) || !as_patcher(p)->lastline) return;
    t_jrgba c{};
    if (k == 1) {
        c = t_jrgba{0.6667, 0.6667, 0.6667, 1.0};
    } else if (k <= 0) {
        c = as_patcher(p)->default_plcolor;
        jpatcher_getdefaultcolor(object_class(p), S("default_plcolor"), &c);
    } else {
        // Capped before it is narrowed: 65538 cast to a short would wrap to 2 and pick another
        // entry.
        set_jrgba_from_boxcolor_index(static_cast<short>(std::min(k, 32767L)), &c);
    }
    jpatchline_set_color(as_patcher(p)->lastline, &c);
}

t_qor_err jpatcher_newpatchline(object *p, symbol *, long argc, atom *argv, atom *rv) {
    t_jpatchline *l = nullptr;
    object *cord = nullptr;
    t_dictionary *d = is_patcher(p) ? object_dictionaryarg(argc, argv) : nullptr;
    static symbol *const patchline = S("patchline");
    if (d && dictionary_getdictionary(d, patchline, &cord) == 0 && cord) {
        atom a[2];
        atom_setobj(a, p);
        atom_setobj(a + 1, cord);
        l = new_cord(2, a);
    }
    // The return value is 0 whether or not a cord was made; a caller that needs to know must look
    // for null in rv.
    if (rv) atom_setobj(rv, l);
    return 0;
}

long jpatcher_restorelines(object *p, long argc, atom *argv) {
    if (!is_patcher(p) || (argc > 0 && !argv)) return -1;
    for (long i = 0; i < argc; ++i) {
        atom rv;
        jpatcher_newpatchline(p, nullptr, 1, argv + i, &rv);
    }
    return 0;
}

void jpatcher_applytolines(object *p, t_jpatcher_linefn fn, void *a, void *b, void *c) {
    if (!is_patcher(p) || !fn) return;
    // A copy: the function may free the cord it is given.
    for (t_jpatchline *l : lines_of(p)) fn(l, a, b, c);
}

t_jpatchline *jpatcher_linefromobjects(object *p, object *src, object *dst, long outlet, long) {
    if (!is_patcher(p)) return nullptr;
    // Compares the objects inside the boxes and passes over cords with an open end. The inlet
    // argument is not used, so of two cords from one outlet to different inlets of the same
    // object, the first in the list is returned.
    for (t_jpatchline *l : *as_patcher(p)->lines)
        if (l->box1 && l->box2 && jbox_getobject(l->box1) == src && jbox_getobject(l->box2) == dst &&
            l->outletnum == outlet)
            return l;
    return nullptr;
}

long jpatcher_linestodictionaries(object *p, long argc, atom *argv, atom **out) {
    if (out) *out = nullptr;
    if (!is_patcher(p) || !argv || !out || argc <= 0) return -1;
    // One slot for each input atom, in the same order. An atom that names no cord leaves its slot
    // zeroed, so positions still match. The array and its dictionaries pass to the caller.
    auto *v = reinterpret_cast<atom *>(sysmem_newptrclear(static_cast<unsigned long>(argc) * sizeof(atom)));
    if (!v) return -1;
    for (long i = 0; i < argc; ++i) {
        if (atom_gettype(argv + i) != ATOM_OBJ) continue;
        object *o = jpatcher_objectformoniker(p, atom_getobj(argv + i));
        if (!o || object_classname(o) != psyms().jpatchline) continue;
        t_dictionary *line = dictionary_new();
        object_method(o, gensym("appendtodictionary"), line);
        t_dictionary *wrapper = dictionary_new();
        // This wrapper is the form jpatcher_newpatchline reads, so the result can be fed back to
        // make the cords again.
        dictionary_appenddictionary(wrapper, S("patchline"), reinterpret_cast<object *>(line));
        atom_setobj(v + i, wrapper);
    }
    *out = v;
    return 0;
}

}  // extern "C"

namespace qor::patcher {

method cord_service_method(const char *name) {
    struct row {
        const char *name;
        method fn;
    };
    // Functions with different signatures share one type here, so a caller must cast back to the
    // signature that goes with the name. Names must match exactly; an unknown one gives null.
    static const row rows[] = {
        {"connect", as_method(jpatcher_connect)},         {"disconnect", as_method(jpatcher_disconnect)},
        {"sendpatchline", as_method(jpatcher_sendpatchline)}, {"fasten", as_method(jpatcher_fasten)},
        {"lcolor", as_method(jpatcher_lcolor)},           {"newpatchline", as_method(jpatcher_newpatchline)},
        {"restorelines", as_method(jpatcher_restorelines)}, {"applytolines", as_method(jpatcher_applytolines)},
        {"linefromobjects", as_method(jpatcher_linefromobjects)},
    };
    for (const row &r : rows)
        if (std::strcmp(name, r.name) == 0) return r.fn;
    return nullptr;
}

}  // namespace qor::patcher
