// The patcher's geometric questions as one view shows it: the box or cord
// under a point, the nearest box, the next box in a direction, stacking
// order, and the rectangle a set of boxes and their cords spans.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "patcher/editing/hit_geometry.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor.h"
#include "qor/qor_hittest.h"

namespace qor::patcher::hits {

t_jbox *box_at(object *p, atom *a) {
    object *o = jpatcher_boxfromatom(p, a);
    return is_box(o) ? reinterpret_cast<t_jbox *>(o) : nullptr;
}

std::vector<t_jbox *> boxes_of(object *p, long count, atom *boxes) {
    std::vector<t_jbox *> out;
    if (!boxes || count <= 0) return out;
    out.reserve(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i)
        if (t_jbox *b = box_at(p, boxes + i)) out.push_back(b);
    return out;
}

std::vector<t_jbox *> all_boxes(object *p) {
    const t_jpatcher *x = as_patcher(p);
    return x->boxes ? x->boxes->to_vector() : std::vector<t_jbox *>{};
}

bool in_front(object *p, t_jbox *a, t_jbox *b) {
    const t_jpatcher *x = as_patcher(p);
    if (!x->boxes || !x->boxes->contains(a) || !x->boxes->contains(b)) return false;
    return x->boxes->before(b, a);
}

namespace {

// The flags of a box that keep it out of the point hit test.
enum : uint8_t { kHidden = 1, kIgnoreClick = 2, kBackground = 4, kPresentation = 8 };

}  // namespace

}  // namespace qor::patcher::hits

namespace qor::patcher {

// The boxes' rectangles (as a view in or out of presentation shows them)
// and flags, in the patcher's order, side by side in memory: a point is
// answered from one pass over them. It is made again when the box list or
// any box has changed since (every change of a box's rectangles or flags
// sends a box notification).
struct hit_cache {
    struct entry {
        t_rect rect;
        t_jbox *box;
        uint8_t flags;
    };
    uint64_t version = 0, serial = 0;
    bool presentation = false, made = false;
    std::vector<entry> entries;
    // The edges of each entry's rectangle, apart, for the first look; a
    // rectangle of negative size has its edges swapped so that the look
    // keeps it (it is tried by the full rule). Not a number: never near.
    std::vector<double> left, top, right, bottom;
    std::vector<uint8_t> near;  // the first look's answers, per entry
};

void free_hit_cache(t_jpatcher *x) {
    delete x->hitcache;
    x->hitcache = nullptr;
}

}  // namespace qor::patcher

namespace qor::patcher::hits {

namespace {

hit_cache &boxes_as_shown(t_jpatcher *x, bool presentation) {
    if (!x->hitcache) x->hitcache = new hit_cache;
    hit_cache &c = *x->hitcache;
    const uint64_t version = x->boxes->version(), serial = __atomic_load_n(&x->boxserial, __ATOMIC_RELAXED);
    if (c.made && c.version == version && c.serial == serial && c.presentation == presentation) return c;
    c.entries.clear();
    c.left.clear(), c.top.clear(), c.right.clear(), c.bottom.clear();
    c.entries.reserve(x->boxes->size());
    for (t_jbox *b : *x->boxes) {
        const uint8_t flags = (b->b_hidden ? kHidden : 0) | (b->b_ignoreclick ? kIgnoreClick : 0) |
                              (b->b_background ? kBackground : 0) | (b->b_presentation ? kPresentation : 0);
        const t_rect r = rect_in(b, presentation);
        c.entries.push_back({r, b, flags});
        const double x0 = r.x, x1 = r.x + r.width, y0 = r.y, y1 = r.y + r.height;
        c.left.push_back(std::min(x0, x1)), c.right.push_back(std::max(x0, x1));
        c.top.push_back(std::min(y0, y1)), c.bottom.push_back(std::max(y0, y1));
    }
    c.near.assign(c.entries.size(), 0);
    c.version = version, c.serial = serial, c.presentation = presentation, c.made = true;
    return c;
}

// A box the point hit test may try, with where it stands.
struct candidate {
    t_jbox *box;
    double distance;  // squared; 0 inside
    long order;       // place in the patcher's list, back to front
};

}  // namespace

}  // namespace qor::patcher::hits

using namespace qor::patcher::hits;
using qor::patcher::as_patcher;
using qor::patcher::t_jpatcher;

extern "C" {

// The boxes are tried as the nearest-box rule picks them one after another:
// those holding the point from the front-most back, then the others by
// squared distance (the earlier of equals). A box beyond the distance at
// which any box's own test can still answer is never hit, so those are not
// tried at all, and trying stops at the first box that answers a part.
long jpatcher_hittest(object *p, object *view, long *part, t_jbox **box, long *index, double x, double y) {
    if (part) *part = 0;
    if (box) *box = nullptr;
    if (index) *index = 0;
    if (!p || !view) return -1;
    const t_jpatcher *px = as_patcher(p);
    if (!px->boxes || px->boxes->empty()) return 0;
    const view_state v = read_view(view, 0);
    const bool bglocked = px->bglocked != 0;
    const double reach = hit_reach(p), reach2 = reach * reach;
    // Kept per call: a box showing a patcher asks the hit test of that
    // patcher from inside this one.
    std::vector<candidate> inside, near;
    const uint8_t out = kHidden | kIgnoreClick | (bglocked ? kBackground : 0);
    hit_cache &c = boxes_as_shown(as_patcher(p), v.presentation);
    const size_t n = c.entries.size();
    // The first look, two boxes at a time and without branches: within the
    // reach on both axes.
    {
        using pair = double __attribute__((vector_size(16)));
        using mask = long long __attribute__((vector_size(16)));
        const double *l = c.left.data(), *t = c.top.data(), *r = c.right.data(), *b = c.bottom.data();
        uint8_t *near_flags = c.near.data();
        const pair px2{x, x}, py2{y, y}, reach2v{reach, reach};
        size_t i = 0;
        for (; i + 2 <= n; i += 2) {
            pair l2, t2, r2, b2;
            std::memcpy(&l2, l + i, sizeof l2);
            std::memcpy(&t2, t + i, sizeof t2);
            std::memcpy(&r2, r + i, sizeof r2);
            std::memcpy(&b2, b + i, sizeof b2);
            const mask m = (px2 >= l2 - reach2v) & (px2 <= r2 + reach2v) & (py2 >= t2 - reach2v) & (py2 <= b2 + reach2v);
            near_flags[i] = m[0] != 0;
            near_flags[i + 1] = m[1] != 0;
        }
        for (; i < n; ++i)
            near_flags[i] = static_cast<uint8_t>((x >= l[i] - reach) & (x <= r[i] + reach) & (y >= t[i] - reach) &
                                                 (y <= b[i] + reach));
    }
    for (size_t i = 0; i < n; ++i) {
        // Eight answers at a time: most are all no.
        if ((i & 7) == 0 && i + 8 <= n) {
            uint64_t eight = 0;
            std::memcpy(&eight, c.near.data() + i, sizeof eight);
            if (!eight) {
                i += 7;
                continue;
            }
        }
        if (!c.near[i]) continue;
        const hit_cache::entry &e = c.entries[i];
        const long order = static_cast<long>(i) + 1;
        const t_rect &r = e.rect;
        if ((e.flags & out) || (v.presentation && !(e.flags & kPresentation))) continue;
        if (holds(r, x, y)) {
            inside.push_back({e.box, 0, order});
            continue;
        }
        const double d = squared_distance(r, x, y);
        // Not a number, or too far for the nearest-box rule: never tried.
        if (!(d < 1e10)) continue;
        if (d <= reach2 || r.width < 0 || r.height < 0) near.push_back({e.box, d, order});
    }
    long found = 0, found_index = 0;
    t_jbox *hit = nullptr;
    auto attempt = [&](t_jbox *b) {
        long pt = 0;
        box_hit(b, v, &pt, &found_index, x, y);
        if (pt == 0) return false;
        found = pt, hit = b;
        return true;
    };
    bool done = false;
    for (auto it = inside.rbegin(); it != inside.rend() && !done; ++it) done = attempt(it->box);
    if (!done) {
        std::sort(near.begin(), near.end(), [](const candidate &a, const candidate &b) {
            return a.distance != b.distance ? a.distance < b.distance : a.order < b.order;
        });
        for (auto it = near.begin(); it != near.end() && !done; ++it) done = attempt(it->box);
    }
    if (part) *part = found;
    if (box) *box = hit;
    if (index) *index = hit ? found_index : 0;
    return 0;
}

long jpatcher_hittest_line(object *p, object *, t_jpatchline **line, long *part, double x, double y) {
    if (line) *line = nullptr;
    if (part) *part = 0;
    if (!p) return 0;
    static symbol *const hittest = gensym("hittest");
    for (object *l = jpatcher_get_firstline(p); l; l = reinterpret_cast<object *>(
                                                     jpatchline_get_nextline(reinterpret_cast<t_jpatchline *>(l)))) {
        atom args[4], rv{};
        atom_setfloat(args, x - 2);
        atom_setfloat(args + 1, y - 2);
        atom_setfloat(args + 2, 5);
        atom_setfloat(args + 3, 5);
        atom_setlong(&rv, -1);
        if (object_method_typed(l, hittest, 4, args, &rv) != 0) continue;
        if (atom_getlong(&rv) < 0) continue;
        if (line) *line = reinterpret_cast<t_jpatchline *>(l);
        if (part) *part = static_cast<long>(atom_getlong(&rv));
        break;
    }
    return 0;
}

long jpatcher_nearestbox(object *p, object *view, long count, atom *boxes, t_jbox **box, double x, double y) {
    if (box) *box = nullptr;
    if (!p || !boxes || !box) return -1;
    const std::vector<t_jbox *> list = boxes_of(p, count, boxes);
    *box = nearest_of(list, view_in_presentation(view), x, y, [p](t_jbox *a, t_jbox *b) { return in_front(p, a, b); });
    return 0;
}

long jpatcher_sortboxes_byzorder(object *p, long reverse, long count, atom *boxes) {
    if (!p || !boxes) return -1;
    if (count < 2) return 0;
    const t_jpatcher *x = as_patcher(p);
    if (!x->boxes) return 0;
    // The boxes of the list in the patcher's order; what names no box of it
    // keeps its place at the end.
    std::vector<atom> listed, others;
    std::vector<std::pair<t_jbox *, atom>> known;
    for (long i = 0; i < count; ++i) {
        t_jbox *b = box_at(p, boxes + i);
        if (b && x->boxes->contains(b)) known.emplace_back(b, boxes[i]);
        else others.push_back(boxes[i]);
    }
    std::stable_sort(known.begin(), known.end(), [&](const auto &a, const auto &b) {
        return reverse ? x->boxes->before(b.first, a.first) : x->boxes->before(a.first, b.first);
    });
    long n = 0;
    for (const auto &k : known) boxes[n++] = k.second;
    for (const atom &a : others) boxes[n++] = a;
    return 0;
}

long jpatcher_findnextbox(object *p, object *view, t_jbox *box, long direction, long count, atom *boxes,
                          t_jbox **next) {
    if (next) *next = nullptr;
    if (!p || !box || !next || direction < JPATCHER_UP || direction > JPATCHER_RIGHT) return 0;
    const std::vector<t_jbox *> list = count > 0 ? boxes_of(p, count, boxes) : all_boxes(p);
    const bool presentation = view_in_presentation(view);
    const t_rect s = rect_in(box, presentation);
    const double x0 = s.x, x1 = s.x + s.width, y0 = s.y, y1 = s.y + s.height;
    const bool vertical = direction == JPATCHER_UP || direction == JPATCHER_DOWN;
    t_jbox *best = nullptr;
    double best_distance = 0, best_offset = 0;
    for (t_jbox *b : list) {
        if (b == box) continue;
        const t_rect c = rect_in(b, presentation);
        const double l = c.x, r = c.x + c.width, t = c.y, bottom = c.y + c.height;
        double distance = 0;
        switch (direction) {
            case JPATCHER_UP: distance = y0 - bottom >= 0 ? y0 - bottom : y0 - t; break;
            case JPATCHER_DOWN: distance = t - y1 >= 0 ? t - y1 : bottom - y1; break;
            case JPATCHER_LEFT: distance = x0 - r >= 0 ? x0 - r : x0 - l; break;
            default: distance = l - x1 >= 0 ? l - x1 : r - x1; break;
        }
        if (!(distance > 0)) continue;
        // Across the direction: 0 when the ranges overlap (an end of the
        // candidate's inside the source's, or the candidate's covering it).
        const double a0 = vertical ? x0 : y0, a1 = vertical ? x1 : y1;
        const double b0 = vertical ? l : t, b1 = vertical ? r : bottom;
        const bool overlaps = (a0 <= b0 && b0 <= a1) || (a0 <= b1 && b1 <= a1) || (b0 <= a0 && a1 <= b1);
        const double offset = overlaps ? 0 : std::fabs(b0 - a0);
        bool wins;
        if (!best) wins = true;
        else if (offset == 0 && best_offset != 0) wins = true;
        else if (offset != 0 && best_offset == 0) wins = false;
        else wins = distance <= best_distance;
        if (wins) best = b, best_distance = distance, best_offset = offset;
    }
    *next = best;
    return 0;
}

long jpatcher_boxspan_flags(object *p, object *view, long count, atom *boxes, long flags, t_rect *r) {
    if (!p || !r) return -1;
    *r = t_rect{0, 0, 0, 0};
    const std::vector<t_jbox *> list = count > 0 ? boxes_of(p, count, boxes) : all_boxes(p);
    if (list.empty()) return 0;
    const bool presentation = view_in_presentation(view);
    static symbol *const box_space = gensym("box");
    const bool box_names = as_patcher(p)->classnamespace == box_space;
    auto inout = [&](t_jbox *b) {
        const char *name = jbox_getclassname(b) ? jbox_getclassname(b)->name : "";
        if (box_names) return !std::strcmp(name, "inlet") || !std::strcmp(name, "outlet");
        return !std::strcmp(name, "in") || !std::strcmp(name, "out") || !std::strcmp(name, "in~") ||
               !std::strcmp(name, "out~");
    };
    double minx = 1e10, miny = 1e10, maxx = -1e10, maxy = -1e10;
    bool widened = false;
    auto widen = [&](const t_rect &q) {
        // A rectangle that is not a number widens nothing.
        if (std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.width) || std::isnan(q.height)) return;
        minx = std::min(minx, q.x), miny = std::min(miny, q.y);
        maxx = std::max(maxx, q.x + q.width), maxy = std::max(maxy, q.y + q.height);
        widened = true;
    };
    for (t_jbox *b : list) {
        if (view && jbox_hiddenforview(b, view)) continue;
        if ((flags & JPATCHER_SPAN_NOINOUTS) && inout(b)) continue;
        widen(rect_in(b, presentation));
    }
    if (!widened) minx = miny = maxx = maxy = 0;
    if (!(flags & JPATCHER_SPAN_NOLINES) && !presentation) {
        std::vector<atom> atoms(list.size());
        for (size_t i = 0; i < list.size(); ++i) atom_setobj(&atoms[i], &list[i]->b_ob);
        long n = 0;
        atom *lines = nullptr;
        jpatcher_getfullyconnectedlines(p, static_cast<long>(atoms.size()), atoms.data(), &n, &lines);
        const bool locked = view && patcherview_get_locked(view);
        static symbol *const getbounds = gensym("getbounds");
        for (long i = 0; i < n; ++i) {
            auto *l = reinterpret_cast<t_jpatchline *>(atom_getobj(lines + i));
            if (!l || (locked && jpatchline_get_hidden(l))) continue;
            t_rect q{};
            if (!zgetfn(&l->ob, getbounds)) continue;
            object_method(&l->ob, getbounds, &q);
            widen(q);
        }
        if (lines) sysmem_freeptr(lines);
    }
    *r = t_rect{minx, miny, maxx - minx, maxy - miny};
    return 0;
}

long jpatcher_boxspan(object *p, object *view, long count, atom *boxes, t_rect *r) {
    return jpatcher_boxspan_flags(p, view, count, boxes, 0, r);
}

long jpatcher_rectintersectsboxrect(object *p, t_rect *r, symbol *rectattr, long *count, atom *boxes) {
    if (!p || !r || !rectattr) return -1;
    const t_rect q = *r;
    return filter_boxes(p, count, boxes, [&](t_jbox *b) {
        t_rect br{};
        if (jbox_get_rect_for_sym(&b->b_ob, rectattr, &br) != 0) return false;
        return br.x < q.x + q.width && q.x < br.x + br.width && br.y < q.y + q.height && q.y < br.y + br.height;
    });
}

}  // extern "C"
