// The drag object's records, shared by the drag code and the drop code.
#pragma once

#include <cstdint>

#include "qor/qor.h"
#include "qor/qor_drag.h"

struct _jdrag {
    object ob;
    t_linklist *items;    // dragitem objects, owned
    t_linklist *actions;  // dropaction objects, owned
    int32_t globalx, globaly;  // the drop point on the screen
    int32_t dropx, dropy;      // the drop point in the target view's canvas, rounded
    t_atom_long selectdropped; // boxes made by the drop are selected while non-zero
    object *boxlocation;       // the next box goes relative to this box, when set
    symbol *key;               // the content key of a keyed drag, or null
    char forcemenu;            // the drop menu whenever two or more actions are offered
};

namespace qor::desktop {

// Ownership of a drag item's object.
enum : t_atom_long { DRAGITEM_BORROWED = 1, DRAGITEM_BORROWED_TOO = 2, DRAGITEM_MEMORY = 4 };

struct t_dragitem {
    object ob;
    object *obj;
    t_atom_long flags;
};

struct t_dropaction {
    object ob;
    t_jdrag *drag;
    char *description;  // own copy
    symbol *selector;
    object *target;
    void *data;
    char iterate;
};

}  // namespace qor::desktop
