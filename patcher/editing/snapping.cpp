// Snapping dragged points to the patcher's grid, to the edges and centres of
// nearby boxes and to the line of a connected cord, and the filters over
// lists of boxes that the canvas combines for snapping and for highlighting
// the boxes a cord being drawn can reach.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "patcher/editing/hit_geometry.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor.h"
#include "qor/qor_hittest.h"

using namespace qor::patcher::hits;

namespace qor::patcher::hits {

namespace {

// v rounded to the nearest multiple of g, halves away from zero; g <= 0
// leaves it, and so does a grid too wide to step (a document's 1e309 reads
// as infinite), which made the point no number at all.
double to_grid(double v, double g) {
    // Written as a negated test so that a grid size that is not a number is turned away here too.
    if (!(g > 0) || !std::isfinite(g)) return v;
    // Half a step is added away from zero, then the remainder is cut off. With g 15, v 22 becomes
    // 29.5 and ends at 15; v -23 becomes -30.5 and ends at -30.
    const double a = v > 0 ? v + 0.5 * g : v - 0.5 * g;
    return a - std::fmod(a, g);
}

bool same_atom(const atom &a, const atom &b) {
    return a.type == b.type && std::memcmp(&a.value, &b.value, sizeof a.value) == 0;
}

// The query of one box's attribute atoms; posts what makes no sense once a call.
struct attr_query {
    // 0 asks for equality; 1 and -1 both run the same "less than" test, and jpatcher_queryattr
    // turns the answer round for 1.
    long op;
    long valuecount;
    const atom *values;
    // Lives as long as the query, which one jpatcher_queryattr call shares between its boxes, so
    // many boxes give one post.
    bool posted = false;

    void post_once(const char *text) {
        if (!posted) post("%s", text);
        posted = true;
    }
    bool test(long ac, const atom *av) {
        if (ac != valuecount) return false;
        // Equality takes arrays of any length, atom by atom in order; an empty value equals an
        // empty query.
        if (op == 0) {
            for (long i = 0; i < ac; ++i)
                if (!same_atom(av[i], values[i])) return false;
            return true;
        }
        if (op != 1 && op != -1) {
            post_once("jpatcher_queryattr: unknown attr_op");
            return false;
        }
        if (ac > 1) {
            post_once("jpatcher_queryattr: can't test array attr in this way");
            return false;
        }
        if (ac < 1) return false;
        // The type of the box's atom decides how both sides are read, so the query's value goes
        // through the same getter. The comparison is strict: equal values give false.
        if (av[0].type == ATOM_FLOAT) return atom_getfloat(av) < atom_getfloat(values);
        if (av[0].type == ATOM_LONG) return atom_getlong(av) < atom_getlong(values);
        post_once("jpatcher_queryattr: not meaningful on this data type");
        return false;
    }
};

// Whether an inlet (outlet) of the candidate that the pair test lets through
// has its centre strictly on R's side of both lines.
template <typename Pair>
bool connectable_between(object *view, t_jbox *candidate, long which, t_pt ref, t_pt a1, t_pt a2, t_pt b1, t_pt b2,
                         Pair pair) {
    const long n = which ? jbox_numoutlets(candidate) : jbox_numinlets(candidate);
    t_rect r{};
    if (jbox_get_rect_for_view(candidate, view, &r) != 0) return false;
    for (long i = 0; i < n; ++i) {
        // The pair test comes first, so inlets or outlets that cannot be joined cost no placement
        // query.
        if (!pair(i)) continue;
        t_rect io{};
        if (jbox_ioplacement(candidate, nullptr, i, &io, nullptr, which) != 0) continue;
        // The placement is relative to the box, so the box's corner is added: a box at x 100 with
        // an inlet at 10, 8 wide, gives a centre of 114.
        const t_pt c{r.x + io.x + io.width * 0.5, r.y + io.y + io.height * 0.5};
        if (jgraphics_points_on_same_side_of_line(c, ref, a1, a2) && jgraphics_points_on_same_side_of_line(c, ref, b1, b2))
            return true;
    }
    return false;
}

}  // namespace

}  // namespace qor::patcher::hits

extern "C" {

// Either coordinate may be null and is then left out; each uses its own grid step. If the grid
// size can't be read, the point stays as it was.
void jpatcher_snappointtogrid(object *p, double *x, double *y) {
    if (!p) return;
    double gx = 0, gy = 0;
    if (jpatcher_get_gridsize(p, &gx, &gy) != 0) return;
    if (x) *x = to_grid(*x, gx);
    if (y) *y = to_grid(*y, gy);
}

// Moves one coordinate of the point, chosen by type, onto a line of the nearest fitting box and
// returns that box. Null means that nothing was in reach and the point is unchanged.
t_jbox *jpatcher_snappointtoobject(object *p, object *view, double *x, double *y, long count, atom *boxes,
                                   double distance, long excludecount, atom *excluded, long type) {
    if (!p || !x || !y || type < 1 || type > 6) return nullptr;
    // A count of zero or less means every box of the patcher is a candidate, not none.
    std::vector<t_jbox *> list = count > 0 ? boxes_of(p, count, boxes) : all_boxes(p);
    if (list.empty()) return nullptr;
    // Sorted, so that a large selection left out (all of a patcher's boxes
    // moved at once) is looked up, not walked, for every box.
    std::vector<t_jbox *> out = boxes_of(p, excludecount, excluded);
    std::sort(out.begin(), out.end());
    const bool presentation = view_in_presentation(view);
    double visible[4] = {0, 0, 0, 0};
    static symbol *const visiblecanvasrect = gensym("visiblecanvasrect");
    // Clipping needs a view that yields all four numbers; otherwise boxes out of sight take part
    // too.
    const bool clip = view && object_attr_getdouble_array(view, visiblecanvasrect, 4, visible) >= 4;
    const t_rect v{visible[0], visible[1], visible[2], visible[3]};
    // The line of a box that this type compares, and the coordinate it moves.
    auto line_of = [type](const t_rect &r) {
        // For a box at x 100, 40 wide, type 1 gives 100, type 3 gives 140 and type 6 gives 120;
        // types 2, 4 and 5 do the same vertically.
        switch (type) {
            case 1: return r.x;
            case 2: return r.y;
            case 3: return r.x + r.width;
            case 4: return r.y + r.height;
            case 5: return r.y + r.height / 2;
            default: return r.x + r.width / 2;
        }
    };
    // A reference into the caller's variable, so the assignment after the search is what moves the
    // point. It must agree with line_of: 1, 3 and 6 are horizontal.
    double &coordinate = (type == 1 || type == 3 || type == 6) ? *x : *y;
    std::vector<t_jbox *> kept;
    for (t_jbox *b : list) {
        if (std::binary_search(out.begin(), out.end(), b)) continue;
        const t_rect &r = rect_in(b, presentation);
        // The overlap is strict: a box that merely touches the border of the visible area is left
        // out.
        if (clip && !(r.x < v.x + v.width && v.x < r.x + r.width && r.y < v.y + v.height && v.y < r.y + r.height))
            continue;
        if (std::fabs(line_of(r) - coordinate) <= distance) kept.push_back(b);
    }
    // Nearness is judged from the point as it came in, using both coordinates, so this has to run
    // before the coordinate is overwritten.
    t_jbox *found = nearest_of(kept, presentation, *x, *y, [p](t_jbox *a, t_jbox *b) { return in_front(p, a, b); });
    if (found) coordinate = line_of(rect_in(found, presentation));
    return found;
}

// Returns 0 even when no cord fits: the caller has to look at index, which is then -1, and the
// other outputs are untouched. On success x, y is the cord's end at the box and otherx, othery its
// far end.
long jpatcher_snapobjecttoconnection(object *p, t_jbox *box, long count, atom *boxes, long mode, long any,
                                     double distance, long *index, double *x, double *y, long *destination,
                                     double *otherx, double *othery) {
    if (!p || !box || !index || !x || !y || !destination || !otherx || !othery) return -1;
    *index = -1;
    const std::vector<t_jbox *> dragged = boxes_of(p, count, boxes);
    bool best_is_destination = false;
    for (object *o = jpatcher_get_firstline(p); o;
         o = reinterpret_cast<object *>(jpatchline_get_nextline(reinterpret_cast<t_jpatchline *>(o)))) {
        auto *l = reinterpret_cast<t_jpatchline *>(o);
        t_jbox *source = jpatchline_get_box1(l), *dest = jpatchline_get_box2(l);
        if ((source != box && dest != box) || jpatchline_get_nummidpoints(l) != 0) continue;
        const bool is_destination = dest == box;
        // The number of the inlet or outlet on this box, whichever end of the cord lies here.
        const long n = is_destination ? jpatchline_get_inletnum(l) : jpatchline_get_outletnum(l);
        if (!any) {
            // Unless any is set, mode 3 passes over number 0 and mode 1 the last one: of three
            // inlets, mode 1 skips inlet 2.
            if (mode == 3 && n == 0) continue;
            if (mode == 1 && n == (is_destination ? jbox_numinlets(box) : jbox_numoutlets(box)) - 1) continue;
        }
        // A later cord replaces the best so far if its number is at least as high, but an outlet
        // never replaces an inlet. After outlet 2, inlet 1 is skipped and inlet 2 taken; after
        // inlet 0, outlet 3 is skipped.
        if (*index >= 0) {
            if (*index > n) continue;
            if (!is_destination && best_is_destination) continue;
        }
        t_jbox *far = is_destination ? source : dest;
        // A far box that is being dragged as well moves along, so its end is no fixed place to
        // align with.
        if (std::find(dragged.begin(), dragged.end(), far) != dragged.end()) continue;
        double sx = 0, sy = 0, ex = 0, ey = 0;
        if (jpatchline_get_startpoint(l, &sx, &sy) != 0 || jpatchline_get_endpoint(l, &ex, &ey) != 0) continue;
        // Takes cords whose start has the smaller y and whose ends differ in x by no more than
        // distance. The negated form also rejects coordinates that are not numbers.
        if (!(sy < ey) || !(std::fabs(sx - ex) <= distance)) continue;
        *index = n;
        *destination = is_destination ? 1 : 0;
        best_is_destination = is_destination;
        *x = is_destination ? ex : sx, *y = is_destination ? ey : sy;
        *otherx = is_destination ? sx : ex, *othery = is_destination ? sy : ey;
    }
    return 0;
}

long jpatcher_queryattr(object *p, symbol *attr, long op, long negate, long valuecount, atom *values, long *count,
                        atom *boxes) {
    if (!p || !attr || (valuecount > 0 && !values)) return -1;
    attr_query q{op, valuecount, values};
    // Op 1 keeps what op -1 leaves: the values at or above the query's.
    const bool invert = (negate != 0) != (op == 1);
    return filter_boxes(p, count, boxes, [&](t_jbox *b) {
        // Boxes without the attribute leave before the inversion below, so negate does not bring
        // them in.
        if (!object_attr_get(&b->b_ob, attr)) return false;
        long ac = 0;
        atom *av = nullptr;
        if (object_attr_getvalueof(&b->b_ob, attr, &ac, &av) != 0) {
            // The getter may have handed over memory before it failed, so the atoms are freed on
            // this path as well.
            if (av) sysmem_freeptr(av);
            return false;
        }
        const bool result = q.test(ac, av);
        if (av) sysmem_freeptr(av);
        // With op 1 and a query of 10, a box value of 12 fails "less than" and is kept, as is 10
        // itself; negate with op 1 cancels out and keeps 9.
        return result != invert;
    });
}

long jpatcher_understands(object *p, symbol *selector, long *count, atom *boxes) {
    if (!p || !selector) return -1;
    return filter_boxes(p, count, boxes, [&](t_jbox *b) { return my_object_getmethod(&b->b_ob, selector) != nullptr; });
}

long jpatcher_outletcanconnect(object *p, t_jbox *box, long outlet, long *count, atom *boxes) {
    if (!p || !box) return -1;
    // The receiving box goes first and the sending one second, then outlet and inlet; -1 stands
    // where no particular inlet is meant.
    return filter_boxes(p, count, boxes, [&](t_jbox *b) { return jbox_outletcanconnecttoinlet(b, box, outlet, -1) != 0; });
}

long jpatcher_inletcanconnect(object *p, t_jbox *box, long inlet, long *count, atom *boxes) {
    if (!p || !box) return -1;
    // The roles are swapped here: the given box receives and the candidate sends, with -1 in the
    // outlet's place.
    return filter_boxes(p, count, boxes, [&](t_jbox *b) { return jbox_outletcanconnecttoinlet(box, b, -1, inlet) != 0; });
}

long jpatcher_boxverticalposition(object *p, long below, long ignoreheight, double y, long *count, atom *boxes) {
    if (!p) return -1;
    return filter_boxes(p, count, boxes, [&](t_jbox *b) {
        // The patching rectangle is used whatever view is showing.
        const t_rect &r = b->b_patching_rect;
        const double h = ignoreheight ? 0 : r.height;
        // The two cases are exact opposites. For a box at y 50, 20 high, a y of 70 is not below
        // it, 71 is; with ignoreheight the limit is 50.
        return below ? y > r.y + h : y <= r.y + h;
    });
}

long jpatcher_hasconnectableinletbetweenlines(object *p, object *view, t_jbox *box, long index, t_pt ref, t_pt a1,
                                              t_pt a2, t_pt b1, t_pt b2, long *count, atom *boxes) {
    if (!p || !box) return -1;
    return filter_boxes(p, count, boxes, [&](t_jbox *c) {
        // Here index is an outlet of the given box and i runs over the candidate's inlets.
        return connectable_between(view, c, 0, ref, a1, a2, b1, b2,
                                   [&](long i) { return jbox_outletcanconnecttoinlet(c, box, index, i) != 0; });
    });
}

long jpatcher_hasconnectableoutletbetweenlines(object *p, object *view, t_jbox *box, long index, t_pt ref, t_pt a1,
                                               t_pt a2, t_pt b1, t_pt b2, long *count, atom *boxes) {
    if (!p || !box) return -1;
    return filter_boxes(p, count, boxes, [&](t_jbox *c) {
        // The mirror case: i runs over the candidate's outlets and index is an inlet of the given
        // box, so the two boxes change places in the call.
        return connectable_between(view, c, 1, ref, a1, a2, b1, b2,
                                   [&](long i) { return jbox_outletcanconnecttoinlet(box, c, i, index) != 0; });
    });
}

}  // extern "C"
