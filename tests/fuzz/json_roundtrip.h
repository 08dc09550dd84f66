// The JSON round trip, shared by the fuzz target and the corpus replay test.
//
// The input is the text itself, NULs and all.
//
// What must hold:
//   - reading arbitrary bytes never reads past them and never crashes; a
//     failure hands back nothing and leaves a report that fits its buffer;
//   - a text that reads as an object or an array is written (W1), W1 reads
//     without error, and writing what it gave (W2) gives W1 again;
//   - a control byte other than tab, line feed and carriage return that a
//     \u escape put into a string is written as it is, and the reader skips
//     such bytes: when W1 holds one, W2 may lose it, and the comparison is
//     made one pass later (W3 must equal W2);
//   - json_skipobject stays within the text.
#pragma once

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

inline bool json_has_skipped_byte(const std::string &text) {
    for (unsigned char c : text)
        if (c && c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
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

    std::string w[4];
    w[1] = json_write(first.value);
    json_release(first);
    for (int pass = 2; pass <= 3; ++pass) {
        json_pass again = json_read(w[pass - 1].c_str(), w[pass - 1].size());
        if (again.result != 0) return "written text does not read back: " + again.report + " in " + w[pass - 1].substr(0, 300);
        w[pass] = json_write(again.value);
        json_release(again);
        if (pass == 2 && json_has_skipped_byte(w[1])) continue;
        if (w[pass] != w[pass - 1])
            return "writing what was read changed the text:\n" + w[pass - 1].substr(0, 300) + "\nbecame\n" +
                   w[pass].substr(0, 300);
        break;
    }
    return {};
}

}  // namespace qor::fuzz
