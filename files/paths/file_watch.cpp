// File watchers: one file or folder watched through the desktop's folder
// notifications, the owner told a second after the changes settle; managers
// that let several clients share one watcher per file.
#include "kernel/model/dispatch.h"
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "files/paths/path_table.h"
#include "kernel/model/object_model.h"
#include "platform/file_manager.h"
#include "platform/folder_watch.h"
#include "qor/qor.h"

// One watched file or folder. For a file, moddate and stamp hold the state last seen, and
// filewatcher_update compares against them.
struct _filewatcher {
    object ob;
    object *owner;
    // The folder that is subscribed to; name is the file in it, or empty when the folder itself is
    // watched.
    t_path path;
    char name[QOR_PATH_CHARS];
    t_atom_long moddate;
    void *clock;
    qor::platform::folder_subscription *subscription;
    object *eventwatcher;  // the file-event watcher plug-in's object: none on this platform
    char started;
    // The file's last change as finely as the file system keeps it, with its
    // size: two saves within one second differ here though their dates do not.
    std::int64_t stamp;
};

// Shared by all clients of one path and name, and kept for as long as it has clients. ob has to
// stay first, because the table and the watcher hold its address and it is cast back to the
// manager. The lists are pointers because object_alloc makes the object from its registered size,
// without running C++ constructors.
struct t_filewatchermanager {
    object ob;
    t_filewatcher *watcher;
    char started;
    std::vector<t_filewatcherclient *> *clients;
    std::vector<t_filewatcherclient *> *pending;  // only while notifying
    symbol *key;
};

struct _filewatcherclient {
    object ob;
    t_filewatchermanager *manager;
    object *owner;
    // Set while this client itself causes the notification, so that its own owner is not told.
    char notifying;
};

namespace {

// The classes, and the managers by key. Clients are made and freed on the
// main thread while notifications run where the owners' clocks run, so the
// managers' lists are kept under one lock, taken again by a notification's
// own callees on the same thread.
qorclass *g_watcher_class = nullptr;
qorclass *g_manager_class = nullptr;
qorclass *g_client_class = nullptr;
t_hashtab *g_managers = nullptr;
std::recursive_mutex g_managers_lock;

using qor::kernel::as_method;

// The key of a watched item: "<path id>-<name>", at most 767 characters.
symbol *key_of(t_path path, const char *name) {
    // Id -12 with "a.txt" gives "-12-a.txt"; a null name counts as empty and gives "-12-". gensym
    // returns one symbol for equal texts, so keys can be compared as pointers.
    char key[768];
    std::snprintf(key, sizeof key, "%ld-%s", static_cast<long>(path), name ? name : "");
    return gensym(key);
}

// Seconds since 1904 of the watched file, 0 when it cannot be read.
t_atom_long file_date(const t_filewatcher *x) {
    t_ptr_uint date = 0;
    return path_getfilemoddate(x->name, x->path, &date) == 0 ? static_cast<t_atom_long>(date) : 0;
}

// The watched file's change stamp, 0 when it cannot be read.
std::int64_t file_stamp(const t_filewatcher *x) {
    std::string native;
    struct stat st {};
    if (!qor::files::item_native_path(x->path, x->name, nullptr, native) || ::stat(native.c_str(), &st) != 0) return 0;
    // The size is mixed in so that a new length shows even at an unchanged time t: sizes 10 and 12
    // give t ^ 20 and t ^ 24.
    return (static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec) ^
           (static_cast<std::int64_t>(st.st_size) << 1);
}

// From the notification thread: the update runs a second after the last change.
void folder_changed(void *context) { clock_fdelay(static_cast<t_filewatcher *>(context)->clock, 1000); }

void filewatcher_update(t_filewatcher *x) {
    if (x->path > 0) return;
    t_atom_long date = x->name[0] ? file_date(x) : 0;
    std::int64_t stamp = x->name[0] ? file_stamp(x) : 0;
    // The notification covers the whole folder and may concern another item, so a named file is
    // reported only when its date or stamp differs. A file that has vanished reads as 0 and so
    // counts as changed. A watched folder has nothing to compare, and each run is reported.
    if (x->name[0] && date == x->moddate && stamp == x->stamp) return;
    // Stored before the owner is called, so that a restart from inside that call keeps the newer
    // state it records.
    x->moddate = date;
    x->stamp = stamp;
    if (method m = getfn(x->owner, gensym("filechanged")))
        m(x->owner, x->name, static_cast<t_atom_long>(x->path));
}

void filewatcher_free(t_filewatcher *x) {
    // Stopping comes before the clock is freed, because the notification thread sets that clock.
    if (x->started) filewatcher_stop(x);
    if (x->eventwatcher) object_free(x->eventwatcher);
    x->eventwatcher = nullptr;
    if (x->clock) object_free(x->clock);
}

void manager_free(t_filewatchermanager *x);

void manager_notify(t_filewatchermanager *x) {
    std::unique_lock<std::recursive_mutex> hold(g_managers_lock);
    if (x->pending) return;  // already notifying: the clients hear once
    // Marks the notification as running: filewatcherclient_new now adds to this list, so new
    // clients do not hear of this change, and client_free leaves the manager alive even when the
    // last client goes.
    x->pending = new std::vector<t_filewatcherclient *>;
    // A client freed by an owner on the way is no longer in the list.
    std::vector<t_filewatcherclient *> snapshot = *x->clients;
    for (t_filewatcherclient *c : snapshot)
        if (std::find(x->clients->begin(), x->clients->end(), c) != x->clients->end())
            object_method(c, gensym("filechanged"));
    x->clients->insert(x->clients->end(), x->pending->begin(), x->pending->end());
    delete x->pending;
    x->pending = nullptr;
    // Makes up for the free that client_free held back during the loop. x is gone after this.
    if (x->clients->empty()) object_free(x);
}

// The manager is the owner of its watcher, so filewatcher_update arrives here, and each client
// then passes "filechanged" on to its own owner.
void manager_filechanged(t_filewatchermanager *x) { manager_notify(x); }

t_filewatchermanager *manager_new(t_path path, const char *name) {
    auto *x = static_cast<t_filewatchermanager *>(object_alloc(g_manager_class));
    if (!x) return nullptr;
    x->clients = new std::vector<t_filewatcherclient *>;
    x->key = key_of(path, name);
    // The watcher may exchange path and name for a folder's own id, but the key keeps the pair as
    // given, and look-ups have to use that same pair.
    x->watcher = filewatcher_new(&x->ob, path, name);
    hashtab_store(g_managers, x->key, &x->ob);
    return x;
}

void manager_free(t_filewatchermanager *x) {
    std::lock_guard<std::recursive_mutex> hold(g_managers_lock);
    delete x->clients;
    x->clients = nullptr;
    if (x->watcher) object_free(x->watcher);
    x->watcher = nullptr;
    object *stored = nullptr;
    // The key is taken out only when it still leads to this manager.
    if (hashtab_lookup(g_managers, x->key, &stored) == 0 && stored == &x->ob) hashtab_chuckkey(g_managers, x->key);
}

void client_filechanged(t_filewatcherclient *x) {
    if (!x->notifying) object_method(x->owner, gensym("filechanged"));
}

void client_free(t_filewatcherclient *x) {
    std::lock_guard<std::recursive_mutex> hold(g_managers_lock);
    t_filewatchermanager *m = x->manager;
    if (!m) return;
    std::erase(*m->clients, x);
    if (m->pending) std::erase(*m->pending, x);
    // Outside a notification, the last client to go frees the manager and with it the watcher.
    if (!m->pending && m->clients->empty()) object_free(m);
}

// Called by both constructors, so that the classes and the table of managers exist before the
// first object is made.
void init_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        symbol *nobox = gensym("nobox");
        g_watcher_class = class_new("filewatcher", nullptr, as_method(filewatcher_free), sizeof(t_filewatcher),
                                    nullptr, 0);
        class_addmethod(g_watcher_class, as_method(filewatcher_start), "start", ARG_DIRECT, 0);
        class_addmethod(g_watcher_class, as_method(filewatcher_stop), "stop", ARG_DIRECT, 0);
        class_addattr(g_watcher_class, attr_offset_new("path", gensym("filepath"), ATTR_SET_OPAQUE_USER, nullptr,
                                                       nullptr, offsetof(t_filewatcher, path)));
        class_addattr(g_watcher_class, attr_offset_new("moddate", gensym("long"), 0, nullptr, nullptr,
                                                       offsetof(t_filewatcher, moddate)));
        class_addattr(g_watcher_class, attr_offset_new("started", gensym("char"), ATTR_SET_OPAQUE_USER, nullptr,
                                                       nullptr, offsetof(t_filewatcher, started)));
        class_register(nobox, g_watcher_class);

        g_manager_class = class_new("filewatchermanager", nullptr, as_method(manager_free),
                                    sizeof(t_filewatchermanager), nullptr, 0);
        class_addmethod(g_manager_class, as_method(manager_filechanged), "filechanged", ARG_DIRECT, 0);
        class_register(nobox, g_manager_class);

        g_client_class = class_new("filewatcherclient", nullptr, as_method(client_free), sizeof(t_filewatcherclient),
                                   nullptr, 0);
        class_addmethod(g_client_class, as_method(client_filechanged), "filechanged", ARG_DIRECT, 0);
        class_addmethod(g_client_class, as_method(filewatcherclient_start), "start", ARG_DIRECT, 0);
        class_addmethod(g_client_class, as_method(filewatcherclient_stop), "stop", ARG_DIRECT, 0);
        class_addmethod(g_client_class, as_method(filewatcherclient_notifyotherclients), "notifyotherclients",
                        ARG_DIRECT, 0);
        class_addmethod(g_client_class, as_method(filewatcherclient_matchkeyforpath), "matchkeyforpath", ARG_DIRECT,
                        0);
        class_register(nobox, g_client_class);

        g_managers = hashtab_new(59);
        hashtab_flags(g_managers, OWNFLAG_DATA);
    });
}

}  // namespace

extern "C" {

t_filewatcher *filewatcher_new(object *owner, t_path path, const char *name) {
    init_classes();
    if (!name) name = "";
    t_path watched = path;
    if (name[0]) {
        std::string native;
        // A name that turns out to be a folder is exchanged for that folder's own id and an empty
        // name, so the subscription is to the folder itself and not to its parent.
        if (qor::files::item_native_path(path, name, nullptr, native) && qor::platform::item_is_folder(native.c_str())) {
            if (path_getpath(path, name, &watched) != 0) {
                cpost("filewatcher_new: error in path_getpath(), fatal.\n");
                return nullptr;
            }
            name = "";
        }
    }
    auto *x = static_cast<t_filewatcher *>(object_alloc(g_watcher_class));
    if (!x) return nullptr;
    x->owner = owner;
    x->path = watched;
    qor::files::copy_fitting(x->name, name, sizeof x->name);
    // The update runs on the owner's scheduler when there is one.
    void *scheduler = owner ? scheduler_fromobject(owner) : nullptr;
    x->clock = scheduler ? clock_new_withscheduler(x, as_method(filewatcher_update), scheduler)
                         : clock_new(x, as_method(filewatcher_update));
    return x;
}

long filewatcher_start(t_filewatcher *x) {
    if (!x || x->path > 0) return -1;
    // Records the state that later updates are compared with, so changes made to a file while
    // stopped are not reported. If the date cannot be read the result is -1, and a watcher that
    // was already running goes on.
    if (x->name[0]) {
        t_ptr_uint date = 0;
        if (path_getfilemoddate(x->name, x->path, &date) != 0) return -1;
        x->moddate = static_cast<t_atom_long>(date);
        x->stamp = file_stamp(x);
    }
    // Subscribing again would overwrite the only pointer to the old subscription, so that one is
    // cancelled first.
    if (x->started) filewatcher_stop(x);
    pathobject folder;
    if (!qor::files::path_resolve(x->path, folder)) {
        object_error(nullptr, "filewatcher: %s: can't reference file, error %d", x->name, -43);
        return -1;
    }
    int error = 0;
    x->subscription = qor::platform::folder_watch_subscribe(folder.path, &folder_changed, x, &error);
    if (!x->subscription) object_error(nullptr, "filewatcher: %s: can't subscribe to file, error %d", x->name, error);
    x->started = 1;
    return 0;
}

void filewatcher_stop(t_filewatcher *x) {
    if (!x) return;
    if (x->eventwatcher) object_free(x->eventwatcher);
    x->eventwatcher = nullptr;
    // Cancelled before the clock is unset; the other way round, a notification in between could
    // set the clock again.
    qor::platform::folder_watch_cancel(x->subscription);
    x->subscription = nullptr;
    x->started = 0;
    clock_unset(x->clock);
}

t_filewatcherclient *filewatcherclient_new(object *owner, t_path path, const char *name) {
    init_classes();
    // Held over both the look-up and the making, so that two threads asking for the same file
    // cannot each make a manager.
    std::lock_guard<std::recursive_mutex> hold(g_managers_lock);
    object *found = nullptr;
    auto *m = hashtab_lookup(g_managers, key_of(path, name), &found) == 0
                  ? reinterpret_cast<t_filewatchermanager *>(found)
                  : manager_new(path, name);
    if (!m || !m->watcher) {
        // manager_free also takes the new key out of the table again.
        if (m) object_free(m);
        return nullptr;
    }
    auto *x = static_cast<t_filewatcherclient *>(object_alloc(g_client_class));
    if (!x) return nullptr;
    x->manager = m;
    x->owner = owner;
    (m->pending ? m->pending : m->clients)->push_back(x);
    return x;
}

void filewatcherclient_start(t_filewatcherclient *x) {
    std::lock_guard<std::recursive_mutex> hold(g_managers_lock);
    // started belongs to the manager and starts are not counted: the first start sets the shared
    // watcher going for all clients of the file, and the first stop ends it for all.
    if (x && x->manager && !x->manager->started)
        x->manager->started = filewatcher_start(x->manager->watcher) == 0 ? 1 : 0;
}

void filewatcherclient_stop(t_filewatcherclient *x) {
    std::lock_guard<std::recursive_mutex> hold(g_managers_lock);
    if (!x || !x->manager || !x->manager->started) return;
    filewatcher_stop(x->manager->watcher);
    x->manager->started = 0;
}

void filewatcherclient_notifyotherclients(t_filewatcherclient *x) {
    if (!x || !x->manager) return;
    x->notifying = 1;
    manager_notify(x->manager);
    x->notifying = 0;
}

long filewatcherclient_matchkeyforpath(t_filewatcherclient *x, t_path path, const char *name) {
    return x && x->manager && x->manager->key == key_of(path, name) ? 1 : 0;
}

void filewatcher_dump(object *, symbol *, long argc, atom *argv) {
    // Only the file-event watcher plug-in has a report; it binds it here.
    using dump_fn = void (*)(t_atom_long);
    // Null when nothing is bound under this name, and then nothing happens. A call without
    // arguments passes 0.
    auto fn = qor::kernel::bound_function<dump_fn>("fseventstreams_dump");
    if (fn) fn(argc > 0 ? atom_getlong(argv) : 0);
}

}  // extern "C"
