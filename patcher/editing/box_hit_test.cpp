// Which part of one box lies under a point: nothing, its content (the
// object takes the click), an inlet or an outlet, or the box as an item to
// select, move and resize. The rules differ in locked and unlocked views,
// in presentation, and under "autolockunselected", where boxes that take
// the mouse are clicked through even unlocked and unselected boxes lose the
// depth of their inlet and outlet bands.
#include <algorithm>
#include <cmath>

#include "patcher/editing/hit_geometry.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor.h"
#include "qor/qor_hittest.h"

namespace qor::patcher::hits {

namespace {

struct box_hit_symbols {
    symbol *unlockedinteraction = gensym("unlockedinteraction");
    symbol *autolockunselected = gensym("autolockunselected");
    symbol *zoomfactor = gensym("zoomfactor");
    symbol *hittest = gensym("hittest");
    symbol *noautolockunselected = gensym("noautolockunselected");
    symbol *mousedown = gensym("mousedown");
    symbol *mt_mousedown = gensym("mt_mousedown");
    symbol *subview = gensym("subview");
    symbol *offset = gensym("offset");
    symbol *patcher = gensym("patcher");
};
const box_hit_symbols &hsyms() {
    static const box_hit_symbols s;
    return s;
}

using box_hittest_method = long (*)(object *box, object *view, t_pt pt);
using box_answer_method = long (*)(object *box);

// The inlet (outlet) rectangle n grown for the mouse; with prioritize, the
// part beyond the box's top (bottom) edge is cut off so that cords win there.
bool io_hit(t_jbox *b, long n, long which, const view_state &v, double px, double py, double h) {
    t_rect r{};
    if (jbox_ioplacement(b, nullptr, n, &r, nullptr, which) != 0) return false;
    const double gx = v.zoom <= 1.25 ? 4 : 5 - v.zoom, gy = v.zoom <= 1.25 ? 3 : 4 - v.zoom;
    r.x -= gx * 0.5, r.y -= gy * 0.5, r.width += gx, r.height += gy;
    if (v.prioritize && which == 0 && r.y < 0) {
        r.height += r.y;
        r.y = 0;
    }
    if (v.prioritize && which == 1 && r.y + r.height > h) r.height = h - r.y + 1;
    return holds(r, px, py);
}

// The part a box that shows a patcher answers inside it in an unlocked view.
long contained_part(t_jbox *b, object *view, long *index, double px, double py) {
    long part = 0, inner_index = 0;
    t_jbox *inner = nullptr;
    jboxview_hittest(b, view, &part, &inner, &inner_index, px, py);
    if (part == 0 || (inner && inner->b_ignoreclick)) return JBOX_HIT_EDIT;
    if (index) *index = inner_index;
    return part;
}

}  // namespace

view_state read_view(object *view, long modifiers) {
    const box_hit_symbols &s = hsyms();
    view_state v;
    v.view = view;
    if (view) {
        v.lockedlike = object_attr_getlong(view, s.unlockedinteraction) != 0 || patcherview_get_locked(view) != 0;
        v.presentation = patcherview_get_presentation(view) != 0;
        v.autolock = object_attr_getlong(view, s.autolockunselected) != 0;
        v.zoom = object_attr_getfloat(view, s.zoomfactor);
    }
    v.prioritize = (preferences_getlong("prioritizepatchlines") != 0) != ((modifiers & 8) != 0);
    return v;
}

void box_hit(t_jbox *b, const view_state &v, long *part, long *index, double x, double y) {
    const box_hit_symbols &s = hsyms();
    object *box = &b->b_ob;
    long result = JBOX_HIT_NOTHING;
    bool ignore = b->b_ignoreclick != 0;
    if (!ignore && v.autolock) {
        if (method m = zgetfn(box, s.noautolockunselected))
            ignore = reinterpret_cast<box_answer_method>(reinterpret_cast<void (*)()>(m))(box) != 0;
        else
            ignore = !zgetfn(box, s.mousedown) && !zgetfn(box, s.mt_mousedown);
    }
    const t_rect r = rect_in(b, v.presentation);
    const double px = x - r.x, py = y - r.y, w = r.width, h = r.height;
    t_jboxdrawparams dp{};
    jbox_getdrawparams(b, nullptr, &dp);
    double inband = double(dp.d_inletheight) + dp.d_inletoffset, outband = double(dp.d_outletheight) + dp.d_outletoffset;
    // Asked at most once, and only where the answer matters.
    int selected = -1;
    auto is_selected = [&] {
        if (selected < 0) selected = v.view && patcherview_isboxselected(v.view, box) ? 1 : 0;
        return selected == 1;
    };
    if (v.view && v.autolock && !ignore && !is_selected()) inband = outband = 0;

    if (!v.lockedlike && !v.presentation) {
        if (py <= inband) {
            const long n = jbox_numinlets(b);
            for (long i = 0; i < n; ++i)
                if (io_hit(b, i, 0, v, px, py, h)) {
                    if (part) *part = JBOX_HIT_INLET;
                    if (index) *index = i;
                    return;
                }
        } else if (py >= h - outband) {
            const long n = jbox_numoutlets(b);
            for (long i = 0; i < n; ++i)
                if (io_hit(b, i, 1, v, px, py, h)) {
                    if (part) *part = JBOX_HIT_OUTLET;
                    if (index) *index = i;
                    return;
                }
        }
    }

    const t_pt at{px, py};
    if (0 <= px && px < w && 0 <= py && py < h) {
        const bool outline = jgraphics_ptinroundedrect(at, t_rect{0, 0, w, h}, dp.d_cornersize, dp.d_cornersize) != 0;
        if (v.lockedlike) {
            if (method m = zgetfn(box, s.hittest))
                result = reinterpret_cast<box_hittest_method>(reinterpret_cast<void (*)()>(m))(box, v.view, at) ? JBOX_HIT_CONTENT : JBOX_HIT_NOTHING;
            else
                result = outline ? JBOX_HIT_CONTENT : JBOX_HIT_NOTHING;
        } else if (v.autolock && jbox_get_jboxview(b)) {
            result = contained_part(b, v.view, index, px, py);
        } else if (outline) {
            result = v.autolock && !ignore ? JBOX_HIT_CONTENT : JBOX_HIT_EDIT;
        }
    } else if (!v.lockedlike && (v.autolock || is_selected())) {
        const double m = v.autolock ? 6 : 3;
        if (holds(t_rect{-m, -m, w + 2 * m, h + 2 * m}, px, py)) result = JBOX_HIT_EDIT;
    }
    if (part) *part = result;
}

double hit_reach(object *p) {
    const t_jpatcher *x = as_patcher(p);
    // The margin (at most 6), the growth for the mouse (at most 2 a side),
    // the widest inlet or outlet (6, 4 or the target width) and how far the
    // measures, the inset and the corner can push one past an edge.
    const double reach = 6 + 2 + 6 + std::fabs(x->inletheight) + std::fabs(x->inletoffset) +
                         std::fabs(x->outletheight) + std::fabs(x->outletoffset) + 2 * std::fabs(x->inlettargetwidth) +
                         std::fabs(x->inletinset) + std::fabs(static_cast<double>(x->cornervalue)) + 1;
    return std::isfinite(reach) ? reach : std::numeric_limits<double>::infinity();
}

}  // namespace qor::patcher::hits

using namespace qor::patcher::hits;

extern "C" {

long jbox_hittest(t_jbox *b, object *view, long modifiers, long *part, long *index, double x, double y) {
    if (part) *part = JBOX_HIT_NOTHING;
    if (!b) return 0;
    box_hit(b, read_view(view, modifiers), part, index, x, y);
    return 0;
}

long jboxview_hittest(t_jbox *b, object *view, long *part, t_jbox **inner, long *index, double x, double y) {
    const box_hit_symbols &s = hsyms();
    // A patcher shown inside one of its own boxes must not send this round for ever.
    for (int depth = 0; depth < 32; ++depth) {
        if (part) *part = 0;
        if (inner) *inner = nullptr;
        if (index) *index = 0;
        if (!b || !object_attr_get(&b->b_ob, s.subview)) return 0;
        object *sub = object_attr_getobj(&b->b_ob, s.subview);
        if (!sub) return 0;
        double offset[2] = {0, 0};
        if (object_attr_get(&b->b_ob, s.offset)) object_attr_getdouble_array(&b->b_ob, s.offset, 2, offset);
        x -= offset[0], y -= offset[1];
        object *shown = object_attr_getobj(sub, s.patcher);
        if (!shown) return 0;
        t_jbox *hit = nullptr;
        jpatcher_hittest(shown, sub, part, &hit, index, x, y);
        if (inner) *inner = hit;
        if (!hit || !jbox_get_jboxview(hit)) return 0;
        const t_rect r = rect_in(hit, view_in_presentation(sub));
        b = hit, view = sub, x -= r.x, y -= r.y;
    }
    return 0;
}

}  // extern "C"
