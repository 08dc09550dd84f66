// Recording stand-ins for the parameter subsystem, as the edit controller
// reaches it (by the bindings of the service names):
// - parameters: "pt.param" objects (attributes parameter_longname,
//   parameter_shortname) found by long name in any patcher;
// - a parameter hub ("pt.hub", kept in a top patcher's "_parameter_hub")
//   with banks: a name and 17 atoms each (missing ones as "");
// - "pt.snapowner" (a box class): its "snapshotlist" keeps snapshot
//   dictionaries by id ("snap-1", ... given on insertion when the
//   dictionary has no "id") in order; the list's attribute autosave;
// - the mapping table: dictionaries told apart by their "name".
// install_parameter_standins() binds the services; the record is reset by it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::test {

struct parameter_bank {
    std::string name;
    std::vector<std::string> atoms;  // 17
};

struct snapshot_entry {
    symbol *id;
    t_dictionary *d;  // owned
};

struct parameter_record {
    std::vector<object *> params;
    std::vector<parameter_bank> banks;
    std::vector<snapshot_entry> snapshots;
    long next_snapshot = 0;
    std::vector<t_dictionary *> mappings;  // owned
    std::vector<std::string> calls;
};

inline parameter_record &parameters() {
    static auto *r = new parameter_record;
    return *r;
}

struct param_object {
    object ob;
    symbol *longname;
    symbol *shortname;
    t_atom_long autosave;
};

namespace param_detail {

template <typename F>
method M(F *f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

inline void *param_new(symbol *, long, atom *);
inline qorclass *param_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.param", M(param_new), nullptr, sizeof(param_object), nullptr, ARG_ATOMS, 0);
        class_addattr(k, attr_offset_new("parameter_longname", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(param_object, longname)));
        class_addattr(k, attr_offset_new("parameter_shortname", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(param_object, shortname)));
        class_addattr(k, attr_offset_new("autosavesnapshot", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(param_object, autosave)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}
inline void *param_new(symbol *, long, atom *) {
    auto *x = static_cast<param_object *>(object_alloc(param_class()));
    x->longname = x->shortname = gensym("");
    x->autosave = 0;
    return x;
}

inline object *get_param(object *, symbol *longname) {
    for (object *p : parameters().params)
        if (reinterpret_cast<param_object *>(p)->longname == longname) return p;
    return nullptr;
}

// --- Banks ---
inline std::vector<std::string> bank_atoms(long ac, atom *av) {
    std::vector<std::string> out(17);
    for (long i = 0; i < ac && i < 17; ++i) out[static_cast<size_t>(i)] = atom_getsym(av + i)->name;
    return out;
}
inline long newbank(object *, object *, long index, symbol *name, long ac, atom *av) {
    auto &banks = parameters().banks;
    parameters().calls.push_back("newbank " + std::string(name->name));
    parameter_bank b{name->name, bank_atoms(ac, av)};
    if (index < 0 || index > static_cast<long>(banks.size()))
        banks.push_back(b);
    else
        banks.insert(banks.begin() + index, b);
    return 0;
}
inline long editbank(object *, object *, long index, symbol *name, long ac, atom *av) {
    auto &banks = parameters().banks;
    if (index < 0 || index >= static_cast<long>(banks.size())) return -1;
    banks[static_cast<size_t>(index)] = {name->name, bank_atoms(ac, av)};
    return 0;
}
inline long deletebank(object *, object *, long index) {
    auto &banks = parameters().banks;
    if (index < 0 || index >= static_cast<long>(banks.size())) return -1;
    banks.erase(banks.begin() + index);
    return 0;
}
inline long bankcount(object *, object *) { return static_cast<long>(parameters().banks.size()); }
inline symbol *bankname(object *, long index) {
    auto &banks = parameters().banks;
    return index >= 0 && index < static_cast<long>(banks.size()) ? gensym(banks[static_cast<size_t>(index)].name.c_str())
                                                                  : gensym("");
}
inline long bankparams(object *, long index, long count, atom *av) {
    auto &banks = parameters().banks;
    if (index < 0 || index >= static_cast<long>(banks.size())) return -1;
    for (long i = 0; i < count && i < 17; ++i)
        atom_setsym(av + i, gensym(banks[static_cast<size_t>(index)].atoms[static_cast<size_t>(i)].c_str()));
    return 0;
}

// --- Snapshots ---
struct snapshotlist_object {
    object ob;
};
inline std::vector<snapshot_entry>::iterator find_snapshot(symbol *id) {
    auto &s = parameters().snapshots;
    return std::find_if(s.begin(), s.end(), [id](const snapshot_entry &e) { return e.id == id; });
}
inline symbol *getcontainerid(object *, t_dictionary *d) {
    symbol *id = nullptr;
    return d && dictionary_getsym(d, gensym("id"), &id) == 0 ? id : nullptr;
}
inline t_dictionary *getcontainerbyid(object *, symbol *id) {
    auto it = find_snapshot(id);
    return it == parameters().snapshots.end() ? nullptr : it->d;
}
inline long getcontainerposition(object *, symbol *id) {
    return static_cast<long>(find_snapshot(id) - parameters().snapshots.begin());
}
inline void replacecontainer(object *, symbol *id, t_dictionary *d) {
    auto it = find_snapshot(id);
    if (it == parameters().snapshots.end()) return;
    object_free(it->d);
    it->d = dictionary_clone(d);
}
inline void insertcontainer(object *, t_dictionary *d, long position, long) {
    symbol *id = getcontainerid(nullptr, d);
    if (!id) {
        id = gensym(("snap-" + std::to_string(++parameters().next_snapshot)).c_str());
        dictionary_appendsym(d, gensym("id"), id);
    }
    auto &s = parameters().snapshots;
    position = std::clamp(position, 0L, static_cast<long>(s.size()));
    s.insert(s.begin() + position, snapshot_entry{id, dictionary_clone(d)});
}
inline void deletecontainer(object *, symbol *id) {
    auto it = find_snapshot(id);
    if (it == parameters().snapshots.end()) return;
    object_free(it->d);
    parameters().snapshots.erase(it);
}
inline void movecontainer(object *, symbol *id, long position) {
    auto it = find_snapshot(id);
    if (it == parameters().snapshots.end()) return;
    snapshot_entry e = *it;
    parameters().snapshots.erase(it);
    auto &s = parameters().snapshots;
    position = std::clamp(position, 0L, static_cast<long>(s.size()));
    s.insert(s.begin() + position, e);
}
inline void namecontainer(object *, symbol *id, symbol *name) {
    auto it = find_snapshot(id);
    if (it == parameters().snapshots.end()) return;
    dictionary_deleteentry(it->d, gensym("name"));
    dictionary_appendsym(it->d, gensym("name"), name);
}
inline qorclass *snapshotlist_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.snapshotlist", nullptr, nullptr, sizeof(snapshotlist_object), nullptr, 0);
        class_addmethod(k, M(getcontainerid), "getcontainerid", ARG_DIRECT, 0);
        class_addmethod(k, M(getcontainerbyid), "getcontainerbyid", ARG_DIRECT, 0);
        class_addmethod(k, M(getcontainerposition), "getcontainerposition", ARG_DIRECT, 0);
        class_addmethod(k, M(replacecontainer), "replacecontainer", ARG_DIRECT, 0);
        class_addmethod(k, M(insertcontainer), "insertcontainer", ARG_DIRECT, 0);
        class_addmethod(k, M(deletecontainer), "deletecontainerandfile", ARG_DIRECT, 0);
        class_addmethod(k, M(movecontainer), "movecontainer", ARG_DIRECT, 0);
        class_addmethod(k, M(namecontainer), "namecontainer", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}
inline object *the_snapshotlist() {
    static object *list = static_cast<object *>(object_alloc(snapshotlist_class()));
    return list;
}

struct snapowner_object {
    object ob;
    t_atom_long autosave;
};
inline object *snapowner_list(snapowner_object *) { return the_snapshotlist(); }
inline void *snapowner_new(symbol *, long, atom *);
inline qorclass *snapowner_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.snapowner", M(snapowner_new), nullptr, sizeof(snapowner_object), nullptr,
                                ARG_ATOMS, 0);
        class_addmethod(k, M(snapowner_list), "snapshotlist", ARG_DIRECT, 0);
        class_addattr(k, attr_offset_new("autosave", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(snapowner_object, autosave)));
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}
inline void *snapowner_new(symbol *, long, atom *) {
    auto *x = static_cast<snapowner_object *>(object_alloc(snapowner_class()));
    x->autosave = 0;
    return x;
}

// --- Mappings ---
inline std::string mapping_name(t_dictionary *d) {
    symbol *name = nullptr;
    return d && dictionary_getsym(d, gensym("name"), &name) == 0 && name ? name->name : "";
}
inline void map_append(object *, t_dictionary *d) {
    std::vector<atom> all;
    for (t_dictionary *m : parameters().mappings) {
        atom a;
        atom_setobj(&a, dictionary_clone(m));
        all.push_back(a);
    }
    dictionary_appendatomarray(d, gensym("mappings"),
                               reinterpret_cast<object *>(atomarray_newflags(static_cast<long>(all.size()), all.data(),
                                                                             ATOMARRAY_FLAG_FREECHILDREN)));
}
inline void clear_mappings() {
    for (t_dictionary *m : parameters().mappings) object_free(m);
    parameters().mappings.clear();
}
inline long map_from(object *, t_dictionary *d, long) {
    clear_mappings();
    long n = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, gensym("mappings"), &n, &av) == 0)
        for (long i = 0; i < n; ++i)
            if (atom_gettype(av + i) == ATOM_OBJ)
                parameters().mappings.push_back(dictionary_clone(reinterpret_cast<t_dictionary *>(atom_getobj(av + i))));
    return 0;
}
inline long map_update(object *, t_dictionary *oldmap, t_dictionary *newmap) {
    for (t_dictionary *&m : parameters().mappings)
        if (mapping_name(m) == mapping_name(oldmap)) {
            object_free(m);
            m = dictionary_clone(newmap);
            return 0;
        }
    return -1;
}
inline long map_create(object *, t_dictionary *d) {
    parameters().mappings.push_back(dictionary_clone(d));
    return 0;
}
inline long map_delete(object *, t_dictionary *d) {
    auto &all = parameters().mappings;
    for (auto it = all.begin(); it != all.end(); ++it)
        if (mapping_name(*it) == mapping_name(d)) {
            object_free(*it);
            all.erase(it);
            return 0;
        }
    return -1;
}

inline void bind(const char *name, void *fn) { gensym(name)->binding = fn; }

}  // namespace param_detail

// A parameter of that long name.
inline object *make_param(const char *longname) {
    auto *p = static_cast<param_object *>(param_detail::param_new(nullptr, 0, nullptr));
    p->longname = gensym(longname);
    parameters().params.push_back(&p->ob);
    return &p->ob;
}

// A hub for the patcher (its top patcher keeps and frees it).
inline object *give_hub(object *patcher) {
    object *hub = static_cast<object *>(param_detail::param_new(nullptr, 0, nullptr));
    object_obex_store(jpatcher_gettoppatcher(patcher), gensym("_parameter_hub"), hub);
    return hub;
}

inline std::vector<std::string> snapshot_ids() {
    std::vector<std::string> out;
    for (const snapshot_entry &e : parameters().snapshots) out.push_back(e.id->name);
    return out;
}

inline std::string snapshot_name(symbol *id) {
    t_dictionary *d = param_detail::getcontainerbyid(nullptr, id);
    return param_detail::mapping_name(d);
}

inline void install_parameter_standins() {
    using namespace param_detail;
    param_class();
    snapshotlist_class();
    snapowner_class();
    parameter_record &r = parameters();
    for (object *p : r.params) object_free(p);
    r.params.clear();
    r.banks.clear();
    for (snapshot_entry &e : r.snapshots) object_free(e.d);
    r.snapshots.clear();
    r.next_snapshot = 0;
    clear_mappings();
    r.calls.clear();
    bind("object_parameter_get_param_object", reinterpret_cast<void *>(&get_param));
    bind("param_banks_newbank_fromcontroller", reinterpret_cast<void *>(&newbank));
    bind("param_banks_editbank_fromcontroller", reinterpret_cast<void *>(&editbank));
    bind("param_banks_deletebank_fromcontroller", reinterpret_cast<void *>(&deletebank));
    bind("param_banks_getbankcount", reinterpret_cast<void *>(&bankcount));
    bind("param_banks_getbankname", reinterpret_cast<void *>(&bankname));
    bind("param_banks_getbankparamnames", reinterpret_cast<void *>(&bankparams));
    bind("parameter_map_appendtodictionary", reinterpret_cast<void *>(&map_append));
    bind("parameter_map_fromdictionary_direct", reinterpret_cast<void *>(&map_from));
    bind("parameter_map_doupdate_direct", reinterpret_cast<void *>(&map_update));
    bind("parameter_map_docreate_direct", reinterpret_cast<void *>(&map_create));
    bind("parameter_map_dodelete_direct", reinterpret_cast<void *>(&map_delete));
}

}  // namespace qor::test
