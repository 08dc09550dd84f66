// The registry: objects registered by name in name spaces, the pointer map
// back from objects to their names, clients attached to registered objects,
// subscriptions to names not registered yet, and unregistration.
//
// The recursive registered-object mutex guards the name-space tables, the
// pointer map, the registration records' counts and client lists (which
// notifications read without it), the subscription tables and every
// client's list of servers. A name-space table
// is looked up without it and made under it, so two threads that make the
// same name space at once get one table.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kernel/containers/containers.h"
#include "kernel/containers/flat_table.h"
#include "kernel/foundation/atomic_fields.h"
#include "kernel/model/obex.h"
#include "kernel/model/object_model.h"
#include "kernel/model/unique_pool.h"
#include "qor/qor_attr.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_linklist.h"
#include "qor/qor_memory.h"
#include "qor/qor_obex.h"
#include "qor/qor_object.h"
#include "qor/qor_registration.h"
#include "qor/qor_symbols.h"
#include "qor/qor_threads.h"

using namespace qor::kernel;

namespace {

constexpr long kSpaceSlotsLarge = 10007;  // "box" and "nobox"
constexpr long kSpaceSlotsMedium = 1999;  // "brizel" and "dictionary"
constexpr long kSpaceSlotsSmall = 257;
// The client array doubles when it is full: 8 slots, then 16, then 32.
constexpr t_atom_long kFirstClientSlots = 8;
constexpr long kSubscriptionSlots = 59;
constexpr long kSubscriberSlots = 13;
constexpr size_t kNameLimit = 256;  // base and candidate names of object_register_unique

// The way back from an object's address to its registration. object_findregisteredbyptr turns to
// it only when the names in the object's mobex are missing. obj is stored so that a find can be
// checked against the object asked about.
struct reg_pmap {
    object ob;
    object *obj;
    symbol *name;
    symbol *name_space;
};

// Stands for one (name space, name) pair that somebody waits for, whether or not an object is
// registered there. object_unsubscribe deletes it when its last subscriber leaves.
struct reg_subscription_entry {
    object ob;
    symbol *name_space;
    symbol *name;
    t_hashtab *subscribers;  // client -> reg_subscriber, owned
};

// Repeats the name space and name of its entry, so that attach_subscribers can pass them straight
// to object_attach.
struct reg_subscriber {
    object ob;
    symbol *name_space;
    symbol *name;
    symbol *classname;  // null or empty: any class
    object *client;
};

// The four classes are null until reg_object_init has run. make_record then returns null, so
// nothing can be registered or subscribed earlier.
qorclass *g_record_class = nullptr;
qorclass *g_pmap_class = nullptr;
qorclass *g_entry_class = nullptr;
qorclass *g_subscriber_class = nullptr;

// name space -> (name -> reg_subscription_entry); made on the first subscription.
t_hashtab *g_subscriptions = nullptr;

// Relaxed access is enough, as the flag only decides whether messages are posted and orders no
// other data.
std::atomic<bool> g_debug{false};

struct registry_symbols {
    symbol *subscribe_attach, *subscribe_detach, *newcopy, *brizel, *dictionary;
};

const registry_symbols &rsyms() {
    static const registry_symbols s{gensym("subscribe_attach"), gensym("subscribe_detach"), gensym("newcopy"),
                                    gensym("brizel"), gensym("dictionary")};
    return s;
}

// Holds the registered-object mutex (recursive) for a scope; may be let go
// early and taken again.
class registry_lock {
public:
    registry_lock() { take(); }
    ~registry_lock() { give(); }
    registry_lock(const registry_lock &) = delete;
    registry_lock &operator=(const registry_lock &) = delete;
    // held_ makes a second take without effect, so one guard holds the mutex at most once and its
    // destructor releases what it took.
    void take() {
        if (!held_) registry_acquire();
        held_ = true;
    }
    // Lets go of this guard's own hold only. If a caller further up holds the recursive mutex too,
    // as object_attach_byptr_register does around object_register, it stays locked and the code
    // that follows still runs under it.
    void give() {
        if (held_) registry_release();
        held_ = false;
    }

private:
    bool held_ = false;
};

// Lets a table be keyed by an address. The result is a key to compare, not a symbol whose text may
// be read.
symbol *key_of(const void *p) { return reinterpret_cast<symbol *>(const_cast<void *>(p)); }

using qor::kernel::load;
using qor::kernel::store;

// Reads the text, so it is for true symbols only. For name spaces use no_space.
bool empty_name(symbol *s) { return !s || s == syms().empty || !s->name[0]; }

// A name space may be an object's address passed as a symbol (a patcher
// keeps its domain graphs under its own address), so its text is never read:
// the interned empty symbol is the only empty one.
bool no_space(symbol *ns) { return !ns || ns == syms().empty; }

// Sizes a new name-space table by comparing interned symbols, so an address used as a name space
// just falls through to the small size.
long space_slots(symbol *ns) {
    const model_symbols &s = syms();
    if (ns == s.box || ns == s.nobox) return kSpaceSlotsLarge;
    if (ns == rsyms().brizel || ns == rsyms().dictionary) return kSpaceSlotsMedium;
    return kSpaceSlotsSmall;
}

// Takes no lock itself. A caller that goes on to change the record has to hold the registry mutex.
t_reg_object *record_in(t_hashtab *space, symbol *name) {
    object *r = nullptr;
    if (space) hashtab_lookup(space, name, &r);
    return is_object(r) ? reinterpret_cast<t_reg_object *>(r) : nullptr;
}

t_reg_object *record_of(t_mobex *m) {
    auto *r = m ? static_cast<t_reg_object *>(load(m->regob)) : nullptr;
    return is_object(r) ? r : nullptr;
}

// A null or empty filter lets any class in. Otherwise the class name has to be the very same
// symbol.
bool class_matches(symbol *classname, object *x) {
    return empty_name(classname) || object_classname(x) == classname;
}

// The first name from `name` on that is free in the space: the name itself,
// else its text up to the first "[" numbered "[1]", "[2]" ...
symbol *first_free_name(t_hashtab *space, symbol *name) {
    // If "foo" is taken, "foo[1]" is tried, then "foo[2]". A taken "foo[3]" is cut to "foo" and
    // also starts again at "foo[1]", so gaps are filled. The name stays free until it is stored
    // only because the caller holds the registry mutex throughout.
    if (!record_in(space, name)) return name;
    char base[kNameLimit];
    std::snprintf(base, sizeof base, "%s", name->name);
    if (char *bracket = std::strchr(base, '[')) *bracket = 0;
    char candidate[kNameLimit + 24];  // room for the number: a cut candidate could repeat for ever
    for (long n = 1;; ++n) {
        // The base has at most 255 characters, and the brackets with a 19-digit number add 21.
        // With the closing zero that is 277, within the 280 of the buffer.
        std::snprintf(candidate, sizeof candidate, "%s[%ld]", base, n);
        symbol *s = gensym(candidate);
        if (!record_in(space, s)) return s;
    }
}

// --- A record's clients ---------------------------------------------------------------
//
// Everything here runs under the registry mutex. Notifications read the
// array, its slots and `used` without it (see object_notify): a slot is
// filled before `used` counts it, a detached client's slot is emptied in
// every array a walk may read, and slots move (compaction) or arrays are
// freed only while no walk is in progress, which walks begin under the mutex.

using client_index = flat_map<object *, t_atom_long>;

// The index maps a client to its slot position, so finding one does not scan the array. Every move
// of a slot has to be entered here.
client_index *index_of(t_reg_object *r) { return static_cast<client_index *>(r->index); }

// The slots follow the header in one block: for capacity 8, the bytes up to slots plus eight
// slots. The memory is cleared, so unused slots hold a null client.
t_client_array *client_array_new(t_atom_long capacity) {
    const size_t bytes = offsetof(t_client_array, slots) + static_cast<size_t>(capacity) * sizeof(t_client_slot);
    auto *a = reinterpret_cast<t_client_array *>(sysmem_newptrclear(static_cast<unsigned long>(bytes)));
    if (a) a->capacity = capacity;
    return a;
}

void free_client_arrays(t_client_array *a) {
    while (a) {
        // The link is read before its array is freed, since it lives inside that array.
        t_client_array *older = a->retired;
        sysmem_freeptr(a);
        a = older;
    }
}

// The word holds both the number of walks and some flags, so the flags are masked off before the
// test.
bool walked(t_reg_object *r) { return (std::atomic_ref<t_atom_long>(r->walkers).load() & ~kRecordWalkFlags) != 0; }

// With no walk in progress: frees the arrays walks no longer read and, when
// more than half the slots are empty, moves the clients together (in order).
void settle_clients(t_reg_object *r) {
    t_client_array *a = r->clients;
    // While a walk is running nothing is moved or freed. The cleanup is left to a later call,
    // which add_client and remove_client both make.
    if (!a || walked(r)) return;
    free_client_arrays(a->retired);
    a->retired = nullptr;
    const t_atom_long used = r->used;
    // With 8 slots used and 4 clients, 4 * 2 is not above 8 and nothing moves. With 3 clients, 5 *
    // 2 is 10 and the slots are packed. An unused array, 0 against 0, returns here too.
    if ((used - r->clientcount) * 2 <= used) return;
    client_index *index = index_of(r);
    t_atom_long kept = 0;
    for (t_atom_long i = 0; i < used; ++i) {
        t_client_slot s = a->slots[i];
        if (!s.client) continue;
        if (kept != i) {
            a->slots[kept] = s;
            // The index has to follow the move, or remove_client would later empty a slot that
            // belongs to another client.
            index->put({s.client, kept});
        }
        ++kept;
    }
    // Clears the old copies behind the packed part, so no client remains in two slots.
    for (t_atom_long i = kept; i < used; ++i) a->slots[i] = t_client_slot{};
    store(r->used, kept);
}

// Adds a client that is not attached yet; false without memory.
bool add_client(t_reg_object *r, object *client) {
    // The index and the first array are made together or not at all: if one fails, the other is
    // undone. So a record with an array has an index as well.
    if (!r->clients) {
        r->index = new (std::nothrow) client_index;
        r->clients = r->index ? client_array_new(kFirstClientSlots) : nullptr;
        if (!r->clients) {
            delete index_of(r);
            r->index = nullptr;
            return false;
        }
        r->epoch = notify_methods_epoch();
    }
    // Done before the capacity test, since packing may make room. A full array of 8 with 3 clients
    // left drops to 3 used slots and need not grow.
    settle_clients(r);
    t_client_array *a = r->clients;
    const t_atom_long used = r->used;
    if (used == a->capacity) {
        t_client_array *grown = client_array_new(a->capacity * 2);
        if (!grown) return false;
        // A walk may be filling in a notify method meanwhile.
        for (t_atom_long i = 0; i < used; ++i)
            grown->slots[i] = {load(a->slots[i].client), load_relaxed(a->slots[i].notify), a->slots[i].takes};
        if (walked(r))
            grown->retired = a;  // walks in progress still read it
        else
            free_client_arrays(a);
        // Published only after the slots are copied and the old array is linked as retired or
        // freed. A walk that starts reading here finds a complete array.
        store(r->clients, grown);
        a = grown;
    }
    // A new slot begins with no method looked up and no declared list, which counts as taking
    // every notice until object_attach_takes says otherwise.
    store_relaxed(a->slots[used].notify, reinterpret_cast<method>(NOTIFY_NOT_LOOKED_UP));
    store_relaxed(a->slots[used].takes, static_cast<const notice_list *>(nullptr));
    store_relaxed(a->slots[used].client, client);
    store(r->used, used + 1);
    index_of(r)->put({client, used});
    ++r->clientcount;
    return true;
}

// Removes a client; false when it was not attached.
bool remove_client(t_reg_object *r, object *client) {
    client_index *index = index_of(r);
    auto *at = index ? index->find(client) : nullptr;
    if (!at) return false;
    // The position holds in every array of the chain, because growing copies slots to the same
    // place. Retired arrays are shorter, hence the capacity test: position 9 exists in an array of
    // 16 but not in the retired one of 8.
    const t_atom_long position = at->value;
    index->erase(client);
    for (t_client_array *a = r->clients; a; a = a->retired)
        if (position < a->capacity) store(a->slots[position].client, static_cast<object *>(nullptr));
    if (r->clientcount > 0) --r->clientcount;
    // The removal itself only leaves a hole, and used does not change. Packing happens here, if
    // enough slots are empty and no walk is running.
    settle_clients(r);
    return true;
}

// The one list every client of the record declared it takes, kept in the
// server's record for its notifications: null when a client takes
// everything, when lists differ, or when there are more clients than are
// worth reading here (each change of the clients reads them all).
constexpr t_atom_long kFewClients = 4;

void settle_takes(t_reg_object *r) {
    // The result is kept in the mobex of the server, so an object that is gone or has no mobex
    // leaves nothing to update.
    t_mobex *m = is_object(r->obj) ? object_mobex(r->obj) : nullptr;
    if (!m) return;
    const notice_list *common = nullptr;
    // Two clients that declared the same list give that list. One without a list, two different
    // lists, no clients at all or a fifth client give null. Lists are compared by address, so
    // equal contents at two addresses count as different.
    if (t_client_array *a = r->clients; a && r->clientcount > 0 && r->clientcount <= kFewClients) {
        for (t_atom_long i = 0; i < r->used; ++i) {
            if (!a->slots[i].client) continue;
            const notice_list *takes = a->slots[i].takes;
            if (!takes || (common && takes != common)) {
                common = nullptr;
                break;
            }
            common = takes;
        }
    }
    store(m->clients_take, common);
}

// --- Record classes --------------------------------------------------------------------

void reg_object_free(t_reg_object *r) {
    // May run while the mutex is already held, as when register_imp frees a record it could not
    // store. This relies on the mutex being recursive.
    registry_lock lock;
    free_client_arrays(r->clients);  // the clients themselves are not freed
    r->clients = nullptr;
    delete index_of(r);
    r->index = nullptr;
}

// The object and the two symbols are only referred to, so there is nothing to release.
void reg_object_pmap_free(reg_pmap *) {}
void reg_object_subscriber_free(reg_subscriber *) {}

void reg_object_subscription_entry_free(reg_subscription_entry *e) {
    if (t_hashtab *t = e->subscribers) {
        // Emptied before the table is freed, so code that reaches the entry meanwhile sees no
        // subscribers rather than a table on its way out.
        e->subscribers = nullptr;
        freeobject(&t->ob);
    }
}

template <typename T>
T *make_record(qorclass *c) {
    return c ? static_cast<T *>(object_alloc(c)) : nullptr;
}

reg_pmap *pmap_new(object *x, symbol *ns, symbol *name) {
    auto *p = make_record<reg_pmap>(g_pmap_class);
    if (!p) return nullptr;
    p->obj = x;
    p->name = name;
    p->name_space = ns;
    return p;
}

reg_subscriber *subscriber_new(object *client, symbol *ns, symbol *name, symbol *classname) {
    auto *s = make_record<reg_subscriber>(g_subscriber_class);
    if (!s) return nullptr;
    s->client = client;
    s->name_space = ns;
    s->name = name;
    s->classname = classname;
    return s;
}

reg_subscription_entry *entry_new(symbol *ns, symbol *name) {
    auto *e = make_record<reg_subscription_entry>(g_entry_class);
    if (!e) return nullptr;
    e->name_space = ns;
    e->name = name;
    e->subscribers = hashtab_new(kSubscriberSlots);
    if (!e->subscribers) {
        // The entry's own free method copes with the missing table, so the half-made entry can go
        // the ordinary way.
        freeobject(&e->ob);
        return nullptr;
    }
    hashtab_flags(e->subscribers, OWNFLAG_SILENT);
    return e;
}

// Subscription tables; the registry mutex is held.
t_hashtab *subscription_space(symbol *ns, bool make) {
    // With make false nothing is created, and null means that nobody has subscribed in this name
    // space. With make true null means that an allocation or store failed.
    if (!g_subscriptions) {
        if (!make || !(g_subscriptions = hashtab_new(kSubscriptionSlots))) return nullptr;
        hashtab_flags(g_subscriptions, OWNFLAG_SILENT);
    }
    object *t = nullptr;
    hashtab_lookup(g_subscriptions, ns, &t);
    if (t || !make) return reinterpret_cast<t_hashtab *>(t);
    t_hashtab *space = hashtab_new(kSubscriptionSlots);
    if (!space) return nullptr;
    hashtab_flags(space, OWNFLAG_SILENT);
    // A table that was not stored has no owner, so it is freed here.
    if (hashtab_store(g_subscriptions, ns, &space->ob) != 0) {
        freeobject(&space->ob);
        return nullptr;
    }
    return space;
}

// Goes through two tables, first by name space and then by name. Finding without make leaves both
// untouched, so a registration that nobody waits for adds nothing.
reg_subscription_entry *subscription_entry(symbol *ns, symbol *name, bool make) {
    t_hashtab *space = subscription_space(ns, make);
    if (!space) return nullptr;
    object *e = nullptr;
    hashtab_lookup(space, name, &e);
    if (e || !make) return reinterpret_cast<reg_subscription_entry *>(e);
    reg_subscription_entry *fresh = entry_new(ns, name);
    if (!fresh) return nullptr;
    if (hashtab_store(space, name, &fresh->ob) != 0) {
        freeobject(&fresh->ob);
        return nullptr;
    }
    return fresh;
}

// Attaches every subscriber of (ns, name) whose class filter lets the newly
// registered object in; the registry mutex is held. The number attached.
long attach_subscribers(symbol *ns, symbol *name, t_reg_object *record) {
    reg_subscription_entry *entry = subscription_entry(ns, name, false);
    if (!entry || !entry->subscribers) return 0;
    // The subscribers are copied out first, so that attaching happens after the walk over the
    // table has ended.
    std::vector<reg_subscriber *> subs;
    hashtab_objfunall(
        entry->subscribers,
        [](void *s, void *out) -> t_atom_long {
            static_cast<std::vector<reg_subscriber *> *>(out)->push_back(static_cast<reg_subscriber *>(s));
            return 0;
        },
        &subs);
    long attached = 0;
    for (reg_subscriber *s : subs)
        if (s->client && class_matches(s->classname, record->obj) &&
            object_attach(s->name_space, s->name, s->client))
            ++attached;
    return attached;
}

// --- Registering -----------------------------------------------------------------------

t_reg_object *reg_object_new(object *x, symbol *name) {
    // Starts with a count of 1, for the registration being made, and links the record into the
    // object's mobex at once. The caller still has to store it in the name space, and has to clear
    // the link again if that fails.
    auto *r = make_record<t_reg_object>(g_record_class);
    if (!r) return nullptr;
    r->name = name;
    r->obj = x;
    r->refcount = 1;
    r->clients = nullptr;
    r->clientcount = 0;
    r->used = 0;
    r->index = nullptr;
    if (t_mobex *m = object_mobex(x))
        store(m->regob, static_cast<void *>(r));
    else
        object_error(nullptr, "reg_object_new: no mobex for %s", name ? name->name : "");
    return r;
}

// object_register and object_register_unique: with `uniquify`, a taken name
// is replaced by the first free numbered one, chosen under the same hold of
// the mutex as the registration itself.
void *register_imp(symbol *ns, symbol *name, void *xv, bool uniquify, symbol **chosen) {
    // The caller must go on with the returned object, which need not be the one passed in. It can
    // be x, an object of the same class that already holds the name (x is then freed), or a copy
    // of x. Null means failure, and x may have been freed in that case too.
    if (!xv) return nullptr;
    auto *x = static_cast<object *>(xv);
    if (!is_object(x)) {
        post_bad_object(x);
        return nullptr;
    }
    t_mobex *m = object_mobex_enforce(x);
    if (!m) {
        post("trying to register object, but no obex pointer\n");
        return nullptr;
    }
    const model_symbols &s = syms();
    // The empty symbol is a request to unregister. A null name is something else: it asks for a
    // unique name.
    if (name == s.empty) {
        object_unregister(x);
        return x;
    }
    if (!name) name = symbol_unique();
    if (!ns) ns = s.nobox;
    // The name space is printed as an address because it may be one, without any text to read.
    if (kernel_debug()) post("registering: %s in %p", name->name, static_cast<void *>(ns));
    // This prefix is the lookup syntax of object_findregistered_regob, so a name that starts with
    // it is refused. The object comes back unregistered.
    if (std::strncmp(name->name, "obj:", 4) == 0) {
        object_error(nullptr,
                     "object_register: trying to register object using single symbol registered object syntax %s",
                     name->name);
        return x;
    }
    t_hashtab *space = reg_object_namespace_fromsym(ns);
    if (!space) return nullptr;
    // An object whose freeing has begun must not enter the tables, which would be left pointing to
    // it.
    if (mobex_flags(m).load() & MOBEX_BEINGFREED) return nullptr;

    registry_lock lock;
    if (uniquify) name = first_free_name(space, name);
    if (chosen) *chosen = name;
    bool copy = false;
    // An object has one registration at a time. Another name space is refused, the same name just
    // counts once more, and a new name gives up the old one first.
    if (t_reg_object *mine = record_of(m); mine && (mobex_flags(m).load() & MOBEX_REGISTERED)) {
        symbol *present = load(m->reg_namespace);
        if (present != ns) {
            object_error(nullptr, "object_register: object already registered in %s, cannot reregister in %s",
                         present ? present->name : "", ns->name);
            return nullptr;
        }
        if (load(m->reg_name) == name) {
            // The retain and the record's count go up together, because object_unregister lowers
            // both for a registration that is held more than once.
            object_retain(x);
            ++mine->refcount;
            return x;
        }
        // With a count of 1 the old record goes and x itself takes the new name. With a count of 2
        // it drops to 1, the record remains for the other holder, and copy becomes true.
        object_unregister(x);
        // Others still hold the old registration: a copy takes the new name.
        copy = record_of(m) != nullptr;
    }

    if (t_reg_object *taken = record_in(space, name)) {
        object *held = taken->obj;
        symbol *held_class = held ? object_classname(held) : s.empty;
        // A name is shared only between objects of one class. On a mismatch x is freed, unless it
        // is still registered under its old name for others, which is what copy tells.
        if (held_class != object_classname(x)) {
            lock.give();
            if (!copy) freeobject(x);
            return nullptr;
        }
        if (held == x) {
            object_retain(x);
            ++taken->refcount;
            return x;
        }
        // An object whose last retain is gone is on its way out: it cannot be handed back.
        bool kept = object_retain(held) == 0;
        if (kept) ++taken->refcount;
        // Released before the object is freed, since freeing runs the object's own code and that
        // need not happen under the registry mutex.
        lock.give();
        if (!copy) freeobject(x);
        return kept ? held : nullptr;
    }

    object *target = x;
    // From here target and m both mean the copy, so the names and flags below go to it while x
    // keeps its old registration.
    if (copy) {
        target = static_cast<object *>(object_method_imp(x, rsyms().newcopy, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, nullptr, nullptr));
        if (!is_object(target)) return nullptr;
        m = object_mobex_enforce(target);
        if (!m) return nullptr;
    }
    t_reg_object *record = reg_object_new(target, name);
    if (!record) return target;
    if (hashtab_store(space, name, &record->ob) != 0) {
        // Undoes the link made by reg_object_new before the record is freed, so the mobex does not
        // point to freed memory. The object is returned unregistered.
        store(m->regob, static_cast<void *>(nullptr));
        freeobject(&record->ob);
        return target;
    }
    store(m->reg_namespace, ns);
    store(m->reg_name, name);
    mobex_flags(m).fetch_or(MOBEX_REGISTERED);
    // A failure here is only reported. The registration stands, as the mobex carries the name
    // space and name already.
    if (t_hashtab *pointers = registered_pointer_map()) {
        reg_pmap *p = pmap_new(target, ns, name);
        if (!p || hashtab_store(pointers, key_of(target), &p->ob) != 0) {
            if (p) freeobject(&p->ob);
            object_error(nullptr, "object_register: could not create pointer map object for %s", name->name);
        }
    }
    // Has to come after the record is stored and while the mutex is held: object_attach finds the
    // object by name, and no subscriber can slip in between. The notice goes out after the guard
    // lets go, so that clients can call back into the registry.
    long attached = attach_subscribers(ns, name, record);
    lock.give();
    if (attached > 0) object_notify(target, rsyms().subscribe_attach, target);
    return target;
}

// Lets every client go: the object leaves the server list of each, and a
// walk still in progress tells none of them any more. The registry mutex is
// held.
void forget_clients(t_reg_object *record, object *server) {
    // Slot i is emptied in the current array and in each retired one long enough to have it,
    // because a walk may be reading any of them. The number of used slots stays as it is, so such
    // a walk just passes over empty slots.
    t_client_array *a = record->clients;
    for (t_atom_long i = 0; a && i < record->used; ++i) {
        object *client = a->slots[i].client;
        if (!client) continue;
        for (t_client_array *each = a; each; each = each->retired)
            if (i < each->capacity) store(each->slots[i].client, static_cast<object *>(nullptr));
        object_detach_removeserver(client, server);
    }
    if (client_index *index = index_of(record)) index->clear();
    record->clientcount = 0;
    settle_takes(record);
}

}  // namespace

// --- Kernel-internal ---------------------------------------------------------------------

namespace qor::kernel {

bool kernel_debug() { return g_debug.load(std::memory_order_relaxed); }
void kernel_debug_set(bool on) { g_debug.store(on, std::memory_order_relaxed); }

}  // namespace qor::kernel

extern "C" {

long reg_object_init(void) {
    // A repeated call does nothing. The first one has to come before any registration, since the
    // records are made from these classes.
    if (g_record_class) return 0;
    symbol *nobox = syms().nobox;
    g_record_class = class_new("reg_object", nullptr, as_method(reg_object_free), sizeof(t_reg_object), nullptr, 0);
    g_pmap_class = class_new("reg_object_pmap", nullptr, as_method(reg_object_pmap_free), sizeof(reg_pmap), nullptr, 0);
    g_entry_class = class_new("reg_object_subscription_entry", nullptr, as_method(reg_object_subscription_entry_free),
                              sizeof(reg_subscription_entry), nullptr, 0);
    g_subscriber_class = class_new("reg_object_subscriber", nullptr, as_method(reg_object_subscriber_free),
                                   sizeof(reg_subscriber), nullptr, 0);
    if (g_record_class)
        class_addattr(g_record_class, attr_offset_new("refcount", gensym("long"), 0, nullptr, nullptr,
                                                      offsetof(t_reg_object, refcount)));
    for (qorclass *c : {g_record_class, g_pmap_class, g_entry_class, g_subscriber_class})
        if (c) class_register(nobox, c);
    // The library keeps the declaration to itself; its tests reach it through the name.
    gensym("object_attach_takes")->binding = reinterpret_cast<void *>(&qor::kernel::object_attach_takes);
    rsyms();
    return 0;
}

// --- Name spaces -------------------------------------------------------------------------

t_hashtab *reg_object_namespace_lookup(symbol *ns) {
    // Only looks, without making a table, so asking about an unknown name space leaves no trace.
    if (no_space(ns)) return nullptr;
    t_hashtab *all = registered_namespace_table();
    object *t = nullptr;
    if (all) hashtab_lookup(all, ns, &t);
    return reinterpret_cast<t_hashtab *>(t);
}

t_hashtab *reg_object_namespace_fromsym(symbol *ns) {
    if (t_hashtab *t = reg_object_namespace_lookup(ns)) return t;
    t_hashtab *all = registered_namespace_table();
    if (no_space(ns) || !all) return nullptr;
    registry_lock lock;
    // Looked up again under the mutex, because another thread may have made the table after the
    // first look.
    if (t_hashtab *t = reg_object_namespace_lookup(ns)) return t;
    t_hashtab *space = hashtab_new(space_slots(ns));
    if (!space) return nullptr;
    // The table owns its records: deleting an entry also frees the record, while hashtab_chuckkey
    // only takes it out.
    hashtab_flags(space, OWNFLAG_SILENT);
    if (hashtab_store(all, ns, &space->ob) != 0) {
        freeobject(&space->ob);
        return nullptr;
    }
    return space;
}

// --- Registering ---------------------------------------------------------------------------

void *object_register(symbol *name_space, symbol *name, void *x) {
    return register_imp(name_space, name, x, false, nullptr);
}

// Returns the name chosen, not the object: "foo", or "foo[1]" if "foo" was taken. It is null when
// an argument is null or registration stopped before a name was picked.
symbol *object_register_unique(symbol *name_space, symbol *name, void *x) {
    if (!name_space || !name || !x) return nullptr;
    if (!reg_object_namespace_fromsym(name_space)) return nullptr;
    symbol *chosen = nullptr;
    register_imp(name_space, name, x, true, &chosen);
    return chosen;
}

long object_decrement_registered(void *x) {
    if (!is_object(x)) return 0;
    t_mobex *m = object_mobex(static_cast<object *>(x));
    if (!m || !(mobex_flags(m).load() & MOBEX_REGISTERED)) return 0;
    registry_lock lock;
    t_reg_object *r = record_of(m);
    if (!r) return 0;
    // Stops at 1, as the last registration is given up only through object_unregister, which also
    // tells the clients. The object's own retain count is not touched here.
    if (r->refcount > 1) --r->refcount;
    if (kernel_debug())
        post("decrementing: %s in %p. ref count now %d", r->name ? r->name->name : "",
             static_cast<void *>(load(m->reg_namespace)), static_cast<int>(r->refcount));
    return 0;
}

// Returns -1 while others still hold the registration and 0 otherwise, including when there was
// none. Only when the last one goes are clients told, the record taken out and the name freed.
long object_unregister(void *xv) {
    if (!is_object(xv)) return 0;
    auto *x = static_cast<object *>(xv);
    t_mobex *m = object_mobex(x);
    // True from the start for an object without a mobex or with no retains left. It matters only
    // for the object's notice to itself at the end.
    bool finished = !m || std::atomic_ref<int32_t>(m->refcount).load() <= 0;
    if (m && (mobex_flags(m).load() & MOBEX_REGISTERED)) {
        registry_lock lock;
        symbol *ns = nullptr, *name = nullptr;
        t_hashtab *space = nullptr;
        t_reg_object *record = nullptr;
        if (object_findregisteredbyptr(&ns, &name, x) == 0 && (space = reg_object_namespace_lookup(ns)))
            record = record_in(space, name);
        // The record found by name must belong to this object before its count is touched.
        if (record && record->obj == x) {
            // At a count of 1 this is the last registration, which falls to 0 and is torn down
            // below. At 2, one retain of the object is given back and the count falls to 1, so the
            // function returns -1 and the clients stay attached.
            if (record->refcount < 2) {
                --record->refcount;
                finished = true;
            } else if (std::atomic_ref<int32_t>(m->refcount).fetch_sub(1) - 1 > 0) {
                object_decrement_registered(x);
                finished = false;
            }
            if (kernel_debug())
                post("unregistering: %s in %p. ref count now %d", name->name, static_cast<void *>(ns),
                     static_cast<int>(record->refcount));
            if (record->refcount > 0) return -1;
            // The clients hear "free" without the mutex: they may detach or attach meanwhile.
            lock.give();
            object_notify(x, syms().free, nullptr);
            lock.take();
            // The mutex was let go during the notice, so another call may have finished the job or
            // the name may have a new record. The teardown runs only if the same record is still
            // in place.
            if (record_in(space, name) == record) {
                // Has to come before the mobex fields are cleared and the record is released,
                // since it reads the client array and updates the list kept in the object's mobex.
                forget_clients(record, x);
                mobex_flags(m).fetch_and(~(MOBEX_REGISTERED | MOBEX_HASCLIENTS));
                store(m->regob, static_cast<void *>(nullptr));
                store(m->reg_namespace, static_cast<symbol *>(nullptr));
                store(m->reg_name, static_cast<symbol *>(nullptr));
                if (t_hashtab *pointers = registered_pointer_map()) {
                    object *p = nullptr;
                    // The stored object is compared too, so that only an entry describing this
                    // object is deleted.
                    if (hashtab_lookup(pointers, key_of(x), &p) == 0 && is_object(p) &&
                        reinterpret_cast<reg_pmap *>(p)->obj == x)
                        hashtab_delete(pointers, key_of(x));
                }
                // Walks begin under this lock, and none can find the record
                // now: one still walking its clients frees it when it ends
                // (and, when the object is being freed, touches it no more).
                const t_atom_long orphaned =
                    kRecordOrphaned | (std::atomic_ref<int32_t>(m->refcount).load() <= 0 ? kRecordObjectFreed : 0);
                // One atomic step marks the record and reads the number of walks. If there are
                // any, the entry is only taken out and the last walk frees the record; if not,
                // deleting the entry frees it at once.
                if ((std::atomic_ref<t_atom_long>(record->walkers).fetch_or(orphaned) & ~kRecordWalkFlags) != 0)
                    hashtab_chuckkey(space, name);
                else
                    hashtab_delete(space, name);
                // A generated name may be handed out again, so it goes back to the pool only after
                // its entry has left the name space.
                if (symbol_is_unique(name)) {
                    if (!unique_pool_release(name)) {
                        if (kernel_debug())
                            post("object_unregister: unique sym %s is already in the unique pool", name->name);
                    } else if (kernel_debug()) {
                        post("object_unregister: slating unique sym %s for reuse", name->name);
                    }
                }
            }
            return 0;
        }
    }
    // Reached when no record was torn down above. An object attached to itself is not in any
    // client array, so it gets its own "free" notice here.
    if (finished && m && (mobex_flags(m).load() & MOBEX_AUTOSTIMULATE)) object_notify(x, syms().free, nullptr);
    return 0;
}

// --- Finding -------------------------------------------------------------------------------

object *object_findregistered_regob(symbol *ns, symbol *name) {
    // Also understands names that carry their name space: "obj:box:foo" is split into "box" and
    // "foo". If that object exists and ns is "box", the search goes on with "foo"; for any other
    // ns an error is posted and null returned. If it does not exist, or there is no second colon,
    // the whole text is looked up as an ordinary name.
    if (empty_name(name)) return nullptr;
    if (std::strncmp(name->name, "obj:", 4) == 0) {
        const char *rest = name->name + 4;
        if (const char *colon = std::strchr(rest, ':')) {
            symbol *inner_ns = gensym(std::string(rest, static_cast<size_t>(colon - rest)).c_str());
            symbol *inner = gensym(colon + 1);
            t_reg_object *found = record_in(reg_object_namespace_lookup(inner_ns), inner);
            if (found && found->obj) {
                if (inner_ns != ns) {
                    object_error(nullptr,
                                 "object_findregistered: looking for single sym registered object %s in namespace:%s, "
                                 "but found in %s",
                                 name->name, ns ? ns->name : "", inner_ns->name);
                    return nullptr;
                }
                name = inner;
            }
        }
    }
    t_reg_object *r = record_in(reg_object_namespace_lookup(ns), name);
    return r ? &r->ob : nullptr;
}

// Neither locks nor retains. Where another thread might free the object, use
// object_findregistered_retain.
void *object_findregistered(symbol *ns, symbol *name) {
    auto *r = reinterpret_cast<t_reg_object *>(object_findregistered_regob(ns, name));
    return r ? r->obj : nullptr;
}

void *object_findregistered_retain(symbol *ns, symbol *name) {
    // One hold covers both lookup and retain, so the object cannot be unregistered between them.
    // An object that can no longer be retained is answered as not found.
    registry_lock lock;
    auto *x = static_cast<object *>(object_findregistered(ns, name));
    return x && object_retain(x) == 0 ? x : nullptr;
}

// The name is required and the name space optional. Both outputs are cleared first, so after a
// failure they hold null.
long object_findregisteredbyptr(symbol **ns_out, symbol **name_out, void *xv) {
    if (ns_out) *ns_out = nullptr;
    if (!name_out) return -1;
    *name_out = nullptr;
    if (!is_object(xv)) return -1;
    auto *x = static_cast<object *>(xv);
    t_mobex *m = object_mobex(x);
    if (!m || !(mobex_flags(m).load() & MOBEX_REGISTERED)) return -1;
    registry_lock lock;
    symbol *ns = load(m->reg_namespace), *name = load(m->reg_name);
    // The pointer map is asked only when the mobex lacks something the caller needs. A missing
    // name space does not matter to a caller that passed no ns_out.
    if (!name || (ns_out && !ns)) {
        cpost("warning. registered object doesn't have name set in mobex");
        object *p = nullptr;
        if (t_hashtab *pointers = registered_pointer_map()) hashtab_lookup(pointers, key_of(x), &p);
        if (!is_object(p) || reinterpret_cast<reg_pmap *>(p)->obj != x) return -1;
        ns = reinterpret_cast<reg_pmap *>(p)->name_space;
        name = reinterpret_cast<reg_pmap *>(p)->name;
        if (!name) return -1;
    }
    if (ns_out) *ns_out = ns;
    *name_out = name;
    return 0;
}

// Builds the text that object_findregistered_regob takes apart: name space "box" and name "foo"
// become "obj:box:foo". Null for an object that is not registered.
symbol *reg_object_singlesymbyptr(void *x) {
    symbol *ns = nullptr, *name = nullptr;
    if (object_findregisteredbyptr(&ns, &name, x) != 0) return nullptr;
    std::string text = std::string("obj:") + (ns ? ns->name : "") + ":" + name->name;
    return gensym(text.c_str());
}

long object_register_getnames(symbol *ns, long *count, symbol ***names) {
    if (no_space(ns) || !count || !names) return -1;
    *count = 0;
    *names = nullptr;
    t_hashtab *space = reg_object_namespace_lookup(ns);
    // A name space that does not exist counts as an empty one: success, with a count of 0 and null
    // names.
    if (!space) return 0;
    registry_lock lock;
    return hashtab_getkeys(space, count, names);
}

// --- Attaching ------------------------------------------------------------------------------

void *object_attach(symbol *ns, symbol *name, void *client) {
    if (!client) return nullptr;
    registry_lock lock;
    auto *record = reinterpret_cast<t_reg_object *>(object_findregistered_regob(ns, name));
    object *server = record ? record->obj : nullptr;
    if (!server) return nullptr;
    // Attaching to itself sets a flag in place of a client entry, so it appears in neither the
    // client array nor the server list.
    if (client == server) {
        object_obex_autostimulate_set(server, 1);
        return server;
    }
    // Attaching twice leaves one entry and still returns the server, so a single detach undoes any
    // number of attaches.
    if (record->index && index_of(record)->find(client)) {
        if (kernel_debug()) post("object_attach: object %p is already attached to object %p", client, server);
    } else {
        // The record's side comes first, as it can fail for lack of memory. At that point the
        // client's server list is still unchanged and nothing has to be undone.
        if (!add_client(record, static_cast<object *>(client))) return nullptr;
        settle_takes(record);
        object_attach_addserver(client, server);
    }
    if (t_mobex *m = object_mobex(server)) mobex_flags(m).fetch_or(MOBEX_HASCLIENTS);
    return server;
}

long object_detach(symbol *ns, symbol *name, void *client) {
    if (!client) return -1;
    registry_lock lock;
    auto *record = reinterpret_cast<t_reg_object *>(object_findregistered_regob(ns, name));
    object *server = record ? record->obj : nullptr;
    if (!server) return -1;
    if (client == server) {
        object_obex_autostimulate_set(server, 0);
        return 0;
    }
    t_mobex *m = object_mobex(server);
    // No array means that no client was ever added to this record, which gives -1. A record that
    // has an array answers 0 even if this client was not in it.
    if (!record->clients) {
        if (m) mobex_flags(m).fetch_and(~MOBEX_HASCLIENTS);
        return -1;
    }
    if (remove_client(record, static_cast<object *>(client))) {
        settle_takes(record);
        object_detach_removeserver(client, server);
    } else if (kernel_debug()) {
        post("object_detach: object %p wasn't attached to object %p", client, server);
    }
    // The flag goes down with the last client and comes back with the next attach.
    if (record->clientcount == 0 && m) mobex_flags(m).fetch_and(~MOBEX_HASCLIENTS);
    return 0;
}

void object_attach_addserver(void *client, void *server) {
    if (!is_object(client)) return;
    t_mobex *m = object_mobex_enforce(static_cast<object *>(client));
    if (!m) return;
    registry_lock lock;
    // server_count tells what servers holds: nothing at 0, the server itself at 1, and a list from
    // 2 on. Most of the care here goes into changing form, so read the field only after looking at
    // the count, under the mutex.
    if (m->server_count == 0) {
        m->servers = server;
    } else if (m->server_count == 1) {
        t_linklist *l = linklist_new();
        if (!l) return;
        linklist_flags(l, OWNFLAG_DATA);
        linklist_append(l, m->servers);
        linklist_append(l, server);
        m->servers = l;
    } else {
        linklist_append(static_cast<t_linklist *>(m->servers), server);
    }
    ++m->server_count;
}

void object_detach_removeserver(void *client, void *server) {
    if (!is_object(client)) return;
    t_mobex *m = object_mobex(static_cast<object *>(client));
    if (!m) return;
    registry_lock lock;
    if (m->server_count == 0) return;
    // With one server there is no list to search, only the pointer to compare. Another server
    // leaves everything unchanged.
    if (m->server_count == 1) {
        if (m->servers == server) {
            m->servers = nullptr;
            m->server_count = 0;
        }
        return;
    }
    auto *l = static_cast<t_linklist *>(m->servers);
    // A nonzero result means the server was not in the list, so the count must not drop.
    if (linklist_chuckobject(l, server) != 0) return;
    if (--m->server_count == 1) {
        // Back to a plain pointer when one server is left. It is fetched before the list is
        // discarded, and discarding the list does not free the server.
        m->servers = linklist_getindex(l, 0);
        linklist_chuck(l);
    }
}

// Does not register the server: an unregistered one is reported and the lookup's error returned.
// object_attach_byptr_register is the variant that registers it first.
long object_attach_byptr(void *client, void *server) {
    symbol *ns = nullptr, *name = nullptr;
    long r = object_findregisteredbyptr(&ns, &name, server);
    if (r == 0) {
        object_attach(ns, name, client);
        return 0;
    }
    object_error(nullptr, "object_attach_byptr: %s is not registered. trying to attach %s",
                 object_classname(server)->name, object_classname(client)->name);
    return r;
}

long object_attach_byptr_register(void *client, void *server, symbol *name_space) {
    // Held throughout, so that two clients of one unregistered server register it once.
    registry_lock lock;
    symbol *ns = nullptr, *name = nullptr;
    if (object_findregisteredbyptr(&ns, &name, server) != 0) {
        // The null name asks for a unique one, so the second lookup is needed to learn what to
        // attach to. An object that is registered already keeps its name space, and the one passed
        // in is ignored.
        if (!object_register(name_space, nullptr, server)) return -1;
        if (object_findregisteredbyptr(&ns, &name, server) != 0) return -1;
    }
    return object_attach(ns, name, client) ? 0 : -1;
}

// Without a registration there is no client array to leave, so the lookup's error is returned and
// nothing changes.
long object_detach_byptr(void *client, void *server) {
    symbol *ns = nullptr, *name = nullptr;
    long r = object_findregisteredbyptr(&ns, &name, server);
    if (r != 0) return r;
    object_detach(ns, name, client);
    return 0;
}

}  // extern "C"

namespace qor::kernel {

// Declares which notices a client that is already attached wants; otherwise the result is -1. The
// pointer is stored rather than the contents, so the list has to outlive the attachment.
long object_attach_takes(void *client, void *server, const notice_list *takes) {
    if (!is_object(server)) return -1;
    registry_lock lock;
    t_reg_object *r = record_of(object_mobex(static_cast<object *>(server)));
    auto *at = r && r->obj == server && index_of(r) ? index_of(r)->find(static_cast<object *>(client)) : nullptr;
    if (!at) return -1;
    // Every array a walk may still read sees the declaration.
    for (t_client_array *a = r->clients; a; a = a->retired)
        if (at->value < a->capacity) store_relaxed(a->slots[at->value].takes, takes);
    settle_takes(r);
    return 0;
}

}  // namespace qor::kernel

extern "C" {

// --- Subscribing -----------------------------------------------------------------------------

void *object_subscribe(symbol *ns, symbol *name, symbol *classname, void *client) {
    if (!client) return nullptr;
    registry_lock lock;
    reg_subscription_entry *entry = subscription_entry(ns, name, true);
    // A client can subscribe once to a name in a name space. A second try returns null and leaves
    // the first subscription with its class filter as it was.
    if (!entry || hashtab_hasentry(entry->subscribers, key_of(client))) return nullptr;
    reg_subscriber *sub = subscriber_new(static_cast<object *>(client), ns, name, classname);
    if (!sub) return nullptr;
    if (hashtab_store(entry->subscribers, key_of(client), &sub->ob) != 0) {
        freeobject(&sub->ob);
        return nullptr;
    }
    // The class filter holds for an object registered already as for one that comes later.
    auto *present = static_cast<object *>(object_findregistered(ns, name));
    // Null is also the normal answer when nothing fitting is registered yet. The subscription is
    // kept, and attach_subscribers completes it when the object arrives.
    auto *server = present && class_matches(classname, present)
                       ? static_cast<object *>(object_attach(ns, name, client))
                       : nullptr;
    t_mobex *m = server ? object_mobex(server) : nullptr;
    symbol *registered_name = m ? load(m->reg_name) : nullptr;
    // What the notice needs has been read by now, so the client is told without this guard's hold
    // and may call back into the registry.
    lock.give();
    if (m) {
        // Sent to this client directly, as the others attached to the server have nothing new to
        // learn.
        t_obex_notification n{rsyms().subscribe_attach, registered_name, server, server};
        object_obex_notify_fn(client, &n);
    }
    return server;
}

// The class argument is ignored, since subscriptions are keyed by client alone. Unsubscribing also
// detaches the client from the object registered under the name, if there is one.
long object_unsubscribe(symbol *ns, symbol *name, symbol *, void *client) {
    registry_lock lock;
    reg_subscription_entry *entry = subscription_entry(ns, name, false);
    if (!entry || !hashtab_hasentry(entry->subscribers, key_of(client))) return -1;
    hashtab_delete(entry->subscribers, key_of(client));
    object_detach(ns, name, client);
    // The entry goes with its last subscriber, and deleting it frees its table. The table of the
    // name space is kept, even when empty.
    if (hashtab_getsize(entry->subscribers) == 0)
        if (t_hashtab *space = subscription_space(ns, false)) hashtab_delete(space, name);
    return 0;
}

}  // extern "C"
