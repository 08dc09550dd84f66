// Mappings as dictionaries: one mapping in its full form (undo records) and
// its stored form (documents and files), the "parameter_map" set of a
// top-level patcher, and the ".qormap" files.
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/parameters/api/parameter_api.h"
#include "editor/parameters/mapping/parameter_map.h"
#include "qor/qor.h"
#include "qor/qor_dialogs.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_locate.h"
#include "qor/qor_path.h"

namespace qor::parameters::mapping {

namespace {

// Converts parameter mappings to dictionaries and back, and moves those dictionaries to and from
// files. Saving walks the engine's stores by source type and parameter, builds a "parameter_map"
// entry and writes it; loading copies that entry out of the file and gives it to the patcher's
// controller or straight to parameter_map_fromdictionary_direct. The stored form leaves out source
// type and parameter name, since they are the keys above each mapping, so the reader must be
// handed both. The engine's lock is held for reading while the stores are walked and for writing
// while a loaded set replaces them.
symbol *ss(const char *s) { return gensym(s); }

constexpr t_fourcc kMapType = ('q' << 24) | ('M' << 16) | ('a' << 8) | 'p';

// A number entry: false when absent or not a number.
bool number_of(t_dictionary *d, const char *key, double &out) {
    atom a;
    // Writes to out only on success, so a caller's preset survives a missing or non-numeric entry.
    // mapinfo_fromdictionary relies on this for max = 1 and scale = 1.
    if (dictionary_getatom(d, ss(key), &a) != 0) return false;
    if (atom_gettype(&a) != ATOM_LONG && atom_gettype(&a) != ATOM_FLOAT) return false;
    out = atom_getfloat(&a);
    return true;
}

t_dictionary *sub(t_dictionary *d, symbol *key) {
    object *o = nullptr;
    if (!d || !dictionary_entryisdictionary(d, key) || dictionary_getdictionary(d, key, &o) != 0) return nullptr;
    return reinterpret_cast<t_dictionary *>(o);
}

}  // namespace

// The optional entries are written only when they differ from the value tested here, and the
// reader then keeps its preset or what mapinfo_new gave, so the two sides must agree on the
// defaults. A null m gives an empty dictionary, not null.
t_dictionary *mapinfo_todictionary(const t_parameter_mapinfo *m, bool full) {
    t_dictionary *d = dictionary_new();
    if (!m) return d;
    if (full) dictionary_appendsym(d, ss("srctype"), m->srctype);
    dictionary_appendsym(d, ss("srcname"), m->srcname);
    if (full) dictionary_appendsym(d, ss("dstname"), m->dstname);
    dictionary_appendfloat(d, ss("min"), m->min);
    dictionary_appendfloat(d, ss("max"), m->max);
    if (std::fabs(m->scale - 1) > kEpsilon) dictionary_appendfloat(d, ss("scale"), m->scale);
    if (m->steps != 0) dictionary_appendfloat(d, ss("steps"), static_cast<double>(m->steps));
    if (m->flags != 0) dictionary_appendlong(d, ss("flags"), m->flags);
    if (!m->active) dictionary_appendlong(d, ss("active"), 0);
    if (m->relative != 0) dictionary_appendlong(d, ss("relative"), m->relative);
    if (m->trigger != 0) dictionary_appendlong(d, ss("trigger"), m->trigger);
    if (m->pickup != 0) dictionary_appendlong(d, ss("pickup"), m->pickup);
    return d;
}

// A null type or name is looked up in d, which only the full form can answer; the stored form
// needs both passed in. The caller owns the new record until insert_imp takes it.
t_parameter_mapinfo *mapinfo_fromdictionary(object *patcher, symbol *type, symbol *name, t_dictionary *d) {
    if (!d) return nullptr;
    symbol *srcname = nullptr;
    if (dictionary_getsym(d, ss("srcname"), &srcname) != 0 || !srcname || !srcname->name[0]) return nullptr;
    if (!type && (dictionary_getsym(d, ss("srctype"), &type) != 0 || !type)) return nullptr;
    if (!name && (dictionary_getsym(d, ss("dstname"), &name) != 0 || !name)) return nullptr;
    double min = 0, max = 1, scale = 1, steps = 0, v = 0;
    number_of(d, "min", min);
    number_of(d, "max", max);
    number_of(d, "scale", scale);
    number_of(d, "steps", steps);
    // Outside input: a range, curve or step count that no mapping can have
    // leaves the entry out.
    if (!std::isfinite(min) || !std::isfinite(max) || !std::isfinite(scale) || !std::isfinite(steps) || steps < 0 ||
        steps > 1e15)
        return nullptr;
    // Allocated only after the checks, so that no early return has a record to free.
    t_parameter_mapinfo *m = mapinfo_new();
    if (!m) return nullptr;
    m->patcher = patcher;
    m->srctype = type;
    m->srcname = srcname;
    m->dstname = name;
    m->min = min;
    m->max = max;
    m->scale = scale;
    m->steps = static_cast<int64_t>(steps);
    // Numbers beyond what the fields hold are taken as absent.
    if (number_of(d, "flags", v) && v >= INT32_MIN && v <= INT32_MAX) m->flags = static_cast<int32_t>(v);
    // The bounds lie just inside the 64-bit range, which keeps the cast defined. Only the low byte
    // is kept: 1 stays 1, 256 becomes 0.
    if (number_of(d, "active", v) && v >= -9.2e18 && v <= 9.2e18)
        m->active = static_cast<char>(static_cast<t_atom_long>(v) & 0xff);
    auto mode = [&](const char *key, uint32_t &out) {
        if (number_of(d, key, v) && v >= 0 && v <= 3) out = static_cast<uint32_t>(v);
    };
    mode("relative", m->relative);
    // "toggle" is read only when there is no "trigger" entry at all; a "trigger" outside 0 to 3
    // does not fall back to it.
    if (dictionary_hasentry(d, ss("trigger")))
        mode("trigger", m->trigger);
    else
        mode("toggle", m->trigger);
    mode("pickup", m->pickup);
    // Running state of the mapping, not a saved setting: each record read starts with its pickup
    // armed.
    m->lastsrcval = 0;
    m->pickuparmed = 1;
    return m;
}

// The read lock covers the whole walk because the records belong to the engine. Without any
// mapping, d stays untouched, including a "parameter_map" entry it may already have.
void doappendtodictionary(t_parameter_map *x, t_dictionary *d) {
    engine_rdlock(x);
    if (any_mapping(x)) {
        t_dictionary *set = dictionary_new();
        for (type_store &s : *x->types) {
            if (s.order.empty()) continue;
            t_dictionary *type = dictionary_new();
            for (t_parameter_mapinfo *m : s.order)
                dictionary_appenddictionary(type, m->dstname, reinterpret_cast<object *>(mapinfo_todictionary(m, false)));
            dictionary_appenddictionary(set, s.type, reinterpret_cast<object *>(type));
        }
        if (dictionary_hasentry(d, ss("parameter_map"))) dictionary_deleteentry(d, ss("parameter_map"));
        dictionary_appenddictionary(d, ss("parameter_map"), reinterpret_cast<object *>(set));
    }
    engine_rdunlock(x);
}

long dosavemappings(t_parameter_map *x, symbol *name) {
    t_path path = 0;
    char filename[2048] = "";
    t_fourcc type = kMapType;
    bool dialog = true;
    if (name && name->name[0]) {
        dialog = false;
        // A name that ends in a folder (a final "/") names no file: the
        // dialog asks, as the load does, rather than a hidden ".qormap"
        // being written there.
        if (path_frompotentialpathname(name->name, &path, filename) != 0 || !filename[0]) {
            // A bare name that resolves to no file is a new file in the default folder; the dialog
            // steps in only when there is no such folder.
            if (!std::strchr(name->name, '/')) {
                std::strncpy(filename, name->name, sizeof filename - 1);
                path = path_getdefault();
                if (path == 0) dialog = true;
            } else {
                dialog = true;
            }
        }
        std::string fixed = filename;
        // Whatever follows the last dot is replaced: "set" and "set.txt" both become "set.qormap",
        // and so does "set.v2".
        const size_t dot = fixed.rfind('.');
        if (dot == std::string::npos)
            fixed += ".qormap";
        else if (fixed.substr(dot) != ".qormap")
            fixed = fixed.substr(0, dot) + ".qormap";
        std::strncpy(filename, fixed.c_str(), sizeof filename - 1);
    }
    if (dialog) {
        std::strncpy(filename, "Untitled.qormap", sizeof filename - 1);
        const t_fourcc types[1] = {kMapType};
        if (interface_saveasdialog_extended(filename, &path, &type, types, 1) != 0) return -1;
    }
    t_dictionary *d = dictionary_new();
    doappendtodictionary(x, d);
    // The writer replaces the file whole: a failed write leaves the old one.
    const long r = dictionary_write(d, filename, path);
    object_free(d);
    return r;
}

// Answers -1 when the dialog is cancelled or the file cannot be read. A file without a
// "parameter_map" entry answers 0 and leaves the current mappings alone.
long doloadmappings(t_parameter_map *x, symbol *name, bool record) {
    char filename[2048] = "";
    t_path path = 0;
    t_fourcc type = 0;
    const t_fourcc types[1] = {kMapType};
    bool found = false;
    if (name && name->name[0]) {
        std::strncpy(filename, name->name, sizeof filename - 1);
        // A full path names its file; a bare name is looked for along the
        // search path.
        if (std::strchr(filename, '/')) {
            char leaf[2048] = "";
            found = path_frompathname(filename, &path, leaf) == 0 && leaf[0];
            if (found) std::snprintf(filename, sizeof filename, "%s", leaf);
        } else {
            found = locatefile_extended(filename, &path, &type, types, 1) == 0;
        }
    }
    if (!found) {
        filename[0] = 0;
        if (interface_open_dialog(filename, &path, &type, types, 1) != 0) return -1;
    }
    t_dictionary *read = nullptr;
    if (dictionary_read(filename, path, &read) != 0 || !read) return -1;
    long r = 0;
    if (t_dictionary *set = sub(read, ss("parameter_map"))) {
        t_dictionary *d = dictionary_new();
        // Cloned because d and read are freed separately and each frees what it holds.
        dictionary_appenddictionary(d, ss("parameter_map"), reinterpret_cast<object *>(dictionary_clone(set)));
        object *controller = record && x->patcher ? jpatcher_get_controller(x->patcher) : nullptr;
        if (controller)
            interface_jpatchercontroller_mapping_state(controller, d);
        else
            r = parameter_map_fromdictionary_direct(x->patcher, d, 1);
        object_free(d);
    }
    object_free(read);
    return r;
}

}  // namespace qor::parameters::mapping

using namespace qor::parameters::mapping;

extern "C" {

long parameter_map_appendtodictionary(object *patcher, t_dictionary *d) {
    if (!patcher || !d || jpatcher_get_toppatcher(patcher) != patcher) return 0;
    if (t_parameter_map *x = engine_of(patcher, false)) doappendtodictionary(x, d);
    return 0;
}

// Replaces the whole set rather than merging. Without a "parameter_map" entry nothing is cleared;
// with one, even an empty one, the old mappings go.
long parameter_map_fromdictionary_direct(object *patcher, t_dictionary *d, long only_existing) {
    if (!patcher || jpatcher_get_toppatcher(patcher) != patcher) return -1;
    t_parameter_map *x = engine_of(patcher, true);
    if (!x) return -1;
    t_dictionary *set = d ? sub(d, gensym("parameter_map")) : nullptr;
    if (!set) return 0;
    // Clearing and refilling share one write lock, so a reader never meets a half-loaded set. That
    // is why insert_imp is told below not to lock.
    engine_wrlock(x);
    clear_imp(x);
    long ntypes = 0;
    symbol **types = nullptr;
    dictionary_getkeys_ordered(set, &ntypes, &types);
    for (long i = 0; i < ntypes; ++i) {
        t_dictionary *type = sub(set, types[i]);
        if (!type || !type_registered(types[i])) continue;
        long n = 0;
        symbol **names = nullptr;
        dictionary_getkeys_ordered(type, &n, &names);
        for (long j = 0; j < n; ++j) {
            t_dictionary *entry = sub(type, names[j]);
            if (!entry) continue;
            // With only_existing, a mapping whose parameter is not in this patcher is dropped.
            if (only_existing && !parameter_api_box_fromparamname(patcher, names[j])) continue;
            if (t_parameter_mapinfo *m = mapinfo_fromdictionary(patcher, types[i], names[j], entry))
                insert_imp(x, m, false);
        }
        if (names) dictionary_freekeys(type, n, names);
    }
    if (types) dictionary_freekeys(set, ntypes, types);
    engine_wrunlock(x);
    return 0;
}

long parameter_map_savemappings(object *patcher, symbol *name) {
    // Saving creates no engine and answers -1 without one; loading creates it.
    t_parameter_map *x = engine_of(patcher, false);
    return x ? dosavemappings(x, name) : -1;
}

long parameter_map_loadmappings(object *patcher, symbol *name) {
    t_parameter_map *x = engine_of(patcher, true);
    return x ? doloadmappings(x, name) : -1;
}

}  // extern "C"
