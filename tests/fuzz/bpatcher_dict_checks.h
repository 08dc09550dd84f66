// The checks of bpatcher boxes made from any saved dictionary, shared by
// the fuzz target and bpatcher_test.
//
// The input: a flags byte (bit 0 "embed", bit 1 "extract", bit 2 the
// embedded "patcher" from the last line, bit 3 the box typed as text
// "bpatcher <name> <args>" instead of a dictionary, bits 4-6 a file of the
// folder to name instead of the first line), then lines: the name, the
// "args" atoms, the legacy "stdargs" atoms and a patcher dictionary as JSON
// text. The folder holds small patcher files: one with an inlet and two
// outlets, one holding a bpatcher of itself, two that hold each other, a
// legacy text file beside a JSON file of the same base name and one that is
// no patcher. What must hold: the box is made or refused without harm (ASan
// and UBSan watch), never loads without end, its name and arguments read
// back, and it saves and is made again from what it saved.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "qor/qor.h"
#include "qor/qor_jbox.h"

namespace qor::fuzz {

inline t_path bpatcher_folder() {
    static t_path folder = [] {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("bpatcher-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        auto put = [&dir](const char *name, const std::string &bytes) {
            std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
        };
        const std::string io = R"({"box": {"id": "obj-1", "qorclass": "inlet", "patching_rect": [10, 10, 30, 30]}},
            {"box": {"id": "obj-2", "qorclass": "outlet", "patching_rect": [10, 100, 30, 30]}},
            {"box": {"id": "obj-3", "qorclass": "outlet", "patching_rect": [60, 100, 30, 30]}})";
        auto file = [&io](const std::string &extra) {
            return R"({"patcher": {"rect": [10, 20, 400, 300], "openrect": [0, 0, 120, 80], "boxes": [)" + io +
                   extra + "]}}";
        };
        auto holding = [](const char *name) {
            return std::string(R"(, {"box": {"id": "obj-9", "qorclass": "bpatcher", "name": ")") + name +
                   R"(", "patching_rect": [100, 100, 100, 60]}})";
        };
        put("plain.qorpat", file(""));
        put("self.qorpat", file(holding("self.qorpat")));
        put("ping.qorpat", file(holding("pong.qorpat")));
        put("pong.qorpat", file(holding("ping.qorpat")));
        put("twin.qorpat", file(""));
        put("twin.pat", "#N vpatcher 10 10 200 200;\n#P inlet 10 10 15 0;\n#P pop;\n");
        put("notapatcher.qorpat", "[1, 2, 3]");
        put("nested.qorpat", file(holding("plain.qorpat")));
        t_path id = 0;
        char name[QOR_PATH_CHARS];
        if (path_frompathname(dir.string().c_str(), &id, name) != 0) return t_path(0);
        path_addpath(id, 0, 0);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("bpatcher-fuzz-" + std::to_string(::getpid())),
                                        ignored);
        });
        return id;
    }();
    return folder;
}

// A JSON string of any bytes.
inline std::string bpatcher_json_string(const std::string &s) {
    std::string out = "\"";
    static const char *hex = "0123456789abcdef";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Atom text as a JSON array of its atoms (numbers as numbers).
inline std::string bpatcher_json_atoms(const std::string &text) {
    long ac = 0;
    atom *av = nullptr;
    std::string out = "[";
    if (atom_setparse(&ac, &av, text.c_str()) == 0)
        for (long i = 0; i < ac && i < 400; ++i) {
            if (i) out += ", ";
            if (atom_gettype(av + i) == ATOM_LONG)
                out += std::to_string(atom_getlong(av + i));
            else if (atom_gettype(av + i) == ATOM_FLOAT)
                out += std::to_string(atom_getfloat(av + i));
            else
                out += bpatcher_json_string(atom_getsym(av + i)->name);
        }
    if (av) sysmem_freeptr(av);
    return out + "]";
}

// A box of the class from a dictionary, in the patcher.
inline t_jbox *bpatcher_box_from(object *parent, const char *classname, t_dictionary *d) {
    if (!d) return nullptr;
    dictionary_appendobject_flags(d, gensym("#P"), parent, DICTIONARY_FLAG_REFERENCE);
    atom a;
    atom_setobj(&a, d);
    return static_cast<t_jbox *>(object_new_typed(gensym("box"), gensym(classname), 1, &a));
}

// The saved dictionary of the patcher's first bpatcher box (a copy), or null.
inline t_dictionary *bpatcher_saved_box(object *parent) {
    t_dictionary *d = dictionary_new(), *p = nullptr, *found = nullptr;
    object_method(parent, gensym("appendtodictionary"), d);
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getdictionary(d, gensym("patcher"), reinterpret_cast<object **>(&p)) == 0 && p &&
        dictionary_getatoms(p, gensym("boxes"), &ac, &av) == 0)
        for (long i = 0; i < ac && !found; ++i) {
            t_dictionary *wrap = reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), *box = nullptr;
            symbol *cls = nullptr;
            if (wrap && dictionary_getdictionary(wrap, gensym("box"), reinterpret_cast<object **>(&box)) == 0 && box &&
                dictionary_getsym(box, gensym("qorclass"), &cls) == 0 && cls == gensym("bpatcher"))
                found = dictionary_clone(box);
        }
    object_free(d);
    return found;
}

inline std::string bpatcher_dict_check(const std::uint8_t *data, std::size_t size) {
    static const char *const files[] = {"plain.qorpat", "self.qorpat", "ping.qorpat", "twin.pat",
                                        "notapatcher.qorpat", "nested.qorpat", "missing.qorpat", ""};
    if (size < 1 || !bpatcher_folder()) return "";
    const unsigned flags = data[0];
    const std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    std::string line[4];
    std::size_t at = 0;
    for (int i = 0; i < 4 && at <= rest.size(); ++i) {
        std::size_t end = i == 3 ? std::string::npos : rest.find('\n', at);
        if (end == std::string::npos) end = rest.size();
        line[i] = rest.substr(at, end - at);
        at = end + 1;
    }
    const unsigned pick = (flags >> 4) & 7;
    const std::string name = pick ? files[pick - 1] : line[0];

    object *parent = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    if (!parent) return "no patcher";
    t_jbox *box = nullptr;
    t_dictionary *d = nullptr;
    if (flags & 8) {
        // As typed: the name and the arguments as one text.
        d = dictionary_fromjson(("{\"qorclass\": \"newobj\", \"text\": " +
                                 bpatcher_json_string("bpatcher " + name + " " + line[1]) +
                                 ", \"patching_rect\": [20, 20, 100, 60]}")
                                    .c_str());
        box = bpatcher_box_from(parent, "newobj", d);
    } else {
        std::string json = "{\"qorclass\": \"bpatcher\", \"patching_rect\": [20, 20, 100, 60], \"name\": " +
                           bpatcher_json_string(name) + ", \"args\": " + bpatcher_json_atoms(line[1]) +
                           ", \"stdargs\": " + bpatcher_json_atoms(line[2]) +
                           ", \"embed\": " + std::to_string(flags & 1) +
                           ", \"extract\": " + std::to_string((flags >> 1) & 1);
        if (flags & 4) {
            // The embedded content, when its text is a dictionary.
            if (t_dictionary *inner = dictionary_fromjson(line[3].c_str())) {
                object_free(inner);
                json += ", \"patcher\": " + line[3];
            }
        }
        d = dictionary_fromjson((json + "}").c_str());
        box = bpatcher_box_from(parent, "bpatcher", d);
    }
    if (d) object_free(d);
    std::string failure;
    if (box) {
        const bool typed = (flags & 8) != 0, plain = !(flags & 1) && !(flags & 4);
        // A name longer than the file search takes loads nothing (never a
        // file of a cut name).
        symbol *n = typed ? nullptr : object_attr_getsym(box, gensym("name"));
        if (plain && n && std::strlen(n->name) >= 2048 && jbox_getobject(box) != &box->b_ob)
            failure = "a name longer than the buffers loaded something";
        long ac = 0;
        atom *av = nullptr;
        if (failure.empty() && !typed && object_attr_getvalueof(box, gensym("args"), &ac, &av) == 0 && ac > 256)
            failure = "more than 256 arguments were kept";
        if (av) sysmem_freeptr(av);
        // Saved and made again from what it saved.
        if (failure.empty())
            if (t_dictionary *again = bpatcher_saved_box(parent)) {
                object *copy =
                    static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
                if (copy) {
                    if (t_jbox *remade = bpatcher_box_from(copy, "bpatcher", again)) {
                        symbol *was = object_attr_getsym(box, gensym("name"));
                        symbol *now = object_attr_getsym(remade, gensym("name"));
                        if (!typed && was != now) failure = "the saved box names another file";
                    }
                    object_free(copy);
                }
                object_free(again);
            }
    }
    object_free(parent);
    return failure;
}

}  // namespace qor::fuzz
