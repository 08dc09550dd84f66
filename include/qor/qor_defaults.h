/* The object defaults: the user's own defaults of class attributes declared
   with "defaultname". The registry (bound to "defs") holds one default
   attribute per class attribute, named "<class>_<attribute>"; a patcher may
   hold a named defaults object of its own that overrides the registry for the
   boxes inside it. Main thread only. */
#ifndef QOR_DEFAULTS_H
#define QOR_DEFAULTS_H

#include "qor_jpatcher_tree.h"
#include "qor_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One change of a default. The first member is what the patcher layer reads
   (class and attribute); the rest is the change. */
typedef struct _defaults_update {
    t_defaults_record key;
    object *defaults;     /* the defaults object whose default changed */
    long oldac;           /* the default before the change */
    atom *oldav;
    long newac;           /* the default after it */
    atom *newav;
    symbol *defaultname;  /* the default attribute's name, "<class>_<attribute>" */
} t_defaults_update;

/* The registry, made on first use and bound to "defs". */
QOR_API object *defaults_getinstance(void);
/* Start-up step: the registry's set of default attributes is complete for
   the classes known so far. */
QOR_API void defaults_startup(void);
QOR_API void defaults_shutdown(void);
/* A named defaults object (for a patcher), empty; freed with object_free. */
QOR_API object *defaults_new(void);
/* Registers (or refreshes) the default of one class attribute carrying
   "defaultname"; one carrying a non-zero "nodefaultname" is left out. */
QOR_API void defaults_register(qorclass *c, object *classattr);
QOR_API void defaults_class_addattr(object *defaults, symbol *classname, object *defaultattr);
QOR_API object *defaults_class_attr_get(object *defaults, symbol *classname, symbol *attrname);
/* The default in effect for the object's attribute: its own named defaults,
   its patcher's, else the registry's. 0, or -1 when there is none. The
   atoms are the caller's to free when *mustfree is set. */
QOR_API t_qor_err defaults_attr_getvalueof(object *x, symbol *attrname, long *ac, atom **av, char *mustfree);
/* Whether the object's attribute holds its default. */
QOR_API long defaults_comparevalue(object *x, symbol *attrname);
QOR_API t_qor_err defaults_attr_get(object *defaults, object *defaultattr, long *ac, atom **av);
QOR_API t_qor_err defaults_attr_set(object *defaults, object *defaultattr, long ac, atom *av);
/* Changes between begin and end reach the clients once, at the end, as
   "defaultupdatetransaction"; outside, each change is "defaultvaluechanged". */
QOR_API void defaults_update_transaction_begin(object *defaults);
QOR_API void defaults_update_transaction_end(object *defaults);
/* Inside a transaction (while its clients hear of its end): every change
   recorded for the object's class, applied to the object. */
QOR_API void defaults_update_transaction_object_apply(object *defaults, object *x);
/* Every default of the object back to the value it was registered with. */
QOR_API void defaults_defaultdefaults(object *defaults);
/* Sets the object's attribute named by the update record to its class's
   default anew. */
QOR_API void defaults_setdefaultvalue(object *x, void *record);
QOR_API void defaults_initnameddefault(object *defaults, symbol *classname, symbol *attrname);
/* A read-only copy of the class's prototype with this object's defaults in
   it, or null when the class has no prototype. */
QOR_API t_dictionary *defaults_createoverriddenprototype(object *defaults, qorclass *c);

#ifdef __cplusplus
}
#endif

#endif
