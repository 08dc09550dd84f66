// Short builders of single atoms for tests: L(7), F(2.5), S("foo"), O(ptr),
// T(type, word) for the separators and placeholders, DS("1-vol") for a word
// that begins with an argument number.
#pragma once

#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::test {

inline atom L(t_atom_long v) {
    atom a{};
    atom_setlong(&a, v);
    return a;
}

inline atom F(double v) {
    atom a{};
    atom_setfloat(&a, v);
    return a;
}

inline atom S(const std::string &text) {
    atom a{};
    atom_setsym(&a, gensym(text.c_str()));
    return a;
}

inline atom O(const void *o) {
    atom a{};
    a.type = ATOM_OBJ;
    a.value.w_obj = static_cast<object *>(const_cast<void *>(o));
    return a;
}

inline atom T(short type, t_atom_long word = 0) {
    atom a{};
    a.type = type;
    a.value.w_long = word;
    return a;
}

inline atom DS(const char *text) {
    atom a{};
    a.type = ATOM_DOLLSYM;
    a.value.w_sym = gensym(text);
    return a;
}

// The objects of an array of object atoms, which is freed (sysmem).
inline std::vector<object *> take_object_atoms(long n, atom *av) {
    std::vector<object *> out;
    for (long i = 0; i < n; ++i) out.push_back(atom_getobj(av + i));
    if (av) sysmem_freeptr(av);
    return out;
}

// A direct method of the object, to be called with its own argument types.
template <typename F>
F direct(object *x, const char *name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(zgetfn(x, gensym(name))));
}

}  // namespace qor::test
