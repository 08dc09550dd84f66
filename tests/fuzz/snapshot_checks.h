// Arbitrary bytes as a snapshot, shared by the fuzz target and the corpus
// replay test.
//
// The bytes are read twice as a ".qorsnap" file (by its path, as "restore"
// and "importsnapshot" name one) and as the JSON of a snapshot dictionary,
// then given to a patcher of three "param" boxes as the "snapshot" section
// of its document, as a value (the list's value protocol) and as an applied
// dictionary.
//
// What must hold:
//   - nothing crashes, leaks or reads past the input;
//   - the file and the dictionary are accepted or refused alike, under the
//     same name and origin;
//   - the payload and the list are handed out as clones: two asks give the
//     same text, and a snapshot without them gives none;
//   - no types never fit, unless checking the entries of a list that has
//     none to refuse;
//   - the list's current index is -1 on an empty list and an index into it
//     otherwise, after loading, restoring every snapshot and applying;
//   - every parameter stays inside its range;
//   - the list saved into the document and loaded again has the same names.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_json.h"
#include "qor/qor_loadbang.h"
#include "qor/qor_loader.h"
#include "qor/qor_snapshots.h"

namespace qor::fuzz {

inline std::string snapshot_json(t_dictionary *d) {
    if (!d) return "(none)";
    std::string s;
    t_jsonwriter *w = jsonwriter_new();
    t_handle text = nullptr;
    if (jsonwriter_writedictionary(w, d) == 0 && jsonwriter_getoutput(w, &text) == 0 && text) s = *text;
    object_free(reinterpret_cast<object *>(w));
    return s;
}

inline std::string snapshot_folder_of_inputs() {
    static const std::string dir =
        (std::filesystem::temp_directory_path() / ("snapshot_fuzz_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    return dir;
}

// What a reader hands out, checked; "" when it holds.
inline std::string snapshot_reader_check(t_snapshotreader *r) {
    if (!snapshotreader_getname(r) || !snapshotreader_getorigin(r)) return "a reader without a name or origin";
    using getter = long (*)(t_snapshotreader *, t_dictionary **);
    using has = long (*)(t_snapshotreader *);
    const struct {
        const char *what;
        getter get;
        has held;
    } parts[] = {{"payload", snapshotreader_getpayload, snapshotreader_haspayload},
                 {"list", snapshotreader_getlist, snapshotreader_haslist}};
    for (const auto &part : parts) {
        t_dictionary *first = nullptr, *second = nullptr;
        const long a = part.get(r, &first), b = part.get(r, &second);
        std::string failure;
        if (part.held(r) && (a != 0 || !first)) failure = std::string("a held ") + part.what + " was not handed out";
        if (failure.empty() && (a != b || (first == nullptr) != (second == nullptr)))
            failure = std::string("two asks for the ") + part.what + " were answered differently";
        if (failure.empty() && first && second && first == second)
            failure = std::string("the ") + part.what + " was handed out twice, not cloned";
        if (failure.empty() && first && second && snapshot_json(first) != snapshot_json(second))
            failure = std::string("two clones of the ") + part.what + " differ";
        if (first) object_free(first);
        if (second) object_free(second);
        if (!failure.empty()) return failure;
    }
    symbol *patcher[] = {gensym("patcher")};
    symbol *several[] = {gensym("patcher"), gensym("list"), gensym("other")};
    if (snapshotreader_fitstype(r, 0, nullptr, 0)) return "a snapshot fits no types";
    for (long entries : {0L, 1L}) {
        snapshotreader_fitstype(r, 1, patcher, entries);
        snapshotreader_fitstype(r, 3, several, entries);
    }
    return "";
}

// The patcher the snapshots are given to: three "param" boxes of known
// ranges, named so that its snapshots are found by origin.
inline const char *snapshot_patcher_text() {
    return R"({"patcher": {"rect": [0, 0, 300, 200], "boxes": [)"
           R"({"box": {"id": "obj-1", "qorclass": "newobj", "text": "param gain @min 0 @max 1", "patching_rect": [10, 10, 60, 22]}},)"
           R"({"box": {"id": "obj-2", "qorclass": "newobj", "text": "param pan @min -1 @max 1", "patching_rect": [10, 40, 60, 22]}},)"
           R"({"box": {"id": "obj-3", "qorclass": "newobj", "text": "param steps @min 0 @max 10", "patching_rect": [10, 70, 60, 22]}})"
           R"(], "lines": []}})";
}

inline long snapshot_count(object *p) {
    return static_cast<long>(reinterpret_cast<intptr_t>(object_method(p, gensym("getnumsnapshots"))));
}
inline long snapshot_current(object *p) {
    return static_cast<long>(reinterpret_cast<intptr_t>(object_method(p, gensym("getcurrentsnapshot"))));
}
inline std::vector<std::string> snapshot_names(object *p) {
    std::vector<std::string> out;
    for (long i = 0, n = snapshot_count(p); i < n; ++i) {
        auto *s = static_cast<symbol *>(object_method(p, gensym("getsnapshotname"), reinterpret_cast<void *>(i)));
        out.push_back(s ? s->name : "(null)");
    }
    return out;
}
inline t_snapshotlist *snapshot_list(object *p) {
    return static_cast<t_snapshotlist *>(object_method(p, gensym("snapshotlist")));
}

// The current index and the parameters' ranges; "" when they hold.
inline std::string snapshot_state_check(object *p, const char *when) {
    const long n = snapshot_count(p), c = snapshot_current(p);
    if (n == 0 ? c != -1 : (c < -1 || c >= n))
        return std::string(when) + ": current " + std::to_string(c) + " of " + std::to_string(n);
    for (object *box = jpatcher_get_firstobject(p); box; box = jbox_get_nextobject(reinterpret_cast<t_jbox *>(box))) {
        object *o = jbox_get_object(box);
        if (!o || object_classname(o) != gensym("param")) continue;
        const double lo = object_attr_getfloat(o, gensym("min")), hi = object_attr_getfloat(o, gensym("max"));
        long ac = 0;
        atom *av = nullptr;
        std::string failure;
        if (object_method(o, gensym("getvalueof"), &ac, &av) == nullptr && ac > 0 && av &&
            (atom_gettype(av) == ATOM_LONG || atom_gettype(av) == ATOM_FLOAT)) {
            const double v = atom_getfloat(av);
            if (!(v >= lo - 1e-9 && v <= hi + 1e-9)) failure = std::string(when) + ": a value left its range";
        }
        if (av) sysmem_freeptr(av);
        if (!failure.empty()) return failure;
    }
    return "";
}

inline void snapshot_say(object *p, const char *selector, std::vector<atom> args = {}) {
    object_method_typed(p, gensym(selector), static_cast<long>(args.size()), args.data(), nullptr);
}

inline object *snapshot_load(t_dictionary *snapshot_section, t_path folder) {
    t_dictionary *doc = dictionary_fromjson(snapshot_patcher_text());
    if (!doc) return nullptr;
    object *inner = nullptr;
    if (snapshot_section && dictionary_getdictionary(doc, gensym("patcher"), &inner) == 0 && inner)
        dictionary_appenddictionary(reinterpret_cast<t_dictionary *>(inner), gensym("snapshot"),
                                    reinterpret_cast<object *>(dictionary_clone(snapshot_section)));
    object *p = jpatcher_load_fromdictionary("snapfuzz.qorpat", folder, doc, 0, nullptr);
    object_free(doc);
    loadbang_dequeue();  // the initial restore
    return p;
}

// The snapshots the patcher's list writes while un-embedding go: a long run
// would otherwise search ever more names for a free one.
inline void snapshot_clear_written() {
    // Only in a scratch home made for this process (the fuzz target's and
    // the test programs' own end in "-" and the process id).
    const char *home = std::getenv("HOME");
    const std::string mine = "-" + std::to_string(::getpid());
    if (!home || std::string(home).size() <= mine.size() ||
        std::string(home).compare(std::string(home).size() - mine.size(), mine.size(), mine) != 0)
        return;
    std::error_code ignored;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(home, ignored))
        if (entry.path().extension() == ".qorsnap") std::filesystem::remove(entry.path(), ignored);
}

inline std::string snapshot_list_check(t_dictionary *d) {
    t_path folder = 0;
    char bare[QOR_FILENAME_CHARS];
    path_frompathname(snapshot_folder_of_inputs().c_str(), &folder, bare);
    object *p = snapshot_load(d, folder);
    if (!p) return "no patcher";
    std::string failure = snapshot_state_check(p, "loaded");
    atom a[2];
    for (long i = 0, n = snapshot_count(p); failure.empty() && i < n && i < 8; ++i) {
        atom_setlong(a, i);
        snapshot_say(p, "restore", {a[0]});
        failure = snapshot_state_check(p, "restored");
    }
    if (failure.empty() && snapshot_count(p) > 0) {
        // Out of the document and back into it; the payload comes back from the file.
        atom_setlong(a, 0);
        atom_setlong(a + 1, 0);
        snapshot_say(p, "setembedsnapshot", {a[0], a[1]});
        atom_setlong(a + 1, 1);
        snapshot_say(p, "setembedsnapshot", {a[0], a[1]});
        object_method(p, gensym("proposename"), reinterpret_cast<void *>(0));
        object_method(p, gensym("proposename"), reinterpret_cast<void *>(-1));
        t_dictionary *all = nullptr;
        object_method(p, gensym("snapshotserialize"), &all);
        if (all) object_free(all);
        failure = snapshot_state_check(p, "embedded");
    }
    // As the list's value, and as a dictionary applied.
    if (failure.empty()) {
        atom v;
        atom_setobj(&v, reinterpret_cast<object *>(d));
        snapshotlist_setvalueof(snapshot_list(p), 1, &v);
        long ac = 0;
        atom *av = nullptr;
        if (snapshotlist_getvalueof(snapshot_list(p), &ac, &av) == 0 && ac == 1)
            object_free(atom_getobj(av));
        if (av) sysmem_freeptr(av);
        failure = snapshot_state_check(p, "set as the value");
    }
    if (failure.empty()) {
        object_method(p, gensym("applysnapshot"), d);
        failure = snapshot_state_check(p, "applied");
    }
    // Saved and loaded again: the same snapshots, once both have followed their files.
    if (failure.empty()) {
        snapshotlist_forceupdatefilesnapshots(snapshot_list(p));
        const std::vector<std::string> before = snapshot_names(p);
        t_dictionary *saved = dictionary_new();
        object_method(p, gensym("appendtodictionary"), saved);
        object *inner = nullptr;
        t_dictionary *section = nullptr;
        if (dictionary_getdictionary(saved, gensym("patcher"), &inner) == 0 && inner) {
            object *s = nullptr;
            if (dictionary_getdictionary(reinterpret_cast<t_dictionary *>(inner), gensym("snapshot"), &s) == 0)
                section = reinterpret_cast<t_dictionary *>(s);
        }
        if (!before.empty() && !section) failure = "a list of snapshots was not saved";
        if (failure.empty()) {
            object *again = snapshot_load(section, folder);
            if (!again) {
                failure = "the saved patcher did not load";
            } else {
                snapshotlist_forceupdatefilesnapshots(snapshot_list(again));
                if (snapshot_names(again) != before) failure = "the saved snapshots read back differently";
                if (failure.empty()) failure = snapshot_state_check(again, "loaded again");
                object_free(again);
            }
        }
        object_free(saved);
    }
    object_free(p);
    snapshot_clear_written();
    return failure;
}

inline std::string snapshot_check(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    // As a file, found by its path.
    const std::string file = snapshot_folder_of_inputs() + "/input.qorsnap";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    t_snapshotreader *from_file = snapshotreader_from_userpath(gensym(file.c_str()), 0);
    std::filesystem::remove(file);
    // As the dictionary the file's text reads as.
    t_dictionary *d = dictionary_fromjson(bytes.c_str());
    t_snapshotreader *from_dict = d ? snapshotreader_from_dictionary(d) : nullptr;
    std::string failure;
    if ((from_file != nullptr) != (from_dict != nullptr))
        failure = from_file ? "a file was read that its dictionary is not" : "a dictionary was read that its file is not";
    if (failure.empty() && from_file &&
        (snapshotreader_getname(from_file) != snapshotreader_getname(from_dict) ||
         snapshotreader_getorigin(from_file) != snapshotreader_getorigin(from_dict)))
        failure = "the file and its dictionary read under different names";
    for (t_snapshotreader *r : {from_file, from_dict})
        if (failure.empty() && r) failure = snapshot_reader_check(r);
    if (from_file) object_free(from_file);
    if (from_dict) object_free(from_dict);
    // As a document's snapshots.
    if (failure.empty() && d) failure = snapshot_list_check(d);
    if (d) object_free(d);
    return failure;
}

}  // namespace qor::fuzz
