// A name of the "nobox" name space handed to a test's class: the class filed
// there before (the library's own, say) gives the name up, so that objects
// made by that name are the test's.
#pragma once

#include "qor/qor.h"

namespace qor::test {

// The name is free afterwards (the class filed under it stays alive).
inline void release_nobox_name(const char *name) {
    if (t_hashtab *space = class_namespace_fromsym(gensym("nobox"))) hashtab_chuckkey(space, gensym(name));
}

// Objects made by the name are made by the class from now on.
inline void file_under_nobox_name(qorclass *c, const char *name) {
    release_nobox_name(name);
    class_alias(c, gensym(name));
}

}  // namespace qor::test
