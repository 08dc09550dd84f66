// The JSON writer: dictionaries, atom arrays and atoms as JSON text in a
// growing text handle. The layout is fixed byte for byte: documents are
// compared and diffed as text, so the same dictionary always gives the same
// bytes.
//
// Saving a patcher writes megabytes, so the writer works on a raw cursor into
// a block its thread keeps: every piece checks the room it needs once, the
// block doubles when it lacks it, and the bytes are stored directly; the text
// is copied into the output handle once, at the end of the call.
// Indentation is copied from a prepared run of blanks, numbers are formatted
// straight into the block, and the quoted forms of symbols (keys above all)
// are remembered per thread, since symbols never change or go away.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "formats/dictionary.h"
#include "formats/json_bytes.h"
#include "formats/json_writer.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_json.h"

using qor::kernel::as_method;

struct _jsonwriter {
    object ob;
    t_atom_long format;
    t_atom_long indentspaces;
    char spacebeforecolon;
    t_handle output;
    t_atom_long length;
    char detached;
    int entry_written;
    int depth;
    t_atom_long capacity;  // bytes of the output handle
};

namespace {

qorclass *g_class = nullptr;

// Class names of the values written specially, interned when the class is made.
struct writer_names {
    symbol *dictionary = nullptr, *atomarray = nullptr, *string = nullptr;
};
writer_names g_names;

// The escaped form of each byte that needs one (length 0 for the others):
// backspace, tab, line feed, carriage return, the double quote and the
// backslash as a backslash and a letter, every other control byte as \u00XX,
// which the reader decodes again (it skips those bytes written raw).
constexpr std::size_t kEscapeMax = 6;
struct escape_table {
    char text[256][kEscapeMax] = {};
    unsigned char length[256] = {};
    constexpr escape_table() {
        constexpr char hex[] = "0123456789abcdef";
        for (int c = 0; c < 0x20; ++c) {
            const char form[kEscapeMax] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            for (std::size_t i = 0; i < kEscapeMax; ++i) text[c][i] = form[i];
            length[c] = kEscapeMax;
        }
        const char letters[][2] = {{'\b', 'b'}, {'\t', 't'}, {'\n', 'n'}, {'\r', 'r'}, {'"', '"'}, {'\\', '\\'}};
        for (const auto &l : letters) {
            const auto c = static_cast<unsigned char>(l[0]);
            text[c][0] = '\\';
            text[c][1] = l[1];
            length[c] = 2;
        }
    }
};
constexpr escape_table kEscape;

// Pieces copied in whole blocks of this size may store up to two blocks past
// their end; the room checks ask for that much more.
constexpr std::size_t kBlock = 16;
constexpr std::size_t kSlack = 2 * kBlock;

// A line feed followed by blanks, for the line break and indentation in one
// copy. Longer indentation continues with memset.
constexpr std::size_t kRun = 512;
struct blank_runs {
    char spaces[kRun + kSlack] = {};
    char tabs[kRun + kSlack] = {};
    constexpr blank_runs() {
        for (std::size_t i = 0; i < kRun + kSlack; ++i) {
            spaces[i] = ' ';
            tabs[i] = '\t';
        }
        spaces[0] = tabs[0] = '\n';
    }
};
constexpr blank_runs kRuns;

// Quoted, escaped symbol texts, keyed by the symbol's address. A slot holds
// texts of up to kQuotedMax bytes; longer ones are escaped each time.
constexpr std::size_t kQuotedMax = 48;
constexpr std::size_t kQuotedSlots = 1024;
struct quoted_slot {
    const symbol *sym;
    std::uint32_t length;
    char text[kQuotedMax];
};
struct quoted_cache {
    quoted_slot slots[kQuotedSlots];
};
// What a thread that writes JSON keeps between calls: the quoted symbols and
// the block the text is first written into. Writing into a block that is
// already there, and copying the text into the output handle once at the end,
// costs far less than growing the handle step by step, where every step
// copies the text so far into fresh memory.
constexpr std::size_t kScratchStart = 64 * 1024;
// A larger block is let go after the call that needed it.
constexpr std::size_t kScratchKeep = 16 * 1024 * 1024;
struct workspace {
    quoted_cache *quoted = new (std::nothrow) quoted_cache();
    char *scratch = nullptr;
    std::size_t capacity = 0;
    bool busy = false;  // a call of this thread is using the block
    ~workspace() {
        delete quoted;
        std::free(scratch);
    }
};
workspace &thread_workspace() {
    static thread_local workspace w;
    return w;
}

inline quoted_slot &slot_of(quoted_cache *c, const symbol *s) {
    return c->slots[(reinterpret_cast<std::uintptr_t>(s) >> 4) % kQuotedSlots];
}

// The bytes that n bytes of s take escaped.
inline std::size_t escaped_length(const char *s, std::size_t n) {
    std::size_t length = n;
    for (std::size_t i = 0; i < n; ++i)
        if (const std::size_t e = kEscape.length[static_cast<unsigned char>(s[i])]) length += e - 1;
    return length;
}

// The room to reserve for n bytes of s escaped: the most they can take, or,
// for long texts, which would reserve far more than they use, what they take.
constexpr std::size_t kMeasureFrom = 4096;
inline std::size_t escaped_room(const char *s, std::size_t n) {
    return n < kMeasureFrom ? kEscapeMax * n : escaped_length(s, n);
}

// Escapes n bytes of s to p (at most escaped_room(s, n) bytes) byte by byte
// and returns the new end.
inline char *escape_bytes(char *p, const char *s, std::size_t n) {
    const char *run = s;
    const char *end = s + n;
    for (const char *c = s; c < end; ++c) {
        const auto b = static_cast<unsigned char>(*c);
        const std::size_t length = kEscape.length[b];
        if (!length) continue;
        std::memcpy(p, run, static_cast<std::size_t>(c - run));
        p += c - run;
        std::memcpy(p, kEscape.text[b], length);
        p += length;
        run = c + 1;
    }
    std::memcpy(p, run, static_cast<std::size_t>(end - run));
    return p + (end - run);
}

// Whether one of the bytes of a word may need escaping: a control byte, the
// double quote or the backslash. Exact as a yes or no.
template <typename W>
inline bool may_escape(W x) {
    constexpr W ones = static_cast<W>(~W{0}) / 0xff;
    constexpr W highs = ones * 0x80;
    auto has_zero = [](W v) { return (v - ones) & ~v & highs; };
    return ((x - ones * 0x20) & ~x & highs) | has_zero(x ^ (ones * '"')) | has_zero(x ^ (ones * '\\'));
}

template <typename W>
inline W load_word(const char *s) {
    W w;
    std::memcpy(&w, s, sizeof w);
    return w;
}

// Escapes n bytes of s to p (at most escaped_room(s, n) bytes) and returns
// the new end; nothing past that end is stored.
// Most texts need no escape at all: they are checked and copied a word or
// sixteen bytes at a time, the last word overlapping the one before; only a
// text that may need escaping takes the byte loop.
inline char *escape_to(char *p, const char *s, std::size_t n) {
#if defined(__SSE2__)
    if (n >= 16) {
        auto clean = [](__m128i v) { return qor::formats::json_string_stops(v) == 0; };
        std::size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
            if (!clean(v)) return escape_bytes(p + i, s + i, n - i);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i), v);
        }
        if (i < n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + n - 16));
            if (!clean(v)) return escape_bytes(p + i, s + i, n - i);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p + n - 16), v);
        }
        return p + n;
    }
#endif
    if (n >= 8) {
        const auto a = load_word<std::uint64_t>(s), b = load_word<std::uint64_t>(s + n - 8);
        if (!may_escape(a) && !may_escape(b)) {
            std::memcpy(p, &a, 8);
            std::memcpy(p + n - 8, &b, 8);
            return p + n;
        }
    } else if (n >= 4) {
        const auto a = load_word<std::uint32_t>(s), b = load_word<std::uint32_t>(s + n - 4);
        if (!may_escape(a) && !may_escape(b)) {
            std::memcpy(p, &a, 4);
            std::memcpy(p + n - 4, &b, 4);
            return p + n;
        }
    }
    return escape_bytes(p, s, n);
}

// The cursor of one public call. The text goes into the thread's block (or,
// when a call of the same thread is already using that, into one of its own)
// and is appended to the output handle by finish().
class sink {
public:
    explicit sink(t_jsonwriter *x) : x_(x), ws_(thread_workspace()) {
        format_ = x_->format != 0;
        tabs_ = x_->indentspaces <= 0;
        unit_ = tabs_ ? 1 : static_cast<std::size_t>(x_->indentspaces);
        run_ = tabs_ ? kRuns.tabs : kRuns.spaces;
        if (x_->spacebeforecolon) std::memcpy(colon_, " : ", 4);
        colon_len_ = x_->spacebeforecolon ? 3 : 2;
        quoted_ = ws_.quoted;
        if (!ws_.busy) {
            ws_.busy = true;
            shared_ = true;
            base_ = ws_.scratch;
            end_ = base_ + ws_.capacity;
        }
        p_ = base_;
    }
    ~sink() {
        if (shared_) {
            ws_.scratch = base_;
            ws_.capacity = static_cast<std::size_t>(end_ - base_);
            if (ws_.capacity > kScratchKeep) {
                std::free(ws_.scratch);
                ws_.scratch = nullptr;
                ws_.capacity = 0;
            }
            ws_.busy = false;
        } else {
            std::free(base_);
        }
    }
    sink(const sink &) = delete;
    sink &operator=(const sink &) = delete;

    // Appends the text to the output handle; 0, or -1 when memory ran out (the
    // handle then keeps the text it had).
    long finish() {
        if (failed_) return -1;
        if (!x_->output) {
            x_->output = sysmem_newhandle(1);
            x_->capacity = x_->output ? 1 : 0;
            x_->length = 0;
            if (!x_->output) return -1;
            **x_->output = '\0';
        }
        const t_atom_long n = p_ - base_;
        const t_atom_long need = x_->length + n + 1;
        if (need > x_->capacity) {
            // The first text goes into a handle of just its size: the usual
            // caller takes it as it is. Later texts double it, so that many
            // appends cost linear time.
            const t_atom_long cap = x_->length ? 2 * need : need;
            if (sysmem_resizehandle(x_->output, static_cast<long>(cap)) != 0) return -1;
            x_->capacity = cap;
        }
        char *dst = *x_->output + x_->length;
        if (n) std::memcpy(dst, base_, static_cast<std::size_t>(n));
        dst[n] = '\0';
        x_->length += n;
        return 0;
    }

    t_jsonwriter *writer() const { return x_; }

    // The cursor with room for n more bytes, or null when memory ran out.
    // Pieces are stored through it and handed back with commit().
    char *reserve(std::size_t n) {
        if (static_cast<std::size_t>(end_ - p_) >= n) return p_;
        return grow(n) ? p_ : nullptr;
    }
    void commit(char *p) { p_ = p; }

    template <std::size_t N>
    void put_literal(const char (&s)[N]) {
        if (char *p = reserve(N - 1)) {
            std::memcpy(p, s, N - 1);
            commit(p + N - 1);
        }
    }
    void put(char c) {
        if (char *p = reserve(1)) {
            *p = c;
            commit(p + 1);
        }
    }

    // The length of the line break before a line at level: a line feed and
    // the indentation when formatting, else one space.
    std::size_t break_length(int level) const {
        return format_ ? 1 + unit_ * static_cast<std::size_t>(level > 0 ? level : 0) : 1;
    }
    // Writes a line break of that length; needs n + kSlack bytes of room.
    char *line_break(char *p, std::size_t n) const {
        if (!format_) {
            *p = ' ';
            return p + 1;
        }
        if (n <= kRun) {
            std::memcpy(p, run_, kBlock);
            std::memcpy(p + kBlock, run_ + kBlock, kBlock);
            for (std::size_t i = 2 * kBlock; i < n; i += kBlock) std::memcpy(p + i, run_ + i, kBlock);
        } else {
            *p = '\n';
            std::memset(p + 1, run_[1], n - 1);
        }
        return p + n;
    }

    // The indentation of level alone (before a closing bracket).
    void indent(int level) {
        if (!format_ || level <= 0) return;
        const std::size_t n = unit_ * static_cast<std::size_t>(level);
        char *p = reserve(n + kSlack);
        if (!p) return;
        const char *run = run_ + 1;
        if (n < kRun) {
            for (std::size_t i = 0; i < n; i += kBlock) std::memcpy(p + i, run + i, kBlock);
        } else {
            std::memset(p, run[0], n);
        }
        commit(p + n);
    }

    // Room that colon() needs, and the colon between key and value.
    static constexpr std::size_t kColonRoom = 4;
    char *colon(char *p) const {
        std::memcpy(p, colon_, kColonRoom);
        return p + colon_len_;
    }

    // The quoted text of s from the thread's table, made on first use; null
    // when it is too long to keep there (or there is no table).
    const quoted_slot *quoted(const symbol *s) {
        if (!quoted_) return nullptr;
        quoted_slot &slot = slot_of(quoted_, s);
        if (slot.sym != s && !fill(slot, s)) return nullptr;
        return &slot;
    }

    // A quoted JSON string, escaped as the table says. A non-zero prefix is
    // written just after the opening quote.
    void string(const char *s, std::size_t n, char prefix = 0) {
        char *p = reserve(escaped_room(s, n) + 3);
        if (!p) return;
        *p++ = '"';
        if (prefix) *p++ = prefix;
        p = escape_to(p, s, n);
        *p++ = '"';
        commit(p);
    }

    // A text value: as string(), but a text that the reader would take for a
    // separator or a placeholder has its first character written as a \u
    // escape, which makes it read back as text.
    void text_value(const char *s, std::size_t n) {
        if (!qor::formats::json_text_needs_guard(s, n)) {
            string(s, n);
            return;
        }
        char *p = reserve(escaped_room(s, n) + 8);
        if (!p) return;
        p = fmt::format_to(p, FMT_COMPILE("\"\\u{:04x}"), static_cast<unsigned>(static_cast<unsigned char>(s[0])));
        p = escape_to(p, s + 1, n - 1);
        *p++ = '"';
        commit(p);
    }

    // A symbol's text as a quoted string.
    void symbol_text(const symbol *s) {
        if (const quoted_slot *slot = quoted(s)) {
            if (char *p = reserve(kQuotedMax)) commit(copy_quoted(p, *slot));
            return;
        }
        const char *t = s->name ? s->name : "";
        string(t, std::strlen(t));
    }

    void integer(t_atom_long v) {
        if (char *p = reserve(24)) commit(std::to_chars(p, p + 24, static_cast<long long>(v)).ptr);
    }

    // A finite double as the shortest text that reads back to it, with ".0"
    // when that text would read as an integer.
    void real(double v) {
        char *p = reserve(40);
        if (!p) return;
        // Whole numbers below 1e15 are their integer digits; -0.0 keeps its sign
        // by the general path.
        if (std::fabs(v) < 1e15) {
            const long long whole = static_cast<long long>(v);
            if (static_cast<double>(whole) == v && (whole != 0 || !std::signbit(v))) {
                p = std::to_chars(p, p + 24, whole).ptr;
                p[0] = '.';
                p[1] = '0';
                commit(p + 2);
                return;
            }
        }
        char *end = fmt::format_to(p, FMT_COMPILE("{}"), v);
        bool has_point = false;
        for (const char *c = p; c < end; ++c)
            if (*c == '.' || *c == 'e') {
                has_point = true;
                break;
            }
        if (!has_point) {
            end[0] = '.';
            end[1] = '0';
            end += 2;
        }
        commit(end);
    }

    // Copies a quoted text from the table; needs kQuotedMax bytes of room.
    static char *copy_quoted(char *p, const quoted_slot &slot) {
        static_assert(kQuotedMax == 3 * kBlock);
        std::memcpy(p, slot.text, kBlock);
        std::memcpy(p + kBlock, slot.text + kBlock, kBlock);
        if (slot.length > 2 * kBlock) std::memcpy(p + 2 * kBlock, slot.text + 2 * kBlock, kBlock);
        return p + slot.length;
    }

private:
    // Grows the block to twice what the text needs with n more bytes. On
    // failure the piece is dropped and the call reports it.
    bool grow(std::size_t n) {
        if (failed_) return false;
        const std::size_t length = static_cast<std::size_t>(p_ - base_);
        std::size_t cap = static_cast<std::size_t>(end_ - base_);
        if (cap < kScratchStart) cap = kScratchStart;
        while (cap < length + n) cap *= 2;
        auto *block = static_cast<char *>(std::realloc(base_, cap));
        if (!block) {
            failed_ = true;
            object_error(&x_->ob, "out of memory writing JSON (%lld bytes)", static_cast<long long>(cap));
            return false;
        }
        base_ = block;
        p_ = base_ + length;
        end_ = base_ + cap;
        return true;
    }

    static bool fill(quoted_slot &slot, const symbol *s) {
        const char *t = s->name ? s->name : "";
        const std::size_t n = strnlen(t, kQuotedMax);
        if (n + 2 > kQuotedMax || escaped_length(t, n) + 2 > kQuotedMax) return false;  // too long to keep
        char *q = slot.text;
        *q++ = '"';
        q = escape_to(q, t, n);
        *q++ = '"';
        slot.length = static_cast<std::uint32_t>(q - slot.text);
        slot.sym = s;
        return true;
    }

    t_jsonwriter *x_;
    workspace &ws_;
    bool shared_ = false;  // the block is the thread's
    char *base_ = nullptr;
    char *p_ = nullptr;
    char *end_ = nullptr;
    bool failed_ = false;
    bool format_ = true;
    bool tabs_ = false;
    std::size_t unit_ = 4;
    const char *run_ = kRuns.spaces;
    char colon_[kColonRoom] = {':', ' ', 0, 0};
    std::size_t colon_len_ = 2;
    quoted_cache *quoted_ = nullptr;
};

void write_dictionary(sink &out, t_dictionary *d, int level);
void write_atomarray(sink &out, t_atomarray *a, int level);

// The kinds of object the writer tells apart.
enum class object_kind { dictionary, atomarray, string, other };

inline object_kind kind_of(object *o, symbol **classname) {
    symbol *cls = nullptr;
    if (qor::kernel::is_object(o)) {
        if (qorclass *c = qor::kernel::class_of_valid(o)) cls = c->name;
    }
    if (!cls) cls = object_classname(o);  // reports a bad object
    *classname = cls;
    if (cls == g_names.dictionary) return object_kind::dictionary;
    if (cls == g_names.atomarray) return object_kind::atomarray;
    if (cls == g_names.string) return object_kind::string;
    return object_kind::other;
}

void write_symbol(sink &out, symbol *s) {
    if (!s) {
        out.put_literal("\"\"");
        return;
    }
    const char *t = s->name ? s->name : "";
    // Only texts starting with one of these can be taken for a special atom.
    if (t[0] == ';' || t[0] == ',' || t[0] == '$') {
        out.text_value(t, std::strlen(t));
        return;
    }
    out.symbol_text(s);
}

__attribute__((noinline)) void write_object(sink &out, object *o, int level) {
    if (!o) {
        out.put_literal("null");
        return;
    }
    symbol *cls = nullptr;
    switch (kind_of(o, &cls)) {
        case object_kind::dictionary: write_dictionary(out, reinterpret_cast<t_dictionary *>(o), level); break;
        case object_kind::atomarray: write_atomarray(out, reinterpret_cast<t_atomarray *>(o), level); break;
        case object_kind::string: {
            auto *s = reinterpret_cast<t_string *>(o);
            systhread_rwlock l = (s->flags & STRING_FLAG_USELOCK) ? string_rdlock(s) : nullptr;
            if (s->text)
                out.text_value(s->text, static_cast<std::size_t>(s->length));
            else
                out.put_literal("\"\"");
            if (l) string_rdunlock(s);
            break;
        }
        case object_kind::other: {
            const char *t = cls && cls->name ? cls->name : "";
            out.string(t, std::strlen(t));
            break;
        }
    }
}

void write_value(sink &out, const atom &a, int level) {
    switch (a.type) {
        case ATOM_NONE: out.put_literal("null"); break;
        case ATOM_LONG: out.integer(a.value.w_long); break;
        case ATOM_FLOAT:
            if (std::isfinite(a.value.w_float)) {
                out.real(a.value.w_float);
            } else {
                object_warn(&out.writer()->ob,
                            "detected out-of-range float value (inf or nan) when writing JSON file, replacing with 0");
                out.put_literal("0.0");
            }
            break;
        case ATOM_SYM: write_symbol(out, a.value.w_sym); break;
        case ATOM_OBJ: write_object(out, a.value.w_obj, level); break;
        case ATOM_SEMI: out.put_literal("\";\""); break;
        case ATOM_COMMA: out.put_literal("\",\""); break;
        case ATOM_DOLLAR:
            out.put_literal("\"$");
            out.integer(a.value.w_long);
            out.put('"');
            break;
        case ATOM_DOLLSYM: {
            const char *t = a.value.w_sym && a.value.w_sym->name ? a.value.w_sym->name : "";
            out.string(t, std::strlen(t), '$');
            break;
        }
        default:
            object_post(&out.writer()->ob, "jsonwriter_writeatom: unsupported atom type: %d", a.type);
            out.put_literal("null");
            break;
    }
}

struct entry_context {
    sink *out;
    int level;  // the level of the entries
    bool written;
};

// The separator, line break and indentation, the key and the colon in one
// stretch of room; then the value.
void write_entry(t_dictionary_entry *e, void *arg) {
    auto *c = static_cast<entry_context *>(arg);
    sink &out = *c->out;
    atom value;
    dictionary_entry_getvalue(e, &value);
    // The value's object is fetched from memory while the key is written.
    if (value.type == ATOM_OBJ) __builtin_prefetch(value.value.w_obj);
    symbol *key = dictionary_entry_getkey(e);
    const quoted_slot *slot = key ? out.quoted(key) : nullptr;
    const char *text = key && key->name ? key->name : "";
    const std::size_t n = slot ? 0 : std::strlen(text);
    const std::size_t key_room = slot ? kQuotedMax : escaped_room(text, n) + 2;
    const std::size_t line = out.break_length(c->level);
    if (char *p = out.reserve(1 + line + kSlack + key_room + sink::kColonRoom)) {
        if (c->written) *p++ = ',';
        p = out.line_break(p, line);
        if (slot) {
            p = sink::copy_quoted(p, *slot);
        } else {
            *p++ = '"';
            p = escape_to(p, text, n);
            *p++ = '"';
        }
        out.commit(out.colon(p));
    }
    c->written = true;
    write_value(out, value, c->level);
}

// The entries are written through dictionary_walk, so the dictionary's lock is
// held while they are; nested dictionaries are locked in turn.
void write_dictionary(sink &out, t_dictionary *d, int level) {
    out.put('{');
    entry_context c{&out, level + 1, false};
    dictionary_walk(d, write_entry, &c);
    if (c.written) {
        const std::size_t line = out.break_length(level);
        if (char *p = out.reserve(line + kSlack + 1)) {
            p = out.line_break(p, line);
            *p++ = '}';
            out.commit(p);
        }
    } else {
        out.indent(level);
        out.put('}');
    }
}

inline bool one_line(const atom *av, long n) {
    for (long i = 0; i < n; ++i) {
        if (av[i].type != ATOM_OBJ || !av[i].value.w_obj) continue;
        symbol *cls = nullptr;
        if (kind_of(av[i].value.w_obj, &cls) != object_kind::string) return false;
    }
    return true;
}

// One atom array being written: its atoms (a copy taken under its lock when
// it has one, so that the lock is not held while nested values are
// written), the next element and the level it stands at.
struct array_frame {
    const atom *av;
    long n;
    long next;
    int level;
    bool one_line;
    atom *copy;  // the copy, freed when the array is done
};

// Writes the opening of an array; false for an empty one, which is written
// whole.
bool open_array(sink &out, t_atomarray *a, int level, array_frame &f) {
    f = array_frame{nullptr, 0, 0, level, false, nullptr};
    if (a->flags & ATOMARRAY_FLAG_USELOCK) {
        long n = 0;
        atom *buf = nullptr;
        char allocated = 0;
        if (atomarray_copyatoms_alloc(a, &n, &buf, &allocated) == 0) {
            f.av = buf;
            f.n = n;
            if (allocated) f.copy = buf;
        }
    } else {
        f.n = static_cast<long>(a->count);
        f.av = a->atoms;
    }
    if (f.n <= 0 || !f.av) {
        if (f.copy) sysmem_freeptr(f.copy);
        out.put_literal("[]");
        return false;
    }
    f.one_line = one_line(f.av, f.n);
    if (f.one_line)
        out.put_literal("[ ");
    else
        out.put('[');
    return true;
}

void close_array(sink &out, const array_frame &f) {
    if (f.one_line) {
        out.put_literal(" ]");
    } else {
        const std::size_t line = out.break_length(f.level);
        if (char *p = out.reserve(line + kSlack + 1)) {
            p = out.line_break(p, line);
            *p++ = ']';
            out.commit(p);
        }
    }
    if (f.copy) sysmem_freeptr(f.copy);
}

// The arrays open while one is written, innermost last. The first few are
// kept in place: most arrays hold no array, and a document holds thousands
// of them, each of which would otherwise allocate its list.
class open_arrays {
public:
    bool empty() const { return count_ == 0; }
    array_frame &back() { return count_ <= kInline ? inline_[count_ - 1] : deeper_.back(); }
    // False when memory ran out (the frame is then not open).
    bool push(const array_frame &f) {
        if (count_ < kInline) {
            inline_[count_++] = f;
            return true;
        }
        try {
            deeper_.push_back(f);
        } catch (const std::bad_alloc &) {
            return false;
        }
        ++count_;
        return true;
    }
    void pop() {
        if (count_ > kInline) deeper_.pop_back();
        --count_;
    }

private:
    static constexpr std::size_t kInline = 8;
    array_frame inline_[kInline];
    std::vector<array_frame> deeper_;
    std::size_t count_ = 0;
};

// Arrays nested in arrays are written through a list of the arrays open, not
// by nested calls, so that the depth of a value costs memory, not stack.
void write_atomarray(sink &out, t_atomarray *a, int level) {
    open_arrays open;
    array_frame first;
    if (!open_array(out, a, level, first)) return;
    open.push(first);
    while (!open.empty()) {
        array_frame &f = open.back();
        if (f.next >= f.n) {
            close_array(out, f);
            open.pop();
            continue;
        }
        const long i = f.next++;
        const int inner = f.one_line ? f.level : f.level + 1;
        if (f.one_line) {
            if (i) out.put_literal(", ");
        } else {
            const std::size_t line = out.break_length(inner);
            if (char *p = out.reserve(1 + line + kSlack)) {
                if (i) *p++ = ',';
                out.commit(out.line_break(p, line));
            }
        }
        const atom &v = f.av[i];
        symbol *cls = nullptr;
        if (v.type == ATOM_OBJ && v.value.w_obj && kind_of(v.value.w_obj, &cls) == object_kind::atomarray) {
            array_frame nested;
            if (!open_array(out, reinterpret_cast<t_atomarray *>(v.value.w_obj), inner, nested)) continue;
            if (!open.push(nested)) close_array(out, nested);
            continue;
        }
        write_value(out, v, inner);
    }
}

void set_defaults(t_jsonwriter *x) {
    x->format = 1;
    x->indentspaces = 4;
    x->spacebeforecolon = 0;
}

// A new one-byte handle holding the empty text.
void fresh_output(t_jsonwriter *x) {
    x->output = sysmem_newhandle(1);
    x->capacity = x->output ? 1 : 0;
    if (x->output) **x->output = '\0';
    x->length = 0;
    x->detached = 0;
}

}  // namespace

extern "C" {

t_jsonwriter *jsonwriter_new(void) {
    if (!g_class) jsonwriter_initclass();
    if (!g_class) return nullptr;
    auto *x = static_cast<t_jsonwriter *>(object_alloc(g_class));
    if (!x) return nullptr;
    set_defaults(x);
    fresh_output(x);
    x->entry_written = 0;
    x->depth = 0;
    return x;
}

void jsonwriter_free(t_jsonwriter *x) {
    if (!x) return;
    if (x->output && !x->detached) sysmem_freehandle(x->output);
    x->output = nullptr;
}

long jsonwriter_writedictionary(t_jsonwriter *x, t_dictionary *d) {
    if (!x || !d) return -1;
    sink out(x);
    write_dictionary(out, d, x->depth);
    return out.finish();
}

long jsonwriter_writeatomarray(t_jsonwriter *x, t_atomarray *a) {
    if (!x || !a) return -1;
    sink out(x);
    write_atomarray(out, a, x->depth);
    return out.finish();
}

long jsonwriter_writeatom(t_jsonwriter *x, const atom *a) {
    if (!x || !a) return -1;
    sink out(x);
    write_value(out, *a, x->depth);
    return out.finish();
}

long jsonwriter_getoutput(t_jsonwriter *x, t_handle *out) {
    if (!x || !out) return -1;
    if (!x->output) fresh_output(x);
    if (x->output && x->capacity != x->length + 1 &&
        sysmem_resizehandle(x->output, static_cast<long>(x->length + 1)) == 0)
        x->capacity = x->length + 1;
    *out = x->output;
    return 0;
}

long jsonwriter_detachoutput(t_jsonwriter *x, long flag) {
    if (!x) return -1;
    x->detached = flag ? 1 : 0;
    return 0;
}

long jsonwriter_reset(t_jsonwriter *x) {
    if (!x) return -1;
    if (x->detached || !x->output) {
        fresh_output(x);
    } else {
        x->length = 0;
        **x->output = '\0';
    }
    x->depth = 0;
    x->entry_written = 0;
    set_defaults(x);
    return 0;
}

void jsonwriter_initclass(void) {
    if (g_class) return;
    qorclass *c = class_new("jsonwriter", as_method(jsonwriter_new), as_method(jsonwriter_free),
                            sizeof(t_jsonwriter), nullptr, 0);
    if (!c) return;
    struct entry {
        const char *name;
        method fn;
    };
    const entry methods[] = {
        {"writedictionary", as_method(jsonwriter_writedictionary)},
        {"writeatomarray", as_method(jsonwriter_writeatomarray)},
        {"writeatom", as_method(jsonwriter_writeatom)},
        {"getoutput", as_method(jsonwriter_getoutput)},
        {"detachoutput", as_method(jsonwriter_detachoutput)},
        {"reset", as_method(jsonwriter_reset)},
    };
    for (const entry &m : methods) class_addmethod(c, m.fn, m.name, ARG_DIRECT, 0);
    class_addattr(c, attr_offset_new("format", gensym("long"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_jsonwriter, format))));
    object *indent = attr_offset_new("indentspaces", gensym("long"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_jsonwriter, indentspaces)));
    attr_addfilter_clip(indent, 0, 511, 1, 1);
    class_addattr(c, indent);
    class_addattr(c, attr_offset_new("spacebeforecolon", gensym("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_jsonwriter, spacebeforecolon))));
    class_register(gensym("nobox"), c);
    g_names.dictionary = gensym("dictionary");
    g_names.atomarray = gensym("atomarray");
    g_names.string = gensym("string");
    g_class = c;
}

}  // extern "C"

std::size_t qor::formats::jsonwriter_length(const t_jsonwriter *x) {
    return x && x->output && x->length > 0 ? static_cast<std::size_t>(x->length) : 0;
}
