// The patcher's side of the workspace: which top-level patchers are its
// clients, the record of a patcher (its file or name, the crash-recovery log
// and saved serial number of it and of each subpatcher, its window views),
// and the restore that reopens a patcher from such a record and replays its
// logs after a crash.
#include "editor/editing/workspace_recovery.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/pending_services.h"
#include "app/qor_receiver.h"
#include "app/shell/private_files.h"
#include "app/shell/workspace.h"
#include "editor/editing/crash_log.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_jpatcher_walks.h"
#include "qor/qor_loader.h"
#include "qor/qor_patchererrors.h"
#include "qor/qor_window_list.h"

namespace qor::editing {

namespace {

using qor::kernel::as_method;
using qor::patcher::as_patcher;
using qor::patcher::t_jpatcher;

// Writes a patcher's recovery record and later rebuilds the patcher from it. Writing starts at a
// top-level patcher and walks its tree, placing each subpatcher's part under its box path.
// Restoring opens the file, the template or an empty patcher, applies the top part and then the
// subpatchers' parts, and replays each log from its saved serial number. While this runs, a global
// points at the record so that subpatchers created during loading can find their part. Writer and
// reader have to agree on keys and box paths.
symbol *ws_K(const char *s) { return gensym(s); }

// The record of the restore under way (for subpatchers made meanwhile).
t_dictionary *ws_g_restore_record = nullptr;

bool ws_is_jpatcher(object *o) { return o && object_classname(o) == ws_K("jpatcher"); }

t_jpatchercontroller *ws_controller_of(object *p) { return as_controller(jpatcher_get_controller(p)); }

bool ws_quitting() {
    // Counts as not quitting when no receiver is bound.
    object *receiver = qor::app::bound_receiver();
    return receiver && object_attr_getlong(receiver, ws_K("quitting")) != 0;
}

bool ws_dirty(object *p) { return object_attr_getlong(p, ws_K("dirty")) != 0; }

symbol *ws_file_path_of(object *p) {
    t_jpatcher *x = as_patcher(p);
    // A patcher without a file name or a volume has no path, and jpatcher_getqorworkspacedata then
    // records its template and name instead. The result is interned, so it outlives the local
    // buffer.
    if (!x->filename || !*x->filename->name || !x->vol) return nullptr;
    char full[QOR_PATH_CHARS];
    if (path_topathname(x->vol, x->filename->name, full) != 0) return nullptr;
    return gensym(full);
}

void ws_append_views(object *p, t_dictionary *target) {
    std::vector<atom> views;
    for (object *v = jpatcher_get_firstview(p); v; v = patcherview_get_nextview(v)) {
        // Views nested inside another view are skipped, so a window is recorded once through its
        // top view.
        if (patcherview_get_topview(v) != v) continue;
        t_dictionary *vd = dictionary_new();
        for (const char *attr : {"visible", "rect", "presentation", "locked", "title"}) {
            long ac = 0;
            atom *av = nullptr;
            // An attribute that cannot be read or has no values is left out, and ws_restore_views
            // has to cope with its absence.
            if (object_attr_getvalueof(v, ws_K(attr), &ac, &av) == 0 && ac > 0)
                dictionary_appendatoms(vd, ws_K(attr), ac, av);
            if (av) sysmem_freeptr(av);
        }
        atom a;
        atom_setobj(&a, vd);
        views.push_back(a);
    }
    // The entry is missing rather than empty when there is no top view.
    if (!views.empty()) dictionary_appendatoms(target, ws_K("views"), static_cast<long>(views.size()), views.data());
}

// Carries the record and the quitting state through the traversal, so the state is read once and
// is the same for the whole tree.
struct ws_fill_walk {
    t_dictionary *record;
    bool ws_quitting;
};

long ws_fill_one(object *p, void *data) {
    auto *w = static_cast<ws_fill_walk *>(data);
    t_jpatchercontroller *x = ws_controller_of(p);
    if (!x) return 0;
    symbol *boxpath = jpatcher_get_boxpath(p);
    t_dictionary *target = w->record;
    // A patcher with an empty box path writes into the record itself. The others all go into the
    // record's one "subpatchers" dictionary, however deeply they are nested, because their path
    // tells them apart.
    if (boxpath && *boxpath->name) {
        object *subs = nullptr;
        // Created when the first subpatcher needs it, so a patcher without any has no such entry.
        if (dictionary_getdictionary(w->record, ws_K("subpatchers"), &subs) != 0 || !subs) {
            subs = reinterpret_cast<object *>(dictionary_new());
            dictionary_appenddictionary(w->record, ws_K("subpatchers"), subs);
        }
        target = dictionary_new();
        dictionary_appenddictionary(reinterpret_cast<t_dictionary *>(subs), boxpath, reinterpret_cast<object *>(target));
    }
    // While quitting, the log name and the serial number are left out, so reopening from such a
    // record names no log to replay.
    if (!w->ws_quitting) {
        if (x->logfilename[0]) dictionary_appendsym(target, ws_K("logfilename"), gensym(x->logfilename));
        // The state the file holds, which the log leads from (a patcher
        // declared dirty has none of its own).
        dictionary_appendlong(target, ws_K("savedserialnumber"), x->fileserial);
    }
    t_jpatcher *jp = as_patcher(p);
    if (jp->editedabstraction) dictionary_appendlong(target, ws_K("allowmod"), 1);
    if (jp->title && *jp->title->name) dictionary_appendsym(target, ws_K("title"), jp->title);
    ws_append_views(p, target);
    return 0;
}

// --- Restoring ---

t_dictionary *ws_sub_dictionary(t_dictionary *d, const char *key) {
    object *o = nullptr;
    // A null dictionary gives null, which lets ws_init_subpatcher_walk nest two calls without a
    // check in between.
    return d && dictionary_getdictionary(d, ws_K(key), &o) == 0 ? reinterpret_cast<t_dictionary *>(o) : nullptr;
}

// A missing entry and an empty one both come back as null, so callers need a single test.
symbol *ws_sym_entry(t_dictionary *d, const char *key) {
    symbol *s = nullptr;
    return d && dictionary_getsym(d, ws_K(key), &s) == 0 && s && *s->name ? s : nullptr;
}

void ws_restore_views(object *p, t_dictionary *d) {
    long ac = 0;
    atom *av = nullptr;
    // Only the first recorded view is restored, and a record without views leaves the windows as
    // they are.
    if (dictionary_getatoms(d, ws_K("views"), &ac, &av) != 0 || ac <= 0) return;
    if (atom_gettype(av) != ATOM_OBJ || object_classname(atom_getobj(av)) != ws_K("dictionary")) return;
    auto *vd = reinterpret_cast<t_dictionary *>(atom_getobj(av));
    // The view's attributes were written as atom lists, which the records
    // file keeps as arrays of one: the flag is the first atom of its entry.
    long n = 0;
    atom *flag = nullptr;
    // A view counts as visible unless its entry holds a zero: a missing entry gives true, 1 gives
    // true and 0 gives false.
    const bool visible = dictionary_getatoms(vd, ws_K("visible"), &n, &flag) != 0 || n < 1 || atom_getlong(flag) != 0;
    object *view = jpatcher_get_firstview(p);
    if (!view && visible) {
        // The patcher is asked to show itself and its view is then looked up again. A patcher
        // recorded as hidden with no view gets none and leaves at the next test.
        object_method(p, ws_K("vis"));
        view = jpatcher_get_firstview(p);
    }
    if (!view) return;
    // The attributes are set before the last test sends "vis", so a hidden window has its recorded
    // rectangle and mode when it is shown.
    for (const char *attr : {"rect", "presentation", "locked"}) {
        atom *values = nullptr;
        if (dictionary_getatoms(vd, ws_K(attr), &n, &values) == 0 && n > 0) object_attr_setvalueof(view, ws_K(attr), n, values);
    }
    if (visible && !patcherview_get_visible(view)) object_method(p, ws_K("vis"));
}

// The log, the saved serial number and the views of one patcher from its
// part of a record, then the replay of its log.
void ws_init_from_dictionary(object *p, t_dictionary *d) {
    t_jpatchercontroller *x = ws_controller_of(p);
    if (!x || !d) return;
    // The log name and the serial number have to be in place before undomanager_loadfromlogfile
    // runs further down.
    if (symbol *log = ws_sym_entry(d, "logfilename")) object_method(&x->ob, ws_K("setlogfilename"), log);
    t_atom_long saved = 0;
    // Both numbers are set, since jpatcher_notifyloadfinished_fun later compares the state after
    // replay with savedserial. Without an entry they keep their values.
    if (dictionary_getlong(d, ws_K("savedserialnumber"), &saved) == 0) x->savedserial = x->fileserial = saved;
    if (dictionary_hasentry(d, ws_K("allowmod"))) jpatcher_allowmod_fun(p, nullptr);
    ws_restore_views(p, d);
    // The replayed steps run with the first view as the controller's patcher view, as the width
    // fix in entertext uses it. It is cleared again after the replay.
    jpatchercontroller_setpatcherview(&x->ob, jpatcher_get_firstview(p));
    undomanager_loadfromlogfile(x->manager);
    jpatchercontroller_setpatcherview(&x->ob, nullptr);
    // Comes after the replay, because the dirty state depends on where the log has taken the
    // patcher.
    jpatcher_updatedirty(p);
    object_notify(p, ws_K("restorefromworkspace"), nullptr);
}

long ws_init_subpatcher_walk(object *p, void *data) {
    auto *record = static_cast<t_dictionary *>(data);
    symbol *boxpath = jpatcher_get_boxpath(p);
    // The top-level patcher has no box path and is passed over here; ws_init_patcher has already
    // handled it.
    if (!boxpath || !*boxpath->name) return 0;
    if (t_dictionary *sub = ws_sub_dictionary(ws_sub_dictionary(record, "subpatchers"), boxpath->name))
        ws_init_from_dictionary(p, sub);
    return 0;
}

void ws_init_patcher(object *p, t_dictionary *d) {
    if (!ws_is_jpatcher(p)) return;
    // jpatcher_restorefromqorworkspace reads this mark to see that an open patcher has already
    // been given a record.
    object_obex_storelong(p, ws_K("##wasrestored##"), 1);
    if (symbol *name = ws_sym_entry(d, "name")) {
        const char *prefix = jwind_getuntitledprefix();
        const size_t n = prefix ? std::strlen(prefix) : 0;
        // A restored untitled name reserves its number so that a new patcher does not get it too.
        // With the prefix "Untitled", "Untitled 3" reserves 3, while "Untitled" alone parses as 0
        // and reserves nothing.
        if (n && std::strncmp(name->name, prefix, n) == 0) {
            const long number = std::strtol(name->name + n, nullptr, 10);
            if (number >= 1) jwind_setuntitlednum_inuse(number);
        }
        object_attr_setsym(p, ws_K("name"), name);
    }
    ws_init_from_dictionary(p, d);
    // The top patcher's log is replayed before the walk, so the walk also meets subpatchers which
    // that replay has made.
    long result = 0;
    jpatcher_traverse(p, ws_init_subpatcher_walk, d, &result);
}

long ws_loadfinished_walk(object *p, void *) {
    jpatcher_notifyloadfinished_fun(p);
    return 0;
}

}  // namespace

symbol *jpatcher_get_boxpath(object *p) {
    t_jpatcher *x = ws_is_jpatcher(p) ? as_patcher(p) : nullptr;
    if (!x) return gensym("");
    // The path serves as the key in the record when writing and when restoring, so it has to come
    // out the same both times. A patcher that sits in a box simply uses that box's path.
    if (x->box) return jbox_get_boxpath(reinterpret_cast<t_jbox *>(x->box));
    object *assoc = x->owner;
    if (!assoc) return gensym("");
    object *box = nullptr;
    // A patcher owned by another object is found through the box of that object or, failing that,
    // the box of the object's own owner.
    if (object_obex_lookup(assoc, ws_K("#B"), &box) != 0 || !box) {
        object *owner = object_attr_getobj(assoc, ws_K("owner"));
        if (!owner || object_obex_lookup(owner, ws_K("#B"), &box) != 0) box = nullptr;
    }
    if (!box) return gensym("");
    symbol *path = jbox_get_boxpath(reinterpret_cast<t_jbox *>(box));
    if (zgetfn(assoc, ws_K("getindex"))) {
        const auto index = reinterpret_cast<t_atom_long>(object_method(assoc, ws_K("getindex"), p));
        // One box can hold several patchers, so the index keeps their keys apart: path p with
        // index 2 gives "p.2". A negative index leaves the plain path.
        if (index >= 0) {
            std::string text = std::string(path->name) + "." + std::to_string(static_cast<long long>(index));
            return gensym(text.c_str());
        }
    }
    return path;
}

void jpatcher_getqorworkspacedata(object *p, t_dictionary *d) {
    if (!ws_is_jpatcher(p) || !d) return;
    t_jpatcher *x = as_patcher(p);
    object *view = jpatcher_get_firstview(p);
    // Subpatchers are recorded inside their top-level patcher's record.
    if (x->owner || !view || jpatcher_get_parentpatcher(p)) return;
    // The owner of the view can refuse by answering zero; an owner without this method counts as
    // agreeing.
    if (object *owner = object_attr_getobj(view, ws_K("owner")))
        if (zgetfn(owner, ws_K("allowsavetoqorworkspace")) && !object_method(owner, ws_K("allowsavetoqorworkspace"))) return;
    const bool leaving = ws_quitting();
    if (symbol *file = ws_file_path_of(p)) {
        dictionary_appendsym(d, ws_K("filepath"), file);
    } else {
        symbol *templ = nullptr;
        object *found = nullptr;
        // The template path is stored on the patcher as a string object, so the class is checked
        // before the text is read.
        if (object_obex_lookup(p, ws_K("##template_file_pathname##"), &found) == 0 && found &&
            object_classname(found) == ws_K("string"))
            templ = gensym(string_getptr(reinterpret_cast<t_string *>(found)));
        if (templ && *templ->name) dictionary_appendsym(d, ws_K("template_file_pathname"), templ);
        // An unsaved patcher is recorded in full only while it has changes and the application is
        // not quitting. Otherwise the walk is skipped, and the record has at most the template
        // path.
        if (leaving || !ws_dirty(p)) return;
        if (x->name && *x->name->name) dictionary_appendsym(d, ws_K("name"), x->name);
    }
    if (x->project) {
        symbol *file = object_attr_getsym(x->project, ws_K("filepath"));
        if (file && *file->name) dictionary_appendsym(d, ws_K("projectfilepath"), file);
    }
    ws_fill_walk w{d, leaving};
    long result = 0;
    jpatcher_traverse(p, ws_fill_one, &w, &result);
}

void jpatcher_restorefromqorworkspace_initpatcher(object *p, t_dictionary *d) { ws_init_patcher(p, d); }

void jpatcher_notifyloadfinished_fun(object *p) {
    t_jpatchercontroller *x = ws_controller_of(p);
    // Equal numbers mean the replay left the patcher in its saved state, so there is nothing to
    // report. With 12 saved, a replay that ends at 15 goes on to the message and one that ends at
    // 12 does not.
    if (!x || undomanager_topserial(x->manager) == x->savedserial) return;
    bool crashed = false;
    // The message belongs to recovery after a crash; an ordinary reopening of the workspace stops
    // here.
    if (!qorworkspace_inside_restore(qorworkspace_getglobal(), &crashed) || !crashed) return;
    object *top = jpatcher_get_toppatcher(p);
    if (!top) top = p;
    object *view = jpatcher_get_firstview(top);
    // The top window is shown if hidden, so that the message raised on it can be seen.
    if (!view || !patcherview_get_visible(view)) object_method(top, ws_K("vis"));
    // A subpatcher shown on a tab comes back on its tab; others stay closed
    // and the message names them.
    if (p != top && object_attr_getlong(p, ws_K("showontab")) != 0) {
        object *own = jpatcher_get_firstview(p);
        if (!own || !patcherview_get_visible(own)) object_method(p, ws_K("vis"));
    }
    static const char *const kRestored = "Unsaved changes were restored! Revert or undo to rollback.";
    object_post(p, "%s", kRestored);
    jpatcher_error_obtrusive(top, p, kRestored, nullptr, nullptr, ws_K("unsaved_noshow"));
}

// With restore zero, the record is given up: its log files are deleted and no patcher is opened.
// Otherwise the result is 0 once a patcher was restored or its data put aside, and -1 when none
// could be opened.
long jpatcher_restorefromqorworkspace(t_dictionary *d, long restore) {
    if (!d) return -1;
    if (!restore) {
        // Handles one part of the record, so the patcher and its subpatchers are treated alike. A
        // log is deleted only if its name gives a path and private_file_ok accepts it.
        auto drop = [](t_dictionary *part) {
            if (symbol *log = ws_sym_entry(part, "logfilename")) {
                const std::string path = crashlog_path(log->name);
                if (!path.empty() && qor::app::private_file_ok(path)) ::unlink(path.c_str());
            }
        };
        drop(d);
        if (t_dictionary *subs = ws_sub_dictionary(d, "subpatchers")) {
            long n = 0;
            symbol **keys = nullptr;
            dictionary_getkeys(subs, &n, &keys);
            for (long i = 0; i < n; ++i) drop(ws_sub_dictionary(subs, keys[i]->name));
            if (keys) dictionary_freekeys(subs, n, keys);
        }
        return 0;
    }
    // The earlier record is kept and put back at the end, so a restore started inside another does
    // not lose the outer one. The global is set before loading because subpatchers ask for their
    // part while they are being made.
    t_dictionary *previous = ws_g_restore_record;
    ws_g_restore_record = d;
    long result = -1;
    object *p = nullptr;
    if (symbol *project = ws_sym_entry(d, "projectfilepath"))
        object_post(nullptr, "crash recovery: unable to load project from path [%s]", project->name);
    symbol *file = ws_sym_entry(d, "filepath");
    char name[QOR_PATH_CHARS];
    t_path path = 0;
    // This call also fills path and name, which the loading branch below uses. A file that is gone
    // is reported and leaves the result at -1.
    if (file && path_frompathname(file->name, &path, name) != 0) {
        object_post(nullptr, "crash recovery: patcher no longer exists at path [%s]", file->name);
    } else if (dictionary_hasentry(d, ws_K("tarvowner"))) {
        symbol *key = file ? file : ws_sym_entry(d, "title");
        // Nothing is opened now. A copy of the record is put aside under the key, and
        // jpatcher_workspace_qtx_restore picks it up when the device is edited.
        if (key) qorworkspace_adddata(qorworkspace_getglobal(), key, dictionary_clone(d));
        object_post(nullptr, "Edits to QTX device will be recovered when edited (device is at %s)",
                    key ? key->name : "");
        result = 0;
    } else if (file) {
        // fileload_unique may hand back a patcher that is already open. If that one already took a
        // record, the file is loaded again as a separate patcher, so two records for one file do
        // not end up in the same patcher.
        p = fileload_unique(name, path, 0, 1);
        t_atom_long was = 0;
        if (p && object_obex_lookuplong(p, ws_K("##wasrestored##"), &was) == 0 && was) p = fileload_type(name, path, 0);
        if (!ws_is_jpatcher(p)) {
            object_error(nullptr, "Unable to load patcher %s", file->name);
            p = nullptr;
        }
    } else if (symbol *templ = ws_sym_entry(d, "template_file_pathname");
               templ && path_frompathname(templ->name, &path, name) == 0) {
        p = fileload_type(name, path, 0);
        if (!ws_is_jpatcher(p)) p = nullptr;
    } else {
        // Reached without a file and without a template that can be found: the log is then
        // replayed onto an empty patcher.
        p = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        if (p) {
            object_method(p, ws_K("vis"));
            object_method(p, ws_K("loadbang"));
        }
    }
    if (p) {
        ws_init_patcher(p, d);
        long walked = 0;
        // A second walk, made after all logs have been replayed, so a message about restored
        // changes is based on the final state of each patcher.
        jpatcher_traverse(p, ws_loadfinished_walk, nullptr, &walked);
        result = 0;
    }
    ws_g_restore_record = previous;
    return result;
}

// Does nothing outside a restore, so code that makes subpatchers can call it at other times too.
void jpatcher_restorefromqorworkspace_initsubpatcher(object *p) {
    if (!ws_g_restore_record || !ws_is_jpatcher(p)) return;
    ws_init_subpatcher_walk(p, ws_g_restore_record);
}

void jpatcher_notifyqorworkspacechange(object *p) {
    // Looks for an existing workspace and does not ask for the global one, so a mere notification
    // does not need a workspace. Patchers that are not clients are ignored.
    object *ws = qorworkspace_existing();
    if (ws && qorworkspace_hasclient(ws, p)) qorworkspace_notifychange(ws, p);
}

namespace {

// "workspacedisabled": on takes the patcher out of the workspace's clients,
// off makes it one again (when it is a top-level patcher).
t_qor_err ws_workspacedisabled_set(object *p, object *, long ac, atom *av) {
    if (!ws_is_jpatcher(p)) return -1;
    // An empty or null argument list counts as zero and therefore makes the patcher a client
    // again.
    const bool off = ac > 0 && av && atom_getlong(av) != 0;
    if (off) {
        as_patcher(p)->workspacedisabled = 1;
        if (object *ws = qorworkspace_existing()) qorworkspace_removeclient(ws, p);
    } else {
        // The flag has to be cleared first, because jpatcher_workspace_add turns away a patcher
        // that still has it set.
        as_patcher(p)->workspacedisabled = 0;
        jpatcher_workspace_add(p);
    }
    return 0;
}

}  // namespace

void jpatcher_register_workspace(qorclass *c) {
    // The setter is attached only if the class already has the attribute, so the attribute has to
    // be declared before this call.
    if (object *attr = class_attr_get(c, ws_K("workspacedisabled")))
        object_method(attr, ws_K("setmethod"), ws_K("set"), as_method(ws_workspacedisabled_set));
    class_addmethod(c, as_method(jpatcher_getqorworkspacedata), "getqorworkspacedata", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatcher_restorefromqorworkspace), "restorefromqorworkspace", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatcher_restorefromqorworkspace_initsubpatcher),
                    "restorefromqorworkspace_initsubpatcher", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatcher_notifyqorworkspacechange), "notifyqorworkspacechange", ARG_DIRECT, 0);
}

}  // namespace qor::editing

using namespace qor::editing;

extern "C" {

void jpatcher_workspace_add(object *patcher) {
    // Subpatchers and owned patchers are refused because they are recorded within their top-level
    // patcher. The client test keeps a second call from adding the patcher twice.
    if (!ws_is_jpatcher(patcher) || as_patcher(patcher)->workspacedisabled) return;
    if (jpatcher_get_parentpatcher(patcher) || as_patcher(patcher)->owner) return;
    object *ws = qorworkspace_getglobal();
    if (ws && !qorworkspace_hasclient(ws, patcher)) qorworkspace_addclient(ws, patcher);
}

void *jpatcher_workspace_remove(object *patcher) {
    // Uses a workspace only if one exists, so closing a patcher does not ask for one to be made.
    if (object *ws = qorworkspace_existing(); ws && patcher) qorworkspace_removeclient(ws, patcher);
    return nullptr;
}

void jpatcher_workspace_recoveredits(object *box) {
    if (!ws_g_restore_record || !box) return;
    object *o = jbox_getobject(reinterpret_cast<t_jbox *>(box));
    if (!o) return;
    long index = 0;
    // object_subpatcher moves through the object's patchers by way of index and ends with null.
    // The limit of 10000 stops the loop for an object that never returns null.
    for (int i = 0; i < 10000; ++i) {
        object *sub = object_subpatcher(o, &index, nullptr);
        if (!sub) break;
        if (ws_is_jpatcher(sub)) jpatcher_restorefromqorworkspace_initsubpatcher(sub);
    }
}

long jpatcher_workspace_qtx_restore(object *patcher, t_hashtab *table) {
    if (!patcher || !table) return -1;
    symbol *key = nullptr;
    // A missing key, workspace or record returns -1 before anything is changed.
    if (hashtab_lookupsym(table, ws_K("qorworkspace_restore_key"), &key) != 0 || !key) return -1;
    object *ws = qorworkspace_getglobal();
    t_dictionary *data = nullptr;
    if (!ws || qorworkspace_getdata(ws, key, &data) != 0 || !data) return -1;
    // The flag is set around the walk because jpatcher_notifyloadfinished_fun stays silent outside
    // a restore.
    qorworkspace_set_inside_restore(ws, true);
    ws_init_patcher(patcher, data);
    long walked = 0;
    jpatcher_traverse(patcher, ws_loadfinished_walk, nullptr, &walked);
    qorworkspace_set_inside_restore(ws, false);
    // The record is removed once it has been applied, so opening the device again does not replay
    // the same edits.
    qorworkspace_removedata(ws, key);
    return 0;
}

}  // extern "C"
