// The package folders the menus walk: see packages.h.
#include "app/packages.h"

#include <algorithm>
#include <cstring>

#include "files/paths/standard_folders.h"
#include "kernel/messaging/symbol_by_text.h"
#include "qor/qor_app.h"
#include "qor/qor_core.h"

namespace qor::app {

namespace {

// The application's own folder of that name: in its resources, else beside
// the program.
t_path own_folder(const char *name) {
    // "." stands for the folder itself, so no subfolder is looked up.
    if (!std::strcmp(name, ".")) return path_getsupportpath();
    for (t_path base : {path_resourcespath(), path_getapppath()}) {
        t_path found = 0;
        if (base && path_getpath(base, name, &found) == 0 && found) return found;
    }
    return 0;
}

// Keeps first-seen order, and drops 0, which means no folder was found.
void add_once(std::vector<t_path> &list, t_path path) {
    if (path && std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
}

}  // namespace

t_dictionary *package_table() {
    // The symbol can be bound to any object, so the class is checked before the cast.
    auto *bound = static_cast<object *>(S("##qor_packages##")->binding);
    return bound && object_classname(bound) == S("dictionary") ? reinterpret_cast<t_dictionary *>(bound) : nullptr;
}

std::vector<t_path> packages_createsubpathlist_ext(const char *name, t_atom_long extra) {
    std::vector<t_path> list;
    if (!name || qor_safemode_get() || (qor_target_flags_get() & QOR_TARGET_EDITOR_NODB)) return list;
    // A negative extra is itself a path id: -5 puts path -5 first in the list, 1 looks up the
    // application's own folder, and 0 adds neither.
    if (extra < 0)
        add_once(list, static_cast<t_path>(extra));
    else if (extra > 0)
        add_once(list, own_folder(name));
    t_dictionary *table = package_table();
    if (!table) return list;
    long count = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(table, &count, &keys);
    for (long i = 0; i < count; ++i) {
        object *info = nullptr;
        if (dictionary_getdictionary(table, keys[i], &info) != 0 || !info) continue;
        auto *d = reinterpret_cast<t_dictionary *>(info);
        // These starting values decide for absent keys: a package without "enable" counts as
        // enabled, one without "vol" is skipped.
        t_atom_long enabled = 1, vol = 0;
        dictionary_getlong(d, S("enable"), &enabled);
        dictionary_getlong(d, S("vol"), &vol);
        if (!enabled || !vol) continue;
        t_path folder = 0;
        if (!std::strcmp(name, "."))
            folder = static_cast<t_path>(vol);
        else if (path_getpath(static_cast<t_path>(vol), name, &folder) != 0)
            folder = 0;
        add_once(list, folder);
    }
    // The key array is released only after the loop, since each lookup reads keys[i]; the
    // dictionaries in the table stay borrowed.
    if (keys) dictionary_freekeys(table, count, keys);
    return list;
}

t_dictionary *packages_cloneinfo() {
    t_dictionary *table = package_table();
    return table ? dictionary_clone(table) : nullptr;
}

}  // namespace qor::app
