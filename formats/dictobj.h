// The dict objects bound to each dictionary name, which hear of every change
// made to the dictionary of their name (dictobj_modify).
#pragma once

#include "qor/qor_types.h"

extern "C" {
// Adds x to the objects bound to name, after those bound before it. An
// object is listed once per name however often it is bound.
void dictobj_instances_bind(object *x, symbol *name);
// Takes x off the objects bound to name; a name left without objects is
// forgotten.
void dictobj_instances_unbind(object *x, symbol *name);
// The objects bound to name, in order of binding, into out (at most max);
// how many there are.
long dictobj_instances_get(symbol *name, object **out, long max);
}
