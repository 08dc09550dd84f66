// The snapshot list: containers in order with a current one, taking,
// restoring and applying snapshots, the value protocol, saving into the
// client's document and the client messages it gives its client.
#include "editor/parameters/snapshots/snapshot_list.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/parameters/hub/param_hub.h"
#include "kernel/model/object_model.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_parameters.h"
#include "kernel/model/attributes.h"

using qor::kernel::as_method;

namespace qor::snapshots {

namespace {

// Filled by init_list_class when the first list is made and kept from then on. list_new allocates
// from it, so init_list_class has to run before that allocation.
qorclass *g_list_class = nullptr;



// Null both for an atom that holds no object and for an object that is not a dictionary, so a
// caller tests one pointer instead of the atom's type and the object's class.
t_dictionary *atom_dict(const atom *a) { return a && atom_gettype(a) == ATOM_OBJ ? as_dict(atom_getobj(a)) : nullptr; }

// A null container and one without an ID both give the empty symbol, so the result can be compared
// or passed on without a null test.
symbol *container_id(t_dictionary *c) {
    symbol *id = nullptr;
    return c && dictionary_getsym(c, ssym("ID"), &id) == 0 && id ? id : ssym("");
}

// The snapshot is put in without a clone and belongs to the container afterwards, so the caller
// must not free it. The ID is made anew on each call and does not outlive a save:
// snapshotlist_appendtodictionary writes the snapshots alone, and list_parsereader wraps them in
// new containers.
t_dictionary *make_container(t_dictionary *snapshot_owned) {
    t_dictionary *c = dictionary_new();
    dictionary_appendsym(c, ssym("ID"), symbol_unique());
    dictionary_appenddictionary(c, fsym().snapshot, reinterpret_cast<object *>(snapshot_owned));
    return c;
}

// Symbols are compared by pointer and the first match wins. The -1 for an unknown id can go
// straight to replace_at, which refuses indexes out of range.
long find_id(t_snapshotlist *x, symbol *id) {
    for (size_t i = 0; i < x->containers->size(); ++i)
        if (container_id((*x->containers)[i]) == id) return static_cast<long>(i);
    return -1;
}

// Walks from the innermost event context outwards, so a gesture on this client is still found when
// other contexts were opened inside it. A gesture on another client does not count.
bool in_gesture(object *client) {
    for (t_eventcontext *c = eventcontext_get(); c; c = c->previous)
        if (c->kind == EVENTCONTEXT_CLASS_UI && c->variant == 772 && c->object == client) return true;
    return false;
}

// The controller of the client's patcher, inside a snapshot gesture only.
object *gesture_controller(t_snapshotlist *x) {
    // Null sends the caller down the direct path, where it changes the list itself. With a
    // controller the caller hands over the operation instead, and the controller can reach the
    // list through the class methods added in init_list_class.
    if (!in_gesture(x->client)) return nullptr;
    object *patcher = nullptr;
    // A patcher is its own patcher; any other client is asked for the one it sits in.
    if (object_classname(x->client) == ssym("jpatcher"))
        patcher = x->client;
    else
        object_obex_lookup(x->client, ssym("#P"), &patcher);
    return patcher ? jpatcher_get_controller(patcher) : nullptr;
}

// Only a change is set: every setting of a patcher's attribute is heard by
// all its dependents.
void set_valid(t_snapshotlist *x, long v) {
    // Both sides are reduced to true or false first, so 1 and 2 count as the same state. The field
    // is not written here: setting the attribute leads to valid_set, which stores it.
    if ((x->valid != 0) != (v != 0)) object_attr_setlong(x->client, ssym("snapshotvalid"), v);
}

// Having the method is not enough, its answer must be non-null too. momentary and list_take ask
// this before they call for a payload.
bool client_can(t_snapshotlist *x) {
    method m = zgetfn(x->client, ssym("cansnapshot"));
    return m && object_method(x->client, ssym("cansnapshot")) != nullptr;
}

// Null when the client has no such method, which is different from an empty name. proposename_msg
// gives up on null, while list_take passes it on to the writer as it is.
symbol *client_name(t_snapshotlist *x) {
    if (!zgetfn(x->client, ssym("snapshotname"))) return nullptr;
    return static_cast<symbol *>(object_method(x->client, ssym("snapshotname")));
}

// The stale dictionary itself is kept: snapshotlist_getvalueof still hands it to threads that may
// not read the client's state.
void clear_cache_mark(t_snapshotlist *x) {
    std::lock_guard<std::mutex> lock(*x->mutex);
    x->cached_valid = 0;
}

// The map serves as a set of file ids here. A snapshot without a file adds nothing, and emplace
// leaves an existing entry alone, so two containers with the same file share one entry.
void index_add(t_snapshotlist *x, t_dictionary *container) {
    symbol *id = snapshot_getfileid(container_snapshot(container));
    if (id && *id->name) x->fileids->emplace(id, ssym(""));
}

// Reads the file id out of the container, so it must run before the container is freed. It makes
// no difference whether the container is still in the list, because the search below skips it by
// pointer.
void index_remove(t_snapshotlist *x, t_dictionary *container) {
    symbol *id = snapshot_getfileid(container_snapshot(container));
    if (!id || !*id->name) return;
    // Another container may carry the same file (until the next update drops it).
    for (t_dictionary *c : *x->containers)
        if (c != container && snapshot_getfileid(container_snapshot(c)) == id) return;
    x->fileids->erase(id);
}

// "embed" made present in the snapshot: only the flag is written.
void make_embed_present(t_dictionary *container) {
    t_dictionary *snap = container_snapshot(container);
    // The mode runs opposite to the flag: an embedded snapshot is set with mode 0, one that is not
    // with mode 1. Each snapshot therefore keeps the embedding it had and just gets it written
    // down.
    if (snap) snapshot_setembed(snap, snapshot_getembed(snap) ? 0 : 1);
    // In a plain runtime the flag cannot be changed: write it directly.
    if (snap && !dictionary_hasentry(snap, fsym().embed)) dictionary_appendlong(snap, fsym().embed, 0);
}

// The list keeps a clone of the container, or the container itself when it
// is handed over (adopt).
void insert_at(t_snapshotlist *x, t_dictionary *container, long index, bool ensurefile, bool adopt = false) {
    // Without adopt the caller still owns its container and frees it; with adopt it belongs to the
    // list. Neither x->current nor the client is told about the new container, both are left to
    // the caller.
    t_dictionary *clone = adopt ? container : dictionary_clone(container);
    if (!clone) return;
    if (ensurefile) {
        symbol *name = nullptr, *folder = nullptr;
        snapshot_ensurefilesnapshot(container_snapshot(container), &name, &folder);
    }
    index_add(x, clone);
    make_embed_present(clone);
    const long n = list_count(x);
    // Anything outside the range appends: with three containers, -1 and 7 both become 3, while 3
    // itself is already the end.
    if (index < 0 || index > n) index = n;
    x->containers->insert(x->containers->begin() + index, clone);
}

// Runs from the qelem that retire sets, and from list_free for what is left over. The vector is
// swapped out first, so a container retired while others are being freed lands in the emptied list
// and does not disturb the loop.
void free_retired(t_snapshotlist *x) {
    std::vector<t_dictionary *> gone;
    gone.swap(*x->retired);
    for (t_dictionary *c : gone) object_free(c);
}

// Without a qelem (none could be made) the container goes at once.
void retire(t_snapshotlist *x, t_dictionary *container) {
    if (!x->retire_qelem) {
        object_free(container);
        return;
    }
    // The container lives on until the queue runs, so a pointer to it that is still in use further
    // up the call stack stays good. list_deletecontainer makes no such allowance and frees at
    // once.
    x->retired->push_back(container);
    qelem_set(x->retire_qelem);
}

// Swaps the container at an index for a clone, or for the container itself with adopt. x->current
// stays the same number and so names the new container, and the client is not notified from here.
void replace_at(t_snapshotlist *x, long index, t_dictionary *container, bool adopt = false) {
    if (index < 0 || index >= list_count(x)) {
        // An adopted container is ours even when there is no place for it. list_take gets here if
        // the id it looks up has left the list, since find_id then gives -1.
        if (adopt) object_free(container);
        return;
    }
    t_dictionary *clone = adopt ? container : dictionary_clone(container);
    if (!clone) return;
    t_dictionary *old = (*x->containers)[static_cast<size_t>(index)];
    (*x->containers)[static_cast<size_t>(index)] = clone;
    // The new container already stands in the list at this point. If it carries the same file as
    // the old one, index_remove finds it there and keeps the file id.
    index_remove(x, old);
    retire(x, old);
    index_add(x, clone);
    make_embed_present(clone);
}

// The index is the place the container has after the move. With A B C D, moving A to 2 first
// leaves B C D and then gives B C A D. An index equal to the count is accepted and means the end.
void movecontainer(t_snapshotlist *x, symbol *id, long index) {
    const long from = find_id(x, id);
    if (from < 0 || index < 0 || index > list_count(x)) return;
    // The current container is remembered by pointer, because the erase and the insert below shift
    // positions. If B at 1 is current and A moves from 0 to 2, B is found again at 0.
    t_dictionary *current = x->current >= 0 && x->current < list_count(x) ? (*x->containers)[x->current] : nullptr;
    t_dictionary *c = (*x->containers)[static_cast<size_t>(from)];
    x->containers->erase(x->containers->begin() + from);
    // The list is one shorter after the erase: moving A in A B C D to 4 would point past the end
    // of B C D, so it becomes 3.
    if (index > list_count(x)) index = list_count(x);
    x->containers->insert(x->containers->begin() + index, c);
    if (current) {
        auto it = std::find(x->containers->begin(), x->containers->end(), current);
        x->current = it - x->containers->begin();
    }
    list_notify(x);
}

// Renames the snapshot in memory first, then writes its file and takes over the reference that
// results. An unknown id or a container without a snapshot changes nothing and sends no
// notification.
void namecontainer(t_snapshotlist *x, symbol *id, symbol *name) {
    const long at = find_id(x, id);
    if (at < 0) return;
    t_dictionary *snap = container_snapshot((*x->containers)[static_cast<size_t>(at)]);
    if (!snap) return;
    snapshot_setname(snap, name);
    // In a plain runtime the new name lives in the list alone; the file and its reference stay as
    // they were.
    if (!runtime_only()) {
        t_snapshotwriter *w = snapshotwriter_fromsnapshot(snap);
        if (w) {
            // Written before the dictionary is built, so that the reference in the built
            // dictionary is the one the write ended up with.
            snapshotwriter_writefilesnapshot(w);
            t_dictionary *rebuilt = nullptr;
            snapshotwriter_buildtodictionary(w, &rebuilt);
            if (rebuilt) {
                // The snapshot keeps its embedding; the reference may name a new file.
                t_dictionary *ref = nullptr;
                object *o = nullptr;
                // The reference found here is borrowed from the rebuilt dictionary, which is freed
                // below; that is why a clone of it goes into the snapshot.
                if (dictionary_getdictionary(rebuilt, fsym().fileref, &o) == 0) ref = as_dict(o);
                if (ref) {
                    // The old file id has to leave the index while the snapshot still holds the
                    // old reference. After the replacement index_remove would look up the new id
                    // and the old one would stay behind.
                    index_remove(x, (*x->containers)[static_cast<size_t>(at)]);
                    dictionary_deleteentry(snap, fsym().fileref);
                    dictionary_appenddictionary(snap, fsym().fileref, reinterpret_cast<object *>(dictionary_clone(ref)));
                    index_add(x, (*x->containers)[static_cast<size_t>(at)]);
                }
                object_free(rebuilt);
            }
            object_free(w);
        }
    }
    list_notify(x);
}

// The file goes first, since the reference to it sits in the container that list_deletecontainer
// frees. The notification comes from list_deletecontainer too.
void deletecontainerandfile(t_snapshotlist *x, symbol *id) {
    const long at = find_id(x, id);
    if (at < 0) return;
    snapshot_deletefile(container_snapshot((*x->containers)[static_cast<size_t>(at)]));
    list_deletecontainer(x, at);
}

// The payload at an index: the snapshot must parse and fit; from its file when needed.
t_dictionary *payload_at(t_snapshotlist *x, long index) {
    // A payload that is returned belongs to the caller. Null covers an index out of range, a
    // snapshot that cannot be parsed, one of a foreign type and one without a payload, and callers
    // treat these alike.
    t_dictionary *snap = container_snapshot(list_container(x, index));
    if (!snap) return nullptr;
    t_snapshotreader *r = snapshotreader_from_dictionary(snap);
    if (!r) return nullptr;
    t_dictionary *payload = nullptr;
    // The final 0 asks for a single snapshot of one of the list's own types; a snapshot that is
    // itself a list is not wanted as an entry.
    if (snapshotreader_fitstype(r, static_cast<long>(x->types->size()), x->types->data(), 0))
        snapshotreader_getpayload(r, &payload);
    object_free(r);
    return payload;
}

// The client borrows the payload for the length of the call, as callers free it right afterwards.
// A client without the method is skipped silently.
void apply_payload(t_snapshotlist *x, t_dictionary *payload) {
    if (zgetfn(x->client, ssym("applysnapshotpayload"))) object_method(x->client, ssym("applysnapshotpayload"), payload);
}

// When the client is a parameter, its change also makes the snapshot of the hub holder above it
// out of date, and the holder is told so here.
void propagate(t_snapshotlist *x) {
    // A restore changes the client many times over. list_restore clears the flag when it is done
    // and then calls this once for all of those changes.
    if (x->restoring) return;
    if (object_classname(x->client) == ssym("jpatcher") || !object_parameter_is_parameter(x->client)) return;
    object *patcher = nullptr;
    object_obex_lookup(x->client, ssym("#P"), &patcher);
    object *holder = patcher ? jpatcher_get_hubholder_ext(patcher, 0) : nullptr;
    if (holder && zgetfn(holder, ssym("devalidatesnapshot"))) object_method(holder, ssym("devalidatesnapshot"));
}

long types_count(t_snapshotlist *x) { return static_cast<long>(x->types->size()); }

// With entries set, a snapshot that holds a whole list passes as well as a single one. Callers
// that ask this way must be ready for both, as apply_dictionary is with its haslist test.
bool fits(t_snapshotlist *x, t_snapshotreader *r, bool entries) {
    return snapshotreader_fitstype(r, types_count(x), x->types->data(), entries ? 1 : 0) != 0;
}

// Takes either a whole list, which replaces the containers, or a single snapshot, which goes to
// the client and leaves the containers alone. The dictionary stays the caller's.
void apply_dictionary(t_snapshotlist *x, t_dictionary *d) {
    if (!d) return;
    t_snapshotreader *r = snapshotreader_from_dictionary(d);
    if (r && fits(x, r, true)) {
        if (snapshotreader_haslist(r)) {
            t_dictionary *momentary = nullptr;
            x->current = list_parsereader(x, r, -1, &momentary);
            t_dictionary *payload = nullptr;
            // A momentary snapshot is the client's state when the list was stored and takes
            // precedence over the current entry. It matches no container, so x->current ends at -1
            // in that case.
            if (momentary) {
                if (t_snapshotreader *m = snapshotreader_from_dictionary(momentary)) {
                    snapshotreader_getpayload(m, &payload);
                    object_free(m);
                }
                object_free(momentary);
                x->current = -1;
            } else {
                payload = payload_at(x, x->current);
            }
            if (payload) {
                apply_payload(x, payload);
                object_free(payload);
            }
        } else {
            t_dictionary *payload = nullptr;
            snapshotreader_getpayload(r, &payload);
            if (payload) {
                apply_payload(x, payload);
                object_free(payload);
            }
            // The client now shows a state that none of the containers stands for.
            x->current = -1;
        }
    }
    if (r) object_free(r);
    set_valid(x, 1);
    list_notify(x);
}

// Makes a snapshot of the client's present state without putting it into the list. On success the
// caller owns the dictionary; on failure *out is null.
long momentary(t_snapshotlist *x, t_dictionary **out) {
    *out = nullptr;
    if (!client_can(x)) return -1;
    symbol *name = client_name(x);
    symbol *type = ssym(""), *subtype = ssym(""), *origin = ssym("");
    t_dictionary *payload = nullptr;
    // The three symbols start out empty and the payload null, so whatever the client leaves unset
    // has a defined value for the writer.
    object_method(x->client, ssym("createsnapshotpayload"), &type, &subtype, &origin, &payload);
    t_snapshotwriter *w = snapshotwriter_new(name, origin, type ? type->name : "", subtype ? subtype->name : "", 1, 1);
    if (!w) {
        // No writer has taken the payload over yet, so it has to be freed here.
        if (payload) object_free(payload);
        return -1;
    }
    // The writer was made by reference, so the payload becomes part of what it builds and must not
    // be freed here. snapshotlist_appendtodictionary makes its writer without that flag and does
    // free its payload.
    snapshotwriter_addpayload(w, payload);
    *out = snapshotwriter_extractdictionary(w);
    object_free(w);
    return 0;
}

// --- Deferred client messages -------------------------------------------------------------------

bool is_int(const atom *a) { return atom_gettype(a) == ATOM_LONG; }
bool is_sym(const atom *a) { return atom_gettype(a) == ATOM_SYM; }

// The arguments are an optional path, an optional index and an optional name, in that order. A
// lone symbol is therefore a path: to give just a name, an index has to come before it, as in "2
// Lead".
void snapshot_deferred(object *client, symbol *, short ac, atom *av) {
    t_snapshotlist *x = list_of(client);
    if (!x) return;
    long index = x->current;
    bool replace = true;
    symbol *name = nullptr, *path = nullptr;
    long i = 0;
    if (i < ac && is_sym(av + i)) path = atom_getsym(av + i++);
    if (i < ac && is_int(av + i)) {
        index = static_cast<long>(atom_getlong(av + i++));
        // An index past the last container adds instead of replacing: with three containers, 7
        // becomes 3 and the snapshot is appended.
        if (index >= list_count(x)) {
            index = list_count(x);
            replace = false;
        }
    }
    if (i < ac && is_sym(av + i)) name = atom_getsym(av + i++);
    list_take(x, index, name, replace, false, path);
    list_notify(x);
}

// Reads its arguments in the same order as snapshot_deferred, but does not replace. The index is
// an insert position held within 0 and the count: with three containers, -4 becomes 0 and 9
// becomes 3.
void addsnapshot_deferred(object *client, symbol *, short ac, atom *av) {
    t_snapshotlist *x = list_of(client);
    if (!x) return;
    long index = list_count(x);
    symbol *name = nullptr, *path = nullptr;
    long i = 0;
    if (i < ac && is_sym(av + i)) path = atom_getsym(av + i++);
    if (i < ac && is_int(av + i)) index = std::clamp(static_cast<long>(atom_getlong(av + i++)), 0L, list_count(x));
    if (i < ac && is_sym(av + i)) name = atom_getsym(av + i++);
    list_take(x, index, name, false, false, path);
    list_notify(x);
}

void restore_deferred(object *client, symbol *, short ac, atom *av) {
    if (t_snapshotlist *x = list_of(client)) list_restore(x, ac, av);
}

// The first argument is the position to delete, an optional second one the position that shall be
// current afterwards.
void deletesnapshot_deferred(object *client, symbol *, short ac, atom *av) {
    t_snapshotlist *x = list_of(client);
    if (!x || ac < 1 || !is_int(av)) return;
    const long index = static_cast<long>(atom_getlong(av));
    if (index < 0 || index >= list_count(x)) return;
    t_dictionary *c = list_container(x, index);
    if (object *controller = gesture_controller(x)) {
        // The payload goes into the dictionary so that undo can bring it back.
        snapshot_setembed(container_snapshot(c), 2);
        // The container stays with the list until the controller carries out the deletion, and the
        // id tells it which one is meant.
        interface_jpatchercontroller_deletesnapshot(controller, x->client, container_id(c), index);
    } else {
        deletecontainerandfile(x, container_id(c));
    }
    if (ac > 1 && is_int(av + 1)) {
        long current = static_cast<long>(atom_getlong(av + 1));
        if (current > 0) {
            // The count is the one after the deletion. Deleting from three containers with a
            // second argument of 2 gives the smaller of 2 and 1, so the last remaining one becomes
            // current.
            current = std::min(current, list_count(x) - 1);
            x->current = current;
        }
    }
    // After the last container has gone, the step above can leave no position that exists, and the
    // controller's path may not have reset it. An empty list has -1 as its current.
    if (list_count(x) == 0) x->current = -1;
}

// An optional index comes first, then an optional path. The default index of -1 lets
// list_read_userpath replace the container that already holds this file, or append when there is
// none.
void import_deferred(object *client, symbol *, short ac, atom *av) {
    t_snapshotlist *x = list_of(client);
    if (!x) return;
    t_atom_long index = -1;
    symbol *path = nullptr;
    long i = 0;
    if (i < ac && is_int(av + i)) index = atom_getlong(av + i++);
    if (i < ac && is_sym(av + i)) path = atom_getsym(av + i++);
    if (list_read_userpath(x, path, &index, true) != 0) {
        if (path && *path->name)
            object_error(client, "could not read snapshot: %s", path->name);
        else
            object_error(client, "could not read snapshot");
    }
}

void export_deferred(object *client, symbol *, short ac, atom *av) {
    t_snapshotlist *x = list_of(client);
    if (!x) return;
    if (ac < 1 || !is_int(av) || atom_getlong(av) < 0 || atom_getlong(av) >= list_count(x)) {
        object_error(client, "No valid snapshot position given.");
        return;
    }
    t_dictionary *snap = container_snapshot(list_container(x, static_cast<long>(atom_getlong(av))));
    t_snapshotwriter *w = snapshotwriter_fromsnapshot(snap);
    if (!w) return;
    symbol *path = ac > 1 && is_sym(av + 1) ? atom_getsym(av + 1) : nullptr;
    symbol *filename = nullptr, *folder = nullptr;
    const long chosen = snapshot_userpathtofilename(path, w->name, &filename, &folder);
    if (chosen == 0) {
        // The writer is a temporary one made from the snapshot. Its new reference is not copied
        // back, unlike in namecontainer, so the list's entry keeps pointing at its own file.
        snapshotwriter_addfileref(w, filename, folder, -1);
        // Two results are looked at: what the call returns and what the writer noted about the
        // last file write.
        if (snapshotwriter_writefilesnapshot(w) != 0 || w->save_error != 0) {
            const std::string target =
                path && *path->name ? path->name : std::string(folder->name) + "/" + filename->name;
            object_error(client, "could not export snapshot to %s", target.c_str());
        }
    } else if (path && *path->name) {
        // A given path whose folder is not there, or whose name is not one.
        object_error(client, "could not export snapshot to %s", path->name);
    }
    object_free(w);
}

// --- Client messages ----------------------------------------------------------------------------

#define DEFERRING(fn)                                                                    \
    +[](object *client, symbol *s, long ac, atom *av) -> void {                          \
        defer(client, as_method(fn), s, static_cast<short>(ac), av);                     \
    }

long setsnapshotname_msg(object *client, symbol *, long ac, atom *av) {
    t_snapshotlist *x = list_of(client);
    if (!x || ac < 2 || !is_int(av) || !is_sym(av + 1)) return -1;
    const long index = static_cast<long>(atom_getlong(av));
    t_dictionary *c = list_container(x, index);
    if (!c) return -1;
    symbol *name = atom_getsym(av + 1);
    if (object *controller = gesture_controller(x))
        interface_jpatchercontroller_namesnapshot(controller, x->client, container_id(c),
                                                  snapshot_getname(container_snapshot(c)), name);
    else
        namecontainer(x, container_id(c), name);
    return 0;
}

// The target may equal the count. With three containers the targets 0 to 3 are valid, and
// movecontainer treats 2 and 3 alike as the last place.
long movesnapshot_msg(object *client, symbol *, long ac, atom *av) {
    t_snapshotlist *x = list_of(client);
    if (!x || ac < 2 || !is_int(av) || !is_int(av + 1)) return -1;
    const long from = static_cast<long>(atom_getlong(av)), to = static_cast<long>(atom_getlong(av + 1));
    const long n = list_count(x);
    if (from < 0 || from == to || to < 0 || from >= n || to > n) return -1;
    symbol *id = container_id(list_container(x, from));
    if (object *controller = gesture_controller(x))
        interface_jpatchercontroller_movesnapshot(controller, x->client, id, to);
    else
        movecontainer(x, id, to);
    return 0;
}

long setembedsnapshot_msg(object *client, symbol *, long ac, atom *av) {
    t_snapshotlist *x = list_of(client);
    if (!x || ac < 2 || !is_int(av) || !is_int(av + 1)) return -1;
    t_dictionary *c = list_container(x, static_cast<long>(atom_getlong(av)));
    if (!c) return -1;
    // The message speaks of embedding, the mode runs the other way round: a nonzero argument
    // becomes mode 0.
    snapshot_setembed(container_snapshot(c), atom_getlong(av + 1) ? 0 : 1);
    // Embedding may change the file id (a new file).
    x->fileids->clear();
    // The ids held before the change can no longer be read from the snapshot, so the index is
    // rebuilt from all containers instead of being corrected for one.
    for (t_dictionary *each : *x->containers) index_add(x, each);
    list_notify(x);
    return 0;
}

void *setcurrent_msg(object *client, long index) {
    if (t_snapshotlist *x = list_of(client)) x->current = index;
    return nullptr;
}

// The update asked for here is deferred, so the answer is the state before it; what the update
// changes shows in later calls. The other getters that request an update work the same way.
void *getcurrent_msg(object *client) {
    t_snapshotlist *x = list_of(client);
    if (!x) return reinterpret_cast<void *>(static_cast<intptr_t>(-1));
    list_request_update(x);
    return reinterpret_cast<void *>(static_cast<intptr_t>(x->current));
}

void *getnum_msg(object *client) {
    t_snapshotlist *x = list_of(client);
    if (!x) return nullptr;
    list_request_update(x);
    return reinterpret_cast<void *>(static_cast<intptr_t>(list_count(x)));
}

// With no current container list_container gives null for -1, and the answer is 0.
void *restoreenabled_msg(object *client) {
    t_snapshotlist *x = list_of(client);
    if (!x) return nullptr;
    list_request_update(x);
    t_dictionary *c = list_container(x, static_cast<long>(x->current));
    return reinterpret_cast<void *>(static_cast<intptr_t>(c && dictionary_getentrycount(c) > 0 ? 1 : 0));
}

// Gives the empty symbol and not null when there is no list, no such index or no snapshot, so the
// caller can use the name directly.
void *getname_msg(object *client, long index) {
    t_snapshotlist *x = list_of(client);
    if (!x) return ssym("");
    list_request_update(x);
    t_dictionary *snap = container_snapshot(list_container(x, index));
    return snap ? snapshot_getname(snap) : ssym("");
}

void *getembed_msg(object *client, long index) {
    t_snapshotlist *x = list_of(client);
    t_dictionary *snap = x ? container_snapshot(list_container(x, index)) : nullptr;
    return reinterpret_cast<void *>(static_cast<intptr_t>(snap ? snapshot_getembed(snap) : 0));
}

void *getfileinfo_msg(object *client, long index, symbol **name, t_path *folder) {
    t_snapshotlist *x = list_of(client);
    t_dictionary *snap = x ? container_snapshot(list_container(x, index)) : nullptr;
    if (!snap) return reinterpret_cast<void *>(static_cast<intptr_t>(-1));
    return reinterpret_cast<void *>(static_cast<intptr_t>(snapshot_getfilenameandvol(snap, name, folder)));
}

void *applysnapshot_msg(object *client, t_dictionary *d) {
    if (t_snapshotlist *x = list_of(client)) apply_dictionary(x, d);
    return nullptr;
}

// The pointer is borrowed: the client's list goes on owning itself, and the caller must not free
// it.
void *snapshotlist_msg(object *client) { return list_of(client); }

// Where a name's number begins: the "[" of the pattern \[(\d.*)\]$, that is
// the first "[" that a digit follows, with no line break after it, in a name
// that ends in "]". Found by one walk: a regular expression's matcher takes
// stack for every character and a long name would exhaust it.
bool numbered_at(const std::string &name, size_t *at) {
    // The shortest match is three characters, such as "[1]". For "Pad[3]" the position is 3. For
    // "a[1][2]" it is 1, the first bracket and not the last, which leaves it to the caller to
    // reject what stands between.
    if (name.size() < 3 || name.back() != ']') return false;
    const size_t close = name.size() - 1;
    const size_t line = name.find_last_of("\r\n", close);
    // The walk starts after the last line break and stops early enough that the digit lies before
    // the closing bracket, so "x[]" does not match.
    for (size_t i = line == std::string::npos ? 0 : line + 1; i + 1 < close; ++i)
        if (name[i] == '[' && name[i + 1] >= '0' && name[i + 1] <= '9') {
            *at = i;
            return true;
        }
    return false;
}

// A negative index asks for a name for a new snapshot, based on the client's name; any other asks
// for a variant of the name at that index. A client name that is still free is returned without a
// number.
void *proposename_msg(object *client, long index) {
    t_snapshotlist *x = list_of(client);
    if (!x) return nullptr;
    // Compares the text against every snapshot in the list, the one the name comes from included.
    // That is what makes a variant differ from its own source.
    auto taken = [x](const std::string &name) {
        for (t_dictionary *c : *x->containers)
            if (container_snapshot(c) && name == snapshot_getname(container_snapshot(c))->name) return true;
        return false;
    };
    std::string base;
    if (index < 0) {
        symbol *name = client_name(x);
        if (!name) return nullptr;
        if (!taken(name->name)) return name;
        base = name->name;
    } else {
        t_dictionary *snap = container_snapshot(list_container(x, index));
        if (!snap || !*snapshot_getname(snap)->name) return ssym("");
        base = snapshot_getname(snap)->name;
    }
    long number = 1;
    size_t at = 0;
    if (numbered_at(base, &at)) {
        // Cuts out what lies between the bracket at this position and the last character. For
        // "Pad[3]", with a size of 6 and the bracket at 3, the length is 6 - 3 - 2 = 1 and the
        // result is "3".
        const std::string inside = base.substr(at + 1, base.size() - at - 2);
        char *end = nullptr;
        errno = 0;
        // The whole inside has to be a number. For "a[1][2]" it is "1][2", where the parse stops
        // at the bracket, so the base stays whole and the first candidate is "a[1][2][1]".
        const long n = std::strtol(inside.c_str(), &end, 10);
        // A number past the largest one counts as none: the name is kept whole.
        if (end && *end == 0 && errno != ERANGE && n < LONG_MAX) {
            number = n;
            base.resize(at);
        }
    }
    // Counting goes on from the number found and does not begin at 1 again. From "Pad[3]" the base
    // is "Pad" and the number 3; that name is taken by its source, so "Pad[4]" is tried next. The
    // bound ends the search before the number could overflow.
    std::string candidate;
    while (taken(candidate = base + "[" + std::to_string(number) + "]") && number < LONG_MAX) ++number;
    return gensym(candidate.c_str());
}

void *updatefiles_msg(object *client) {
    if (t_snapshotlist *x = list_of(client)) list_request_update(x);
    return nullptr;
}

void *devalidate_msg(object *client) {
    if (t_snapshotlist *x = list_of(client)) snapshotlist_devalidate_snapshot(x);
    return nullptr;
}

// All or nothing: one snapshot whose payload cannot be had makes the whole call fail. Success is
// returned as null, which is 0 to the caller, and failure as -1.
void *serialize_msg(object *client, t_dictionary **out) {
    t_snapshotlist *x = list_of(client);
    if (!x || !out) return reinterpret_cast<void *>(static_cast<intptr_t>(-1));
    *out = nullptr;
    // Called directly and not requested, because the payloads read below may come from files and
    // have to match the updated list within this same call.
    list_fileupdate(x);
    std::vector<atom> entries;
    bool failed = false;
    for (long i = 0; i < list_count(x); ++i) {
        t_dictionary *payload = payload_at(x, i);
        if (!payload) {
            failed = true;
            break;
        }
        t_dictionary *e = dictionary_new();
        dictionary_appendsym(e, ssym("name"), snapshot_getname(container_snapshot(list_container(x, i))));
        // The payload from payload_at is ours and moves into the entry here, so freeing the entry
        // frees it too.
        dictionary_appenddictionary(e, ssym("payload"), reinterpret_cast<object *>(payload));
        atom a;
        atom_setobj(&a, reinterpret_cast<object *>(e));
        entries.push_back(a);
    }
    if (failed) {
        // The entries made so far are held by nothing else yet; once they are in the dictionary
        // below they belong to it.
        for (atom &a : entries) object_free(atom_getobj(&a));
        return reinterpret_cast<void *>(static_cast<intptr_t>(-1));
    }
    t_dictionary *d = dictionary_new();
    dictionary_appendatoms(d, ssym("snapshots"), static_cast<long>(entries.size()), entries.data());
    *out = d;
    return nullptr;
}

// The attribute's state lives in the list and not in the client, hence the accessors. A client
// without a list reads as 0.
t_qor_err autosave_get(object *client, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    t_snapshotlist *x = list_of(client);
    atom_setlong(*av, x ? x->autosave : 0);
    return 0;
}
t_qor_err autosave_set(object *client, object *, long ac, atom *av) {
    t_snapshotlist *x = list_of(client);
    if (x && ac > 0 && av) x->autosave = atom_getlong(av) ? 1 : 0;
    return 0;
}
t_qor_err valid_get(object *client, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    t_snapshotlist *x = list_of(client);
    const bool host = (qor_target_flags_get() & 0x08) != 0;
    // With this target flag set, the attribute reads as valid whatever the field holds, and
    // valid_set leaves the field alone. The same answer is given when there is no list.
    atom_setlong(*av, host || !x ? 1 : x->valid);
    return 0;
}
t_qor_err valid_set(object *client, object *, long ac, atom *av) {
    t_snapshotlist *x = list_of(client);
    if (x && ac > 0 && av && !(qor_target_flags_get() & 0x08)) x->valid = atom_getlong(av) ? 1 : 0;
    return 0;
}

// A method the class has already under that name is kept, so a client class can answer a message
// in its own way.
void add_if_missing(qorclass *c, method m, const char *name, long type) {
    if (!class_fastmess(c, gensym(name))) class_addmethod(c, m, name, type, 0);
}

}  // namespace

// The client messages and attributes, once per class.
void add_client_interface(qorclass *c) {
    // This one message serves as the mark that the interface is there. A class that has it is
    // skipped entirely, attributes included, which also makes the call cheap for each further
    // client of the class.
    if (!c || class_fastmess(c, ssym("getnumsnapshots"))) return;
    // DEFERRING wraps the handler in a captureless lambda, which the plus sign turns into a plain
    // function pointer that the class can store. Handlers wrapped this way run later through defer
    // and can return nothing; those added bare run within the call and can give a result.
    add_if_missing(c, as_method(DEFERRING(snapshot_deferred)), "snapshot", ARG_ATOMS);
    add_if_missing(c, as_method(DEFERRING(restore_deferred)), "restore", ARG_ATOMS);
    add_if_missing(c, as_method(DEFERRING(addsnapshot_deferred)), "addsnapshot", ARG_ATOMS);
    add_if_missing(c, as_method(DEFERRING(deletesnapshot_deferred)), "deletesnapshot", ARG_ATOMS);
    add_if_missing(c, as_method(setsnapshotname_msg), "setsnapshotname", ARG_ATOMS);
    add_if_missing(c, as_method(movesnapshot_msg), "movesnapshot", ARG_ATOMS);
    add_if_missing(c, as_method(setembedsnapshot_msg), "setembedsnapshot", ARG_ATOMS);
    add_if_missing(c, as_method(DEFERRING(export_deferred)), "exportsnapshot", ARG_ATOMS);
    add_if_missing(c, as_method(DEFERRING(import_deferred)), "importsnapshot", ARG_ATOMS);
    add_if_missing(c, as_method(setcurrent_msg), "setcurrentsnapshot", ARG_DIRECT);
    add_if_missing(c, as_method(getcurrent_msg), "getcurrentsnapshot", ARG_DIRECT);
    add_if_missing(c, as_method(getnum_msg), "getnumsnapshots", ARG_DIRECT);
    add_if_missing(c, as_method(restoreenabled_msg), "restoreenabled", ARG_DIRECT);
    add_if_missing(c, as_method(getname_msg), "getsnapshotname", ARG_DIRECT);
    add_if_missing(c, as_method(getembed_msg), "getembedsnapshot", ARG_DIRECT);
    add_if_missing(c, as_method(getfileinfo_msg), "getfileinfo", ARG_DIRECT);
    add_if_missing(c, as_method(applysnapshot_msg), "applysnapshot", ARG_DIRECT);
    add_if_missing(c, as_method(snapshotlist_msg), "snapshotlist", ARG_DIRECT);
    add_if_missing(c, as_method(proposename_msg), "proposename", ARG_DIRECT);
    add_if_missing(c, as_method(updatefiles_msg), "updatefilesnapshots", ARG_DIRECT);
    add_if_missing(c, as_method(devalidate_msg), "devalidatesnapshot", ARG_DIRECT);
    add_if_missing(c, as_method(serialize_msg), "snapshotserialize", ARG_DIRECT);
    // Tested apart from the messages, since a class may bring its own attribute of this name and
    // then keeps it with its settings.
    if (!qor::kernel::class_attr_find(c, ssym("autosave"))) {
        class_addattr(c, attribute_new("autosave", ssym("char"), 0, as_method(autosave_get), as_method(autosave_set)));
        class_attr_addattr_parse(c, "autosave", "category", ssym("symbol"), 0, "Snapshot");
        class_attr_addattr_parse(c, "autosave", "style", ssym("symbol"), 0, "onoff");
        class_attr_addattr_parse(c, "autosave", "label", ssym("symbol"), 0, "\"Autosave Snapshot\"");
        class_attr_addattr_parse(c, "autosave", "default", ssym("long"), 0, "1");
        class_attr_addattr_parse(c, "autosave", "save", ssym("long"), 0, "1");
        class_attr_addattr_parse(c, "autosave", "snapshot", ssym("long"), 0, "1");
    }
    if (!qor::kernel::class_attr_find(c, ssym("snapshotvalid"))) {
        class_addattr(c, attribute_new("snapshotvalid", ssym("char"), 0, as_method(valid_get), as_method(valid_set)));
        class_attr_addattr_parse(c, "snapshotvalid", "default", ssym("long"), 0, "1");
        class_attr_addattr_parse(c, "snapshotvalid", "invisible", ssym("long"), 0, "1");
        class_attr_addattr_parse(c, "snapshotvalid", "snapshot", ssym("long"), 0, "1");
    }
}

// Null for a client that has no list, which the message handlers take as a reason to do nothing.
// The class name is tested as well, because what is stored under the key could be another kind of
// object.
t_snapshotlist *list_of(object *client) {
    object *o = nullptr;
    if (!client || object_obex_lookup(client, ssym("snapshotlist"), &o) != 0 || !o) return nullptr;
    return object_classname(o) == ssym("snapshotlist") ? reinterpret_cast<t_snapshotlist *>(o) : nullptr;
}

// Stays silent while the list is being updated, so an update made of many small changes does not
// notify the client for each of them.
void list_notify(t_snapshotlist *x) {
    if (!x->updating) object_notify(x->client, ssym("snapshotlistchanged"), x);
}

long list_count(t_snapshotlist *x) { return x ? static_cast<long>(x->containers->size()) : 0; }

// The container is borrowed and may be freed by the next change to the list. Indexes out of range,
// -1 for no current included, give null, which is why handlers can pass on an index they were sent
// without testing it.
t_dictionary *list_container(t_snapshotlist *x, long index) {
    if (!x || index < 0 || index >= list_count(x)) return nullptr;
    return (*x->containers)[static_cast<size_t>(index)];
}

// Accepts null, so it can be wrapped around list_container directly. The snapshot is borrowed from
// the container.
t_dictionary *container_snapshot(t_dictionary *container) {
    object *o = nullptr;
    if (!container || dictionary_getdictionary(container, fsym().snapshot, &o) != 0) return nullptr;
    return as_dict(o);
}

// The list stores a clone, so the caller keeps its container and has to free it.
void list_appendcontainer(t_snapshotlist *x, t_dictionary *container, bool notify) {
    insert_at(x, container, list_count(x), false);
    if (notify) list_notify(x);
}

void list_deletecontainer(t_snapshotlist *x, long index) {
    if (index < 0 || index >= list_count(x)) return;
    // Remembered by pointer, as deleting an earlier container shifts the later ones. With A B C
    // and C current at 2, deleting A leads to C being found again at 1.
    t_dictionary *current = x->current >= 0 && x->current < list_count(x) ? (*x->containers)[x->current] : nullptr;
    t_dictionary *c = (*x->containers)[static_cast<size_t>(index)];
    x->containers->erase(x->containers->begin() + index);
    // Comes after the erase and before the free: the file id is read from the container itself.
    index_remove(x, c);
    // A deleted container must not be searched for below. With the current one gone, the first
    // container takes its place.
    if (current == c) current = nullptr;
    object_free(c);
    if (current) {
        auto it = std::find(x->containers->begin(), x->containers->end(), current);
        x->current = it - x->containers->begin();
    } else {
        // No current on an empty list: readers must not index past the end.
        x->current = x->containers->empty() ? -1 : 0;
    }
    list_notify(x);
}

// Takes a snapshot of the client and stores it, either in place of the one at the index or as a
// new one. A notification is sent from here just when a path was given; otherwise the caller or
// the controller's operation has to see to it.
long list_take(t_snapshotlist *x, long index, symbol *name, bool replace, bool embed, symbol *path) {
    symbol *filename = nullptr, *folder = nullptr;
    if (path && *path->name) {
        char dir[QOR_PATH_CHARS], file[QOR_FILENAME_CHARS];
        path_splitnames(path->name, dir, file);
        // When the split leaves no file part, what it put into the first part is used as the file
        // name and the folder stays null.
        if (!file[0]) {
            filename = gensym(dir);
        } else {
            filename = gensym(file);
            folder = gensym(dir);
        }
    }
    if (!client_can(x)) return -1;
    // Without a given name the choices are tried in turn: the file name without its suffix, so
    // that "Lead.qorsnap" gives "Lead", then the name of the snapshot at the index, and last the
    // client's own name.
    if (!name || !*name->name) {
        name = nullptr;
        if (filename) {
            char suffix[QOR_FILENAME_CHARS], base[QOR_FILENAME_CHARS];
            fileformat_divide(filename->name, suffix, base);
            if (*base) name = gensym(base);
        }
        if (!name)
            if (t_dictionary *snap = container_snapshot(list_container(x, index))) name = snapshot_getname(snap);
        if (!name || !*name->name) name = client_name(x);
    }
    symbol *type = ssym(""), *subtype = ssym(""), *origin = ssym("");
    t_dictionary *payload = nullptr;
    object_method(x->client, ssym("createsnapshotpayload"), &type, &subtype, &origin, &payload);
    // By reference: the payload moves into the dictionary the writer builds
    // (which both branches below take over) instead of being copied there.
    t_snapshotwriter *w =
        snapshotwriter_new(name, origin, type ? type->name : "", subtype ? subtype->name : "", embed ? 1 : 0, 1);
    if (!w) {
        if (payload) object_free(payload);
        return -1;
    }
    w->payload = payload;
    if (filename) {
        snapshotwriter_addfileref(w, filename, folder, -1);
        // A snapshot sent to a named file is a new one. Replacing would take over the old
        // snapshot's file reference and lose the name that was asked for.
        replace = false;
    }
    // With no current snapshot the index arrives as -1 and means the end of the list.
    if (index < 0) {
        index = list_count(x);
        replace = false;
    }
    if (replace && index < list_count(x)) {
        t_dictionary *old = list_container(x, index);
        if (t_dictionary *oldsnap = container_snapshot(old)) {
            // The new state goes into the file the old snapshot had and keeps its embedding, so
            // replacing does not create a second file.
            snapshotwriter_copyfileref(w, oldsnap);
            snapshotwriter_setembed(w, snapshot_getembed(oldsnap));
        }
        // The write has to come before snapshotwriter_extractwritten, which takes over the
        // dictionary that the write built.
        snapshotwriter_writefilesnapshot(w);
        t_dictionary *c = make_container(snapshotwriter_extractwritten(w));
        if (object *controller = gesture_controller(x)) {
            interface_jpatchercontroller_replacesnapshot(controller, x->client, container_id(old), c);
            // The controller does not take the container over, so it is freed here. replace_at in
            // the other branch adopts it.
            object_free(c);
        } else {
            // The position is looked up again by id. Should the old container no longer be in the
            // list, replace_at gets -1 and frees the new one.
            replace_at(x, find_id(x, container_id(old)), c, true);
        }
        // A current one that is already set stays as it is, even when another index was replaced.
        if (x->current < 0) x->current = index;
    } else {
        snapshotwriter_setembed(w, 0);
        snapshotwriter_writefilesnapshot(w);
        t_dictionary *c = make_container(snapshotwriter_extractwritten(w));
        if (object *controller = gesture_controller(x)) {
            interface_jpatchercontroller_addsnapshot(controller, x->client, c, index);
            object_free(c);
        } else {
            insert_at(x, c, index, false, true);
        }
        x->current = index;
    }
    object_free(w);
    set_valid(x, 1);
    if (filename) {
        // The mark has to be cleared first, because list_request_update returns at once for a list
        // that counts as up to date.
        x->uptodate = 0;
        list_request_update(x);
        list_notify(x);
    }
    return 0;
}

// The arguments are an optional index and an optional file name. Without any, the current snapshot
// is restored. With a file, its snapshot is first read into the list and then restored from there.
long list_restore(t_snapshotlist *x, long ac, atom *av) {
    // Applying a payload runs client code, which can ask for a restore again; that inner call ends
    // here. Each way out after the flag is set has to clear it, or later restores would all be
    // refused.
    if (x->restoring) {
        object_warn(x->client, "recursive snapshot restore - cancelled");
        return -1;
    }
    x->restoring = 1;
    long index = static_cast<long>(x->current);
    long i = 0;
    if (ac > 0) {
        index = -1;
        if (is_int(av)) index = static_cast<long>(atom_getlong(av + i++));
        if (i < ac && is_sym(av + i)) {
            symbol *file = atom_getsym(av + i);
            // The index goes in as the place for the file's snapshot and comes back as the place
            // it got. Left at -1, it lets list_read_userpath look for a container with the same
            // file or append.
            t_atom_long pos = index;
            if (list_read_userpath(x, file, &pos, false) != 0) {
                object_error(x->client, "could not read snapshot: %s", file->name);
                x->restoring = 0;
                return -1;
            }
            index = static_cast<long>(pos);
            x->current = index;
        }
        // A bare -1 is the same as giving no index: it means the current snapshot.
        if (index == -1) index = static_cast<long>(x->current);
    }
    // Without a payload nothing happens to the client, and the current index and the valid state
    // stay as they are.
    if (t_dictionary *payload = payload_at(x, index)) {
        apply_payload(x, payload);
        object_free(payload);
        x->current = index;
        set_valid(x, 1);
        list_notify(x);
    }
    // Cleared before propagate, which does nothing as long as a restore is going on.
    x->restoring = 0;
    propagate(x);
    return 0;
}

// Returns the index that should become current, or -1 for none, but leaves setting x->current to
// the caller. A list in the reader replaces all containers, a single snapshot is added or replaces
// one.
long list_parsereader(t_snapshotlist *x, t_snapshotreader *r, t_atom_long pos, t_dictionary **momentary_out) {
    const format_symbols &s = fsym();
    t_dictionary *list = nullptr;
    if (snapshotreader_haslist(r) && snapshotreader_getlist(r, &list) == 0 && list) {
        for (t_dictionary *c : *x->containers) object_free(c);
        x->containers->clear();
        x->fileids->clear();
        long n = 0;
        atom *entries = nullptr;
        if (dictionary_getatoms(list, s.entries, &n, &entries) == 0)
            for (long i = 0; i < n; ++i)
                if (t_dictionary *entry = atom_dict(entries + i)) {
                    // The entry is borrowed from the list and so is cloned for the container.
                    // list_appendcontainer then stores a clone of that container, which is why
                    // this one is freed again.
                    t_dictionary *c = make_container(dictionary_clone(entry));
                    list_appendcontainer(x, c, false);
                    object_free(c);
                }
        // A list stored without a current entry starts at its first snapshot.
        t_atom_long current = 0;
        dictionary_getlong(list, s.current_snapshot, &current);
        // The momentary snapshot is cloned for the caller, who has to free it; a caller that
        // passes null does without it.
        if (momentary_out) {
            *momentary_out = nullptr;
            object *m = nullptr;
            if (dictionary_getdictionary(list, s.momentary_snapshot, &m) == 0 && as_dict(m))
                *momentary_out = dictionary_clone(as_dict(m));
        }
        object_free(list);
        // A stored position may not fit the entries that were really there: 5 with three
        // containers becomes 2. On an empty list the result is -1.
        if (current >= list_count(x)) current = list_count(x) - 1;
        if (current < 0 || list_count(x) == 0) current = -1;  // a document's -3 names none
        list_notify(x);
        return static_cast<long>(current);
    }
    // A snapshot without a payload of its own is accepted when it names a file, as the payload can
    // then come from there.
    if (snapshotreader_haspayload(r) || r->ref_filename != s.empty) {
        // A single snapshot must be of a type the list holds: a "list" one
        // without its entries would make the saved document unreadable.
        if (!fits(x, r, false)) return -1;
        t_dictionary *snap = nullptr;
        if (snapshotreader_getsnapshot(r, &snap) != 0 || !snap) return -1;
        t_dictionary *c = make_container(snap);
        long result;
        // A position outside the list appends, so -1 and the count both add at the end.
        if (pos < 0 || pos >= list_count(x)) {
            list_appendcontainer(x, c, true);
            result = list_count(x) - 1;
        } else {
            replace_at(x, static_cast<long>(pos), c);
            result = static_cast<long>(pos);
        }
        object_free(c);
        return result;
    }
    return -1;
}

// The position is read and written: on entry it is the container to replace, or -1 to find one by
// file id. On success it is where the snapshot ended up. When the file cannot be read or does not
// fit, it is left unchanged.
long list_read_userpath(t_snapshotlist *x, symbol *name, t_atom_long *pos, bool ensurefile) {
    t_snapshotreader *r = snapshotreader_from_userpath(name, ensurefile ? 1 : 0);
    if (!r) return -1;
    if (!fits(x, r, true)) {
        object_free(r);
        return -1;
    }
    // An imported copy belongs to this client from now on: under another
    // origin the next file update would drop it as another client's. (A
    // plain runtime makes no copy: only the list's entry takes the origin.)
    symbol *origin = list_client_origin(x);
    if (ensurefile && origin && origin != snapshotreader_getorigin(r)) {
        t_snapshotwriter *w = snapshotwriter_fromsnapshot(r->held);
        t_dictionary *moved = nullptr;
        if (w) {
            snapshotwriter_setorigin(w, origin);
            // The write precedes the build, so the dictionary read back below carries the
            // reference of the file written under the new origin.
            if (!runtime_only()) snapshotwriter_writefilesnapshot(w);
            snapshotwriter_buildtodictionary(w, &moved);
            object_free(w);
        }
        t_snapshotreader *again = moved ? snapshotreader_from_dictionary(moved) : nullptr;
        if (moved) object_free(moved);
        // If the snapshot cannot be made over to the new origin, the first reader stays in use and
        // the snapshot is taken as it was read.
        if (again) {
            object_free(r);
            r = again;
        }
    }
    // Reading the same file a second time replaces its container instead of adding another. If
    // several containers carry the id, the last of them is chosen.
    if (*pos == -1) {
        symbol *id = snapshotreader_getfileid(r);
        if (id && *id->name)
            for (long i = 0; i < list_count(x); ++i)
                if (snapshot_getfileid(container_snapshot(list_container(x, i))) == id) *pos = i;
    }
    *pos = list_parsereader(x, r, *pos, nullptr);
    object_free(r);
    return *pos >= 0 ? 0 : -1;
}

// The containers and the file id index are emptied together so that they stay in step. The vector
// and the map themselves remain, and x->current is not touched.
void list_free_all(t_snapshotlist *x) {
    for (t_dictionary *c : *x->containers) object_free(c);
    x->containers->clear();
    x->fileids->clear();
}

// --- The list class -----------------------------------------------------------------------------

namespace {

// Takes down what can call back into the list before the data those calls use: first the listener,
// then the clock and the qelem, and after them the containers.
void list_free(t_snapshotlist *x) {
    if (x->listener) object_detach_byptr(x, x->listener);
    x->listener = nullptr;
    if (x->fileclock) object_free(static_cast<object *>(x->fileclock));
    x->fileclock = nullptr;
    if (x->retire_qelem) qelem_free(x->retire_qelem);
    x->retire_qelem = nullptr;
    // The qelem that would have freed these is gone, so they are freed by hand.
    if (x->retired) free_retired(x);
    delete x->retired;
    x->retired = nullptr;
    if (x->containers) list_free_all(x);
    delete x->containers;
    delete x->fileids;
    delete x->types;
    // The block matters: the lock is released at its end, before the mutex is deleted.
    if (x->mutex) {
        std::lock_guard<std::mutex> lock(*x->mutex);
        if (x->cached) object_free(x->cached);
        x->cached = nullptr;
    }
    delete x->mutex;
    x->containers = nullptr;
    x->fileids = nullptr;
    x->types = nullptr;
    x->mutex = nullptr;
}

// Does no update itself. It marks the list as out of date and notifies the client, whose next
// query then requests the update.
void clock_tick(t_snapshotlist *x) {
    x->uptodate = 0;
    list_notify(x);
}

// A clock that is already running is not set again, so a burst of changes leads to one tick, a
// second after the first of them.
void delayed_update(t_snapshotlist *x) {
    if (x->fileclock && !clock_isset_nolock(x->fileclock)) clock_fdelay(x->fileclock, 1000);
}

void *list_notify_method(t_snapshotlist *x, symbol *, symbol *msg, object *sender, void *) {
    if (sender && sender == x->listener) {
        // The listener goes away before the list. Forgetting it here keeps list_free from
        // detaching from a freed object.
        if (msg == ssym("free")) {
            object_detach_byptr(x, x->listener);
            x->listener = nullptr;
        } else if (msg == ssym("update")) {
            defer(x, as_method(delayed_update), nullptr, 0, nullptr);
        }
    }
    return nullptr;
}

void fileupdate_deferred(t_snapshotlist *x) { list_fileupdate(x); }

void init_list_class() {
    // Looks in this order: the class kept from an earlier call, one already registered under the
    // name, and then a newly made one. Registering comes after all methods have been added.
    if (g_list_class) return;
    g_list_class = class_getifloaded(gensym("nobox"), ssym("snapshotlist"), nullptr);
    if (g_list_class) return;
    qorclass *c = class_new("snapshotlist", nullptr, as_method(list_free), sizeof(t_snapshotlist), nullptr, 0, 0);
    // The methods that name a container take its id and not its index, since positions shift when
    // containers are moved or deleted. This one clones the container, so the caller goes on owning
    // what it passed.
    class_addmethod(c, as_method(+[](t_snapshotlist *x, t_dictionary *d, long index, long ensure) -> void * {
                        insert_at(x, d, index, ensure != 0);
                        list_notify(x);
                        return nullptr;
                    }),
                    "insertcontainer", ARG_DIRECT, 0);
    class_addmethod(c, as_method(+[](t_snapshotlist *x, t_dictionary *d, long notify) -> void * {
                        list_appendcontainer(x, d, notify != 0);
                        return nullptr;
                    }),
                    "appendcontainer", ARG_DIRECT, 0);
    class_addmethod(c, as_method(+[](t_snapshotlist *x, symbol *id) -> void * {
                        deletecontainerandfile(x, id);
                        return nullptr;
                    }),
                    "deletecontainerandfile", ARG_DIRECT, 0);
    class_addmethod(c, as_method(+[](t_snapshotlist *x, symbol *id, long index) -> void * {
                        movecontainer(x, id, index);
                        return nullptr;
                    }),
                    "movecontainer", ARG_DIRECT, 0);
    class_addmethod(c, as_method(+[](t_snapshotlist *x, symbol *id, symbol *name) -> void * {
                        namecontainer(x, id, name);
                        return nullptr;
                    }),
                    "namecontainer", ARG_DIRECT, 0);
    class_addmethod(c, as_method(+[](t_snapshotlist *x, symbol *id, t_dictionary *d) -> void * {
                        // An id that is not in the list gives -1, which replace_at ignores.
                        replace_at(x, find_id(x, id), d);
                        list_notify(x);
                        return nullptr;
                    }),
                    "replacecontainer", ARG_DIRECT, 0);
    class_addmethod(c, as_method(+[](t_snapshotlist *x, symbol *id) -> void * {
                        // The container is borrowed from the list, not cloned.
                        const long at = find_id(x, id);
                        return at >= 0 ? (*x->containers)[static_cast<size_t>(at)] : nullptr;
                    }),
                    "getcontainerbyid", ARG_DIRECT, 0);
    class_addmethod(c, as_method(+[](t_snapshotlist *, t_dictionary *d) -> void * { return container_id(d); }),
                    "getcontainerid", ARG_DIRECT, 0);
    class_addmethod(c, as_method(+[](t_snapshotlist *x, symbol *id) -> void * {
                        return reinterpret_cast<void *>(static_cast<intptr_t>(find_id(x, id)));
                    }),
                    "getcontainerposition", ARG_DIRECT, 0);
    class_addmethod(c, as_method(list_notify_method), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(+[](t_snapshotlist *x, symbol *origin) -> void * {
                        snapshotlist_rewriteorigin(x, origin);
                        return nullptr;
                    }),
                    "rewriteorigin", ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    g_list_class = c;
}

}  // namespace

void list_request_update(t_snapshotlist *x) {
    // Nothing to do for a list that is up to date, and a request made during an update would ask
    // for what is already under way.
    if (x->uptodate || x->updating) return;
    defer(x, as_method(fileupdate_deferred), nullptr, 0, nullptr);
}

t_snapshotlist *list_new(object *client, long typecount, symbol **types) {
    init_list_class();
    auto *x = static_cast<t_snapshotlist *>(object_alloc(g_list_class));
    if (!x) return nullptr;
    x->client = client;
    x->listname = ssym("snapshotlist");
    x->listorigin = object_classname(client);
    x->containers = new std::vector<t_dictionary *>;
    x->fileids = new std::unordered_map<symbol *, symbol *>;
    x->types = new std::vector<symbol *>;
    // The type for whole lists is left out, as the entries are single snapshots. Where a whole
    // list may come in, fits says so with its own argument.
    for (long i = 0; i < typecount && types; ++i)
        if (types[i] && types[i] != fsym().list) x->types->push_back(types[i]);
    x->mutex = new std::mutex;
    x->cached = nullptr;
    x->cached_valid = 0;
    x->cache_asked = 0;
    x->current = -1;
    x->valid = 1;
    // Starting out of date makes the first query ask for an update of the files.
    x->autosave = x->restoring = x->uptodate = x->updating = 0;
    x->listener = interface_qordb_getlistener();
    if (x->listener) object_attach_byptr_register(x, x->listener, ssym("nobox"));
    x->fileclock = clock_new(x, as_method(clock_tick));
    if (x->fileclock) clock_set_mainthread(x->fileclock, 1);
    x->retired = new std::vector<t_dictionary *>;
    x->retire_qelem = qelem_new(x, as_method(free_retired));
    return x;
}

}  // namespace qor::snapshots

using namespace qor::snapshots;

extern "C" {

// Makes the list, attaches it to the client and fills it from the saved dictionary. Nothing is
// applied to the client yet; snapshotlist_initial_restore does that as a later step.
t_snapshotlist *snapshotlist_setup(object *client, symbol *, symbol *, long typecount, symbol **types,
                                   t_dictionary *saved, long defaultautosave) {
    if (!client) return nullptr;
    t_snapshotlist *x = list_new(client, typecount, types);
    if (!x) return nullptr;
    // Stored under the key that list_of looks up. Until then the client's messages and attribute
    // accessors act as if there were no list.
    object_obex_storeflags(client, ssym("snapshotlist"), &x->ob, OWNFLAG_KEEP);
    add_client_interface(object_class(client));
    x->autosave = defaultautosave ? 1 : 0;
    t_dictionary *source = saved;
    // Without a saved dictionary the class's prototype supplies the attribute settings. A value
    // found there or in the saved dictionary overrides the default that was passed in.
    t_dictionary *proto = nullptr;
    if (!source) source = proto = dictionary_prototypefromclass(object_class(client));
    if (source) {
        dictionary_getattribute(source, ssym("embedsnapshot"), ssym("embedsnapshot"), client);
        t_atom_long autosave = 0;
        if (dictionary_getlong(source, ssym("autosave"), &autosave) == 0) x->autosave = autosave ? 1 : 0;
    }
    (void)proto;
    object *o = nullptr;
    // Snapshots are read from the saved dictionary and not from the prototype, which supplies
    // settings alone.
    if (saved && dictionary_getdictionary(saved, fsym().snapshot, &o) == 0 && o) {
        if (t_snapshotreader *r = snapshotreader_from_dictionary(reinterpret_cast<t_dictionary *>(o))) {
            if (fits(x, r, true)) x->current = list_parsereader(x, r, -1, nullptr);
            object_free(r);
        }
    }
    return x;
}

// Answers whether an initial restore would find a current container, without applying anything.
long snapshotlist_will_restore(t_snapshotlist *x) {
    if (!x || x->current < 0) return 0;
    list_request_update(x);
    t_dictionary *c = list_container(x, static_cast<long>(x->current));
    return c && dictionary_getentrycount(c) > 0 ? 1 : 0;
}

long snapshotlist_initial_restore(t_snapshotlist *x) {
    if (!x) return 0;
    long restored = 0;
    if (x->current >= 0) {
        list_request_update(x);
        t_dictionary *c = list_container(x, static_cast<long>(x->current));
        if (c && dictionary_getentrycount(c) > 0) {
            // No arguments stand for the current snapshot. The result 1 says that a restore was
            // run.
            list_restore(x, 0, nullptr);
            restored = 1;
        }
    }
    // Whatever update ran before, the next query will request a fresh one.
    x->uptodate = 0;
    return restored;
}

// The cached value made from the client's present state (main thread).
static void refresh_cached(t_snapshotlist *x) {
    {
        std::lock_guard<std::mutex> lock(*x->mutex);
        // Cleared before the client's state is read. A thread that asks while the new value is
        // being made can then queue another refresh instead of relying on this one.
        x->cache_asked = 0;
        // Another call may have supplied a value since this one was queued, for example
        // snapshotlist_setvalueof.
        if (x->cached && x->cached_valid) return;
    }
    t_dictionary *m = nullptr;
    // The lock is not held here, because the client's own code runs. If that code declares the
    // snapshot invalid, clear_cache_mark takes the same mutex, which would block for good.
    momentary(x, &m);
    std::lock_guard<std::mutex> lock(*x->mutex);
    if (x->cached) object_free(x->cached);
    // This is null for a client that cannot make a snapshot; snapshotlist_getvalueof then reports
    // no atoms.
    x->cached = m;
    x->cached_valid = 1;
}

long snapshotlist_momentary_snapshot(t_snapshotlist *x, t_dictionary **d) {
    if (!x || !d) return -1;
    return momentary(x, d);
}

void snapshotlist_devalidate_snapshot(t_snapshotlist *x) {
    if (!x) return;
    if (qor_target_flags_get() & 0x08) {
        long ac = 0;
        atom *av = nullptr;
        const long ok = class_parameter_getinfo(object_class(x->client), 38, &ac, &av) == 0 && ac > 0 &&
                        atom_getlong(av) != 0;
        if (av) sysmem_freeptr(av);
        if (!ok) return;
    }
    // An attribute change is heard by the client's dependents, so it is made just when there is a
    // current snapshot to differ from. Otherwise the field alone is cleared.
    if (x->valid) {
        list_request_update(x);
        t_dictionary *c = list_container(x, static_cast<long>(x->current));
        if (c && dictionary_getentrycount(c) > 0)
            set_valid(x, 0);
        else
            x->valid = 0;
    }
    // These two run even when the list was already invalid: the client has changed once more, so
    // the cached value and the holder's snapshot are out of date again.
    propagate(x);
    clear_cache_mark(x);
}

void snapshotlist_appendtodictionary(t_snapshotlist *x, t_dictionary *d) {
    const format_symbols &s = fsym();
    if (!x || !d) return;
    // Only a top-level patcher keeps snapshots; a subpatcher read from a file
    // may have been given a list before it knew its parent.
    if (jpatcher_is_patcher(x->client) && jpatcher_get_parentpatcher(x->client)) return;
    dictionary_deleteentry(d, ssym("autosave"));
    dictionary_appendlong(d, ssym("autosave"), object_attr_getlong(x->client, ssym("autosave")));
    // Autosave takes effect during a real save and not whenever a dictionary is asked for. The
    // files are brought up to date first, so the index below refers to the final list.
    if (x->autosave && eventcontext_insideclass(EVENTCONTEXT_CLASS_SAVE)) {
        list_fileupdate(x);
        long index = static_cast<long>(x->current);
        // With nothing current the first snapshot receives the present state. On an empty list the
        // index stays negative and list_take appends a first one.
        if (index < 0 && list_count(x) > 0) index = 0;
        const bool none = !list_container(x, index);
        list_take(x, index, nullptr, true, none, nullptr);
    }
    if (list_count(x) == 0) return;
    t_snapshotwriter *w = snapshotwriter_new(x->listname, x->listorigin, "list", "Undefined", 1, 0);
    if (!w) return;
    // The list dictionary carries the current snapshot's payload at its top as well as in its
    // entry. This writer copies what it is given, so both the payload and the list below are freed
    // here.
    if (t_dictionary *payload = payload_at(x, static_cast<long>(x->current))) {
        snapshotwriter_addpayload(w, payload);
        object_free(payload);
    }
    t_dictionary *list = dictionary_new();
    dictionary_appendlong(list, s.current_snapshot, x->current);
    std::vector<atom> entries;
    // The snapshots are cloned out of their containers and the IDs stay behind. A container
    // without a snapshot is passed over.
    for (t_dictionary *c : *x->containers)
        if (t_dictionary *snap = container_snapshot(c)) {
            atom a;
            atom_setobj(&a, reinterpret_cast<object *>(dictionary_clone(snap)));
            entries.push_back(a);
        }
    dictionary_appendatoms(list, s.entries, static_cast<long>(entries.size()), entries.data());
    snapshotwriter_addlist(w, list);
    object_free(list);
    w->filename = s.empty;  // a list dictionary carries no reference
    t_dictionary *built = snapshotwriter_extractdictionary(w);
    object_free(w);
    dictionary_deleteentry(d, s.snapshot);
    if (built) dictionary_appenddictionary(d, s.snapshot, reinterpret_cast<object *>(built));
}

// Gives a clone of the cached snapshot as a single atom, refreshing the cache when the calling
// thread may do so. With no cached value it succeeds with zero atoms.
long snapshotlist_getvalueof(t_snapshotlist *x, long *ac, atom **av) {
    if (!x || !ac || !av) return -1;
    std::unique_lock<std::mutex> lock(*x->mutex);
    if (!x->cached || !x->cached_valid) {
        // The client's state is read on the main thread only, where it is
        // changed; another thread gets the value as it last was and the
        // main thread makes it anew.
        if (systhread_ismainthread()) {
            // refresh_cached takes the mutex itself, and a thread cannot lock a std::mutex twice.
            lock.unlock();
            refresh_cached(x);
            lock.lock();
        } else if (!x->cache_asked) {
            x->cache_asked = 1;  // once until the main thread has made it
            defer(x, as_method(refresh_cached), nullptr, 0, nullptr);
        }
    }
    if (!x->cached) {
        *ac = 0;
        return 0;
    }
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    // Cloned while the lock is held, since another thread may free the cached dictionary as soon
    // as it is released. The clone belongs to the caller.
    atom_setobj(*av, reinterpret_cast<object *>(dictionary_clone(x->cached)));
    *ac = 1;
    return 0;
}

long snapshotlist_setvalueof(t_snapshotlist *x, long ac, atom *av) {
    if (!x || ac < 1 || !av) return -1;
    t_dictionary *d = atom_dict(av);
    if (!d) return -1;
    // Applied before the cache is set and without the lock. The client's changes may call
    // snapshotlist_devalidate_snapshot, which takes the mutex and clears the mark; setting the
    // cache afterwards leaves it valid for the value just applied.
    apply_dictionary(x, d);
    std::lock_guard<std::mutex> lock(*x->mutex);
    if (x->cached) object_free(x->cached);
    x->cached = dictionary_clone(d);
    x->cached_valid = 1;
    return 0;
}

}  // extern "C"
