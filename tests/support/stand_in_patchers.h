// Headless stand-ins for the patcher layer's classes, answering the messages
// and attributes that the kernel's patcher helpers use:
// - "jpatcher": "subpatcher" (itself for index 0), "traverseunique" (walks
//   itself and the patchers in its boxes once each, stopping when the
//   callback answers non-zero), "getvnewobj" and "getparent" (out
//   arguments), and the attributes "arguments", "toppatcher", "firstview";
// - "newobj": an object box that answers "understands" with a set atom;
// - "bpatcher": nothing but its name;
// - "sp_voices": an object with several subpatchers, answered through a
//   typed "subpatcher" method, as a voice host does.
#pragma once

#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"

namespace qor::test {

struct stand_in_patcher {
    object ob;
    std::vector<stand_in_patcher *> *inside;  // the patchers in its boxes
    object *box;                               // the box it sits in, or null
    object *parent;                            // the patcher it sits in, or null
};

struct stand_in_box {
    object ob;
    atom answer;  // what "understands" answers
    bool fails;   // "understands" reports an error
};

struct stand_in_voices {
    object ob;
    std::vector<object *> *voices;
};

namespace stand_in {

inline void *patcher_subpatcher(stand_in_patcher *x, long index, void *) { return index == 0 ? x : nullptr; }

inline void patcher_traverseunique(stand_in_patcher *x, t_patcher_eachfn fn, void *arg, t_hashtab *visited,
                                   long *stop) {
    auto *key = reinterpret_cast<symbol *>(x);
    if (hashtab_hasentry(visited, key)) return;
    hashtab_storelong(visited, key, 1);
    if (fn(&x->ob, arg)) {
        *stop = 1;
        return;
    }
    for (stand_in_patcher *p : *x->inside) {
        patcher_traverseunique(p, fn, arg, visited, stop);
        if (*stop) return;
    }
}

inline void patcher_getvnewobj(stand_in_patcher *x, object **out) { *out = x->box; }
inline void patcher_getparent(stand_in_patcher *x, object **out) { *out = x->parent; }
inline void patcher_free(stand_in_patcher *x) { delete x->inside; }

inline t_qor_err box_understands(stand_in_box *x, symbol *, long, atom *, atom *rv) {
    if (x->fails) return -1;
    *rv = x->answer;
    return 0;
}

inline t_qor_err voices_subpatcher(stand_in_voices *x, symbol *, long argc, atom *argv, atom *rv) {
    const t_atom_long n = argc ? atom_getlong(argv) : 0;
    if (n >= 0 && n < static_cast<t_atom_long>(x->voices->size()))
        atom_setobj(rv, (*x->voices)[static_cast<std::size_t>(n)]);
    return 0;
}
inline void voices_free(stand_in_voices *x) { delete x->voices; }

inline qorclass *make_class(const char *name, long size, method free, const char *space) {
    qorclass *c = class_new(name, nullptr, free, size, nullptr, 0);
    if (std::string(name) == "jpatcher") {
        class_addmethod(c, as_method(patcher_subpatcher), "subpatcher", ARG_DIRECT, 0);
        class_addmethod(c, as_method(patcher_traverseunique), "traverseunique", ARG_DIRECT, 0);
        class_addmethod(c, as_method(patcher_getvnewobj), "getvnewobj", ARG_DIRECT, 0);
        class_addmethod(c, as_method(patcher_getparent), "getparent", ARG_DIRECT, 0);
    } else if (std::string(name) == "newobj") {
        class_addmethod(c, as_method(box_understands), "understands", ARG_ATOMSRET, 0);
    } else if (std::string(name) == "sp_voices") {
        class_addmethod(c, as_method(voices_subpatcher), "subpatcher", ARG_ATOMSRET, 0);
    }
    class_register(gensym(space), c);
    return c;
}

}  // namespace stand_in

// A patcher: top-level unless it sits in a box or in a parent patcher. Its
// attributes keep their values themselves.
inline stand_in_patcher *make_patcher(object *box = nullptr, object *parent = nullptr) {
    static qorclass *c = stand_in::make_class("jpatcher", sizeof(stand_in_patcher),
                                              as_method(stand_in::patcher_free), "nobox");
    auto *x = static_cast<stand_in_patcher *>(object_alloc(c));
    x->inside = new std::vector<stand_in_patcher *>;
    x->box = box;
    x->parent = parent;
    object_addattr(&x->ob, attribute_new("arguments", gensym("atom"), 0, nullptr, nullptr));
    object_addattr(&x->ob, attribute_new("toppatcher", gensym("object"), 0, nullptr, nullptr));
    object_addattr(&x->ob, attribute_new("firstview", gensym("object"), 0, nullptr, nullptr));
    return x;
}

inline stand_in_box *make_box(const char *classname = "newobj") {
    static qorclass *newobj = stand_in::make_class("newobj", sizeof(stand_in_box), nullptr, "box");
    static qorclass *bpatcher = stand_in::make_class("bpatcher", sizeof(stand_in_box), nullptr, "box");
    auto *x = static_cast<stand_in_box *>(object_alloc(std::string(classname) == "bpatcher" ? bpatcher : newobj));
    atom_setlong(&x->answer, 0);
    return x;
}

inline stand_in_voices *make_voices(std::vector<object *> voices) {
    static qorclass *c = stand_in::make_class("sp_voices", sizeof(stand_in_voices),
                                              as_method(stand_in::voices_free), "nobox");
    auto *x = static_cast<stand_in_voices *>(object_alloc(c));
    x->voices = new std::vector<object *>(std::move(voices));
    return x;
}

}  // namespace qor::test
