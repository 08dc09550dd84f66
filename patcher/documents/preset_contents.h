// The slots a preset object keeps its stored states in, and the holder that a
// legacy text patcher fills with "append" lines before its preset is made.
#pragma once

#include "qor/qor.h"

namespace qor::patcher {

struct t_preobj {
    object ob;
    char used;          // the slot holds a stored state
    char slotbyte;      // the second number of a legacy "append" line
    t_atomarray *contents;  // records: count, object, class name, selector, arguments
    symbol *name;
};

struct t_vpreset {
    object ob;
    // Slot 1 first. The preset that takes the list over clears this; a
    // holder freed while it still has the list frees it with itself.
    t_linklist *slots;
};

}  // namespace qor::patcher

extern "C" {
qor::patcher::t_vpreset *vpreset_new(t_atom_long ignored);
void vpreset_free(qor::patcher::t_vpreset *x);
void vpreset_append(qor::patcher::t_vpreset *x, symbol *s, long argc, atom *argv);
qor::patcher::t_preobj *preobj_new(symbol *s, long argc, atom *argv);
void preobj_free(qor::patcher::t_preobj *x);
void preobj_append(qor::patcher::t_preobj *x, object *o, symbol *selector, long argc, atom *argv);
}
