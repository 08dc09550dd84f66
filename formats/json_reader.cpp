// The JSON reader: a table-driven automaton over the bytes of the text. A
// character-class table and a state-transition table give the next lexer
// state for every byte; negative entries are actions that open and close
// containers. A stack of entries collects the values being built: the
// bottom one receives the top-level value.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "formats/dictionary.h"
#include "formats/json_bytes.h"
#include "formats/json_reader.h"
#include "kernel/foundation/memory.h"
#include "kernel/foundation/symbols.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_json.h"

using qor::kernel::as_method;

namespace {

// Stack entry kinds; their names are in kind_name.
enum entry_kind : int { KIND_DONE = 1, KIND_DICTIONARY = 2, KIND_KEY = 3, KIND_DICTVALUE = 5, KIND_ARRAY = 9 };

// Character classes; the last two are no table column.
enum char_class : signed char {
    C_SPACE, C_WHITE, C_LCURB, C_RCURB, C_LSQRB, C_RSQRB, C_COLON, C_COMMA, C_QUOTE, C_BACKS,
    C_SLASH, C_PLUS,  C_MINUS, C_POINT, C_ZERO,  C_DIGIT, C_LOW_A, C_LOW_B, C_LOW_C, C_LOW_D,
    C_LOW_E, C_LOW_F, C_LOW_L, C_LOW_N, C_LOW_R, C_LOW_S, C_LOW_T, C_LOW_U, C_ABCDF, C_E,
    C_ETC,   NR_CLASSES,
    C_IGNORE = NR_CLASSES,  // skipped wherever it occurs
    C_END                   // the zero byte: ends the text
};

// Lexer states.
enum : signed char {
    GO, OK, OB, KE, CO, VA, AR, ST, ES, U1, U2, U3, U4, MI, ZE, IN, FR_UNUSED, FR, E1, E2, E3,
    T1, T2, T3, F1, F2, F3, F4, N1, N2, N3, NR_STATES
};

// Actions (negative table entries); -1 is the error entry.
enum : signed char {
    ERR = -1, A_COLON = -2, A_COMMA = -3, A_STRING_END = -4, A_OPEN_ARRAY = -5, A_OPEN_OBJECT = -6,
    A_CLOSE_ARRAY = -7, A_CLOSE_OBJECT = -8, A_CLOSE_EMPTY_OBJECT = -9
};

// Failure codes stored as the state where the text itself is not at fault
// at one character.
enum : int { STATE_END_OF_TEXT = -100, STATE_TOO_DEEP = -101, STATE_KEY_TOO_LONG = -102 };

constexpr std::array<signed char, 256> make_ascii_class() {
    std::array<signed char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = C_ETC;
    t[0] = C_END;
    for (int c = 1; c < 32; ++c) t[c] = C_IGNORE;
    t['\t'] = t['\n'] = t['\r'] = C_WHITE;
    t[' '] = C_SPACE;
    t['{'] = C_LCURB;
    t['}'] = C_RCURB;
    t['['] = C_LSQRB;
    t[']'] = C_RSQRB;
    t[':'] = C_COLON;
    t[','] = C_COMMA;
    t['"'] = C_QUOTE;
    t['\\'] = C_BACKS;
    t['/'] = C_SLASH;
    t['+'] = C_PLUS;
    t['-'] = C_MINUS;
    t['.'] = C_POINT;
    t['0'] = C_ZERO;
    for (int c = '1'; c <= '9'; ++c) t[c] = C_DIGIT;
    t['a'] = C_LOW_A;
    t['b'] = C_LOW_B;
    t['c'] = C_LOW_C;
    t['d'] = C_LOW_D;
    t['e'] = C_LOW_E;
    t['f'] = C_LOW_F;
    t['l'] = C_LOW_L;
    t['n'] = C_LOW_N;
    t['r'] = C_LOW_R;
    t['s'] = C_LOW_S;
    t['t'] = C_LOW_T;
    t['u'] = C_LOW_U;
    t['A'] = t['B'] = t['C'] = t['D'] = t['F'] = C_ABCDF;
    t['E'] = C_E;
    return t;
}

constexpr std::array<signed char, 256> ascii_class = make_ascii_class();

using state_row = std::array<signed char, NR_CLASSES>;

constexpr std::array<state_row, NR_STATES> make_state_transition_table() {
    std::array<state_row, NR_STATES> t{};
    for (auto &row : t)
        for (auto &cell : row) cell = ERR;
    auto blanks = [&](int s, signed char to) { t[s][C_SPACE] = t[s][C_WHITE] = to; };
    auto closers = [&](int s) {
        t[s][C_RCURB] = A_CLOSE_OBJECT;
        t[s][C_RSQRB] = A_CLOSE_ARRAY;
        t[s][C_COMMA] = A_COMMA;
    };
    auto hex = [&](int s, signed char to) {
        t[s][C_ZERO] = t[s][C_DIGIT] = to;
        for (int c = C_LOW_A; c <= C_LOW_F; ++c) t[s][c] = to;
        t[s][C_ABCDF] = t[s][C_E] = to;
    };
    blanks(GO, GO);
    t[GO][C_LCURB] = A_OPEN_OBJECT;
    t[GO][C_LSQRB] = A_OPEN_ARRAY;
    blanks(OK, OK);
    closers(OK);
    blanks(OB, OB);
    t[OB][C_RCURB] = A_CLOSE_EMPTY_OBJECT;
    t[OB][C_QUOTE] = ST;
    blanks(KE, KE);
    t[KE][C_QUOTE] = ST;
    blanks(CO, CO);
    t[CO][C_COLON] = A_COLON;
    for (int s : {VA, AR}) {
        blanks(s, static_cast<signed char>(s));
        t[s][C_LCURB] = A_OPEN_OBJECT;
        t[s][C_LSQRB] = A_OPEN_ARRAY;
        t[s][C_QUOTE] = ST;
        t[s][C_MINUS] = MI;
        t[s][C_ZERO] = ZE;
        t[s][C_DIGIT] = IN;
        t[s][C_LOW_F] = F1;
        t[s][C_LOW_N] = N1;
        t[s][C_LOW_T] = T1;
    }
    t[AR][C_RSQRB] = A_CLOSE_ARRAY;
    t[ST][C_SPACE] = ST;
    for (int c = C_LCURB; c <= C_ETC; ++c) t[ST][c] = ST;
    t[ST][C_QUOTE] = A_STRING_END;
    t[ST][C_BACKS] = ES;
    for (int c : {C_QUOTE, C_BACKS, C_SLASH, C_LOW_B, C_LOW_F, C_LOW_N, C_LOW_R, C_LOW_T}) t[ES][c] = ST;
    t[ES][C_LOW_U] = U1;
    hex(U1, U2);
    hex(U2, U3);
    hex(U3, U4);
    hex(U4, ST);
    t[MI][C_ZERO] = ZE;
    t[MI][C_DIGIT] = IN;
    for (int s : {ZE, IN}) {
        blanks(s, OK);
        closers(s);
        t[s][C_POINT] = FR;
        t[s][C_LOW_E] = t[s][C_E] = E1;
    }
    t[IN][C_ZERO] = t[IN][C_DIGIT] = IN;
    t[FR_UNUSED][C_ZERO] = t[FR_UNUSED][C_DIGIT] = FR;
    blanks(FR, OK);
    closers(FR);
    t[FR][C_ZERO] = t[FR][C_DIGIT] = FR;
    t[FR][C_LOW_E] = t[FR][C_E] = E1;
    t[E1][C_PLUS] = t[E1][C_MINUS] = E2;
    t[E1][C_ZERO] = t[E1][C_DIGIT] = E3;
    t[E2][C_ZERO] = t[E2][C_DIGIT] = E3;
    blanks(E3, OK);
    closers(E3);
    t[E3][C_ZERO] = t[E3][C_DIGIT] = E3;
    t[T1][C_LOW_R] = T2;
    t[T2][C_LOW_U] = T3;
    t[T3][C_LOW_E] = OK;
    t[F1][C_LOW_A] = F2;
    t[F2][C_LOW_L] = F3;
    t[F3][C_LOW_S] = F4;
    t[F4][C_LOW_E] = OK;
    t[N1][C_LOW_U] = N2;
    t[N2][C_LOW_L] = N3;
    t[N3][C_LOW_L] = OK;
    return t;
}

constexpr std::array<state_row, NR_STATES> state_transition_table = make_state_transition_table();

constexpr bool is_number_state(int s) { return s >= MI && s <= E3; }

// Pre-sizing: documents at least this long get dictionaries sized from the
// number of their keys.
constexpr std::size_t presize_threshold = 250000;
constexpr int presize_max_depth = 10;
// Objects with fewer keys than this are made with the default size.
constexpr t_atom_long presize_least_colons = 500;

}  // namespace

struct _jsonreader_stack_entry {
    object ob;
    t_jsonreader *reader;
    int kind;
    t_atom_long count;
    atom *atoms;
    t_atom_long capacity;
};
using stack_entry = _jsonreader_stack_entry;

// The size of one object as the pre-sizing scan found it.
struct presize_mark {
    std::size_t position;  // of its "{"
    t_atom_long colons;    // at its own level
    bool deep;             // nesting more than presize_max_depth levels below it
};

struct _jsonreader {
    object ob;
    const char *text;
    t_atom_long size;
    t_atom_long position;
    int state;
    symbol *key;
    std::vector<stack_entry *> *stack;  // the entries in use are [0, depth]; the rest are kept for reuse
    t_atom_long error;
    t_atom_long line;
    t_atom_long line_start;
    t_atom_long chr;
    t_atom_long failing_kind;
    char *token;
    t_atom_long token_length;
    t_atom_long token_capacity;
    char escaped;
    char deep;
    // Beyond the automaton's own fields.
    char first_escaped;     // the token's first character came from a \u escape
    t_atom_long high_end;   // token length just after a \u escape of a high surrogate, 0 with none
    unsigned high;          // that surrogate
    t_atom_long top;        // index of the top entry, -1 with none
    int end_state;          // the state in which an incomplete text ended
    int nesting;            // open objects and arrays
    std::vector<presize_mark> *marks;
    std::size_t next_mark;
    bool marks_made;
    // Symbols of recent keys: a document names the same few keys again and again.
    symbol *key_cache[256];
    unsigned char key_length[256];  // of the cached names
    // The caller's hook for the text behind the reader (the next parse only).
    qor::formats::json_release_fn release;
    void *release_context;
    t_atom_long released;  // the position last handed to it
    // The caller's hook for completed array elements (the next parse only).
    qor::formats::json_element_fn element;
    void *element_context;
};

namespace {

qorclass *g_reader_class = nullptr;
qorclass *g_entry_class = nullptr;

constexpr t_atom_long token_initial = 8192;
// The text behind the reader is offered back every this many bytes; what is
// offered ends this far before the start of the current line, which error
// reports and the look-back of a few characters may still read.
constexpr t_atom_long release_step = t_atom_long{1} << 20;
constexpr t_atom_long release_margin = 4096;
constexpr t_atom_long entry_initial = 8;

// --- Stack entries -----------------------------------------------------------------------------

stack_entry *entry_new(t_jsonreader *x, int kind) {
    if (!g_entry_class) jsonreader_initclass();
    if (!g_entry_class) return nullptr;
    auto *e = static_cast<stack_entry *>(object_alloc(g_entry_class));
    if (!e) return nullptr;
    e->reader = x;
    e->kind = kind;
    e->count = 0;
    e->capacity = entry_initial;
    e->atoms = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(entry_initial * sizeof(atom))));
    if (!e->atoms) {
        object_free(e);
        return nullptr;
    }
    return e;
}

// Frees the atom block and, after a failed parse, the objects among the atoms.
void entry_free(stack_entry *e) {
    if (!e) return;
    if (e->reader && e->reader->error) {
        for (t_atom_long i = 0; i < e->count; ++i)
            if (e->atoms[i].type == ATOM_OBJ && e->atoms[i].value.w_obj) object_free(e->atoms[i].value.w_obj);
    }
    if (e->atoms) sysmem_freeptr(e->atoms);
    e->atoms = nullptr;
    e->count = e->capacity = 0;
}

// Doubles the entry's room; false without memory.
[[gnu::noinline]] bool entry_grow(stack_entry *e) {
    const t_atom_long cap = e->capacity * 2;
    auto *grown =
        reinterpret_cast<atom *>(sysmem_resizeptr(reinterpret_cast<char *>(e->atoms), static_cast<long>(cap * sizeof(atom))));
    if (!grown) return false;
    e->atoms = grown;
    e->capacity = cap;
    return true;
}

// Called for every value read: kept inline, the rare growth apart.
[[gnu::always_inline]] inline bool entry_append(stack_entry *e, const atom &a) {
    if (e->count == e->capacity && !entry_grow(e)) [[unlikely]]
        return false;
    // Field by field: the caller has just written the atom in two narrower
    // stores, which one wide load could not take from the store buffer.
    atom &to = e->atoms[e->count++];
    to.type = a.type;
    to.value = a.value;
    return true;
}

[[gnu::always_inline]] inline stack_entry *top_entry(t_jsonreader *x) {
    return x->top >= 0 ? (*x->stack)[static_cast<std::size_t>(x->top)] : nullptr;
}
[[gnu::always_inline]] inline int top_kind(t_jsonreader *x) { return x->top >= 0 ? top_entry(x)->kind : -1; }

// A new top entry made when the stack has none left to reuse.
[[gnu::noinline]] stack_entry *push_new(t_jsonreader *x, int kind) {
    stack_entry *e = entry_new(x, kind);
    if (!e) return nullptr;
    x->stack->push_back(e);
    return e;
}

// A new top entry of kind, reusing one left by an earlier pop.
[[gnu::always_inline]] inline stack_entry *push(t_jsonreader *x, int kind) {
    auto &stack = *x->stack;
    const std::size_t index = static_cast<std::size_t>(x->top + 1);
    if (index == stack.size() && !push_new(x, kind)) [[unlikely]]
        return nullptr;
    stack_entry *e = stack[index];
    e->kind = kind;
    e->count = 0;
    x->top = static_cast<t_atom_long>(index);
    return e;
}

// Removes the top entry; its atoms have been handed on.
void drop_top(t_jsonreader *x) {
    top_entry(x)->count = 0;
    --x->top;
}

void free_stack(t_jsonreader *x) {
    if (!x->stack) return;
    for (stack_entry *e : *x->stack) object_free(e);
    delete x->stack;
    x->stack = nullptr;
    x->top = -1;
}

// --- Tokens ------------------------------------------------------------------------------------

bool token_grow(t_jsonreader *x, t_atom_long n) {
    t_atom_long cap = x->token_capacity ? x->token_capacity : token_initial;
    while (cap - x->token_length < n + 8) cap *= 2;
    char *grown = x->token ? sysmem_resizeptr(x->token, static_cast<long>(cap)) : sysmem_newptr(static_cast<long>(cap));
    if (!grown) return false;
    x->token = grown;
    x->token_capacity = cap;
    return true;
}

inline bool token_reserve(t_jsonreader *x, t_atom_long n) {
    if (x->token && x->token_capacity - x->token_length >= n + 8) [[likely]]
        return true;
    return token_grow(x, n);
}

inline bool token_add(t_jsonreader *x, const char *s, t_atom_long n) {
    if (!token_reserve(x, n)) return false;
    std::memcpy(x->token + x->token_length, s, static_cast<std::size_t>(n));
    x->token_length += n;
    return true;
}

inline bool token_add(t_jsonreader *x, char c) { return token_add(x, &c, 1); }

void token_clear(t_jsonreader *x) {
    x->token_length = 0;
    x->escaped = 0;
    x->first_escaped = 0;
    x->high_end = 0;
}

const char *token_text(t_jsonreader *x) {
    if (!token_reserve(x, 1)) return "";
    x->token[x->token_length] = '\0';
    return x->token;
}

// The symbol of the key just read. Short keys without escapes (which may hold
// a zero byte) are looked up in the reader's cache before the symbol table.
symbol *key_symbol(t_jsonreader *x) {
    const char *t = token_text(x);
    const auto n = static_cast<std::size_t>(x->token_length);
    if (x->escaped || n == 0 || n > 64) return gensym(t);
    const auto *u = reinterpret_cast<const unsigned char *>(t);
    const unsigned h = (static_cast<unsigned>(n) * 0x9E3779B1u) ^ (u[0] * 31u) ^ (u[n - 1] * 131u) ^ (u[n / 2] * 7u);
    const unsigned index = (h ^ (h >> 8)) & 255u;
    symbol *&slot = x->key_cache[index];
    if (slot && x->key_length[index] == n && std::memcmp(slot->name, t, n) == 0) return slot;
    slot = gensym(t);
    x->key_length[index] = static_cast<unsigned char>(n);
    return slot;
}

// A code point as UTF-8.
bool token_add_codepoint(t_jsonreader *x, unsigned cp) {
    char buf[4];
    t_atom_long n;
    if (cp <= 0x7f) {
        buf[0] = static_cast<char>(cp);
        n = 1;
    } else if (cp <= 0x7ff) {
        buf[0] = static_cast<char>(0xc0 | (cp >> 6));
        buf[1] = static_cast<char>(0x80 | (cp & 0x3f));
        n = 2;
    } else if (cp <= 0xffff) {
        buf[0] = static_cast<char>(0xe0 | (cp >> 12));
        buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        buf[2] = static_cast<char>(0x80 | (cp & 0x3f));
        n = 3;
    } else {
        buf[0] = static_cast<char>(0xf0 | (cp >> 18));
        buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        buf[3] = static_cast<char>(0x80 | (cp & 0x3f));
        n = 4;
    }
    return token_add(x, buf, n);
}

// The code unit of a \u escape whose four hexadecimal digits end at last.
// A high surrogate followed at once by a low one makes one character of four
// bytes; a surrogate on its own is kept as its three bytes.
bool token_add_escape(t_jsonreader *x, const char *last) {
    unsigned cu = 0;
    for (const char *h = last - 3; h <= last; ++h) {
        const unsigned c = static_cast<unsigned char>(*h);
        cu = cu * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    x->escaped = 1;
    if (x->token_length == 0) x->first_escaped = 1;
    if (cu >= 0xdc00 && cu <= 0xdfff && x->high_end != 0 && x->high_end == x->token_length) {
        x->token_length -= 3;  // the high half's bytes
        x->high_end = 0;
        return token_add_codepoint(x, 0x10000 + ((x->high - 0xd800) << 10) + (cu - 0xdc00));
    }
    if (!token_add_codepoint(x, cu)) return false;
    if (cu >= 0xd800 && cu <= 0xdbff) {
        x->high = cu;
        x->high_end = x->token_length;
    }
    return true;
}

// --- Values ------------------------------------------------------------------------------------

atom number_atom(t_jsonreader *x, bool integer) {
    const char *first = token_text(x);
    const char *last = first + x->token_length;
    atom a{};
    if (integer) {
        long long v = 0;
        auto r = std::from_chars(first, last, v);
        if (r.ec == std::errc()) {
            atom_setlong(&a, static_cast<t_atom_long>(v));
            return a;
        }
        // Out of the 64-bit range: the nearest double.
    }
    double d = 0.0;
    auto r = std::from_chars(first, last, d);
    if (r.ec == std::errc::result_out_of_range) d = std::strtod(first, nullptr);
    atom_setfloat(&a, d);
    return a;
}

// A string value: the separators and placeholders as their atoms when the
// text begins plainly, otherwise a string object. A \u escape of the first
// character is how a text that looks like one of them is written; an escape
// further on (of a control byte, say) does not change what the text is.
bool string_atom(t_jsonreader *x, atom *out) {
    using qor::formats::json_plain_text;
    const char *t = token_text(x);
    const json_plain_text kind =
        x->first_escaped ? json_plain_text::text : qor::formats::json_plain_text_kind(t, std::strlen(t));
    switch (kind) {
        case json_plain_text::semicolon:
        case json_plain_text::comma:
            out->type = kind == json_plain_text::semicolon ? ATOM_SEMI : ATOM_COMMA;
            out->value.w_long = 0;
            return true;
        case json_plain_text::dollar:
            out->type = ATOM_DOLLAR;
            out->value.w_long = t[1] - '0';
            return true;
        case json_plain_text::dollsym:
            out->type = ATOM_DOLLSYM;
            out->value.w_sym = gensym(t + 1);
            return true;
        case json_plain_text::text: break;
    }
    t_string *s = string_new(t);
    if (!s) return false;
    out->type = ATOM_OBJ;
    out->value.w_obj = &s->ob;
    return true;
}

// --- Pre-sizing --------------------------------------------------------------------------------

// One scan of the whole text: for every "{" the number of ":" at its own
// level and whether something nests more than presize_max_depth levels below
// it. Only the objects that are sized apart from the default, or that end
// the sizing, are kept as marks, in text order: a document of many small
// objects keeps almost none. Strings are not recognised.
void make_marks(t_jsonreader *x) {
    x->marks_made = true;
    x->marks = new std::vector<presize_mark>();
    struct open {
        std::size_t position;
        t_atom_long colons;
        int below;  // deepest nesting seen below it
    };
    std::vector<open> opens;
    // Only these four bytes matter to the scan.
    static constexpr std::array<bool, 256> wanted = [] {
        std::array<bool, 256> w{};
        w[':'] = w['{'] = w['}'] = w[0] = true;
        return w;
    }();
    const auto *t = reinterpret_cast<const unsigned char *>(x->text);
    const std::size_t n = static_cast<std::size_t>(x->size);
    auto close = [&] {
        const open done = opens.back();
        opens.pop_back();
        const bool deep = done.below > presize_max_depth;
        if (deep || done.colons >= presize_least_colons) x->marks->push_back({done.position, done.colons, deep});
        if (!opens.empty() && opens.back().below < done.below + 1) opens.back().below = done.below + 1;
    };
    // Counts one wanted byte; false at the zero byte, which ends the scan.
    auto take = [&](std::size_t i, unsigned char c) {
        if (c == ':') {
            if (!opens.empty()) ++opens.back().colons;
        } else if (c == '{') {
            opens.push_back({i, 0, 0});
        } else if (c == '}') {
            if (!opens.empty()) close();
        } else if (c == '\0') {
            return false;
        }
        return true;
    };
    std::size_t i = 0;
    bool ended = false;
#if defined(__SSE2__)
    // Sixteen bytes at a time: most blocks hold none of the four.
    const __m128i colon = _mm_set1_epi8(':');
    const __m128i lcurb = _mm_set1_epi8('{');
    const __m128i rcurb = _mm_set1_epi8('}');
    const __m128i zero = _mm_setzero_si128();
    for (; !ended && i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, colon), _mm_cmpeq_epi8(v, lcurb)),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, rcurb), _mm_cmpeq_epi8(v, zero)));
        unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hits));
        while (bits) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(bits));
            bits &= bits - 1;
            if (!take(at, t[at])) {
                ended = true;
                break;
            }
        }
    }
#endif
    for (; !ended && i < n; ++i)
        if (wanted[t[i]] && !take(i, t[i])) ended = true;
    // Objects the text leaves open: what was seen of them.
    while (!opens.empty()) close();
    // Kept as they closed: inner objects before the ones around them.
    std::sort(x->marks->begin(), x->marks->end(),
              [](const presize_mark &a, const presize_mark &b) { return a.position < b.position; });
    x->next_mark = 0;
}

long slots_for(t_jsonreader *x) {
    if (static_cast<std::size_t>(x->size) < presize_threshold || x->deep) return 0;
    if (!x->marks_made) make_marks(x);
    auto &marks = *x->marks;
    const std::size_t pos = static_cast<std::size_t>(x->position);
    while (x->next_mark < marks.size() && marks[x->next_mark].position < pos) ++x->next_mark;
    if (x->next_mark >= marks.size() || marks[x->next_mark].position != pos) return 0;
    const presize_mark &m = marks[x->next_mark];
    if (m.deep) x->deep = 1;
    if (m.colons < presize_least_colons) return 0;
    if (m.colons < 10000) return 113;
    if (m.colons < 50000) return 557;
    return 1997;
}

// --- Actions -----------------------------------------------------------------------------------

bool open_object(t_jsonreader *x) {
    if (x->nesting >= JSON_MAX_DEPTH) {
        x->state = STATE_TOO_DEEP;
        return false;
    }
    t_dictionary *d = dictionary_new_unlocked(slots_for(x));
    if (!d) return false;
    // Nobody can attach to it before it is complete.
    dictionary_setsilent(d, 1);
    atom a{};
    atom_setobj(&a, d);
    stack_entry *e = push(x, KIND_DICTIONARY);
    if (!e || !entry_append(e, a)) {
        object_free(d);
        return false;
    }
    if (!push(x, KIND_KEY)) return false;
    ++x->nesting;
    return true;
}

bool open_array(t_jsonreader *x) {
    if (x->nesting >= JSON_MAX_DEPTH) {
        x->state = STATE_TOO_DEEP;
        return false;
    }
    if (!push(x, KIND_ARRAY)) return false;
    ++x->nesting;
    return true;
}

bool pop_key(t_jsonreader *x) {
    stack_entry *e = top_entry(x);
    if (!e || e->kind != KIND_KEY) return false;
    if (e->count > 0) {
        atom &k = e->atoms[0];
        if (k.type == ATOM_SYM) x->key = k.value.w_sym;
    }
    drop_top(x);
    return true;
}

bool pop_dictvalue(t_jsonreader *x) {
    stack_entry *e = top_entry(x);
    if (!e || e->kind != KIND_DICTVALUE || x->top < 1) return false;
    stack_entry *below = (*x->stack)[static_cast<std::size_t>(x->top - 1)];
    if (below->kind != KIND_DICTIONARY || below->count < 1 || below->atoms[0].type != ATOM_OBJ) {
        object_post(&x->ob, "jsonreader_pop: MODE_OBJECT: e1 is not an obj!");
        return false;
    }
    atom value{};
    if (e->count > 1) value = e->atoms[1];
    symbol *key = e->count > 0 && e->atoms[0].type == ATOM_SYM ? e->atoms[0].value.w_sym : gensym("");
    auto *d = reinterpret_cast<t_dictionary *>(below->atoms[0].value.w_obj);
    // A key given twice keeps its first place and takes the later value.
    if (dictionary_appendatom(d, key, &value) != 0) return false;  // the value stays in e, freed with the stack
    drop_top(x);
    return true;
}

// Hands the top entry's atoms to the entry below and removes it.
bool hand_down(t_jsonreader *x, stack_entry *e) {
    if (x->top < 1) return false;
    stack_entry *below = (*x->stack)[static_cast<std::size_t>(x->top - 1)];
    for (t_atom_long i = 0; i < e->count; ++i) {
        if (!entry_append(below, e->atoms[i])) {
            // What was not handed on stays with e and is freed with the stack.
            std::memmove(e->atoms, e->atoms + i, static_cast<std::size_t>(e->count - i) * sizeof(atom));
            e->count -= i;
            return false;
        }
    }
    drop_top(x);
    return true;
}

// Offers a completed object to the element hook when it is an element of an
// array that is the value of a key and lies in no other array.
void offer_element(t_jsonreader *x, stack_entry *e) {
    if (x->top < 2 || e->count != 1) return;
    const auto &stack = *x->stack;
    stack_entry *array = stack[static_cast<std::size_t>(x->top - 1)];
    if (array->kind != KIND_ARRAY || stack[static_cast<std::size_t>(x->top - 2)]->kind != KIND_DICTVALUE) return;
    constexpr int kNamed = 8;
    symbol *keys[kNamed];
    int nkeys = 0;
    for (t_atom_long i = 0; i < x->top - 1; ++i) {
        const stack_entry *s = stack[static_cast<std::size_t>(i)];
        if (s->kind == KIND_ARRAY) return;
        if (s->kind != KIND_DICTVALUE) continue;
        if (nkeys < kNamed) keys[nkeys] = s->count > 0 && s->atoms[0].type == ATOM_SYM ? s->atoms[0].value.w_sym : nullptr;
        ++nkeys;
    }
    x->element(x->element_context, keys, nkeys, array->count, &e->atoms[0]);
}

bool pop_dictionary(t_jsonreader *x) {
    stack_entry *e = top_entry(x);
    if (!e || e->kind != KIND_DICTIONARY) return false;
    if (e->count != 1) object_post(&x->ob, "jsonreader_pop: MODE_DICTIONARY: argc not 1!");
    else if (e->atoms[0].type == ATOM_OBJ) dictionary_setsilent(reinterpret_cast<t_dictionary *>(e->atoms[0].value.w_obj), 0);
    if (x->element) offer_element(x, e);
    if (!hand_down(x, e)) return false;
    --x->nesting;
    return true;
}

bool pop_array(t_jsonreader *x) {
    stack_entry *e = top_entry(x);
    if (!e || e->kind != KIND_ARRAY || x->top < 1) return false;
    t_atomarray *arr = atomarray_newflags(static_cast<long>(e->count), e->atoms, ATOMARRAY_FLAG_FREECHILDREN);
    if (!arr) return false;
    if (e->count && arr->count != e->count) {  // no storage: the atoms stay with e
        atomarray_flags(arr, 0);
        object_free(arr);
        return false;
    }
    stack_entry *below = (*x->stack)[static_cast<std::size_t>(x->top - 1)];
    atom a{};
    atom_setobj(&a, arr);
    if (!entry_append(below, a)) {
        atomarray_flags(arr, 0);  // the atoms are still e's
        object_free(arr);
        return false;
    }
    drop_top(x);
    --x->nesting;
    return true;
}

// An action; false fails the parse.
bool act(t_jsonreader *x, int action) {
    switch (action) {
        case A_OPEN_OBJECT:
            if (!open_object(x)) return false;
            x->state = OB;
            return true;
        case A_OPEN_ARRAY:
            if (!open_array(x)) return false;
            x->state = AR;
            return true;
        case A_CLOSE_EMPTY_OBJECT:
            if (!pop_key(x) || !pop_dictionary(x)) return false;
            x->state = OK;
            return true;
        case A_CLOSE_OBJECT:
            if (!pop_dictvalue(x) || !pop_dictionary(x)) return false;
            x->state = OK;
            return true;
        case A_CLOSE_ARRAY:
            if (!pop_array(x)) return false;
            x->state = OK;
            return true;
        case A_STRING_END: {
            stack_entry *e = top_entry(x);
            if (!e) return false;
            atom a{};
            if (e->kind == KIND_KEY) {
                // A longer key would be cut by the symbol table: another key.
                if (strnlen(token_text(x), static_cast<std::size_t>(x->token_length)) >
                    qor::kernel::symbol_text_max) {
                    x->state = STATE_KEY_TOO_LONG;
                    return false;
                }
                atom_setsym(&a, key_symbol(x));
                if (!entry_append(e, a)) return false;
                x->state = CO;
                return true;
            }
            if (e->kind != KIND_DICTVALUE && e->kind != KIND_ARRAY) return false;
            if (!string_atom(x, &a)) return false;
            if (!entry_append(e, a)) {
                if (a.type == ATOM_OBJ) object_free(a.value.w_obj);
                return false;
            }
            x->state = OK;
            return true;
        }
        case A_COMMA: {
            const int kind = top_kind(x);
            if (kind == KIND_ARRAY) {
                x->state = VA;
                return true;
            }
            if (kind != KIND_DICTVALUE || !pop_dictvalue(x) || !push(x, KIND_KEY)) return false;
            x->state = KE;
            return true;
        }
        case A_COLON: {
            if (!pop_key(x)) return false;
            stack_entry *e = push(x, KIND_DICTVALUE);
            atom k{};
            atom_setsym(&k, x->key ? x->key : gensym(""));
            if (!e || !entry_append(e, k)) return false;
            x->state = VA;
            return true;
        }
        default: return false;
    }
}

// The end of the run of plain string characters from pos: all but the
// control characters, the quote, the backslash and 0xA0.
inline t_atom_long plain_run(const unsigned char *t, t_atom_long pos, t_atom_long size) {
#if defined(__SSE2__)
    const __m128i nbsp = _mm_set1_epi8(static_cast<char>(0xa0));
    while (pos + 16 <= size) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + pos));
        const unsigned bits =
            qor::formats::json_string_stops(v) | static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nbsp)));
        if (bits) return pos + __builtin_ctz(bits);
        pos += 16;
    }
#endif
    while (pos < size) {
        const unsigned char b = t[pos];
        if (b < 0x20 || b == '"' || b == '\\' || b == 0xa0) break;
        ++pos;
    }
    return pos;
}

// The end of the run of spaces from pos.
inline t_atom_long space_run(const unsigned char *t, t_atom_long pos, t_atom_long size) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    while (pos + 16 <= size) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + pos));
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, space))) & 0xffffu;
        if (other) return pos + __builtin_ctz(other);
        pos += 16;
    }
#endif
    while (pos < size && t[pos] == ' ') ++pos;
    return pos;
}

// The class of a byte 0xA0: part of a UTF-8 character after its lead byte,
// otherwise whitespace.
int class_of_a0(const unsigned char *t, t_atom_long pos) {
    auto lead = [](unsigned char b, int min_len) {
        const int len = (b & 0xe0) == 0xc0 ? 2 : (b & 0xf0) == 0xe0 ? 3 : (b & 0xf8) == 0xf0 ? 4 : 0;
        return len >= min_len;
    };
    auto cont = [](unsigned char b) { return (b & 0xc0) == 0x80; };
    if (pos >= 1 && lead(t[pos - 1], 2)) return C_ETC;
    if (pos >= 2 && cont(t[pos - 1]) && lead(t[pos - 2], 3)) return C_ETC;
    if (pos >= 3 && cont(t[pos - 1]) && cont(t[pos - 2]) && lead(t[pos - 3], 4)) return C_ETC;
    return C_WHITE;
}

// Collects the character that brought the automaton from state from into
// next (a string or number state).
bool collect(t_jsonreader *x, int from, const char *at) {
    const unsigned char c = static_cast<unsigned char>(*at);
    if (from == ST) return token_add(x, static_cast<char>(c));
    if (from == ES) {
        char e = static_cast<char>(c);
        switch (c) {
            case 'b': e = '\b'; break;
            case 'f': e = '\f'; break;
            case 'n': e = '\n'; break;
            case 'r': e = '\r'; break;
            case 't': e = '\t'; break;
            default: break;
        }
        return token_add(x, e);
    }
    // The escape states admit hexadecimal digits alone: the four end here.
    if (from == U4) return token_add_escape(x, at);
    if (is_number_state(from)) return token_add(x, static_cast<char>(c));
    token_clear(x);
    if (c == '"') return true;
    return token_add(x, static_cast<char>(c));
}

// A new line began at pos: the text well before it can be let go.
inline void offer_release(t_jsonreader *x, t_atom_long pos) {
    if (!x->release || pos - x->released < release_step) return;
    const t_atom_long upto = pos - release_margin;
    if (upto <= x->released) return;
    x->released = upto;
    x->release(x->release_context, upto);
}

const char *kind_name(t_atom_long kind) {
    static const char *const names[] = {"unknown", "done",  "dictionary", "key",    "string",
                                        "dictvalue", "value", "number",   "string", "array"};
    return kind >= 0 && kind <= 9 ? names[kind] : "unknown";
}

}  // namespace

extern "C" {

t_jsonreader *jsonreader_new(void) {
    if (!g_reader_class) jsonreader_initclass();
    if (!g_reader_class) return nullptr;
    auto *x = static_cast<t_jsonreader *>(object_alloc(g_reader_class));
    if (!x) return nullptr;
    x->text = nullptr;
    x->size = x->position = 0;
    x->state = 0;
    x->key = nullptr;
    x->stack = nullptr;
    x->error = x->line = x->line_start = x->chr = 0;
    x->failing_kind = -1;
    std::memset(x->key_cache, 0, sizeof x->key_cache);
    std::memset(x->key_length, 0, sizeof x->key_length);
    x->token = nullptr;
    x->token_length = x->token_capacity = 0;
    x->escaped = x->deep = 0;
    x->first_escaped = 0;
    x->high_end = 0;
    x->high = 0;
    x->top = -1;
    x->end_state = 0;
    x->nesting = 0;
    x->marks = nullptr;
    x->next_mark = 0;
    x->marks_made = false;
    x->release = nullptr;
    x->release_context = nullptr;
    x->released = 0;
    x->element = nullptr;
    x->element_context = nullptr;
    return x;
}

void jsonreader_free(t_jsonreader *x) {
    if (!x) return;
    free_stack(x);
    delete x->marks;
    x->marks = nullptr;
    if (x->token) sysmem_freeptr(x->token);
    x->token = nullptr;
}

long jsonreader_parse_len(t_jsonreader *x, const char *text, t_atom_long len, atom *result) {
    if (!x || !text || !result || len < 0) return -1;
    free_stack(x);
    delete x->marks;
    x->marks = nullptr;
    x->marks_made = false;
    x->next_mark = 0;

    t_atom_long size = len;
    if (size > 0 && text[size - 1] == '\0') --size;
    // A large text makes many times its size in objects, whoever read it.
    qor::kernel::memory_expect_document(size);
    x->text = text;
    x->size = size;
    x->released = 0;
    x->error = 0;
    x->position = 0;
    x->key = nullptr;
    x->deep = 0;
    token_clear(x);
    x->line = 1;
    x->line_start = 0;
    x->chr = 1;
    x->state = GO;
    x->end_state = GO;
    x->nesting = 0;
    x->stack = new std::vector<stack_entry *>();
    x->top = -1;

    long err = 0;
    const auto *t = reinterpret_cast<const unsigned char *>(text);
    if (!push(x, KIND_DONE)) err = -1;

    t_atom_long pos = 0;
    for (; !err && pos < size; ++pos) {
        // A run of plain characters inside a string goes to the token at once.
        if (x->state == ST) {
            const t_atom_long run = plain_run(t, pos, size);
            if (run > pos) {
                if (!token_add(x, text + pos, run - pos)) {
                    x->position = pos;
                    err = -1;
                    break;
                }
                x->chr += run - pos;
                pos = run;
                if (pos >= size) break;
            }
        }
        // Runs of blanks between tokens, the indentation of written text
        // (spaces, tabs and line ends).
        if (x->state <= AR) {
            t_atom_long chr = x->chr;
            while (pos < size) {
                const unsigned char b = t[pos];
                if (b == ' ') {
                    const t_atom_long end = space_run(t, pos + 1, size);
                    chr += end - pos;
                    pos = end;
                    continue;
                } else if (b == '\t') {
                    ++chr;
                } else if (b == '\n') {
                    x->line_start = pos;
                    chr = 1;
                    if (pos == 0 || t[pos - 1] != '\r') ++x->line;
                    offer_release(x, pos);
                } else {
                    break;
                }
                ++pos;
            }
            x->chr = chr;
            if (pos >= size) break;
        }
        x->position = pos;
        ++x->chr;
        const unsigned char c = t[pos];
        int cls = ascii_class[c];
        if (cls == C_END) break;
        if (c == 0xa0) cls = class_of_a0(t, pos);
        if (cls == C_IGNORE) {
            // Skipped, but not inside a \u escape, which is four hexadecimal
            // digits and nothing else.
            if (x->state >= U1 && x->state <= U4) {
                err = -1;
                break;
            }
            continue;
        }
        if (c == '\n') {
            x->line_start = pos;
            x->chr = 1;
            if (pos == 0 || t[pos - 1] != '\r') ++x->line;
        } else if (c == '\r') {
            x->line_start = pos;
            x->chr = 1;
            ++x->line;
        }

        const int from = x->state;
        int next = state_transition_table[static_cast<std::size_t>(from)][static_cast<std::size_t>(cls)];
        bool after_number = false;
        if (is_number_state(from) && !is_number_state(next)) {
            atom n = number_atom(x, from == ZE || from == IN);
            if (!entry_append(top_entry(x), n)) {
                err = -1;
                break;
            }
            x->state = next;
            after_number = true;
        }
        if (next == ERR) {
            err = -1;
            break;
        }
        if (next >= 0) {
            if (next == OK && (from == T3 || from == F4 || from == N3)) {
                atom v{};
                if (from == T3) atom_setlong(&v, 1);
                else if (from == F4) atom_setlong(&v, 0);
                if (!entry_append(top_entry(x), v)) {
                    err = -1;
                    break;
                }
            }
            if ((next == ST || is_number_state(next)) && !collect(x, from, text + pos)) {
                err = -1;
                break;
            }
            x->state = next;
            continue;
        }
        if (!act(x, next)) {
            // The state in which the character was met, the code after a
            // number, or the failure an action set itself.
            if (x->state != STATE_TOO_DEEP && x->state != STATE_KEY_TOO_LONG && !after_number) x->state = from;
            err = -1;
            break;
        }
    }

    if (!err) {
        if (x->state == OK && top_kind(x) == KIND_DONE) {
            stack_entry *e = top_entry(x);
            if (e->count != 1) {
                object_post(&x->ob, "jsonreader_parse: done but e->s_argc != 1");
                err = -1;
            } else {
                *result = e->atoms[0];
                e->count = 0;  // the value is the caller's now
            }
        } else {
            // The text ended before its top-level value was complete.
            x->end_state = x->state;
            x->state = STATE_END_OF_TEXT;
            x->position = size;
            err = -1;
        }
    }

    x->error = err;
    x->release = nullptr;  // the hooks served this parse alone
    x->element = nullptr;
    x->failing_kind = top_kind(x);
    free_stack(x);  // frees what was built when the parse failed
    delete x->marks;
    x->marks = nullptr;
    if (x->token) sysmem_freeptr(x->token);
    x->token = nullptr;
    x->token_length = x->token_capacity = 0;
    return err;
}

long jsonreader_parse(t_jsonreader *x, const char *text, atom *result) {
    if (!x || !text || !result) return -1;
    return jsonreader_parse_len(x, text, static_cast<t_atom_long>(std::strlen(text)), result);
}

void jsonreader_statestring(t_jsonreader *x, char *buf, long size) {
    if (!x || !buf || size <= 0) return;
    const char *key = x->key ? x->key->name : "<unknown>";
    const t_atom_long kind = x->failing_kind;
    switch (x->state) {
        case GO: std::snprintf(buf, size, "parsing object, possible missing initial '{' character"); return;
        case OK:
            if (kind == KIND_DICTVALUE)
                std::snprintf(buf, size, "',' or '}' character expected after value for key '%s'", key);
            else if (kind == KIND_ARRAY)
                std::snprintf(buf, size, "',' or ']' character expected in array");
            else
                std::snprintf(buf, size, "',' or ']' or '}' character expected");
            return;
        case OB: std::snprintf(buf, size, "parsing object"); return;
        case KE: std::snprintf(buf, size, "key expected, possible extra comma or missing '}'"); return;
        case CO:
            std::snprintf(buf, size, kind == KIND_DICTVALUE || kind == KIND_KEY ? "':' character expected after key"
                                                                                : "':' character expected");
            return;
        case VA:
            if (kind == KIND_DICTVALUE)
                std::snprintf(buf, size, "value expected for key '%s'", key);
            else if (kind == KIND_ARRAY)
                std::snprintf(buf, size, "value expected in array, possible extra comma or missing ']'");
            else
                std::snprintf(buf, size, "value expected, possible extra comma");
            return;
        case AR: std::snprintf(buf, size, "parsing array"); return;
        case ST:
        case ES:
            std::snprintf(buf, size, kind == KIND_KEY ? "parsing key, possible missing quote"
                                                      : "parsing string, possible missing quote");
            return;
        case A_CLOSE_OBJECT: std::snprintf(buf, size, "'}' character unexpected"); return;
        case A_CLOSE_ARRAY: std::snprintf(buf, size, "']' character unexpected"); return;
        case ERR:
            if (kind == KIND_DICTVALUE)
                std::snprintf(buf, size, "syntax error in value for key '%s'", key);
            else
                std::snprintf(buf, size, "syntax error in %s", kind_name(kind));
            return;
        case STATE_TOO_DEEP:
            std::snprintf(buf, size, "nesting deeper than %d levels", JSON_MAX_DEPTH);
            return;
        case STATE_KEY_TOO_LONG:
            std::snprintf(buf, size, "key longer than %zu bytes", qor::kernel::symbol_text_max);
            return;
        case STATE_END_OF_TEXT: {
            const int s = x->end_state;
            const char *what = s == ST || s == ES || (s >= U1 && s <= U4) ? ", possible missing quote"
                               : kind == KIND_ARRAY                      ? ", possible missing ']'"
                               : kind == KIND_DICTIONARY || kind == KIND_KEY || kind == KIND_DICTVALUE
                                   ? ", possible missing '}'"
                                   : ", no value";
            std::snprintf(buf, size, "unexpected end of text%s", what);
            return;
        }
        default: break;
    }
    if (x->state >= U1 && x->state <= U4)
        std::snprintf(buf, size, "parsing unicode escape");
    else if (is_number_state(x->state))
        std::snprintf(buf, size, "parsing number");
    else if (x->state >= T1 && x->state <= F4)
        std::snprintf(buf, size, "parsing boolean");
    else if (x->state >= N1 && x->state <= N3)
        std::snprintf(buf, size, "parsing null");
    else
        std::snprintf(buf, size, "state=%d", x->state);
}

long jsonreader_errorstring(t_jsonreader *x, const char *text, char *buf) {
    if (!x || !buf) return -1;
    if (!x->error) {
        std::snprintf(buf, 256, "error: none");
        return 0;
    }
    char message[256];
    jsonreader_statestring(x, message, sizeof message);
    // Up to 64 characters before the failing one, and that one, with every
    // run of blanks as one space.
    char context[80];
    std::size_t n = 0;
    if (text) {
        const t_atom_long end = x->position < x->size ? x->position + 1 : x->size;
        const t_atom_long start = x->position >= 64 ? x->position - 64 : 0;
        // No further than the text's own end; nothing before the context is read.
        const std::size_t avail =
            static_cast<std::size_t>(start) + strnlen(text + start, static_cast<std::size_t>(end - start));
        bool blank = false;
        for (t_atom_long i = start; i < static_cast<t_atom_long>(avail) && n < sizeof context - 1; ++i) {
            const char c = text[i];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                if (!blank) context[n++] = ' ';
                blank = true;
            } else {
                context[n++] = c;
                blank = false;
            }
        }
    }
    context[n] = '\0';
    char whole[512];
    std::snprintf(whole, sizeof whole, "%s: line=%ld, char=%ld, text='...%s'", message, static_cast<long>(x->line),
                  static_cast<long>(x->chr), context);
    const std::size_t len = strnlen(whole, 255);
    std::memcpy(buf, whole, len);
    buf[len] = '\0';
    return 0;
}

const char *json_skipobject(const char *text) {
    if (!text || *text != '{') return nullptr;
    long braces = 0;
    for (const char *p = text; *p; ++p) {
        if (*p == '"') {
            const char *q = std::strchr(p + 1, '"');
            if (!q) return nullptr;
            p = q;
        } else if (*p == '{') {
            ++braces;
        } else if (*p == '}') {
            if (--braces == 0) return p + 1;
        }
    }
    return nullptr;
}

static _jsonreader_stack_entry *jsonreader_stack_entry_new(void) { return entry_new(nullptr, 0); }

void jsonreader_initclass(void) {
    symbol *nobox = gensym("nobox");
    if (!g_reader_class) {
        qorclass *c = class_new("jsonreader", as_method(jsonreader_new), as_method(jsonreader_free),
                                sizeof(t_jsonreader), nullptr, 0);
        if (!c) return;
        class_addmethod(c, as_method(jsonreader_parse), "parse", ARG_DIRECT, 0);
        class_addmethod(c, as_method(jsonreader_parse_len), "parse_len", ARG_DIRECT, 0);
        class_addmethod(c, as_method(jsonreader_errorstring), "errorstring", ARG_DIRECT, 0);
        class_register(nobox, c);
        g_reader_class = c;
    }
    if (!g_entry_class) {
        qorclass *c = class_new("jsonreader_stack_entry", as_method(jsonreader_stack_entry_new),
                                as_method(entry_free), sizeof(stack_entry), nullptr, 0);
        if (!c) return;
        class_register(nobox, c);
        g_entry_class = c;
    }
}

}  // extern "C"

void qor::formats::jsonreader_setrelease(t_jsonreader *x, json_release_fn fn, void *context) {
    if (!x) return;
    x->release = fn;
    x->release_context = context;
}

void qor::formats::jsonreader_setelementhook(t_jsonreader *x, json_element_fn fn, void *context) {
    if (!x) return;
    x->element = fn;
    x->element_context = context;
}

// --- Reading back what the writer wrote, without the text ----------------------------------------

namespace {

struct reread_names {
    symbol *dictionary, *atomarray, *string;
};

const reread_names &reread_syms() {
    static const reread_names n{gensym("dictionary"), gensym("atomarray"), gensym("string")};
    return n;
}

// Texts whose written form reads back byte for byte by the plain road: no
// control bytes (which the reader skips or unescapes) and nothing beyond
// ASCII (whose escapes and checks are the writer's and reader's own).
bool plain_ascii(const char *t, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c < 0x20 || c >= 0x80) return false;
    }
    return true;
}

// Whether a symbol's text is plain, remembered for the symbols seen last
// (keys above all, which recur in every box): a symbol's text never changes.
bool plain_symbol(const symbol *s) {
    static thread_local const symbol *known[256] = {};
    const symbol *&slot = known[(reinterpret_cast<std::uintptr_t>(s) >> 4) & 255];
    if (slot == s) return true;
    const char *t = s && s->name ? s->name : "";
    if (!plain_ascii(t, std::strlen(t))) return false;
    if (s) slot = s;
    return true;
}

t_dictionary *reread_dictionary(t_dictionary *d, bool make, symbol *const *lend = nullptr, int lend_depth = 0);

// What the reader makes of an atom the writer wrote: a long or a float as
// itself, ";" and "," as themselves, every text (a symbol's or a string
// object's) as a string object, dictionaries and arrays as new ones. False
// for what does not come back that way; with make false nothing is made.
bool reread_atom(const atom &a, bool make, atom &out) {
    const reread_names &n = reread_syms();
    switch (a.type) {
        case ATOM_LONG:
        case ATOM_SEMI:
        case ATOM_COMMA:
            out = a;
            return true;
        case ATOM_FLOAT:
            // The writer writes the shortest text that reads back to it.
            if (!std::isfinite(a.value.w_float)) return false;
            out = a;
            return true;
        case ATOM_SYM: {
            const char *t = a.value.w_sym && a.value.w_sym->name ? a.value.w_sym->name : "";
            if (!plain_symbol(a.value.w_sym)) return false;
            if (!make) return true;
            t_string *s = string_new(t);
            if (!s) return false;
            atom_setobj(&out, &s->ob);
            return true;
        }
        case ATOM_OBJ: break;
        default: return false;  // placeholders, nothing
    }
    object *o = a.value.w_obj;
    if (!o) return false;
    symbol *cls = object_classname(o);
    if (cls == n.string) {
        auto *s = reinterpret_cast<t_string *>(o);
        const char *t = s->text ? s->text : "";
        const std::size_t len = s->text ? static_cast<std::size_t>(s->length) : 0;
        if (std::strlen(t) != len || !plain_ascii(t, len)) return false;
        if (!make) return true;
        t_string *copy = string_new(t);
        if (!copy) return false;
        atom_setobj(&out, &copy->ob);
        return true;
    }
    if (cls == n.dictionary) {
        t_dictionary *copy = reread_dictionary(reinterpret_cast<t_dictionary *>(o), make);
        if (make && !copy) return false;
        if (!make) return copy != nullptr;
        atom_setobj(&out, copy);
        return true;
    }
    if (cls != n.atomarray) return false;
    auto *arr = reinterpret_cast<t_atomarray *>(o);
    if (arr->flags & ATOMARRAY_FLAG_USELOCK) return false;
    const auto count = static_cast<long>(arr->count);
    // Most arrays are short (a rectangle, an end of a cord): their atoms are
    // gathered in place.
    atom few[8];
    std::vector<atom> more;
    if (count > 8) more.resize(static_cast<std::size_t>(count));
    atom *atoms = count > 8 ? more.data() : few;
    for (long i = 0; i < count; ++i) {
        const atom &e = arr->atoms[i];
        // Objects an array does not own may be gone by the time it is read.
        const bool owned = e.type != ATOM_OBJ || (arr->flags & ATOMARRAY_FLAG_FREECHILDREN);
        if (!owned || !reread_atom(e, make, atoms[i])) {
            if (make)
                for (long j = 0; j < i; ++j)
                    if (atoms[j].type == ATOM_OBJ) object_free(atoms[j].value.w_obj);
            return false;
        }
    }
    if (!make) return true;
    t_atomarray *copy = atomarray_newflags(count, atoms, ATOMARRAY_FLAG_FREECHILDREN);
    if (!copy || (count && copy->count != count)) {
        if (copy) {
            atomarray_flags(copy, 0);
            object_free(copy);
        }
        for (long i = 0; i < count; ++i)
            if (atoms[i].type == ATOM_OBJ) object_free(atoms[i].value.w_obj);
        return false;
    }
    atom_setobj(&out, copy);
    return true;
}

struct reread_context {
    t_dictionary *to;  // null when only checking
    bool failed;
    // The keys leading to an array whose elements are lent, not made anew.
    symbol *const *lend = nullptr;
    int lend_depth = 0;
};

// The array at the end of the lent keys, as a new array holding d's own
// dictionaries, taken as they are; false (nothing made) unless every element
// is a dictionary the array owns.
bool lend_array(const atom &value, atom &out) {
    const reread_names &n = reread_syms();
    if (value.type != ATOM_OBJ || !value.value.w_obj || object_classname(value.value.w_obj) != n.atomarray)
        return false;
    auto *arr = reinterpret_cast<t_atomarray *>(value.value.w_obj);
    if ((arr->flags & ATOMARRAY_FLAG_USELOCK) || !(arr->flags & ATOMARRAY_FLAG_FREECHILDREN)) return false;
    for (t_atom_long i = 0; i < arr->count; ++i) {
        const atom &e = arr->atoms[i];
        if (e.type != ATOM_OBJ || !e.value.w_obj || object_classname(e.value.w_obj) != n.dictionary) return false;
    }
    t_atomarray *copy = atomarray_newflags(static_cast<long>(arr->count), arr->atoms, 0);
    if (!copy || copy->count != arr->count) {
        if (copy) object_free(copy);
        return false;
    }
    atom_setobj(&out, copy);
    return true;
}

void reread_entry(t_dictionary_entry *e, void *arg) {
    auto *c = static_cast<reread_context *>(arg);
    if (c->failed) return;
    // Raw blocks and other owners' objects are not the dictionary's to give.
    if (dictionary_entry_getflags(e) & (DICTIONARY_FLAG_MEMORY | DICTIONARY_FLAG_REFERENCE)) {
        c->failed = true;
        return;
    }
    symbol *key = dictionary_entry_getkey(e);
    atom value;
    dictionary_entry_getvalue(e, &value);
    atom copy{};
    bool made = false;
    if (c->to && c->lend_depth > 0 && key == c->lend[0]) {
        if (c->lend_depth == 1) {
            made = lend_array(value, copy);
        } else if (value.type == ATOM_OBJ && value.value.w_obj &&
                   object_classname(value.value.w_obj) == reread_syms().dictionary) {
            t_dictionary *inner = reread_dictionary(reinterpret_cast<t_dictionary *>(value.value.w_obj), true,
                                                    c->lend + 1, c->lend_depth - 1);
            if (!inner) {
                c->failed = true;
                return;
            }
            atom_setobj(&copy, inner);
            made = true;
        }
    }
    if (!made && (!plain_symbol(key) || !reread_atom(value, c->to != nullptr, copy))) {
        c->failed = true;
        return;
    }
    if (c->to && dictionary_appendatom(c->to, key ? key : gensym(""), &copy) != 0) {
        if (copy.type == ATOM_OBJ) object_free(copy.value.w_obj);
        c->failed = true;
    }
}

// The dictionary as read back (or, with make false, d itself when it would
// read back), or null.
t_dictionary *reread_dictionary(t_dictionary *d, bool make, symbol *const *lend, int lend_depth) {
    reread_context c{nullptr, false, lend, lend_depth};
    if (make) {
        c.to = dictionary_new_unlocked(0);
        if (!c.to) return nullptr;
        dictionary_setsilent(c.to, 1);
    }
    dictionary_walk(d, reread_entry, &c);
    if (c.failed) {
        if (c.to) object_free(c.to);
        return nullptr;
    }
    if (!make) return d;
    dictionary_setsilent(c.to, 0);
    return c.to;
}

bool settle_dictionary(t_dictionary *d);

bool settle_atom(const atom &a) {
    const reread_names &n = reread_syms();
    if (a.type != ATOM_OBJ || !a.value.w_obj) {
        atom unused;
        return reread_atom(a, false, unused);
    }
    symbol *cls = object_classname(a.value.w_obj);
    if (cls == n.dictionary) return settle_dictionary(reinterpret_cast<t_dictionary *>(a.value.w_obj));
    if (cls != n.atomarray) {
        atom unused;
        return reread_atom(a, false, unused);
    }
    auto *arr = reinterpret_cast<t_atomarray *>(a.value.w_obj);
    if (arr->flags & ATOMARRAY_FLAG_USELOCK) return false;
    for (t_atom_long i = 0; i < arr->count; ++i) {
        const atom &e = arr->atoms[i];
        if (e.type == ATOM_OBJ && !(arr->flags & ATOMARRAY_FLAG_FREECHILDREN)) return false;
        if (!settle_atom(e)) return false;
    }
    return true;
}

struct settle_context {
    std::vector<std::pair<symbol *, symbol *>> named;  // entries to hold their object's class name
    bool failed;
};

void settle_entry(t_dictionary_entry *e, void *arg) {
    auto *c = static_cast<settle_context *>(arg);
    if (c->failed) return;
    const auto flags = dictionary_entry_getflags(e);
    if (flags & DICTIONARY_FLAG_MEMORY) {
        c->failed = true;
        return;
    }
    atom value;
    dictionary_entry_getvalue(e, &value);
    const reread_names &n = reread_syms();
    if (value.type == ATOM_OBJ && value.value.w_obj) {
        symbol *cls = object_classname(value.value.w_obj);
        if (cls != n.dictionary && cls != n.atomarray && cls != n.string) {
            // Written as its class's name, which is what reads back.
            c->named.emplace_back(dictionary_entry_getkey(e), cls ? cls : gensym(""));
            return;
        }
        if (flags & DICTIONARY_FLAG_REFERENCE) {  // another owner's, which may go
            c->failed = true;
            return;
        }
    }
    symbol *key = dictionary_entry_getkey(e);
    const char *k = key && key->name ? key->name : "";
    if (!plain_ascii(k, std::strlen(k)) || !settle_atom(value)) c->failed = true;
}

bool settle_dictionary(t_dictionary *d) {
    settle_context c{{}, false};
    dictionary_walk(d, settle_entry, &c);
    if (c.failed) return false;
    for (const auto &[key, cls] : c.named) dictionary_appendsym(d, key, cls);
    return true;
}

}  // namespace

bool qor::formats::json_settle(t_dictionary *d) { return d && settle_dictionary(d); }

t_dictionary *qor::formats::json_reread(t_dictionary *d) { return d ? reread_dictionary(d, true) : nullptr; }

t_dictionary *qor::formats::json_reread_lending(t_dictionary *d, symbol *const *keys, int count) {
    return d ? reread_dictionary(d, true, keys, count) : nullptr;
}
