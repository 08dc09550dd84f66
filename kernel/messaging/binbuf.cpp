// Binbufs: growable sequences of atoms kept as one type byte per atom and one
// 8-byte value per atom that has one, in a single handle. Atoms enter only
// through binbuf_insq; readers walk the buffer with a type cursor and a value
// cursor.
#include <climits>
#include <cstdarg>
#include <cstring>
#include <string>

#include "kernel/foundation/atom_services.h"
#include "kernel/foundation/charset.h"
#include "kernel/messaging/binbuf.h"
#include "kernel/model/object_model.h"
#include "qor/qor_atoms.h"
#include "qor/qor_binbuf.h"
#include "qor/qor_charset.h"
#include "qor/qor_core.h"
#include "qor/qor_legacy.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"

namespace qor::kernel {
namespace {

// Stores, edits and reads atom sequences in one handle: type bytes from the start, spare type room
// up to b_valoffset, then packed values up to b_used. Separators have a type byte but no value, so
// the type and value positions drift apart and must be moved together, which read_atom does for
// the readers. Text passes through parse, lex_text and append_parsed to binbuf_insq, while the
// message calls first convert the symbols in the caller's own array. An insertion or deletion can
// move the block, so pointers into it must be fetched again afterwards.
constexpr long kEmptySize = 8;
// Must stay within a 16-bit count, since append_all passes each chunk's size to binbuf_insq as a
// short.
constexpr long kChunk = 4096;  // atoms appended at a time by the text readers
// No binbuf grows past this many bytes: the sizes stay far from overflow.
constexpr long kMaxSize = 1L << 40;

// Set when an append could not grow a handle; cleared when a text parse starts.
bool g_error = false;

// Decides whether an atom takes 8 bytes in the value area. The writer and read_atom must both use
// it, or every value after a separator would be read from the wrong place.
inline bool has_value(short type) { return type != ATOM_SEMI && type != ATOM_COMMA; }

// A message may hold more atoms than a 16-bit count tells: they are
// appended a part at a time, never cut to the count's low bits.
void append_in_parts(t_binbuf *b, symbol *s, long argc, atom *argv) {
    for (long done = 0; argc > 0 && done < argc;) {
        // An argc of 70000 goes in as 32767, 32767 and 4466 atoms.
        const long k = argc - done < SHRT_MAX ? argc - done : SHRT_MAX;
        binbuf_append(b, s, static_cast<short>(k), argv + done);
        done += k;
    }
}

void *set_method(t_binbuf *b, symbol *s, long argc, atom *argv) {
    if (argc <= SHRT_MAX) {
        binbuf_set(b, s, static_cast<short>(argc), argv);
    } else {
        // With a count of 0 binbuf_set only empties the buffer, and the parts are then appended to
        // it.
        binbuf_set(b, s, 0, nullptr);
        append_in_parts(b, s, argc, argv);
    }
    return nullptr;
}

void *append_method(t_binbuf *b, symbol *s, long argc, atom *argv) {
    append_in_parts(b, s, argc, argv);
    return nullptr;
}

// The class is made on the first call and kept. A failed installation is kept too: later calls
// return null again without another try.
qorclass *binbuf_class() {
    static qorclass *const c = [] {
        t_messlist *list = nullptr;
        c_setup(nullptr, nullptr, 0, nullptr);
        c_new(gensym("binbuf"), as_method(binbuf_free), static_cast<t_atom_long>(sizeof(t_binbuf)), 1, 1);
        c_addmess(as_method(set_method), gensym("set"), ARG_ATOMS, 0);
        c_addmess(as_method(append_method), gensym("append"), ARG_ATOMS, 0);
        c_install(&list);
        return list ? class_of_entry(list[0]) : nullptr;
    }();
    return c;
}

// The empty state: 8 bytes of type room, no values, and a zero byte that ends the types. The
// handle must already hold at least 8 bytes.
void reset(t_binbuf *b) {
    b->b_valoffset = kEmptySize;
    b->b_count = 0;
    b->b_used = kEmptySize;
    (*b->b_data)[0] = 0;
}

// Appends in chunks that the 16-bit count of binbuf_insq can tell.
bool append_all(t_binbuf *b, atom *atoms, long n, bool spare, bool keep) {
    // On failure the chunks already inserted stay in the buffer; clearing them is left to the
    // caller.
    while (n > 0) {
        const long k = n < kChunk ? n : kChunk;
        if (binbuf_insq(b, static_cast<short>(k), atoms, spare, keep) != 0) return false;
        atoms += k;
        n -= k;
    }
    return true;
}

// "#D" becomes a placeholder for argument D, "#D..." (D not followed by a
// digit) a placeholder word.
void convert_pounds(short argc, atom *argv) {
    for (short i = 0; i < argc; ++i) {
        atom &a = argv[i];
        if (!ispound(&a)) continue;
        const char *t = a.value.w_sym->name;
        // "#1" becomes placeholder 1 and "#1x" a placeholder word with the text "1x", while "#12"
        // stays a symbol. The caller's array is changed.
        if (!t[2]) {
            a.type = ATOM_DOLLAR;
            a.value.w_long = t[1] - '0';
        } else if (t[2] < '0' || t[2] > '9') {
            a.type = ATOM_DOLLSYM;
            a.value.w_sym = gensym(t + 1);
        }
    }
}

// Mac Roman text read into UTF-8, with the curly single quotes of old text
// files turned into double quotes. Null when the converter cannot be had.
char *macroman_text(const char *src, long len) {
    long n = 0;
    char *text = charset_macromantoutf8(src, len, &n);
    if (!text) return nullptr;
    // The text is rewritten in place. This works because three bytes shrink to one, so the write
    // position never passes the read position.
    char *out = text;
    for (const char *p = text; *p; ++p) {
        // U+2018 and U+2019 are E2 80 98 and E2 80 99.
        if (p[0] == '\xE2' && p[1] == '\x80' && (p[2] == '\x98' || p[2] == '\x99')) {
            *out++ = '"';
            p += 2;
        } else {
            *out++ = *p;
        }
    }
    *out = 0;
    // The caller owns the text and frees it, as parse does.
    return text;
}

// Passes the parse settings through lex_text's untyped context pointer to append_parsed.
struct parse_target {
    t_binbuf *b;
    bool separators_as_symbols;
};

bool append_parsed(void *ctx, atom *atoms, long n, bool) {
    auto *t = static_cast<parse_target *>(ctx);
    // For added text the separators become the plain symbols ";" and ",", which take a value like
    // other symbols; for binbuf_text they stay separator atoms.
    if (t->separators_as_symbols) {
        for (long i = 0; i < n; ++i)
            if (atoms[i].type == ATOM_SEMI || atoms[i].type == ATOM_COMMA)
                atom_setsym(atoms + i, gensym(atoms[i].type == ATOM_SEMI ? ";" : ","));
    }
    return append_all(t->b, atoms, n, true, true);
}

// Serves both binbuf_text, which empties the buffer first, and binbuf_addtext, which keeps what is
// there. The answer is 0 on success and 1 on failure.
short parse(t_binbuf *b, char **text, long len, bool add) {
    if (!binbuf_valid(b)) return 1;
    g_error = false;
    if (!add) binbuf_clear(b);
    const char *src = text && *text ? *text : "";
    if (len < 0) len = static_cast<long>(std::strlen(src));
    char *converted = nullptr;
    // Text that is not valid UTF-8 is taken to be Mac Roman. The length is measured again after
    // the conversion, since one Mac Roman character can become several bytes.
    if (len > 0 && !charset_isvalidutf8(const_cast<char *>(src), len, nullptr)) {
        converted = macroman_text(src, len);
        src = converted ? converted : "";
        len = static_cast<long>(std::strlen(src));
    }
    parse_target target{b, add};
    const bool ok = lex_text(src, len, 0, append_parsed, &target);
    sysmem_freeptr(converted);
    if (ok) return 0;
    // A failure empties the whole buffer, in the adding case also the atoms it held before the
    // call.
    binbuf_clear(b);
    return 1;
}

// The atom at the cursors; false at the end.
bool read_atom(const t_binbuf *b, long *tp, long *vp, atom *a) {
    // The cursors move only when an atom is read. For a separator a->value is left as it was, so
    // callers must look at the type first.
    if (*tp < 0 || *tp >= b->b_count) return false;
    const unsigned char *d = reinterpret_cast<const unsigned char *>(*b->b_data);
    // The type was stored as a single byte; reading it as signed brings negative type codes back
    // unchanged.
    const short type = static_cast<signed char>(d[*tp]);
    if (has_value(type)) {
        // A value that would reach past the bytes in use ends the reading.
        if (*vp < 0 || b->b_valoffset + *vp + 8 > b->b_used) return false;
        // Copied bytewise because binbuf_delete can leave the value area at an offset that is not
        // a multiple of 8.
        std::memcpy(&a->value, d + b->b_valoffset + *vp, sizeof a->value);
        *vp += 8;
    }
    a->type = type;
    ++*tp;
    return true;
}

}  // namespace

bool binbuf_valid(const t_binbuf *b) { return is_object(b) && b->b_data && *b->b_data; }

// The pointers lead straight into the handle's block, so they hold only until the binbuf is next
// changed or freed. An invalid binbuf gives an emptied result and false.
bool atom_binbuf_contents(t_binbuf *b, stored_atoms *out) {
    *out = stored_atoms{};
    if (!binbuf_valid(b)) return false;
    const auto *d = reinterpret_cast<const unsigned char *>(*b->b_data);
    out->types = d;
    out->values = d + b->b_valoffset;
    out->count = b->b_count;
    return true;
}

}  // namespace qor::kernel

using namespace qor::kernel;

extern "C" {

t_binbuf *binbuf_new(void) {
    qorclass *c = binbuf_class();
    if (!c) return nullptr;
    auto *b = static_cast<t_binbuf *>(object_alloc(c));
    if (!b) return nullptr;
    b->b_data = sysmem_newhandle(kEmptySize);
    if (!b->b_data) {
        // b_data is null here, so the class's free function, binbuf_free, returns without touching
        // a handle.
        freeobject(reinterpret_cast<object *>(b));
        return nullptr;
    }
    reset(b);
    return b;
}

// Releases only the atoms' handle, not the record. Setting b_data to null makes a second call do
// nothing and makes binbuf_valid refuse the record.
void binbuf_free(t_binbuf *b) {
    if (!b || !b->b_data) return;
    sysmem_freehandle(b->b_data);
    b->b_data = nullptr;
}

void binbuf_clear(t_binbuf *b) {
    if (!binbuf_valid(b)) return;
    sysmem_resizehandle(b->b_data, kEmptySize);
    reset(b);
}

// Returns 0 on success and -1 on failure. With spare set, extra type room is left so that later
// insertions move the values less often; with keep set, a handle that is already larger is not
// resized.
short binbuf_insq(t_binbuf *b, short n, atom *argv, short spare, short keep) {
    if (!binbuf_valid(b) || (n > 0 && !argv)) return -1;
    if (n <= 0) return 0;
    long separators = 0;
    for (short i = 0; i < n; ++i) separators += has_value(argv[i].type) ? 0 : 1;
    const long value_bytes = 8 * (n - separators);
    // Rounded to a multiple of 8 with at least one byte over for the zero after the last type: 7
    // atoms need 8 bytes, 8 atoms need 16.
    const long needed = ((b->b_count + n) / 8 + 1) * 8;
    long offset = b->b_valoffset, shift = 0;
    if (needed > b->b_valoffset) {
        // For 100 atoms put into an empty binbuf, needed is 104 and the spare room is 24, so the
        // values start at 128 and shift is 120.
        offset = needed + (spare ? (needed / 4) / 8 * 8 : 0);
        shift = offset - b->b_valoffset;
    }
    const long size = b->b_used + value_bytes + shift;
    const bool resize = !keep || size >= sysmem_handlesize(b->b_data);
    // The record's fields are still untouched here, so a refused or failed resize leaves the old
    // content readable.
    if (size > kMaxSize || (resize && sysmem_resizehandle(b->b_data, size) != 0)) {
        warn("couldn't grow binbuf to %ld", size);
        g_error = true;
        return -1;
    }
    // Fetched only after the resize, which may have moved the block.
    char *d = *b->b_data;
    const long values = b->b_used - b->b_valoffset;
    // The values must move up before the new types are written, because those types can land where
    // the first values were; old and new place can overlap, hence memmove.
    if (shift > 0) std::memmove(d + offset, d + b->b_valoffset, static_cast<size_t>(values));
    b->b_valoffset = offset;
    // New values go directly behind the existing ones, in the order of their atoms.
    char *value = d + offset + values;
    for (short i = 0; i < n; ++i) {
        d[b->b_count + i] = static_cast<char>(argv[i].type);
        if (has_value(argv[i].type)) {
            std::memcpy(value, &argv[i].value, 8);
            value += 8;
        }
    }
    b->b_count += n;
    b->b_used = size;
    d[b->b_count] = 0;
    return 0;
}

void binbuf_insert(t_binbuf *b, symbol *, short argc, atom *argv) {
    if (argc <= 0 || !argv || !binbuf_valid(b)) return;
    // Works on the caller's array, which therefore comes back with its "#" symbols converted.
    convert_pounds(argc, argv);
    atom semi;
    semi.type = ATOM_SEMI;
    semi.value.w_long = 0;
    // The message and its semicolon go in together, or not at all.
    if (argc < SHRT_MAX) {
        atom stack[64];
        // The stack array serves up to 63 atoms plus the semicolon; longer messages use a heap
        // block.
        atom *all = argc < 64 ? stack : reinterpret_cast<atom *>(sysmem_newptr((argc + 1) * static_cast<long>(sizeof(atom))));
        if (all) {
            std::memcpy(all, argv, static_cast<size_t>(argc) * sizeof(atom));
            all[argc] = semi;
            binbuf_insq(b, static_cast<short>(argc + 1), all, 1, 0);
            if (all != stack) sysmem_freeptr(all);
            return;
        }
    }
    // Reached when argc is 32767, so that one more atom would not fit a 16-bit count, or when no
    // heap block could be had. The semicolon follows only if the message went in.
    if (binbuf_insq(b, argc, argv, 1, 0) == 0) binbuf_insq(b, 1, &semi, 1, 0);
}

void binbuf_valistinsert(t_binbuf *b, char *types, va_list args) {
    if (!types) return;
    atom atoms[32];
    short n = 0;
    // At most 32 letters are read. A letter without a case takes no argument and makes no atom,
    // and if no atom results binbuf_insert adds nothing, not even a semicolon.
    for (const char *t = types; *t && t - types < 32; ++t) {
        atom &a = atoms[n];
        switch (*t) {
            case 'f': atom_setfloat(&a, static_cast<float>(va_arg(args, double))); break;
            // The argument is read as an int, so callers must pass an int for "l" and not a long.
            case 'l': atom_setlong(&a, va_arg(args, int)); break;
            case 'o':
                a.type = ATOM_OBJ;
                a.value.w_obj = va_arg(args, object *);
                break;
            case 's': atom_setsym(&a, va_arg(args, symbol *)); break;
            default: continue;
        }
        ++n;
    }
    binbuf_insert(b, nullptr, n, atoms);
}

void binbuf_vinsert(t_binbuf *b, char *types, ...) {
    va_list args;
    va_start(args, types);
    binbuf_valistinsert(b, types, args);
    va_end(args);
}

void binbuf_set(t_binbuf *b, symbol *, short argc, atom *argv) {
    if (!binbuf_valid(b)) return;
    // The caller's atoms are changed in place, and they are stored without an added semicolon,
    // unlike in binbuf_insert.
    if (argc > 0 && argv) convert_symbols(argc, argv);
    binbuf_clear(b);
    if (argc > 0 && argv) binbuf_insq(b, argc, argv, 0, 0);
}

void binbuf_append(t_binbuf *b, symbol *, short argc, atom *argv) {
    if (!binbuf_valid(b) || argc <= 0 || !argv) return;
    convert_symbols(argc, argv);
    binbuf_insq(b, argc, argv, 1, 0);
}

void binbuf_inshandle(t_binbuf *b, long **h, long n) {
    if (!binbuf_valid(b) || !h || !*h || n <= 0) return;
    // The count is cut to the whole 8-byte entries the handle holds, so the loop does not read
    // past it.
    if (n * 8 > sysmem_handlesize(reinterpret_cast<t_handle>(h))) n = sysmem_handlesize(reinterpret_cast<t_handle>(h)) / 8;
    atom chunk[128];
    for (long i = 0; i < n;) {
        short k = 0;
        for (; k < 128 && i < n; ++k, ++i) atom_setlong(chunk + k, (*h)[i]);
        // The parts inserted before a failure stay in the buffer.
        if (binbuf_insq(b, k, chunk, 0, 0) != 0) return;
    }
}

long binbuf_countatoms(t_binbuf *b) { return binbuf_valid(b) ? b->b_count : 0; }

short binbuf_getatom(t_binbuf *b, long *typepos, long *valuepos, atom *a) {
    if (!a) return 1;
    if (!binbuf_valid(b) || !typepos || !valuepos) {
        a->type = ATOM_NONE;
        return 1;
    }
    // Working on copies leaves the caller's cursors alone at the end of the buffer, where only the
    // atom's type is set, to ATOM_NONE.
    long tp = *typepos, vp = *valuepos;
    // Starting from the caller's atom means a separator, which has no value, changes only the
    // type.
    atom read = *a;
    if (!read_atom(b, &tp, &vp, &read)) {
        a->type = ATOM_NONE;
        return 1;
    }
    *a = read;
    *typepos = tp;
    *valuepos = vp;
    return 0;
}

short binbuf_getint32(t_binbuf *b, long *typepos, long *valuepos, int *out) {
    if (!binbuf_valid(b) || !typepos || !valuepos) return 1;
    atom a;
    // The cursors move past the atom even when it turns out not to be an integer, so a failed call
    // can still consume an atom.
    if (!read_atom(b, typepos, valuepos, &a)) return 1;
    if (a.type != ATOM_LONG) return 1;
    if (out) *out = static_cast<int>(a.value.w_long);
    return 0;
}

short binbuf_getsemi(t_binbuf *b, long *typepos, long *valuepos) {
    if (!binbuf_valid(b) || !typepos || !valuepos) return 1;
    atom a;
    // Here too an atom of another type is consumed, although the answer is 1.
    if (!read_atom(b, typepos, valuepos, &a)) return 1;
    return a.type == ATOM_SEMI ? 0 : 1;
}

// Both ranges exclude their end. The caller must give the value range that belongs to the type
// range, counted in bytes from the start of the values; whether they match is not checked.
void binbuf_delete(t_binbuf *b, long typefrom, long typeto, long valuefrom, long valueto) {
    if (!binbuf_valid(b)) return;
    const long values = b->b_used - b->b_valoffset;
    // Ranges outside the buffer are refused rather than moved through.
    if (typefrom < 0 || typeto < typefrom || typeto > b->b_count || valuefrom < 0 || valueto < valuefrom ||
        valueto > values)
        return;
    char *d = *b->b_data;
    const long types = typeto - typefrom;
    // Moves the remaining types down together with the zero byte behind them.
    std::memmove(d + typefrom, d + typeto, static_cast<size_t>(b->b_valoffset - typeto));
    // The value area moves down by the number of deleted types rounded down to an even number.
    // Deleting 3 atoms with 2 values at offset 16 gives an offset of 14, and b_used falls by 2 +
    // 16 = 18.
    const long down = types / 2 * 2;
    std::memmove(d + b->b_valoffset - down, d + b->b_valoffset, static_cast<size_t>(values));
    b->b_valoffset -= down;
    std::memmove(d + b->b_valoffset + valuefrom, d + b->b_valoffset + valueto, static_cast<size_t>(values - valueto));
    b->b_used -= down + (valueto - valuefrom);
    b->b_count -= types;
    // The bytes in use stay exactly the types' room and the values: padding
    // them up to the 8 bytes of an empty handle would count stray bytes as
    // values. The handle keeps at least those 8 bytes, and a binbuf left
    // without atoms is back in the empty state.
    if (b->b_count == 0) {
        binbuf_clear(b);
        return;
    }
    sysmem_resizehandle(b->b_data, b->b_used < kEmptySize ? kEmptySize : b->b_used);
}

short binbuf_totext(t_binbuf *b, char **h, long *len) {
    if (!h) return 1;
    // An empty or invalid binbuf counts as success, but the handle is not touched, so the caller
    // must go by the length.
    if (!binbuf_valid(b) || b->b_count == 0) {
        if (len) *len = 0;
        return 0;
    }
    text_form form;
    long tp = 0, vp = 0;
    atom a;
    while (read_atom(b, &tp, &vp, &a)) form.add(a, 0);
    const long n = static_cast<long>(form.text.size());
    // If the text does not fit, the handle is brought down to one byte and the length reported is
    // 0.
    if (sysmem_resizehandle(h, n) != 0) {
        sysmem_resizehandle(h, 1);
        if (len) *len = 0;
        return 1;
    }
    if (n) std::memcpy(*h, form.text.data(), static_cast<size_t>(n));
    if (len) *len = n;
    return 0;
}

short binbuf_text(t_binbuf *b, char **text, long len) { return parse(b, text, len, false); }

short binbuf_addtext(t_binbuf *b, char **text, long len) { return parse(b, text, len, true); }

t_atombuf *atombuf_frombinbuf(t_binbuf *b, long typepos, long valuepos, long first) {
    if (!binbuf_valid(b)) return nullptr;
    // first is the number of atoms to leave out, and typepos and valuepos must be the cursors that
    // stand behind exactly those atoms.
    const long count = b->b_count - first;
    t_atombuf *a = atombuf_new(count, nullptr);
    if (!a || count <= 0) return a;
    long n = 0;
    while (n < count && read_atom(b, &typepos, &valuepos, a->a_argv + n)) ++n;
    // If the reading stops early, the count is cut to the atoms really read.
    a->a_argc = n;
    return a;
}

short binbuf_chkload(t_binbuf *b) {
    long tp = 0, vp = 0;
    atom a;
    // The first atom alone decides: the answer is 1 when it is one of the four symbols below, and
    // 0 for an empty binbuf.
    if (!binbuf_valid(b) || !read_atom(b, &tp, &vp, &a) || a.type != ATOM_SYM || !a.value.w_sym) return 0;
    const char *t = a.value.w_sym->name;
    return !std::strcmp(t, "qor") || !std::strcmp(t, "new") || !std::strcmp(t, "#N") || !std::strcmp(t, "table");
}

short binbuf_gethandle(t_binbuf *b, long ***h, long *n, symbol *s) {
    long tp = 0, vp = 0;
    atom a;
    if (!binbuf_valid(b) || !s || !read_atom(b, &tp, &vp, &a) || a.type != ATOM_SYM || a.value.w_sym != s) return 1;
    // The atoms are walked twice, first to count the integers and then to copy them, so the
    // cursors behind the name are kept for the second pass.
    const long start_tp = tp, start_vp = vp;
    long k = 0;
    bool more = false;
    while (read_atom(b, &tp, &vp, &a)) {
        if (a.type != ATOM_LONG) {
            more = true;
            break;
        }
        ++k;
    }
    if (more) warn("extra baggage after table");
    t_handle hd = sysmem_newhandle(k * 8);
    if (!hd) {
        object_error(nullptr, "no space for table");
        return -1;
    }
    tp = start_tp;
    vp = start_vp;
    for (long i = 0; i < k && read_atom(b, &tp, &vp, &a); ++i) std::memcpy(*hd + 8 * i, &a.value.w_long, 8);
    // The handle passes to the caller; without h it is freed again and only the count is given.
    if (h)
        *h = reinterpret_cast<long **>(hd);
    else
        sysmem_freehandle(hd);
    if (n) *n = k;
    return 0;
}

}  // extern "C"
