// Kernel-internal view of message dispatch: the symbols its paths compare
// against, the lookups the typed-call and command layers share, and what it
// asks of the attribute layer.
#pragma once

#include "qor/qor_class.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_types.h"

namespace qor::kernel {

// The signature of every atom-list method reached by the typed named calls:
// (receiver, selector, count, atoms, returned-value atom).
using atoms_rv_fn = void *(*)(void *, symbol *, long, atom *, atom *);

// Symbols the dispatch paths use, interned once at load.
struct dispatch_symbols {
    symbol *decorator, *methods, *typedwrapper, *missingarguments, *badarguments, *attr_modified, *inlet,
        *dictionary, *array, *string, *atomarray, *anything, *list, *free, *getvalueof, *s_new;
};
const dispatch_symbols &dsyms();

// The method object the object holds for the selector in its own "methods"
// table; null when it has none.
object *own_method_object(object *x, symbol *selector);

// typedmess with a count of any size (a message handed on whole).
void *typedmess_long(object *x, symbol *selector, long argc, atom *argv);

// The class's typed wrapper entry for the selector, or null.
t_messlist *class_typed_wrapper(qorclass *c, symbol *selector);

// What the attribute layer answers for an attribute message: the getter or
// setter that the selector reaches on the object (a selector beginning with
// "get" names a getter), with the attribute object; null when the selector
// names none of the object's attributes.
method attr_message_method(object *x, symbol *selector, object **attr, bool *getter);

// The attribute's "usercanget" (getter) or "usercanset" answer.
bool attr_user_may(object *attr, bool getter);

}  // namespace qor::kernel
