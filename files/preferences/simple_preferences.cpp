// Simple preferences: one free-form dictionary of settings that modules read
// and write by key, kept in "qorsimplepreferences.json" in the Settings
// folder and written once after any number of stores made in one event.
#include "files/paths/file_ops.h"
#include "files/preferences/preferences.h"
#include "files/paths/standard_folders.h"
#include "formats/dictionary.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::files {
namespace {

constexpr const char *kSimpleFile = "qorsimplepreferences.json";

struct t_simpleprefs_watcher {
    object ob;
    void *qelem;
};

t_dictionary *g_dictionary = nullptr;
t_simpleprefs_watcher *g_watcher = nullptr;
qorclass *g_class = nullptr;

// The dictionary's text is made here, as it stands when the save runs; the
// file is written by the settings writer, off the main thread. The file
// holds the command lines' history among other things: like a shell's
// history it is readable by its user only. A file that is not there yet is
// made so (a rewrite keeps the mode).
void simpleprefs_watcher_qfn(t_simpleprefs_watcher *) {
    const int flags = qor_target_flags_get();
    if ((flags & QOR_TARGET_QTX) || (flags & QOR_TARGET_EDITOR_NODB) || !g_dictionary) return;
    t_path settings = 0;
    if (preferences_path(nullptr, 1, &settings) != 0 || !settings) return;
    dictionary_write_later(g_dictionary, kSimpleFile, settings, 0600);
}

void simpleprefs_watcher_notify(t_simpleprefs_watcher *x, symbol *, symbol *msg, void *, void *) {
    if (msg == gensym("hashtab_entry_new")) qelem_set(x->qelem);
}

t_simpleprefs_watcher *simpleprefs_watcher_new() {
    auto *x = static_cast<t_simpleprefs_watcher *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->qelem = qelem_new(x, qor::kernel::as_method(simpleprefs_watcher_qfn));
    if (t_hashtab *table = dictionary_getentrytable(g_dictionary))
        object_attach_byptr_register(x, table, gensym("nobox"));
    return x;
}

}  // namespace

void simpleprefs_init() {
    if (g_dictionary) return;
    g_class = class_new("simpleprefs_watcher", nullptr, nullptr, sizeof(t_simpleprefs_watcher), nullptr, 0);
    class_addmethod(g_class, qor::kernel::as_method(simpleprefs_watcher_notify), "notify", ARG_DIRECT, 0);
    class_register(gensym("nobox"), g_class);
    t_path settings = 0;
    if (preferences_path(nullptr, 1, &settings) == 0 && settings) {
        dictionary_read(kSimpleFile, settings, &g_dictionary);
        if (!g_dictionary) preferences_set_aside_unreadable(settings, kSimpleFile);
    }
    if (!g_dictionary) g_dictionary = dictionary_new();
    g_watcher = simpleprefs_watcher_new();
}

}  // namespace qor::files

extern "C" t_dictionary *simpleprefs_dictionary(void) { return qor::files::g_dictionary; }
