// Kernel-internal view of object extensions and the registry: the fixed record
// (mobex) kept beside each object's extension table, the place an extension
// lives in, the registration records, and the calls that freeing an object
// makes into the scheduler layer.
#pragma once

#include <atomic>
#include <cstdint>

#include "qor/qor_obex.h"
#include "qor/qor_registration.h"
#include "qor/qor_types.h"

namespace qor::kernel {

// mobex flag bits.
enum : t_atom_long {
    MOBEX_AUTOSTIMULATE = 0x01,  // the object receives its own notifications
    MOBEX_REGISTERED = 0x02,     // the object may be registered
    MOBEX_HASCLIENTS = 0x04,     // clients are attached
    MOBEX_CLOCKS = 0x10,         // purge the object's clocks when it is freed
    MOBEX_QELEMS = 0x20,         // purge the object's queue elements when it is freed
    MOBEX_CONSOLEPURGE = 0x40,   // ask the application to purge its console rows
    MOBEX_BEINGFREED = 0x100     // being freed: can no longer be registered
};

// The value of notify_cache before the notify method was looked up.
constexpr uintptr_t NOTIFY_NOT_LOOKED_UP = 74;

// The notices a client acts on from one server (object_attach_takes): the
// others are not handed to it. A list is made once and never freed.
struct notice_list {
    int count;
    symbol *names[15];
    bool has(symbol *message) const {
        for (int i = 0; i < count; ++i)
            if (names[i] == message) return true;
        return false;
    }
};

struct t_mobex {
    t_atom_long flags;
    symbol *reg_namespace;
    symbol *reg_name;
    method notify_cache;  // atomic access only
    void *attributes;
    void *patcher;
    void *box;
    void *time;
    int32_t refcount;      // atomic access only
    int32_t server_count;
    void *scheduler;
    void *servers;     // the one server, or a linklist of them
    void *regob;       // the registration record while registered
    // A "disabledattrs" table that the object shares with others and reads
    // while it has none of its own (atomic access only; never owned).
    void *shared_disabled;
    // The style record ("inheritab") and the theme-colour list
    // ("dynamiccolor") that most boxes keep: owned objects, kept here rather
    // than in the table, so that a box with nothing else to keep makes no
    // slot array, slot lists or entries for them (atomic access only).
    void *style;
    void *themecolors;
    // While every client attached takes only the notices of one list (and
    // there are few clients), that list: a notification of anything else
    // walks none of them. Null otherwise (atomic access only).
    const notice_list *clients_take;
};
static_assert(sizeof(t_mobex) == 128);

// The layout shared by inlets and the extension container: only the first
// entry of an object's inlet chain carries the object's extension table.
struct t_inlet_layout {
    void *messlist;
    t_ptr_int magic;
    void *who;
    object *owner;
    symbol *type;
    method fn;
    t_inlet_layout *next;
    void *sources;
    short position;
    char byte;
    t_hashtab *extension;  // atomic access only
};

// One client of a registration record, with what telling it needs: its
// notify method, looked up on the first notification that reaches it (the
// object's own once-looked-up method, or null when it has none). A client
// without an extension has its method looked up at each notification: it is
// not detached when freed, and its block may come to hold another object.
struct t_client_slot {
    object *client;             // null once it detached; atomic access only
    method notify;              // NOTIFY_NOT_LOOKED_UP until looked up; atomic access only
    const notice_list *takes;   // what it takes from this server, null: everything; atomic access only
};

// A record's clients in the order they attached, detached ones left as empty
// slots until no notification walks them. A notification reads the array
// without any lock: an array that must grow while one walks it is replaced,
// not freed, and kept (retired) until no walk can read it.
struct t_client_array {
    t_atom_long capacity;
    t_client_array *retired;  // the array this one replaced while it was walked, and so on
    t_client_slot slots[1];   // capacity of them
};

// A registration record: one per registered name.
struct t_reg_object {
    object ob;
    symbol *name;
    object *obj;
    t_atom_long refcount;     // registrations held; 1 when made
    t_client_array *clients;  // made on the first attach; atomic access only
    t_atom_long clientcount;  // clients attached
    t_atom_long used;         // slots of clients used, empty ones included; atomic access only
    void *index;              // client -> its slot's position, made with clients
    t_atom_long epoch;        // the notify methods' epoch when the slots' methods were looked up
    t_atom_long walkers;      // notifications walking the clients now, with kRecordWalkFlags; atomic access only
};

// Set in a record's walkers when its name went while notifications walked
// its clients: the last of them frees the record.
constexpr t_atom_long kRecordOrphaned = t_atom_long(1) << 40;
// Set with it when the name went because its object is being freed: the
// walks in progress touch the object no more once they have ended.
constexpr t_atom_long kRecordObjectFreed = t_atom_long(1) << 41;
constexpr t_atom_long kRecordWalkFlags = kRecordOrphaned | kRecordObjectFreed;

// Raised whenever an object's notify method as the kernel keeps it may have
// changed (its extension record replaced): client slots looked up before it
// look theirs up again.
t_atom_long notify_methods_epoch();
void notify_methods_changed();

// Declares that an attached client acts on nothing its server sends but the
// notices of `takes` (null: everything again); the declaration lasts while it
// stays attached. 0, or -1 when the client is not attached to the server.
long object_attach_takes(void *client, void *server, const notice_list *takes);

// The flags word read and written atomically: several threads may set bits.
inline std::atomic_ref<t_atom_long> mobex_flags(t_mobex *m) { return std::atomic_ref<t_atom_long>(m->flags); }

// The object's record, or null when it has no extension (nothing is made).
t_mobex *object_mobex(object *x);

// What the object's extension keeps under "attributes" (its own attributes'
// table), read straight from the record; null without an extension. Every
// attribute lookup asks it.
object *object_obex_attributes(object *x);

// The object's record, made on demand with its table; null for an invalid
// object (reported) or one that cannot carry an extension. Safe when several
// threads make the first one at once: all get the same record.
t_mobex *object_mobex_enforce(object *x);

// Notes the patcher ("#P") and box ("#B") of an object made while a box is
// made (either may be null): in its record when it has an extension, else
// aside until it makes one or is freed. object_obex_lookup finds them either
// way. With neither, the object is made outside any box and has no context.
void object_obex_store_context(object *x, object *patcher, object *box);

// The kernel debug flag: extra diagnostic posts while it is on.
bool kernel_debug();
void kernel_debug_set(bool on);

// Makes read-only what the entries of a read-only table reach (their objects'
// extension tables, nested tables), as obex_recursive_readonly_cb does for each.
void readonly_entries_recursive(t_hashtab *t);

// Classes made at start-up by obex_init.
void object_reference_initclass();

// The object's scheduler for freeing: locked while the object unregisters and
// its clocks are purged. Null when the object has none.
void *free_lock_scheduler(object *x);
void free_unlock_scheduler(void *scheduler);
// Removes the object's clocks (mobex flag 0x10) and queue elements (0x20).
void free_purge_clocks(object *x, void *scheduler);
void free_purge_qelems(object *x);
// Frees the scheduler the object owns, if any.
void free_owned_scheduler(object *x);

}  // namespace qor::kernel
