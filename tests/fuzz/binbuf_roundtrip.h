// The binbuf text round trip, shared by the fuzz target and the corpus replay
// test.
//
// The first byte of the input chooses how many arguments the evaluation
// gets (its value modulo 10); the rest is the text, NULs and all.
//
// What must hold:
//   - reading arbitrary bytes (binbuf_text, binbuf_addtext, atombuf_text)
//     never fails and never reads past them;
//   - the atoms read (A), written as text (T1) and read again (B), are the
//     same atoms, except that a float comes back as its own written piece
//     reads; writing B and reading it again gives B by the same rule;
//   - an atom buffer read from valid UTF-8 holds the same atoms as the
//     binbuf, and writes the same text;
//   - adding the text appends as many atoms, none of them a separator;
//   - evaluating A without its semicolons against a receiver that takes any
//     message sends only to that receiver, and never fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::fuzz {

namespace binbuf_detail {

inline std::string describe(const atom &a) {
    char buf[96];
    switch (a.type) {
        case ATOM_FLOAT: std::snprintf(buf, sizeof buf, "F%.17g", a.value.w_float); return buf;
        case ATOM_SYM:
        case ATOM_DOLLSYM: {
            std::string text = a.value.w_sym ? a.value.w_sym->name : "(null)";
            if (text.size() > 60) text = text.substr(0, 60) + "...(" + std::to_string(text.size()) + ")";
            return (a.type == ATOM_SYM ? "S:" : "D:") + text;
        }
        default: std::snprintf(buf, sizeof buf, "T%d:%ld", a.type, static_cast<long>(a.value.w_long)); return buf;
    }
}

inline std::vector<atom> atoms_of(t_binbuf *b) {
    std::vector<atom> v;
    long tp = 0, vp = 0;
    atom a{};
    while (binbuf_getatom(b, &tp, &vp, &a) == 0) v.push_back(a);
    return v;
}

inline bool to_text(t_binbuf *b, std::string &out) {
    t_handle h = sysmem_newhandle(0);
    long len = 0;
    const bool ok = h && binbuf_totext(b, h, &len) == 0;
    if (ok) out.assign(*h, static_cast<std::size_t>(len));
    sysmem_freehandle(h);
    return ok;
}

inline bool from_text(t_binbuf *b, const std::string &text) {
    char *p = const_cast<char *>(text.data());
    return binbuf_text(b, &p, static_cast<long>(text.size())) == 0;
}

inline bool same(const atom &a, const atom &b) {
    if (a.type != b.type) return false;
    if (a.type == ATOM_SEMI || a.type == ATOM_COMMA) return true;
    return std::memcmp(&a.value, &b.value, sizeof a.value) == 0;
}

// The atom that a float's own piece of text reads as.
inline bool float_reads_as(t_binbuf *scratch, const atom &f, atom *out) {
    atom copy = f;
    binbuf_clear(scratch);
    binbuf_insq(scratch, 1, &copy, 0, 0);
    std::string piece;
    if (!to_text(scratch, piece) || !from_text(scratch, piece)) return false;
    const std::vector<atom> v = atoms_of(scratch);
    if (v.size() != 1) return false;
    *out = v[0];
    return true;
}

inline std::string compare(t_binbuf *scratch, const std::vector<atom> &a, const std::vector<atom> &b,
                           const std::string &text) {
    if (a.size() != b.size())
        return "count " + std::to_string(a.size()) + " became " + std::to_string(b.size()) + " through: " +
               text.substr(0, 300);
    for (std::size_t i = 0; i < a.size(); ++i) {
        atom want = a[i];
        if (a[i].type == ATOM_FLOAT && !float_reads_as(scratch, a[i], &want)) return "a float's piece did not read";
        if (!same(want, b[i]))
            return "atom " + std::to_string(i) + " " + describe(a[i]) + " became " + describe(b[i]) +
                   " through: " + text.substr(0, 300);
    }
    return {};
}

struct sink {
    object ob;
};

inline void *sink_anything(sink *, symbol *, long, atom *) { return nullptr; }

inline qorclass *sink_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("binbuf_fuzz_sink", nullptr, nullptr, sizeof(sink), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(sink_anything)), "anything",
                        ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

struct binbufs {
    std::vector<t_binbuf *> all;
    t_binbuf *make() {
        all.push_back(binbuf_new());
        return all.back();
    }
    ~binbufs() {
        for (t_binbuf *b : all) object_free(b);
    }
};

}  // namespace binbuf_detail

// Empty when everything holds, else what went wrong.
inline std::string binbuf_roundtrip(const std::uint8_t *data, std::size_t size) {
    using namespace binbuf_detail;
    if (size == 0) return {};
    const long nargs = data[0] % 10;
    std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
    binbufs keep;
    t_binbuf *a = keep.make(), *b = keep.make(), *c = keep.make(), *added = keep.make(), *scratch = keep.make();
    if (!a || !b || !c || !added || !scratch) return "no binbuf";

    if (!from_text(a, input)) return "binbuf_text failed";
    const std::vector<atom> A = atoms_of(a);
    if (static_cast<long>(A.size()) != binbuf_countatoms(a)) return "the cursors disagree with the count";

    std::string t1, t2;
    if (!to_text(a, t1)) return "binbuf_totext failed";
    // A word cut at the lexer's limit may end inside a UTF-8 sequence; such a
    // text reads back as Mac Roman and is not compared.
    const bool utf8 = charset_isvalidutf8(t1.data(), static_cast<long>(t1.size()), nullptr);
    if (utf8) {
        if (!from_text(b, t1)) return "binbuf_text of the text form failed";
        const std::vector<atom> B = atoms_of(b);
        if (std::string e = compare(scratch, A, B, t1); !e.empty()) return e;
        if (!to_text(b, t2) || !from_text(c, t2)) return "the second pass failed";
        if (std::string e = compare(scratch, B, atoms_of(c), t2); !e.empty()) return "second pass: " + e;
    }

    // Atom buffers read the same text the same way and write it alike.
    if (charset_isvalidutf8(input.data(), static_cast<long>(input.size()), nullptr)) {
        t_atombuf *ab = nullptr;
        char *p = input.data();
        atombuf_text(&ab, &p, static_cast<long>(input.size()));
        if (!ab) return "atombuf_text failed";
        std::string e;
        if (atombuf_count(ab) != static_cast<long>(A.size())) e = "the atom buffer read another count";
        for (long i = 0; e.empty() && i < atombuf_count(ab); ++i)
            if (!same(ab->a_argv[i], A[static_cast<std::size_t>(i)])) e = "the atom buffer read another atom";
        t_handle h = sysmem_newhandle(0);
        long len = 0;
        if (e.empty() && (atombuf_totext(ab, h, &len) != 0 || std::string(*h, static_cast<std::size_t>(len)) != t1))
            e = "the atom buffer wrote another text";
        sysmem_freehandle(h);
        atombuf_free(ab);
        if (!e.empty()) return e;
    }

    char *p = input.data();
    if (binbuf_addtext(added, &p, static_cast<long>(input.size())) != 0) return "binbuf_addtext failed";
    const std::vector<atom> D = atoms_of(added);
    if (D.size() != A.size()) return "binbuf_addtext read another count";
    for (const atom &x : D)
        if (x.type == ATOM_SEMI || x.type == ATOM_COMMA) return "binbuf_addtext kept a separator";

    // Evaluation against one receiver only: the semicolons go.
    std::vector<atom> messages;
    for (const atom &x : A)
        if (x.type != ATOM_SEMI) messages.push_back(x);
    binbuf_clear(scratch);
    for (std::size_t i = 0; i < messages.size(); i += 4096) {
        const std::size_t n = messages.size() - i < 4096 ? messages.size() - i : 4096;
        if (binbuf_insq(scratch, static_cast<short>(n), messages.data() + i, 1, 0) != 0) return "binbuf_insq failed";
    }
    object *receiver = static_cast<object *>(object_alloc(sink_class()));
    atom args[9];
    for (long i = 0; i < 9; ++i) atom_setsym(args + i, gensym(i % 2 ? "arg" : "$1"));
    binbuf_eval(scratch, static_cast<short>(nargs), args, receiver);
    aeval(static_cast<long>(messages.size()), messages.data(), nargs, args, receiver);
    freeobject(receiver);
    return {};
}

}  // namespace qor::fuzz
