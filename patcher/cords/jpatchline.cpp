// Patch cords: construction from atoms or a saved dictionary, plugging in,
// the midpoint trail, the saved form and freeing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/dictionary.h"
#include "kernel/messaging/inlet_outlet.h"
#include "patcher/model/patcher_records.h"

using namespace qor::patcher;
using qor::kernel::t_outlet;

namespace {

// Defines the patch cord object: how it is built, joined to its boxes, bent, saved and freed.
// jpatchline_new reads the two ends from atoms or a dictionary, has the cord plugged in, applies
// the saved attributes and only then links it into the patcher. jpatchline_plugin turns the stored
// outlet and inlet numbers into live pointers, and jpatchline_unplug drops them again. Midpoints
// live in one trail block; setting, adding, moving or removing one ends in
// jpatchline_notifychanged, which clears the drawn path and tells the patcher.
// jpatchline_initclass must run before the first cord is made.
qorclass *g_jpatchline_class = nullptr;

t_jpatchline *L(object *x) { return reinterpret_cast<t_jpatchline *>(x); }

// Points lie as x, y pairs in one array, so midpoint 3 is at slots 6 and 7. Neither accessor
// checks anything: the cord must have a trail and i must be below its capacity. It may equal the
// count, as when jpatchline_insertsegment shifts points up by one.
double &px(t_jpatchline *l, long i) { return l->trail->points[2 * i]; }
double &py(t_jpatchline *l, long i) { return l->trail->points[2 * i + 1]; }
long count(t_jpatchline *l) { return l->trail ? static_cast<long>(l->trail->count) : 0; }

t_jpatchline_trail *new_trail(long capacity) {
    // The struct's own size already covers the first double, so 2 * capacity - 1 more are added: a
    // capacity of 10 adds 19, for 20 in all. The block comes zeroed, which makes the count 0.
    const long bytes = static_cast<long>(sizeof(t_jpatchline_trail) + sizeof(double) * (2 * capacity - 1));
    auto *t = reinterpret_cast<t_jpatchline_trail *>(sysmem_newptrclear(bytes));
    if (t) t->capacity = capacity;
    return t;
}

// A box named by an object atom or a symbol. An object atom counts only when
// it is one of the patcher's boxes: a document's cord may hold any value
// there, a dictionary among them. A symbol goes through the paste rename
// map, then names a box id, then a scripting name.
t_jbox *box_from_atom(object *p, const atom *a) {
    if (atom_gettype(a) == ATOM_OBJ) {
        auto *b = reinterpret_cast<t_jbox *>(atom_getobj(a));
        return is_patcher(p) && as_patcher(p)->boxes && as_patcher(p)->boxes->contains(b) ? b : nullptr;
    }
    if (atom_gettype(a) != ATOM_SYM) return nullptr;
    symbol *s = jpatcher_getnamechange(p, atom_getsym(a));
    if (t_jbox *b = jpatcher_getboxfromid(p, s)) return b;
    return jpatcher_getnamedbox(p, s);
}

struct end_spec {
    bool present = false;
    t_jbox *box = nullptr;
    t_atom_long index = 0;
};

end_spec read_end(object *p, long ac, atom *av) {
    end_spec e;
    // Fewer than two atoms leave the end open, with a null box. jpatchline_new may pass a count of
    // zero or below: three atoms give argc - 3 = 0 for the destination, which makes a cord with a
    // source only.
    if (ac < 2) return e;
    e.present = true;
    e.box = box_from_atom(p, av);
    e.index = atom_getlong(av + 1);
    return e;
}

void notify(t_jpatchline *l, symbol *s) { jpatcher_linenotify(l->patcher, l, s); }

// The centre of outlet (which 1) or inlet (which 0) n of a box, in patching coordinates.
bool io_centre(t_jbox *b, long n, long which, double *x, double *y) {
    t_rect r{};
    // The placement rectangle is measured from the box's corner: with the box at x 100, r.x 10 and
    // a width of 8, the centre is at 114.
    if (jbox_ioplacement(b, nullptr, n, &r, nullptr, which) != 0) return false;
    *x = b->b_patching_rect.x + r.x + r.width * 0.5;
    *y = b->b_patching_rect.y + r.y + r.height * 0.5;
    return true;
}

// Places midpoint i against its snapping reference.
void snap(t_jpatchline *l, long i, double x, double y) {
    // Pulls a point into line with its neighbour: the previous midpoint or, for the first one, the
    // start point. When the source end is open, the first one uses the next midpoint or the end
    // point. A threshold of zero or below turns this off.
    if (l->straightthresh > 0) {
        double rx = 0, ry = 0;
        bool have = false;
        if (i > 0) {
            rx = px(l, i - 1);
            ry = py(l, i - 1);
            have = true;
        } else if (l->box1) {
            have = jpatchline_getstartpoint(l, &rx, &ry) == 0;
        } else if (count(l) >= 2) {
            rx = px(l, 1);
            ry = py(l, 1);
            have = true;
        } else {
            have = jpatchline_getendpoint(l, &rx, &ry) == 0;
        }
        if (have) {
            const double dx = std::fabs(rx - x), dy = std::fabs(ry - y);
            // The longer direction of the segment is kept and the shorter one flattened. With a
            // reference at 100, 50 and a threshold of 6, the point 140, 54 has dx 40 and dy 4, so
            // y becomes 50; 140, 57 stays. Equal distances count as vertical.
            if (dx > dy) {
                // The first midpoint of a cord with a source box is not levelled with its start
                // point; only its x can snap.
                if (dy <= l->straightthresh && !(i == 0 && l->box1)) y = ry;
            } else if (dx <= l->straightthresh) {
                x = rx;
            }
        }
    }
    px(l, i) = x;
    py(l, i) = y;
}

// --- Attributes ----------------------------------------------------------------------------------

t_qor_err get_point(t_jpatchline *l, bool start, long *ac, atom **av) {
    double p[2] = {0, 0};
    if (start)
        jpatchline_getstartpoint(l, p, p + 1);
    else
        jpatchline_getendpoint(l, p, p + 1);
    return attr_getdoubles(p, 2, ac, av);
}
t_qor_err get_startpoint(object *x, object *, long *ac, atom **av) { return get_point(L(x), true, ac, av); }
t_qor_err get_endpoint(object *x, object *, long *ac, atom **av) { return get_point(L(x), false, ac, av); }
t_qor_err get_nummidpoints(object *x, object *, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    atom_setlong(*av, count(L(x)));
    return 0;
}
// Every point of the trail, however many the cord has: undo, redo and the
// edits that carry a cord's bends over to another read them here, and a
// trail cut short would come back shorter.
t_qor_err get_midpoints(object *x, object *, long *ac, atom **av) {
    t_jpatchline *l = L(x);
    const long n = count(l) * 2;
    char alloc = 0;
    // At least one atom is asked for, so a cord without midpoints still gives back an array, with
    // its count then set to 0.
    if (atom_alloc_array(n > 0 ? n : 1, ac, av, &alloc) != 0) return -1;
    for (long i = 0; i < n; ++i) atom_setfloat(*av + i, l->trail->points[i]);
    *ac = n;
    return 0;
}
// Whether every coordinate of the pairs in a midpoint list is a finite number.
bool finite_pairs(long argc, atom *argv) {
    // Rounds down to whole pairs, as the setter does: of five atoms the first four are tested, and
    // the fifth is neither checked nor used.
    const long n = std::max(argc, 0L) / 2 * 2;
    for (long i = 0; i < n; ++i)
        if (!std::isfinite(atom_getfloat(argv + i))) return false;
    return true;
}
t_qor_err set_midpoints(object *x, object *, long ac, atom *av) {
    // The trail's setter keeps the cord's own for a point that is no finite
    // number (its only refusal of a cord); the user hears why.
    const long err = jpatchline_settrail(L(x), ac, av);
    if (err == -1) object_error(x, "midpoints: a point that is not a finite number leaves the cord's as they were");
    return err;
}
t_qor_err get_allpoints(object *x, object *, long *ac, atom **av) {
    t_jpatchline *l = L(x);
    std::vector<double> v;
    double a, b;
    // Each end is listed only if it has a box. Without one, cord_end falls back to a midpoint,
    // which would then appear twice.
    if (l->box1 && jpatchline_getstartpoint(l, &a, &b) == 0) v.insert(v.end(), {a, b});
    for (long i = 0; i < count(l); ++i) v.insert(v.end(), {px(l, i), py(l, i)});
    if (l->box2 && jpatchline_getendpoint(l, &a, &b) == 0) v.insert(v.end(), {a, b});
    if (v.size() > 1024) v.resize(1024);
    return attr_getdoubles(v.data(), static_cast<long>(v.size()), ac, av);
}
t_qor_err get_pending(object *x, object *, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    atom_setlong(*av, L(x)->box2 ? 0 : 1);
    return 0;
}
t_qor_err set_hidden(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    L(x)->hidden = atom_getlong(av) ? 1 : 0;
    notify(L(x), psyms().hidden);
    return 0;
}
t_qor_err get_patchlinecolor(object *x, object *, long *ac, atom **av) {
    t_jrgba c;
    jpatchline_getcolor(L(x), &c);
    return attr_getcolor(c, ac, av);
}
t_qor_err set_patchlinecolor(object *x, object *, long ac, atom *av) {
    t_jpatchline *l = L(x);
    t_jrgba c;
    if (!color_from_atoms(ac, av, &c)) {
        object_error(x, "patchlinecolor: needs red, green and blue");
        return -1;
    }
    l->linecolor = c;
    t_jrgba def{0, 0, 0, 1};
    if (is_patcher(l->patcher)) def = as_patcher(l->patcher)->default_plcolor;
    // Only an exact match in all four parts gives up the cord's own colour. A cord set to the
    // patcher's default follows that default from then on, also when it changes later.
    l->owncolor = (c.red != def.red || c.green != def.green || c.blue != def.blue || c.alpha != def.alpha) ? 1 : 0;
    notify(l, psyms().color);
    return 0;
}
t_qor_err get_nextline(object *x, object *, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    t_jpatchline *l = L(x);
    object *next = nullptr;
    if (is_patcher(l->patcher) && as_patcher(l->patcher)->lines) {
        if (t_jpatchline *n = as_patcher(l->patcher)->lines->next(l)) next = &n->ob;
    }
    atom_setobj(*av, next);
    return 0;
}
t_qor_err get_colorattrname(object *, object *, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    atom_setsym(*av, psyms().patchlinecolor);
    return 0;
}
t_qor_err set_disabled(object *x, object *, long ac, atom *av) {
    t_jpatchline *l = L(x);
    const bool disable = ac > 0 && atom_getlong(av) != 0;
    // A disabled cord stays plugged in: it keeps its outlet and inlet pointers, and only the
    // connection between them is taken out. The tests for no change matter, as a second pass would
    // remove or add the connection twice.
    if (disable) {
        if (l->disabled) return 0;
        l->disabled = 1;
        if (l->outlet && l->inlet) outlet_rm(l->outlet, static_cast<object *>(l->inlet));
        jpatchline_patchlineupdate(l, 0);
    } else {
        if (!l->disabled) return 0;
        // Cleared before jpatchline_plugin runs, since that makes the connection only for a cord
        // that is not disabled.
        l->disabled = 0;
        if (l->outlet && l->inlet) {
            outlet_add(l->outlet, static_cast<object *>(l->inlet));
            jpatchline_patchlineupdate(l, 1);
        } else {
            jpatchline_plugin(l);
        }
    }
    jpatchline_notifychanged(l);
    return 0;
}
t_qor_err set_editactive(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    const char v = atom_getlong(av) ? 1 : 0;
    if (v == L(x)->editactive) return 0;
    L(x)->editactive = v;
    notify(L(x), psyms().color);
    return 0;
}
t_qor_err get_channels(object *x, object *, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    atom result;
    atom_setlong(&result, 1);
    atom arg;
    atom_setsym(&arg, psyms().probechannels);
    if (zgetfn(x, psyms().getchannels)) object_method_typed(x, psyms().getchannels, 1, &arg, &result);
    **av = result;
    return 0;
}

// The view's pulsation time: 0 until the view has a record.
t_qor_err get_pulsationtime(object *x, object *, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    atom_setfloat(*av, L(x)->view ? L(x)->view->pulsationtime : 0.0);
    return 0;
}
t_qor_err set_pulsationtime(object *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    t_jpatchline_view *v = jpatchline_view(L(x));
    if (!v) return -4;
    v->pulsationtime = atom_getfloat(av);
    return 0;
}

// --- Methods -------------------------------------------------------------------------------------

t_qor_err jpatchline_straighten(t_jpatchline *l, symbol *, long ac, atom *av, atom *rv) {
    jpatchline_dostraighten(l, ac > 0 ? atom_getlong(av) : 1);
    if (rv) atom_setlong(rv, 0);
    return 0;
}

long jpatchline_defaultattr(t_jpatchline *l) { return l->owncolor ? 0 : 1; }
void jpatchline_setdefaultattr(t_jpatchline *l, long flag, long redraw) {
    // The stored linecolor is left as it is, so going back to flag 0 shows the cord's earlier
    // colour again.
    l->owncolor = flag ? 0 : 1;
    if (redraw) jpatchline_notifychanged(l);
}

t_qor_err jpatchline_notify(t_jpatchline *l, symbol *, symbol *msg, void *sender, void *data) {
    // A watchpoint notifies from the thread that sent the message, while the
    // main thread may be taking it off the cord.
    object *wiretap = __atomic_load_n(&l->wiretap, __ATOMIC_RELAXED);
    if (msg != psyms().attr_modified || (sender != l && sender != wiretap) || !data) return 0;
    if (static_cast<symbol *>(object_method(data, psyms().getname)) == gensym("lastmessage"))
        notify(l, gensym("watchpoint_gotmessage"));
    return 0;
}

long jpatchline_appendtodictionary(t_jpatchline *l, t_dictionary *d) {
    // A cord with an open end has no saved form; the dictionary stays as it was.
    if (!l->box1 || !l->box2 || !d) return 0;
    const patcher_symbols &s = psyms();
    atom a[2];
    atom_setsym(a, l->box1->b_id);
    atom_setlong(a + 1, l->outletnum);
    dictionary_appendatoms(d, s.source, 2, a);
    atom_setsym(a, l->box2->b_id);
    atom_setlong(a + 1, l->inletnum);
    dictionary_appendatoms(d, s.destination, 2, a);
    if (l->hidden) dictionary_appendlong(d, s.hidden, 1);
    const bool imprint = is_patcher(l->patcher) && as_patcher(l->patcher)->imprint;
    // Colour is written only for a cord with one of its own, or when the patcher has imprint set,
    // which fixes the colour in use even if it is the default. jpatchline_new reads it back from
    // the same key into patchlinecolor.
    if (imprint || l->owncolor) {
        t_jrgba c;
        jpatchline_getcolor(l, &c);
        atom v[4];
        atom_setfloat(v, c.red);
        atom_setfloat(v + 1, c.green);
        atom_setfloat(v + 2, c.blue);
        atom_setfloat(v + 3, c.alpha);
        dictionary_appendatoms(d, s.color, 4, v);
    }
    if (count(l) > 0) {
        std::vector<atom> v(static_cast<size_t>(count(l) * 2));
        for (size_t i = 0; i < v.size(); ++i) atom_setfloat(&v[i], l->trail->points[i]);
        dictionary_appendatoms(d, s.midpoints, static_cast<long>(v.size()), v.data());
    }
    if (l->wiretap) object_method(l, gensym("appendwiretap"), d);
    if (l->disabled) dictionary_appendlong(d, s.disabled, 1);
    // Order is saved only when several cords share the outlet; for a lone one it goes back to 0
    // and is not written. The number is asked of the outlet now, not taken from what the cord last
    // held.
    if (l->outlet && outlet_hasmultipleconnections(l->outlet)) {
        l->order = outlet_getorder(l->outlet, static_cast<object *>(l->inlet));
        if (l->order >= 0) dictionary_appendlong(d, s.order, l->order);
    } else {
        l->order = 0;
    }
    return 0;
}

void *jpatchline_new(symbol *, long argc, atom *argv) {
    if (argc < 1) return nullptr;
    if (!systhread_ismainthread()) {
        object_error(nullptr, "jpatchline_new: patch cords can only be made on the main thread");
        return nullptr;
    }
    object *p = atom_gettype(argv) == ATOM_OBJ ? atom_getobj(argv) : nullptr;
    if (!is_patcher(p)) {
        object_error(nullptr, "jpatchline_new: missing patcher");
        return nullptr;
    }
    const patcher_symbols &s = psyms();
    t_dictionary *d = nullptr;
    if (argc == 2 && atom_gettype(argv + 1) == ATOM_OBJ && object_classname(atom_getobj(argv + 1)) == s.dictionary)
        d = reinterpret_cast<t_dictionary *>(atom_getobj(argv + 1));
    end_spec src, dst;
    if (d) {
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(d, s.source, &ac, &av) == 0) src = read_end(p, ac, av);
        if (dictionary_getatoms(d, s.destination, &ac, &av) == 0) dst = read_end(p, ac, av);
    } else {
        src = read_end(p, argc - 1, argv + 1);
        dst = read_end(p, argc - 3, argv + 3);
    }
    bool outlet_missing = false;
    // A placeholder box is let past, since jpatchline_plugin can grow the missing outlet on it.
    if (src.box && !src.box->b_bogus && src.index >= jbox_numoutlets(src.box)) {
        object_error(&src.box->b_ob, "patchcord outlet out of range: deleting patchcord");
        outlet_missing = true;
    }
    if (!src.box && !dst.box) {
        // A cord read from a document is said to be dropped, whichever end is
        // missing.
        if (d) object_error(p, "patchcord source and destination not found: deleting patchcord");
        return nullptr;
    }
    // A saved cord needs both ends. One built from atoms may have a single end, and is then left
    // unplugged below.
    if (d) {
        if (!src.box) {
            object_error(dst.box ? &dst.box->b_ob : nullptr, "patchcord source not found: deleting patchcord");
            return nullptr;
        }
        if (!dst.box) {
            object_error(&src.box->b_ob, "patchcord destination not found: deleting patchcord");
            return nullptr;
        }
    }
    if ((src.box && src.index < 0) || (dst.box && dst.index < 0)) return nullptr;
    auto *l = static_cast<t_jpatchline *>(object_alloc(g_jpatchline_class));
    if (!l) return nullptr;
    live_add(l);
    // The trail is made with the first midpoint: most cords never have one.
    l->patcher = p;
    l->box1 = src.box;
    l->outletnum = src.index;
    l->box2 = dst.box;
    l->inletnum = dst.index;
    l->outlet = (src.box && !outlet_missing) ? jbox_getoutlet(src.box, static_cast<long>(src.index)) : nullptr;
    l->inlet = dst.box ? jbox_getinlet(dst.box, static_cast<long>(dst.index)) : nullptr;
    // Must be set before the midpoints are read further down, because snap takes it as its
    // threshold.
    l->straightthresh = 6.0;
    l->linecolor = as_patcher(p)->default_plcolor;
    l->order = -1;
    jpatchline_disableoutlet(l);
    if (src.box && dst.box) {
        // Plugging in is the cord view's business; without it no cord is made.
        long refused = -1;
        if (zgetfn(&l->ob, s.completeconnection))
            refused = reinterpret_cast<long>(object_method(l, s.completeconnection, nullptr, nullptr));
        // Zero from completeconnection means the cord is plugged in. Anything else, or no such
        // method, frees it here, before it has entered the patcher's list.
        if (refused || outlet_missing) {
            object_free(l);
            return nullptr;
        }
    }
    if (d) {
        // What the cord's description lacks comes from the class prototype,
        // found once for the four.
        static symbol *const prototype_key = gensym("prototype");
        auto *proto = static_cast<t_dictionary *>(class_extra_lookup(g_jpatchline_class, prototype_key));
        // These go through the setters, after the plugging in: color is stored as patchlinecolor
        // and settles owncolor, midpoints snap to the start point, and disabled comes last to take
        // out the connection just made.
        dictionary_getattribute_or(d, proto, s.hidden, s.hidden, &l->ob);
        dictionary_getattribute_or(d, proto, s.color, s.patchlinecolor, &l->ob);
        dictionary_getattribute_or(d, proto, s.midpoints, s.midpoints, &l->ob);
        dictionary_getattribute_or(d, proto, s.disabled, s.disabled, &l->ob);
    }
    object_method(l, s.initpaintmethod);
    // Linked first and announced second, so a listener to newobject finds the cord in the
    // patcher's list.
    jpatcher_linkline(p, l);
    notify(l, s.newobject);
    if (d && dictionary_hasentry(d, s.watchpoint_id) && dictionary_hasentry(d, s.watchpoint_flags)) {
        t_atom_long id = 0, flags = 0;
        dictionary_getlong(d, s.watchpoint_id, &id);
        dictionary_getlong(d, s.watchpoint_flags, &flags);
        object_method(l, s.addwiretap, reinterpret_cast<void *>(id), reinterpret_cast<void *>(flags));
    }
    if (l->outlet) l->connectserial = qor::kernel::outlet_cache_serial(static_cast<t_outlet *>(l->outlet));
    return l;
}

void jpatchline_free(t_jpatchline *l) {
    const patcher_symbols &s = psyms();
    live_remove(l);
    object_method(l, s.cancelanimations);
    object_method(l, s.eventprobe_stop);
    // Unplugging comes while the cord still has its boxes and its place in the patcher, because
    // jpatchline_unplug calls both box objects and notifies the patcher.
    if (l->connected && l->box1 && l->box2) {
        object_method(l, s.endprobe);
        jpatchline_unplug(l);
    }
    notify(l, s.free);
    // The cord leaves the list after its free notice, and is not unlinked at all when the whole
    // patcher is going.
    if (is_patcher(l->patcher) && !as_patcher(l->patcher)->freeing) jpatcher_unlinkline(l->patcher, l);
    if (l->trail) sysmem_freeptr(l->trail);
    l->trail = nullptr;
    // The cord view frees what it made for the cord (its paths) first.
    static symbol *const freeview = gensym("freeview");
    if (method fn = zgetfn(&l->ob, freeview)) fn(l);
    if (l->view) sysmem_freeptr(l->view);
    l->view = nullptr;
    if (l->wiretap) object_free(l->wiretap);
    l->wiretap = nullptr;
}

}  // namespace

namespace qor::patcher {

void jpatchline_initclass() {
    // A repeated call returns at once. The pointer tested here is set at the very end, when the
    // class has been registered.
    if (g_jpatchline_class) return;
    qorclass *c = class_new("jpatchline", as_method(jpatchline_new), as_method(jpatchline_free), sizeof(t_jpatchline), nullptr,
                            ARG_ATOMS, 0);
    constexpr long ro = 0x202 | 0x100;
    // The helper computed is for values worked out by a function, field for values read straight
    // from the struct by offset. A field may still have a setter, as hidden and disabled do, so
    // that writing it also notifies or reconnects.
    auto computed = [c](const char *name, const char *type, long flags, method get, method set) {
        class_addattr(c, attribute_new(name, gensym(type), flags, get, set));
    };
    auto field = [c](const char *name, const char *type, long flags, method set, long offset) {
        class_addattr(c, attr_offset_new(name, gensym(type), flags, nullptr, set, offset));
    };
    computed("startpoint", "float64", ro, as_method(get_startpoint), nullptr);
    computed("endpoint", "float64", ro, as_method(get_endpoint), nullptr);
    computed("nummidpoints", "long", ro, as_method(get_nummidpoints), nullptr);
    computed("midpoints", "float64", 0, as_method(get_midpoints), as_method(set_midpoints));
    computed("allpoints", "float64", ro, as_method(get_allpoints), nullptr);
    field("box1", "object", ro, nullptr, offsetof(t_jpatchline, box1));
    field("outletnum", "long", ro, nullptr, offsetof(t_jpatchline, outletnum));
    field("box2", "object", ro, nullptr, offsetof(t_jpatchline, box2));
    field("inletnum", "long", ro, nullptr, offsetof(t_jpatchline, inletnum));
    computed("pending", "char", ro, as_method(get_pending), nullptr);
    field("hidden", "char", 0, as_method(set_hidden), offsetof(t_jpatchline, hidden));
    computed("patchlinecolor", "float64", 0, as_method(get_patchlinecolor), as_method(set_patchlinecolor));
    class_attr_addattr_parse(c, "patchlinecolor", "style", gensym("symbol"), 0, "rgba");
    class_attr_addattr_parse(c, "patchlinecolor", "defaultattr", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "patchlinecolor", "dynamiccolor_default", gensym("symbol"), 0, "patchlinecolor");
    field("straightthresh", "float64", 0, nullptr, offsetof(t_jpatchline, straightthresh));
    field("straightstart", "char", 0, nullptr, offsetof(t_jpatchline, straightstart));
    field("straightend", "char", 0, nullptr, offsetof(t_jpatchline, straightend));
    computed("nextline", "object", ro, as_method(get_nextline), nullptr);
    field("wiretap", "object", ro, nullptr, offsetof(t_jpatchline, wiretap));
    field("inlet", "object", ro, nullptr, offsetof(t_jpatchline, inlet));
    field("outlet", "object", ro, nullptr, offsetof(t_jpatchline, outlet));
    computed("colorattrname", "symbol", ro, as_method(get_colorattrname), nullptr);
    field("disabled", "char", 0, as_method(set_disabled), offsetof(t_jpatchline, disabled));
    field("editactive", "char", 0, as_method(set_editactive), offsetof(t_jpatchline, editactive));
    computed("channels", "atom", ro, as_method(get_channels), nullptr);
    computed("pulsationtime", "float64", 0, as_method(get_pulsationtime), as_method(set_pulsationtime));
    class_addmethod(c, as_method(jpatchline_insertsegment), "insertsegment", ARG_LONG, ARG_FLOAT, ARG_FLOAT, 0);
    class_addmethod(c, as_method(jpatchline_removesegment), "removesegment", ARG_LONG, 0);
    class_addmethod(c, as_method(jpatchline_setmidpoint), "setmidpoint", ARG_LONG, ARG_FLOAT, ARG_FLOAT, 0);
    class_addmethod(c, as_method(jpatchline_offsetmidpoints), "offsetmidpoints", ARG_FLOAT, ARG_FLOAT, 0);
    class_addmethod(c, as_method(jpatchline_straighten), "straighten", ARG_ATOMSRET, 0);
    class_addmethod(c, as_method(jpatchline_lineup), "lineup", ARG_NONE, 0);
    class_addmethod(c, as_method(jpatchline_appendtodictionary), "appendtodictionary", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchline_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchline_defaultattr), "defaultattr", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchline_setdefaultattr), "setdefaultattr", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchline_plugin), "plugin", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchline_unplug), "unplug", ARG_DIRECT, 0);
    run_class_registration_with_name(c, "jpatchline");
    class_register(psyms().nobox, c);
    g_jpatchline_class = c;
}

}  // namespace qor::patcher

extern "C" {

void jpatchline_disableoutlet(t_jpatchline *l) {
    if (l && l->outlet && is_patcher(l->patcher) && as_patcher(l->patcher)->classnamespace == psyms().velk)
        outlet_enable(l->outlet, 0);
}

long jpatchline_plugin(t_jpatchline *l) {
    if (!l || !l->box1 || !l->box2) return -1;
    // Cleared first, so a failed attempt leaves no old pointers behind and jpatchline_unplug then
    // has nothing to remove.
    l->outlet = l->inlet = nullptr;
    void *outlet = jbox_getoutlet(l->box1, static_cast<long>(l->outletnum));
    void *inlet = jbox_getinlet(l->box2, static_cast<long>(l->inletnum));
    // A placeholder grows the end the cord asks for only when the other end
    // is there (or is a placeholder's too): a cord that cannot be made leaves
    // both boxes as they were.
    if ((outlet || l->box1->b_bogus) && (inlet || l->box2->b_bogus)) {
        if (!outlet && jbogus_makeoutlet(l->box1, static_cast<long>(l->outletnum)) == 0)
            outlet = jbox_getoutlet(l->box1, static_cast<long>(l->outletnum));
        if (!inlet && jbogus_makeinlet(l->box2, static_cast<long>(l->inletnum)) == 0)
            inlet = jbox_getinlet(l->box2, static_cast<long>(l->inletnum));
    }
    bool ok = outlet && inlet;
    // A disabled cord gets its pointers but no connection; set_disabled adds that when the cord is
    // enabled.
    if (ok && !l->disabled) ok = outlet_add(outlet, static_cast<object *>(inlet)) == 0;
    if (!ok) {
        object_error(jbox_getobject(l->box1), "error connecting outlet %ld to %s inlet %ld",
                     static_cast<long>(l->outletnum + 1), jbox_getclassname(l->box2)->name,
                     static_cast<long>(l->inletnum + 1));
        return -1;
    }
    // The fields change only once the connection stands, and before the calls below that read
    // them: jpatchline_disableoutlet needs the outlet, and jpatchline_patchlineupdate notifies it.
    l->connected = 1;
    l->outlet = outlet;
    l->inlet = inlet;
    object_method(l, psyms().initpaintmethod);
    jpatchline_disableoutlet(l);
    jbox_sort_outlet(l->box1, outlet);
    jpatchline_straightenends(l);
    jpatchline_freepath(l);
    notify(l, psyms().linechanged);
    jpatchline_patchlineupdate(l, 1);
    l->connectserial = qor::kernel::outlet_cache_serial(static_cast<t_outlet *>(outlet));
    return 0;
}

long jpatchline_unplug(t_jpatchline *l) {
    if (!l) return 0;
    if (l->outlet && l->inlet) {
        // The update goes out between two steps: connected is already 0, but outlet must still be
        // set for jpatchline_patchlineupdate to notify it. Clearing the pointers first would lose
        // that notice.
        l->connected = 0;
        jpatchline_patchlineupdate(l, 0);
        // For a disabled cord there is nothing to remove: set_disabled has already taken the
        // connection out, or jpatchline_plugin never made it.
        if (!l->disabled) outlet_rm(l->outlet, static_cast<object *>(l->inlet));
        l->outlet = l->inlet = nullptr;
    }
    jpatchline_notifychanged(l);
    return 0;
}

long jpatchline_patchlineupdate(t_jpatchline *l, long kind) {
    // Kind 0 means disconnected, 1 connected and 2 a possible change of order. The -1 return comes
    // before eventcontext_begin, so each begin meets its end.
    if (!l || !l->box1 || !l->box2) return -1;
    eventcontext_begin(EVENTCONTEXT_CLASS_UNKNOWN, 0, 0, l);
    bool changed = true;
    // For kind 2 the cord's place at the outlet is compared with the stored one: stored 1 and
    // found 1 tells nobody, while a found 2 is stored and passed on.
    if (kind == 2 && l->outlet) {
        const t_atom_long order = outlet_getorder(l->outlet, static_cast<object *>(l->inlet));
        if (order == l->order)
            changed = false;
        else
            l->order = order;
    }
    if (changed) {
        object *src = jbox_getobject(l->box1), *dst = jbox_getobject(l->box2);
        // Both calls get the same arguments, so an object learns which side it is on by comparing
        // itself with src and dst. A cord from a box to itself calls its object twice.
        for (object *o : {src, dst}) {
            if (method fn = zgetfn(o, psyms().patchlineupdate))
                fn(o, l, reinterpret_cast<void *>(kind), src, reinterpret_cast<void *>(l->outletnum), dst,
                   reinterpret_cast<void *>(l->inletnum));
        }
        if (kind == 0) notify(l, psyms().linedisconnected);
        if (kind == 1) {
            notify(l, psyms().lineconnected);
            if (l->wiretapflags)
                object_method(l, psyms().addwiretap, reinterpret_cast<void *>(l->wiretapid),
                              reinterpret_cast<void *>(l->wiretapflags));
        }
        if (kind < 2 && l->outlet && !eventcontext_insideclass(EVENTCONTEXT_CLASS_LOADING)) outlet_notify(l->outlet);
    }
    eventcontext_end();
    return 0;
}

}  // extern "C"

namespace {

// The start point (outlet end) or the end point (inlet end) of a cord: the
// centre of its box's outlet or inlet, else the nearest midpoint, else the
// other end's point.
long cord_end(t_jpatchline *l, bool start, double *x, double *y) {
    // Failure sets both outputs to 0 as well as returning -1, and either pointer may be null. A
    // box whose placement fails gives the error at once; midpoints and the other end are tried
    // only when there is no box.
    double ox = 0, oy = 0;
    long err = 0;
    t_jbox *box = l ? (start ? l->box1 : l->box2) : nullptr;
    t_jbox *other = l ? (start ? l->box2 : l->box1) : nullptr;
    if (!l) {
        err = -1;
    } else if (box) {
        if (!io_centre(box, static_cast<long>(start ? l->outletnum : l->inletnum), start ? 1 : 0, &ox, &oy)) err = -1;
    } else if (count(l) > 0) {
        const long i = start ? 0 : count(l) - 1;
        ox = px(l, i);
        oy = py(l, i);
    } else if (other) {
        // Goes one level deep at most: the other end has a box, so the nested call takes the box
        // branch.
        err = cord_end(l, !start, &ox, &oy);
    } else {
        err = -1;
    }
    if (err) ox = oy = 0;
    if (x) *x = ox;
    if (y) *y = oy;
    return err;
}

}  // namespace

extern "C" {

long jpatchline_getstartpoint(t_jpatchline *l, double *x, double *y) { return cord_end(l, true, x, y); }
long jpatchline_getendpoint(t_jpatchline *l, double *x, double *y) { return cord_end(l, false, x, y); }

long jpatchline_alloctrail(t_jpatchline *l, long minimum) {
    if (!l) return -1;
    const long capacity = std::max(minimum, 10L);
    // Enough room leaves the trail alone. A bigger one replaces it empty, without the old points,
    // so a caller that wants to keep them must copy them itself.
    if (l->trail && l->trail->capacity >= capacity) return 0;
    t_jpatchline_trail *t = new_trail(capacity);
    if (!t) return -4;
    if (l->trail) sysmem_freeptr(l->trail);
    l->trail = t;
    return 0;
}

long jpatchline_settrail(t_jpatchline *l, long argc, atom *argv) {
    if (!l) return -1;
    // A cord through a point that is no number (1e309 in a document reads as
    // infinite) has no path to draw or to hit.
    if (!finite_pairs(argc, argv)) return -1;
    const long n = std::max(argc, 0L) / 2;
    // An empty list on a cord without a trail allocates nothing. With one, the count goes to 0 and
    // the block stays for later use.
    if (n == 0 && !l->trail) {
        jpatchline_notifychanged(l);
        return 0;
    }
    if (!l->trail || l->trail->capacity < std::max(n, 10L)) {
        // The new block is made before the old one is freed, so running out of memory leaves the
        // old midpoints in place.
        t_jpatchline_trail *t = new_trail(std::max(n, 10L));
        if (!t) return -4;
        if (l->trail) sysmem_freeptr(l->trail);
        l->trail = t;
    }
    l->trail->count = n;
    double ox = 0, oy = 0;
    jpatcher_getoffset(l->patcher, &ox, &oy);
    // Points are placed in order because snap lines up each one with the one before it. The
    // patcher's offset is added first: with an offset of 10, 20 the point 30, 40 goes in as 40,
    // 60.
    for (long i = 0; i < n; ++i) snap(l, i, atom_getfloat(argv + 2 * i) + ox, atom_getfloat(argv + 2 * i + 1) + oy);
    jpatchline_straightenends(l);
    jpatchline_notifychanged(l);
    return 0;
}

long jpatchline_insertsegment(t_jpatchline *l, long index, double x, double y) {
    if (!l) return -1;
    if (!l->trail && jpatchline_alloctrail(l, 10) != 0) return -4;
    const long n = count(l);
    if (n >= l->trail->capacity) {
        t_jpatchline_trail *t = new_trail(n + 20);
        if (!t) return -4;
        std::memcpy(t->points, l->trail->points, sizeof(double) * 2 * static_cast<size_t>(n));
        t->count = n;
        sysmem_freeptr(l->trail);
        l->trail = t;
    }
    if (index < 0 || index >= n) index = n;
    // Works from the end down, so no point is overwritten before it is copied. With three points
    // and index 1, point 2 goes to place 3 and point 1 to place 2, which frees place 1.
    for (long i = n; i > index; --i) {
        px(l, i) = px(l, i - 1);
        py(l, i) = py(l, i - 1);
    }
    px(l, index) = x;
    py(l, index) = y;
    l->trail->count = n + 1;
    jpatchline_notifychanged(l);
    return 0;
}

long jpatchline_removesegment(t_jpatchline *l, long index) {
    if (!l) return -1;
    const long n = count(l);
    if (n > 0) {
        // An index out of range removes the last midpoint. With no midpoints the call still
        // notifies and returns 0.
        if (index < 0 || index >= n) index = n - 1;
        for (long i = index; i < n - 1; ++i) {
            px(l, i) = px(l, i + 1);
            py(l, i) = py(l, i + 1);
        }
        l->trail->count = n - 1;
    }
    jpatchline_notifychanged(l);
    return 0;
}

long jpatchline_setmidpoint(t_jpatchline *l, long index, double x, double y) {
    if (!l || count(l) == 0) return -1;
    if (index < 0 || index >= count(l)) index = count(l) - 1;
    snap(l, index, x, y);
    jpatchline_notifychanged(l);
    return 0;
}

long jpatchline_offsetmidpoints(t_jpatchline *l, double dx, double dy) {
    if (!l) return -1;
    for (long i = 0; i < count(l); ++i) {
        px(l, i) += dx;
        py(l, i) += dy;
    }
    // The shift can pull straightened ends away from their outlet and inlet, so their x is put
    // back. Flag 0 holds back the notice, as one follows anyway.
    if (count(l) > 1) jpatchline_dostraighten(l, 0);
    jpatchline_notifychanged(l);
    return 0;
}

void jpatchline_straightenends(t_jpatchline *l) {
    if (!l || count(l) < 2) return;
    const long n = count(l);
    double sx = 0, sy = 0, ex = 0, ey = 0;
    jpatchline_getstartpoint(l, &sx, &sy);
    jpatchline_getendpoint(l, &ex, &ey);
    // Two midpoints at one height are joined by a level piece, so the first can slide along it to
    // the start point's x without tilting that piece.
    if (py(l, 0) == py(l, 1)) px(l, 0) = sx;
    // With no source box the start point is midpoint 0 itself, and comparing the two would always
    // succeed; midpoint 1 is tested instead.
    const double first = l->box1 ? px(l, 0) : px(l, 1);
    // With the start at x 100, a midpoint at 104 snaps to 100 and sets the flag; one at 106 does
    // not. The flag is kept so that jpatchline_dostraighten can repeat the alignment later, when
    // the start point may have moved.
    if (std::fabs(first - sx) < 6.0) {
        px(l, 0) = sx;
        l->straightstart = 1;
    } else {
        l->straightstart = 0;
    }
    if (py(l, n - 1) == py(l, n - 2)) px(l, n - 1) = ex;
    const double last = l->box2 ? px(l, n - 1) : px(l, n - 2);
    if (std::fabs(last - ex) < 6.0) {
        px(l, n - 1) = ex;
        l->straightend = 1;
    } else {
        l->straightend = 0;
    }
    jpatchline_dostraighten(l, 0);
}

void jpatchline_dostraighten(t_jpatchline *l, long notify_flag) {
    if (!l || count(l) <= 1) return;
    const long n = count(l);
    double sx = 0, sy = 0, ex = 0, ey = 0;
    jpatchline_getstartpoint(l, &sx, &sy);
    jpatchline_getendpoint(l, &ex, &ey);
    // An open cord begins at midpoint 0, or ends at the last one, so there the neighbouring
    // midpoint is the one that moves.
    if (l->straightstart) px(l, l->box1 ? 0 : 1) = sx;
    if (l->straightend) px(l, l->box2 ? n - 1 : n - 2) = ex;
    if (notify_flag && (l->straightstart || l->straightend)) jpatchline_notifychanged(l);
}

long jpatchline_lineup(t_jpatchline *l) {
    if (!l) return -1;
    double sx = 0, sy = 0, ex = 0, ey = 0;
    jpatchline_getstartpoint(l, &sx, &sy);
    jpatchline_getendpoint(l, &ex, &ey);
    atom a[8];
    long n = 0;
    // With the end at a larger y, one level piece at half height is enough: start 100, 50 and end
    // 200, 150 give the midpoints 100, 100 and 200, 100.
    if (ey > sy) {
        const double m = (sy + ey) / 2;
        for (double v : {sx, m, ex, m}) atom_setfloat(a + n++, v);
    } else {
        // Otherwise the cord goes round, 10 past each end. Start 100, 200 and end 300, 50 give c =
        // 200 and the points 100, 210, then 200, 210, then 200, 40, then 300, 40. These four fill
        // the eight atoms.
        const double c = (sx + ex) / 2;
        for (double v : {sx, sy + 10, c, sy + 10, c, ey - 10, ex, ey - 10}) atom_setfloat(a + n++, v);
    }
    return object_attr_setvalueof(l, psyms().midpoints, n, a);
}

void jpatchline_updateinletnum(t_jpatchline *l, long notify_flag) {
    if (!l || !l->connected || !l->box2) return;
    // The stored pointer tells which inlet the cord is on when positions in the box have shifted,
    // so the number is looked up from it. If no inlet matches, the old number stays and an error
    // is posted.
    for (long i = 0; i < jbox_numinlets(l->box2); ++i) {
        if (jbox_getinlet(l->box2, i) != l->inlet) continue;
        l->inletnum = i;
        if (notify_flag) jpatchline_notifychanged(l);
        return;
    }
    object_error(&l->ob, "jpatchline_updateinletnum: inlet not found");
}

void jpatchline_updateoutletnum(t_jpatchline *l, long notify_flag) {
    if (!l || !l->connected || !l->box1) return;
    for (long i = 0; i < jbox_numoutlets(l->box1); ++i) {
        if (jbox_getoutlet(l->box1, i) != l->outlet) continue;
        l->outletnum = i;
        if (notify_flag) jpatchline_notifychanged(l);
        return;
    }
    object_error(&l->ob, "jpatchline_updateoutletnum: outlet not found");
}

void jpatchline_getcolor(t_jpatchline *l, t_jrgba *color) {
    if (!l || !color) return;
    // Without a colour of its own, the cord shows the patcher's default as it is now, not the
    // linecolor stored when it was made.
    if (l->owncolor || !is_patcher(l->patcher))
        *color = l->linecolor;
    else
        *color = as_patcher(l->patcher)->default_plcolor;
}

t_dictionary *jpatchline_getformatting(t_jpatchline *l) {
    if (!l) return nullptr;
    t_dictionary *d = dictionary_new();
    // Left out for a cord on the default colour, so that jpatchline_applyformatting keeps the
    // target's colour instead of fixing one on it. The new dictionary passes to the caller.
    if (l->owncolor) {
        atom v[4];
        atom_setfloat(v, l->linecolor.red);
        atom_setfloat(v + 1, l->linecolor.green);
        atom_setfloat(v + 2, l->linecolor.blue);
        atom_setfloat(v + 3, l->linecolor.alpha);
        dictionary_appendatoms(d, psyms().patchlinecolor, 4, v);
    }
    dictionary_appendlong(d, psyms().disabled, l->disabled);
    dictionary_appendlong(d, psyms().hidden, l->hidden);
    return d;
}

void jpatchline_applyformatting(t_jpatchline *l, t_dictionary *d) {
    if (!l || !d) return;
    if (dictionary_hasentry(d, psyms().patchlinecolor))
        dictionary_getattribute(d, psyms().patchlinecolor, psyms().patchlinecolor, &l->ob);
    // Both go through the setters, so a change of disabled also takes out or restores the
    // connection.
    dictionary_getattribute(d, psyms().hidden, psyms().hidden, &l->ob);
    dictionary_getattribute(d, psyms().disabled, psyms().disabled, &l->ob);
}

void jpatchline_freepath(t_jpatchline *l) {
    if (!l || !l->view) return;
    l->view->path = l->view->strokedpath = nullptr;
}

t_jpatchline_view *jpatchline_view(t_jpatchline *l) {
    if (!l) return nullptr;
    // Made on first use and zeroed; null means there was no memory, which callers must check.
    // jpatchline_free releases it.
    if (!l->view) l->view = reinterpret_cast<t_jpatchline_view *>(sysmem_newptrclear(sizeof(t_jpatchline_view)));
    return l->view;
}

void jpatchline_notifychanged(t_jpatchline *l) {
    if (!l) return;
    // The path goes first, so a listener that draws during the notice cannot pick up the old
    // shape.
    jpatchline_freepath(l);
    notify(l, psyms().linechanged);
}

}  // extern "C"
