// Saving a patcher: the document text (after a savebang to every object that
// asks for one), optionally in canonical order, written whole to its file;
// and the file a patcher belongs to, with the watcher that reports outside
// changes of it.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/model/object_model.h"
#include "files/paths/file_ops.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/dispatch.h"
#include "patcher/model/patcher_tree.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_loader.h"

using namespace qor::patcher;

namespace {

std::atomic<char> g_sort_on_save{1};

// The runtime targets run patchers but never write them.
bool runtime_target() {
    const long flags = qor_target_flags_get();
    return (flags & QOR_TARGET_ANY_RUNTIME) && !(flags & QOR_TARGET_QTX);
}

long savebang_box(t_jbox *b) {
    object *o = jbox_getobject(b);
    if (o && zgetfn(o, S("savebang"))) object_method(o, S("savebang"));
    return 0;
}

long savebang_patcher(object *p, void *) {
    for (t_jbox *b : boxes_of(p)) savebang_box(b);
    return 0;
}

void watcher_call(object *p, void (*call)(t_filewatcherclient *)) {
    if (t_filewatcherclient *w = as_patcher(p)->filewatcher) call(w);
}

bool has_parent(object *p) {
    t_jpatcher *x = as_patcher(p);
    if (x->box) return true;
    if (x->owner && zgetfn(x->owner, S("parentpatcher"))) {
        object *parent = nullptr;
        object_method(x->owner, S("parentpatcher"), &parent);
        if (parent) return true;
    }
    return x->creation_parent != nullptr;
}

// The nearest enclosing patcher with a file of its own; p itself when none has.
object *nearest_filed(object *p) {
    object *filed = nearest_patcher(p, [](object *q) {
        return as_patcher(q)->vol != 0 && as_patcher(q)->filename != psyms().empty;
    });
    return filed ? filed : p;
}

}  // namespace

extern "C" {

long jpatcher_get_sortonsave(void) { return g_sort_on_save.load(); }
void jpatcher_set_sortonsave(long on) { g_sort_on_save.store(on ? 1 : 0); }

char jpatcher_get_dirty(object *p) { return is_patcher(p) ? object_attr_getchar(p, S("dirty")) : 0; }
void jpatcher_set_dirty(object *p, char dirty) {
    if (is_patcher(p)) object_attr_setchar(p, S("dirty"), dirty ? 1 : 0);
}

void jpatcher_filename(object *p, const char *filename, long path) {
    if (!is_patcher(p) || !filename) return;
    symbol *name = S(filename);
    t_jpatcher *x = as_patcher(p);
    char stripped[512];
    std::snprintf(stripped, sizeof stripped, "%s", name->name);
    char suffix[FILEFORMAT_SUFFIX_CHARS] = {0};
    fileformat_suffix(stripped, suffix);
    if (*suffix) {
        const t_fourcc type = fileformat_suffixtotype(S(suffix));
        if (type && (type == jpatcher_filetype(p) || x->iscopy)) stripped[std::strlen(stripped) - std::strlen(suffix)] = 0;
    }
    x->vol = static_cast<short>(path);
    x->name = S(stripped);
    if (x->iscopy)
        x->copyname = name;
    else
        x->filename = name;
    if (x->filewatcher && !filewatcherclient_matchkeyforpath(x->filewatcher, x->vol, name->name)) {
        object_free(reinterpret_cast<object *>(x->filewatcher));
        x->filewatcher = nullptr;
    }
    if (!x->filewatcher && path < 0) x->filewatcher = filewatcherclient_new(p, x->vol, name->name);
    if (x->filewatcher) filewatcherclient_start(x->filewatcher);
    jpatcher_patchernotify(p, S("filepath"));
    jpatcher_patchernotify(p, psyms().title);
}

long jpatcher_dosavetohandle(object *p, t_handle *out) {
    if (out) *out = nullptr;
    if (!is_patcher(p) || !out || runtime_target()) return 0;
    eventcontext_begin(EVENTCONTEXT_CLASS_SAVE, 0, 0, p);
    // Every subpatcher before the patcher that holds it, this one last.
    jpatcher_traverse_flags(p, savebang_patcher, nullptr, nullptr, JPATCHER_TRAVERSE_POSTORDER);
    t_dictionary *d = new_writing_dictionary();
    long err = jpatcher_appendtodictionary(p, d);
    if (err == 0 && g_sort_on_save.load()) jpatcher_sortdictionary(d);
    t_jsonwriter *writer = jsonwriter_new();
    if (err == 0) err = writer ? jsonwriter_writedictionary(writer, d) : -1;
    if (err == 0) err = jsonwriter_getoutput(writer, out);
    if (err == 0 && *out) jsonwriter_detachoutput(writer, 1);
    if (err != 0) *out = nullptr;
    if (writer) object_free(writer);
    object_free(reinterpret_cast<object *>(d));
    eventcontext_end();
    return err;
}

// The runtime targets' refusal is jpatcher_dosavetohandle's own.
long jpatcher_savetohandle(object *p, t_handle *out) { return jpatcher_dosavetohandle(p, out); }

// The asking view is not kept: nothing reads it yet.
long jpatcher_saveto(object *p, object *, const char *name, t_path path, long flags) {
    if (!is_patcher(p) || !name || !*name) return -1;
    if (runtime_target()) {
        object_error(p, "jpatcher_saveto: patchers cannot be saved in this program");
        return -1;
    }
    if ((flags & 1) && as_patcher(p)->vol == 0 && as_patcher(p)->box) p = nearest_filed(p);
    t_jpatcher *x = as_patcher(p);
    if (x->saver) {
        t_handle text = nullptr;
        jpatcher_dosavetohandle(p, &text);
        long handled = 0;
        object_method(x->saver, S("goandsave"), p, text, &handled);
        if (text) sysmem_freehandle(text);
        if (handled) return 0;
    }
    const bool inplace = x->filename == S(name) && x->vol == path;
    t_handle text = nullptr;
    long err = jpatcher_savetohandle(p, &text);
    if (err == 0 && !text) err = -1;
    if (inplace) watcher_call(p, filewatcherclient_stop);
    if (err == 0) {
        // Written beside the old file and renamed over it: a failed write
        // leaves the old file whole.
        err = qor::files::path_savetext(path, name, text, TEXT_LB_NATIVE);
        if (err == 0) {
            char full[4096];
            if (path_toabsolutesystempath(path, name, full) == 0)
                qor::files::path_store_filetype(full, jpatcher_filetype(p));
        }
    }
    if (text) sysmem_freehandle(text);
    if (inplace) watcher_call(p, filewatcherclient_start);
    if (err != 0) {
        object_error(p, "jpatcher_saveto: error %d writing %s", static_cast<int>(err), name);
        return err;
    }
    x->iscopy = 0;
    if (x->editedabstraction || inplace || !has_parent(p)) {
        jpatcher_filename(p, name, path);
        // Snapshots follow the patcher to its new name.
        if (!inplace)
            if (auto saved = qor::kernel::bound_function<void (*)(object *)>("jpatcher_snapshot_saved")) saved(p);
        jpatcher_set_dirty(p, 0);
        interface_jpatcher_cleardependencylist(p);
    }
    if (inplace) watcher_call(p, filewatcherclient_notifyotherclients);
    x->copyname = psyms().empty;
    if (preferences_getchar("savedependencies")) interface_jpatcher_doappenddependencycachetofile(p, 1);
    return 0;
}

}  // extern "C"

namespace {

void start_watcher(object *p) { watcher_call(p, filewatcherclient_start); }

// The application receiver's "sortpatcherdictonsave" switches canonical
// order of saved documents on and off.
void qor_sortpatcherdictonsave(object *, t_atom_long on) { jpatcher_set_sortonsave(on != 0); }

struct receiver_hooks {
    receiver_hooks() {
        register_class_registration_hook("qor", [](qorclass *c) {
            class_addmethod(c, as_method(qor_sortpatcherdictonsave), "sortpatcherdictonsave", ARG_LONG, 0);
        });
    }
} g_receiver_hooks;
void stop_watcher(object *p) { watcher_call(p, filewatcherclient_stop); }

}  // namespace

namespace qor::patcher {

void jpatcher_addsavingmethods(qorclass *c) {
    class_replacemethod(c, as_method(jpatcher_filename), "filename", ARG_DIRECT, 0);
    class_replacemethod(c, as_method(jpatcher_savetohandle), "savetohandle", ARG_DIRECT, 0);
    class_replacemethod(c, as_method(start_watcher), "startfilewatcher", ARG_DIRECT, 0);
    class_replacemethod(c, as_method(stop_watcher), "stopfilewatcher", ARG_DIRECT, 0);
    // The runtime targets have no "saveto" at all.
    if (!(qor_target_flags_get() & QOR_TARGET_ANY_RUNTIME))
        class_replacemethod(c, as_method(jpatcher_saveto), "saveto", ARG_DIRECT, 0);
}

}  // namespace qor::patcher
