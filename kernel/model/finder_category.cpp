// The order of the class finder's categories.
#include "kernel/model/finder_category.h"

#include <strings.h>

extern "C" t_atom_long finder_catcompare_cb(void *a, void *b) {
    const auto *x = static_cast<const t_finder_category *>(a);
    const auto *y = static_cast<const t_finder_category *>(b);
    const char *p = x && x->name ? x->name->name : "";
    const char *q = y && y->name ? y->name->name : "";
    return strcasecmp(p, q) < 0 ? 1 : 0;
}
