// Kernel-internal helpers shared by the atom functions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qor/qor_types.h"

namespace qor::kernel {

// The symbol of the empty text, interned once.
symbol *empty_symbol();

// A double truncated toward zero. NaN and values outside the 64-bit range give
// the most negative integer, as the processor's conversion does, without the
// undefined behaviour of a plain cast.
inline t_atom_long truncate_to_long(double d) {
#if defined(__SSE2__) && defined(__x86_64__)
    return static_cast<t_atom_long>(_mm_cvttsd_si64(_mm_set_sd(d)));
#else
    if (d > -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<t_atom_long>(d);
    return INT64_MIN;
#endif
}

// A double truncated toward zero, saturating: values beyond the 64-bit range
// give the nearest end of it, not a number gives 0. For the number methods
// that turn a float input into an integer.
inline t_atom_long saturate_to_long(double d) {
    if (d != d) return 0;
    if (d >= 9223372036854775808.0) return INT64_MAX;
    if (d < -9223372036854775808.0) return INT64_MIN;
    return static_cast<t_atom_long>(d);
}

// A double truncated toward zero into 16 bits, saturating at the ends of the
// range; not a number gives 0. For positions kept in 16-bit fields.
inline short saturate_to_short(double d) {
    if (d != d) return 0;
    return static_cast<short>(std::clamp(d, -32768.0, 32767.0));
}

// |n|, saturating: the most negative integer gives the largest one.
inline t_atom_long saturate_abs(t_atom_long n) {
    if (n >= 0) return n;
    return n == INT64_MIN ? INT64_MAX : -n;
}

// A symbol's text read as a number; 0 and the warning "<text>: bad number"
// when no number can be read from it.
t_atom_long symbol_to_long(const symbol *s);
double symbol_to_float(const symbol *s);

// The number an atom is or spells whole (a word "nan", "-inf", "1e309"),
// read without a word on the console; false for an atom that is none.
// Inline: the editor's sources are also compiled into programs of their own.
inline bool atom_number_of(const atom *a, double *out) {
    if (!a || !out) return false;
    switch (a->type) {
        case ATOM_LONG: *out = static_cast<double>(a->value.w_long); return true;
        case ATOM_FLOAT: *out = a->value.w_float; return true;
        case ATOM_SYM: {
            const char *text = a->value.w_sym && a->value.w_sym->name ? a->value.w_sym->name : "";
            char *end = nullptr;
            const double v = std::strtod(text, &end);
            if (end == text || *end) return false;
            *out = v;
            return true;
        }
        default: return false;
    }
}

// Whether two lists hold the same atoms: the same types in turn, holding the
// same numbers, symbols or objects. With numbers_alike a long and a float of
// one value are alike too (a typed 1 against a stored 1.0).
// Inline: the editor's sources are also compiled into programs of their own.
inline bool same_atoms(long ac, const atom *av, long bc, const atom *bv, bool numbers_alike = false) {
    if (ac != bc) return false;
    for (long i = 0; i < ac; ++i) {
        const atom &a = av[i], &b = bv[i];
        if (a.type != b.type) {
            const bool numbers = (a.type == ATOM_LONG || a.type == ATOM_FLOAT) &&
                                 (b.type == ATOM_LONG || b.type == ATOM_FLOAT);
            if (!numbers_alike || !numbers) return false;
            const double x = a.type == ATOM_LONG ? static_cast<double>(a.value.w_long) : a.value.w_float;
            const double y = b.type == ATOM_LONG ? static_cast<double>(b.value.w_long) : b.value.w_float;
            if (x != y) return false;
            continue;
        }
        switch (a.type) {
            case ATOM_LONG: if (a.value.w_long != b.value.w_long) return false; break;
            case ATOM_FLOAT: if (a.value.w_float != b.value.w_float) return false; break;
            case ATOM_SYM: if (a.value.w_sym != b.value.w_sym) return false; break;
            case ATOM_OBJ: if (a.value.w_obj != b.value.w_obj) return false; break;
            default: break;
        }
    }
    return true;
}

// The getters' conversions, inlined where atoms are read in loops.
symbol *string_object_symbol(const atom *a);

inline t_atom_long atom_long_of(const atom *a) {
    if (!a) return 0;
    switch (a->type) {
        case ATOM_LONG: return a->value.w_long;
        case ATOM_FLOAT: return truncate_to_long(a->value.w_float);
        case ATOM_SYM: return symbol_to_long(a->value.w_sym);
        default: return 0;
    }
}

inline double atom_float_of(const atom *a) {
    if (!a) return 0;
    switch (a->type) {
        case ATOM_FLOAT: return a->value.w_float;
        case ATOM_LONG: return static_cast<double>(a->value.w_long);
        case ATOM_SYM: return symbol_to_float(a->value.w_sym);
        default: return 0;
    }
}

inline symbol *atom_sym_of(const atom *a) {
    if (a && a->type == ATOM_SYM && a->value.w_sym) return a->value.w_sym;
    if (a && a->type == ATOM_OBJ) return string_object_symbol(a);
    return empty_symbol();
}

inline object *atom_obj_of(const atom *a) { return a && a->type == ATOM_OBJ ? a->value.w_obj : nullptr; }

// Whether a string object's text begins with the marker.
bool string_begins_with(object *x, char marker);

// Whether atom_replacearg might change the atom: a symbol or string object
// whose text begins with the marker, or with the marker '$' a dollar atom.
// Atoms for which this is false are never changed, so a list without one
// needs no replacing at all. An object atom must hold an object (not a raw
// memory block, as a dictionary entry may).
inline bool atom_may_take_argument(const atom &a, char marker) {
    switch (a.type) {
        case ATOM_SYM: return a.value.w_sym && a.value.w_sym->name[0] == marker;
        case ATOM_OBJ: return a.value.w_obj && string_begins_with(a.value.w_obj, marker);
        case ATOM_DOLLSYM:
        case ATOM_DOLLAR: return marker == '$';
        default: return false;
    }
}

// Whether any of the n atoms might take an argument: false, and the list
// needs no replacing.
inline bool atoms_may_take_argument(long n, const atom *av, char marker) {
    return av && std::any_of(av, av + std::max(n, 0L),
                             [marker](const atom &a) { return atom_may_take_argument(a, marker); });
}

// 1 when the object atom holds a valid object of the named class. With
// post_bad, an object without the object magic is reported.
long atom_object_is(const atom *a, symbol *classname, bool post_bad);

}  // namespace qor::kernel
