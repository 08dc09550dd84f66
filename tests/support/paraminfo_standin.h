// A recording stand-in for the parameter layer's side of a patcher's OSC
// exposure:
// - "paraminfo" ("nobox", made with its patcher): keeps the settings the
//   patcher forwards (oscsendthreshold, oscreceivethreshold,
//   oscreceivequantize, oscdefer) and counts the datagrams its "handledgram"
//   receives, on the receiver's thread; a datagram that reaches one already
//   freed is counted apart (and AddressSanitizer reports the read);
// - the hub lookup "parameter_get_hub_for_patcher": every patcher holds a
//   hub (the patcher itself stands for it) unless the test says none does.
// install_paraminfo_standin() makes the class and binds the lookup.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "displaced_class.h"
#include "probe_objects.h"
#include "qor/qor.h"

namespace qor::test {

struct paraminfo_record {
    std::atomic<long> datagrams{0};        // delivered to a live stand-in
    std::atomic<long> to_freed{0};         // delivered to one whose free function ran
    std::atomic<long> made{0}, freed{0};
    bool hubs = true;                      // patchers hold a hub
};

inline paraminfo_record &paraminfo_standins() {
    static paraminfo_record r;
    return r;
}

struct standin_paraminfo {
    object ob;
    object *patcher;
    std::atomic<long> alive;  // 0x600D while alive
    std::atomic<long> datagrams;
    std::vector<atom> *sendthreshold, *receivethreshold, *receivequantize;
    t_atom_long oscdefer;
    long threshold_sets;  // how many times a threshold was forwarded
};

namespace paraminfo_standin {

inline constexpr long kAlive = 0x600D;

inline std::vector<atom> *&field(standin_paraminfo *x, symbol *name) {
    if (name == gensym("oscsendthreshold")) return x->sendthreshold;
    if (name == gensym("oscreceivethreshold")) return x->receivethreshold;
    return x->receivequantize;
}
inline symbol *name_of(object *attr) { return static_cast<symbol *>(object_method(attr, gensym("getname"))); }

inline t_qor_err atoms_get(standin_paraminfo *x, object *attr, long *ac, atom **av) {
    std::vector<atom> *v = field(x, name_of(attr));
    if (v->empty()) {
        *ac = 0;
        return 0;
    }
    char alloc = 0;
    if (atom_alloc_array(static_cast<long>(v->size()), ac, av, &alloc)) return -1;
    for (size_t i = 0; i < v->size(); ++i) (*av)[i] = (*v)[i];
    *ac = static_cast<long>(v->size());
    return 0;
}
inline t_qor_err atoms_set(standin_paraminfo *x, object *attr, long ac, atom *av) {
    field(x, name_of(attr))->assign(av, av + ac);
    ++x->threshold_sets;
    return 0;
}

// On the receiver's thread.
inline void handledgram(standin_paraminfo *x, t_udpdatagram *d) {
    if (x->alive.load() != kAlive) {
        ++paraminfo_standins().to_freed;
        return;
    }
    if (udpdatagram_getlen(d) > 0) {
        ++x->datagrams;
        ++paraminfo_standins().datagrams;
    }
}

inline void *info_new(object *patcher);
inline void info_free(standin_paraminfo *x) {
    x->alive.store(0);
    delete x->sendthreshold;
    delete x->receivethreshold;
    delete x->receivequantize;
    ++paraminfo_standins().freed;
}

inline qorclass *info_class() {
    static qorclass *c = [] {
        displace_class("nobox", "paraminfo");
        qorclass *k = class_new("paraminfo", as_method(info_new), as_method(info_free), sizeof(standin_paraminfo),
                                nullptr, ARG_OBJ, 0);
        for (const char *name : {"oscsendthreshold", "oscreceivethreshold", "oscreceivequantize"})
            class_addattr(k, attribute_new(name, gensym("atom"), 0, as_method(atoms_get), as_method(atoms_set)));
        class_addattr(k, attr_offset_new("oscdefer", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(standin_paraminfo, oscdefer)));
        class_addmethod(k, as_method(handledgram), "handledgram", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

inline void *info_new(object *patcher) {
    auto *x = static_cast<standin_paraminfo *>(object_alloc(info_class()));
    x->patcher = patcher;
    x->alive.store(kAlive);
    x->datagrams.store(0);
    x->sendthreshold = new std::vector<atom>;
    x->receivethreshold = new std::vector<atom>;
    x->receivequantize = new std::vector<atom>;
    x->oscdefer = -1;
    x->threshold_sets = 0;
    ++paraminfo_standins().made;
    return x;
}

inline object *hub_for(object *patcher, long) { return paraminfo_standins().hubs ? patcher : nullptr; }

}  // namespace paraminfo_standin

inline void install_paraminfo_standin() {
    paraminfo_standin::info_class();
    gensym("parameter_get_hub_for_patcher")->binding = reinterpret_cast<void *>(&paraminfo_standin::hub_for);
}

inline standin_paraminfo *as_paraminfo(object *o) { return reinterpret_cast<standin_paraminfo *>(o); }

// The atoms as text ("a b c").
inline std::string atoms_text(const std::vector<atom> &v) {
    std::string s;
    for (const atom &a : v) {
        if (!s.empty()) s += ' ';
        if (atom_gettype(&a) == ATOM_SYM)
            s += atom_getsym(&a)->name;
        else if (atom_gettype(&a) == ATOM_FLOAT)
            s += std::to_string(atom_getfloat(&a));
        else
            s += std::to_string(atom_getlong(&a));
    }
    return s;
}

}  // namespace qor::test
