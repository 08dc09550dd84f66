// Geometric questions about the boxes of a patcher: the inlet or outlet
// nearest a point, the nearest boxes below a box, scaling boxes and their
// fonts, and the font of a box made from a legacy line.
#include <algorithm>
#include <cmath>

#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"

using namespace qor::patcher;

namespace {

bool contains_point(const t_rect &r, double x, double y) {
    return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
}

bool contains_rect(const t_rect &outer, const t_rect &inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

t_rect clip(const t_rect &r, const t_rect &to) {
    const double x0 = std::max(r.x, to.x), y0 = std::max(r.y, to.y);
    const double x1 = std::min(r.x + r.width, to.x + to.width), y1 = std::min(r.y + r.height, to.y + to.height);
    return t_rect{x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

// The box's rectangle in a view: the presentation rectangle when both the
// box and the view are in presentation.
t_rect rect_in_view(t_jbox *b, object *view) {
    if (b->b_presentation && view && object_attr_getlong(view, psyms().presentation)) return b->b_presentation_rect;
    return b->b_patching_rect;
}

// The name of a legacy font number in the legacy font table, which the
// table publishes as the binding of "fontinfo_getname"; "Arial",
// the name of a number the table does not name, while none is published.
symbol *legacy_font_name(long number) {
    if (auto fn = qor::kernel::bound_function<t_fontinfo_getname>("fontinfo_getname"))
        if (symbol *name = fn(number)) return name;
    return gensym("Arial");
}

// Whether end k of a candidate box can be joined to the source end.
bool connectable(t_jbox *source, long sourceindex, t_jbox *candidate, long k, bool inlets) {
    if (!source) return true;
    return inlets ? jbox_outletcanconnecttoinlet(candidate, source, sourceindex, k) == 1
                  : jbox_outletcanconnecttoinlet(source, candidate, k, sourceindex) == 1;
}

}  // namespace

extern "C" {

long jpatcher_nearestconnectableio(object *p, object *view, t_jbox *source, long sourceindex, long inlets, long count,
                                   double x, double y, atom *boxes, t_jbox **box, long *index) {
    if (!is_patcher(p) || !boxes) return -1;
    if (box) *box = nullptr;
    if (index) *index = -1;
    if (count <= 0) return 0;
    double best = 1e10;
    t_jbox *bestbox = nullptr;
    t_rect bestboxrect{0, 0, 0, 0}, bestend{0, 0, 0, 0};
    for (long i = 0; i < count; ++i) {
        auto *b = atom_gettype(boxes + i) == ATOM_OBJ ? reinterpret_cast<t_jbox *>(atom_getobj(boxes + i)) : nullptr;
        if (!b || b == source) continue;
        const t_rect r = rect_in_view(b, view);
        const long n = inlets ? jbox_numinlets(b) : jbox_numoutlets(b);
        for (long k = 0; k < n; ++k) {
            if (!connectable(source, sourceindex, b, k, inlets != 0)) continue;
            t_rect io{};
            if (jbox_ioplacement(b, nullptr, k, &io, nullptr, inlets ? 0 : 1) != 0) continue;
            const t_rect end{io.x + r.x, io.y + r.y, io.width, io.height};
            // The box under the point keeps priority over ends of other boxes.
            if (bestbox && contains_point(bestboxrect, x, y) && !contains_point(r, x, y)) continue;
            const double dx = end.x + end.width * 0.5 - x, dy = end.y + end.height * 0.5 - y;
            const double d = dx * dx + dy * dy;
            if (d > best && (b == bestbox || !contains_rect(r, bestend))) continue;
            bestend = clip(end, r);
            bestboxrect = r;
            bestbox = b;
            best = d;
            if (box) *box = b;
            if (index) *index = k;
        }
    }
    return 0;
}

long jpatcher_nearestinlet(object *p, object *view, long count, atom *boxes, t_jbox **box, long *index, double x,
                           double y) {
    return jpatcher_nearestconnectableio(p, view, nullptr, 0, 1, count, x, y, boxes, box, index);
}

long jpatcher_nearestoutlet(object *p, object *view, long count, atom *boxes, t_jbox **box, long *index, double x,
                            double y) {
    return jpatcher_nearestconnectableio(p, view, nullptr, 0, 0, count, x, y, boxes, box, index);
}

void jpatcher_getneighbors_iterfun(t_jbox *b, t_jpatcher_neighbors *s) {
    if (!b || !s || b == s->reference || s->capacity <= 0 || !s->boxes || !s->distances) return;
    if (!(s->flags & 1) && jbox_numinlets(b) == 0) return;
    if (s->exclude) {
        symbol *cls = jbox_getclassname(b);
        for (symbol **e = s->exclude; *e && *e != psyms().empty; ++e)
            if (*e == cls) return;
    }
    const t_rect &r = b->b_patching_rect;
    const double d = std::fabs(r.x + r.width / 2 - s->x) + std::fabs(r.y - s->y);
    if (s->count < s->capacity) {
        s->boxes[s->count] = b;
        s->distances[s->count++] = d;
        return;
    }
    long worst = -1;
    for (long i = 0; i < s->count; ++i)
        if (s->distances[i] > d && (worst < 0 || s->distances[i] > s->distances[worst])) worst = i;
    if (worst >= 0) {
        s->boxes[worst] = b;
        s->distances[worst] = d;
    }
}

void jpatcher_scalebox(t_jbox *b, double *factor) {
    if (!b || !factor) return;
    // Both are read before either is set: outside presentation the
    // presentation rectangle reads as the patching one.
    symbol *names[2] = {psyms().patching_rect, psyms().presentation_rect};
    t_rect rects[2];
    bool have[2];
    for (int i = 0; i < 2; ++i) have[i] = jbox_get_rect_for_sym(&b->b_ob, names[i], &rects[i]) == 0;
    for (int i = 0; i < 2; ++i) {
        if (!have[i]) continue;
        const t_rect &r = rects[i];
        t_rect scaled{r.x * *factor, r.y * *factor, r.width * *factor, r.height * *factor};
        jbox_set_rect_for_sym(&b->b_ob, names[i], &scaled);
    }
}

void jpatcher_scaleboxfont(t_jbox *b, double *factor) {
    if (b && factor) jbox_setfontsize(b, b->b_fontsize * *factor);
}

long jpatcher_getboxfont(object *p, long fontnumber, double *fontsize, symbol **fontname) {
    const t_jpatcher *x = is_patcher(p) ? as_patcher(p) : nullptr;
    if (!x || x->legacyfont.number == kNoLegacyFont) {
        if (fontname) *fontname = legacy_font_name(fontnumber);
        return fontnumber;
    }
    // The setting's size is a legacy size already in points: the import
    // font scale that legacy sizes are multiplied by stays 1.
    if (fontsize) *fontsize = x->legacyfont.size;
    if (!fontname) return 0;
    // A setting without a font number of its own (0, or -100 as 16 bits)
    // names the font by the given number.
    const uint16_t number = x->legacyfont.number;
    symbol *name = (number != 0 && number != 65436) ? nullptr : legacy_font_name(fontnumber);
    *fontname = name && *name->name ? name : x->legacyfont.name;
    return 0;
}

}  // extern "C"
