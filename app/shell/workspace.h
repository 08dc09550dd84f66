// The workspace: the application's single store for what crash recovery and
// window restoring need across all patchers of a run. Named data
// dictionaries deposited by clients, the count of restores in progress, the
// flag telling whether the previous run crashed, and a snapshot of the data
// taken while a quit is being considered. Everything runs on the main thread.
#pragma once

#include "qor/qor.h"

extern "C" {

// One object of the class "qorworkspace" ("nobox").
struct t_qorworkspace {
    object ob;
    t_dictionary *data;    // owned: one entry per client name
    t_linklist *clients;   // owned, not its items: the open top-level patchers
    t_linklist *clients2;  // the same
    void *changed;         // qelem set after every change of the data
    int restores;          // window restores in progress
    bool prior_launch_crashed;
    bool might_quit;       // between the might-quit notice and the end of that quit
    t_dictionary *quit_snapshot;  // a copy of the data taken at the might-quit notice, or null
};

// The global workspace, made (with its class) on first use; it is freed by a
// quit task at shut-down. qorworkspace_init is the same, for the start-up of
// the editor, which also starts the records file: it takes the lock on the
// marker in the Settings folder and, when a run before it crashed, restores
// the patchers recorded then. A clean shut-down deletes both files.
object *qorworkspace_getglobal(void);
object *qorworkspace_init(void);
// The global workspace when there is one (never makes it): for clients that
// leave it, which may be freed after it at shut-down.
object *qorworkspace_existing(void);
void qorworkspace_shutdown(void);

// Null workspaces answer false and are left alone.
bool qorworkspace_prior_launch_did_crash(object *workspace);
// Whether a restore is in progress; the crash flag goes to crashed when given.
bool qorworkspace_inside_restore(object *workspace, bool *crashed);
// Counts a restore that begins (true) or ends (false).
void qorworkspace_set_inside_restore(object *workspace, bool inside);

// Clients are the open top-level patchers; every change of a client's
// record (notifychange) rewrites the records file by the change qelem.
long qorworkspace_addclient(object *workspace, object *client);
void qorworkspace_notifychange(object *workspace, object *client);
void qorworkspace_removeclient(object *workspace, object *client);
void qorworkspace_removeclient_sync(object *workspace, object *client);
bool qorworkspace_hasclient(object *workspace, object *client);

// The quit road's notices.
void qorworkspace_notifymightquit(object *workspace);
void qorworkspace_notifywillquit(object *workspace);
void qorworkspace_notifyquitcancelled(object *workspace);

// Client data by name. adddata hands the dictionary over to the workspace
// and answers what storing it answered; getdata gives the stored dictionary
// (still the workspace's) or leaves *d null and answers the lookup's error.
long qorworkspace_adddata(object *workspace, symbol *name, t_dictionary *d);
long qorworkspace_getdata(object *workspace, symbol *name, t_dictionary **d);
void qorworkspace_removedata(object *workspace, symbol *name);

}  // extern "C"

namespace qor::app {

// The records file behind the workspace (workspace_store.cpp): start at the
// editor's start-up, write after each change of a client's record, stop at a
// clean shut-down. Without them the workspace keeps its clients in memory only.
struct workspace_store_hooks {
    void (*start)(t_qorworkspace *x) = nullptr;
    void (*changed)(t_qorworkspace *x) = nullptr;
    void (*stop)() = nullptr;
};
void workspace_store_set(const workspace_store_hooks &hooks);

}  // namespace qor::app
