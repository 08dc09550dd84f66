// Takes a class name of a name space back from the class the program's
// start-up registered under it, so that a test's stand-in class can be
// registered there instead. The program's class itself stays alive (objects
// it made may still exist); it is only no longer found by name.
#pragma once

#include "qor/qor.h"

namespace qor::test {

inline void displace_class(const char *name_space, const char *name) {
    if (t_hashtab *space = class_namespace_fromsym(gensym(name_space))) hashtab_chuckkey(space, gensym(name));
}

}  // namespace qor::test
