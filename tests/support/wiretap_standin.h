// A recording stand-in for the console's watchpoints: the "wiretap" class
// ("nobox"), which the program makes a cord's wiretap of while no real one
// exists. Made with (outlet, source, destination, inlet, patcher, cord, id,
// flags), it takes an id of its own (1000 and up, whatever id it was asked
// for), keeps the flags in its "flags" attribute, has a "lastmessage" (a
// symbol the test sets) and records, one line each,
// "new <asked id> <flags>", "flags <flags>" and "free <own id>".
#pragma once

#include <string>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"

namespace qor::test {

struct standin_wiretap {
    object ob;
    t_atom_long id;
    t_atom_long flags;
    void *outlet;
    object *source;
    object *destination;
    object *cord;
    symbol *lastmessage;  // the "lastmessage" attribute: what the watchpoint saw last
};

inline std::vector<std::string> &wiretap_calls() {
    static std::vector<std::string> calls;
    return calls;
}

namespace wiretap_standin {

inline t_atom_long &next_id() {
    static t_atom_long id = 1000;
    return id;
}

inline void *wiretap_new(symbol *, long argc, atom *argv);

inline void wiretap_free(standin_wiretap *w) { wiretap_calls().push_back("free " + std::to_string(w->id)); }

inline t_qor_err flags_set(standin_wiretap *w, object *, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    w->flags = atom_getlong(av);
    wiretap_calls().push_back("flags " + std::to_string(w->flags));
    return 0;
}

inline qorclass *wiretap_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("wiretap", as_method(wiretap_new), as_method(wiretap_free), sizeof(standin_wiretap),
                                nullptr, ARG_ATOMS, 0);
        class_addattr(k, attr_offset_new("id", gensym("long"), 0, nullptr, nullptr, offsetof(standin_wiretap, id)));
        class_addattr(k, attr_offset_new("flags", gensym("long"), 0, nullptr, as_method(flags_set),
                                         offsetof(standin_wiretap, flags)));
        class_addattr(k, attr_offset_new("lastmessage", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(standin_wiretap, lastmessage)));
        return k;
    }();
    return c;
}

inline void *wiretap_new(symbol *, long argc, atom *argv) {
    if (argc < 8 || !argv) return nullptr;
    auto *w = static_cast<standin_wiretap *>(object_alloc(wiretap_class()));
    if (!w) return nullptr;
    w->outlet = atom_getobj(argv);
    w->source = atom_getobj(argv + 1);
    w->destination = atom_getobj(argv + 2);
    w->cord = atom_getobj(argv + 5);
    w->id = next_id()++;
    w->flags = atom_getlong(argv + 7);
    w->lastmessage = gensym("");
    wiretap_calls().push_back("new " + std::to_string(atom_getlong(argv + 6)) + " " + std::to_string(w->flags));
    return w;
}

}  // namespace wiretap_standin

// Files the class in "nobox", where the program looks for it, in place of
// the program's.
inline void install_wiretap_standin() {
    qorclass *c = wiretap_standin::wiretap_class();
    if (class_getifloaded(gensym("nobox"), gensym("wiretap"), nullptr) == c) return;
    // The program's own class, filed at start-up, gives its name up.
    if (t_hashtab *space = class_namespace_fromsym(gensym("nobox"))) hashtab_chuckkey(space, gensym("wiretap"));
    class_register(gensym("nobox"), c);
}

}  // namespace qor::test
