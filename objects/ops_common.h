// Small helpers shared by the operator, routing, if and switch boxes.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "kernel/foundation/atoms.h"
#include "objects/builtin_helpers.h"
#include "qor/qor.h"

namespace qor::ops {

using qor::objects::as_method;
using qor::objects::assist_inlet;
using qor::objects::assist_outlet;
using qor::objects::trunc_long;

// The box being made (errors of a failed construction are posted from it).
inline object *box_being_made() { return static_cast<object *>(gensym("#B")->binding); }

// Two's-complement arithmetic that wraps instead of overflowing.
inline t_atom_long wrap_add(t_atom_long a, t_atom_long b) {
    return static_cast<t_atom_long>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
inline t_atom_long wrap_sub(t_atom_long a, t_atom_long b) {
    return static_cast<t_atom_long>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
inline t_atom_long wrap_mul(t_atom_long a, t_atom_long b) {
    return static_cast<t_atom_long>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
// Division and remainder truncated toward zero; the most negative integer
// divided by -1 gives itself, with remainder 0.
inline t_atom_long safe_div(t_atom_long a, t_atom_long b) {
    if (b == 0) b = 1;
    if (b == -1) return wrap_sub(0, a);
    return a / b;
}
inline t_atom_long safe_mod(t_atom_long a, t_atom_long b) {
    if (b == 0) b = 1;
    if (b == -1) return 0;
    return a % b;
}

// Sets the "fuzzy" attribute of an object that keeps the value atom and its
// tolerance: a number sets the tolerance to its value, "epsilon" to 1e-6;
// no atom or another symbol is refused (-1) and changes nothing.
inline t_qor_err fuzzy_set(atom *value, double *tolerance, long ac, const atom *av) {
    if (ac < 1 || !av) return -1;
    if (av->type == ATOM_LONG || av->type == ATOM_FLOAT) {
        *value = *av;
        *tolerance = atom_getfloat(av);
        return 0;
    }
    if (av->type == ATOM_SYM && av->value.w_sym == gensym("epsilon")) {
        *value = *av;
        *tolerance = 1e-6;
        return 0;
    }
    return -1;
}

// Gives the class's attribute an attribute-attribute holding one text.
inline void attr_text(qorclass *c, const char *attr, const char *key, const char *text) {
    atom a;
    atom_setsym(&a, gensym(text));
    class_attr_addattr_atoms(c, attr, key, gensym("symbol"), 0, 1, &a);
}

// The "fuzzy" attribute at the offset, with the setter given, default "0.".
void add_fuzzy_attr(qorclass *c, method setter, long offset);

// The routing description of the boxes that join one input to one output:
// counts, then the one open connection (in, out counted from 0) when in and
// out are not negative.
void connections_write(t_dictionary *d, long ins, long outs, long in, long out);
struct connection {
    t_atom_long in;
    t_atom_long out;
    double gain;  // 1 when not given
};
enum connection_state { connection_none, connection_given, connection_unreadable };
// The first connection of such a description: none when it has no
// connections, unreadable when its first entry lacks "in" or "out".
connection_state connections_read(t_dictionary *d, connection *c);

constexpr long kAssistMax = 500;

}  // namespace qor::ops
