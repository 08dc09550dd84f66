// Building atom lists from format letters, texts, message buffers and object
// values, and reading lists back into variables by format letters.
#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "kernel/foundation/atom_services.h"
#include "kernel/foundation/atoms.h"
#include "qor/qor_atoms.h"
#include "qor/qor_core.h"
#include "qor/qor_memory.h"
#include "qor/qor_symbols.h"

using namespace qor::kernel;

namespace {

constexpr long kScratchAtoms = 2048;      // the list atom_setformat builds in, and its per-source limit
// Bounds the counting pass of atom_setparse_flags, and with it the list allocated there, to
// 1,048,576 atoms.
constexpr long kMaxParsedAtoms = 0x100000;
constexpr size_t kTokenBuffer = 32768;

// The symbol text that stands in for a null C string in the 'z' and 'Z' letters.
const char *const kNullText = "<NULL>";

// How many atoms a counted letter takes: none for a count below 1.
inline long counted(int count, long room) { return count < 1 ? 0 : std::min<long>(count, room); }

// Writes the pointer as it is, so a null object still makes an object atom.
inline void set_object(atom &a, object *o) {
    a.type = ATOM_OBJ;
    a.value.w_obj = o;
}

// Appends the atoms that fill(&count, &list) hands out through a scratch
// list of kScratchAtoms atoms; the number appended, at most room.
template <typename Fill>
[[gnu::noinline]] long append_source(atom *dst, long room, Fill fill) {
    // This function is kept out of line so that the array takes stack only while such a source
    // runs, not for the whole of fill_format.
    atom scratch[kScratchAtoms];
    // A non-zero count together with a list tells the source to write into scratch, up to 2048
    // atoms. With either one zero, atom_setbinbuf and atom_setparse_flags would allocate.
    long n = kScratchAtoms;
    atom *list = scratch;
    // A source that fails adds nothing, but a list it had already allocated is still released
    // here.
    if (fill(&n, &list) != QOR_ERR_NONE) {
        if (list && list != scratch) sysmem_freeptr(list);
        return 0;
    }
    if (!list) return 0;
    n = std::max(n, 0L);
    // A count reported for the scratch list is not believed beyond its length, so the copy cannot
    // read past the array.
    if (list == scratch) n = std::min(n, kScratchAtoms);
    // What does not fit is dropped without an error: 300 atoms with room for 100 add the first
    // 100.
    const long k = std::min(n, room);
    atom_copy(k, list, dst);
    // A source that allocated instead of using the scratch list still
    // hands over its atoms; its block is ours to free.
    if (list != scratch) sysmem_freeptr(list);
    return k;
}

// Appends atoms for the letters of fmt to out (capacity cap); the number made.
long fill_format(atom *out, long cap, const char *fmt, va_list *ap) {
    // The argument list comes in by pointer, so what is taken here advances the caller's own
    // va_list. Letters and arguments must match exactly, because one argument too few or too many
    // shifts all that follow.
    long n = 0;
    for (const char *p = fmt; *p && n < cap; ++p) {
        atom *dst = out + n;
        // At least 1 here, since the loop stops when the list is full, so the single-atom letters
        // need no check of their own.
        const long room = cap - n;
        switch (*p) {
            case 'a': {
                const atom *src = va_arg(*ap, const atom *);
                // A null atom pointer still fills its place, with the integer 0, so later atoms
                // keep their positions.
                if (src)
                    *dst = *src;
                else
                    atom_setlong(dst, 0);
                ++n;
                break;
            }
            case 'c':
            // Both letters take an int, which is also what a char argument is promoted to. A
            // t_atom_long has to be passed with 'x'.
            case 'l': atom_setlong(dst, va_arg(*ap, int)), ++n; break;
            case 'x': atom_setlong(dst, va_arg(*ap, t_atom_long)), ++n; break;
            case 'd':
            // A float passed through an ellipsis arrives as a double, so one read serves both
            // letters.
            case 'f': atom_setfloat(dst, va_arg(*ap, double)), ++n; break;
            case 's': atom_setsym(dst, va_arg(*ap, symbol *)), ++n; break;
            case 'z': {
                const char *text = va_arg(*ap, const char *);
                atom_setsym(dst, gensym(text ? text : kNullText));
                ++n;
                break;
            }
            case 'o': set_object(*dst, va_arg(*ap, object *)), ++n; break;
            // The array letters take a count and then a pointer, and both are taken even when the
            // pointer is null or the count is below 1, so later arguments stay in step. A count of
            // 5 with room for 3 gives 3 atoms.
            case 'A': {
                const int count = va_arg(*ap, int);
                const atom *src = va_arg(*ap, const atom *);
                const long k = src ? counted(count, room) : 0;
                atom_setatom_array(k, dst, k, src);
                n += k;
                break;
            }
            case 'C': {
                const int count = va_arg(*ap, int);
                const auto *src = va_arg(*ap, const unsigned char *);
                const long k = src ? counted(count, room) : 0;
                atom_setchar_array(k, dst, k, src);
                n += k;
                break;
            }
            case 'L':
                object_post(nullptr, "atom_setformat: warning! 'L' is ambiguous!");
                [[fallthrough]];
            case 'X': {
                const int count = va_arg(*ap, int);
                const auto *src = va_arg(*ap, const t_atom_long *);
                const long k = src ? counted(count, room) : 0;
                atom_setlong_array(k, dst, k, src);
                n += k;
                break;
            }
            // Pointers are not promoted as plain floats are, so float and double arrays need
            // separate letters.
            case 'F': {
                const int count = va_arg(*ap, int);
                const auto *src = va_arg(*ap, const float *);
                const long k = src ? counted(count, room) : 0;
                atom_setfloat_array(k, dst, k, src);
                n += k;
                break;
            }
            case 'D': {
                const int count = va_arg(*ap, int);
                const auto *src = va_arg(*ap, const double *);
                const long k = src ? counted(count, room) : 0;
                atom_setdouble_array(k, dst, k, src);
                n += k;
                break;
            }
            case 'S': {
                const int count = va_arg(*ap, int);
                auto *const *src = va_arg(*ap, symbol *const *);
                const long k = src ? counted(count, room) : 0;
                atom_setsym_array(k, dst, k, src);
                n += k;
                break;
            }
            case 'O': {
                const int count = va_arg(*ap, int);
                auto *const *src = va_arg(*ap, object *const *);
                const long k = src ? counted(count, room) : 0;
                atom_setobj_array(k, dst, k, src);
                n += k;
                break;
            }
            case 'Z': {
                // A null array, like a null entry, still gives its atoms.
                const int count = va_arg(*ap, int);
                auto *const *src = va_arg(*ap, const char *const *);
                const long k = counted(count, room);
                for (long i = 0; i < k; ++i) {
                    const char *text = src ? src[i] : nullptr;
                    atom_setsym(dst + i, gensym(text ? text : kNullText));
                }
                n += k;
                break;
            }
            // This letter, 'p', 'v' and '@' can each add several atoms or none, because the number
            // comes from the source rather than from the format.
            case 'b': {
                t_binbuf *b = va_arg(*ap, t_binbuf *);
                n += append_source(dst, room, [b](long *ac, atom **av) { return atom_setbinbuf(ac, av, b); });
                break;
            }
            case 'p': {
                const char *text = va_arg(*ap, const char *);
                // Parsed with flags 0, into the scratch list, so one text gives at most 2048
                // atoms.
                n += append_source(dst, room,
                                   [text](long *ac, atom **av) { return atom_setparse_flags(ac, av, text, 0); });
                break;
            }
            case 'v': {
                object *o = va_arg(*ap, object *);
                if (o) n += append_source(dst, room, [o](long *ac, atom **av) { return atom_setobjval(ac, av, o); });
                break;
            }
            // Takes two arguments, the attribute's name and then the object. Both are read before
            // the null test, which adds no atoms if either is missing.
            case '@': {
                symbol *attr = va_arg(*ap, symbol *);
                object *o = va_arg(*ap, object *);
                if (o && attr)
                    n += append_source(dst, room, [o, attr](long *ac, atom **av) {
                        return atom_object_attr_value(o, attr, ac, av);
                    });
                break;
            }
            default: break;  // not a format letter: skipped, no argument taken
        }
    }
    return n;
}

// Without a caller's list: build in a scratch list, then allocate exactly.
[[gnu::noinline]] long setformat_allocating(long *ac, atom **av, const char *fmt, va_list *ap) {
    // Also the limit of this path: a format that would make more than 2048 atoms is cut there
    // without an error.
    atom scratch[kScratchAtoms];
    const long n = fill_format(scratch, kScratchAtoms, fmt, ap);
    *ac = n;
    // An empty result sets only the count and leaves *av as it was, so the caller must go by the
    // count before touching or freeing the list.
    if (n == 0) return QOR_ERR_NONE;
    // From here on the list belongs to the caller, who releases it with sysmem_freeptr.
    auto *list = reinterpret_cast<atom *>(sysmem_newptr(n * static_cast<long>(sizeof(atom))));
    if (!list) {
        // No list, so no count either: a caller that skips the result
        // must not walk atoms that are not there.
        *av = nullptr;
        *ac = 0;
        return QOR_ERR_OUT_OF_MEM;
    }
    atom_copy(n, scratch, list);
    *av = list;
    return QOR_ERR_NONE;
}

}  // namespace

extern "C" {

long atom_setformat(long *ac, atom **av, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const long result = atom_setformat_va(ac, av, fmt, args);
    va_end(args);
    return result;
}

long atom_setformat_va(long *ac, atom **av, const char *fmt, va_list args) {
    if (!ac || !av) return QOR_ERR_INVALID_PTR;
    // A null format acts as an empty one, so the count still comes back as 0.
    if (!fmt) fmt = "";
    va_list ap;
    // The copy leaves the caller's args where they were. It also gives a true va_list to take the
    // address of: where va_list is an array type, the parameter args is only a pointer and &args
    // would have the wrong type.
    va_copy(ap, args);
    long result = QOR_ERR_NONE;
    // On entry *ac is the capacity of the caller's list, on return the number of atoms made: 4
    // with the format "lllll" writes four and drops the fifth. If either the count or the list is
    // zero, a list is allocated instead.
    if (*ac && *av) {
        *ac = *ac < 0 ? 0 : fill_format(*av, *ac, fmt, &ap);
    } else {
        result = setformat_allocating(ac, av, fmt, &ap);
    }
    va_end(ap);
    return result;
}

// The result does not tell how many variables were set. With the format "lfs" and two atoms, the
// symbol variable keeps its former value, so callers should set defaults first.
long atom_getformat(long ac, const atom *av, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    atom_getformat_va(ac, av, fmt, args);
    va_end(args);
    return QOR_ERR_NONE;
}

long atom_getformat_va(long ac, const atom *av, const char *fmt, va_list args) {
    if (ac < 1 || !av || !fmt) return QOR_ERR_NONE;
    va_list ap;
    va_copy(ap, args);
    long i = 0;
    for (const char *p = fmt; *p && i < ac; ++p) {
        const atom *src = av + i;
        const long left = ac - i;
        switch (*p) {
            case 'a':
                // For this and the other single letters, a null destination skips the atom: its
                // argument is used up and the next letter reads the next atom.
                if (atom *d = va_arg(ap, atom *)) *d = *src;
                ++i;
                break;
            case 'c':
                // Keeps the low eight bits: 321 is stored as 65.
                if (char *d = va_arg(ap, char *)) *d = static_cast<char>(atom_long_of(src) & 0xff);
                ++i;
                break;
            case 'l':
            case 'x':
                // Both letters store a full t_atom_long, so the variable must be of that type.
                // This differs from atom_setformat, where 'l' takes an int.
                if (t_atom_long *d = va_arg(ap, t_atom_long *)) *d = atom_long_of(src);
                ++i;
                break;
            case 'f':
                // The pointer's type has to match the letter: 'f' writes a float and 'd' a double,
                // with no promotion to hide a mistake.
                if (float *d = va_arg(ap, float *)) *d = static_cast<float>(atom_float_of(src));
                ++i;
                break;
            case 'd':
                if (double *d = va_arg(ap, double *)) *d = atom_float_of(src);
                ++i;
                break;
            case 's':
                if (symbol **d = va_arg(ap, symbol **)) *d = atom_sym_of(src);
                ++i;
                break;
            case 'z':
                // Hands out the symbol's own name, not a copy, so the caller must neither change
                // nor free it.
                if (const char **d = va_arg(ap, const char **)) *d = atom_sym_of(src)->name;
                ++i;
                break;
            case 'o':
                if (object **d = va_arg(ap, object **)) *d = atom_obj_of(src);
                ++i;
                break;
            case 'A': {
                // The count is taken in its own statement because the order in which call
                // arguments are evaluated is unspecified; two va_arg in one call could be read the
                // wrong way round. A count of 8 with 3 atoms left gives 3, and the remaining
                // elements are not written.
                const long k = counted(va_arg(ap, int), left);
                atom_getatom_array(k, src, k, va_arg(ap, atom *));
                i += k;
                break;
            }
            case 'C': {
                const long k = counted(va_arg(ap, int), left);
                atom_getchar_array(k, src, k, reinterpret_cast<unsigned char *>(va_arg(ap, char *)));
                i += k;
                break;
            }
            case 'L':
                object_post(nullptr, "atom_getformat: warning! 'L' is ambiguous!");
                [[fallthrough]];
            case 'X': {
                const long k = counted(va_arg(ap, int), left);
                atom_getlong_array(k, src, k, va_arg(ap, t_atom_long *));
                i += k;
                break;
            }
            case 'F': {
                const long k = counted(va_arg(ap, int), left);
                atom_getfloat_array(k, src, k, va_arg(ap, float *));
                i += k;
                break;
            }
            case 'D': {
                const long k = counted(va_arg(ap, int), left);
                atom_getdouble_array(k, src, k, va_arg(ap, double *));
                i += k;
                break;
            }
            case 'S': {
                const long k = counted(va_arg(ap, int), left);
                atom_getsym_array(k, src, k, va_arg(ap, symbol **));
                i += k;
                break;
            }
            case 'O': {
                const long k = counted(va_arg(ap, int), left);
                atom_getobj_array(k, src, k, va_arg(ap, object **));
                i += k;
                break;
            }
            case 'Z': {
                const long k = counted(va_arg(ap, int), left);
                // With a null array the k atoms are still passed over, just as the single letters
                // do.
                if (const char **d = va_arg(ap, const char **))
                    for (long j = 0; j < k; ++j) d[j] = atom_sym_of(src + j)->name;
                i += k;
                break;
            }
            default: break;  // not a letter of this table: no atom, no argument
        }
    }
    va_end(ap);
    return QOR_ERR_NONE;
}

long atom_setparse(long *ac, atom **av, const char *text) { return atom_setparse_flags(ac, av, text, 0); }

// Reports QOR_ERR_NONE on every path, a failed allocation included, so only *ac tells whether
// there are atoms to use.
long atom_setparse_flags(long *ac, atom **av, const char *text, long flags) {
    if (!ac || !av) return QOR_ERR_NONE;
    // Only the count is written here; *av is not set to null.
    if (!text || !*text) {
        *ac = 0;
        return QOR_ERR_NONE;
    }
    const long len = static_cast<long>(std::strlen(text));
    char token[kTokenBuffer];
    atom *list = *av;
    long cap = *ac;
    // Without a caller's list the text is read twice, first to count and then to fill. With one,
    // only the second pass runs and *ac limits it.
    if (!(*ac && *av)) {
        // Count first, so that the list is allocated once and exactly.
        char *cursor = const_cast<char *>(text);
        long pos = 0;
        long count = 0;
        atom scratch;
        while (count < kMaxParsedAtoms && atom_lex(token, &cursor, &pos, len, &scratch, flags)) {
            // In long-text mode the lexer makes a string object per word;
            // those of the counting pass are nobody's.
            if (scratch.type == ATOM_OBJ && scratch.value.w_obj) atom_object_free(scratch.value.w_obj);
            ++count;
        }
        list = count > 0 ? reinterpret_cast<atom *>(sysmem_newptr(count * static_cast<long>(sizeof(atom)))) : nullptr;
        *av = list;
        // Reached both when the text holds no atoms and when the allocation failed. The caller
        // sees a null list and a count of 0 in either case.
        if (!list) {
            *ac = 0;
            return QOR_ERR_NONE;
        }
        cap = count;
    }
    // The filling pass starts again from the beginning with the same flags, so it meets the atoms
    // that were counted. The cap keeps it inside the list.
    char *cursor = const_cast<char *>(text);
    long pos = 0;
    *ac = 0;
    while (*ac < cap && atom_lex(token, &cursor, &pos, len, list + *ac, flags)) ++*ac;
    return QOR_ERR_NONE;
}

long atom_setbinbuf(long *ac, atom **av, t_binbuf *b) {
    if (!ac || !av) return QOR_ERR_NONE;
    stored_atoms stored;
    if (!b || !atom_binbuf_contents(b, &stored) || stored.count <= 0) {
        *ac = 0;
        return QOR_ERR_NONE;
    }
    atom *list = *av;
    long cap = *ac;
    if (!(*ac && *av)) {
        // stored.count is an upper limit, since the loop below can end early at a zero type. The
        // list may then be longer than the count returned.
        list = reinterpret_cast<atom *>(sysmem_newptr(stored.count * static_cast<long>(sizeof(atom))));
        if (!list) {
            *av = nullptr;
            *ac = 0;
            return QOR_ERR_GENERIC;
        }
        *av = list;
        cap = stored.count;
    }
    // The caller's count bounds what is written, like every other list filler.
    const unsigned char *value = stored.values;
    long n = 0;
    // Types and values run in step only loosely: each atom uses one type byte, but only some use a
    // value. The types long, comma, symbol make three atoms from two stored values.
    for (long i = 0; i < stored.count && n < cap && stored.types[i]; ++i) {
        atom &a = list[n++];
        a.type = static_cast<signed char>(stored.types[i]);
        switch (a.type) {
            case ATOM_LONG:
            case ATOM_FLOAT:
            case ATOM_SYM:
            case ATOM_OBJ:
            case ATOM_DOLLAR:
            case ATOM_DOLLSYM:
                // Copied as bytes, because the packed values need not be aligned for an atom's
                // value. The pointer moves only in this branch; moving it for a separator would
                // misread all values after it.
                std::memcpy(&a.value, value, sizeof a.value);
                value += sizeof a.value;
                break;
            default: a.value.w_long = 0; break;  // separators carry no value
        }
    }
    *ac = n;
    return QOR_ERR_NONE;
}

// Unlike atom_setparse_flags and atom_setbinbuf, a missing count or list pointer is an error here.
long atom_setobjval(long *ac, atom **av, object *o) {
    if (!ac || !av) return QOR_ERR_INVALID_PTR;
    return atom_object_value(o, ac, av);
}

}  // extern "C"
