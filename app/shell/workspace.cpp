// The workspace object and its global instance.
#include "app/shell/workspace.h"

#include <cstdio>
#include <initializer_list>

#include "app/qor_receiver.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using qor::kernel::as_method;

// Keeps one global workspace with its client list and named data, and turns changes into calls of
// the records store's hooks. Most changes only set the object's qelem, which later calls
// workspace_write_now, so several changes can share one write. The class and the object are made
// on first use, and making the class also installs the quit task. That task stops the store and
// then frees the object, whose free function clears g_global.
qorclass *g_class = nullptr;
t_qorworkspace *g_global = nullptr;

t_qorworkspace *as_workspace(object *x) { return x ? reinterpret_cast<t_qorworkspace *>(x) : nullptr; }

// A client's name as the key of its data.
symbol *data_key(symbol *name) {
    // The name "main" gives "qorworkspacedata-main". The prefix with its dash takes 17 of the 127
    // usable characters, so 110 characters of the name count, and names that differ only after
    // those share one entry.
    char key[128];
    std::snprintf(key, sizeof key, "%s-%s", "qorworkspacedata", name ? name->name : "");
    return gensym(key);
}

// Constant-initialised to null hooks, so a set of hooks installed by another file's static
// initialiser is not overwritten, whichever file is initialised first.
qor::app::workspace_store_hooks g_workspace_store;

void workspace_write_now(t_qorworkspace *x) {
    if (g_workspace_store.changed) g_workspace_store.changed(x);
}

void *qorworkspace_new() {
    auto *x = g_class ? static_cast<t_qorworkspace *>(object_alloc(g_class)) : nullptr;
    if (!x) return nullptr;
    x->data = dictionary_new();
    x->clients = linklist_new();
    x->clients2 = linklist_new();
    // The lists must not own the patchers: removing a client or freeing a list leaves the client
    // alive.
    for (t_linklist *list : {x->clients, x->clients2})
        if (list) linklist_flags(list, OWNFLAG_KEEP);
    x->changed = qelem_new(x, as_method(workspace_write_now));
    return x;
}

void qorworkspace_free(t_qorworkspace *x) {
    if (x->data) object_free(x->data);
    if (x->quit_snapshot) object_free(x->quit_snapshot);
    if (x->changed) qelem_free(x->changed);
    for (t_linklist *list : {x->clients, x->clients2})
        if (list) object_free(list);
    x->data = x->quit_snapshot = nullptr;
    x->changed = nullptr;
    x->clients = x->clients2 = nullptr;
    // Clearing the global here lets whoever frees the object do without a separate reset, and a
    // later qorworkspace_getglobal makes a new one instead of returning a dangling pointer.
    if (g_global == x) g_global = nullptr;
}

void shutdown_task(void *) { qorworkspace_shutdown(); }

void initclass() {
    // Runs on each qorworkspace_getglobal, so this test keeps the class and the quit task from
    // being registered twice. When class_new fails, g_class stays null, qorworkspace_new answers
    // null and the next call tries again.
    if (g_class) return;
    qorclass *c = class_new("qorworkspace", as_method(qorworkspace_new), as_method(qorworkspace_free),
                            sizeof(t_qorworkspace), nullptr, 0);
    if (!c) return;
    class_register(gensym("nobox"), c);
    g_class = c;
    quittask_install(as_method(shutdown_task), nullptr);
}

void drop_snapshot(t_qorworkspace *x) {
    if (x->quit_snapshot) object_free(x->quit_snapshot);
    x->quit_snapshot = nullptr;
}

}  // namespace

extern "C" {

object *qorworkspace_getglobal(void) {
    initclass();
    if (!g_global) {
        g_global = static_cast<t_qorworkspace *>(qorworkspace_new());
        object *receiver = qor::app::bound_receiver();
        // Stored only when the workspace is made, and with OWNFLAG_KEEP, because the receiver must
        // not free an object that qorworkspace_shutdown frees.
        if (g_global && receiver) object_obex_storeflags(receiver, gensym("workspace"), &g_global->ob, OWNFLAG_KEEP);
    }
    return g_global ? &g_global->ob : nullptr;
}

object *qorworkspace_existing(void) { return g_global ? &g_global->ob : nullptr; }

object *qorworkspace_init(void) {
    object *ws = qorworkspace_getglobal();
    if (ws && g_workspace_store.start) g_workspace_store.start(as_workspace(ws));
    return ws;
}

void qorworkspace_shutdown(void) {
    // Comes before the null test, so the store is stopped even when there is no workspace. It also
    // precedes the free: once stopped, the store ignores further changes and does not write the
    // records file again.
    if (g_workspace_store.stop) g_workspace_store.stop();
    if (!g_global) return;
    // The receiver's entry goes while the object still exists, so that it never points at freed
    // memory.
    if (object *receiver = qor::app::bound_receiver()) object_obex_chuck(receiver, gensym("workspace"));
    object_free(g_global);  // the destructor forgets it
}

bool qorworkspace_prior_launch_did_crash(object *workspace) {
    t_qorworkspace *x = as_workspace(workspace);
    return x && x->prior_launch_crashed;
}

bool qorworkspace_inside_restore(object *workspace, bool *crashed) {
    t_qorworkspace *x = as_workspace(workspace);
    // Written for a null workspace too, as false, so the caller need not initialise it.
    if (crashed) *crashed = x && x->prior_launch_crashed;
    return x && x->restores > 0;
}

void qorworkspace_set_inside_restore(object *workspace, bool inside) {
    // A count rather than a flag, so restores may nest: true, true, false leaves 1, which is still
    // inside. Each true needs its matching false.
    if (t_qorworkspace *x = as_workspace(workspace)) x->restores += inside ? 1 : -1;
}

long qorworkspace_addclient(object *workspace, object *client) {
    t_qorworkspace *x = as_workspace(workspace);
    if (!x || !x->clients || !client) return 0;
    // A client already listed is not added twice, but the write is still scheduled. The answer is
    // 0 in either case, and also when nothing could be added.
    if (linklist_objptr2index(x->clients, client) < 0) linklist_append(x->clients, client);
    qelem_set(x->changed);
    return 0;
}

void qorworkspace_notifychange(object *workspace, object *client) {
    t_qorworkspace *x = as_workspace(workspace);
    // Notices from objects that are not clients are ignored, since their records are not written.
    if (x && qorworkspace_hasclient(workspace, client)) qelem_set(x->changed);
}

void qorworkspace_removeclient(object *workspace, object *client) {
    t_qorworkspace *x = as_workspace(workspace);
    if (!x || !x->clients || !client || linklist_objptr2index(x->clients, client) < 0) return;
    linklist_chuckobject(x->clients, client);
    qelem_set(x->changed);
}

// Unlike qorworkspace_removeclient, writes before it returns instead of through the qelem. The
// client leaves the list first, so the rewritten records no longer include it.
void qorworkspace_removeclient_sync(object *workspace, object *client) {
    t_qorworkspace *x = as_workspace(workspace);
    if (!x || !x->clients || !client || linklist_objptr2index(x->clients, client) < 0) return;
    linklist_chuckobject(x->clients, client);
    workspace_write_now(x);
}

bool qorworkspace_hasclient(object *workspace, object *client) {
    t_qorworkspace *x = as_workspace(workspace);
    return x && x->clients && client && linklist_objptr2index(x->clients, client) >= 0;
}

void qorworkspace_notifymightquit(object *workspace) {
    t_qorworkspace *x = as_workspace(workspace);
    if (!x) return;
    x->might_quit = true;
    // A second notice without an answer in between frees the earlier copy and keeps only the
    // newest.
    drop_snapshot(x);
    x->quit_snapshot = x->data ? dictionary_clone(x->data) : nullptr;
}

void qorworkspace_notifywillquit(object *workspace) {
    t_qorworkspace *x = as_workspace(workspace);
    if (!x) return;
    x->might_quit = false;
    drop_snapshot(x);
}

void qorworkspace_notifyquitcancelled(object *workspace) {
    t_qorworkspace *x = as_workspace(workspace);
    if (!x) return;
    x->might_quit = false;
    drop_snapshot(x);
}

long qorworkspace_adddata(object *workspace, symbol *name, t_dictionary *d) {
    t_qorworkspace *x = as_workspace(workspace);
    if (!x || !x->data) return -1;
    const long result = dictionary_appenddictionary(x->data, data_key(name), reinterpret_cast<object *>(d));
    qelem_set(x->changed);
    return result;
}

long qorworkspace_getdata(object *workspace, symbol *name, t_dictionary **d) {
    // Nulled before the other tests, so every failure past a null d leaves the caller with null. A
    // dictionary that is found stays the workspace's and must not be freed by the caller.
    if (!d) return -1;
    *d = nullptr;
    t_qorworkspace *x = as_workspace(workspace);
    if (!x || !x->data) return -1;
    object *found = nullptr;
    const long result = dictionary_getdictionary(x->data, data_key(name), &found);
    if (result == 0) *d = reinterpret_cast<t_dictionary *>(found);
    return result;
}

void qorworkspace_removedata(object *workspace, symbol *name) {
    t_qorworkspace *x = as_workspace(workspace);
    if (!x || !x->data) return;
    dictionary_deleteentry(x->data, data_key(name));
    qelem_set(x->changed);
}

}  // extern "C"

// Replaces all three hooks together; one left null is skipped where it would be called.
void qor::app::workspace_store_set(const workspace_store_hooks &hooks) { g_workspace_store = hooks; }
