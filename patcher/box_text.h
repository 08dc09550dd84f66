// Class prototypes (the default values copied into new box dictionaries) and
// patcher attributes set from a subpatcher box's arguments. The kernel
// reaches the prototype functions through its core interface table.
#pragma once

#include "qor/qor.h"

extern "C" {
// Fills the class's prototype with the "default" (or "defaultname") of each
// of its attributes. 0.
long class_buildprototype(qorclass *c);
// The per-attribute step of class_buildprototype.
long class_attr_prototype_cb(object *attr, qorclass *c);
// A copy of the class's prototype with locking off, owned by the caller; an
// empty dictionary when the class has none.
t_dictionary *class_cloneprototype(qorclass *c);
// Adds to the box dictionary each default of the class's prototype (or of
// the loading patcher's override of it) whose key it lacks. 0.
long dictionary_copyunique_defaults(t_dictionary *d, qorclass *c);
// Sets the patcher's attributes from the "@patcherattr name values..." groups
// among the atoms.
void jpatcher_process_patcherattr_args(object *p, long argc, atom *argv);
}
