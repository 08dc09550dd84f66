// The regular-expression classes over PCRE: "qorpcre" (a compiled pattern,
// an optional substitution text, global matching), "qorpcre_binarystring"
// (bytes with a length) and "qorpcre_capturegroup" (the group texts of one
// match). Other code makes a qorpcre object by name and calls it directly.
//
// Patterns may come from patch data, so matching runs under PCRE's match and
// recursion limits (a hit is a failed match), the recursion limit lowered to
// what the calling thread's stack still holds, character classes use PCRE's
// built-in tables whatever the process locale, and substitution results stop
// growing at a fixed size.
#include <pcre.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "kernel/messaging/symbol_by_text.h"
#include "objects/builtin_classes.h"
#include "objects/builtin_helpers.h"
#include "objects/regex_errors.h"
#include "platform/stack_bounds.h"
#include "qor/qor_regex.h"

using namespace qor::objects;

namespace qor::objects {

namespace {
thread_local held_regex_errors *t_hold = nullptr;
}  // namespace

held_regex_errors::held_regex_errors() : outer_(t_hold) { t_hold = this; }

held_regex_errors::~held_regex_errors() {
    t_hold = outer_;
    // Posted once the hold is off this thread: a listener that answers one
    // may call the objects again, and its errors are posted as they come.
    for (const auto &[x, text] : kept_) object_error(x, "%s", text.c_str());
}

void regex_error(object *x, const char *fmt, ...) {
    char text[2048];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    if (t_hold)
        t_hold->keep(x, text);
    else
        object_error(x, "%s", text);
}

}  // namespace qor::objects

namespace {

qorclass *g_pcre = nullptr;
qorclass *g_binarystring = nullptr;
qorclass *g_capturegroup = nullptr;

constexpr int kMaxSubstrings = 255;
constexpr int kVectorSize = (kMaxSubstrings + 1) * 3;  // 768
constexpr unsigned long kMatchLimit = 10000000;
constexpr unsigned long kRecursionLimit = 5000;      // PCRE recurses on the C stack
constexpr uintptr_t kStackReserve = 128 * 1024;      // left to the calls around a match
constexpr long kMaxSymbolBytes = 32767;
constexpr size_t kMaxResultBytes = size_t{1} << 25;  // 32 MiB

// ---- Binary strings -------------------------------------------------------------------------------

struct t_binarystring {
    object ob;
    char *data;  // capacity + 1 bytes, so the text is always zero-terminated
    size_t length;
    size_t capacity;
};

t_binarystring *binarystring_new() {
    auto *b = g_binarystring ? static_cast<t_binarystring *>(object_alloc(g_binarystring)) : nullptr;
    if (b) {
        b->data = nullptr;
        b->length = b->capacity = 0;
    }
    return b;
}
void binarystring_free(t_binarystring *b) { std::free(b->data); }

// Appends n bytes: false (after a post) when the result would pass the cap.
bool binarystring_append(t_binarystring *b, const char *bytes, size_t n) {
    if (n > kMaxResultBytes || b->length > kMaxResultBytes - n) {
        regex_error(nullptr, "qorpcre: result larger than %zu bytes", kMaxResultBytes);
        return false;
    }
    const size_t need = b->length + n;
    if (need > b->capacity || !b->data) {
        size_t cap = b->data && b->capacity ? b->capacity : need;
        while (cap < need) cap = cap > kMaxResultBytes / 2 ? kMaxResultBytes : cap * 2;
        char *grown = static_cast<char *>(std::realloc(b->data, cap + 1));
        if (!grown) {
            regex_error(nullptr, "qorpcre: out of memory");
            return false;
        }
        b->data = grown;
        b->capacity = cap;
    }
    if (n) std::memcpy(b->data + b->length, bytes, n);
    b->length = need;
    b->data[b->length] = 0;
    return true;
}

// ---- Capture groups -------------------------------------------------------------------------------

struct t_capturegroup {
    object ob;
    t_atomarray *groups;
};

void capturegroup_free(t_capturegroup *g) {
    if (g->groups) freeobject(&g->groups->ob);
}

t_capturegroup *capture_of(const atom &a) {
    if (a.type != ATOM_OBJ || !a.value.w_obj || object_isnogood(a.value.w_obj)) return nullptr;
    if (object_classname(a.value.w_obj) != S("qorpcre_capturegroup")) return nullptr;
    return reinterpret_cast<t_capturegroup *>(a.value.w_obj);
}

// ---- The pattern object ---------------------------------------------------------------------------

struct t_qorpcre {
    object ob;
    pcre *re;
    pcre_extra *extra;
    t_binarystring *substitution;
    const unsigned char *tables;  // null: PCRE's built-in tables
    char binary;
};

void release_pattern(pcre *re, pcre_extra *extra) {
    if (extra) pcre_free_study(extra);
    if (re) pcre_free(re);
}

void qorpcre_set(t_qorpcre *x, const char *pattern) {
    if (!pattern) {
        release_pattern(x->re, x->extra);
        x->re = nullptr;
        x->extra = nullptr;
        return;
    }
    const char *message = nullptr;
    int at = 0;
    pcre *re = pcre_compile(pattern, x->binary ? 0 : PCRE_UTF8, &message, &at, x->tables);
    if (!re) {
        regex_error(&x->ob, "PCRE compile error %s", message ? message : "");
        return;
    }
    // Always study into an extra block: it carries the matching limits.
    pcre_extra *extra = pcre_study(re, PCRE_STUDY_EXTRA_NEEDED, &message);
    if (!extra) {
        regex_error(&x->ob, "PCRE study error %s", message ? message : "");
        pcre_free(re);
        return;
    }
    extra->flags |= PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
    extra->match_limit = kMatchLimit;
    extra->match_limit_recursion = kRecursionLimit;
    release_pattern(x->re, x->extra);
    x->re = re;
    x->extra = extra;
}

void qorpcre_set_substitution_strbuffer(t_qorpcre *x, const char *bytes, long length) {
    if (x->substitution) freeobject(&x->substitution->ob);
    x->substitution = nullptr;
    if (!bytes) return;
    const size_t n = length < 0 ? std::strlen(bytes) : static_cast<size_t>(length);
    t_binarystring *b = binarystring_new();
    if (!b) return;
    if (!binarystring_append(b, bytes, n)) {
        freeobject(&b->ob);
        return;
    }
    x->substitution = b;
}

void qorpcre_set_substitution_string(t_qorpcre *x, const char *text) {
    qorpcre_set_substitution_strbuffer(x, text, -1);
}

void *qorpcre_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_qorpcre *>(object_alloc(g_pcre));
    if (!x) return nullptr;
    x->re = nullptr;
    x->extra = nullptr;
    x->substitution = nullptr;
    x->tables = nullptr;
    x->binary = 0;
    const long plain = argv ? attr_args_offset(static_cast<short>(argc), argv) : 0;
    if (argv) attr_args_process(x, static_cast<short>(argc), argv);
    if (plain > 0 && argv[0].type == ATOM_SYM) qorpcre_set(x, argv[0].value.w_sym->name);
    if (plain > 1 && argv[1].type == ATOM_SYM) qorpcre_set_substitution_string(x, argv[1].value.w_sym->name);
    return x;
}

void qorpcre_free(t_qorpcre *x) {
    release_pattern(x->re, x->extra);
    if (x->substitution) freeobject(&x->substitution->ob);
}

// What a text atom becomes, by the calling method.
enum result_kind { kind_symbol = 0, kind_symbol_only = 1, kind_string = 2, kind_bytes = 3 };

atom text_atom(const char *bytes, long n, int kind) {
    atom a;
    if (kind == kind_string) {
        atom_setobj(&a, n > 0 ? &string_new_fromcstring(bytes, n)->ob : &string_new("")->ob);
    } else if (kind == kind_bytes) {
        t_atomarray *arr = atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN);
        for (long i = 0; i < n; ++i) {
            atom b;
            atom_setlong(&b, static_cast<unsigned char>(bytes[i]));
            atomarray_appendatom(arr, &b);
        }
        atom_setobj(&a, &arr->ob);
    } else {
        const std::string text(bytes, static_cast<size_t>(n < kMaxSymbolBytes ? n : kMaxSymbolBytes));
        atom_setsym(&a, gensym(text.c_str()));
    }
    return a;
}

// The subject's newline convention, for stepping over empty matches.
struct newline_rule {
    bool crlf;  // a CR LF pair counts as one newline
    bool utf8;
};

newline_rule newline_of(const pcre *re) {
    unsigned long options = 0;
    pcre_fullinfo(re, nullptr, PCRE_INFO_OPTIONS, &options);
    newline_rule rule{false, (options & PCRE_UTF8) != 0};
    long convention = 0;
    switch (options & (PCRE_NEWLINE_CR | PCRE_NEWLINE_LF | PCRE_NEWLINE_CRLF | PCRE_NEWLINE_ANY |
                       PCRE_NEWLINE_ANYCRLF)) {
        case PCRE_NEWLINE_CR: convention = 13; break;
        case PCRE_NEWLINE_LF: convention = 10; break;
        case PCRE_NEWLINE_CRLF: convention = 3338; break;
        case PCRE_NEWLINE_ANY: convention = -1; break;
        case PCRE_NEWLINE_ANYCRLF: convention = -2; break;
        default: {
            int d = 10;
            pcre_config(PCRE_CONFIG_NEWLINE, &d);
            convention = d;
            break;
        }
    }
    rule.crlf = convention == 3338 || convention == -1 || convention == -2;
    return rule;
}

// The stack bytes one level of PCRE's recursion takes; 0 when PCRE
// recurses on the heap.
size_t recursion_frame() {
    static const size_t frame = [] {
        int on_stack = 0;
        if (pcre_config(PCRE_CONFIG_STACKRECURSE, &on_stack) != 0 || !on_stack) return size_t{0};
        // PCRE's own measure of its frame.
        const int r = pcre_exec(nullptr, nullptr, nullptr, -999, -999, 0, nullptr, 0);
        return r < 0 ? static_cast<size_t>(-r) : size_t{1024};
    }();
    return frame;
}

// The recursion limit for a match run from here: the fixed limit, lowered
// to the levels (each counted twice) that the calling thread's stack still
// holds below this frame. A deep chain of messages before the match, or a
// thread with a small stack, then gets a failed match instead of a crash.
unsigned long recursion_limit_here() {
    const size_t frame = recursion_frame();
    if (!frame) return kRecursionLimit;
    thread_local uintptr_t low = 0, high = 0;
    thread_local const bool known = qor::platform::thread_stack_bounds(&low, &high);
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (!known || here <= low || here > high) return kRecursionLimit;
    const uintptr_t room = here - low;
    const uintptr_t levels = room > kStackReserve ? (room - kStackReserve) / (2 * frame) : 0;
    return levels < 1 ? 1 : (levels < kRecursionLimit ? static_cast<unsigned long>(levels) : kRecursionLimit);
}

struct match_run {
    t_qorpcre *x;
    const char *subject;
    int length;
    int kind;
    t_atomarray *results;
    t_atomarray *offsets;
    pcre_extra extra;  // the pattern's, with the recursion limit of this run
};

// Records one match: its offsets, its text and, with groups, a capture group.
void record_match(match_run &m, const int *ov, int rc) {
    atom a;
    atom_setlong(&a, ov[0]);
    atomarray_appendatom(m.offsets, &a);
    atom_setlong(&a, ov[1]);
    atomarray_appendatom(m.offsets, &a);
    a = text_atom(m.subject + ov[0], ov[1] - ov[0], m.kind);
    atomarray_appendatom(m.results, &a);
    if (rc < 2) return;
    auto *g = static_cast<t_capturegroup *>(object_alloc(g_capturegroup));
    if (!g) return;
    g->groups = atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN);
    for (int i = 1; i < rc; ++i) {
        const int start = ov[2 * i], end = ov[2 * i + 1];
        a = start < 0 ? text_atom("", 0, m.kind) : text_atom(m.subject + start, end - start, m.kind);
        atomarray_appendatom(g->groups, &a);
    }
    atom_setobj(&a, &g->ob);
    atomarray_appendatom(m.results, &a);
}

// One pcre_exec; 0 (more groups than the vector holds) counts as all of them.
int run_exec(match_run &m, int start, int options, int *ov) {
    // A pattern compiled for UTF-8 keeps PCRE's check of the subject, also
    // when binary matching was turned on after it was compiled.
    int rc = pcre_exec(m.x->re, &m.extra, m.subject, m.length, start, options, ov, kVectorSize);
    if (rc == 0) {
        regex_error(&m.x->ob, "too many substrings, max: %d\n", kMaxSubstrings);
        rc = kMaxSubstrings + 1;
    } else if (rc == PCRE_ERROR_MATCHLIMIT || rc == PCRE_ERROR_RECURSIONLIMIT) {
        regex_error(&m.x->ob, "PCRE match limit reached: no match");
    }
    return rc;
}

// Every match of the subject, left to right: 0 when there was one, else a
// negative PCRE code.
int match_all(match_run &m) {
    int ov[kVectorSize];
    int rc = run_exec(m, 0, 0, ov);
    if (rc < 0) return rc;
    record_match(m, ov, rc);
    const newline_rule rule = newline_of(m.x->re);
    // The subject was checked as UTF-8 by the first call; the later calls
    // start at character boundaries of the same subject, so checking it
    // again (all of it, each time) would only make the search quadratic.
    const int checked = rule.utf8 ? PCRE_NO_UTF8_CHECK : 0;
    for (;;) {
        int options = checked;
        int start = ov[1];
        if (ov[0] == ov[1]) {
            if (ov[0] == m.length) break;
            options |= PCRE_NOTEMPTY_ATSTART | PCRE_ANCHORED;
        }
        rc = run_exec(m, start, options, ov);
        if (rc == PCRE_ERROR_NOMATCH) {
            if (!(options & PCRE_ANCHORED)) break;
            ov[1] = start + 1;
            if (rule.crlf && start < m.length - 1 && m.subject[start] == '\r' && m.subject[start + 1] == '\n')
                ov[1] += 1;
            else if (rule.utf8)
                while (ov[1] < m.length && (static_cast<unsigned char>(m.subject[ov[1]]) & 0xC0) == 0x80) ++ov[1];
            continue;
        }
        if (rc < 0) return rc;
        record_match(m, ov, rc);
    }
    return 0;
}

// ---- Substitution ---------------------------------------------------------------------------------

bool append_group_value(t_binarystring *out, const atom &v) {
    char num[64];
    switch (v.type) {
        case ATOM_SYM: return binarystring_append(out, v.value.w_sym->name, std::strlen(v.value.w_sym->name));
        case ATOM_LONG:
            std::snprintf(num, sizeof num, "%lld", static_cast<long long>(v.value.w_long));
            return binarystring_append(out, num, std::strlen(num));
        case ATOM_FLOAT:
            std::snprintf(num, sizeof num, "%f", v.value.w_float);
            return binarystring_append(out, num, std::strlen(num));
        case ATOM_OBJ: {
            object *o = v.value.w_obj;
            if (!o || object_isnogood(o)) return true;
            symbol *cls = object_classname(o);
            if (cls == S("string")) {
                const char *t = string_getptr(reinterpret_cast<t_string *>(o));
                return !t || binarystring_append(out, t, std::strlen(t));
            }
            if (cls == S("atomarray")) {
                long ac = 0;
                atom *av = nullptr;
                atomarray_getatoms(reinterpret_cast<t_atomarray *>(o), &ac, &av);
                for (long i = 0; i < ac; ++i) {
                    t_atom_long b = atom_getlong(&av[i]);
                    const char c = static_cast<char>(b < 0 ? 0 : (b > 255 ? 255 : b));
                    if (!binarystring_append(out, &c, 1)) return false;
                }
            }
            return true;
        }
        default: return true;
    }
}

enum class expand_result { ok, bad_text, too_large };

// The substitution text filled in for one match with its groups.
expand_result expand(t_qorpcre *x, const t_binarystring *text, long ngroups, const atom *groups,
                     t_binarystring *out) {
    const char *t = text->data ? text->data : "";
    const size_t n = text->length;
    auto put = [&](const char *p, size_t k) { return binarystring_append(out, p, k); };
    if (n == 1) return put(t, 1) ? expand_result::ok : expand_result::too_large;
    size_t i = 0;
    while (i < n) {
        if (t[i] != '%' || i + 1 == n) {
            // Plain text up to the next "%" goes in at once.
            const void *pct = std::memchr(t + i + 1, '%', n - i - 1);
            const size_t run = pct ? static_cast<size_t>(static_cast<const char *>(pct) - (t + i)) : n - i;
            if (!put(t + i, run)) return expand_result::too_large;
            i += run;
            continue;
        }
        size_t j = i + 1;
        if (t[j] == '%') {
            if (!put("%", 1)) return expand_result::too_large;
            i = j + 1;
            continue;
        }
        const bool braced = t[j] == '{';
        if (braced) ++j;
        size_t k = j;
        if (k < n && t[k] == '+') ++k;
        const size_t digits = k;
        long long g = 0;
        while (k < n && t[k] >= '0' && t[k] <= '9') {
            if (g <= 1000000000) g = g * 10 + (t[k] - '0');
            ++k;
        }
        if (k == digits) {
            // No group number: "%" and the next character are copied (a brace
            // after "%" is dropped); a "%" or "%{" at the end stays "%".
            if (!put("%", 1)) return expand_result::too_large;
            if (j < n) {
                if (!put(t + j, 1)) return expand_result::too_large;
                i = j + 1;
            } else {
                i = n;
            }
            continue;
        }
        if (braced) {
            if (k >= n || t[k] != '}') {
                regex_error(&x->ob, "malformed substitution string (missing end brace after capture group)");
                return expand_result::bad_text;
            }
            ++k;
        }
        i = k;
        if (g == 0) continue;
        if (g > ngroups) {
            regex_error(&x->ob,
                         "malformed substitution string (only %ld capture groups in result): try using curly "
                         "braces around the group id",
                         ngroups);
            return expand_result::bad_text;
        }
        if (!append_group_value(out, groups[g - 1])) return expand_result::too_large;
    }
    return expand_result::ok;
}

// The subject with every match replaced by the substitution text: null
// (after a post) when the offsets are malformed or the result too large.
t_binarystring *substitute(t_qorpcre *x, const char *subject, size_t length, t_atomarray *results,
                           t_atomarray *offsets) {
    long noff = 0, nres = 0;
    atom *off = nullptr, *res = nullptr;
    atomarray_getatoms(offsets, &noff, &off);
    atomarray_getatoms(results, &nres, &res);
    if (noff % 2) {
        regex_error(&x->ob, "substring result array malformed\n");
        return nullptr;
    }
    t_binarystring *out = binarystring_new();
    if (!out) return nullptr;
    size_t copy = 0;
    long r = 0;
    for (long m = 0; m + 1 < noff; m += 2) {
        const size_t start = static_cast<size_t>(atom_getlong(&off[m]));
        const size_t end = static_cast<size_t>(atom_getlong(&off[m + 1]));
        long ngroups = 0;
        atom *groups = nullptr;
        if (r < nres) ++r;  // the match's own text
        if (r < nres) {
            if (t_capturegroup *g = capture_of(res[r])) {
                atomarray_getatoms(g->groups, &ngroups, &groups);
                ++r;
            }
        }
        bool fits = start >= copy && start <= length && binarystring_append(out, subject + copy, start - copy);
        if (fits) {
            // A failed expansion leaves nothing of itself: the match is replaced by nothing.
            const size_t before = out->length;
            const expand_result e = expand(x, x->substitution, ngroups, groups, out);
            if (e == expand_result::bad_text) {
                out->length = before;
                if (out->data) out->data[before] = 0;
            }
            fits = e != expand_result::too_large;
        }
        if (!fits) {
            freeobject(&out->ob);
            return nullptr;
        }
        copy = end;
    }
    if (copy < length && !binarystring_append(out, subject + copy, length - copy)) {
        freeobject(&out->ob);
        return nullptr;
    }
    return out;
}

// Symbols that read as one number become that number, in the results and
// in their capture groups.
void numbers_from_symbols(t_atomarray *arr) {
    long n = 0;
    atom *av = nullptr;
    atomarray_getatoms(arr, &n, &av);
    // The lexer's token buffer, made on a thread's first use: one held in
    // every thread's own static storage would be cleared at the start of
    // every thread of the process.
    static thread_local std::unique_ptr<char[]> token;
    if (!token) token.reset(new (std::nothrow) char[QOR_TOKEN_BUFFER]);
    char *buf = token.get();
    if (!buf) return;
    for (long i = 0; i < n; ++i) {
        if (t_capturegroup *g = capture_of(av[i])) {
            numbers_from_symbols(g->groups);
            continue;
        }
        if (av[i].type != ATOM_SYM) continue;
        char *text = const_cast<char *>(av[i].value.w_sym->name);
        const long len = static_cast<long>(std::strlen(text));
        long pos = 0;
        atom first;
        if (readatom_flags(buf, &text, &pos, len, &first, 19) != 1) continue;
        if (first.type != ATOM_LONG && first.type != ATOM_FLOAT) continue;
        atom rest;
        if (readatom_flags(buf, &text, &pos, len, &rest, 19) != 0) continue;
        av[i] = first;
    }
}

// The whole of one execute call.
long qorpcre_run(t_qorpcre *x, const char *subject, long length, int kind, t_atomarray **results,
                 t_binarystring **substituted, t_atomarray **offsets) {
    if (results) *results = nullptr;
    if (substituted) *substituted = nullptr;
    if (offsets) *offsets = nullptr;
    if (!x->re || !subject) return -1;
    const size_t n = length < 0 ? std::strlen(subject) : static_cast<size_t>(length);
    if (n > static_cast<size_t>(INT32_MAX)) {
        regex_error(&x->ob, "qorpcre: subject too long");
        return -1;
    }
    match_run m{x,
                subject,
                static_cast<int>(n),
                kind,
                atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN),
                atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN),
                *x->extra};
    m.extra.match_limit_recursion = recursion_limit_here();
    long rc = match_all(m);
    if (rc == 0 && atomarray_getsize(m.results) == 0) rc = -1;
    if (rc == 0 && substituted && x->substitution) {
        *substituted = substitute(x, subject, n, m.results, m.offsets);
        if (!*substituted) rc = -1;
    }
    if (rc != 0) {
        freeobject(&m.results->ob);
        freeobject(&m.offsets->ob);
        return rc;
    }
    if (kind == kind_symbol) numbers_from_symbols(m.results);
    if (results)
        *results = m.results;
    else
        freeobject(&m.results->ob);
    if (offsets)
        *offsets = m.offsets;
    else
        freeobject(&m.offsets->ob);
    return 0;
}

// The substituted bytes as a string object for the caller.
void hand_out_string(t_binarystring *b, t_string **out) {
    if (!b) return;
    if (out) *out = b->length ? string_new_fromcstring(b->data, static_cast<long>(b->length)) : string_new("");
    freeobject(&b->ob);
}

long qorpcre_execute_symout(t_qorpcre *x, const char *subject, t_atomarray **results, t_string **subst,
                            long symout) {
    t_binarystring *b = nullptr;
    const long rc = qorpcre_run(x, subject, -1, symout ? kind_symbol_only : kind_symbol, results,
                                subst ? &b : nullptr, nullptr);
    if (subst) *subst = nullptr;
    hand_out_string(b, subst);
    return rc;
}

long qorpcre_execute(t_qorpcre *x, const char *subject, t_atomarray **results, t_string **subst) {
    return qorpcre_execute_symout(x, subject, results, subst, 0);
}

long qorpcre_execute_string_offsets(t_qorpcre *x, const char *subject, t_atomarray **results, t_string **subst,
                                    t_atomarray **offsets) {
    t_binarystring *b = nullptr;
    const long rc = qorpcre_run(x, subject, -1, kind_string, results, subst ? &b : nullptr, offsets);
    if (subst) *subst = nullptr;
    hand_out_string(b, subst);
    return rc;
}

long qorpcre_execute_string(t_qorpcre *x, const char *subject, t_atomarray **results, t_string **subst) {
    return qorpcre_execute_string_offsets(x, subject, results, subst, nullptr);
}

long qorpcre_execute_array_offsets(t_qorpcre *x, const char *bytes, long length, t_atomarray **results,
                                   t_atomarray **subst, t_atomarray **offsets) {
    t_binarystring *b = nullptr;
    const long rc = qorpcre_run(x, bytes, length, kind_bytes, results, subst ? &b : nullptr, offsets);
    if (subst) *subst = nullptr;
    if (b) {
        if (subst) {
            atom text = text_atom(b->data ? b->data : "", static_cast<long>(b->length), kind_bytes);
            *subst = reinterpret_cast<t_atomarray *>(text.value.w_obj);
        }
        freeobject(&b->ob);
    }
    return rc;
}

long qorpcre_get_capturegroup_atoms(t_qorpcre *, atom *a, long *count, atom **atoms) {
    t_capturegroup *g = a ? capture_of(*a) : nullptr;
    if (!g) return -1;
    atomarray_getatoms(g->groups, count, atoms);
    return 0;
}

void register_nobox(qorclass *&slot, qorclass *c) {
    if (!c) return;
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    slot = c;
}

}  // namespace

extern "C" void qorpcre_init(void) {
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    if (!g_pcre) {
        qorclass *c = class_new("qorpcre", as_method(qorpcre_new), as_method(qorpcre_free), sizeof(t_qorpcre),
                                nullptr, ARG_ATOMS, 0);
        if (c) {
            class_addmethod(c, as_method(qorpcre_execute), "execute", ARG_DIRECT, 0);
            class_addmethod(c, as_method(qorpcre_execute_symout), "execute_symout", ARG_DIRECT, 0);
            class_addmethod(c, as_method(qorpcre_execute_string), "execute_string", ARG_DIRECT, 0);
            class_addmethod(c, as_method(qorpcre_execute_string_offsets), "execute_string_offsets", ARG_DIRECT, 0);
            class_addmethod(c, as_method(qorpcre_execute_array_offsets), "execute_array_offsets", ARG_DIRECT, 0);
            class_addmethod(c, as_method(qorpcre_set), "set", ARG_DIRECT, 0);
            class_addmethod(c, as_method(qorpcre_set_substitution_string), "set_substitution_string", ARG_DIRECT, 0);
            class_addmethod(c, as_method(qorpcre_set_substitution_strbuffer), "set_substitution_strbuffer",
                            ARG_DIRECT, 0);
            class_addmethod(c, as_method(qorpcre_get_capturegroup_atoms), "get_capturegroup_atoms", ARG_DIRECT, 0);
            class_addattr(c, attr_offset_new("binary", S("char"), 0, nullptr, nullptr,
                                             static_cast<long>(offsetof(t_qorpcre, binary))));
            register_nobox(g_pcre, c);
        }
    }
    if (!g_binarystring)
        register_nobox(g_binarystring, class_new("qorpcre_binarystring", nullptr, as_method(binarystring_free),
                                                 sizeof(t_binarystring), nullptr, 0));
    if (!g_capturegroup)
        register_nobox(g_capturegroup, class_new("qorpcre_capturegroup", nullptr, as_method(capturegroup_free),
                                                 sizeof(t_capturegroup), nullptr, 0));
}
