// Atom buffers: a count and that many atoms in one memory block, the typed
// content of a message box or an object box. Also the rules that atom
// buffers and binbufs share: the conversion of "$1", "," and ";" symbols into
// placeholders and separators, the saved form of symbols, the text form and
// the reading of a text into atoms.
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "kernel/messaging/atom_text.h"
#include "kernel/foundation/atoms.h"
#include "kernel/foundation/atom_services.h"
#include "kernel/messaging/binbuf.h"
#include "kernel/model/object_model.h"
#include "qor/qor_atoms.h"
#include "qor/qor_atomtext.h"
#include "qor/qor_binbuf.h"
#include "qor/qor_core.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"

namespace qor::kernel {
namespace {

// Turns atoms into text and text into atoms, and keeps them in one block that holds a count and
// the atoms behind it. Text runs through lex_text, whose batches a sink callback gathers; the way
// back is text_form::add, called once per atom. Calls that replace or extend a buffer build a new
// block, convert symbols in that copy and only then free the old one, so pointers to the old block
// end with the call. Conversion goes through convert_one and dollarprocess, and atombuf_save
// writes placeholders and separators back as plain symbols.
inline bool is_digit_1_9(char c) { return c >= '1' && c <= '9'; }

// The text with its backslash escapes removed: a backslash that is not itself
// escaped is dropped and the character after it taken literally.
symbol *unescaped(const char *text) {
    // For example, a\,b becomes a,b. The result goes back into the symbol table, so the caller
    // gets a symbol and has no string to free.
    std::string out;
    out.reserve(std::strlen(text));
    for (const char *p = text; *p; ++p) {
        if (*p == '\\') {
            // A backslash that ends the text has nothing to escape and is dropped; stepping over
            // it would carry the loop past the terminating zero.
            if (!p[1]) break;
            ++p;
        }
        out.push_back(*p);
    }
    return gensym(out.c_str());
}

// The first character picks the case, so an escaped comma, which begins with a backslash, takes
// the last branch and becomes the symbol "," instead of a separator. Running the rule twice is not
// harmless: the escaped form of "$1" first becomes the symbol "$1", and a second pass makes that a
// placeholder.
void convert_one(atom &a) {
    if (a.type != ATOM_SYM || !a.value.w_sym || !a.value.w_sym->name) return;
    const char *t = a.value.w_sym->name;
    if (t[0] == '$') {
        dollarprocess(const_cast<char *>(t), &a);
    } else if (t[0] == ',' || t[0] == ';') {
        a.type = t[0] == ',' ? ATOM_COMMA : ATOM_SEMI;
        // The separator carries no text, so whatever followed the first character in the symbol's
        // name is gone.
        a.value.w_long = 0;
    } else if (std::strchr(t, '\\')) {
        a.value.w_sym = unescaped(t);
    }
}

// The saved form of a symbol's text: escaped as slash_flags escapes it.
symbol *saved_symbol(symbol *s, bool placeholder) {
    const char *t = s && s->name ? s->name : "";
    // One byte more than a token, so that the "$" written in front of a placeholder's word does
    // not cost it a character.
    std::unique_ptr<char[]> buf(new (std::nothrow) char[QOR_TOKEN_BUFFER + 1]);
    if (!buf) return s;
    char *dst = buf.get();
    if (placeholder) *dst++ = '$';
    // A zero answer means the escaped text was not produced. A plain symbol is then returned as it
    // is, while a placeholder still needs its "$" and so gets the text copied behind it.
    if (!slash_flags(dst, t, 0)) {
        if (!placeholder) return s;
        strncpy_zero(dst, t, QOR_TOKEN_BUFFER);
    }
    return gensym(buf.get());
}

// A new buffer of the old atoms with count converted atoms before or after
// them; the old one is freed.
void combine(t_atombuf **pb, long count, const atom *src, bool before) {
    // The added atoms are converted in the new block, so the caller's array stays as it was, and
    // the atoms already held are not converted a second time.
    if (!pb) return;
    t_atombuf *old = *pb;
    const long had = old ? old->a_argc : 0;
    const long add = count > 0 && src ? count : 0;
    t_atombuf *fresh = atombuf_new(had + add, nullptr);
    if (!fresh) return;  // the old buffer stays
    atom *added = fresh->a_argv + (before ? 0 : had);
    // Both copies are made before the old buffer is freed, so src may point into that buffer.
    if (add) std::memcpy(added, src, static_cast<size_t>(add) * sizeof(atom));
    if (had) std::memcpy(fresh->a_argv + (before ? add : 0), old->a_argv, static_cast<size_t>(had) * sizeof(atom));
    convert_symbols(add, added);
    atombuf_free(old);
    *pb = fresh;
}

}  // namespace

bool lex_text(const char *text, long len, long flags, atoms_sink flush, void *ctx) {
    // The frame sits on the stack and is reused for each batch, so a sink must copy or use the
    // atoms before it returns.
    constexpr long kFrame = 4096;
    std::unique_ptr<char[]> token(new (std::nothrow) char[QOR_TOKEN_BUFFER]);
    if (!token) return false;
    atom frame[kFrame];
    char *cursor = const_cast<char *>(text);
    long pos = 0, n = 0;
    while (atom_lex(token.get(), &cursor, &pos, len, frame + n, flags)) {
        // A full frame is handed over at once because the next atom would be written past its end.
        if (++n == kFrame) {
            if (!flush(ctx, frame, n, false)) return false;
            n = 0;
        }
    }
    // The last call comes even when no atoms are left: a text of exactly 4096 atoms gives one
    // batch of 4096 and then one of 0, so sinks must accept n of 0.
    return flush(ctx, frame, n, true);
}

void convert_symbols(long n, atom *av) {
    if (!av) return;
    for (long i = 0; i < n; ++i) convert_one(av[i]);
}

// The two flags carry over from call to call, so one text_form serves one text from its start. The
// atoms a , b ; c give "a, b;", a carriage return and then "c" with no blank before it.
void text_form::add(const atom &a, long as_text) {
    // Separators stick to the atom before them.
    if (!first && !after_semi && a.type != ATOM_COMMA && a.type != ATOM_SEMI) text.push_back(' ');
    first = false;
    after_semi = false;
    // Large enough for "%f" on the biggest double, which has 309 digits before the point and 6
    // after it, plus a sign.
    char num[400];
    switch (a.type) {
        case ATOM_LONG: {
            auto r = std::to_chars(num, num + sizeof num, static_cast<long long>(a.value.w_long));
            text.append(num, r.ptr);
            break;
        }
        case ATOM_FLOAT:
            std::snprintf(num, sizeof num, "%f", a.value.w_float);
            eatzeros(num, truncate_to_long(a.value.w_float));
            text.append(num);
            break;
        case ATOM_SYM: append_buffer_symbol(text, a.value.w_sym, false, as_text); break;
        case ATOM_OBJ: {
            // An object is written as its class name in parentheses, and a pointer that is not an
            // object as "()". This form does not bring the object back when it is read.
            symbol *name = is_object(a.value.w_obj) ? object_classname(a.value.w_obj) : nullptr;
            text.push_back('(');
            text.append(name && name->name ? name->name : "");
            text.push_back(')');
            break;
        }
        case ATOM_SEMI:
            text.append(";\r");
            after_semi = true;
            break;
        case ATOM_COMMA: text.push_back(','); break;
        case ATOM_DOLLAR:
            std::snprintf(num, sizeof num, "$%ld", static_cast<long>(a.value.w_long));
            text.append(num);
            break;
        case ATOM_DOLLSYM: append_buffer_symbol(text, a.value.w_sym, true, as_text); break;
        default: text.append("???"); break;
    }
}

}  // namespace qor::kernel

using namespace qor::kernel;

extern "C" {

// --- Making and freeing ----------------------------------------------------------------

t_atombuf *atombuf_new(long count, atom *src) {
    // A negative count makes an empty buffer, not a failure.
    if (count < 0) count = 0;
    // The limit keeps the size computed below from overflowing a long.
    constexpr long kMaxCount = (LONG_MAX - 8) / static_cast<long>(sizeof(atom));
    if (count > kMaxCount) return nullptr;
    // Even an empty buffer has room for one atom, so a_argv[0] lies inside the block.
    const long room = count > 0 ? count : 1;
    const long size = 8 + room * static_cast<long>(sizeof(atom));
    // Without a source the block is cleared, because callers such as combine fill it later; with
    // one, the copy below overwrites the atoms.
    auto *b = reinterpret_cast<t_atombuf *>(src ? sysmem_newptr(size) : sysmem_newptrclear(static_cast<unsigned long>(size)));
    if (!b) return nullptr;
    b->a_argc = count;
    if (src && count) std::memcpy(b->a_argv, src, static_cast<size_t>(count) * sizeof(atom));
    return b;
}

void atombuf_free(t_atombuf *b) {
    if (b) sysmem_freeptr(b);
}

long atombuf_count(t_atombuf *b) { return b ? b->a_argc : 0; }

// --- Text ------------------------------------------------------------------------------------

void atombuf_text(t_atombuf **pb, char **text, long len) { atombuf_text_flags(pb, text, len, 0); }

// The old buffer is freed before anything is read, so when reading fails *pb is left null. A text
// without atoms gives an empty buffer instead.
void atombuf_text_flags(t_atombuf **pb, char **text, long len, long flags) {
    if (!pb) return;
    atombuf_free(*pb);
    *pb = nullptr;
    const char *src = text && *text ? *text : "";
    if (len < 0) len = static_cast<long>(std::strlen(src));
    // Atoms gather in the lexer's frame and then in a block that doubles.
    struct gathered {
        atom *atoms = nullptr;
        long count = 0, capacity = 0;
    } g;
    // Returning false makes lex_text stop. With 4097 atoms the first batch allocates room for
    // 4096, and the last batch, of one atom, doubles it to 8192.
    auto flush = [](void *ctx, atom *atoms, long n, bool) {
        auto &g = *static_cast<gathered *>(ctx);
        if (g.count + n > g.capacity) {
            long cap = g.capacity ? g.capacity : 4096;
            while (cap < g.count + n) cap *= 2;
            auto *grown = reinterpret_cast<atom *>(sysmem_resizeptr(g.atoms, static_cast<unsigned long>(cap) * sizeof(atom)));
            // The earlier block is still held in g.atoms, and the free at the end of the function
            // releases it.
            if (!grown) return false;
            g.atoms = grown;
            g.capacity = cap;
        }
        if (n) std::memcpy(g.atoms + g.count, atoms, static_cast<size_t>(n) * sizeof(atom));
        g.count += n;
        return true;
    };
    // atombuf_new copies the atoms into a block of the exact size, so the gathering block is
    // released either way.
    if (lex_text(src, len, flags, flush, &g)) *pb = atombuf_new(g.count, g.atoms);
    sysmem_freeptr(g.atoms);
}

short atombuf_totext(t_atombuf *b, char **h, long *len) { return atombuf_totext_flags(b, h, len, 0); }

// The handle is resized to the exact length of the text with no terminating zero, so the reader
// needs the length from len. A null buffer gives an empty text and counts as success.
short atombuf_totext_flags(t_atombuf *b, char **h, long *len, long flags) {
    if (!h) return 1;
    // The handle is unlocked for the resize, and the lock is put back before returning if there
    // was one.
    const bool locked = sysmem_lockhandle(h, 0) != 0;
    text_form form;
    for (long i = 0; b && i < b->a_argc; ++i) form.add(b->a_argv[i], flags & (LEX_COMMA_IS_TEXT | LEX_SEMI_IS_TEXT));
    const long n = static_cast<long>(form.text.size());
    short r = 0;
    if (sysmem_resizehandle(h, n) != 0) {
        sysmem_resizehandle(h, 1);
        r = 1;
    } else if (n) {
        std::memcpy(*h, form.text.data(), static_cast<size_t>(n));
    }
    if (len) *len = r ? 0 : n;
    if (locked) sysmem_lockhandle(h, 1);
    return r;
}

// --- Changing the atoms ------------------------------------------------------------------

void atombuf_replace(t_atombuf **pb, symbol *, long count, atom *src) {
    // The new buffer is complete before the old one is freed, so src may point into the old
    // buffer, and a failed allocation leaves *pb unchanged.
    if (!pb) return;
    t_atombuf *fresh = atombuf_new(count, src);
    if (!fresh) return;
    convert_symbols(fresh->a_argc, fresh->a_argv);
    atombuf_free(*pb);
    *pb = fresh;
}

// Converts atoms already in the buffer, in place. A first and n of 0 mean the whole buffer, and a
// range that runs past the end is cut: with 10 atoms, first 8 and n 5 convert 2.
void atombuf_set(t_atombuf *b, long first, long n) {
    if (!b) return;
    if (first == 0 && n == 0) n = b->a_argc;
    if (n <= 0 || first < 0 || first >= b->a_argc) return;
    if (n > b->a_argc - first) n = b->a_argc - first;
    convert_symbols(n, b->a_argv + first);
}

void atombuf_prepend(t_atombuf **pb, symbol *, long count, atom *src) { combine(pb, count, src, true); }

t_atombuf **atombuf_append(t_atombuf **pb, symbol *, long count, atom *src) {
    combine(pb, count, src, false);
    return pb;
}

// The atom is stored as given; no conversion rule is applied to it, and an index outside the
// buffer is ignored.
void atombuf_subst(t_atombuf *b, atom *a, long index) {
    if (b && a && index >= 0 && index < b->a_argc) b->a_argv[index] = *a;
}

short atombuf_replacepoundargs(t_atombuf *b, long argc, atom *argv) { return atombuf_replaceargs(b, argc, argv, '#', 0); }

// Every atom is visited, even after one has been replaced; the answer is 1 if atom_replacearg
// reported at least one replacement.
short atombuf_replaceargs(t_atombuf *b, long argc, atom *argv, char marker, char flag) {
    if (!b) return 0;
    short any = 0;
    for (long i = 0; i < b->a_argc; ++i)
        if (atom_replacearg(b->a_argv + i, argc, argv, marker, flag, 0)) any = 1;
    return any;
}

// --- Reading ------------------------------------------------------------------------------

short atombuf_next(t_atombuf *b, long *index, atom *out) {
    // Start with *index at 0 and call until the answer is 1; at the end neither the index nor out
    // is changed.
    if (!b || !index || *index < 0 || *index >= b->a_argc) return 1;
    if (out) *out = b->a_argv[*index];
    ++*index;
    return 0;
}

short atombuf_firstatom(t_atombuf *b, atom *out) {
    if (!b || b->a_argc <= 0) return 1;
    if (out) *out = b->a_argv[0];
    return 0;
}

// The answer is a set of bits: 1 when the first atom is the symbol "patcher" or "p", 2 when a
// separator stands anywhere but in last place.
short atombuf_misc(t_atombuf *b) {
    if (!b || b->a_argc <= 0) return 0;
    short r = 0;
    const atom &first = b->a_argv[0];
    if (first.type == ATOM_SYM && first.value.w_sym &&
        (!std::strcmp(first.value.w_sym->name, "patcher") || !std::strcmp(first.value.w_sym->name, "p")))
        r |= 1;
    // The last atom is left out, so "a ;" does not set the bit while "a ; b" does.
    for (long i = 0; i + 1 < b->a_argc; ++i)
        if (b->a_argv[i].type == ATOM_SEMI || b->a_argv[i].type == ATOM_COMMA) {
            r |= 2;
            break;
        }
    return r;
}

// At most n entries are written. The symbols made for separators and numbered placeholders turn
// back into the same atoms under convert_symbols: placeholder 3 is saved as "$3", which converts
// to placeholder 3.
void atombuf_save(t_atombuf *b, atom *out, long n) {
    if (!b || !out) return;
    const long count = b->a_argc < n ? b->a_argc : n;
    for (long i = 0; i < count; ++i) {
        const atom &a = b->a_argv[i];
        atom &o = out[i];
        switch (a.type) {
            case ATOM_LONG:
            case ATOM_FLOAT: o = a; break;
            case ATOM_SYM: atom_setsym(&o, saved_symbol(a.value.w_sym, false)); break;
            case ATOM_DOLLSYM: atom_setsym(&o, saved_symbol(a.value.w_sym, true)); break;
            case ATOM_SEMI: atom_setsym(&o, gensym(";")); break;
            case ATOM_COMMA: atom_setsym(&o, gensym(",")); break;
            case ATOM_DOLLAR: {
                char text[32];
                std::snprintf(text, sizeof text, "$%ld", static_cast<long>(a.value.w_long));
                atom_setsym(&o, gensym(text));
                break;
            }
            default: break;  // the entry keeps what it held
        }
    }
}

// Expects the symbol s, compared by pointer, and then integers. The answer is 1 when the start
// does not match, -1 without memory and 0 otherwise.
short atombuf_gethandle(long count, atom *atoms, long ***h, long *n, symbol *s) {
    if (!atoms || !s || count < 1 || atoms[0].type != ATOM_SYM || atoms[0].value.w_sym != s) return 1;
    long k = 0;
    while (1 + k < count && atoms[1 + k].type == ATOM_LONG) ++k;
    if (1 + k < count) warn("extra baggage after %s", s->name);
    t_handle hd = sysmem_newhandle(k * 8);
    if (!hd) return -1;
    for (long i = 0; i < k; ++i) std::memcpy(*hd + 8 * i, &atoms[1 + i].value.w_long, 8);
    // The caller owns the handle it receives; with h null the handle is freed here and only the
    // count is reported.
    if (h)
        *h = reinterpret_cast<long **>(hd);
    else
        sysmem_freehandle(hd);
    if (n) *n = k;
    return 0;
}

// --- The conversion rule --------------------------------------------------------------------

void dollarprocess(char *text, atom *a) {
    if (!text || !a) return;
    // "$1" becomes placeholder 1 and "$1x" a placeholder word that keeps "1x", without the "$".
    // "$0" and "$12" match neither form and stay symbols.
    if (text[0] == '$' && is_digit_1_9(text[1])) {
        if (!text[2]) {
            a->type = ATOM_DOLLAR;
            a->value.w_long = text[1] - '0';
            return;
        }
        if (!is_digit_1_9(text[2])) {
            a->type = ATOM_DOLLSYM;
            a->value.w_sym = std::strchr(text + 1, '\\') ? unescaped(text + 1) : gensym(text + 1);
            return;
        }
    }
    // When text is the name of the atom's own symbol and holds no backslash, that symbol is kept
    // without a lookup.
    a->type = ATOM_SYM;
    if (std::strchr(text, '\\')) a->value.w_sym = unescaped(text);
    else if (!a->value.w_sym || a->value.w_sym->name != text) a->value.w_sym = gensym(text);
}

// Only the first two characters count, so "#1" and "#1x" both pass. Unlike the "$" rule, this one
// accepts 0.
short ispound(atom *a) {
    if (!a || a->type != ATOM_SYM || !a->value.w_sym || !a->value.w_sym->name) return 0;
    const char *t = a->value.w_sym->name;
    return t[0] == '#' && t[1] >= '0' && t[1] <= '9' ? 1 : 0;
}

}  // extern "C"
