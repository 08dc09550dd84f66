// The class finder's categories: records {list of class names, category
// name}, kept in order of their names without regard to case.
#pragma once

#include "qor/qor_linklist.h"
#include "qor/qor_types.h"

struct t_finder_category {
    t_linklist *classes;
    symbol *name;
};

// The order of the category list: 1 when a's name sorts before b's, compared
// without regard to case, else 0.
extern "C" t_atom_long finder_catcompare_cb(void *a, void *b);
