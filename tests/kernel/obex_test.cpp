// Object extensions: where the table lives, the quick keys, storing and
// removing, notification to the object itself, its clients and its box,
// freeing the extension with its object, first creation from several threads,
// the attribute lock, reference objects and the matrix layer's hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "listeners.h"
#include "qor/qor.h"

namespace {

using namespace qor::test;

symbol *S(const char *s) { return gensym(s); }

// --- Where the table lives ---------------------------------------------------------------

TEST(ObexPlace, ByClassKind) {
    struct row {
        kind k;
        bool can_hold;
        bool container;  // held by an extension container in the inlet word
    };
    for (row r : {row{kind::plain, true, true}, row{kind::offset, true, false}, row{kind::small, false, false}}) {
        SCOPED_TRACE(static_cast<int>(r.k));
        listener *x = make_listener(1, nullptr, r.k);
        EXPECT_EQ(object_obex_storelong(x, S("n"), 42), r.can_hold ? 0 : -1);
        t_atom_long n = -1;
        EXPECT_EQ(object_obex_lookuplong(x, S("n"), &n), r.can_hold ? 0 : -1);
        EXPECT_EQ(n, r.can_hold ? 42 : 0);
        t_hashtab *t = object_obex_get(x);
        EXPECT_EQ(t != nullptr, r.can_hold);
        EXPECT_EQ(object_obex_enforce(x), t);
        if (r.k == kind::offset) {
            EXPECT_EQ(x->extension, t);
        }
        if (r.k == kind::plain) {
            ASSERT_NE(x->ob.inlet, nullptr);
            EXPECT_EQ(object_classname(x->ob.inlet), S("obex_container"));
        }
        if (r.k == kind::offset) {
            EXPECT_EQ(x->ob.inlet, nullptr);
        }
        freeobject(O(x));
        EXPECT_EQ(listeners_freed().take(), std::vector<long>{1});
    }
}

TEST(ObexPlace, SetSneakyMovesAndRefuses) {
    listener *x = make_listener(2);
    // Clearing an empty place makes nothing.
    EXPECT_EQ(object_obex_set_sneaky(x, nullptr), 0);
    EXPECT_EQ(x->ob.inlet, nullptr);

    object_obex_storelong(x, S("n"), 1);
    t_hashtab *mine = object_obex_get(x);
    ASSERT_NE(mine, nullptr);
    t_hashtab *other = obex_new();
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_obex_set(x, other), -1); }),
              "error: object_obex_set_sneaky: already existing outlet object hashtab for lt_listener\n");
    EXPECT_EQ(object_obex_get(x), mine);

    // Cleared, the place takes another table; the first one comes back after.
    EXPECT_EQ(object_obex_set_sneaky(x, nullptr), 0);
    EXPECT_EQ(object_obex_get(x), nullptr);
    EXPECT_EQ(object_obex_set_sneaky(x, other), 0);
    EXPECT_EQ(object_obex_get(x), other);
    EXPECT_EQ(object_obex_lookuplong(x, S("n"), nullptr), -1);
    t_atom_long n = 0;
    EXPECT_EQ(object_obex_lookuplong(x, S("n"), &n), -1);
    EXPECT_EQ(object_obex_set_sneaky(x, nullptr), 0);
    EXPECT_EQ(object_obex_set(x, mine), 0);
    EXPECT_EQ(object_obex_lookuplong(x, S("n"), &n), 0);
    EXPECT_EQ(n, 1);

    // A table made by obex_new goes with the object it is given to.
    listener *z = make_listener(3);
    EXPECT_EQ(object_obex_set(z, other), 0);
    EXPECT_EQ(object_obex_get(z), other);
    freeobject(O(z));
    freeobject(O(x));
    listeners_freed().take();

    listener *small = make_listener(5, nullptr, kind::small);
    EXPECT_EQ(object_obex_set(small, nullptr), -1);
    EXPECT_EQ(object_obex_set(nullptr, nullptr), -1);
    freeobject(O(small));
    listeners_freed().take();
}

// --- Quick keys, storing and removing --------------------------------------------------------

TEST(ObexKeys, QuickKeysAnswerFromTheRecord) {
    listener *x = make_listener(6);
    listener *patcher = make_listener(7), *box = make_listener(8);
    object *v = reinterpret_cast<object *>(1);
    // No table yet: nothing is found, not even a quick key.
    EXPECT_EQ(object_obex_lookup(x, S("#P"), &v), -1);
    EXPECT_EQ(v, nullptr);

    object_obex_storelong(x, S("n"), 5);
    v = reinterpret_cast<object *>(1);
    EXPECT_EQ(object_obex_lookup(x, S("#P"), &v), 0);  // found, unset
    EXPECT_EQ(v, nullptr);
    v = reinterpret_cast<object *>(1);
    EXPECT_EQ(object_obex_lookup(x, S("missing"), &v), -1);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(object_obex_lookup(x, S("n"), nullptr), -1);

    // "#P", "#B" and "#S" live only in the record: removing finds no entry and the value stays.
    object_obex_store(x, S("#P"), O(patcher));
    object_obex_store(x, S("#B"), O(box));
    object_obex_storelong(x, S("#S"), 9);
    for (const char *key : {"#P", "#B", "#S"}) EXPECT_EQ(object_obex_chuck(x, S(key)), -1) << key;
    EXPECT_EQ(object_obex_lookup(x, S("#B"), &v), 0);
    EXPECT_EQ(v, O(box));
    t_atom_long s = 0;
    EXPECT_EQ(object_obex_lookuplong(x, S("#S"), &s), 0);
    EXPECT_EQ(s, 9);

    // "attributes" and "time" live in both: removing the entry leaves the quick slot.
    object_obex_storeflags(x, S("time"), reinterpret_cast<object *>(S("t")), OWNFLAG_DATA);
    EXPECT_EQ(object_obex_chuck(x, S("time")), 0);
    EXPECT_EQ(object_obex_chuck(x, S("time")), -1);
    symbol *t = nullptr;
    EXPECT_EQ(object_obex_lookupsym(x, S("time"), &t), 0);
    EXPECT_EQ(t, S("t"));

    // A chucked value is not freed; a stored object value is freed with the table.
    listener *owned = make_listener(10), *chucked = make_listener(11);
    object_obex_store(x, S("owned"), O(owned));
    object_obex_store(x, S("chucked"), O(chucked));
    EXPECT_EQ(object_obex_chuck(x, S("chucked")), 0);
    object_obex_storesym(x, S("sym"), S("value"));
    EXPECT_EQ(object_obex_lookupsym(x, S("sym"), &t), 0);
    EXPECT_EQ(t, S("value"));
    freeobject(O(x));
    EXPECT_EQ(listeners_freed().take(), (std::vector<long>{6, 10}));
    for (listener *l : {patcher, box, chucked}) freeobject(O(l));
    listeners_freed().take();
}

// The style record and the theme-colour list most boxes keep are owned by
// the record: the table holds no entry for them, yet they are stored,
// replaced, chucked and freed as table entries of flags 0 would be.
TEST(ObexKeys, TheStyleRecordAndThemeColoursAreOwnedByTheRecord) {
    listener *x = make_listener(20);
    listener *first = make_listener(21), *second = make_listener(22), *colours = make_listener(23);
    for (const char *key : {"inheritab", "dynamiccolor"}) {
        SCOPED_TRACE(key);
        listener *l = make_listener(24);
        ASSERT_EQ(object_obex_store(x, S(key), O(l)), 0);
        EXPECT_EQ(hashtab_getsize(object_obex_get(x)), 0);
        object *v = nullptr;
        EXPECT_EQ(object_obex_lookup(x, S(key), &v), 0);
        EXPECT_EQ(v, O(l));
        // Chucked: gone from the object, not freed.
        EXPECT_EQ(object_obex_chuck(x, S(key)), 0);
        EXPECT_EQ(object_obex_chuck(x, S(key)), -1);
        EXPECT_EQ(object_obex_lookup(x, S(key), &v), -1);
        EXPECT_TRUE(listeners_freed().take().empty());
        freeobject(O(l));
        listeners_freed().take();
    }
    // A store of another value frees the one it replaces; storing the same one again does not.
    object_obex_store(x, S("inheritab"), O(first));
    object_obex_store(x, S("inheritab"), O(second));
    EXPECT_EQ(listeners_freed().take(), std::vector<long>{21});
    object_obex_store(x, S("inheritab"), O(second));
    EXPECT_TRUE(listeners_freed().take().empty());
    // Null frees what it replaces and is found as a null entry.
    listener *cleared = make_listener(26);
    object_obex_store(x, S("dynamiccolor"), O(cleared));
    object_obex_store(x, S("dynamiccolor"), nullptr);
    EXPECT_EQ(listeners_freed().take(), std::vector<long>{26});
    object *v = reinterpret_cast<object *>(1);
    EXPECT_EQ(object_obex_lookup(x, S("dynamiccolor"), &v), 0);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(object_obex_chuck(x, S("dynamiccolor")), 0);
    object_obex_store(x, S("dynamiccolor"), O(colours));
    // Freed with the object.
    freeobject(O(x));
    std::vector<long> freed = listeners_freed().take();
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, (std::vector<long>{20, 22, 23}));

    // Stored with flags, such a key is an ordinary entry of the table, and
    // the object the record held is replaced.
    listener *y = make_listener(25), *held = make_listener(27);
    object_obex_store(y, S("inheritab"), O(held));
    object_obex_storesym(y, S("inheritab"), S("plain"));
    EXPECT_EQ(listeners_freed().take(), std::vector<long>{27});
    EXPECT_EQ(hashtab_getsize(object_obex_get(y)), 1);
    symbol *sym = nullptr;
    EXPECT_EQ(object_obex_lookupsym(y, S("inheritab"), &sym), 0);
    EXPECT_EQ(sym, S("plain"));
    EXPECT_EQ(object_obex_chuck(y, S("inheritab")), 0);
    EXPECT_EQ(hashtab_getsize(object_obex_get(y)), 0);
    freeobject(O(y));
    EXPECT_EQ(listeners_freed().take(), std::vector<long>{25});
}

TEST(ObexKeys, ATableOfQuickKeysReadsAsEmptyAndEachTableStoresApart) {
    listener *x = make_listener(13), *y = make_listener(14), *patcher = make_listener(15);
    // Only record keys: the tables exist but hold nothing.
    object_obex_store(x, S("#P"), O(patcher));
    object_obex_store(y, S("#P"), O(patcher));
    t_hashtab *tx = object_obex_get(x), *ty = object_obex_get(y);
    ASSERT_NE(tx, nullptr);
    ASSERT_NE(ty, nullptr);
    for (t_hashtab *t : {tx, ty}) {
        EXPECT_EQ(hashtab_getsize(t), 0);
        long n = -1;
        symbol **keys = nullptr;
        EXPECT_EQ(hashtab_getkeys(t, &n, &keys), 0);
        EXPECT_EQ(n, 0);
        if (keys) sysmem_freeptr(keys);
        int visited = 0;
        EXPECT_EQ(hashtab_funall(t, [](void *, void *count) -> t_atom_long {
                      ++*static_cast<int *>(count);
                      return 0;
                  }, &visited), 0);
        EXPECT_EQ(visited, 0);
        object *v = nullptr;
        EXPECT_EQ(hashtab_lookup(t, S("a"), &v), -1);
    }
    // A store reaches its own table alone.
    object_obex_storelong(x, S("a"), 1);
    t_atom_long v = 0;
    EXPECT_EQ(object_obex_lookuplong(x, S("a"), &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(object_obex_lookuplong(y, S("a"), &v), -1);
    EXPECT_EQ(hashtab_getsize(ty), 0);
    // Clearing and resizing a table that never stored anything leave it usable.
    EXPECT_EQ(hashtab_clear(ty), 0);
    EXPECT_EQ(hashtab_setslotcount(ty, 13), 0);
    object_obex_storelong(y, S("b"), 2);
    EXPECT_EQ(object_obex_lookuplong(y, S("b"), &v), 0);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(object_obex_lookuplong(x, S("b"), &v), -1);
    for (listener *l : {x, y, patcher}) freeobject(O(l));
    listeners_freed().take();
}

TEST(ObexKeys, InvalidObjectsAreRefused) {
    listener *x = make_listener(12);
    object freed_image = x->ob;
    freed_image.magic = 0;
    void *bad = &freed_image;
    object *v = nullptr;
    EXPECT_EQ(object_obex_get(bad), nullptr);
    EXPECT_EQ(object_obex_lookup(bad, S("n"), &v), -1);
    EXPECT_EQ(object_obex_chuck(bad, S("n")), -1);
    EXPECT_EQ(object_notify(bad, S("x"), nullptr), -1);
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_obex_storelong(bad, S("n"), 1), -1); }), bad_object_post(bad));
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_obex_set(bad, nullptr), -1); }), bad_object_post(bad));
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_obex_enforce(bad), nullptr); }), bad_object_post(bad));
    EXPECT_EQ(object_obex_storelong(nullptr, S("n"), 1), -1);
    EXPECT_EQ(object_obex_autostimulate_set(nullptr, 1), -1);
    freeobject(O(x));
    listeners_freed().take();
}

// --- Notification -------------------------------------------------------------------------

TEST(ObexNotify, ReachesItselfClientsAndBox) {
    std::vector<heard> self_log, client_log, box_log;
    listener *x = make_listener(20, &self_log, kind::boxed);
    listener *client = make_listener(21, &client_log);
    listener *box = make_listener(22, &box_log);
    listener *mute = make_listener(23, nullptr, kind::mute);  // no notify method: skipped
    object_obex_store(x, S("#B"), O(box));

    // Unregistered and not asking: only the box hears, as the sender of its own notification.
    object_obex_autostimulate_set(box, 1);
    int data = 0;
    EXPECT_EQ(object_notify(x, S("ping"), &data), 0);
    EXPECT_TRUE(self_log.empty());
    ASSERT_EQ(box_log.size(), 1u);
    EXPECT_EQ(box_log[0].message, "ping");
    EXPECT_EQ(box_log[0].sender, O(box));  // the box notifies its own clients as the sender
    EXPECT_EQ(box_log[0].data, &data);
    box_log.clear();

    object_obex_autostimulate_set(x, 1);
    ASSERT_EQ(object_attach_byptr_register(client, x, S("nobox")), 0);
    ASSERT_EQ(object_attach_byptr(mute, x), 0);
    symbol *name = nullptr;
    ASSERT_EQ(object_findregisteredbyptr(nullptr, &name, x), 0);
    EXPECT_EQ(object_notify(x, S("ping"), &data), 0);
    ASSERT_EQ(self_log.size(), 1u);
    EXPECT_EQ(self_log[0].message, "ping");
    EXPECT_EQ(self_log[0].sender, O(x));
    EXPECT_EQ(self_log[0].name, name);
    ASSERT_EQ(client_log.size(), 1u);
    EXPECT_EQ(client_log[0].sender, O(x));
    EXPECT_EQ(client_log[0].name, name);
    EXPECT_EQ(client_log[0].data, &data);
    EXPECT_EQ(messages(box_log), std::vector<std::string>{"ping"});

    // A user-interface object does not forward to its box.
    std::vector<heard> ui_box_log;
    listener *ui = make_listener(24, nullptr, kind::ui);
    listener *ui_box = make_listener(25, &ui_box_log);
    object_obex_autostimulate_set(ui_box, 1);
    object_obex_store(ui, S("#B"), O(ui_box));
    object_notify(ui, S("ping"), nullptr);
    EXPECT_TRUE(ui_box_log.empty());

    for (listener *l : {ui, ui_box, mute, client}) freeobject(O(l));
    box_log.clear();
    self_log.clear();
    freeobject(O(x));
    freeobject(O(box));
    listeners_freed().take();
}

// An object's notify method is looked up once, on its first notification:
// a method filed in its class later reaches it only once its extension is
// replaced, as a client of a registered object as on its own.
long second_notify(listener *x, symbol *name, symbol *msg, void *sender, void *data) {
    return listener_notify(x, name, gensym((std::string("second ") + msg->name).c_str()), sender, data);
}

TEST(ObexNotify, AReplacedExtensionLooksTheMethodUpAgain) {
    qorclass *k = class_new("ob_renotify", nullptr, as_method(listener_free), sizeof(listener), nullptr, 0);
    class_obexoffset_set(k, offsetof(listener, extension));
    class_addmethod(k, as_method(listener_notify), "notify", ARG_DIRECT, 0);
    class_register(S("nobox"), k);
    std::vector<heard> log;
    auto *client = static_cast<listener *>(object_alloc(k));
    client->id = 50;
    client->log = &log;
    listener *server = make_listener(51);
    ASSERT_EQ(object_attach_byptr_register(client, server, S("nobox")), 0);
    object_notify(server, S("one"), nullptr);
    class_replacemethod(k, as_method(second_notify), "notify", ARG_DIRECT, 0);
    object_notify(server, S("two"), nullptr);
    t_hashtab *first = object_obex_get(client);
    ASSERT_EQ(object_obex_set(client, obex_new()), 0);
    object_notify(server, S("three"), nullptr);
    EXPECT_EQ(messages(log), (std::vector<std::string>{"one", "two", "second three"}));
    // The new extension knows no servers: the client is let go by hand.
    object_detach_byptr(client, server);
    freeobject(O(server));
    freeobject(O(client));
    object_free(first);
    listeners_freed().take();
}

// --- The context of an object made in a box ---------------------------------------------------

// Made while "#P" and "#B" name a patcher and a fresh box, as the object a
// box holds is made.
struct made_in_box {
    listener *patcher = make_listener(60);
    listener *box = make_listener(61);
    listener *made_with(long id, kind k) {
        symbol *p = S("#P"), *b = S("#B"), *fresh = S("##fresh_#B##");
        void *was[3] = {p->binding, b->binding, fresh->binding};
        p->binding = patcher;
        b->binding = box;
        fresh->binding = reinterpret_cast<void *>(1);
        listener *x = make_listener(id, nullptr, k);
        p->binding = was[0];
        b->binding = was[1];
        fresh->binding = was[2];
        return x;
    }
};

void expect_context(listener *x, listener *patcher, listener *box) {
    object *v = nullptr;
    EXPECT_EQ(object_obex_lookup(x, S("#P"), &v), 0);
    EXPECT_EQ(v, O(patcher));
    EXPECT_EQ(object_obex_lookup(x, S("#B"), &v), 0);
    EXPECT_EQ(v, O(box));
}

// The object answers for its patcher and box, and tells its box what it is
// told, before it has an extension, while it makes one (another thread
// asking all the while) and after.
TEST(ObexContext, KeptFromTheMakingThroughTheFirstExtension) {
    made_in_box in;
    std::vector<heard> box_log;
    in.box->log = &box_log;
    object_obex_autostimulate_set(in.box, 1);
    listener *x = in.made_with(62, kind::boxed);
    EXPECT_EQ(object_obex_get(x), nullptr);  // nothing else kept: no extension of its own
    expect_context(x, in.patcher, in.box);
    object *v = nullptr;
    EXPECT_EQ(object_obex_lookup(x, S("other"), &v), -1);
    object_notify(x, S("ping"), nullptr);
    EXPECT_EQ(messages(box_log), std::vector<std::string>{"ping"});

    std::atomic<bool> made{false};
    race(2, [&](int i) {
        if (i == 0) {
            object_obex_storelong(x, S("n"), 7);  // the first extension
            made = true;
            return;
        }
        do {
            object *seen = nullptr;
            ASSERT_EQ(object_obex_lookup(x, S("#B"), &seen), 0);
            ASSERT_EQ(seen, O(in.box));
        } while (!made);
    });
    ASSERT_NE(object_obex_get(x), nullptr);
    expect_context(x, in.patcher, in.box);
    object_notify(x, S("pong"), nullptr);
    EXPECT_EQ(messages(box_log), (std::vector<std::string>{"ping", "pong"}));

    // One that kept its context aside to the end forgets it when freed; one
    // made outside a box afterwards has none.
    listener *y = in.made_with(63, kind::boxed);
    expect_context(y, in.patcher, in.box);
    freeobject(O(y));
    listener *outside = make_listener(64, nullptr, kind::boxed);
    EXPECT_EQ(object_obex_lookup(outside, S("#B"), &v), -1);
    in.box->log = nullptr;
    for (listener *l : {x, outside, in.patcher, in.box}) freeobject(O(l));
    listeners_freed().take();
}

// --- Freeing with the object ----------------------------------------------------------------

TEST(ObexFree, AClientIsDetachedFromEveryServer) {
    std::vector<heard> a_log, b_log;
    listener *s1 = make_listener(30), *s2 = make_listener(31);
    listener *c = make_listener(32, &a_log);
    listener *witness = make_listener(33, &b_log);
    ASSERT_EQ(object_attach_byptr_register(c, s1, S("nobox")), 0);
    ASSERT_EQ(object_attach_byptr_register(c, s2, S("nobox")), 0);
    ASSERT_EQ(object_attach_byptr(witness, s1), 0);
    freeobject(O(c));
    EXPECT_EQ(listeners_freed().take(), std::vector<long>{32});

    // A new listener may take the freed one's block: it must hear nothing meant for the old one.
    std::vector<heard> reuse_log;
    listener *reuse = make_listener(34, &reuse_log);
    object_notify(s1, S("after"), nullptr);
    object_notify(s2, S("after"), nullptr);
    EXPECT_TRUE(reuse_log.empty());
    EXPECT_EQ(messages(b_log), std::vector<std::string>{"after"});

    // The servers go without reaching the freed client either.
    freeobject(O(s2));
    freeobject(O(s1));
    EXPECT_TRUE(reuse_log.empty());
    EXPECT_EQ(messages(b_log), (std::vector<std::string>{"after", "willfree", "free"}));
    freeobject(O(witness));
    freeobject(O(reuse));
    listeners_freed().take();
}

// A class with the small header that keeps its extension at an offset.
qorclass *small_offset_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("ob_small_offset", nullptr, as_method(listener_free), sizeof(listener), nullptr, 0);
        k->smallheader = 1;
        class_obexoffset_set(k, offsetof(listener, extension));
        class_addmethod(k, as_method(listener_notify), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

TEST(ObexFree, ASmallHeaderObjectFreesTheExtensionAtItsOffset) {
    auto *x = static_cast<listener *>(object_alloc(small_offset_class()));
    x->id = 40;
    std::vector<heard> log;
    x->log = &log;
    ASSERT_NE(object_obex_get(x), nullptr);
    object_obex_autostimulate_set(x, 1);
    ASSERT_EQ(object_obex_store(x, S("held"), O(make_listener(41))), 0);
    // Retains count here as for any object with an extension.
    ASSERT_EQ(object_retain(O(x)), 0);
    freeobject(O(x));
    EXPECT_TRUE(listeners_freed().take().empty());
    freeobject(O(x));
    EXPECT_EQ(listeners_freed().take(), (std::vector<long>{40, 41}));
    EXPECT_EQ(messages(log), (std::vector<std::string>{"willfree", "free"}));
}

TEST(ObexClone, ACloneOfAnExtensionTableHasNoRecordOfItsOwner) {
    listener *a = make_listener(42), *b = make_listener(43);
    ASSERT_EQ(object_obex_storelong(a, S("n"), 7), 0);
    t_hashtab *copy = hashtab_clone(object_obex_get(a));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(object_obex_set(b, copy), 0);
    t_atom_long n = 0;
    EXPECT_EQ(object_obex_lookuplong(b, S("n"), &n), 0);
    EXPECT_EQ(n, 7);
    // Retaining b must not keep a alive.
    EXPECT_EQ(object_retain(O(b)), -1);
    freeobject(O(a));
    EXPECT_EQ(listeners_freed().take(), std::vector<long>{42});
    freeobject(O(b));
    EXPECT_EQ(listeners_freed().take(), std::vector<long>{43});
}

// Records what arrives at its "anything".
struct catcher {
    object ob;
    std::vector<std::string> *rows;
};

void *catch_anything(catcher *x, symbol *s, long ac, atom *av) {
    std::string row = s->name;
    for (long i = 0; i < ac; ++i) row += " " + std::to_string(atom_getlong(av + i));
    x->rows->push_back(row);
    return nullptr;
}

TEST(ObexDumpout, SendsThroughTheStoredOutlet) {
    static qorclass *c = [] {
        qorclass *k = class_new("ob_catcher", nullptr, nullptr, sizeof(catcher), nullptr, 0);
        class_addmethod(k, as_method(catch_anything), "anything", ARG_ATOMS, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    std::vector<std::string> rows;
    auto *r = static_cast<catcher *>(object_alloc(c));
    r->rows = &rows;
    listener *x = make_listener(44);
    atom a[2];
    atom_setlong(a, 1);
    atom_setlong(a + 1, 2);
    EXPECT_EQ(object_obex_dumpout(x, S("width"), 2, a), -1);
    void *out = outlet_new(x, nullptr);
    ASSERT_EQ(outlet_add(out, &r->ob), 0);
    object_obex_storeflags(x, S("dumpout"), static_cast<object *>(out), OWNFLAG_DATA);
    EXPECT_EQ(object_obex_dumpout(x, S("width"), 2, a), 0);
    EXPECT_EQ(rows, std::vector<std::string>{"width 1 2"});
    freeobject(O(x));
    freeobject(&r->ob);
    listeners_freed().take();
}

// --- First creation from several threads ------------------------------------------------------

TEST(ObexRace, FirstExtensionIsMadeOnce) {
    constexpr int kThreads = 8;
    for (kind k : {kind::plain, kind::offset}) {
        for (int round = 0; round < 200; ++round) {
            listener *x = make_listener(40, nullptr, k);
            listener *holder = nullptr;
            if (k == kind::offset) {
                // Classes with an offset get their table when allocated: start from none,
                // and let another object free the table taken away.
                holder = make_listener(41);
                object_obex_set(holder, object_obex_get(x));
                object_obex_set(x, nullptr);
            }
            race(kThreads, [&](int) { object_retain(O(x)); });
            if (holder) {
                freeobject(O(holder));
                ASSERT_EQ(listeners_freed().take(), std::vector<long>{41});
            }
            // One count per retain, all in one record: the last release frees it.
            for (int i = 0; i < kThreads; ++i) object_release(O(x));
            ASSERT_TRUE(listeners_freed().take().empty()) << "round " << round;
            object_release(O(x));
            ASSERT_EQ(listeners_freed().take(), std::vector<long>{40}) << "round " << round;
        }
    }
}

TEST(ObexRace, FirstStoresIntoATableFromSeveralThreadsKeepEveryKey) {
    constexpr int kThreads = 8;
    std::vector<symbol *> keys;
    for (int i = 0; i < kThreads; ++i) keys.push_back(S(("race" + std::to_string(i)).c_str()));
    for (int round = 0; round < 200; ++round) {
        listener *x = make_listener(43);
        object_obex_store(x, S("#B"), nullptr);  // a table with nothing in it yet
        race(kThreads, [&](int i) { object_obex_storelong(x, keys[static_cast<size_t>(i)], i + 1); });
        ASSERT_EQ(hashtab_getsize(object_obex_get(x)), kThreads) << "round " << round;
        for (int i = 0; i < kThreads; ++i) {
            t_atom_long v = 0;
            ASSERT_EQ(object_obex_lookuplong(x, keys[static_cast<size_t>(i)], &v), 0) << "round " << round;
            ASSERT_EQ(v, i + 1);
        }
        freeobject(O(x));
        listeners_freed().take();
    }
}

TEST(ObexRace, ContainerAndTableAgreeAcrossThreads) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 200; ++round) {
        listener *x = make_listener(42);
        std::vector<t_hashtab *> seen(kThreads);
        std::vector<void *> containers(kThreads);
        race(kThreads, [&](int i) {
            seen[static_cast<size_t>(i)] = object_obex_enforce(x);
            // Published by another thread: read as the kernel reads it.
            containers[static_cast<size_t>(i)] = std::atomic_ref(x->ob.inlet).load(std::memory_order_acquire);
        });
        ASSERT_NE(seen[0], nullptr);
        for (int i = 0; i < kThreads; ++i) {
            ASSERT_EQ(seen[static_cast<size_t>(i)], seen[0]) << "round " << round;
            ASSERT_EQ(containers[static_cast<size_t>(i)], containers[0]) << "round " << round;
        }
        EXPECT_EQ(object_obex_get(x), seen[0]);
        freeobject(O(x));
        listeners_freed().take();
    }
}

// --- The attribute lock -------------------------------------------------------------------

TEST(AttrLock, RecursiveAndMadeOnce) {
    listener *x = make_listener(50);
    EXPECT_EQ(object_attr_unlock(x), -1);
    EXPECT_EQ(object_attr_lock(x), 0);
    EXPECT_EQ(object_attr_lock(x), 0);  // recursive
    EXPECT_EQ(object_attr_unlock(x), 0);
    EXPECT_EQ(object_attr_unlock(x), 0);
    object *lock = nullptr;
    EXPECT_EQ(object_obex_lookup(x, S("attr_lock"), &lock), 0);
    EXPECT_EQ(object_classname(lock), S("mutex_object"));
    listener *small = make_listener(51, nullptr, kind::small);
    EXPECT_EQ(object_attr_lock(small), -1);
    EXPECT_EQ(object_attr_unlock(small), -1);
    freeobject(O(small));
    freeobject(O(x));
    listeners_freed().take();
}

TEST(AttrLock, FirstLockFromSeveralThreadsExcludes) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 200; ++round) {
        listener *x = make_listener(52);
        std::atomic<int> inside{0}, overlaps{0};
        std::vector<object *> locks(kThreads);
        race(kThreads, [&](int i) {
            ASSERT_EQ(object_attr_lock(x), 0);
            if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
            object_obex_lookup(x, gensym("attr_lock"), &locks[static_cast<size_t>(i)]);
            std::this_thread::yield();
            inside.fetch_sub(1);
            object_attr_unlock(x);
        });
        ASSERT_EQ(overlaps.load(), 0) << "round " << round;
        for (object *l : locks) ASSERT_EQ(l, locks[0]) << "round " << round;
        freeobject(O(x));
        listeners_freed().take();
    }
}

// The first lock is stored into the extension while other threads store keys
// of their own into it: neither the lock nor any key may be lost.
TEST(AttrLock, FirstLockKeepsItsPlaceBesideOtherThreadsStores) {
    constexpr int kThreads = 8, kKeysEach = 4, kRounds = 300;
    std::vector<symbol *> keys;
    for (int i = 0; i < kThreads * kKeysEach; ++i) keys.push_back(S(("beside_lock_" + std::to_string(i)).c_str()));
    listener *x = nullptr;
    object *used = nullptr;
    int lossy_rounds = 0;
    race_rounds(
        kThreads, kRounds,
        [&](int) {
            x = make_listener(53);
            object_obex_enforce(x);  // only the table's slot lists are made by the threads
            used = nullptr;
        },
        [&](int thread) {
            if (thread == 0) {
                if (object_attr_lock(x) != 0) return;
                object_obex_lookup(x, S("attr_lock"), &used);
                object_attr_unlock(x);
                return;
            }
            for (int k = 0; k < kKeysEach; ++k)
                object_obex_storelong(x, keys[static_cast<size_t>(thread * kKeysEach + k)], k + 1);
        },
        [&](int) {
            object *lock = nullptr;
            object_obex_lookup(x, S("attr_lock"), &lock);
            bool lost = !used || lock != used;
            for (int thread = 1; thread < kThreads; ++thread)
                for (int k = 0; k < kKeysEach; ++k) {
                    t_atom_long v = 0;
                    object_obex_lookuplong(x, keys[static_cast<size_t>(thread * kKeysEach + k)], &v);
                    if (v != k + 1) lost = true;
                }
            if (lost) ++lossy_rounds;
            freeobject(O(x));
            listeners_freed().take();
        });
    EXPECT_EQ(lossy_rounds, 0) << "the lock or keys lost in " << lossy_rounds << " of " << kRounds << " rounds";
}

// --- Reference objects and the matrix layer's hooks -------------------------------------------

TEST(ObexReference, HoldsAndClonesItsPointer) {
    int thing = 0;
    object *ref = object_reference_new(&thing);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(object_classname(ref), S("object_reference"));
    EXPECT_EQ(object_reference_decorator(ref), &thing);
    auto *copy = static_cast<object *>(object_method(ref, S("object_clone"), 0, 0, 0, 0, 0, 0, 0, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, ref);
    EXPECT_EQ(object_reference_decorator(copy), &thing);
    EXPECT_EQ(object_method(ref, S("decorator"), 0, 0, 0, 0, 0, 0, 0, 0), &thing);
    freeobject(copy);
    freeobject(ref);
}

void *brz_entry(void *) { return nullptr; }

TEST(ObexBrz, SucceedsOnlyWithEveryEntryPoint) {
    symbol *brizel = S("brizel");
    void *saved = brizel->binding;
    brizel->binding = nullptr;
    EXPECT_EQ(obex_brz_init(), 0);

    const char *points[] = {"exp_brz_object_getmethod",         "exp_brz_object_findregistered",
                            "exp_qor_brz_obex_brzob_get",       "exp_qor_brz_method_is_attr",
                            "exp_qor_brz_method_is_undocumented", "exp_qor_brz_method_is_groupreference",
                            "exp_qor_brz_obex_attrlist_get",    "exp_brz_mop_ioproc_tosym",
                            "exp_qor_brz_classex_get",          "exp_qor_defer_method"};
    qorclass *partial = class_new("brz_partial", nullptr, nullptr, sizeof(object), nullptr, 0);
    for (const char *p : points) class_addmethod(partial, as_method(brz_entry), p, ARG_DIRECT, 0);
    class_register(S("nobox"), partial);
    auto *entry = static_cast<object *>(object_alloc(partial));
    brizel->binding = entry;
    EXPECT_EQ(obex_brz_init(), 0);  // one entry point missing; tried again next time

    qorclass *full = class_new("brz_full", nullptr, nullptr, sizeof(object), nullptr, 0);
    for (const char *p : points) class_addmethod(full, as_method(brz_entry), p, ARG_DIRECT, 0);
    class_addmethod(full, as_method(brz_entry), "exp_qor_brz_usurp_method", ARG_DIRECT, 0);
    class_register(S("nobox"), full);
    auto *complete = static_cast<object *>(object_alloc(full));
    brizel->binding = complete;
    EXPECT_EQ(obex_brz_init(), 1);
    brizel->binding = nullptr;
    EXPECT_EQ(obex_brz_init(), 1);  // once found, kept
    brizel->binding = saved;
    freeobject(entry);
    freeobject(complete);
}

}  // namespace
