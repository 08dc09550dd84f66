// What must hold for any bytes read as a text preference file (input that
// starts as gzip data is inflated first, to at most 1 MiB): the text is
// written into the Settings folder and read as the program reads its text
// preference files. Every message to "anyone", a receiver that takes any
// message, runs, however many lines the file has, and so do the messages
// after one that is refused. The application receiver's search-path messages
// are run with path names that name no folder (the check reads the file, it
// does not walk the disk); the search-path slots never pass the 32767
// folders the path table can name. Returns "" when all holds, else what
// failed.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::fuzz {

struct text_prefs_probe {
    object ob;
};

inline long &text_prefs_heard() {
    static long heard = 0;
    return heard;
}

inline void text_prefs_probe_any(text_prefs_probe *, symbol *, long, atom *) { ++text_prefs_heard(); }
inline void text_prefs_probe_long(text_prefs_probe *, t_atom_long) { ++text_prefs_heard(); }
inline void text_prefs_probe_float(text_prefs_probe *, double) { ++text_prefs_heard(); }

// The search-path messages with every symbol made a path name that names
// no folder.
inline std::vector<atom> text_prefs_nowhere(long argc, atom *argv) {
    std::vector<atom> args(argv, argv + (argv && argc > 0 ? argc : 0));
    for (atom &a : args)
        if (a.type == ATOM_SYM && a.value.w_sym && a.value.w_sym->name[0])
            atom_setsym(&a, gensym(("/qor-check-nowhere/" + std::string(a.value.w_sym->name)).c_str()));
    return args;
}
inline void text_prefs_searchpath(text_prefs_probe *, symbol *s, long argc, atom *argv) {
    std::vector<atom> args = text_prefs_nowhere(argc, argv);
    path_setsearchpath(nullptr, s, static_cast<long>(args.size()), args.empty() ? nullptr : args.data());
}
inline void text_prefs_helppath(text_prefs_probe *, symbol *, long argc, atom *argv) {
    std::vector<atom> args = text_prefs_nowhere(argc, argv);
    if (!args.empty() && args[0].type == ATOM_SYM) path_sethelppath(nullptr, args[0].value.w_sym);
}
inline void text_prefs_nothing(text_prefs_probe *, symbol *, long, atom *) {}

template <typename F>
method text_prefs_method(F *f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

inline qorclass *text_prefs_class(const char *name, bool searchpaths) {
    qorclass *c = class_new(name, nullptr, nullptr, sizeof(text_prefs_probe), nullptr, 0);
    if (searchpaths) {
        for (const char *s : {"setsearchpath", "setsearchpath_nonrecursive"})
            class_addmethod(c, text_prefs_method(text_prefs_searchpath), s, ARG_ATOMS, 0);
        class_addmethod(c, text_prefs_method(text_prefs_helppath), "sethelppath", ARG_ATOMS, 0);
        class_addmethod(c, text_prefs_method(text_prefs_nothing), "setactionpath", ARG_ATOMS, 0);
    } else {
        class_addmethod(c, text_prefs_method(text_prefs_probe_any), "anything", ARG_ATOMS, 0);
        class_addmethod(c, text_prefs_method(text_prefs_probe_any), "list", ARG_ATOMS, 0);
        class_addmethod(c, text_prefs_method(text_prefs_probe_any), "bang", ARG_ATOMS, 0);
        class_addmethod(c, text_prefs_method(text_prefs_probe_long), "int", ARG_LONG, 0);
        class_addmethod(c, text_prefs_method(text_prefs_probe_float), "float", ARG_FLOAT, 0);
    }
    class_register(gensym("nobox"), c);
    return c;
}

// "anyone", which counts what it hears, and the stand-in of the application
// receiver, each made once.
inline object *text_prefs_anyone() {
    static object *x = [] {
        auto *o = static_cast<object *>(object_alloc(text_prefs_class("text_prefs_anyone", false)));
        gensym("anyone")->binding = o;
        textpreferences_allow("anyone", nullptr);
        return o;
    }();
    return x;
}
inline object *text_prefs_qor_standin() {
    static object *x = [] {
        // What "qorsearchpaths.txt" carries, as the program allows it.
        for (const char *s : {"setsearchpath", "setsearchpath_nonrecursive", "sethelppath", "setactionpath"})
            textpreferences_allow("qor", s);
        return static_cast<object *>(object_alloc(text_prefs_class("text_prefs_qor", true)));
    }();
    return x;
}

// Gzip data inflated, at most 1 MiB; any other bytes as they are.
inline std::string text_prefs_text(const std::uint8_t *data, std::size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    if (size < 2 || data[0] != 0x1f || data[1] != 0x8b) return text;
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return text;
    std::string out;
    std::vector<unsigned char> buffer(65536);
    z.next_in = const_cast<Bytef *>(data);
    z.avail_in = static_cast<uInt>(size);
    int r = Z_OK;
    while (r == Z_OK && out.size() < (1u << 20)) {
        z.next_out = buffer.data();
        z.avail_out = static_cast<uInt>(buffer.size());
        r = inflate(&z, Z_NO_FLUSH);
        out.append(reinterpret_cast<const char *>(buffer.data()), buffer.size() - z.avail_out);
        if (z.avail_out == buffer.size() && r == Z_OK) break;  // no progress
    }
    inflateEnd(&z);
    out.resize(std::min<std::size_t>(out.size(), 1u << 20));
    return r == Z_STREAM_END || !out.empty() ? out : text;
}

// The messages to "anyone" that the reader runs: those of at most 4096
// atoms (the evaluation's stack), each up to a ";" or ",".
inline long text_prefs_expected(const std::string &text) {
    t_binbuf *b = binbuf_new();
    t_handle h = sysmem_newhandle(static_cast<long>(text.size()) + 1);
    long expected = 0;
    if (b && h) {
        std::memcpy(*h, text.data(), text.size());
        (*h)[text.size()] = 0;
        if (binbuf_text(b, h, static_cast<long>(text.size())) == 0) {
            std::vector<atom> in;
            long tp = 0, vp = 0;
            atom a;
            while (binbuf_getatom(b, &tp, &vp, &a) == 0) in.push_back(a);
            auto separator = [](const atom &x) { return x.type == ATOM_SEMI || x.type == ATOM_COMMA; };
            size_t i = 0;
            while (i < in.size()) {
                while (i < in.size() && in[i].type == ATOM_SEMI) ++i;
                if (i >= in.size()) break;
                const atom &receiver = in[i++];
                const bool anyone = receiver.type == ATOM_SYM && receiver.value.w_sym == gensym("anyone");
                for (;;) {
                    const size_t start = i;
                    while (i < in.size() && !separator(in[i])) ++i;
                    if (anyone && i > start && i - start <= 4096) ++expected;
                    if (i < in.size() && in[i].type == ATOM_COMMA) {
                        ++i;
                        continue;
                    }
                    break;
                }
            }
        }
    }
    if (h) sysmem_freehandle(h);
    if (b) freeobject(reinterpret_cast<object *>(b));
    return expected;
}

inline std::string text_prefs_check(const std::uint8_t *data, std::size_t size) {
    const std::string text = text_prefs_text(data, size);
    char native[QOR_PATH_CHARS] = "";
    if (path_nameconform("Support:/Settings", native, QOR_PATHSTYLE_SLASH, QOR_PATHTYPE_NATIVE) != 0)
        return "no Settings folder";
    std::error_code ignored;
    std::filesystem::create_directories(native, ignored);
    {
        std::ofstream out(std::string(native) + "/fuzz-textprefs.txt", std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    text_prefs_anyone();
    symbol *qor = gensym("qor");
    void *application = qor->binding;
    qor->binding = text_prefs_qor_standin();
    text_prefs_heard() = 0;
    const short read = textpreferences_read("fuzz-textprefs.txt", 0, 0);
    qor->binding = application;
    if (read != 0) return "the file was not read";
    const long expected = text_prefs_expected(text);
    if (text_prefs_heard() != expected)
        return "\"anyone\" heard " + std::to_string(text_prefs_heard()) + " messages, not " + std::to_string(expected);
    if (path_getprefsize(PATHPREF_SEARCH) > 32767) return "the search path has more than 32767 slots";
    return "";
}

}  // namespace qor::fuzz
