// Atoms as text and text as atoms.
//
// Two lexers read one atom at a time from a text: the current one, steered by
// flags, and the older one that legacy text patchers and clipboard text were
// written for. A process-wide switch picks the one the list readers use.
// The writer turns a list of atoms into text that the current lexer reads
// back as the same atoms.
#include "kernel/messaging/atom_text.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "kernel/foundation/atom_services.h"
#include "qor/qor_class.h"
#include "kernel/model/object_model.h"
#include "qor/qor_atomtext.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"

using namespace qor::kernel;

namespace {

constexpr long kTokenMax = QOR_TOKEN_MAX;
constexpr long kLongTokenStart = 32768;
constexpr std::size_t kDiagBuffer = 32768;
constexpr std::size_t kQuoteBuffer = 2048;
constexpr long kQuoteCopyMax = 2045;
constexpr long kMayquoteCopyMax = 32765;

// Non-zero: the list readers use the older lexer.
std::atomic<long> g_old_lexer{0};

inline bool is_line_break(unsigned char c) { return c == '\n' || c == '\r'; }
inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

symbol *sym_getvaluetext() {
    static symbol *s = gensym("getvaluetext");
    return s;
}

// A text buffer of the calling thread, made on its first use there.
template <std::size_t Size, int Tag>
char *thread_buffer() {
    thread_local std::unique_ptr<char[]> buf;
    if (!buf) {
        buf.reset(new (std::nothrow) char[Size]);
        if (buf) buf[0] = 0;
    }
    return buf.get();
}

// ---------------------------------------------------------------------------
// Number conversion of a token the number rule accepted.

void set_number(atom *out, number_kind kind, const char *tok, std::size_t n) {
    const char *end = tok + n;
    switch (kind) {
        case number_kind::integer: {
            long long v = 0;
            auto r = std::from_chars(tok, end, v);
            // Out of range saturates, as the C library's conversion does.
            if (r.ec == std::errc::result_out_of_range) v = tok[0] == '-' ? LLONG_MIN : LLONG_MAX;
            out->type = ATOM_LONG;
            out->value.w_long = v;
            return;
        }
        case number_kind::hex_integer: {
            unsigned long long v = 0;
            auto r = std::from_chars(tok + 2, end, v, 16);
            if (r.ec == std::errc::result_out_of_range) v = ULLONG_MAX;
            out->type = ATOM_LONG;
            out->value.w_long = static_cast<t_atom_long>(v);
            return;
        }
        case number_kind::real: {
            double v = 0.0;
            auto r = std::from_chars(tok, end, v);
            if (r.ec != std::errc() || r.ptr != end) {
                // Hexadecimal fractions, and values out of range, which the C
                // library turns into infinity or zero. A lone "-." reads nothing: 0.
                char *stop = nullptr;
                v = std::strtod(tok, &stop);
                if (stop == tok) v = 0.0;
            }
            out->type = ATOM_FLOAT;
            out->value.w_float = v;
            return;
        }
        case number_kind::none: break;
    }
}

// ---------------------------------------------------------------------------
// The token being collected: the caller's buffer, limited to 32,767
// characters, or in long-text mode a block that grows without limit.

struct token_collector {
    char *buf;          // the caller's buffer (QOR_TOKEN_BUFFER bytes)
    char *block = nullptr;  // long-text mode
    long cap;           // characters that fit
    long n = 0;

    token_collector(char *caller, bool longtext) : buf(caller), cap(kTokenMax) {
        if (longtext) {
            block = sysmem_newptr(kLongTokenStart);
            if (block) cap = kLongTokenStart - 1;
        }
    }
    ~token_collector() {
        if (block) sysmem_freeptr(block);
    }
    token_collector(const token_collector &) = delete;
    token_collector &operator=(const token_collector &) = delete;

    char *data() { return block ? block : buf; }

    // Room for one more character; a long-text block doubles when full.
    bool room() {
        if (n < cap) return true;
        if (!block) return false;
        long bigger = (cap + 1) * 2;
        char *grown = sysmem_resizeptr(block, static_cast<unsigned long>(bigger));
        if (!grown) return false;
        block = grown;
        cap = bigger - 1;
        return true;
    }
    void push(char c) { data()[n++] = c; }

    // Terminates the token; in long-text mode the caller's buffer gets its
    // first 32,767 characters.
    void finish() {
        data()[n] = 0;
        if (block) {
            long k = n < kTokenMax ? n : kTokenMax;
            std::memcpy(buf, block, static_cast<std::size_t>(k));
            buf[k] = 0;
        }
    }
};

// A symbol atom of the token, or in long-text mode an object atom holding a
// string object of the whole token. When no string object can be made the
// word is kept as a symbol rather than lost.
void set_word(atom *out, token_collector &tok, bool longtext) {
    if (longtext) {
        if (object *s = atom_string_new(tok.data())) {
            out->type = ATOM_OBJ;
            out->value.w_obj = s;
            return;
        }
    }
    out->type = ATOM_SYM;
    out->value.w_sym = gensym(tok.data());
}

// Argument placeholders: $D is type 12, $D followed by anything but 1 to 9
// is type 13 with the word after the dollar sign. True when the token was one.
bool set_placeholder(atom *out, const char *tok, long n) {
    if (n < 2 || !is_digit(static_cast<unsigned char>(tok[1]))) return false;
    if (n == 2) {
        out->type = ATOM_DOLLAR;
        out->value.w_long = tok[1] - '0';
        return true;
    }
    if (tok[2] >= '1' && tok[2] <= '9') return false;
    out->type = ATOM_DOLLSYM;
    out->value.w_sym = gensym(tok + 1);
    return true;
}

// Skips whitespace and reads a separator atom. Returns 1 or 0 when the call
// is done (separator read, or end of text), -1 when a token starts at *i.
int lex_start(const unsigned char *t, long *pos, long len, long &i, atom *out, bool comma_sep, bool semi_sep) {
    i = *pos < 0 ? 0 : *pos;
    while (i < len && is_text_space(t[i])) ++i;
    if (i >= len) {
        *pos = len;
        return 0;
    }
    if ((t[i] == ';' && semi_sep) || (t[i] == ',' && comma_sep)) {
        out->type = t[i] == ';' ? ATOM_SEMI : ATOM_COMMA;
        *pos = i + 1;
        return 1;
    }
    return -1;
}

short lex_current(char *buf, const char *text, long *pos, long len, atom *out, long flags,
                  unfinished_text *unfinished = nullptr) {
    if (!buf || !text || !pos || !out || *pos >= len) return 0;
    const auto *t = reinterpret_cast<const unsigned char *>(text);
    const bool comma_sep = !(flags & LEX_COMMA_IS_TEXT);
    const bool semi_sep = !(flags & LEX_SEMI_IS_TEXT);
    const bool keep_lines = flags & LEX_KEEP_LINEBREAKS;
    const bool longtext = flags & LEX_LONGTEXT;
    const bool keep_quotes = flags & LEX_KEEP_QUOTES;
    long i;
    if (int r = lex_start(t, pos, len, i, out, comma_sep, semi_sep); r >= 0) return static_cast<short>(r);

    const bool dollar = t[i] == '$';
    bool in_quotes = false, quoted = false, ended_by_line = false;
    token_collector tok(buf, longtext);
    while (i < len) {
        const unsigned char c = t[i];
        if (ended_by_line && !is_line_break(c)) break;
        if (keep_lines && is_line_break(c)) {
            if (!tok.room()) break;
            tok.push(static_cast<char>(c));
            ended_by_line = true;
            ++i;
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= len) {  // a backslash that ends the text escapes nothing
                if (unfinished) unfinished->lone_backslash = true;
                ++i;
                continue;
            }
            if (!tok.room()) break;
            tok.push(static_cast<char>(t[i + 1]));
            i += 2;
            continue;
        }
        if (c == '"') {
            if (keep_quotes) {
                if (!tok.room()) break;
                tok.push('"');
            }
            in_quotes = !in_quotes;
            if (!in_quotes) quoted = true;
            ++i;
            continue;
        }
        if (!in_quotes && (is_text_space(c) || (c == ';' && semi_sep) || (c == ',' && comma_sep))) break;
        if (!tok.room()) break;
        tok.push(static_cast<char>(c));
        ++i;
    }
    tok.finish();
    *pos = i;
    if (unfinished && in_quotes && i >= len) unfinished->open_quote = true;

    if (quoted) {
        set_word(out, tok, longtext);
        return 1;
    }
    if (tok.n == 0) return 0;
    const char *s = tok.data();
    if (dollar && set_placeholder(out, s, tok.n)) return 1;
    if (number_kind k = classify_number(s, static_cast<std::size_t>(tok.n)); k != number_kind::none) {
        set_number(out, k, s, static_cast<std::size_t>(tok.n));
        return 1;
    }
    set_word(out, tok, longtext);
    return 1;
}

short lex_old(char *buf, const char *text, long *pos, long len, atom *out) {
    if (!buf || !text || !pos || !out || *pos >= len) return 0;
    const auto *t = reinterpret_cast<const unsigned char *>(text);
    long i;
    if (int r = lex_start(t, pos, len, i, out, true, true); r >= 0) return static_cast<short>(r);

    const bool dollar = t[i] == '$';
    long n = 0;
    bool in_quotes = false;
    long part_start = 0;       // where the open quoted part begins in the token
    long quote_at = -1;        // where its opening quote stood in the text
    bool part_has_space = false;
    bool kept_quotes = false;  // an earlier quoted part kept its quotes
    bool cut = false;          // ended at a separator or at the length limit
    while (i < len) {
        const unsigned char c = t[i];
        if (c == ';' || c == ',') {  // separators even inside quotes
            cut = true;
            break;
        }
        if (c == '\\') {
            if (i + 1 >= len) {
                ++i;
                continue;
            }
            if (n >= kTokenMax) {
                cut = true;
                break;
            }
            if (in_quotes && is_text_space(t[i + 1])) part_has_space = true;
            buf[n++] = static_cast<char>(t[i + 1]);
            i += 2;
            continue;
        }
        if (c == '"') {
            if (!in_quotes) {
                in_quotes = true;
                part_start = n;
                quote_at = i;
                part_has_space = false;
            } else {
                in_quotes = false;
                // A part with whitespace keeps its quotes, when they fit.
                if (part_has_space && n + 2 <= kTokenMax) {
                    std::memmove(buf + part_start + 1, buf + part_start, static_cast<std::size_t>(n - part_start));
                    buf[part_start] = '"';
                    n += 1;
                    buf[n++] = '"';
                    kept_quotes = true;
                }
            }
            ++i;
            continue;
        }
        if (!in_quotes && is_text_space(c)) break;
        if (n >= kTokenMax) {
            cut = true;
            break;
        }
        if (in_quotes && is_text_space(c)) part_has_space = true;
        buf[n++] = static_cast<char>(c);
        ++i;
    }
    // Cut right after an opening quote: the empty part stands as a blank.
    if (cut && in_quotes && quote_at == i - 1 && !kept_quotes && n < kTokenMax) buf[n++] = ' ';
    buf[n] = 0;
    *pos = i;

    if (n == 0) return 0;
    if (dollar && set_placeholder(out, buf, n)) return 1;
    if (number_kind k = classify_number(buf, static_cast<std::size_t>(n)); k != number_kind::none) {
        set_number(out, k, buf, static_cast<std::size_t>(n));
        return 1;
    }
    out->type = ATOM_SYM;
    out->value.w_sym = gensym(buf);
    return 1;
}

inline short lex_selected(char *buf, const char *text, long *pos, long len, atom *out, long flags) {
    if (g_old_lexer.load(std::memory_order_relaxed)) return lex_old(buf, text, pos, len, out);
    return lex_current(buf, text, pos, len, out, flags);
}

// Reads the whole C text with the selected lexer (flags 0), at most cap atoms.
long read_text(const char *text, atom *av, long cap) {
    if (!text || !av || cap <= 0) return 0;
    const long len = static_cast<long>(std::strlen(text));
    char token[QOR_TOKEN_BUFFER];
    long pos = 0, n = 0;
    while (n < cap && lex_selected(token, text, &pos, len, av + n, 0)) ++n;
    return n;
}

// ---------------------------------------------------------------------------
// The writer.

// The texts the writer quotes by default: the empty text, and texts with
// whitespace, which would otherwise read back as no atom or several.
bool needs_quotes(const char *s, std::size_t n) {
    if (n == 0) return true;
    for (std::size_t i = 0; i < n; ++i)
        if (is_text_space(static_cast<unsigned char>(s[i]))) return true;
    return false;
}

// Texts that would read back as a number: those the C library reads as one,
// and those the lexer's number rule accepts.
bool reads_as_number(const char *s) {
    // Whatever the C library reads as a number starts, after whitespace, with
    // a sign, a digit, a point or the i or n of inf and nan (or is empty).
    const char *p = s;
    while (is_text_space(static_cast<unsigned char>(*p))) ++p;
    if (*p && !std::strchr("+-.0123456789iInN", *p)) return false;
    return text_is_numeric(s) || classify_number(s, std::strlen(s)) != number_kind::none;
}

// Unquoted, commas and semicolons are escaped unless the reader takes them as
// text (lexer flags 1 and 2 in as_text), and dollar signs unless
// every_dollar is false (the caller then escapes what needs it).
void append_escaped(std::string &out, const char *s, std::size_t n, bool quoted, bool escape_space, long as_text = 0,
                    bool every_dollar = true) {
    const char *run = s;
    const char *end = s + n;
    for (const char *p = s; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        bool special = c == '"' || c == '\\';
        if (!quoted)
            special = special || (c == ',' && !(as_text & LEX_COMMA_IS_TEXT)) ||
                      (c == ';' && !(as_text & LEX_SEMI_IS_TEXT)) || (c == '$' && every_dollar) ||
                      (escape_space && is_text_space(c));
        if (!special) continue;
        out.append(run, static_cast<std::size_t>(p - run));
        out.push_back('\\');
        run = p;
    }
    out.append(run, static_cast<std::size_t>(end - run));
}

// The buffer form (buffer_form) escapes a dollar sign only where the reader
// would take the word for an argument placeholder: a word that begins with
// a dollar sign and a digit. Elsewhere a dollar sign is an ordinary
// character ("$i1" of an expression stays as it was typed).
void write_symbol(std::string &out, const symbol *sym, bool dollsym, long flags, long as_text = 0,
                  bool buffer_form = false) {
    const char *s = sym->name;
    const std::size_t n = std::strlen(s);
    // In line mode the line breaks that end the text end its line: they are
    // written bare after the word, neither quoted nor escaped, and read back
    // as part of it when line breaks are kept.
    std::size_t word = n;
    if (flags & ATOMTEXT_LINEMODE)
        while (word > 0 && is_line_break(static_cast<unsigned char>(s[word - 1]))) --word;
    const bool only_breaks = word == 0 && n > 0;

    const bool plain = (flags & ATOMTEXT_NOQUOTES) && !(flags & ATOMTEXT_QUOTEALL);
    bool quote;
    if (flags & ATOMTEXT_QUOTEALL)
        quote = true;
    else if (flags & ATOMTEXT_NOQUOTES)
        quote = false;
    else
        quote = !only_breaks && needs_quotes(s, word);
    const bool numeric = (flags & ATOMTEXT_QUOTENUMERIC) && reads_as_number(s);
    if (numeric) quote = true;
    const bool escape = !(flags & ATOMTEXT_NOESCAPE) && (!plain || numeric);

    if (dollsym) {
        // Quotes would make the placeholder read back as a plain symbol, so
        // a placeholder word is never quoted; its whitespace is escaped.
        out.push_back('$');
        if (escape)
            append_escaped(out, s, word, false, true, as_text, !buffer_form);
        else
            out.append(s, word);
    } else {
        if (quote) out.push_back('"');
        if ((flags & ATOMTEXT_NOESCAPE) && (flags & ATOMTEXT_QUOTENUMERIC) && !plain && word >= 2 && s[0] == '"' &&
            s[word - 1] == '"') {
            // Both quotes of the text come out behind a backslash.
            out.push_back('\\');
            out.append(s, word - 1);
            out.append("\\\"");
        } else if (escape) {
            if (buffer_form && !quote && word >= 2 && s[0] == '$' && is_digit(static_cast<unsigned char>(s[1])))
                out.push_back('\\');
            append_escaped(out, s, word, quote, false, as_text, !buffer_form);
        } else {
            out.append(s, word);
        }
        if (quote) out.push_back('"');
    }
    out.append(s + word, n - word);
}

void write_float(std::string &out, double v, long precision, bool keep_zeros) {
    char text[1200];
    const bool exponent = v > 1e15;
    const int p = static_cast<int>(precision);
    auto r = std::to_chars(text, text + sizeof text, v, exponent ? std::chars_format::scientific : std::chars_format::fixed, p);
    std::size_t n;
    if (r.ec == std::errc()) {
        n = static_cast<std::size_t>(r.ptr - text);
    } else {
        int k = std::snprintf(text, sizeof text, exponent ? "%.*e" : "%.*f", p, v);
        n = k < 0 ? 0 : (static_cast<std::size_t>(k) < sizeof text ? static_cast<std::size_t>(k) : sizeof text - 1);
    }
    if (!exponent && !keep_zeros) {
        if (const void *point = std::memchr(text, '.', n)) {
            const std::size_t at = static_cast<std::size_t>(static_cast<const char *>(point) - text);
            while (n > at + 1 && text[n - 1] == '0') --n;
        }
    }
    out.append(text, n);
}

void write_long(std::string &out, t_atom_long v) {
    char text[24];
    auto r = std::to_chars(text, text + sizeof text, static_cast<long long>(v));
    out.append(text, static_cast<std::size_t>(r.ptr - text));
}

// An object's text: its answer to "getvaluetext", else its class name.
void write_object(std::string &out, object *o) {
    if (!is_object(o)) {
        out.append("<nogood_object>");
        return;
    }
    long size = 0;
    char *text = nullptr;
    object_method(o, sym_getvaluetext(), &size, &text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (size && text) {
        out.append(text);
        sysmem_freeptr(text);
        return;
    }
    if (text) sysmem_freeptr(text);
    if (qorclass *c = class_of_valid(o); c && c->name) out.append(c->name->name);
}

bool is_line_end_symbol(const atom &a) {
    if (a.type != ATOM_SYM || !a.value.w_sym) return false;
    const char *s = a.value.w_sym->name;
    const std::size_t n = std::strlen(s);
    return n && is_line_break(static_cast<unsigned char>(s[n - 1]));
}

bool is_line_break_symbol(const atom &a) {
    if (a.type != ATOM_SYM || !a.value.w_sym) return false;
    const char *s = a.value.w_sym->name;
    return is_line_break(static_cast<unsigned char>(s[0])) && s[1] == 0;
}

long deliver(const std::string &text, long *textsize, char **out) {
    if (*textsize && *out) {
        if (*textsize < 0) return QOR_ERR_GENERIC;
        const std::size_t room = static_cast<std::size_t>(*textsize) - 1;
        const std::size_t n = text.size() < room ? text.size() : room;
        std::memcpy(*out, text.data(), n);
        (*out)[n] = 0;
        return QOR_ERR_NONE;
    }
    char *block = sysmem_newptr(static_cast<long>(text.size() + 1));
    if (block) {
        std::memcpy(block, text.data(), text.size());
        block[text.size()] = 0;
        *textsize = static_cast<long>(text.size() + 1);
    }
    *out = block;
    return QOR_ERR_NONE;
}

long gettext_imp(long ac, const atom *av, long *textsize, char **text, long flags, long precision) {
    if (!textsize || !text || ac < 0) return QOR_ERR_GENERIC;
    if (ac == 0) {
        if (*textsize && *text) return deliver(std::string(), textsize, text);
        *textsize = 0;
        *text = sysmem_newptr(1);
        if (*text) **text = 0;
        return QOR_ERR_NONE;
    }
    if (!av) return QOR_ERR_GENERIC;
    if (precision > 256) precision = 256;
    if (precision < 0) precision = (flags & ATOMTEXT_PRECISION12) ? 12 : (flags & ATOMTEXT_PRECISION2) ? 2 : 6;
    const char *separator = (flags & ATOMTEXT_COMMASEP) ? ", " : " ";
    try {
        std::string out;
        constexpr long kInitialCap = 1L << 20;
        out.reserve(static_cast<std::size_t>(ac < (kInitialCap - 64) / 64 ? 64 * ac + 64 : kInitialCap));
        for (long i = 0; i < ac; ++i) {
            const atom &a = av[i];
            switch (a.type) {
                case ATOM_LONG: write_long(out, a.value.w_long); break;
                case ATOM_FLOAT: write_float(out, a.value.w_float, precision, flags & ATOMTEXT_KEEPZEROS); break;
                case ATOM_SYM:
                case ATOM_DOLLSYM:
                    if (a.value.w_sym)
                        write_symbol(out, a.value.w_sym, a.type == ATOM_DOLLSYM, flags);
                    else
                        out.append("<unknown>");
                    break;
                case ATOM_OBJ: write_object(out, a.value.w_obj); break;
                case ATOM_SEMI: out.push_back(';'); break;
                case ATOM_COMMA: out.push_back(','); break;
                case ATOM_DOLLAR:
                    out.push_back('$');
                    write_long(out, a.value.w_long);
                    break;
                default: out.append("<unknown>"); break;
            }
            if (i + 1 == ac) break;
            const atom &next = av[i + 1];
            if (next.type == ATOM_COMMA) continue;
            if ((flags & ATOMTEXT_LINEMODE) && (is_line_end_symbol(a) || is_line_break_symbol(next))) continue;
            out.append(separator);
        }
        return deliver(out, textsize, text);
    } catch (const std::bad_alloc &) {
        return QOR_ERR_GENERIC;
    }
}

// ---------------------------------------------------------------------------
// Diagnostic texts.

// The class name of an object atom's object for the diagnostic texts; the
// empty name (after the bad-object message) for a pointer without the magic.
const char *object_name(object *o) {
    if (!is_object(o)) {
        post_bad_object(o);
        return "";
    }
    qorclass *c = class_of_valid(o);
    return c && c->name ? c->name->name : "";
}

// A text sink bounded by the caller's buffer.
struct bounded_text {
    char *dst;
    std::size_t size;  // bytes of dst
    std::size_t n;     // current length
    void append(const char *s, std::size_t k) {
        if (n + 1 >= size) return;
        std::size_t room = size - 1 - n;
        if (k > room) k = room;
        std::memcpy(dst + n, s, k);
        n += k;
        dst[n] = 0;
    }
    void append(const char *s) { append(s, std::strlen(s)); }
};

void append_plain(bounded_text &out, const atom *a) {
    char num[400];
    int k = -1;
    switch (a->type) {
        case ATOM_LONG: k = std::snprintf(num, sizeof num, "%ld", static_cast<long>(a->value.w_long)); break;
        case ATOM_FLOAT: k = std::snprintf(num, sizeof num, "%f", a->value.w_float); break;
        case ATOM_SYM: out.append(a->value.w_sym ? a->value.w_sym->name : ""); break;
        case ATOM_OBJ: out.append(a->value.w_obj ? object_name(a->value.w_obj) : ""); break;
        case ATOM_DOLLAR: k = std::snprintf(num, sizeof num, "$%ld", static_cast<long>(a->value.w_long)); break;
        case ATOM_DOLLSYM:
            out.append("$");
            out.append(a->value.w_sym ? a->value.w_sym->name : "");
            break;
        default: return;  // no text, not even the blank
    }
    if (k > 0) out.append(num, static_cast<std::size_t>(k) < sizeof num ? static_cast<std::size_t>(k) : sizeof num - 1);
    out.append(" ", 1);
}

}  // namespace

namespace qor::kernel {

void append_buffer_symbol(std::string &out, const symbol *s, bool dollsym, long as_text) {
    static const symbol empty{"", nullptr};
    write_symbol(out, s && s->name ? s : &empty, dollsym, ATOMTEXT_QUOTENUMERIC, as_text, true);
}

number_kind classify_number(const char *s, std::size_t n) {
    std::size_t i = 0;
    if (n && s[0] == '-') i = 1;
    if (i >= n) return number_kind::none;
    bool hex = false;
    if (i == 0 && n >= 2 && s[0] == '0' && s[1] == 'x') {
        hex = true;
        i = 2;
    }
    std::size_t digits = 0, points = 0;
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (is_digit(c) || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))) {
            ++digits;
        } else if (c == '.') {
            if (++points > 1) return number_kind::none;
        } else {
            return number_kind::none;
        }
    }
    if (hex && digits == 0) return number_kind::none;
    if (points == 0) return hex ? number_kind::hex_integer : number_kind::integer;
    if (n == 1) return number_kind::none;  // a lone point
    return number_kind::real;
}

unfinished_text text_unfinished(const char *text, long len, long flags) {
    unfinished_text found;
    if (!text || len <= 0 || g_old_lexer.load(std::memory_order_relaxed)) return found;
    // Only a text with a double quote, or one that ends with a backslash,
    // can be unfinished: the others are not read again.
    if (!std::memchr(text, '"', static_cast<std::size_t>(len)) && text[len - 1] != '\\') return found;
    std::unique_ptr<char[]> token(new (std::nothrow) char[QOR_TOKEN_BUFFER]);
    if (!token) return found;
    // Long-text mode would make string objects; its words end at the same
    // characters.
    flags &= ~LEX_LONGTEXT;
    long pos = 0;
    atom a;
    while (lex_current(token.get(), text, &pos, len, &a, flags, &found)) {
    }
    return found;
}

}  // namespace qor::kernel

extern "C" {

// ---------------------------------------------------------------------------
// Lexers and list readers.

short readatom_new_flags(char *buf, char **text, long *pos, long len, atom *out, long flags) {
    return text ? lex_current(buf, *text, pos, len, out, flags) : 0;
}

short readatom_old(char *buf, char **text, long *pos, long len, atom *out) {
    return text ? lex_old(buf, *text, pos, len, out) : 0;
}

short readatom_flags(char *buf, char **text, long *pos, long len, atom *out, long flags) {
    return text ? lex_selected(buf, *text, pos, len, out, flags) : 0;
}

short readatom(char *buf, char **text, long *pos, long len, atom *out) {
    return readatom_flags(buf, text, pos, len, out, 0);
}

long cmdlex_setoldreadatom(long on) { return g_old_lexer.exchange(on, std::memory_order_relaxed); }

void text_toatoms(char *text, short *ac, atom *av) {
    if (!ac) return;
    *ac = 0;
    if (!text || !av) return;
    // The count is 16 bits: stop where it can still tell how many were read.
    *ac = static_cast<short>(read_text(text, av, SHRT_MAX));
}

void text_toatoms_bounded(const char *text, long *ac, atom *av) {
    if (!ac) return;
    *ac = read_text(text, av, *ac);
}

long text_toatomcount(char *text) {
    if (!text) return 0;
    const long len = static_cast<long>(std::strlen(text));
    char token[QOR_TOKEN_BUFFER];
    long pos = 0, n = 0;
    atom a;
    while (lex_selected(token, text, &pos, len, &a, 0)) ++n;
    return n;
}

// ---------------------------------------------------------------------------
// Writers.

long atom_gettext(long ac, atom *av, long *textsize, char **text, long flags) {
    return gettext_imp(ac, av, textsize, text, flags, -1);
}

long atom_gettext_precision(long ac, atom *av, long *textsize, char **text, long flags, long precision) {
    return gettext_imp(ac, av, textsize, text, flags, precision);
}

const char *atom_string(const atom *a) {
    char *buf = thread_buffer<kDiagBuffer, 0>();
    if (!buf) return "?";
    if (!a) return "(end)";
    switch (a->type) {
        case ATOM_NONE: return "(end)";
        case ATOM_LONG: snprintf_zero(buf, kDiagBuffer, "%ld", static_cast<long>(a->value.w_long)); return buf;
        case ATOM_FLOAT: snprintf_zero(buf, kDiagBuffer, "%.2f", a->value.w_float); return buf;
        case ATOM_SYM: snprintf_zero(buf, kDiagBuffer, "%s", a->value.w_sym ? a->value.w_sym->name : "?"); return buf;
        case ATOM_OBJ:
            snprintf_zero(buf, kDiagBuffer, "%s", a->value.w_obj ? object_name(a->value.w_obj) : "NULL");
            return buf;
        case ATOM_SEMI: return ";";
        case ATOM_COMMA: return ",";
        case ATOM_DOLLAR: snprintf_zero(buf, kDiagBuffer, "$%ld", static_cast<long>(a->value.w_long)); return buf;
        case ATOM_DOLLSYM:
            snprintf_zero(buf, kDiagBuffer, "$%s", a->value.w_sym ? a->value.w_sym->name : "");
            return buf;
        default: return "?";
    }
}

const char *attostr(int type, const void *value) {
    char *buf = thread_buffer<kDiagBuffer, 1>();
    if (!buf) return "?";
    atom a{};
    a.type = static_cast<short>(type);
    if (value) std::memcpy(&a.value, value, sizeof a.value);
    switch (type) {
        case ATOM_NONE: return "(end)";
        case ATOM_LONG: snprintf_zero(buf, kDiagBuffer, "%lld", static_cast<long long>(a.value.w_long)); return buf;
        case ATOM_SYM: snprintf_zero(buf, kDiagBuffer, "%s", a.value.w_sym ? a.value.w_sym->name : "?"); return buf;
        case ATOM_OBJ:
            snprintf_zero(buf, kDiagBuffer, "%s", a.value.w_obj ? object_name(a.value.w_obj) : "");
            return buf;
        case ATOM_SEMI: return ";";
        case ATOM_COMMA: return ",";
        case ATOM_DOLLAR:
            snprintf_zero(buf, kDiagBuffer, "$%lld", static_cast<long long>(a.value.w_long));
            return buf;
        case ATOM_DOLLSYM:
            snprintf_zero(buf, kDiagBuffer, "$%s", a.value.w_sym ? a.value.w_sym->name : "");
            return buf;
        default: return "?";  // floats included
    }
}

void appendatom(const atom *a, char *dst) { appendatom_bounded(a, dst, SIZE_MAX); }

void appendatom_bounded(const atom *a, char *dst, size_t size) {
    if (!a || !dst || !size) return;
    bounded_text out{dst, size, strnlen(dst, size)};
    if (out.n >= size) {  // not terminated within the buffer: make it so
        dst[size - 1] = 0;
        return;
    }
    append_plain(out, a);
}

long atoms_totext_bounded(char *dst, size_t size, long ac, const atom *av) {
    if (!dst || !size) return 0;
    dst[0] = 0;
    bounded_text out{dst, size, 0};
    for (long i = 0; av && i < ac; ++i) append_plain(out, av + i);
    if (out.n && dst[out.n - 1] == ' ') dst[--out.n] = 0;
    return static_cast<long>(out.n);
}

long atoms_totext(char *dst, short ac, const atom *av) {
    if (!dst) return 0;
    dst[0] = 0;
    bounded_text out{dst, SIZE_MAX, 0};
    for (long i = 0; av && i < ac; ++i) append_plain(out, av + i);
    const long before = static_cast<long>(out.n);
    if (out.n && dst[out.n - 1] == ' ') dst[out.n - 1] = 0;
    return before;
}

// ---------------------------------------------------------------------------
// Quoting.

char *quotestring(char *s) {
    char *buf = thread_buffer<kQuoteBuffer, 2>();
    if (!s || !*s || s == buf || !buf) return s;
    const std::size_t n = std::strlen(s);
    if (n >= 2 && s[0] == '"' && s[n - 1] == '"') return s;
    const std::size_t scan = n < static_cast<std::size_t>(kQuoteCopyMax) ? n : static_cast<std::size_t>(kQuoteCopyMax);
    bool space = false;
    for (std::size_t i = 0; i < scan && !space; ++i) space = is_text_space(static_cast<unsigned char>(s[i]));
    if (!space) return s;
    buf[0] = '"';
    std::memcpy(buf + 1, s, scan);
    buf[scan + 1] = '"';
    buf[scan + 2] = 0;
    return buf;
}

void quotestring_copy(const char *src, char *dst, char force, char escape_quoted) {
    if (!src || !dst) return;
    const std::size_t n = std::strlen(src);
    const char *before = "", *after = "";
    std::size_t body = n;
    if (escape_quoted && n >= 2 && src[0] == '"' && src[n - 1] == '"') {
        before = "\\";
        after = "\\\"";
        body = n - 1;
    } else {
        bool space = false;
        for (std::size_t i = 0; i < n && !space; ++i) space = is_text_space(static_cast<unsigned char>(src[i]));
        if (space && force) {
            before = "\"\\\"";
            after = "\\\"\"";
        } else if (space || force) {
            before = after = "\"";
        }
    }
    const std::size_t lead = std::strlen(before);
    std::memmove(dst + lead, src, body);
    std::memcpy(dst, before, lead);
    std::strcpy(dst + lead + body, after);
}

char *unquote_string(char *s) {
    if (!s || !*s) return s;
    const std::size_t n = std::strlen(s);
    if ((s[0] == '"' && s[n - 1] == '"') || (s[0] == '\'' && s[n - 1] == '\'')) {
        s[n - 1] = 0;
        return s + 1;
    }
    return s;
}

const char *mayquote(const char *s) {
    if (!s) return s;
    const std::size_t n = std::strlen(s);
    if (n >= 1 && s[0] == '"' && s[n - 1] == '"') return s;
    if (!std::memchr(s, ' ', n)) return s;
    char *buf = thread_buffer<kDiagBuffer, 3>();
    if (!buf) return s;
    const std::size_t k = n < static_cast<std::size_t>(kMayquoteCopyMax) ? n : static_cast<std::size_t>(kMayquoteCopyMax);
    buf[0] = '"';
    std::memcpy(buf + 1, s, k);
    buf[k + 1] = '"';
    buf[k + 2] = 0;
    return buf;
}

symbol *symbol_stripquotes(symbol *s) {
    if (!s || !s->name) return s;
    const char *t = s->name;
    const std::size_t n = std::strlen(t);
    if (!(n >= 1 && t[0] == '"' && t[n - 1] == '"')) return s;
    if (n == 1) return gensym("");
    char *copy = sysmem_newptr(static_cast<long>(n - 1));
    if (!copy) return s;
    std::memcpy(copy, t + 1, n - 2);
    copy[n - 2] = 0;
    symbol *r = gensym(copy);
    sysmem_freeptr(copy);
    return r;
}

long text_is_numeric(const char *s) {
    if (!s) return 0;
    char *end = nullptr;
    const int saved = errno;
    std::strtol(s, &end, 10);
    if (end && !*end) {
        errno = saved;
        return 1;
    }
    std::strtod(s, &end);
    errno = saved;
    return end && !*end ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Message-buffer helpers.

void eatzeros(char *text, long whole) {
    if (!text) return;
    char *point = std::strrchr(text, '.');
    if (!point) return;
    std::size_t n = std::strlen(text);
    const std::size_t at = static_cast<std::size_t>(point - text);
    while (n > at + 1 && text[n - 1] == '0') text[--n] = 0;
    const std::size_t decimals = n - at - 1;
    if ((whole >= -1 && whole <= 1) || decimals < 5) return;
    const char f0 = point[1], f1 = point[2], f2 = point[3], f3 = point[4];
    auto keep = [&](std::size_t k) { point[1 + k] = 0; };
    if (f1 == '9' && f2 == '9') {
        if (f0 != '9') {
            point[1] = static_cast<char>(f0 + 1);
            keep(1);
        } else {
            // The whole part moves one away from zero. The new text is never
            // longer than the old one, which had five decimals or more.
            const long long w = whole > 0 ? (whole == LONG_MAX ? whole : whole + 1) : (whole == LONG_MIN ? whole : whole - 1);
            std::snprintf(text, n + 1, "%lld.", w);
        }
    } else if (f1 != '9' && f2 == '9' && (f3 == '8' || f3 == '9')) {
        point[2] = static_cast<char>(f1 + 1);
        keep(2);
    } else if (f2 == '0' && f3 == '0') {
        keep(f1 != '0' ? 2 : f0 != '0' ? 1 : 0);
    } else if (f2 == '0' && f3 != '0' && f1 == '0') {
        keep(f0 != '0' ? 1 : 0);
    }
}

short slash_flags(char *dst, const char *src, long flags) {
    if (!dst) return 0;
    dst[0] = 0;
    if (!src) return 0;
    auto special = [flags](char c) {
        return c == '"' || c == '\\' || (c == ',' && !(flags & LEX_COMMA_IS_TEXT)) ||
               (c == ';' && !(flags & LEX_SEMI_IS_TEXT));
    };
    const bool placeholder = src[0] == '$' && src[1] >= '1' && src[1] <= '9';
    bool any = placeholder;
    for (const char *p = src; *p && !any; ++p) any = special(*p);
    if (!any) return 0;
    // The whole text is escaped, a leading placeholder's dollar sign included,
    // and cut at 32,767 characters.
    std::size_t n = 0;
    if (placeholder) dst[n++] = '\\';
    for (const char *p = src; *p; ++p) {
        const std::size_t need = special(*p) ? 2 : 1;
        if (n + need > static_cast<std::size_t>(kTokenMax)) break;
        if (need == 2) dst[n++] = '\\';
        dst[n++] = *p;
    }
    dst[n] = 0;
    return 1;
}

void requote(char *text) {
    if (!text) return;
    const std::size_t n = std::strlen(text);
    bool quote = std::memchr(text, ' ', n) != nullptr;
    if (!quote) {
        std::size_t i = text[0] == '-' ? 1 : 0, digits = 0, points = 0;
        bool ok = true;
        for (; i < n && ok; ++i) {
            if (is_digit(static_cast<unsigned char>(text[i])))
                ++digits;
            else if (text[i] == '.' && points == 0)
                ++points;
            else
                ok = false;
        }
        quote = ok && digits > 0;
    }
    if (!quote) return;
    // At most 32,766 characters (the opening quote included) come before the
    // closing quote, so the result fits the 32,768-byte buffer.
    // The rewritten text is never longer than the text plus its two quotes,
    // so it is built from the end of a copy shifted one place right.
    constexpr std::size_t kBody = kTokenMax - 1;
    const std::size_t keep = n < kBody ? n : kBody;
    std::memmove(text + 1, text, keep);
    const char *in = text + 1;
    std::size_t o = 0;
    text[o++] = '"';
    for (std::size_t i = 0; i < keep && o < kBody; ++i) {
        if (in[i] != '\\') {
            text[o++] = in[i];
            continue;
        }
        if (i + 1 >= keep) break;  // a trailing backslash is dropped
        const char next = in[i + 1];
        if (next == '\\' || next == '"') {
            if (o + 2 > kBody) break;
            text[o++] = '\\';
        }
        text[o++] = next;
        ++i;
    }
    text[o++] = '"';
    text[o] = 0;
}

// ---------------------------------------------------------------------------
// Bounded C strings.

int vsnprintf_zero(char *buf, size_t size, const char *fmt, va_list args) {
    if (!fmt) {
        if (buf && size) buf[0] = 0;
        return 0;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int r = std::vsnprintf(buf, size, fmt, args);
#pragma GCC diagnostic pop
    if (buf && size && (r < 0 || static_cast<size_t>(r) == size)) buf[size - 1] = 0;
    return r;
}

int snprintf_zero(char *buf, size_t size, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int r = vsnprintf_zero(buf, size, fmt, args);
    va_end(args);
    return r;
}

char *strncpy_zero(char *dst, const char *src, long size) {
    if (!dst || !src || size <= 0) return nullptr;
    const std::size_t n = strnlen(src, static_cast<std::size_t>(size - 1));
    std::memcpy(dst, src, n);
    dst[n] = 0;
    return dst;
}

char *strncat_zero(char *dst, const char *src, long size) {
    if (!dst || size < 1) return nullptr;
    const std::size_t len = strnlen(dst, static_cast<std::size_t>(size));
    if (len + 1 >= static_cast<std::size_t>(size)) return nullptr;
    if (!src) return dst;
    const std::size_t room = static_cast<std::size_t>(size) - len - 1;
    const std::size_t n = strnlen(src, room);
    std::memcpy(dst + len, src, n);
    dst[len + n] = 0;
    return dst;
}

}  // extern "C"
