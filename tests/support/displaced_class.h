// Takes a class name of a name space back from the class the program's
// start-up registered under it, so that a test's stand-in class can be
// registered there instead. The program's class itself stays alive (objects
// it made may still exist); it is only no longer found by name.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::test {

inline void displace_class(const char *name_space, const char *name) {
    // Displaced classes stay alive and reachable (a test's own class made
    // for one case is displaced by the next case's).
    // (never destroyed: the leak check at exit runs after static destructors)
    static auto *displaced = new std::vector<qorclass *>;
    if (qorclass *c = class_findbyname(gensym(name_space), gensym(name), nullptr)) displaced->push_back(c);
    if (t_hashtab *space = class_namespace_fromsym(gensym(name_space))) hashtab_chuckkey(space, gensym(name));
}

// A test that compiles its own copy of a class's source (with its own copy of
// the toolkit) must make its objects with that copy: the library's class of
// the same name, registered at start-up, would make objects whose toolkit
// parts the test's copy then handles as its own (strings, components and
// their destructors belong to the other copy). Takes the name back, runs the
// copy's class set-up and says whether a class other than the program's is
// now found under the name. Calling it again (a second suite) keeps the copy.
inline bool register_own_copy(const char *name_space, const char *name, void (*initclass)(void)) {
    static std::map<std::string, qorclass *> own_copies;
    const std::string key = std::string(name_space) + " " + name;
    qorclass *found = class_findbyname(gensym(name_space), gensym(name), nullptr);
    if (found && own_copies[key] == found) return true;
    displace_class(name_space, name);
    initclass();
    qorclass *own = class_findbyname(gensym(name_space), gensym(name), nullptr);
    own_copies[key] = own;
    return own && own != found;
}

}  // namespace qor::test
