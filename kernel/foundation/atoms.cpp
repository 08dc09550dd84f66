// Atoms: setters, getters and their conversions, argument readers, array
// forms, copying and allocation, comparison, class tests and the replacement
// of argument placeholders.
#include "kernel/foundation/atoms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/foundation/atom_services.h"
#include "qor/qor_atoms.h"
#include "qor/qor_core.h"
#include "qor/qor_memory.h"
#include "qor/qor_symbols.h"

namespace qor::kernel {

// Sets, reads, converts, compares and copies atoms, whose type field tells which member of value
// is in use. The array and argument functions pass a small conversion to set_array, get_array and
// arg_get, which hold the bounds checks. Class questions go through atom_object_is, and a string's
// text is reached by a callback that runs while atom_string_read holds the lock. Placeholder
// replacement enters at atom_replacearg, branches on the atom's type, and uses set_argument for a
// bare placeholder or splice_prefix when more text follows it.
symbol *empty_symbol() {
    static symbol *const s = gensym("");
    return s;
}

namespace {

// Lets the number parsers take a null symbol or a null name as the empty text, which they then
// report as a bad number.
const char *symbol_text(const symbol *s) { return s && s->name ? s->name : ""; }

[[gnu::cold]] void post_bad_number(const char *text) { warn("%s: bad number", text); }

symbol *string_class() {
    static symbol *const s = gensym("string");
    return s;
}

}  // namespace

// Parses a leading decimal number and ignores what follows it: "12abc" gives 12 without a warning,
// "abc" gives 0 with one. Values beyond the range of long long saturate, as strtoll defines.
t_atom_long symbol_to_long(const symbol *s) {
    const char *text = symbol_text(s);
    char *end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (end == text) {
        post_bad_number(text);
        return 0;
    }
    return static_cast<t_atom_long>(v);
}

double symbol_to_float(const symbol *s) {
    // Read as a 32-bit float and widened, so "0.1" gives the double nearest
    // the float 0.1: stored values round-trip the way they always have.
    const char *text = symbol_text(s);
    char *end = nullptr;
    float v = std::strtof(text, &end);
    // An unmoved end pointer means that no number was read. Testing v for 0 instead would also
    // warn about a valid "0".
    if (end == text) {
        post_bad_number(text);
        return 0;
    }
    return static_cast<double>(v);
}

// Tests for an exact class by comparing symbol pointers. A null atom, an atom of another type and
// a null object all answer 0 silently; only a wrong magic can post, and only when post_bad is set.
long atom_object_is(const atom *a, symbol *classname, bool post_bad) {
    if (!a || a->type != ATOM_OBJ || !a->value.w_obj) return 0;
    object *o = a->value.w_obj;
    // The magic is checked before the class lookup, because atom_object_classname expects an
    // object that carries it.
    if (o->magic != QOR_MAGIC) {
        if (post_bad)
            object_error(nullptr, "object_class_internal: bad object %x",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(o)));
        return 0;
    }
    // An object without a class has the empty class name, which names no class.
    return atom_object_classname(o) == classname;
}

// The symbol of a string object's current text; the empty symbol for any
// other object.
symbol *string_object_symbol(const atom *a) {
    symbol *result = empty_symbol();
    if (!atom_object_is(a, string_class(), false)) return result;
    // The symbol is made inside the callback, while the lock still protects the text. Only the
    // symbol leaves it, so no pointer into the string is kept.
    atom_string_read(
        a->value.w_obj, [](const char *text, void *ctx) { *static_cast<symbol **>(ctx) = gensym(text); },
        &result);
    return result;
}

// The object is wrapped in a temporary atom so that atom_object_is can do the null, magic and
// class checks. An empty string begins with no marker other than 0.
bool string_begins_with(object *x, char marker) {
    atom a;
    a.type = ATOM_OBJ;
    a.value.w_obj = x;
    if (!atom_object_is(&a, string_class(), false)) return false;
    // Carries the marker in and the answer out through ctx: the callback is a plain function
    // pointer, so its lambda can't capture anything.
    struct probe {
        char marker;
        bool begins;
    } p{marker, false};
    atom_string_read(
        x,
        [](const char *text, void *ctx) {
            auto *q = static_cast<probe *>(ctx);
            q->begins = text[0] == q->marker;
        },
        &p);
    return p.begins;
}

}  // namespace qor::kernel

using namespace qor::kernel;

namespace {

// The array forms share one loop each way; two atoms per step.
template <typename T, typename Set>
inline long set_array(long ac, atom *av, long count, const T *values, Set set) {
    // Copies the smaller of the two counts, so neither array is overrun. With null arrays or
    // counts of zero or less, nothing is written.
    if (av && values && ac > 0 && count > 0) {
        const long n = std::min(ac, count);
        long i = 0;
        for (; i + 1 < n; i += 2) {
            set(av[i], values[i]);
            set(av[i + 1], values[i + 1]);
        }
        // The loop leaves one element over when n is odd. For n = 5 it handles 0 to 3 and this
        // line handles 4.
        if (i < n) set(av[i], values[i]);
    }
    // The error means that not all values had room, not that nothing was written: 5 values into 3
    // atoms fill all 3 and still return it. The result depends on the counts alone, even when an
    // array is null.
    return count > ac ? QOR_ERR_GENERIC : QOR_ERR_NONE;
}

// The mirror of set_array, with the size test turned round: the error now means that atoms were
// left unread because values was too short. With more room than atoms, the surplus entries of
// values keep their contents.
template <typename T, typename Get>
inline long get_array(long ac, const atom *av, long count, T *values, Get get) {
    if (av && values && ac > 0 && count > 0) {
        const long n = std::min(ac, count);
        long i = 0;
        for (; i + 1 < n; i += 2) {
            values[i] = get(av + i);
            values[i + 1] = get(av + i + 1);
        }
        if (i < n) values[i] = get(av + i);
    }
    return count < ac ? QOR_ERR_GENERIC : QOR_ERR_NONE;
}

// On failure *out is left as it was, so a caller can store a default there before the call. The
// index is zero-based.
template <typename T, typename Get>
inline long arg_get(T *out, long index, long ac, const atom *av, Get get) {
    if (!out || !av || index < 0 || index >= ac) return QOR_ERR_GENERIC;
    *out = get(av + index);
    return QOR_ERR_NONE;
}

// Without clear, the atoms hold indeterminate contents and must be filled before they are read.
// Returns null when the allocation fails.
inline atom *new_atoms(long n, bool clear) {
    const auto bytes = static_cast<unsigned long>(n) * sizeof(atom);
    return reinterpret_cast<atom *>(clear ? sysmem_newptrclear(bytes) : sysmem_newptr(static_cast<long>(bytes)));
}

// An integer equals a float that truncates to it with a fractional part below
// 0.001 (so 3 equals 3.0005 and -3.0005, but not 2.9999).
bool long_equals_float(t_atom_long i, double f) {
    // Rejects what can't be cast to a 64-bit integer, as such a cast is undefined. The upper bound
    // is exclusive because 2 to the 63rd itself doesn't fit, and NaN fails the comparison as well.
    if (!(f >= -0x1p63 && f < 0x1p63)) return false;
    const double whole = std::trunc(f);
    return static_cast<t_atom_long>(whole) == i && std::fabs(f - whole) < 0.001;
}

// Placeholder replacement.
constexpr size_t kReplaceText = 32768;  // the longest replacement text is 32,767 characters

// Only one digit belongs to the placeholder: with marker #, "#12" is argument 1 followed by the
// text "2". The tests stop at the terminator, so short texts are not read past their end.
bool is_placeholder(const char *text, char marker) {
    return text[0] == marker && text[1] >= '0' && text[1] <= '9';
}

// The text that stands for argument d: its diagnostic text when there is such
// an argument, else "#d" when a symbol is wanted, else "0".
const char *argument_text(long d, long argc, const atom *argv, char makesym, char (&number)[32]) {
    if (d >= 0 && d < argc) {
        const char *t = atom_diagnostic_text(argv + d);
        return t ? t : "";
    }
    if (makesym) {
        std::snprintf(number, sizeof number, "#%ld", d);
        return number;
    }
    return "0";
}

// A bare placeholder takes the whole argument, type included, rather than its text. With argc = 2
// and d = 3 there is no such argument, so the atom becomes the symbol "#3" with makesym, or the
// integer 0 without. The "#" is used whatever the marker was.
void set_argument(atom *a, long d, long argc, const atom *argv, char makesym) {
    if (d >= 0 && d < argc) {
        *a = argv[d];
    } else if (makesym) {
        char number[32];
        std::snprintf(number, sizeof number, "#%ld", d);
        atom_setsym(a, gensym(number));
    } else {
        atom_setlong(a, 0);
    }
}

// buf holds a text of at most kReplaceText - 1 characters; its first `skip`
// characters are replaced by prefix (which lies outside buf), cutting the
// result at kReplaceText - 1 characters.
void splice_prefix(char *buf, size_t skip, const char *prefix) {
    const size_t length = std::strlen(buf);
    // Keeps the subtraction below from wrapping when the text is shorter than skip, as with an
    // empty word and a skip of 1.
    skip = std::min(skip, length);
    const size_t plen = strnlen(prefix, kReplaceText - 1);
    // The prefix has priority over the tail. What remains of 32,767 characters after it is the
    // most of the tail that is kept.
    const size_t keep = std::min(length - skip, kReplaceText - 1 - plen);
    // The tail moves before the prefix is written, since a prefix longer than skip would overwrite
    // it. For "#1-osc" with skip 2 and prefix "440", the 4 characters "-osc" move to offset 3, and
    // the result is "440-osc". The ranges may overlap, hence memmove.
    std::memmove(buf + plen, buf + skip, keep);
    std::memcpy(buf, prefix, plen);
    buf[plen + keep] = 0;
}

// Cuts at 32,767 characters and always terminates, which gives splice_prefix the bounded text it
// requires. buf must hold kReplaceText bytes.
void copy_text(char *buf, const char *text) {
    const size_t n = strnlen(text, kReplaceText - 1);
    std::memcpy(buf, text, n);
    buf[n] = 0;
}

// Stores in a the symbol of text whose first `skip` characters are replaced by
// the text of argument d.
void set_spliced_symbol(atom *a, const char *text, size_t skip, long d, long argc, const atom *argv, char makesym) {
    // The work is done on a copy, so the symbol's own name is not altered. This takes 32 KB of
    // stack for the call.
    char buf[kReplaceText];
    char number[32];
    copy_text(buf, text);
    splice_prefix(buf, skip, argument_text(d, argc, argv, makesym, number));
    atom_setsym(a, gensym(buf));
}

// Returns 1 when the atom was replaced and 0 when it was left alone. The digit indexes argv
// directly, so "#1" takes argv[1], not the first argument.
long replace_in_symbol(atom *a, long argc, const atom *argv, char marker, char makesym) {
    const char *text = a->value.w_sym ? a->value.w_sym->name : nullptr;
    if (!text || !is_placeholder(text, marker)) return 0;
    const long d = text[1] - '0';
    if (!text[2]) {
        set_argument(a, d, argc, argv, makesym);
        return 1;
    }
    set_spliced_symbol(a, text, 2, d, argc, argv, makesym);
    return 1;
}

long replace_in_string(atom *a, long argc, const atom *argv, char marker, char makesym, char keepsource) {
    if (!atom_object_is(a, string_class(), false)) return 0;
    object *source = a->value.w_obj;
    char buf[kReplaceText];
    buf[0] = 0;
    // The text is copied out under the lock, and the lock is released before arguments are
    // formatted or a new string object is made.
    if (!atom_string_read(source, [](const char *text, void *ctx) { copy_text(static_cast<char *>(ctx), text); },
                          buf))
        return 0;
    if (!is_placeholder(buf, marker)) return 0;
    const long d = buf[1] - '0';
    if (!buf[2]) {
        set_argument(a, d, argc, argv, makesym);
    } else {
        char number[32];
        splice_prefix(buf, 2, argument_text(d, argc, argv, makesym, number));
        object *made = atom_string_new(buf);
        if (!made) return 0;  // the placeholder stays rather than losing the text
        a->type = ATOM_OBJ;
        a->value.w_obj = made;
    }
    // The source is freed only after the atom has its replacement, and not on the paths that
    // return 0, where the atom still points to it. With keepsource set, the caller remains
    // responsible for the old object.
    if (!keepsource) atom_object_free(source);
    return 1;
}

long replace_dollsym(atom *a, long argc, const atom *argv, char makesym) {
    const char *text = a->value.w_sym && a->value.w_sym->name ? a->value.w_sym->name : "";
    // The word starts with its argument digit; a malformed word names no
    // argument (argument_text checks the range).
    const long d = text[0] - '0';
    // Skips 1 character rather than 2, as the word holds no marker: "1-osc" with an argument text
    // of "440" becomes "440-osc". The result is a plain symbol atom, even when nothing follows the
    // digit.
    set_spliced_symbol(a, text, 1, d, argc, argv, makesym);
    return 1;
}

}  // namespace

extern "C" {

// Setters.

long atom_setlong(atom *a, t_atom_long v) {
    if (!a) return QOR_ERR_INVALID_PTR;
    a->type = ATOM_LONG;
    a->value.w_long = v;
    return QOR_ERR_NONE;
}

long atom_setfloat(atom *a, double v) {
    if (!a) return QOR_ERR_INVALID_PTR;
    a->type = ATOM_FLOAT;
    a->value.w_float = v;
    return QOR_ERR_NONE;
}

long atom_setsym(atom *a, symbol *s) {
    if (!a) return QOR_ERR_INVALID_PTR;
    a->type = ATOM_SYM;
    a->value.w_sym = s;
    return QOR_ERR_NONE;
}

// Getters.

long atom_gettype(const atom *a) { return a ? a->type : 0; }

t_atom_long atom_getlong(const atom *a) { return atom_long_of(a); }

t_atom_float atom_getfloat(const atom *a) { return atom_float_of(a); }

symbol *atom_getsym(const atom *a) { return atom_sym_of(a); }

object *atom_getobj(const atom *a) { return atom_obj_of(a); }

// A null class name is refused before the comparison, so it can't match an object whose class name
// is null.
object *atom_getobjclass(const atom *a, symbol *classname) {
    return classname && atom_object_is(a, classname, false) ? a->value.w_obj : nullptr;
}

// Maps a float from 0 to 1 onto 0 to 255 but takes an integer as it stands, clamped: 0.5 gives
// 127.5 and so 127, while the integer 300 gives 255.
long atom_getcharfix(const atom *a) {
    if (!a) return 0;
    if (a->type == ATOM_FLOAT) {
        // Clamped before truncating, so huge values and infinities saturate.
        const double v = a->value.w_float * 255.0;
        // Written as a negated test so that NaN also gives 0 instead of reaching the cast.
        if (!(v > 0)) return 0;
        return v >= 255.0 ? 255 : static_cast<long>(v);
    }
    if (a->type == ATOM_LONG) return std::clamp<t_atom_long>(a->value.w_long, 0, 255);
    return 0;
}

// Converts numbers only; symbols and objects give 0, as does a null atom.
long atom_toint(const atom *a) {
    if (!a) return 0;
    if (a->type == ATOM_LONG) return a->value.w_long;
    if (a->type == ATOM_FLOAT) return truncate_to_long(a->value.w_float);
    return 0;
}

double atom_tofloat(const atom *a) {
    if (!a) return 0;
    if (a->type == ATOM_FLOAT) return a->value.w_float;
    if (a->type == ATOM_LONG) return static_cast<double>(a->value.w_long);
    return 0;
}

// Argument readers.

long atom_arg_getlong(t_atom_long *out, long index, long ac, const atom *av) {
    return arg_get(out, index, ac, av, atom_long_of);
}

// Narrows to 32 bits, so digits beyond float precision are lost. atom_arg_getdouble keeps them.
long atom_arg_getfloat(float *out, long index, long ac, const atom *av) {
    return arg_get(out, index, ac, av, [](const atom *a) { return static_cast<float>(atom_float_of(a)); });
}

long atom_arg_getdouble(double *out, long index, long ac, const atom *av) {
    return arg_get(out, index, ac, av, atom_float_of);
}

long atom_arg_getsym(symbol **out, long index, long ac, const atom *av) {
    return arg_get(out, index, ac, av, atom_sym_of);
}

// Array setters.

long atom_setchar_array(long ac, atom *av, long count, const unsigned char *values) {
    return set_array(ac, av, count, values, [](atom &a, unsigned char v) { atom_setlong(&a, v); });
}

long atom_setlong_array(long ac, atom *av, long count, const t_atom_long *values) {
    return set_array(ac, av, count, values, [](atom &a, t_atom_long v) { atom_setlong(&a, v); });
}

long atom_setfloat_array(long ac, atom *av, long count, const float *values) {
    return set_array(ac, av, count, values, [](atom &a, float v) { atom_setfloat(&a, v); });
}

long atom_setdouble_array(long ac, atom *av, long count, const double *values) {
    return set_array(ac, av, count, values, [](atom &a, double v) { atom_setfloat(&a, v); });
}

long atom_setsym_array(long ac, atom *av, long count, symbol *const *values) {
    return set_array(ac, av, count, values, [](atom &a, symbol *v) { atom_setsym(&a, v); });
}

// Stores the pointers as they are and takes no copy of the objects.
long atom_setobj_array(long ac, atom *av, long count, object *const *values) {
    return set_array(ac, av, count, values, [](atom &a, object *v) {
        a.type = ATOM_OBJ;
        a.value.w_obj = v;
    });
}

long atom_setatom_array(long ac, atom *av, long count, const atom *values) {
    return set_array(ac, av, count, values, [](atom &a, const atom &v) { a = v; });
}

// Array getters.

long atom_getchar_array(long ac, const atom *av, long count, unsigned char *values) {
    return get_array(ac, av, count, values,
                     [](const atom *a) { return static_cast<unsigned char>(atom_long_of(a) & 0xff); });
}

long atom_getlong_array(long ac, const atom *av, long count, t_atom_long *values) {
    return get_array(ac, av, count, values, [](const atom *a) { return atom_long_of(a); });
}

long atom_getfloat_array(long ac, const atom *av, long count, float *values) {
    return get_array(ac, av, count, values, [](const atom *a) { return static_cast<float>(atom_float_of(a)); });
}

long atom_getdouble_array(long ac, const atom *av, long count, double *values) {
    return get_array(ac, av, count, values, [](const atom *a) { return atom_float_of(a); });
}

long atom_getsym_array(long ac, const atom *av, long count, symbol **values) {
    return get_array(ac, av, count, values, [](const atom *a) { return atom_sym_of(a); });
}

long atom_getobj_array(long ac, const atom *av, long count, object **values) {
    return get_array(ac, av, count, values, [](const atom *a) { return atom_obj_of(a); });
}

long atom_getatom_array(long ac, const atom *av, long count, atom *values) {
    return get_array(ac, av, count, values, [](const atom *a) { return *a; });
}

// Copying, cloning and allocation.

void atom_copy(long ac, const atom *src, atom *dst) {
    // The count is scaled from atoms to bytes. Object atoms are copied as pointers, so both lists
    // then refer to the same objects.
    if (ac > 0 && src && dst) sysmem_copyptr(src, dst, ac * static_cast<long>(sizeof(atom)));
}

long copyatoms(long ac, const atom *src, long *dst_ac, atom **dst_av) {
    if (!dst_ac || !dst_av) return QOR_ERR_GENERIC;
    if (!src || ac < 0) ac = 0;
    // A nonzero count with a non-null list is taken as the caller's own buffer, and the count as
    // its capacity. A source of 6 atoms into a capacity of 4 copies 4, sets the count to 4 and
    // still returns success, so the caller must compare counts to notice the cut.
    if (*dst_ac && *dst_av) {
        const long n = std::max(0L, std::min(*dst_ac, ac));
        atom_copy(n, src, *dst_av);
        *dst_ac = n;
        return QOR_ERR_NONE;
    }
    atom *list = ac > 0 ? new_atoms(ac, false) : nullptr;
    // Also reached when the source is empty and no buffer was given: the outputs become null and
    // 0, and the result is an error.
    if (!list) {
        *dst_av = nullptr;
        *dst_ac = 0;
        return QOR_ERR_GENERIC;
    }
    atom_copy(ac, src, list);
    *dst_av = list;
    *dst_ac = ac;
    return QOR_ERR_NONE;
}

// Copies the list first, then swaps each object pointer in the copy for a clone. An object that
// can't be cloned is reported and stays shared with the source while the call still succeeds, so
// the result may mix clones with originals.
long cloneatoms(long ac, const atom *src, long *dst_ac, atom **dst_av) {
    const long result = copyatoms(ac, src, dst_ac, dst_av);
    if (result != QOR_ERR_NONE) return result;
    atom *list = *dst_av;
    for (long i = 0; i < *dst_ac; ++i) {
        if (list[i].type != ATOM_OBJ || !list[i].value.w_obj) continue;
        object *o = list[i].value.w_obj;
        if (object *clone = atom_object_clone(o)) {
            list[i].value.w_obj = clone;
        } else {
            // The magic is tested before the class is asked for, so a bad object is reported with
            // an empty class name.
            symbol *name = o->magic == QOR_MAGIC ? atom_object_classname(o) : nullptr;
            cpost("cloneatoms: non-clonable object; class is %s", name && name->name ? name->name : "");
        }
    }
    return QOR_ERR_NONE;
}

// Supplies one cleared atom unless the caller already has a list. alloc tells the caller which
// happened: 1 means a new block was made, 0 that the caller's own list is in use.
long atom_alloc(long *ac, atom **av, char *alloc) {
    if (!ac || !av) return QOR_ERR_INVALID_PTR;
    if (*ac && *av) {
        if (alloc) *alloc = 0;
        return QOR_ERR_NONE;
    }
    *ac = 0;
    *av = new_atoms(1, true);
    if (!*av) return QOR_ERR_OUT_OF_MEM;
    if (alloc) *alloc = 1;
    *ac = 1;
    return QOR_ERR_NONE;
}

long atom_alloc_array(long n, long *ac, atom **av, char *alloc) {
    if (!ac || !av || n < 0) return QOR_ERR_INVALID_PTR;
    if (*ac && *av) {
        if (alloc) *alloc = 0;
        // A caller's list that is too short is refused and not replaced, and *ac keeps its
        // capacity. When it is long enough, *ac drops to n, the number of atoms in use.
        if (*ac < n) return QOR_ERR_GENERIC;
        *ac = n;
        return QOR_ERR_NONE;
    }
    *ac = 0;
    *av = n > 0 ? new_atoms(n, true) : nullptr;
    if (!*av) return QOR_ERR_OUT_OF_MEM;
    if (alloc) *alloc = 1;
    *ac = n;
    return QOR_ERR_NONE;
}

// Uses the caller's buffer when it is large enough and the heap otherwise: with 16 atoms on the
// stack, 10 stay there and 20 are allocated. Heap atoms are not cleared, and null means the
// allocation failed.
atom *atom_dynamic_start(atom *stackbuf, long stackcount, long needed) {
    if (needed <= 0 || needed <= stackcount) return stackbuf;
    return new_atoms(needed, false);
}

void atom_dynamic_end(atom *stackbuf, atom *list) {
    // Comparing with stackbuf tells whether the list came from the heap, so both calls must be
    // given the same stackbuf.
    if (list && list != stackbuf) sysmem_freeptr(list);
}

// Class tests and comparison.

long atomisstring(const atom *a) { return atom_object_is(a, string_class(), false); }

long atomisatomarray(const atom *a) {
    static symbol *const name = gensym("atomarray");
    return atom_object_is(a, name, true);
}

long atomisdictionary(const atom *a) {
    static symbol *const name = gensym("dictionary");
    return atom_object_is(a, name, true);
}

// Numbers compare across the two numeric types, with the tolerance applied only when the types
// differ. Two floats must match exactly, so NaN doesn't equal itself.
long atom_equal(const atom *a, const atom *b) {
    if (!a || !b) return 0;
    const short ta = a->type, tb = b->type;
    if (ta == ATOM_LONG) {
        if (tb == ATOM_LONG) return a->value.w_long == b->value.w_long;
        if (tb == ATOM_FLOAT) return long_equals_float(a->value.w_long, b->value.w_float);
        return 0;
    }
    if (ta == ATOM_FLOAT) {
        if (tb == ATOM_FLOAT) return a->value.w_float == b->value.w_float;
        if (tb == ATOM_LONG) return long_equals_float(b->value.w_long, a->value.w_float);
        return 0;
    }
    // Symbols compare by pointer, not by name. Object atoms are unequal here even when both hold
    // the same object.
    return ta == ATOM_SYM && tb == ATOM_SYM && a->value.w_sym == b->value.w_sym;
}

// Placeholder replacement.

long atom_replacearg(atom *a, long argc, const atom *argv, char marker, char makesym, char keepsource) {
    if (!a) return 0;
    // Makes a missing argument list an empty one, so the range checks on the argument number keep
    // argv from being dereferenced.
    if (!argv || argc < 0) argc = 0;
    switch (a->type) {
        case ATOM_SYM: return replace_in_symbol(a, argc, argv, marker, makesym);
        case ATOM_OBJ: return replace_in_string(a, argc, argv, marker, makesym, keepsource);
        case ATOM_DOLLSYM: return marker == '$' ? replace_dollsym(a, argc, argv, makesym) : 0;
        case ATOM_DOLLAR:
            // Atoms that are already typed as dollar arguments carry no marker character, so they
            // are replaced only when the caller asks for "$".
            if (marker != '$') return 0;
            set_argument(a, a->value.w_long, argc, argv, makesym);
            return 1;
        default: return 0;
    }
}

}  // extern "C"
