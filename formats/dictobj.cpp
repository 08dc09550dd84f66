// Dictionaries registered by name in the "dictionary" name space, so that
// they can travel between objects as the two-atom message "dictionary" <name>.
#include "qor/qor.h"

namespace {

symbol *dictionary_space() {
    static symbol *const s = gensym("dictionary");
    return s;
}

}  // namespace

extern "C" {

t_dictionary *dictobj_register(t_dictionary *d, symbol **name) {
    if (!d || !name) return nullptr;
    if (!*name || !(*name)->name[0]) *name = symbol_unique();
    return static_cast<t_dictionary *>(object_register(dictionary_space(), *name, d));
}

long dictobj_unregister(t_dictionary *d) { return object_unregister(d); }

symbol *dictobj_namefromptr(void *x) {
    symbol *ns = nullptr, *name = nullptr;
    return object_findregisteredbyptr(&ns, &name, x) == 0 ? name : nullptr;
}

// Only a dictionary is handed out: another object registered in the space is
// not one, whatever its name.
t_dictionary *dictobj_findregistered_retain(symbol *name) {
    if (!name || !name->name[0]) return nullptr;
    auto *x = static_cast<object *>(object_findregistered_retain(dictionary_space(), name));
    if (x && object_classname(x) != dictionary_space()) {
        object_release(x);
        return nullptr;
    }
    return reinterpret_cast<t_dictionary *>(x);
}

long dictobj_release(t_dictionary *d) { return d ? object_release(reinterpret_cast<object *>(d)) : long{QOR_ERR_INVALID_PTR}; }

}  // extern "C"
