// The snapshot list of one snapshot client: its containers in order, the
// current snapshot, the client's messages and the snapshot files it follows.
#pragma once

#include <mutex>
#include <unordered_map>
#include <vector>

#include "editor/parameters/snapshots/snapshot_format.h"

struct _snapshotlist {
    object ob;
    object *client;
    symbol *listname, *listorigin;
    std::vector<t_dictionary *> *containers;           // owned
    std::unordered_map<symbol *, symbol *> *fileids;  // file id -> name found in the database, or empty
    t_atom_long current;
    std::vector<symbol *> *types;
    std::mutex *mutex;  // guards the cached value and its mark
    char cached_valid;
    char cache_asked;  // another thread asked the main thread to make the value anew
    t_dictionary *cached;
    char valid, autosave, restoring;
    object *listener;
    char uptodate;
    void *fileclock;
    char updating;
    // Containers taken out of the list by a replacement, freed from a qelem
    // once the replacement has returned (freeing a large payload is as costly
    // as building it).
    std::vector<t_dictionary *> *retired;
    void *retire_qelem;
};

namespace qor::snapshots {

t_snapshotlist *list_of(object *client);
void list_notify(t_snapshotlist *x);
long list_count(t_snapshotlist *x);
t_dictionary *list_container(t_snapshotlist *x, long index);
t_dictionary *container_snapshot(t_dictionary *container);
void list_request_update(t_snapshotlist *x);
void list_fileupdate(t_snapshotlist *x);
long list_take(t_snapshotlist *x, long index, symbol *name, bool replace, bool embed, symbol *path);
long list_restore(t_snapshotlist *x, long ac, atom *av);
void list_free_all(t_snapshotlist *x);
void snapshotlist_rewriteorigin(t_snapshotlist *x, symbol *origin);
void snapshotlist_deleteallsnapshots(t_snapshotlist *x);
// Files of the list: the database update and the client's import and export.
void list_add_filesnapshot(t_snapshotlist *x, symbol *filename, symbol *folder, t_atom_long pos, t_dictionary *meta);
void list_cleanup(t_snapshotlist *x);
long list_read_userpath(t_snapshotlist *x, symbol *name, t_atom_long *pos, bool ensurefile);
long list_parsereader(t_snapshotlist *x, t_snapshotreader *r, t_atom_long pos, t_dictionary **momentary);
void list_appendcontainer(t_snapshotlist *x, t_dictionary *container, bool notify);
void list_deletecontainer(t_snapshotlist *x, long index);
void add_client_interface(qorclass *c);
symbol *list_client_origin(t_snapshotlist *x);

}  // namespace qor::snapshots
