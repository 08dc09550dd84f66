// A box's rectangles and the inlets and outlets of its held object as the
// patcher sees them: counting, lookup, placement and the order in which an
// outlet serves its connections.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/foundation/atoms.h"
#include "kernel/messaging/inlet_outlet.h"
#include "patcher/model/patcher_records.h"

using namespace qor::patcher;
using qor::kernel::t_dll;
using qor::kernel::t_inlet;
using qor::kernel::t_outlet;

namespace {

object *held_of(t_jbox *b) { return b ? b->b_firstin : nullptr; }

// The held object's first proxy inlet, or null when it has none (its inlet
// word may hold its extension instead).
void *first_proxy(object *o) {
    if (!o || !o->inlet || qor::kernel::is_container(o->inlet)) return nullptr;
    return o->inlet;
}

long proxy_count(t_jbox *b) {
    long n = 0;
    for (auto *i = static_cast<t_inlet *>(b->b_ob.inlet); i; i = i->next) ++n;
    return n;
}

t_jpatcher *patcher_of(t_jbox *b) { return (b && is_patcher(b->b_patcher)) ? as_patcher(b->b_patcher) : nullptr; }

// Returns a pointer into the box itself, so a write through it changes the box. A name that is
// neither rectangle gives null, and both callers below then do nothing.
t_rect *rect_named(t_jbox *b, symbol *which) {
    if (which == psyms().patching_rect) return &b->b_patching_rect;
    if (which == psyms().presentation_rect) return &b->b_presentation_rect;
    return nullptr;
}

// The point a connection's receiver sorts by: its box's patching position,
// plus the proxy inlet's stored offset.
void receiver_key(object *receiver, double *x, double *y) {
    *x = *y = 0;
    object *owner = receiver;
    double offset = 0;
    // A connection may end at a proxy inlet or at the object itself. The offset is the one jbox_io
    // stored, so it has to be up to date before a sort; the object's own leftmost inlet counts as
    // offset 0.
    if (qor::kernel::is_inlet(receiver)) {
        auto *i = reinterpret_cast<t_inlet *>(receiver);
        owner = i->owner;
        offset = i->position;
    }
    object *box = nullptr;
    // A receiver with no owner or no box keeps the key 0, 0 set above.
    if (owner) object_obex_lookup(owner, psyms().pound_B, &box);
    if (!box) return;
    auto *b = reinterpret_cast<t_jbox *>(box);
    *x = b->b_patching_rect.x + offset;
    *y = b->b_patching_rect.y;
}

// Integer parts are compared as doubles: a box may lie beyond any integer's
// range.
bool beats(double x1, double y1, double x2, double y2) {
    // The x position decides first, and y only when both x share the same whole part. With 40.9
    // against 40.2 the x tie, so y 100 beats y 80. Further right wins, then further down.
    if (std::trunc(x1) != std::trunc(x2)) return std::trunc(x1 - x2) > 0;
    return std::trunc(y1 - y2) > 0;
}

}  // namespace

extern "C" {

void jbox_getrect(t_jbox *b, symbol *which, t_rect *r) {
    if (!b || !r) return;
    // An unknown name leaves the caller's rectangle as it was.
    if (t_rect *src = rect_named(b, which)) *r = *src;
}

void jbox_setrect(t_jbox *b, symbol *which, double x, double y, double width, double height) {
    if (!b) return;
    t_rect *r = rect_named(b, which);
    if (!r) return;
    // A coordinate that is no finite number keeps the one the box has.
    auto finite_or = [](double v, double kept) { return std::isfinite(v) ? v : kept; };
    t_rect proposed{finite_or(x, r->x), finite_or(y, r->y), finite_or(width, r->width), finite_or(height, r->height)};
    // The check works on a copy, so it can adjust the size before anything in the box changes.
    jbox_checksize(b, which, &proposed);
    // Compared after the check: a request that ends at the present rectangle causes no placement
    // and no notification.
    if (r->x == proposed.x && r->y == proposed.y && r->width == proposed.width && r->height == proposed.height) return;
    *r = proposed;
    // Inlet offsets depend on the patching width alone, so a presentation change skips this. It
    // runs before the notification, when the new rectangle is already stored.
    if (which == psyms().patching_rect) jbox_io(b);
    jpatcher_boxnotify(b->b_patcher, b, which);
    if (which == psyms().patching_rect) jbox_renumber_holder(b);
}

// Takes over the held object's inlet and outlet lists, then stores in each proxy inlet its x
// offset within the box. Run it again after the patching width or the held object changes.
void jbox_io(t_jbox *b) {
    if (!b) return;
    object *o = held_of(b);
    if (!o) {
        if (&b->b_ob != o) b->b_ob.inlet = b->b_ob.outlet = nullptr;
        return;
    }
    // A box that is its own held object already has its own lists in b_ob.
    if (o != &b->b_ob) {
        b->b_ob.inlet = first_proxy(o);
        b->b_ob.outlet = o->outlet;
    }
    // The leftmost inlet has no t_inlet of its own but takes place 0, so the proxies start at
    // place 1 when it is drawn. If placement fails, a proxy keeps its old offset.
    long n = b->b_drawfirstin ? 1 : 0;
    for (auto *i = static_cast<t_inlet *>(b->b_ob.inlet); i; i = i->next, ++n) {
        t_rect r{};
        // A box may be far wider than the 16-bit offset reaches.
        if (jbox_ioplacement(b, nullptr, n, &r, nullptr, 0) == 0) i->position = qor::kernel::saturate_to_short(r.x);
    }
}

void jbox_setinlet(t_jbox *b, object *o) {
    if (!b) return;
    jbox_redraw(b);
    // Cleared before the imbed call, which may return with no further work done here.
    b->b_drawfirstin = 0;
    b->b_firstin = o;
    // The old lists were the former object's; dropping them keeps the box from walking inlets it
    // no longer holds.
    if (o != &b->b_ob) b->b_ob.inlet = b->b_ob.outlet = nullptr;
    if (!o) return;
    static symbol *const imbed_name = gensym("imbed");
    // An object with its own imbed method takes over the rest of the setup: neither b_drawfirstin
    // nor the placement is touched here afterwards.
    if (method imbed = zgetfn(o, imbed_name)) {
        imbed(o, b);
        return;
    }
    qorclass *c = object_class(o);
    // Must be set before jbox_io, which counts inlet places from it.
    b->b_drawfirstin = (c && c->noinlet) ? 0 : 1;
    jbox_io(b);
}

long jbox_numinlets(t_jbox *b) {
    if (!b) return 0;
    return proxy_count(b) + (b->b_drawfirstin ? 1 : 0);
}

long jbox_numoutlets(t_jbox *b) {
    if (!b) return 0;
    long n = 0;
    for (auto *o = static_cast<t_outlet *>(b->b_ob.outlet); o; o = o->next) ++n;
    return n;
}

// The result has two kinds: place 0 gives the held object itself when its first inlet is drawn,
// and every other place gives a t_inlet. A place past the end gives null.
void *jbox_getinlet(t_jbox *b, long n) {
    if (!b || n < 0) return nullptr;
    if (b->b_drawfirstin) {
        if (n == 0) return held_of(b);
        --n;
    }
    auto *i = static_cast<t_inlet *>(b->b_ob.inlet);
    for (; i && n > 0; --n) i = i->next;
    return i;
}

void *jbox_getoutlet(t_jbox *b, long n) {
    if (!b || n < 0) return nullptr;
    auto *o = static_cast<t_outlet *>(b->b_ob.outlet);
    for (; o && n > 0; --n) o = o->next;
    return o;
}

// Computes the rectangle of inlet n, or of outlet n when which is nonzero, relative to the box's
// corner. It returns -1 and leaves r alone when n is out of range or the box is in no patcher.
long jbox_ioplacement(t_jbox *b, void *, long n, t_rect *r, double *spacing, long which) {
    t_jpatcher *p = patcher_of(b);
    if (!b || !r || n < 0 || !p) return -1;
    const long N = which ? jbox_numoutlets(b) : jbox_numinlets(b);
    if (n >= N) return -1;
    const double W = b->b_patching_rect.width, T = p->inlettargetwidth;
    // L is the centre of the leftmost place: with T 10 and an inset of 8 it is 13, so the left
    // edge falls on 8.
    double L = T * 0.5 + p->inletinset;
    if (which) {
        r->height = p->outletheight;
        r->y = static_cast<float>(b->b_patching_rect.height - r->height * 0.5 - p->outletoffset);
    } else {
        r->height = p->inletheight;
        r->y = p->inletoffset - r->height * 0.5;
    }
    if (spacing) *spacing = p->iospacing;
    if (N < 2) {
        // A lone place gets its full width if its right edge stays 3 short of the box's. With T 10
        // and L 13, a box 40 wide gives x 8 and width 10.
        if (0.5 * T + L <= W - 3) {
            r->width = T;
            r->x = L - 0.5 * T;
        } else if ((W - 3) - L >= 3) {
            r->width = 2 * ((W - 3) - L);
            r->x = L - 0.5 * r->width;
        } else if (W - 9 > 1) {
            // The two narrowest cases return at once, past the adjustments at the end. A box 15
            // wide gives x 6 and width 6; one 5 wide gives x 0.5 and width 4.
            r->x = W - 9;
            r->width = 6;
            return 0;
        } else {
            r->x = 0.1 * W;
            r->width = 0.8 * W > 6 ? 6 : 0.8 * W;
            return 0;
        }
    } else {
        // Width is shared out over the span between the outer centres, then held between 4 and T.
        // With W 126, L 13, ratio 0.5 and N 3, m is 100 * 0.5 / 2.5 = 20, cut to T.
        const double m = (W - 2 * L) * p->inletscaleratio / (N - p->inletscaleratio);
        r->width = m;
        if (m > T) r->width = T;
        if (m < 4) {
            r->width = 4;
            // When places of width 4 no longer fit the span, L moves so that they touch. With W
            // 40, L 13 and N 5, 20 exceeds 18, so L becomes 12 if the corner term is smaller, and
            // the centres lie 4 apart.
            if (N * 4 > W - 2 * L + 4) L = std::max(0.3 * static_cast<double>(p->cornervalue), (W - 4.0 * (N - 1)) * 0.5);
        }
        // Centres are spread evenly from L to W - L: with W 126, L 13 and N 3 they are 13, 63 and
        // 113.
        if (n > 0) L = L + (W - 2 * L) * n / (N - 1);
        r->x = L - r->width * 0.5;
    }
    if (r->x < 0) r->x = 0;
    // Narrowing around the centre moves the first place's left edge right of the inset; it is put
    // back there at width T.
    if (n == 0 && r->x > p->inletinset) {
        r->x = p->inletinset;
        r->width = T;
    }
    return 0;
}

// An insertion sort that relinks the existing connection nodes, so pointers to them stay good.
// Receivers end up ordered right to left, then bottom to top.
void jbox_sort_outlet(t_jbox *, void *outlet) {
    auto *o = static_cast<t_outlet *>(outlet);
    if (!o || !o->connections) return;
    std::vector<t_dll *> old;
    // Collected before relinking, which overwrites the next pointers.
    for (t_dll *c = o->connections; c; c = c->next) old.push_back(c);
    std::vector<t_dll *> placed;
    for (t_dll *c : old) {
        double x1, y1;
        receiver_key(c->receiver, &x1, &y1);
        auto at = placed.end();
        for (auto it = placed.begin(); it != placed.end(); ++it) {
            double x2, y2;
            receiver_key((*it)->receiver, &x2, &y2);
            // Goes in before the first connection it beats, so connections with equal keys keep
            // their present order.
            if (beats(x1, y1, x2, y2)) {
                at = it;
                break;
            }
        }
        placed.insert(at, c);
    }
    t_dll *prev = nullptr;
    for (t_dll *c : placed) {
        c->prev = prev;
        c->next = nullptr;
        if (prev)
            prev->next = c;
        else
            o->connections = c;
        prev = c;
    }
}

}  // extern "C"
