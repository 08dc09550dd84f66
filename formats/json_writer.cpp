// The JSON writer: dictionaries, atom arrays and atoms as JSON text in a
// growing text handle. The layout is fixed byte for byte: documents are
// compared and diffed as text, so the same dictionary always gives the same
// bytes.
#include <cmath>
#include <cstddef>
#include <cstring>

#include <fmt/format.h>

#include "formats/dictionary.h"
#include "kernel/object_model.h"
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

struct writer_names {
    symbol *dictionary, *atomarray, *string;
};
const writer_names &names() {
    static const writer_names n{gensym("dictionary"), gensym("atomarray"), gensym("string")};
    return n;
}

bool reserve(t_jsonwriter *x, t_atom_long extra) {
    const t_atom_long need = x->length + extra + 1;
    if (x->output && need <= x->capacity) return true;
    t_atom_long cap = 2 * need;
    if (!x->output) {
        x->output = sysmem_newhandle(static_cast<long>(cap));
        if (!x->output) return false;
    } else if (sysmem_resizehandle(x->output, static_cast<long>(cap)) != 0) {
        return false;
    }
    x->capacity = cap;
    return true;
}

// Appends n bytes; the text stays zero-terminated.
inline void put(t_jsonwriter *x, const char *s, std::size_t n) {
    if (!reserve(x, static_cast<t_atom_long>(n))) return;
    char *p = *x->output + x->length;
    std::memcpy(p, s, n);
    p[n] = '\0';
    x->length += static_cast<t_atom_long>(n);
}

inline void put(t_jsonwriter *x, char c) { put(x, &c, 1); }

void write_newline(t_jsonwriter *x) { put(x, x->format ? '\n' : ' '); }

void write_indent(t_jsonwriter *x, int level) {
    if (!x->format || level <= 0) return;
    const t_atom_long unit = x->indentspaces > 0 ? x->indentspaces : 1;
    const char fill = x->indentspaces > 0 ? ' ' : '\t';
    const t_atom_long n = unit * level;
    if (!reserve(x, n)) return;
    char *p = *x->output + x->length;
    std::memset(p, fill, static_cast<std::size_t>(n));
    p[n] = '\0';
    x->length += n;
}

void write_colon(t_jsonwriter *x) {
    if (x->spacebeforecolon)
        put(x, " : ", 3);
    else
        put(x, ": ", 2);
}

// A quoted JSON string: backspace, tab, line feed, carriage return, the
// double quote and the backslash escaped; every other byte as it is.
// A non-zero prefix is written just after the opening quote.
void write_string(t_jsonwriter *x, const char *s, std::size_t n, char prefix = 0) {
    // At most two bytes for each input byte, the quotes and the prefix.
    if (!reserve(x, static_cast<t_atom_long>(2 * n + 3))) return;
    char *start = *x->output + x->length;
    char *p = start;
    *p++ = '"';
    if (prefix) *p++ = prefix;
    const char *run = s;
    const char *end = s + n;
    for (const char *c = s; c < end; ++c) {
        char esc;
        switch (*c) {
            case '\b': esc = 'b'; break;
            case '\t': esc = 't'; break;
            case '\n': esc = 'n'; break;
            case '\r': esc = 'r'; break;
            case '"': esc = '"'; break;
            case '\\': esc = '\\'; break;
            default: continue;
        }
        std::memcpy(p, run, static_cast<std::size_t>(c - run));
        p += c - run;
        *p++ = '\\';
        *p++ = esc;
        run = c + 1;
    }
    std::memcpy(p, run, static_cast<std::size_t>(end - run));
    p += end - run;
    *p++ = '"';
    *p = '\0';
    x->length += p - start;
}

void write_string(t_jsonwriter *x, const char *s) { write_string(x, s ? s : "", s ? std::strlen(s) : 0); }

void write_long(t_jsonwriter *x, t_atom_long v) {
    fmt::format_int text(static_cast<long long>(v));
    put(x, text.data(), text.size());
}

void write_float(t_jsonwriter *x, double v) {
    if (!std::isfinite(v)) {
        object_warn(&x->ob, "detected out-of-range float value (inf or nan) when writing JSON file, replacing with 0");
        put(x, "0.0", 3);
        return;
    }
    char buf[40];
    char *end = fmt::format_to(buf, "{}", v);
    const std::size_t n = static_cast<std::size_t>(end - buf);
    put(x, buf, n);
    if (!std::memchr(buf, '.', n) && !std::memchr(buf, 'e', n)) put(x, ".0", 2);
}

void write_symbol(t_jsonwriter *x, symbol *s) {
    if (!s) {
        put(x, "\"\"", 2);
        return;
    }
    const char *t = s->name;
    // The reader turns these texts into their special atoms: escaped, they
    // come back as symbols.
    if ((t[0] == ';' || t[0] == ',' || t[0] == '$') && t[1] == '\0') {
        char buf[16];
        char *end = fmt::format_to(buf, "\"\\u{:04x}\"", static_cast<unsigned>(static_cast<unsigned char>(t[0])));
        put(x, buf, static_cast<std::size_t>(end - buf));
        return;
    }
    write_string(x, t);
}

void write_dictionary_at(t_jsonwriter *x, t_dictionary *d);
void write_atomarray_at(t_jsonwriter *x, t_atomarray *a);

void write_object(t_jsonwriter *x, object *o) {
    if (!o) {
        put(x, "null", 4);
        return;
    }
    symbol *cls = object_classname(o);
    const writer_names &n = names();
    if (cls == n.dictionary) {
        write_dictionary_at(x, reinterpret_cast<t_dictionary *>(o));
    } else if (cls == n.atomarray) {
        write_atomarray_at(x, reinterpret_cast<t_atomarray *>(o));
    } else if (cls == n.string) {
        auto *s = reinterpret_cast<t_string *>(o);
        systhread_rwlock l = string_rdlock(s);
        if (s->text)
            write_string(x, s->text, static_cast<std::size_t>(s->length));
        else
            put(x, "\"\"", 2);
        if (l) string_rdunlock(s);
    } else {
        write_string(x, cls ? cls->name : "");
    }
}

void write_value(t_jsonwriter *x, const atom &a) {
    switch (a.type) {
        case ATOM_NONE: put(x, "null", 4); break;
        case ATOM_LONG: write_long(x, a.value.w_long); break;
        case ATOM_FLOAT: write_float(x, a.value.w_float); break;
        case ATOM_SYM: write_symbol(x, a.value.w_sym); break;
        case ATOM_OBJ: write_object(x, a.value.w_obj); break;
        case ATOM_SEMI: put(x, "\";\"", 3); break;
        case ATOM_COMMA: put(x, "\",\"", 3); break;
        case ATOM_DOLLAR: {
            char buf[32];
            char *end = fmt::format_to(buf, "\"${}\"", static_cast<long long>(a.value.w_long));
            put(x, buf, static_cast<std::size_t>(end - buf));
            break;
        }
        case ATOM_DOLLSYM: {
            const char *t = a.value.w_sym ? a.value.w_sym->name : "";
            write_string(x, t, std::strlen(t), '$');
            break;
        }
        default:
            object_post(&x->ob, "jsonwriter_writeatom: unsupported atom type: %d", a.type);
            put(x, "null", 4);
            break;
    }
}

struct entry_context {
    t_jsonwriter *x;
    int level;
};

void write_entry(t_dictionary_entry *e, void *arg) {
    auto *c = static_cast<entry_context *>(arg);
    t_jsonwriter *x = c->x;
    if (x->entry_written) put(x, ',');
    write_newline(x);
    write_indent(x, c->level);
    symbol *key = dictionary_entry_getkey(e);
    write_string(x, key ? key->name : "");
    write_colon(x);
    atom value;
    dictionary_entry_getvalue(e, &value);
    write_value(x, value);
    x->entry_written = 1;
}

void write_dictionary_at(t_jsonwriter *x, t_dictionary *d) {
    const int level = x->depth;
    put(x, '{');
    x->depth = level + 1;
    const int saved = x->entry_written;
    x->entry_written = 0;
    entry_context c{x, level + 1};
    dictionary_walk(d, write_entry, &c);
    if (x->entry_written) write_newline(x);
    x->depth = level;
    x->entry_written = saved;
    write_indent(x, level);
    put(x, '}');
}

bool one_line(const atom *av, t_atom_long n) {
    symbol *string = names().string;
    for (t_atom_long i = 0; i < n; ++i)
        if (av[i].type == ATOM_OBJ && av[i].value.w_obj && object_classname(av[i].value.w_obj) != string)
            return false;
    return true;
}

void write_atomarray_at(t_jsonwriter *x, t_atomarray *a) {
    // A locked array is copied so that its lock is not held while nested
    // values are written.
    atom *copy = nullptr;
    long n = 0;
    const atom *av = nullptr;
    if (a->flags & ATOMARRAY_FLAG_USELOCK) {
        if (atomarray_copyatoms(a, &n, &copy) == 0) av = copy;
        else n = 0;
    } else {
        n = static_cast<long>(a->count);
        av = a->atoms;
    }
    put(x, '[');
    if (n <= 0 || !av) {
        put(x, ']');
    } else if (one_line(av, n)) {
        put(x, ' ');
        for (long i = 0; i < n; ++i) {
            if (i) put(x, ", ", 2);
            write_value(x, av[i]);
        }
        put(x, " ]", 2);
    } else {
        const int level = x->depth;
        x->depth = level + 1;
        for (long i = 0; i < n; ++i) {
            if (i) put(x, ',');
            write_newline(x);
            write_indent(x, level + 1);
            write_value(x, av[i]);
        }
        x->depth = level;
        write_newline(x);
        write_indent(x, level);
        put(x, ']');
    }
    if (copy) sysmem_freeptr(copy);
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
    write_dictionary_at(x, d);
    return 0;
}

long jsonwriter_writeatomarray(t_jsonwriter *x, t_atomarray *a) {
    if (!x || !a) return -1;
    write_atomarray_at(x, a);
    return 0;
}

long jsonwriter_writeatom(t_jsonwriter *x, const atom *a) {
    if (!x || !a) return -1;
    write_value(x, *a);
    return 0;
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
    g_class = c;
}

}  // extern "C"
