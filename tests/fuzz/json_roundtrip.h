// The JSON round trip, shared by the fuzz target and the corpus replay test.
//
// The input is the text itself, NULs and all.
//
// What must hold:
//   - reading arbitrary bytes never reads past them and never crashes; a
//     failure hands back nothing and leaves a report that fits its buffer;
//   - a text that reads as an object or an array is written (W1), W1 holds
//     no control byte but the line feeds of its layout (control bytes in
//     strings are escaped), W1 reads without error as the same values (a
//     text stays a text, not a separator or a placeholder), and writing what
//     it gave (W2) gives W1 again;
//   - json_skipobject stays within the text.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "qor/qor.h"

namespace qor::fuzz {

struct json_pass {
    long result = -1;
    atom value{};
    std::string report;
};

inline json_pass json_read(const char *text, std::size_t len) {
    json_pass p;
    t_jsonreader *r = jsonreader_new();
    p.result = jsonreader_parse_len(r, text, static_cast<t_atom_long>(len), &p.value);
    char buf[300];
    std::memset(buf, 'X', sizeof buf);
    jsonreader_errorstring(r, text, buf);
    if (std::memchr(buf, '\0', 256)) p.report = buf;
    else p.report = "(unterminated)";
    object_free(r);
    return p;
}

inline void json_release(json_pass &p) {
    if (p.value.type == ATOM_OBJ && p.value.value.w_obj) object_free(p.value.value.w_obj);
    p.value = atom{};
}

inline std::string json_write(const atom &a) {
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writeatom(w, &a);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    std::string out = h && *h ? std::string(*h) : std::string();
    object_free(w);
    return out;
}

inline bool json_is_container(const atom &a) {
    if (a.type != ATOM_OBJ || !a.value.w_obj) return false;
    symbol *cls = object_classname(a.value.w_obj);
    return cls == gensym("dictionary") || cls == gensym("atomarray");
}

// Whether two values the reader made are the same: the same kinds of atom
// with the same numbers and texts, dictionaries with the same keys in the
// same order. The first is the value written, the second what was read back.
inline bool json_same(const atom &a, const atom &b);

inline bool json_same_atoms(long n, const atom *a, long m, const atom *b) {
    if (n != m) return false;
    for (long i = 0; i < n; ++i)
        if (!json_same(a[i], b[i])) return false;
    return true;
}

inline bool json_same(const atom &a, const atom &b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case ATOM_LONG:
        case ATOM_DOLLAR: return a.value.w_long == b.value.w_long;
        case ATOM_FLOAT:  // a number too large for a double is written as 0
            return (std::isfinite(a.value.w_float) ? a.value.w_float : 0.0) == b.value.w_float;
        case ATOM_SYM:
        case ATOM_DOLLSYM: return a.value.w_sym == b.value.w_sym;
        case ATOM_OBJ: break;
        default: return true;
    }
    symbol *cls = object_classname(a.value.w_obj);
    if (cls != object_classname(b.value.w_obj)) return false;
    if (cls == gensym("string"))
        return std::strcmp(string_getptr(reinterpret_cast<t_string *>(a.value.w_obj)),
                           string_getptr(reinterpret_cast<t_string *>(b.value.w_obj))) == 0;
    if (cls == gensym("atomarray")) {
        auto *x = reinterpret_cast<t_atomarray *>(a.value.w_obj);
        auto *y = reinterpret_cast<t_atomarray *>(b.value.w_obj);
        return json_same_atoms(static_cast<long>(x->count), x->atoms, static_cast<long>(y->count), y->atoms);
    }
    if (cls != gensym("dictionary")) return false;
    auto *x = reinterpret_cast<t_dictionary *>(a.value.w_obj);
    auto *y = reinterpret_cast<t_dictionary *>(b.value.w_obj);
    long n = 0, m = 0;
    symbol **xk = nullptr, **yk = nullptr;
    dictionary_getkeys_ordered(x, &n, &xk);
    dictionary_getkeys_ordered(y, &m, &yk);
    bool same = n == m;
    for (long i = 0; same && i < n; ++i) {
        atom u{}, v{};
        same = xk[i] == yk[i] && dictionary_getatom_ext(x, xk[i], 0, &u) == 0 &&
               dictionary_getatom_ext(y, yk[i], 0, &v) == 0 && json_same(u, v);
    }
    if (xk) dictionary_freekeys(x, n, xk);
    if (yk) dictionary_freekeys(y, m, yk);
    return same;
}

// A byte below 0x20 other than the line feed, which only a string could hold.
inline bool json_has_raw_control_byte(const std::string &text) {
    for (unsigned char c : text)
        if (c < 0x20 && c != '\n') return true;
    return false;
}

// Empty when everything holds, else what went wrong.
inline std::string json_roundtrip(const std::uint8_t *data, std::size_t size) {
    // Never a null pointer, even for no bytes.
    const std::string whole(reinterpret_cast<const char *>(data), size);
    json_pass first = json_read(whole.data(), whole.size());
    if (first.report == "(unterminated)") return "the error report overran its buffer";
    if (first.result != 0) {
        if (first.value.type != ATOM_NONE) return "a failed parse handed back a value";
        if (first.report == "error: none") return "a failed parse reports no error";
        return {};
    }
    if (!json_is_container(first.value)) {
        json_release(first);
        return "a successful parse gave no object or array";
    }

    // json_skipobject over a terminated copy of the text.
    if (const char *end = json_skipobject(whole.c_str()))
        if (end < whole.c_str() || end > whole.c_str() + std::strlen(whole.c_str()))
            return "json_skipobject went past the text";

    const std::string w1 = json_write(first.value);
    if (json_has_raw_control_byte(w1)) {
        json_release(first);
        return "the written text holds a raw control byte: " + w1.substr(0, 300);
    }
    json_pass again = json_read(w1.c_str(), w1.size());
    if (again.result != 0) {
        json_release(first);
        return "written text does not read back: " + again.report + " in " + w1.substr(0, 300);
    }
    const bool same = json_same(first.value, again.value);
    json_release(first);
    const std::string w2 = json_write(again.value);
    json_release(again);
    if (!same) return "the written text reads back as other values: " + w1.substr(0, 300);
    if (w2 != w1)
        return "writing what was read changed the text:\n" + w1.substr(0, 300) + "\nbecame\n" + w2.substr(0, 300);
    return {};
}

}  // namespace qor::fuzz
