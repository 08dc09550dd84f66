// Box geometry beyond placement: the size rules, hit tests, inlet and outlet
// order, which outlet may be joined to which inlet, fitting a text box to its
// text, and redraw requests.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "kernel/messaging/inlet_outlet.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_tree.h"

using namespace qor::patcher;
using qor::kernel::t_inlet;
using qor::kernel::t_outlet;

namespace {

// Null means the box is missing or sits in no patcher; callers rely on this one test instead of
// checking the box separately.
t_jpatcher *patcher_of(t_jbox *b) { return (b && is_patcher(b->b_patcher)) ? as_patcher(b->b_patcher) : nullptr; }

// Returns a pointer into the box itself, so it shows later changes to the rectangle. Null covers
// both a missing box and a name other than the two views' rectangles, and many callers use it as
// their only check of the box.
t_rect *rect_named(t_jbox *b, symbol *which) {
    if (!b) return nullptr;
    if (which == psyms().patching_rect) return &b->b_patching_rect;
    if (which == psyms().presentation_rect) return &b->b_presentation_rect;
    return nullptr;
}

bool text_deferred(t_jbox *b) { return (b->b_state & JBOX_STATE_DEFERTEXT) != 0; }

// Where a box keeps the text layout it read until it is first shown.
symbol *boxtextinfo() {
    static symbol *const s = gensym("boxtextinfo");
    return s;
}

// Two numbers of an attribute-attribute of the box's patching_size, when present.
bool size_limit(t_jbox *b, symbol *which, double *w, double *h) {
    static symbol *const patching_size = gensym("patching_size");
    long ac = 0;
    atom *av = nullptr;
    // The call hands over an atom array that must be freed here. With fewer than two atoms the
    // result is false and w and h are left as they were.
    if (object_attr_attr_getvalueof(b, patching_size, which, &ac, &av) != 0 || !av) return false;
    const bool ok = ac >= 2;
    if (ok) {
        *w = atom_getfloat(av);
        *h = atom_getfloat(av + 1);
    }
    sysmem_freeptr(av);
    return ok;
}

// The text laid out at a width and height: line count, minimum width, and the
// width and height it takes.
struct layout {
    long lines = 0;
    double minwidth = 0, width = 0, height = 0, minheight = 0;
};

// The width and height go in as the space offered and come back as the space the text takes. The
// caller must have checked that the box has a text field.
layout measure(t_jbox *b, double width, double height) {
    layout l;
    l.width = width;
    l.height = height;
    interface_textfield_getlayoutinfo(b->b_textfield, 0, &l.width, &l.height, &l.lines, &l.minwidth, &l.minheight);
    return l;
}

void setrect(t_jbox *b, symbol *which, double x, double y, double w, double h) { jbox_setrect(b, which, x, y, w, h); }

// The rectangle an optional argument names: a view (its presentation state
// picks the rectangle) or a rectangle name; the patching rectangle by default.
symbol *rect_from_argument(long argc, atom *argv, object **view) {
    *view = nullptr;
    if (argc > 0 && atom_gettype(argv) == ATOM_OBJ) {
        *view = atom_getobj(argv);
        return object_attr_getlong(*view, psyms().presentation) ? psyms().presentation_rect : psyms().patching_rect;
    }
    if (argc > 0 && atom_gettype(argv) == ATOM_SYM) return atom_getsym(argv);
    return psyms().patching_rect;
}

// The patching x of the "inlet" or "outlet" object inside the box's
// subpatcher that made the proxy inlet or outlet; 0 when none is found.
double maker_x(t_jbox *b, void *io, bool inlet) {
    // A box that is its own object has no subpatcher whose objects could have made the proxy, so
    // its position counts as 0.
    object *held = b->b_firstin;
    if (!held || held == &b->b_ob) return 0;
    long n = 0;
    object *sub = object_subpatcher(held, &n, nullptr);
    if (!is_patcher(sub) || !as_patcher(sub)->boxes) return 0;
    symbol *cls = gensym(inlet ? "inlet" : "outlet");
    for (t_jbox *box : *as_patcher(sub)->boxes) {
        object *o = jbox_getobject(box);
        // The attribute that holds the proxy has the same name as the class, so cls serves both as
        // the class test and as the attribute to read.
        if (object_classname(o) == cls && object_attr_getobj(o, cls) == io) return box->b_patching_rect.x;
    }
    return 0;
}

// Moves one element of a singly linked chain before the first element whose
// key is not smaller than its own.
template <typename T>
T *reorder(T *head, T *moved, const std::vector<std::pair<T *, double>> &keys) {
    // An element without a key counts as 0, which puts it at the left end.
    auto key = [&keys](T *e) {
        for (const auto &[el, k] : keys)
            if (el == e) return k;
        return 0.0;
    };
    // Walking by the address of each link lets the head be unlinked like any other element. An
    // element that isn't in the chain leaves it unchanged.
    T **link = &head;
    while (*link && *link != moved) link = &(*link)->next;
    if (!*link) return head;
    *link = moved->next;
    moved->next = nullptr;
    // The rest of the chain is taken to be in order already, since only this element moves. With A
    // at 10, B at 50 and C at 30, moving C unlinks it, passes A and stops at B, giving A, C, B. On
    // equal keys the moved element goes first.
    const double mine = key(moved);
    link = &head;
    while (*link && key(*link) < mine) link = &(*link)->next;
    moved->next = *link;
    *link = moved;
    return head;
}

// After the held object's inlets or outlets were re-ordered: the box's lists,
// the numbers of the cords that end (start) at the box, and the views follow.
void reordered(t_jbox *b, bool inlets) {
    // The box's own lists are rebuilt first, because the cords below look up their new numbers
    // from the box.
    jbox_io(b);
    if (t_jpatcher *p = patcher_of(b); p && p->lines) {
        for (t_jpatchline *l : cords_of(&p->ob, b)) {
            if (inlets && l->box2 == b) jpatchline_updateinletnum(l, 1);
            if (!inlets && l->box1 == b) jpatchline_updateoutletnum(l, 1);
        }
    }
    jpatcher_boxnotify(b->b_patcher, b, psyms().inletoutlet);
    jbox_redraw(b);
}

// Tells whether a cord could be made between two definite ends: both must exist, the outlet must
// agree to add the inlet, and the same pair must not be joined already. The objects' own accept
// methods are not asked here.
bool can_join(object *p, t_jbox *from, long o, t_jbox *to, long i) {
    void *outlet = jbox_getoutlet(from, o);
    auto *inlet = static_cast<object *>(jbox_getinlet(to, i));
    if (!outlet || !inlet || !outlet_canadd(outlet, inlet)) return false;
    return jpatcher_getpatchline(p, from, o, to, i) == nullptr;
}

}  // namespace

namespace qor::patcher {

// For an "inlet" or "outlet" box inside a subpatcher, moves the matching proxy on the box that
// holds that subpatcher, so the order outside follows the horizontal order inside. Boxes of other
// classes, and patchers that no box holds, are left alone.
void jbox_renumber_holder(t_jbox *b) {
    t_jpatcher *p = patcher_of(b);
    if (!p || !p->box) return;
    object *o = jbox_getobject(b);
    symbol *cls = object_classname(o);
    const bool inlet = cls == gensym("inlet");
    if (!inlet && cls != gensym("outlet")) return;
    void *io = object_attr_getobj(o, cls);
    auto *holder = reinterpret_cast<t_jbox *>(p->box);
    if (io) {
        if (inlet)
            jbox_moveinlet(holder, io);
        else
            jbox_moveoutlet(holder, io);
    }
    jbox_redraw(b);
    // While the patcher is being freed its other boxes are not asked to redraw.
    if (!p->freeing) jbox_redrawpeers(b);
}

void jbox_apply_textlayout(t_jbox *b, const box_textlayout &layout) {
    // Only boxes made with a fitting width answer "bfixwidth"; to any other
    // box (a comment) the flag means nothing.
    if (layout.fixwidth && zgetfn(&b->b_ob, gensym("bfixwidth")))
        object_method_typed(b, gensym("bfixwidth"), 0, nullptr, nullptr);
    // A box that grows both ways takes its size from its text, so a wanted line count isn't
    // applied to it.
    if (b->b_growboth) return;
    if (layout.lines > 0) jbox_reline(b, psyms().patching_rect, static_cast<long>(layout.lines));
    if (b->b_presentation == 1 && layout.presentation_lines > 0)
        jbox_reline(b, psyms().presentation_rect, static_cast<long>(layout.presentation_lines));
}

void jbox_defer_textlayout(t_jbox *b, const box_textlayout &layout) {
    // A request that changes nothing is not kept.
    if (!layout.fixwidth && layout.lines <= 0 && layout.presentation_lines <= 0) return;
    atom a[3];
    // The three atoms must stay in this order, since jbox_take_textlayout reads them back by
    // position.
    atom_setlong(a, layout.fixwidth);
    atom_setlong(a + 1, layout.lines);
    atom_setlong(a + 2, layout.presentation_lines);
    object_obex_store(b, boxtextinfo(), reinterpret_cast<object *>(atomarray_new(3, a)));
}

// Hands out the stored layout once: the entry is gone after the first call, and a second call
// returns false.
bool jbox_take_textlayout(t_jbox *b, box_textlayout *layout) {
    object *held = nullptr;
    if (object_obex_lookup(b, boxtextinfo(), &held) != 0 || !held) return false;
    // The entry is taken out of the box's table before its atoms are read, which leaves this
    // function to free the array exactly once below, even when it holds too few atoms.
    object_obex_chuck(b, boxtextinfo());
    long ac = 0;
    atom *av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray *>(held), &ac, &av);
    if (ac >= 3) *layout = box_textlayout{atom_getlong(av), atom_getlong(av + 1), atom_getlong(av + 2)};
    object_free(held);
    return ac >= 3;
}

}  // namespace qor::patcher

extern "C" {

void jbox_setrect_fromatoms(t_jbox *b, symbol *which, long argc, atom *argv) {
    t_rect *r = rect_named(b, which);
    if (!r) return;
    // Starting from the current rectangle lets a short list change just its leading values: the
    // two atoms 40 50 move the box and keep its size. Atoms past the fourth are ignored.
    double v[4] = {r->x, r->y, r->width, r->height};
    bool refused = false;
    for (long i = 0; i < argc && i < 4; ++i) {
        v[i] = atom_getfloat(argv + i);
        refused = refused || !std::isfinite(v[i]);
    }
    // No box can be placed or drawn at a coordinate that is no number: the
    // setter keeps the box's own, and the user hears why.
    if (refused)
        object_error(&b->b_ob, "%s: a coordinate that is not a finite number is left as it was",
                     which ? which->name : "rect");
    jbox_setrect(b, which, v[0], v[1], v[2], v[3]);
}

// Adjusts the proposed rectangle in place; it never writes to the box. The steps run in a fixed
// order: shortcuts, the class's own "oksize", the minimum, the maximum, and last the fit to the
// text.
void jbox_checksize(t_jbox *b, symbol *which, t_rect *r) {
    t_rect *current = rect_named(b, which);
    if (!current || !r || text_deferred(b)) return;
    // A ready box whose size doesn't change needs no new measuring, so plain moves stay cheap. The
    // revalidating state set by jbox_validaterects switches this shortcut off.
    if ((b->b_state & JBOX_STATE_READY) && !(b->b_state & JBOX_STATE_REVALIDATING) && current->width > 0 &&
        current->height > 0 && r->width == current->width && r->height == current->height)
        return;
    if (which == psyms().presentation_rect && !b->b_presentation && r->width == 0 && r->height == 0) return;
    static symbol *const oksize_name = gensym("oksize"), *const min = gensym("min"), *const max = gensym("max");
    if (method oksize = zgetfn(&b->b_ob, oksize_name)) {
        using oksize_fn = long (*)(t_jbox *, t_rect *, symbol *);
        // A result of 0 means the class has settled the size itself, and the general limits and
        // the text fit are skipped.
        if (qor::kernel::fn_cast<oksize_fn>(oksize)(b, r, which) == 0) return;
    }
    double w = 0, h = 0;
    if (size_limit(b, min, &w, &h)) {
        r->width = std::max(r->width, w);
        r->height = std::max(r->height, h);
    }
    // Applied after the minimum, so the maximum wins if the two conflict. With limits of 20 20 and
    // 200 100, a request of 10 by 150 becomes 20 by 100.
    if (size_limit(b, max, &w, &h)) {
        r->width = std::min(r->width, w);
        r->height = std::min(r->height, h);
    }
    if (b->b_textfield && !b->b_growboth) {
        layout l = measure(b, r->width, r->height);
        // Widening changes where the lines wrap, so the height has to be measured again. If 30 is
        // asked for and the text needs at least 42, the width becomes 42 and the height is that of
        // the text at 42.
        if (l.minwidth > r->width) {
            r->width = l.minwidth;
            l = measure(b, r->width, r->height);
        }
        r->height = std::max(l.minheight, l.height);
    }
}

void jbox_validaterects(t_jbox *b) {
    if (!b || text_deferred(b)) return;
    // While this flag stands, jbox_checksize doesn't take its shortcut for an unchanged size, so
    // the rules apply even though the same rectangle is put back. It must be cleared at the end,
    // or later plain moves would lose the shortcut.
    b->b_state |= JBOX_STATE_REVALIDATING;
    const t_rect r = b->b_patching_rect;
    jbox_setrect(b, psyms().patching_rect, r.x, r.y, r.width, r.height);
    if (b->b_presentation) {
        const t_rect q = b->b_presentation_rect;
        jbox_setrect(b, psyms().presentation_rect, q.x, q.y, q.width, q.height);
    }
    b->b_state &= ~JBOX_STATE_REVALIDATING;
}

long jbox_intersectspt(t_jbox *b, symbol *which, double x, double y) {
    const t_rect *r = rect_named(b, which);
    if (!r) return 0;
    // The left and top edges belong to the box, the right and bottom ones don't: a box at x 10
    // with width 20 holds 10 but not 30, so boxes that touch never share a point.
    return (r->x <= x && x < r->x + r->width && r->y <= y && y < r->y + r->height) ? 1 : 0;
}

long jbox_hiddenforview(t_jbox *b, object *view) {
    if (!b) return 0;
    // A hidden box disappears only in a locked view; in an unlocked one it stays visible for
    // editing. A presentation view also leaves out boxes that aren't in the presentation, locked
    // or not.
    if (b->b_hidden && view && patcherview_get_locked(view)) return 1;
    return (view && object_attr_getlong(view, psyms().presentation) && !b->b_presentation) ? 1 : 0;
}

long jbox_getinletindex(t_jbox *b, void *inlet) {
    if (!b || !b->b_firstin || !inlet) return 0;
    // The index counts from 1 so that 0 can mean not found, whereas the cord functions here number
    // inlets and outlets from 0.
    long n = 1;
    for (auto *i = static_cast<t_inlet *>(b->b_ob.inlet); i; i = i->next, ++n)
        if (i == inlet) return n;
    return 0;
}

long jbox_getoutletindex(t_jbox *b, void *outlet) {
    if (!b || !b->b_firstin || !outlet) return 0;
    long n = 1;
    for (auto *o = static_cast<t_outlet *>(b->b_ob.outlet); o; o = o->next, ++n)
        if (o == outlet) return n;
    return 0;
}

long jbox_io_isconnected(t_jbox *b, long n, long which) {
    t_jpatcher *p = patcher_of(b);
    if (!p || !p->lines) return 0;
    long connected = 0;
    // A nonzero which asks about outlet n, and zero asks about inlet n. The visit covers the cords
    // at either end of the box, so the test must check which end is this box.
    p->lines->index().each(b, [&](t_jpatchline *l) {
        if (which ? (l->box1 == b && l->outletnum == n) : (l->box2 == b && l->inletnum == n)) connected = 1;
    });
    return connected;
}

void jbox_moveinlet(t_jbox *b, void *inlet) {
    object *held = b ? b->b_firstin : nullptr;
    if (!held || held == &b->b_ob || !inlet) return;
    auto *head = static_cast<t_inlet *>(held->inlet);
    if (!head || qor::kernel::is_container(head)) return;
    std::vector<std::pair<t_inlet *, double>> keys;
    // The positions are gathered for the whole chain before relinking starts, so that reorder
    // compares fixed keys.
    for (t_inlet *i = head; i; i = i->next) keys.emplace_back(i, maker_x(b, i, true));
    // The first entry of the chain carries the owner's extension table.
    t_hashtab *extension = head->extension;
    // Taken off the old head before the move and given to whichever inlet ends up first. Without
    // this, moving another inlet to the front would leave the table on an entry that no longer
    // leads the chain.
    head->extension = nullptr;
    t_inlet *first = reorder(head, static_cast<t_inlet *>(inlet), keys);
    first->extension = extension;
    held->inlet = first;
    reordered(b, true);
}

void jbox_moveoutlet(t_jbox *b, void *outlet) {
    object *held = b ? b->b_firstin : nullptr;
    if (!held || held == &b->b_ob || !outlet) return;
    auto *head = static_cast<t_outlet *>(held->outlet);
    if (!head) return;
    std::vector<std::pair<t_outlet *, double>> keys;
    for (t_outlet *o = head; o; o = o->next) keys.emplace_back(o, maker_x(b, o, false));
    held->outlet = reorder(head, static_cast<t_outlet *>(outlet), keys);
    reordered(b, false);
}

void jbox_inlet(t_jbox *b, void *inlet) {
    if (!b) return;
    // The lists are brought up to date first so that the box knows its inlets, then the new one is
    // moved to its place by position.
    jbox_io(b);
    jbox_moveinlet(b, inlet);
}

void jbox_outlet(t_jbox *b, void *outlet) {
    if (!b) return;
    jbox_io(b);
    jbox_moveoutlet(b, outlet);
}

// The parameters name the inlet's box first but the outlet's number before the inlet's. A number
// of -1 stands for any outlet or any inlet, and at most one of the two may be -1. Two ends on the
// same box are refused.
long jbox_outletcanconnecttoinlet(t_jbox *inletbox, t_jbox *outletbox, long o, long i) {
    t_jbox *A = inletbox, *B = outletbox;
    if (!A || !B || A == B) return 0;
    const long inlets = jbox_numinlets(A), outlets = jbox_numoutlets(B);
    if (inlets == 0 || outlets == 0 || (o == -1 && i == -1)) return 0;
    if (o < -1 || o >= outlets || i < -1 || i >= inlets) return 0;
    object *patcher = B->b_patcher;
    // With a wildcard, the first pair that can_join allows is enough; the accept methods further
    // down are consulted only once both numbers are definite.
    if (i == -1) {
        for (long j = 0; j < inlets; ++j)
            if (can_join(patcher, B, o, A, j)) return 1;
        return 0;
    }
    if (o == -1) {
        for (long k = 0; k < outlets; ++k)
            if (can_join(patcher, B, k, A, i)) return 1;
        return 0;
    }
    if (!can_join(patcher, B, o, A, i)) return 0;
    void *outlet = jbox_getoutlet(B, o);
    void *inlet = jbox_getinlet(A, i);
    object *from = jbox_getobject(B), *to = jbox_getobject(A);
    using accept_fn = long (*)(object *, object *, long, long, void *, void *);
    // The sending object is asked first and a 0 from it is final. The receiving object is then
    // asked with both pairs swapped, so that each method sees its own side first, and its answer
    // is returned as it is.
    if (method accept = zgetfn(from, gensym("connectionaccept")))
        if (qor::kernel::fn_cast<accept_fn>(accept)(from, to, o, i, outlet, inlet) == 0) return 0;
    if (method accept = zgetfn(to, gensym("connectionaccept_inlet")))
        return qor::kernel::fn_cast<accept_fn>(accept)(to, from, i, o, inlet, outlet);
    return 1;
}

long jbox_outletcanconnect(t_jbox *inletbox, t_jbox *outletbox, long o) {
    return jbox_outletcanconnecttoinlet(inletbox, outletbox, o, -1);
}

// Takes the outlet's box first, the reverse of jbox_outletcanconnect, and swaps the two on the way
// through.
long jbox_inletcanconnect(t_jbox *outletbox, t_jbox *inletbox, long i) {
    return jbox_outletcanconnecttoinlet(inletbox, outletbox, -1, i);
}

void jbox_getdrawparams(t_jbox *b, object *, t_jboxdrawparams *params) {
    t_jpatcher *p = patcher_of(b);
    if (!p || !params) return;
    params->d_inletheight = static_cast<float>(p->inletheight);
    params->d_inletoffset = static_cast<float>(p->inletoffset);
    params->d_outletheight = static_cast<float>(p->outletheight);
    params->d_outletoffset = static_cast<float>(p->outletoffset);
    params->d_cornersize = static_cast<float>(p->cornervalue);
    // Most of the drawing values come straight from the patcher, but the border has no thickness
    // unless this box asks for an outline.
    params->d_borderthickness = b->b_outline ? static_cast<float>(p->edgevalue) : 0.f;
    params->d_bordercolor = p->boxbordercolor;
    params->d_boxfillcolor = p->boxfillcolor;
}

// Resizes the box so that its text runs to k lines, by trying widths, since the wrapping is known
// only from measuring. Fields that shorten text with an ellipsis are left alone.
void jbox_reline(t_jbox *b, symbol *which, long k) {
    const t_rect *rp = rect_named(b, which);
    if (!rp || !b->b_textfield || object_attr_getlong(b->b_textfield, gensym("useellipsis"))) return;
    const t_rect r = *rp;
    const layout first = measure(b, r.width, r.height);
    const long c = first.lines;
    // The search is skipped for text of more than 30 lines, for a layout without lines, and when
    // the count already fits; k of 0 or less counts as one line in that comparison.
    if (c <= 30 && c != std::max(k, 1L) && c != 0) {
        if (k > 0) {
            // Too many lines call for a wider box, too few for a narrower one. Text on 3 lines at
            // width 100 with k = 2 is tried at 102, 104 and so on until it measures exactly 2
            // lines.
            const double step = c > k ? 2 : -2;
            double width = std::max(first.minwidth, r.width), used = width, lastheight = first.height;
            for (;;) {
                width += step;
                const layout l = measure(b, width, r.height);
                lastheight = l.height;
                if (l.lines == k) {
                    used = width;
                    break;
                }
                // Some counts are never reached, for instance when the line breaks in the text
                // exceed k. These bounds end the loop, and the width falls back to the original or
                // the least possible, whichever is larger.
                if (width > 4800 || width < l.minwidth) {
                    used = std::max(l.minwidth, r.width);
                    break;
                }
            }
            setrect(b, which, r.x, r.y, used, lastheight);
            jpatcher_boxnotify(b->b_patcher, b, psyms().textchanged);
        } else {
            // Without a wanted count the text is measured nearly unwrapped, and that width is
            // taken only if it isn't much larger than the box: at width 100 it must be under 220.
            const layout oneline = measure(b, 40000, r.height);
            if (oneline.width < r.width * 1.2 + 100) setrect(b, which, r.x, r.y, oneline.width, r.height);
        }
    } else if (first.width > r.width) {
        setrect(b, which, r.x, r.y, first.width, std::max(first.height, r.height));
    } else if (first.height > r.height) {
        setrect(b, which, r.x, r.y, r.width, first.height);
    }
}

void jbox_bfixwidth(t_jbox *b, symbol *, long argc, atom *argv) {
    if (!b || !b->b_textfield) return;
    t_jpatcher *p = patcher_of(b);
    if (!p) return;
    object *view = nullptr;
    symbol *which = rect_from_argument(argc, argv, &view);
    const t_rect *r = rect_named(b, which);
    if (!r) return;
    if (which == psyms().presentation_rect && !b->b_presentation && (r->width <= 0 || r->height <= 0)) return;
    const double T = p->inlettargetwidth;
    const double M = static_cast<double>(std::max(jbox_numinlets(b), jbox_numoutlets(b)));
    // Leaves room for the larger of the inlet and outlet counts: M targets of width T, gaps of
    // half a target between them, and the inset at both ends. With M = 3, T = 10 and an inset of 4
    // this is 30 + 8 + 10 = 48.
    const double minwidth = M * T + 2 * p->inletinset + 0.5 * T * (M - 1);
    double maxwidth = 1200;
    if (view) {
        double span[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(view, gensym("viewspan"), 4, span);
        // A view that shows no area yet (no window) leaves the default; a
        // box at or past the area's right edge gets the least width, never
        // one of nothing or less.
        if (span[2] > 0) maxwidth = std::max(minwidth, span[0] + span[2] - r->x);
    }
    interface_textfield_sizeboxtofittext(b->b_textfield, which, minwidth, maxwidth);
    jpatcher_boxnotify(b->b_patcher, b, psyms().textchanged);
}

void jbox_measuretext(t_jbox *b, symbol *which, long *lines, double *ratio) {
    const t_rect *r = rect_named(b, which);
    if (!r || !b->b_textfield) return;
    const layout l = measure(b, r->width, r->height);
    if (lines) *lines = l.lines;
    // The share of the box's width that the text takes, which jbox_fontfixwidth divides by to get
    // the same proportion back. A box of zero width gives 0, which is read there as no ratio.
    if (ratio) *ratio = r->width != 0 ? l.width / r->width : 0;
}

void jbox_fontfixwidth(t_jbox *b, symbol *which, long lines, double ratio) {
    if (!rect_named(b, which) || !b->b_textfield) return;
    // The line count is restored first, and the rectangle is read again below because this call
    // may have changed it.
    jbox_reline(b, which, lines);
    const t_rect r = *rect_named(b, which);
    const layout l = measure(b, r.width, r.height);
    // Scales the box so that the text fills the same share as before: text now 90 wide with a
    // ratio of 0.75 gives 120. Rounding up avoids a box slightly too narrow for its lines.
    const double width = ratio != 0 ? std::ceil(l.width / ratio) : r.width;
    if (object_attr_getlong(b->b_textfield, gensym("isediting"))) object_method(b->b_textfield, psyms().textchanged);
    setrect(b, which, r.x, r.y, width, r.height);
}

void jbox_set_to_defaultsize(t_jbox *b, symbol *, long argc, atom *argv) {
    if (!b) return;
    object *view = nullptr;
    symbol *which = rect_from_argument(argc, argv, &view);
    const bool presentation = which == psyms().presentation_rect;
    if (!presentation && which != psyms().patching_rect) return;
    t_dictionary *proto = dictionary_prototypefromclass(object_class(&b->b_ob));
    if (!proto) return;
    auto entry = [proto](symbol *key, t_rect *out) {
        long ac = 0;
        atom *av = nullptr;
        // A missing or short entry leaves the output untouched, so the lookups below can be
        // chained over one rectangle.
        if (dictionary_getatoms(proto, key, &ac, &av) != 0 || ac < 4) return false;
        *out = t_rect{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
        return true;
    };
    t_rect r{};
    bool found = entry(which, &r);
    const bool nonzero = found && r.width != 0 && r.height != 0;
    // A presentation entry with a zero side is no usable size, so the patching entry is tried next
    // and then the general one. For the patching rectangle any entry found is accepted as it is.
    if (presentation && !nonzero) found = entry(psyms().patching_rect, &r) || entry(psyms().rect_key, &r);
    if (!presentation && !found) found = entry(psyms().rect_key, &r);
    if (!found) return;
    // Only the size is taken from the prototype; the box stays where it is.
    t_size size{r.width, r.height};
    if (presentation)
        jbox_set_presentation_size(&b->b_ob, &size);
    else
        jbox_set_patching_size(&b->b_ob, &size);
}

void jbox_setrect_scalefontsize(t_jbox *b, symbol *which, t_rect *r) {
    const t_rect *current = rect_named(b, which);
    if (!current || !r) return;
    if (!b->b_textfield || b->b_growboth) {
        jbox_set_rect_for_sym(&b->b_ob, which, r);
        return;
    }
    long lines = 0;
    // The line count has to be read before the font changes, because jbox_reline restores it at
    // the end.
    jbox_measuretext(b, which, &lines, nullptr);
    // The font follows the height: 12 in a box going from 20 to 30 high becomes 18. This must come
    // before the new rectangle is set, since current points at the box's live rectangle and would
    // then already hold the new height.
    if (current->height > 0) jbox_setfontsize(b, b->b_fontsize * r->height / current->height);
    jbox_set_rect_for_sym(&b->b_ob, which, r);
    jbox_reline(b, which, lines);
}

void jbox_redraw_imp(t_jbox *b, long kind) {
    if (!b) return;
    // The store is atomic so that redraw requests from several threads can't race on this byte;
    // relaxed order is enough for the byte alone and orders no other data.
    std::atomic_ref<char>(b->b_redrawkind).store(static_cast<char>(kind), std::memory_order_relaxed);
    t_jpatcher *p = patcher_of(b);
    if (!p) return;
    t_jpatcher *shown = p;
    // A patcher without views of its own is drawn by the patcher that shows its box.
    while (visible_views(shown) <= 0 && shown->box) {
        auto *holder = reinterpret_cast<t_jbox *>(shown->box);
        if (jbox_getclassname(holder) != gensym("bpatcher")) break;
        t_jpatcher *up = patcher_of(holder);
        if (!up) break;
        shown = up;
    }
    const t_atom_long visible = visible_views(shown);
    if (visible > 0) {
        if (!shown->views || shown->views->empty()) post("patcher visviews positive, but no views");
        // The request goes to the queue element of the box's own patcher, not to that of the
        // patcher found above, which only decides whether anything is visible.
        if (p->redraw_request) sysqelem_set(p->redraw_request);
    } else if (visible < 0) {
        post("patcher visviews negative");
    }
}

void jbox_redrawifpeer(t_jbox *b, t_jbox *peer) {
    // Peers are other boxes of the same class; the box itself is excluded, so a caller that wants
    // it redrawn must ask separately.
    if (b && peer && peer != b && jbox_getclassname(peer) == jbox_getclassname(b)) jbox_redraw(peer);
}

void jbox_redrawpeers(t_jbox *b) {
    t_jpatcher *p = patcher_of(b);
    if (!p || p->freeing || !p->boxes) return;
    for (t_jbox *other : boxes_of(&p->ob)) jbox_redrawifpeer(b, other);
}

// Shaped as a callback for a walk over cords: the box arrives in an atom, and cords that end
// elsewhere are passed over. The outlet version below tests the starting box instead.
void jbox_updatelineifattachedtoinlet(t_jpatchline *l, void *, void *, atom *box) {
    if (l && box && reinterpret_cast<object *>(l->box2) == atom_getobj(box)) jpatchline_updateinletnum(l, 1);
}

void jbox_updatelineifattachedtooutlet(t_jpatchline *l, void *, void *, atom *box) {
    if (l && box && reinterpret_cast<object *>(l->box1) == atom_getobj(box)) jpatchline_updateoutletnum(l, 1);
}

}  // extern "C"
