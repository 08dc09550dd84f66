// Per-class defaults that apply inside one patcher and its subpatchers, or
// everywhere; and skins, files of the object-defaults singleton's values in
// the "default-settings" folder.
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "files/paths/file_ops.h"
#include "files/preferences/preferences.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::files {
namespace {

// Class name -> key (a patcher, or -1 for everywhere) -> atoms.
std::mutex g_lock;
// Every access is made under g_lock. Setting a default replaces the whole atom list of its key,
// and a class keeps its inner map, possibly empty, after its last key is removed.
std::map<symbol *, std::map<object *, std::vector<atom>>> g_defaults;

// An address no patcher can have, so the entry for everywhere can sit in the same inner map as the
// per-patcher ones.
object *const kEverywhere = reinterpret_cast<object *>(-1);

// The caller must hold g_lock. The atoms are copied out, so they stay usable once the lock is
// released; on a miss `out` keeps what it had. Using find instead of operator[] keeps a mere
// question from adding empty entries.
bool lookup(symbol *classname, object *key, std::vector<atom> &out) {
    auto c = g_defaults.find(classname);
    if (c == g_defaults.end()) return false;
    auto e = c->second.find(key);
    if (e == c->second.end()) return false;
    out = e->second;
    return true;
}

// --- Skins ---------------------------------------------------------------------

constexpr const char *kSkinFolder = "default-settings";

// The folder is looked up on the first call only and the answer is remembered, a failure included,
// so a folder created later is not noticed while the program runs. 0 means not found, and saveskin
// then writes nothing.
t_path skin_folder() {
    static bool looked = false;
    static t_path folder = 0;
    if (!looked) {
        looked = true;
        if (path_sysnameinpath(kSkinFolder, &folder) != 0) folder = 0;
    }
    return folder;
}

t_qor_err defaults_loadskin(object *x, symbol *, long ac, atom *av, atom *) {
    if (ac < 1 || !av || atom_gettype(av) != ATOM_SYM) return 0;
    char name[512];
    std::snprintf(name, sizeof name, "%s.qordefaults", atom_getsym(av)->name);
    t_dictionary *file = nullptr;
    // The call is made for its effect on x; the dictionary it hands back is owned here and
    // released at once.
    if (preferences_restore(x, name, "defaults", skin_folder(), &file, nullptr) == 0 && file) object_free(file);
    return 0;
}

t_qor_err defaults_saveskin(object *x, symbol *, long, atom *, atom *) {
    t_path folder = skin_folder();
    if (!folder) return 0;
    char *edited = nullptr;
    // The prompt keeps its text until the next confirmed prompt: copy it at
    // once, never free it.
    if (qorpatcher_jdialog_showtext("Settings Filename", "untitled", 0, &edited) != 1 || !edited) return 0;
    char name[512];
    // The same pattern loadskin builds, so a skin saved as "night" goes to "night.qordefaults" and
    // loads back as "night".
    std::snprintf(name, sizeof name, "%s.qordefaults", edited);
    t_handle text = nullptr;
    long error = preferences_savetohandle(x, "defaults", &text, 1);
    if (error == 0 && text) error = path_savetext(folder, name, text, TEXT_LB_NATIVE);
    // The handle is released whether or not the write succeeded, and before the error is reported.
    if (text) sysmem_freehandle(text);
    if (error) object_error(x, "error %d writing %s", static_cast<int>(error), name);
    return 0;
}

// The skins menu is built elsewhere; the receiver only answers that it
// lists nothing.
t_qor_err qor_listskinfiles(object *) { return 0; }

}  // namespace

void defaults_register_editor(qorclass *c) {
    class_addmethod(c, qor::kernel::as_method(defaults_loadskin), "loadskin", ARG_ATOMSRET, 0);
    class_addmethod(c, qor::kernel::as_method(defaults_saveskin), "saveskin", ARG_ATOMSRET, 0);
}

void qorobj_register_defaults(qorclass *c) {
    class_addmethod(c, qor::kernel::as_method(qor_listskinfiles), "listskinfiles", ARG_DIRECT, 0);
}

}  // namespace qor::files

using namespace qor::files;

extern "C" {

// The atoms are copied, so the caller keeps its array. A count of 0 stores an empty list, which
// still counts as a default: patcher_getdefault finds it and looks no further out.
long patcher_setdefault(object *key, symbol *classname, long count, atom *atoms) {
    if (!classname || count < 0 || (count > 0 && !atoms)) return -1;
    std::lock_guard<std::mutex> g(g_lock);
    g_defaults[classname][key] = std::vector<atom>(atoms, atoms + count);
    return 0;
}

long patcher_getdefault(object *patcher, symbol *classname, long *count, atom *atoms) {
    if (!classname || !count) return -1;
    std::vector<atom> found;
    bool have = false;
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (g_defaults.find(classname) == g_defaults.end()) return -1;
    }
    // The patcher, then each enclosing one, then everywhere.
    for (object *p = patcher; p && !have;) {
        {
            // The lock is held for one lookup at a time and released before the parent is asked
            // for: the mutex is not recursive, so a getter that came back into these functions
            // would deadlock.
            std::lock_guard<std::mutex> g(g_lock);
            have = lookup(classname, p, found);
        }
        if (!have) p = object_attr_getobj(p, gensym("parentpatcher"));
    }
    if (!have) {
        std::lock_guard<std::mutex> g(g_lock);
        have = lookup(classname, kEverywhere, found);
    }
    if (!have) return -1;
    *count = static_cast<long>(found.size());
    // With null atoms only the count is given, so a caller can size its array first; the array
    // must then hold that many.
    if (atoms && !found.empty()) std::copy(found.begin(), found.end(), atoms);
    return 0;
}

long patcher_removedefault(object *key, symbol *classname) {
    std::lock_guard<std::mutex> g(g_lock);
    auto c = g_defaults.find(classname);
    // erase returns how many entries it removed, so a class that is known but has nothing under
    // this key also gives -1.
    if (c == g_defaults.end() || c->second.erase(key) == 0) return -1;
    return 0;
}

}  // extern "C"
