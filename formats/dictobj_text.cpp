// Dictionaries written the way a message writes them ("name : Alice age : 42
// tags : red green", "key:value", braces for nested dictionaries): the
// converter to JSON text, dictionaries made from such text or from a
// message's atoms, a dictionary written back as such atoms, and the check of
// a dictionary against a template.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/dictionary.h"
#include "qor/qor.h"

namespace {

// --- Loose text to JSON ----------------------------------------------------------------------

struct token {
    std::string text;
    bool quoted;  // came from double-quoted text
};

bool is_token(const token &t, const char *text) { return !t.quoted && t.text == text; }

// A token that already carries its double quotes: a quoted brace or colon,
// kept as a one-character string.
bool wrapped(const std::string &t) { return t.size() >= 2 && t.front() == '"' && t.back() == '"'; }

std::vector<token> tokenize(const char *text) {
    std::vector<token> out;
    out.reserve(1024);
    std::string cur;
    bool quoted = false;
    auto end_plain = [&] {
        if (!cur.empty()) out.push_back({cur, false});
        cur.clear();
    };
    auto end_quoted = [&] {
        if (cur == "{" || cur == "}" || cur == ":") cur = "\"" + cur + "\"";
        out.push_back({cur, true});
        cur.clear();
        quoted = false;
    };
    for (const char *p = text; *p; ++p) {
        const char c = *p;
        if (quoted) {
            if (c == ':' && p[1] == '"' && !cur.empty()) {
                // "key:" reads as a key.
                end_quoted();
                out.push_back({":", false});
                ++p;
            } else if (c == '"') {
                end_quoted();
            } else {
                cur += c;
            }
            continue;
        }
        switch (c) {
            case ' ':
                end_plain();
                break;
            case '{':
            case '}':
            case ':':
                end_plain();
                out.push_back({std::string(1, c), false});
                break;
            case '"':
                end_plain();
                quoted = true;
                break;
            default:
                cur += c;
        }
    }
    if (!cur.empty()) out.push_back({cur, false});  // an unclosed quote's text is plain
    return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_letter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// One value token written bare: an optional "-" (not alone), then digits
// with at most one ".".
bool reads_as_number(const std::string &t) {
    std::size_t i = t.size() > 1 && t[0] == '-' ? 1 : 0;
    bool digits = false, point = false;
    for (; i < t.size(); ++i) {
        if (is_digit(t[i])) {
            digits = true;
        } else if (t[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

// An element of a list written bare (a number) rather than as a string.
bool element_is_bare(const token &t) {
    if (wrapped(t.text)) return true;
    if (t.quoted) return false;
    const char *s = t.text.c_str();
    const char *p = s + (*s == '-' ? 1 : 0);
    const char *q = p;
    while (is_digit(*q)) ++q;
    if (is_hex_letter(*q)) return false;  // 1e5 stays text; 1.5e3 is a number
    if (!*q) return q > p;
    double v = 0;
    int used = 0;
    return std::sscanf(s, "%lf%n", &v, &used) == 1 && s[used] == '\0' && std::strchr(s, '.') &&
           !std::strchr(s, ' ') && !std::strchr(s, '"');
}

// Whether tokens [begin, end) are one brace group: the "{" at begin closes
// at end - 1 and not before.
bool one_group(const std::vector<token> &tokens, std::size_t begin, std::size_t end) {
    if (end - begin < 2 || !is_token(tokens[begin], "{") || !is_token(tokens[end - 1], "}")) return false;
    int depth = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (is_token(tokens[i], "{")) ++depth;
        if (is_token(tokens[i], "}") && --depth == 0) return i == end - 1;
    }
    return false;
}

enum class outcome { done, no_key, too_deep };

// The deepest nesting of braces among the tokens.
int brace_depth(const std::vector<token> &tokens) {
    int depth = 0, deepest = 0;
    for (const token &t : tokens) {
        if (is_token(t, "{") && ++depth > deepest) deepest = depth;
        if (is_token(t, "}") && depth > 0) --depth;
    }
    return deepest;
}

outcome convert(const char *text, bool validate, int depth, std::string &out);

// A token as it is (a number, a wrapped string) or between double quotes.
void write_token(const token &t, bool bare, std::string &out) {
    if (!bare) out += '"';
    out += t.text;
    if (!bare) out += '"';
}

// The JSON of one key's value tokens [begin, end).
outcome write_value(const std::vector<token> &tokens, std::size_t begin, std::size_t end, int depth,
                    std::string &out) {
    const std::size_t n = end > begin ? end - begin : 0;
    if (n == 0) {
        out += "\"*\",\n";
        return outcome::done;
    }
    if (n == 1) {
        const token &t = tokens[begin];
        write_token(t, wrapped(t.text) || (!t.quoted && reads_as_number(t.text)), out);
        out += ",\n";
        return outcome::done;
    }
    if (one_group(tokens, begin, end)) {
        std::string inner;
        for (std::size_t i = begin; i < end; ++i) {
            if (i > begin) inner += ' ';
            const bool spaced = tokens[i].text.find(' ') != std::string::npos;
            if (spaced) inner += '"';
            inner += tokens[i].text;
            if (spaced) inner += '"';
        }
        const outcome r = convert(inner.c_str(), false, depth + 1, out);
        if (r != outcome::done) return r;
        out += ", ";
        return outcome::done;
    }
    std::size_t last = end;
    while (last > begin && is_token(tokens[last - 1], "}")) --last;
    const std::size_t m = last - begin;
    if (m == 0) {  // nothing but closing braces
        out += "\"*\",\n";
        return outcome::done;
    }
    if (m >= 2) out += "[ ";
    for (std::size_t i = begin; i < last; ++i) {
        out += '\t';
        write_token(tokens[i], element_is_bare(tokens[i]), out);
        out += ", ";
    }
    out.resize(out.size() - 2);
    out += m >= 2 ? " ],\n" : " ,\n";
    return outcome::done;
}

// Appends the JSON text of the loose text to out, unless validate finds no
// key or the text nests too deeply.
outcome convert(const char *text, bool validate, int depth, std::string &out) {
    if (depth > JSON_MAX_DEPTH) return outcome::too_deep;
    std::vector<token> tokens = tokenize(text);
    // Each nested dictionary is converted on its own, one level down: a text
    // nesting deeper than the reader would take is refused before any is.
    if (depth == 0 && brace_depth(tokens) > JSON_MAX_DEPTH) return outcome::too_deep;
    // A text wrapped in one pair of braces reads as without them.
    if (one_group(tokens, 0, tokens.size())) {
        tokens.pop_back();
        tokens.erase(tokens.begin());
    }
    // Keys are the tokens before the colons outside braces (a brace that
    // opens the text and is never closed counts for nothing).
    std::vector<std::size_t> colons;
    int level = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (is_token(tokens[i], "{")) {
            if (i != 0) ++level;
        } else if (is_token(tokens[i], "}")) {
            if (level > 0) --level;
        } else if (is_token(tokens[i], ":") && level == 0) {
            colons.push_back(i);
        }
    }
    if (validate && colons.empty()) return outcome::no_key;
    out += "{\n";
    bool any = false;
    for (std::size_t k = 0; k < colons.size(); ++k) {
        const std::size_t c = colons[k];
        if (c == 0) continue;
        out += "\t\"";
        out += tokens[c - 1].text;
        out += "\" : ";
        const std::size_t end = k + 1 < colons.size() ? colons[k + 1] - 1 : tokens.size();
        const outcome r = write_value(tokens, c + 1, end, depth, out);
        if (r != outcome::done) return r;
        any = true;
    }
    if (any) out.resize(out.size() - 2);
    out += "\n}\n";
    return outcome::done;
}

char *new_text(const std::string &text) {
    char *block = sysmem_newptr(static_cast<long>(text.size() + 1));
    if (block) std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

bool is_of_class(const atom &a, symbol *cls) {
    return a.type == ATOM_OBJ && a.value.w_obj && object_classname(a.value.w_obj) == cls;
}

symbol *sym_dictionary() {
    static symbol *const s = gensym("dictionary");
    return s;
}
symbol *sym_atomarray() {
    static symbol *const s = gensym("atomarray");
    return s;
}
symbol *sym_string() {
    static symbol *const s = gensym("string");
    return s;
}

std::string string_text(object *o) {
    char *text = string_copycstr(reinterpret_cast<t_string *>(o));
    std::string out = text ? text : "";
    if (text) sysmem_freeptr(text);
    return out;
}

// Parses JSON text with a reader of its own: the reader's result, and the
// value in *result (empty unless the parse succeeds). On failure the report
// goes to errstr when given.
long parse_json(const char *text, atom *result, char *errstr) {
    *result = atom{};
    t_jsonreader *reader = jsonreader_new();
    if (!reader) return -1;
    long r = jsonreader_parse(reader, text, result);
    if (r != 0) {
        if (errstr) jsonreader_errorstring(reader, text, errstr);
        *result = atom{};
    }
    object_free(reader);
    return r;
}

// Text of the atoms as the converter reads them: symbols unescaped, and
// symbols that read as numbers quoted (they stay strings).
char *atoms_text(long ac, atom *av) {
    long size = 0;
    char *text = nullptr;
    if (atom_gettext(ac, av, &size, &text, ATOMTEXT_NOESCAPE | ATOMTEXT_QUOTENUMERIC) != 0) return nullptr;
    return text;
}

// --- Dictionary to loose atoms -------------------------------------------------------------

struct atom_writer {
    atom *block;
    long capacity;
    long count;
    bool failed;

    void push(const atom &a) {
        if (failed) return;
        if (count == capacity) {
            const long grown = capacity > 0 ? capacity * 2 : 4;
            auto *bigger = reinterpret_cast<atom *>(sysmem_resizeptr(block, static_cast<unsigned long>(grown) * sizeof(atom)));
            if (!bigger) {
                failed = true;
                return;
            }
            block = bigger;
            capacity = grown;
        }
        block[count++] = a;
    }
    void push_sym(symbol *s) {
        atom a;
        atom_setsym(&a, s);
        push(a);
    }
};

struct loose_symbols {
    symbol *open, *close, *colon, *q_open, *q_close, *q_colon;
};
const loose_symbols &lsyms() {
    static const loose_symbols s{gensym("{"), gensym("}"), gensym(":"), gensym("\"{\""), gensym("\"}\""),
                                 gensym("\":\"")};
    return s;
}

void write_atoms(atom_writer &w, t_dictionary *d);

void write_entry(t_dictionary_entry *e, void *arg) {
    auto &w = *static_cast<atom_writer *>(arg);
    if (dictionary_entry_getflags(e) & DICTIONARY_FLAG_MEMORY) return;  // raw bytes, no atoms
    long n = 0;
    atom *av = nullptr;
    if (dictionary_entry_getvalues_ext(e, 0, &n, &av) != 0 || n < 1 || !av) return;
    const loose_symbols &s = lsyms();
    w.push_sym(dictionary_entry_getkey(e));
    w.push_sym(s.colon);
    if (is_of_class(av[0], sym_dictionary())) {
        w.push_sym(s.open);
        write_atoms(w, reinterpret_cast<t_dictionary *>(av[0].value.w_obj));
        w.push_sym(s.close);
        return;
    }
    for (long i = 0; i < n; ++i) {
        atom a = av[i];
        if (is_of_class(a, sym_string())) atom_setsym(&a, gensym(string_text(a.value.w_obj).c_str()));
        if (a.type == ATOM_SYM) {
            if (a.value.w_sym == s.open) atom_setsym(&a, s.q_open);
            else if (a.value.w_sym == s.close) atom_setsym(&a, s.q_close);
            else if (a.value.w_sym == s.colon) atom_setsym(&a, s.q_colon);
        }
        w.push(a);
    }
}

void write_atoms(atom_writer &w, t_dictionary *d) {
    dictionary_transaction_lock(d);
    dictionary_walk(d, write_entry, &w);
    dictionary_transaction_unlock(d);
}

// --- Template check ------------------------------------------------------------------------

// One value of a dictionary, read under its lock and usable after: texts
// copied, a leading dictionary held by a reference.
struct value_copy {
    struct item {
        atom a;
        bool is_text;
        std::string text;
    };
    bool found = false;
    std::vector<item> items;
    t_dictionary *nested = nullptr;  // retained

    value_copy() = default;
    value_copy(const value_copy &) = delete;
    value_copy &operator=(const value_copy &) = delete;
    ~value_copy() {
        if (nested) object_release(reinterpret_cast<object *>(nested));
    }
};

void read_value(t_dictionary *d, symbol *key, value_copy &v) {
    dictionary_transaction_lock(d);
    t_dictionary_entry *e = dictionary_findentry(d, key);
    long n = 0;
    atom *av = nullptr;
    if (e && dictionary_entry_getvalues_ext(e, 0, &n, &av) == 0 && av) {
        v.found = true;
        const bool block = dictionary_entry_getflags(e) & DICTIONARY_FLAG_MEMORY;
        for (long i = 0; i < n; ++i) {
            value_copy::item it{av[i], false, {}};
            if (!block && av[i].type == ATOM_SYM && av[i].value.w_sym) {
                it.is_text = true;
                it.text = av[i].value.w_sym->name;
            } else if (!block && is_of_class(av[i], sym_string())) {
                it.is_text = true;
                it.text = string_text(av[i].value.w_obj);
            }
            v.items.push_back(std::move(it));
        }
        if (!block && n >= 1 && is_of_class(av[0], sym_dictionary()) &&
            object_retain(av[0].value.w_obj) == 0)
            v.nested = reinterpret_cast<t_dictionary *>(av[0].value.w_obj);
    }
    dictionary_transaction_unlock(d);
}

bool same_atom(const value_copy::item &t, const value_copy::item &c) {
    if (t.is_text && c.is_text) return t.text == c.text;
    if (t.a.type != c.a.type) return false;
    switch (t.a.type) {
        case ATOM_LONG: return t.a.value.w_long == c.a.value.w_long;
        case ATOM_FLOAT: return t.a.value.w_float == c.a.value.w_float;
        case ATOM_SYM: return t.a.value.w_sym == c.a.value.w_sym;
        case ATOM_OBJ: return t.a.value.w_obj == c.a.value.w_obj;
        default: return t.a.value.w_long == c.a.value.w_long;
    }
}

bool validate(t_dictionary *templ, t_dictionary *candidate, int depth) {
    if (!templ || !candidate || depth > JSON_MAX_DEPTH) return false;
    long count = 0;
    symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(templ, &count, &keys) != 0) return false;
    bool ok = true;
    for (long k = 0; k < count && ok; ++k) {
        value_copy t, c;
        read_value(templ, keys[k], t);
        read_value(candidate, keys[k], c);
        if (!t.found) continue;  // gone since the keys were read
        if (!c.found || c.items.empty()) {
            ok = false;
        } else if (!t.items.empty() && t.items[0].is_text && t.items[0].text == "*") {
            // matches anything
        } else if (t.items.size() == 1 && t.nested && c.nested) {
            ok = validate(t.nested, c.nested, depth + 1);
        } else if (c.items.size() < t.items.size()) {
            ok = false;  // the candidate is never read past its end
        } else {
            for (std::size_t i = 0; i < t.items.size() && ok; ++i) ok = same_atom(t.items[i], c.items[i]);
        }
    }
    dictionary_freekeys(templ, count, keys);
    return ok;
}

}  // namespace

extern "C" {

long dictobj_jsonfromstring_validate(long *len, char **json, const char *text, long validate_flag) {
    if (!len || !json || !text) return -1;
    std::string out;
    const outcome r = convert(text, validate_flag != 0, 0, out);
    if (r == outcome::too_deep) object_error(nullptr, "dictionary text nests more deeply than %d levels", JSON_MAX_DEPTH);
    if (r != outcome::done) return -1;
    char *block = new_text(out);
    if (!block) return -1;
    *json = block;
    *len = static_cast<long>(out.size());
    return 0;
}

long dictobj_jsonfromstring(long *len, char **json, const char *text) {
    return dictobj_jsonfromstring_validate(len, json, text, 0);
}

long dictobj_dictionaryfromstring(t_dictionary **d, const char *text, long isjson, char *errstr) {
    if (!d) return -2;
    if (*d) object_free(*d);
    *d = nullptr;
    if (!text) return -1;
    char *converted = nullptr;
    const char *json = text;
    if (!isjson) {
        long len = 0;
        long r = dictobj_jsonfromstring_validate(&len, &converted, text, 0);
        if (r != 0) return r;
        json = converted;
    }
    atom result;
    long r = parse_json(json, &result, errstr);
    if (r != 0) {
        if (!errstr) cpost("dict_dictionaryfromstring(): json parsing failed to produce dictionary \n");
    } else if (is_of_class(result, sym_dictionary())) {
        *d = reinterpret_cast<t_dictionary *>(result.value.w_obj);
    } else {
        if (result.type == ATOM_OBJ && result.value.w_obj) object_free(result.value.w_obj);
        r = -1;
    }
    if (converted) sysmem_freeptr(converted);
    return r;
}

long dictobj_objectfromatoms_extended(object **o, void *, long ac, atom *av) {
    if (!o) return -1;
    *o = nullptr;
    if (ac <= 0 || !av) return -1;
    std::string text;
    if (av[0].type == ATOM_SYM && av[0].value.w_sym)
        text = av[0].value.w_sym->name;
    else if (is_of_class(av[0], sym_string()))
        text = string_text(av[0].value.w_obj);
    else
        return -1;
    bool decompressed = false;
    if (!text.empty() && is_digit(text[0])) {
        t_handle h = sysmem_newhandle(0);
        if (h && compression_decompressjson_headless(text.c_str(), static_cast<long>(text.size()), h) == 0 && *h) {
            text = *h;
            decompressed = true;
        }
        if (h) sysmem_freehandle(h);
    }
    std::size_t start = text.find_first_not_of(" \t");
    const char first = start == std::string::npos ? '{' : text[start];
    if (first == '"') {
        // A string up to the next double quote that no backslash escapes.
        std::size_t i = start + 1;
        while (i < text.size() && !(text[i] == '"' && text[i - 1] != '\\')) ++i;
        if (i >= text.size()) return decompressed ? 0 : -1;
        *o = reinterpret_cast<object *>(string_new(text.substr(start + 1, i - start - 1).c_str()));
        return 0;
    }
    if (first == '[' || first == '{') {
        atom result;
        const long r = parse_json(start == std::string::npos ? "{}" : text.c_str(), &result, nullptr);
        if (is_of_class(result, sym_dictionary()) || is_of_class(result, sym_atomarray()))
            *o = result.value.w_obj;
        else if (result.type == ATOM_OBJ && result.value.w_obj)
            object_free(result.value.w_obj);
        return r;
    }
    t_dictionary *d = nullptr;
    if (ac == 1) {
        long len = 0;
        char *json = nullptr;
        if (dictobj_jsonfromstring_validate(&len, &json, text.c_str(), 1) == 0) {
            char report[4096];
            dictobj_dictionaryfromstring(&d, json, 1, report);
            sysmem_freeptr(json);
        }
    } else {
        std::vector<atom> atoms(av, av + ac);
        atom_setsym(&atoms[0], gensym(text.c_str()));
        if (char *loose = atoms_text(ac, atoms.data())) {
            dictobj_dictionaryfromstring(&d, loose, 0, nullptr);
            sysmem_freeptr(loose);
        }
    }
    *o = reinterpret_cast<object *>(d ? d : dictionary_new());
    return 0;
}

long dictobj_dictionaryfromatoms_extended(t_dictionary **d, void *unused, long ac, atom *av) {
    if (!d) return -1;
    object *o = nullptr;
    dictobj_objectfromatoms_extended(&o, unused, ac, av);
    if (o && object_classname(o) == sym_dictionary()) {
        *d = reinterpret_cast<t_dictionary *>(o);
        return 0;
    }
    if (o) object_free(o);
    *d = nullptr;
    return -1;
}

long dictobj_dictionaryfromatoms(t_dictionary **d, long ac, atom *av) {
    if (!d) return -2;
    char *text = atoms_text(ac, av);
    if (!text) return -1;
    const long r = dictobj_dictionaryfromstring(d, text, 0, nullptr);
    sysmem_freeptr(text);
    return r;
}

long dictobj_dictionarytoatoms(t_dictionary *d, long *ac, atom **av) {
    if (!d || !ac || !av) return -1;
    atom_writer w{nullptr, 0, 0, false};
    if (*ac && *av) {
        w.block = *av;
        w.capacity = static_cast<long>(sysmem_ptrsize(*av) / sizeof(atom));
    } else {
        const long want = 4 * static_cast<long>(dictionary_getentrycount(d));
        w.capacity = want > 0 ? want : 4;
        w.block = reinterpret_cast<atom *>(sysmem_newptr(w.capacity * static_cast<long>(sizeof(atom))));
        if (!w.block) return -1;
    }
    write_atoms(w, d);
    *ac = w.count;
    *av = w.block;
    return w.count > 0 ? 0 : -1;
}

long dictobj_validate(t_dictionary *templ, t_dictionary *candidate) {
    return validate(templ, candidate, 0) ? 1 : 0;
}

}  // extern "C"
