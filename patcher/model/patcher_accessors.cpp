// Accessors that read and write one attribute of a box or view: rectangles
// named by symbol, the two sizes, and a view's lock state.
#include <vector>

#include "patcher/model/patcher_records.h"

namespace {

// Reads n numbers of an attribute: 0 when exactly n were read, else -1 (the
// output left as it was).
t_qor_err get_numbers(object *x, symbol *name, long n, double *out) {
    if (!x || !name || !out) return -1;
    long ac = 0;
    atom *av = nullptr;
    const t_qor_err err = object_attr_getvalueof(x, name, &ac, &av);
    const bool ok = err == 0 && ac == n && av;
    if (ok)
        for (long i = 0; i < n; ++i) out[i] = atom_getfloat(av + i);
    if (av) sysmem_freeptr(av);
    return ok ? 0 : -1;
}

t_qor_err set_numbers(object *x, symbol *name, std::vector<double> values) {
    if (!x || !name) return -1;
    std::vector<atom> av(values.size());
    for (size_t i = 0; i < values.size(); ++i) atom_setfloat(&av[i], values[i]);
    return object_attr_setvalueof(x, name, static_cast<long>(av.size()), av.data());
}

t_qor_err get_size(object *box, symbol *name, t_size *size) {
    double v[2];
    if (!size || get_numbers(box, name, 2, v) != 0) return -1;
    *size = t_size{v[0], v[1]};
    return 0;
}

t_qor_err set_size(object *box, symbol *name, t_size *size) {
    if (!size) return -1;
    return set_numbers(box, name, {size->width, size->height});
}

}  // namespace

extern "C" {

t_qor_err jbox_get_rect_for_sym(object *box, symbol *which, t_rect *r) {
    double v[4];
    if (!r || get_numbers(box, which, 4, v) != 0) return -1;
    *r = t_rect{v[0], v[1], v[2], v[3]};
    return 0;
}

t_qor_err jbox_set_rect_for_sym(object *box, symbol *which, t_rect *r) {
    if (!r) return -1;
    return set_numbers(box, which, {r->x, r->y, r->width, r->height});
}

t_qor_err jbox_get_patching_size(object *box, t_size *size) { return get_size(box, gensym("patching_size"), size); }
t_qor_err jbox_set_patching_size(object *box, t_size *size) { return set_size(box, gensym("patching_size"), size); }
t_qor_err jbox_get_presentation_size(object *box, t_size *size) {
    return get_size(box, gensym("presentation_size"), size);
}
t_qor_err jbox_set_presentation_size(object *box, t_size *size) {
    return set_size(box, gensym("presentation_size"), size);
}

}  // extern "C"
