// The debug output object "qordebug": one instance, bound to the symbol
// qordebug, that publishes the program's internal counters as attributes an
// inspector can show while they change. Nothing is published until its
// "enabledebug" attribute is on. Internal to the library.
#pragma once

#include "qor/qor_types.h"

extern "C" {

// Registers the class (once): the program's start-up does, so that the
// patcher's reports find it from the first box on.
void qordebug_initclass(void);

// The class's constructor: registers the class on its first call, then makes
// an instance ("enabledebug" 0), registers it in "nobox" under a unique name,
// binds it to qordebug and returns it; null when it cannot.
object *qordebug_new(void);

// The instance's "enabledebug"; 0 when there is no instance.
long qordebug_isenabled(void);

// Sets the attribute of that name on the instance to the atoms, adding the
// attribute (type atom) on first use. 0 on success; -1 when the class is not
// registered, no instance can be made or output is off; else the error of
// adding or setting the attribute.
t_qor_err qordebug_setatoms(symbol *name, long ac, atom *av);

// The same with atoms made from format letters (atom_setformat), but 0
// rather than -1 when the class is not registered, no instance can be made or
// output is off.
t_qor_err qordebug_setformat(symbol *name, const char *fmt, ...);

}  // extern "C"
