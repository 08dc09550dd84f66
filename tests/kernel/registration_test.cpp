// The registry: registering by name, unique names, finding by name and by
// pointer, attaching and detaching, subscriptions, unregistering, the pool of
// unique names, global symbols, weak pointers and deletion watchers, and
// first creation of name spaces and subscription tables from several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel/model/obex.h"
#include "kernel/model/object_model.h"
#include "listeners.h"
#include "qor/qor.h"

namespace {

using namespace qor::test;

symbol *S(const char *s) { return gensym(s); }

// A name space of its own for each test.
symbol *fresh_space(const char *what) {
    static int n = 0;
    char text[64];
    std::snprintf(text, sizeof text, "rt_%s_%d", what, ++n);
    return gensym(text);
}

symbol *name_of(void *x) {
    symbol *name = nullptr;
    object_findregisteredbyptr(nullptr, &name, x);
    return name;
}

// --- Registering ---------------------------------------------------------------------------

TEST(Register, ATakenNameKeepsItsObject) {
    symbol *ns = fresh_space("taken");
    listener *first = make_listener(1);
    EXPECT_EQ(object_register(ns, S("foo"), first), first);
    EXPECT_EQ(object_findregistered(ns, S("foo")), first);

    // Same class: the newcomer is freed, the registered one answered and retained.
    listener *second = make_listener(2);
    EXPECT_EQ(object_register(ns, S("foo"), second), first);
    EXPECT_EQ(listeners_freed().take(), std::vector<long>{2});

    // Another class: the newcomer is freed and nothing answered.
    listener *stranger = make_listener(3, nullptr, kind::other);
    EXPECT_EQ(object_register(ns, S("foo"), stranger), nullptr);
    EXPECT_EQ(listeners_freed().take(), std::vector<long>{3});

    // Registering itself again under its own name: one more registration.
    EXPECT_EQ(object_register(ns, S("foo"), first), first);
    freeobject(O(first));
    freeobject(O(first));
    EXPECT_TRUE(listeners_freed().take().empty());
    EXPECT_EQ(object_findregistered(ns, S("foo")), first);
    freeobject(O(first));
    EXPECT_EQ(listeners_freed().take(), std::vector<long>{1});
    EXPECT_EQ(object_findregistered(ns, S("foo")), nullptr);
}

TEST(Register, UniqueNamesNumberTheBase) {
    symbol *ns = fresh_space("unique");
    std::vector<listener *> made;
    struct row {
        const char *asked;
        const char *got;
    };
    for (row r : {row{"foo", "foo"}, row{"foo", "foo[1]"}, row{"foo", "foo[2]"}, row{"foo[1]", "foo[3]"},
                  row{"foo[7]", "foo[7]"}, row{"foo[7]", "foo[4]"}, row{"bar[2]", "bar[2]"}, row{"bar[2]", "bar[1]"}}) {
        listener *x = make_listener(static_cast<long>(made.size()) + 10);
        made.push_back(x);
        symbol *chosen = object_register_unique(ns, S(r.asked), x);
        ASSERT_NE(chosen, nullptr) << r.asked;
        EXPECT_STREQ(chosen->name, r.got) << r.asked;
        EXPECT_EQ(object_findregistered(ns, chosen), x);
    }
    EXPECT_EQ(object_register_unique(nullptr, S("foo"), made[0]), nullptr);
    EXPECT_EQ(object_register_unique(ns, nullptr, made[0]), nullptr);
    EXPECT_EQ(object_register_unique(ns, S("foo"), nullptr), nullptr);

    // A name too long for the candidate buffer still finds a free number.
    std::string longname(300, 'a');
    listener *l1 = make_listener(30), *l2 = make_listener(31);
    symbol *a = object_register_unique(ns, S(longname.c_str()), l1);
    symbol *b = object_register_unique(ns, S(longname.c_str()), l2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    made.push_back(l1);
    made.push_back(l2);

    long count = 0;
    symbol **names = nullptr;
    ASSERT_EQ(object_register_getnames(ns, &count, &names), 0);
    EXPECT_EQ(count, static_cast<long>(made.size()));
    sysmem_freeptr(names);
    EXPECT_EQ(object_register_getnames(S(""), &count, &names), -1);
    for (listener *x : made) freeobject(O(x));
    listeners_freed().take();
}

TEST(Register, RefusalsAndTheEmptyName) {
    symbol *ns = fresh_space("refuse");
    listener *x = make_listener(40);
    // A single-symbol name is refused; the object comes back unregistered.
    std::string posted = posts_of([&] { EXPECT_EQ(object_register(ns, S("obj:nobox:x"), x), x); });
    EXPECT_EQ(posted,
              "error: object_register: trying to register object using single symbol registered object syntax "
              "obj:nobox:x\n");
    EXPECT_EQ(name_of(x), nullptr);

    ASSERT_EQ(object_register(ns, S("x"), x), x);
    std::string other = fresh_space("other")->name;
    posted = posts_of([&] { EXPECT_EQ(object_register(S(other.c_str()), S("x"), x), nullptr); });
    EXPECT_EQ(posted, "error: object_register: object already registered in " + std::string(ns->name) +
                          ", cannot reregister in " + other + "\n");

    // The empty name unregisters.
    EXPECT_EQ(object_register(ns, S(""), x), x);
    EXPECT_EQ(object_findregistered(ns, S("x")), nullptr);
    EXPECT_EQ(name_of(x), nullptr);

    // Objects without room for an extension cannot be registered.
    listener *small = make_listener(41, nullptr, kind::small);
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_register(ns, S("s"), small), nullptr); }),
              "trying to register object, but no obex pointer\n");
    EXPECT_EQ(object_register(ns, S("s"), nullptr), nullptr);
    freeobject(O(small));
    freeobject(O(x));
    listeners_freed().take();
}

// An object's address serves as a name space of its own; what lies at that
// address is never read as text, even when it would read as empty.
TEST(Register, AnAddressIsANameSpaceWhateverItHolds) {
    static const char nothing[1] = {0};
    struct holder {
        const char *first;  // what a symbol's text would be read from
        long more;
    } owner{nothing, 0};
    symbol *ns = reinterpret_cast<symbol *>(&owner);
    listener *x = make_listener(42);
    ASSERT_EQ(object_register(ns, S("graph"), x), x);
    EXPECT_EQ(object_findregistered(ns, S("graph")), x);
    long count = 0;
    symbol **names = nullptr;
    ASSERT_EQ(object_register_getnames(ns, &count, &names), 0);
    EXPECT_EQ(count, 1);
    if (names) sysmem_freeptr(names);
    object_unregister(x);
    freeobject(O(x));
    listeners_freed().take();
}

TEST(Register, AnotherNameMovesTheRegistration) {
    symbol *ns = fresh_space("move");
    std::vector<heard> log;
    listener *x = make_listener(45), *client = make_listener(46, &log);
    ASSERT_EQ(object_register(ns, S("old"), x), x);
    ASSERT_EQ(object_attach(ns, S("old"), client), x);
    EXPECT_EQ(object_register(ns, S("new"), x), x);
    EXPECT_EQ(object_findregistered(ns, S("old")), nullptr);
    EXPECT_EQ(object_findregistered(ns, S("new")), x);
    EXPECT_EQ(messages(log), std::vector<std::string>{"free"});  // the old registration's clients let go
    freeobject(O(x));
    freeobject(O(client));
    listeners_freed().take();
}

void *copy_of_listener(listener *x) { return make_listener(x->id + 1000, x->log, kind::offset); }

TEST(Register, AnotherNameWhileOthersHoldTheOldOneRegistersACopy) {
    symbol *ns = fresh_space("copy");
    static qorclass *copying = [] {
        qorclass *c = class_new("rt_copying", nullptr, as_method(listener_free), sizeof(listener), nullptr, 0);
        class_addmethod(c, as_method(copy_of_listener), "newcopy", ARG_DIRECT, 0);
        class_register(S("nobox"), c);
        return c;
    }();
    auto *x = static_cast<listener *>(object_alloc(copying));
    x->id = 47;
    object_register(ns, S("old"), x);
    object_register(ns, S("old"), x);  // held twice
    auto *copy = static_cast<listener *>(object_register(ns, S("new"), x));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, x);
    EXPECT_EQ(copy->id, 1047);
    EXPECT_EQ(object_findregistered(ns, S("old")), x);
    EXPECT_EQ(object_findregistered(ns, S("new")), copy);

    // Without a "newcopy" method there is nothing to register.
    listener *plain = make_listener(48);
    object_register(ns, S("p"), plain);
    object_register(ns, S("p"), plain);
    EXPECT_EQ(object_register(ns, S("q"), plain), nullptr);
    EXPECT_EQ(object_findregistered(ns, S("p")), plain);
    EXPECT_EQ(object_findregistered(ns, S("q")), nullptr);

    for (listener *l : {x, copy, plain}) freeobject(O(l));
    EXPECT_EQ(listeners_freed().take(), (std::vector<long>{47, 1047, 48}));
}

// --- Finding ---------------------------------------------------------------------------------

TEST(Find, ByNameSingleSymbolAndPointer) {
    listener *x = make_listener(50);
    ASSERT_EQ(object_register(S("nobox"), S("rt_found"), x), x);
    symbol *single = reg_object_singlesymbyptr(x);
    ASSERT_NE(single, nullptr);
    EXPECT_STREQ(single->name, "obj:nobox:rt_found");
    EXPECT_EQ(object_findregistered(S("nobox"), single), x);
    std::string posted = posts_of([&] { EXPECT_EQ(object_findregistered(S("box"), single), nullptr); });
    EXPECT_EQ(posted,
              "error: object_findregistered: looking for single sym registered object obj:nobox:rt_found in "
              "namespace:box, but found in nobox\n");
    EXPECT_EQ(object_findregistered(S("nobox"), nullptr), nullptr);
    EXPECT_EQ(object_findregistered(S("nobox"), S("")), nullptr);
    EXPECT_EQ(object_findregistered(nullptr, S("rt_found")), nullptr);

    symbol *ns = S("junk"), *name = S("junk");
    EXPECT_EQ(object_findregisteredbyptr(&ns, &name, x), 0);
    EXPECT_EQ(ns, S("nobox"));
    EXPECT_EQ(name, S("rt_found"));
    EXPECT_EQ(object_findregisteredbyptr(&ns, nullptr, x), -1);
    listener *loose = make_listener(51);
    ns = name = S("junk");
    EXPECT_EQ(object_findregisteredbyptr(&ns, &name, loose), -1);
    EXPECT_EQ(ns, nullptr);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(reg_object_singlesymbyptr(loose), nullptr);

    // The retaining lookup adds a retain the caller gives back.
    EXPECT_EQ(object_findregistered_retain(S("nobox"), S("rt_found")), x);
    EXPECT_EQ(object_findregistered_retain(S("nobox"), S("rt_nothing")), nullptr);
    freeobject(O(x));
    EXPECT_TRUE(listeners_freed().take().empty());
    object_release(O(x));
    EXPECT_EQ(listeners_freed().take(), std::vector<long>{50});
    freeobject(O(loose));
    listeners_freed().take();
}

// --- Attaching ----------------------------------------------------------------------------

TEST(Attach, OnceEachAndSelf) {
    symbol *ns = fresh_space("attach");
    std::vector<heard> server_log, client_log;
    listener *server = make_listener(60, &server_log), *client = make_listener(61, &client_log);
    ASSERT_EQ(object_register(ns, S("s"), server), server);
    EXPECT_EQ(object_attach(ns, S("s"), nullptr), nullptr);
    EXPECT_EQ(object_attach(ns, S("nobody"), client), nullptr);
    EXPECT_EQ(object_attach(ns, S("s"), client), server);
    EXPECT_EQ(object_attach(ns, S("s"), client), server);
    object_notify(server, S("once"), nullptr);
    EXPECT_EQ(messages(client_log), std::vector<std::string>{"once"});
    EXPECT_TRUE(server_log.empty());

    // Attaching an object to its own name makes it hear itself; detaching stops it.
    EXPECT_EQ(object_attach(ns, S("s"), server), server);
    object_notify(server, S("self"), nullptr);
    EXPECT_EQ(messages(server_log), std::vector<std::string>{"self"});
    EXPECT_EQ(messages(client_log), (std::vector<std::string>{"once", "self"}));
    EXPECT_EQ(object_detach(ns, S("s"), server), 0);
    // The last client goes: nothing reaches anyone.
    EXPECT_EQ(object_detach(ns, S("s"), client), 0);
    object_notify(server, S("quiet"), nullptr);
    EXPECT_EQ(messages(server_log), std::vector<std::string>{"self"});
    EXPECT_EQ(messages(client_log), (std::vector<std::string>{"once", "self"}));
    EXPECT_EQ(object_detach(ns, S("s"), nullptr), -1);
    EXPECT_EQ(object_detach(ns, S("nobody"), client), -1);

    // By pointer: an unregistered server is reported and nothing attached.
    listener *loose = make_listener(62);
    std::string posted = posts_of([&] { EXPECT_NE(object_attach_byptr(client, loose), 0); });
    EXPECT_EQ(posted, "error: object_attach_byptr: lt_listener is not registered. trying to attach lt_listener\n");
    EXPECT_NE(object_detach_byptr(client, loose), 0);
    EXPECT_EQ(object_attach_byptr(client, server), 0);
    object_notify(server, S("again"), nullptr);
    EXPECT_EQ(messages(client_log), (std::vector<std::string>{"once", "self", "again"}));
    EXPECT_EQ(object_detach_byptr(client, server), 0);

    for (listener *l : {loose, client, server}) freeobject(O(l));
    listeners_freed().take();
}

TEST(Attach, ThousandsOfClientsEachHearOnce) {
    symbol *ns = fresh_space("many");
    listener *server = make_listener(70);
    ASSERT_EQ(object_register(ns, S("s"), server), server);
    // Past 200 and past 2000 clients the client table grows while it is full.
    std::vector<std::vector<heard>> logs(2002);
    std::vector<listener *> clients;
    for (size_t i = 0; i < logs.size(); ++i) {
        clients.push_back(make_listener(1000 + static_cast<long>(i), &logs[i]));
        ASSERT_EQ(object_attach(ns, S("s"), clients.back()), server);
    }
    object_attach(ns, S("s"), clients[5]);  // again: still once
    object_notify(server, S("hello"), nullptr);
    for (size_t i = 0; i < logs.size(); ++i) ASSERT_EQ(messages(logs[i]), std::vector<std::string>{"hello"}) << i;
    for (size_t i = 0; i < clients.size(); i += 2) object_detach(ns, S("s"), clients[i]);
    object_notify(server, S("half"), nullptr);
    for (size_t i = 0; i < logs.size(); ++i) ASSERT_EQ(logs[i].size(), i % 2 ? 2u : 1u) << i;
    freeobject(O(server));
    for (listener *c : clients) freeobject(O(c));
    listeners_freed().take();
}

TEST(Attach, TheClientTableGrowsOnlyWhileNoNotificationWalksIt) {
    symbol *ns = fresh_space("walked");
    listener *server = make_listener(71);
    ASSERT_EQ(object_register(ns, S("s"), server), server);
    std::atomic<bool> done{false};
    std::thread notifier([&] {
        while (!done) object_notify(server, S("tick"), nullptr);
    });
    // Attaching crosses both sizes at which the table grows while the other
    // thread walks it without pause.
    std::vector<listener *> clients;
    for (long i = 0; i < 2100; ++i) {
        clients.push_back(make_listener(3000 + i));
        ASSERT_EQ(object_attach(ns, S("s"), clients.back()), server);
    }
    done = true;
    notifier.join();
    std::vector<heard> last;
    clients.push_back(make_listener(5200, &last));
    ASSERT_EQ(object_attach(ns, S("s"), clients.back()), server);
    object_notify(server, S("hello"), nullptr);
    EXPECT_EQ(messages(last), std::vector<std::string>{"hello"});
    freeobject(O(server));
    for (listener *c : clients) freeobject(O(c));
    listeners_freed().take();
}

// While another thread notifies the server's clients without pause, clients
// detach and the server leaves its name and takes it again: the walk in
// progress keeps the client table it walks and the entries it stands on.
TEST(Attach, ClientsDetachAndTheServerIsUnregisteredWhileAnotherThreadNotifies) {
    symbol *ns = fresh_space("unregistered_walked");
    listener *server = make_listener(72);
    std::atomic<bool> done{false};
    std::thread notifier([&] {
        while (!done) object_notify(server, S("tick"), nullptr);
    });
    std::vector<listener *> clients;
    for (long i = 0; i < 64; ++i) clients.push_back(make_listener(6000 + i));
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(object_register(ns, S("s"), server), server);
        for (listener *c : clients) ASSERT_EQ(object_attach(ns, S("s"), c), server);
        for (size_t i = 0; i < clients.size(); i += 2) object_detach(ns, S("s"), clients[i]);
        EXPECT_EQ(object_unregister(server), 0);
    }
    done = true;
    notifier.join();
    std::vector<heard> last;
    listener *late = make_listener(6100, &last);
    ASSERT_EQ(object_register(ns, S("s"), server), server);
    ASSERT_EQ(object_attach(ns, S("s"), late), server);
    object_notify(server, S("hello"), nullptr);
    EXPECT_EQ(messages(last), std::vector<std::string>{"hello"});
    freeobject(O(server));
    freeobject(O(late));
    for (listener *c : clients) freeobject(O(c));
    listeners_freed().take();
}

// --- Subscribing ---------------------------------------------------------------------------

TEST(Subscribe, ClassFilterDecidesAttachment) {
    symbol *ns = fresh_space("sub");
    std::vector<heard> picky_log, any_log;
    listener *picky = make_listener(80, &picky_log), *any = make_listener(81, &any_log);
    EXPECT_EQ(object_subscribe(ns, S("n"), S("lt_listener"), picky), nullptr);
    EXPECT_EQ(object_subscribe(ns, S("n"), nullptr, any), nullptr);
    EXPECT_EQ(object_subscribe(ns, S("n"), nullptr, any), nullptr);  // once only
    EXPECT_EQ(object_subscribe(ns, S("n"), nullptr, nullptr), nullptr);

    // An object of another class: only the subscriber without a filter is attached.
    listener *stranger = make_listener(82, nullptr, kind::other);
    ASSERT_EQ(object_register(ns, S("n"), stranger), stranger);
    EXPECT_TRUE(picky_log.empty());
    ASSERT_EQ(messages(any_log), std::vector<std::string>{"subscribe_attach"});
    EXPECT_EQ(any_log[0].sender, O(stranger));
    EXPECT_EQ(any_log[0].data, O(stranger));
    EXPECT_EQ(any_log[0].name, S("n"));
    freeobject(O(stranger));  // its clients hear "free"
    EXPECT_EQ(messages(any_log), (std::vector<std::string>{"subscribe_attach", "willfree", "free"}));
    EXPECT_TRUE(picky_log.empty());
    any_log.clear();

    // The asked-for class: both are attached and told.
    listener *wanted = make_listener(83);
    ASSERT_EQ(object_register(ns, S("n"), wanted), wanted);
    ASSERT_EQ(messages(picky_log), std::vector<std::string>{"subscribe_attach"});
    EXPECT_EQ(picky_log[0].data, O(wanted));
    EXPECT_EQ(messages(any_log), std::vector<std::string>{"subscribe_attach"});
    object_notify(wanted, S("news"), nullptr);
    EXPECT_EQ(messages(picky_log), (std::vector<std::string>{"subscribe_attach", "news"}));

    // Unsubscribing detaches.
    EXPECT_EQ(object_unsubscribe(ns, S("n"), S("lt_listener"), picky), 0);
    EXPECT_EQ(object_unsubscribe(ns, S("n"), S("lt_listener"), picky), -1);
    object_notify(wanted, S("more"), nullptr);
    EXPECT_EQ(messages(picky_log), (std::vector<std::string>{"subscribe_attach", "news"}));
    EXPECT_EQ(messages(any_log), (std::vector<std::string>{"subscribe_attach", "news", "more"}));
    EXPECT_EQ(object_unsubscribe(ns, S("n"), nullptr, any), 0);
    for (listener *l : {wanted, picky, any}) freeobject(O(l));
    listeners_freed().take();
}

TEST(Subscribe, ToARegisteredObjectAttachesAtOnceWhenTheClassFits) {
    symbol *ns = fresh_space("subnow");
    listener *present = make_listener(90);
    ASSERT_EQ(object_register(ns, S("n"), present), present);
    std::vector<heard> fits_log, other_log;
    listener *fits = make_listener(91, &fits_log), *other = make_listener(92, &other_log);
    EXPECT_EQ(object_subscribe(ns, S("n"), S("lt_listener"), fits), present);
    ASSERT_EQ(messages(fits_log), std::vector<std::string>{"subscribe_attach"});
    EXPECT_EQ(fits_log[0].sender, O(present));
    EXPECT_EQ(fits_log[0].data, O(present));
    // A filter the present object does not fit: not attached now, nor told.
    EXPECT_EQ(object_subscribe(ns, S("n"), S("lt_other"), other), nullptr);
    EXPECT_TRUE(other_log.empty());
    object_notify(present, S("news"), nullptr);
    EXPECT_TRUE(other_log.empty());
    EXPECT_EQ(messages(fits_log), (std::vector<std::string>{"subscribe_attach", "news"}));
    object_unsubscribe(ns, S("n"), nullptr, fits);
    object_unsubscribe(ns, S("n"), nullptr, other);
    for (listener *l : {present, fits, other}) freeobject(O(l));
    listeners_freed().take();
}

// --- Unregistering and the pool of unique names -------------------------------------------------

TEST(Unregister, ClientsHearFreeAndAreLetGo) {
    symbol *ns = fresh_space("unreg");
    std::vector<heard> log;
    listener *x = make_listener(100), *client = make_listener(101, &log);
    ASSERT_EQ(object_register(ns, S("x"), x), x);
    object_register(ns, S("x"), x);  // twice
    object_attach(ns, S("x"), client);
    EXPECT_EQ(object_unregister(x), -1);  // one registration remains
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(object_findregistered(ns, S("x")), x);
    EXPECT_EQ(object_unregister(x), 0);
    EXPECT_EQ(messages(log), std::vector<std::string>{"free"});
    EXPECT_EQ(object_findregistered(ns, S("x")), nullptr);
    EXPECT_EQ(object_unregister(x), 0);  // not registered any more
    EXPECT_EQ(object_unregister(nullptr), 0);
    // The client no longer counts the server: freeing either reaches nobody.
    freeobject(O(client));
    freeobject(O(x));
    EXPECT_EQ(listeners_freed().take(), (std::vector<long>{101, 100}));
}

// Registers `count` objects under unique names and frees them all, so that
// their names wait in the pool behind every name released before.
void fill_unique_pool(size_t count) {
    std::vector<listener *> held;
    for (size_t i = 0; i < count; ++i) {
        listener *x = make_listener(-1);
        object_register(S("nobox"), nullptr, x);
        held.push_back(x);
    }
    for (listener *x : held) freeobject(O(x));
    listeners_freed().take();
}

TEST(UniquePool, ReleasedNamesComeBackOnceManyWait) {
    listener *x = make_listener(110);
    ASSERT_EQ(object_register(S("nobox"), nullptr, x), x);
    symbol *released = name_of(x);
    ASSERT_TRUE(symbol_is_unique(released));
    freeobject(O(x));
    fill_unique_pool(10001);
    // From here symbol_unique hands back waiting names, oldest first.
    bool seen = false;
    for (int i = 0; i < 20003 && !seen; ++i) seen = symbol_unique() == released;
    EXPECT_TRUE(seen);
    listeners_freed().take();
}

// --- Weak pointers -------------------------------------------------------------------------

TEST(WeakPtr, AnswersNullOnceTheTargetIsFreed) {
    listener *x = make_listener(120);
    object *wp = weakptr_new(x);
    ASSERT_NE(wp, nullptr);
    EXPECT_EQ(weakptr_get(wp), x);
    EXPECT_EQ(weakptr_lock(wp), x);
    freeobject(O(x));  // the lock's retain keeps it
    EXPECT_TRUE(listeners_freed().take().empty());
    EXPECT_EQ(weakptr_get(wp), x);
    weakptr_unlock(wp);
    EXPECT_EQ(listeners_freed().take(), std::vector<long>{120});
    EXPECT_EQ(weakptr_get(wp), nullptr);
    EXPECT_EQ(weakptr_lock(wp), nullptr);
    freeobject(wp);

    object *none = weakptr_new(nullptr);
    EXPECT_EQ(weakptr_get(none), nullptr);
    EXPECT_EQ(weakptr_lock(none), nullptr);
    freeobject(none);
}

TEST(WeakPtr, ARecycledNameDoesNotBringBackAnotherObject) {
    listener *x = make_listener(121);
    object *wp = weakptr_new(x);
    symbol *name = name_of(x);
    ASSERT_TRUE(symbol_is_unique(name));
    freeobject(O(x));
    fill_unique_pool(10001);
    // Register new objects under unique names until one gets the target's old name.
    std::vector<listener *> newcomers;
    listener *impostor = nullptr;
    for (int i = 0; i < 20003 && !impostor; ++i) {
        listener *y = make_listener(122);
        object_register(S("nobox"), nullptr, y);
        newcomers.push_back(y);
        if (name_of(y) == name) impostor = y;
    }
    ASSERT_NE(impostor, nullptr);
    EXPECT_EQ(weakptr_lock(wp), nullptr);
    EXPECT_EQ(weakptr_get(wp), nullptr);
    freeobject(wp);
    for (listener *y : newcomers) freeobject(O(y));
    listeners_freed().take();
}

TEST(WeakPtr, FollowsATargetRegisteredInAnotherNameSpace) {
    symbol *ns = fresh_space("weak");
    listener *x = make_listener(123);
    ASSERT_EQ(object_register(ns, S("d"), x), x);
    object *wp = weakptr_new(x);
    EXPECT_EQ(weakptr_lock(wp), x);
    weakptr_unlock(wp);
    freeobject(wp);
    freeobject(O(x));
    EXPECT_EQ(listeners_freed().take(), std::vector<long>{123});
}

// --- Global symbols ------------------------------------------------------------------------

TEST(GlobalSymbol, ReferenceBeforeBindThenBindAndUnbind) {
    std::vector<heard> log;
    listener *client = make_listener(130, &log);
    EXPECT_EQ(globalsymbol_reference(O(client), "rt_gs", "lt_listener"), nullptr);
    EXPECT_EQ(globalsymbol_reference(O(client), "", "lt_listener"), nullptr);

    listener *a = make_listener(131), *b = make_listener(132);
    EXPECT_EQ(globalsymbol_bind(O(a), "rt_gs"), 0);
    ASSERT_EQ(messages(log), std::vector<std::string>{"globalsymbol_binding"});
    EXPECT_EQ(log[0].data, O(a));
    EXPECT_EQ(globalsymbol_bind(O(b), "rt_gs"), 0);  // replaces
    EXPECT_EQ(log.back().data, O(b));
    EXPECT_EQ(globalsymbol_bind(O(a), ""), -1);

    // Another class binds its own binding of the name.
    listener *other = make_listener(133, nullptr, kind::other);
    EXPECT_EQ(globalsymbol_bind(O(other), "rt_gs"), 0);
    EXPECT_EQ(log.size(), 2u);

    int data = 0;
    globalsymbol_notify(O(b), "rt_gs", S("relayed"), &data);
    EXPECT_EQ(log.back().message, "relayed");
    EXPECT_EQ(log.back().data, &data);

    globalsymbol_unbind(O(b), "rt_gs");
    EXPECT_EQ(log.back().message, "globalsymbol_unbinding");
    EXPECT_EQ(log.back().data, O(b));
    // The reference keeps the binding: a later bind reaches the client again.
    EXPECT_EQ(globalsymbol_bind(O(a), "rt_gs"), 0);
    EXPECT_EQ(log.back().message, "globalsymbol_binding");
    std::vector<heard> second_log;
    listener *second = make_listener(134, &second_log);
    EXPECT_EQ(globalsymbol_reference(O(second), "rt_gs", "lt_listener"), a);

    // Unbound and no references left: the binding goes, its clients hear "free".
    globalsymbol_unbind(O(a), "rt_gs");
    log.clear();
    globalsymbol_dereference(O(client), "rt_gs", "lt_listener");  // another reference remains
    EXPECT_TRUE(log.empty());
    globalsymbol_dereference(O(second), "rt_gs", "lt_listener");
    EXPECT_TRUE(log.empty());  // the client was detached by its dereference
    EXPECT_EQ(messages(second_log), (std::vector<std::string>{"globalsymbol_unbinding", "willfree", "free"}));
    EXPECT_EQ(globalsymbol_reference(O(client), "rt_gs", "lt_listener"), nullptr);  // a fresh, unbound binding
    globalsymbol_dereference(O(client), "rt_gs", "lt_listener");
    EXPECT_EQ(messages(log), (std::vector<std::string>{"willfree", "free"}));

    globalsymbol_unbind(O(other), "rt_gs");
    for (listener *l : {client, second, a, b, other}) freeobject(O(l));
    listeners_freed().take();
}

// --- Deletion watchers ------------------------------------------------------------------------

TEST(DeletionWatcher, RecordsTheFree) {
    object *none = objectdeletionwatcher_new(nullptr, 0, nullptr);
    EXPECT_EQ(objectdeletionwatcher_wasobjectdeleted(none), 1);
    freeobject(none);

    listener *x = make_listener(140), *y = make_listener(141);
    object *wx = objectdeletionwatcher_new(x, 0, nullptr);
    object *wy = objectdeletionwatcher_new(y, 0, nullptr);
    EXPECT_EQ(objectdeletionwatcher_wasobjectdeleted(wx), 0);
    freeobject(O(x));
    EXPECT_EQ(objectdeletionwatcher_wasobjectdeleted(wx), 1);
    EXPECT_EQ(objectdeletionwatcher_wasobjectdeleted(wy), 0);
    // A watcher freed first lets go of its object.
    freeobject(wy);
    freeobject(O(y));
    freeobject(wx);
    EXPECT_EQ(listeners_freed().take(), (std::vector<long>{140, 141}));
}

// --- Clients that change the client list while they are told ----------------------------------

// A client that writes what it hears in a journal and, on the first "ping",
// runs its reaction.
struct actor {
    object ob;
    long id;
    std::vector<std::string> *journal;
    std::function<void()> *react;
};

long actor_notify(actor *x, symbol *, symbol *msg, void *, void *) {
    x->journal->push_back("heard " + std::to_string(x->id) + " " + msg->name);
    if (x->react && msg == gensym("ping")) {
        std::function<void()> *react = x->react;
        x->react = nullptr;
        (*react)();
    }
    return 0;
}

void actor_free(actor *x) { x->journal->push_back("freed " + std::to_string(x->id)); }

actor *make_actor(long id, std::vector<std::string> *journal) {
    static qorclass *c = [] {
        qorclass *k = class_new("rt_actor", nullptr, as_method(actor_free), sizeof(actor), nullptr, 0);
        class_addmethod(k, as_method(actor_notify), "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<actor *>(object_alloc(c));
    x->id = id;
    x->journal = journal;
    return x;
}

// How often the journal says `line`, and whether it says it after `mark`.
long count_of(const std::vector<std::string> &journal, const std::string &line) {
    return static_cast<long>(std::count(journal.begin(), journal.end(), line));
}
bool said_after(const std::vector<std::string> &journal, const std::string &mark, const std::string &line) {
    auto at = std::find(journal.begin(), journal.end(), mark);
    return at != journal.end() && std::find(at, journal.end(), line) != journal.end();
}

TEST(NotifyWalk, ClientsChangingTheListWhileTold) {
    struct scene {
        symbol *ns;
        listener *server;
        std::vector<actor *> clients;  // the six first attached, then any attached by the reaction
        actor *reactor;
        std::vector<std::string> *journal;
        std::set<actor *> gone;  // freed by the reaction
    };
    struct row {
        const char *what;
        std::function<void(scene &)> react;
        bool server_freed;
        // The clients that hear the next notification, given the reactor's id.
        std::function<std::set<long>(const scene &)> next_heard;
    };
    auto all_but = [](const scene &sc, std::set<long> out) {
        std::set<long> ids;
        for (actor *c : sc.clients)
            if (!out.count(c->id)) ids.insert(c->id);
        return ids;
    };
    const row rows[] = {
        {"detaches itself",
         [](scene &sc) {
             object_detach(sc.ns, S("s"), sc.reactor);
             sc.journal->push_back("detached " + std::to_string(sc.reactor->id));
         },
         false, [&](const scene &sc) { return all_but(sc, {sc.reactor->id}); }},
        {"detaches the others",
         [](scene &sc) {
             for (actor *c : sc.clients)
                 if (c != sc.reactor) {
                     object_detach(sc.ns, S("s"), c);
                     sc.journal->push_back("detached " + std::to_string(c->id));
                 }
         },
         false, [](const scene &sc) { return std::set<long>{sc.reactor->id}; }},
        {"frees the others",
         [](scene &sc) {
             for (actor *c : sc.clients)
                 if (c != sc.reactor) {
                     sc.gone.insert(c);
                     freeobject(&c->ob);
                 }
         },
         false, [](const scene &sc) { return std::set<long>{sc.reactor->id}; }},
        {"attaches forty more (the list grows)",
         [](scene &sc) {
             for (long i = 0; i < 40; ++i) {
                 sc.clients.push_back(make_actor(100 + i, sc.journal));
                 object_attach(sc.ns, S("s"), sc.clients.back());
             }
         },
         false, [&](const scene &sc) { return all_but(sc, {}); }},
        {"frees the server",
         [](scene &sc) {
             freeobject(O(sc.server));
             sc.server = nullptr;
         },
         true, [](const scene &) { return std::set<long>{}; }},
    };
    for (const row &r : rows) {
        for (size_t position : {size_t(0), size_t(5)}) {
            SCOPED_TRACE(std::string(r.what) + ", told " + (position ? "last" : "first"));
            std::vector<std::string> journal;
            scene sc{fresh_space("walk"), make_listener(400), {}, nullptr, &journal, {}};
            ASSERT_EQ(object_register(sc.ns, S("s"), sc.server), sc.server);
            for (long id = 1; id <= 6; ++id) {
                sc.clients.push_back(make_actor(id, &journal));
                ASSERT_EQ(object_attach(sc.ns, S("s"), sc.clients.back()), sc.server);
            }
            // Clients are told in the order they attached.
            sc.reactor = sc.clients[position];
            std::function<void()> react = [&] { r.react(sc); };
            sc.reactor->react = &react;
            object_notify(sc.server, S("ping"), nullptr);

            for (long id = 1; id <= 6; ++id) {
                const std::string ping = "heard " + std::to_string(id) + " ping";
                EXPECT_LE(count_of(journal, ping), 1) << id;
                // Detached or freed, a client hears no more of the walk.
                EXPECT_FALSE(said_after(journal, "detached " + std::to_string(id), ping)) << id;
                EXPECT_FALSE(said_after(journal, "freed " + std::to_string(id), ping)) << id;
                // Let go with the server's "free", neither.
                if (r.server_freed) {
                    EXPECT_EQ(count_of(journal, "heard " + std::to_string(id) + " free"), 1) << id;
                    EXPECT_FALSE(said_after(journal, "heard " + std::to_string(id) + " free", ping)) << id;
                }
            }
            EXPECT_EQ(count_of(journal, "heard " + std::to_string(sc.reactor->id) + " ping"), 1);

            if (sc.server) {
                journal.clear();
                object_notify(sc.server, S("pong"), nullptr);
                std::set<long> heard;
                for (const std::string &line : journal) {
                    long id = 0;
                    char msg[16] = {};
                    ASSERT_EQ(std::sscanf(line.c_str(), "heard %ld %15s", &id, msg), 2) << line;
                    EXPECT_STREQ(msg, "pong");
                    EXPECT_TRUE(heard.insert(id).second) << "told twice: " << id;
                }
                EXPECT_EQ(heard, r.next_heard(sc));
                freeobject(O(sc.server));
            }
            for (actor *c : sc.clients)
                if (!sc.gone.count(c)) freeobject(&c->ob);
            listeners_freed().take();
        }
    }
}

// One thread notifies all the while as another detaches clients, attaches
// them again and attaches new ones (the list grows and is moved together
// between walks): afterwards each client attached hears a notification once.
TEST(NotifyWalk, AttachAndDetachOnAnotherThreadWhileItWalks) {
    symbol *ns = fresh_space("walkrace");
    listener *server = make_listener(500);
    ASSERT_EQ(object_register(ns, S("s"), server), server);
    std::vector<listener *> clients;
    for (long i = 0; i < 200; ++i) {
        clients.push_back(make_listener(600 + i));
        object_attach(ns, S("s"), clients.back());
    }
    std::atomic<bool> done{false};
    std::thread notifier([&] {
        while (!done) object_notify(server, S("tick"), nullptr);
    });
    std::vector<bool> attached(clients.size(), true);
    for (int round = 0; round < 30; ++round) {
        for (size_t i = static_cast<size_t>(round) % 3; i < attached.size(); i += 3) {
            if (attached[i])
                object_detach(ns, S("s"), clients[i]);
            else
                object_attach(ns, S("s"), clients[i]);
            attached[i] = !attached[i];
        }
        for (int k = 0; k < 10; ++k) {
            clients.push_back(make_listener(900 + static_cast<long>(clients.size())));
            attached.push_back(true);
            object_attach(ns, S("s"), clients.back());
        }
    }
    done = true;
    notifier.join();
    std::vector<std::vector<heard>> logs(clients.size());
    for (size_t i = 0; i < clients.size(); ++i) clients[i]->log = &logs[i];
    object_notify(server, S("hello"), nullptr);
    for (size_t i = 0; i < clients.size(); ++i)
        ASSERT_EQ(logs[i].size(), attached[i] ? 1u : 0u) << i;
    freeobject(O(server));
    for (listener *c : clients) freeobject(O(c));
    listeners_freed().take();
}

// --- Clients that take only some notices ---------------------------------------------------------

using qor::kernel::notice_list;
using takes_fn = long (*)(void *, void *, const notice_list *);

takes_fn attach_takes() { return qor::kernel::bound_function<takes_fn>("object_attach_takes"); }

TEST(AttachTakes, ADeclaredClientHearsItsNoticesAndTheOthersHearAll) {
    ASSERT_NE(attach_takes(), nullptr);
    static const notice_list pings{2, {gensym("ping"), gensym("free")}};
    static const notice_list pongs{1, {gensym("pong")}};
    std::vector<std::string> journal;
    const auto told = [&journal] {
        std::vector<std::string> out;
        out.swap(journal);
        return out;
    };
    symbol *ns = fresh_space("takes");
    listener *server = make_listener(700);
    ASSERT_EQ(object_register(ns, S("s"), server), server);
    actor *a = make_actor(1, &journal), *b = make_actor(2, &journal), *c = make_actor(3, &journal);
    ASSERT_EQ(object_attach(ns, S("s"), a), server);
    // Not attached (yet): nothing is declared.
    EXPECT_EQ(attach_takes()(b, server, &pings), -1);
    listener *stranger = make_listener(701);
    EXPECT_EQ(attach_takes()(a, stranger, &pings), -1);
    ASSERT_EQ(object_attach(ns, S("s"), b), server);
    ASSERT_EQ(attach_takes()(a, server, &pings), 0);

    struct row {
        const char *what;
        std::function<void()> change;
        std::vector<std::string> tell;
        std::vector<std::string> heard;  // in the order told, the order clients attached within each
    };
    const row rows[] = {
        {"one declared, one takes all", [] {}, {"ping", "pong"}, {"heard 1 ping", "heard 2 ping", "heard 2 pong"}},
        {"the only client is declared", [&] { object_detach(ns, S("s"), b); }, {"pong", "ping"}, {"heard 1 ping"}},
        {"two declared the same list", [&] {
             object_attach(ns, S("s"), c);
             attach_takes()(c, server, &pings);
         },
         {"pong", "ping"}, {"heard 1 ping", "heard 3 ping"}},
        {"two declared different lists", [&] { attach_takes()(c, server, &pongs); }, {"pong", "ping", "other"},
         {"heard 3 pong", "heard 1 ping"}},
        {"a declaration taken back", [&] { attach_takes()(c, server, nullptr); }, {"pong", "ping"},
         {"heard 3 pong", "heard 1 ping", "heard 3 ping"}},
        {"attached again after detaching, the declaration is gone", [&] {
             object_detach(ns, S("s"), a);
             object_attach(ns, S("s"), a);
             object_detach(ns, S("s"), c);
         },
         {"pong"}, {"heard 1 pong"}},
        {"a client joins one that declared", [&] {
             attach_takes()(a, server, &pings);
             object_attach(ns, S("s"), b);
         },
         {"pong", "ping"}, {"heard 2 pong", "heard 1 ping", "heard 2 ping"}},
    };
    for (const row &r : rows) {
        r.change();
        told();
        for (const std::string &m : r.tell) object_notify(server, gensym(m.c_str()), nullptr);
        EXPECT_EQ(told(), r.heard) << r.what;
    }
    // Going away: "free" reaches the declared client that takes it, and every
    // client is let go whether it heard it or not.
    object_detach(ns, S("s"), b);
    object_attach(ns, S("s"), c);
    attach_takes()(c, server, &pongs);
    told();
    EXPECT_EQ(object_unregister(server), 0);
    EXPECT_EQ(told(), std::vector<std::string>{"heard 1 free"});
    freeobject(O(server));
    freeobject(O(stranger));
    for (actor *x : {a, b, c}) freeobject(&x->ob);
    EXPECT_EQ(told(), (std::vector<std::string>{"freed 1", "freed 2", "freed 3"}));
    listeners_freed().take();
}

// Declarations and attachments changing on one thread while another
// notifies: a declared client never hears a notice it did not take.
TEST(AttachTakes, DeclaringWhileAnotherThreadNotifies) {
    ASSERT_NE(attach_takes(), nullptr);
    static const notice_list ticks{1, {gensym("tick")}}, ticks_and_free{2, {gensym("tick"), gensym("free")}};
    symbol *ns = fresh_space("takesrace");
    listener *server = make_listener(710);
    ASSERT_EQ(object_register(ns, S("s"), server), server);
    std::vector<std::vector<heard>> logs(6);
    std::vector<listener *> declared, open;
    for (long i = 0; i < 3; ++i) {
        declared.push_back(make_listener(720 + i, &logs[static_cast<size_t>(i)]));
        open.push_back(make_listener(730 + i, &logs[static_cast<size_t>(i) + 3]));
        object_attach(ns, S("s"), declared.back());
        attach_takes()(declared.back(), server, &ticks);
    }
    std::atomic<bool> done{false};
    std::thread notifier([&] {
        for (long n = 0; !done; ++n) object_notify(server, S(n % 2 ? "tick" : "tock"), nullptr);
    });
    // The open clients come and go, so that all the clients attached are
    // now all declared, now not, now too many to be read together.
    for (size_t round = 0; round < 300; ++round) {
        for (listener *x : declared) attach_takes()(x, server, round % 2 ? &ticks : &ticks_and_free);
        for (size_t i = 0; i < open.size(); ++i)
            if ((round + i) % 2)
                object_attach(ns, S("s"), open[i]);
            else
                object_detach(ns, S("s"), open[i]);
    }
    done = true;
    notifier.join();
    // The clients' logs are read only now that no walk can write them.
    for (size_t i = 0; i < 3; ++i)
        for (const heard &h : logs[i]) ASSERT_EQ(h.message, "tick") << i;
    // As the last round left them: the open clients of even place attached.
    for (auto &log : logs) log.clear();
    object_notify(server, S("tock"), nullptr);
    object_notify(server, S("tick"), nullptr);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(messages(logs[i]), std::vector<std::string>{"tick"}) << i;
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(messages(logs[i + 3]), i % 2 ? std::vector<std::string>{} : (std::vector<std::string>{"tock", "tick"}))
            << i;
    freeobject(O(server));
    for (listener *x : declared) freeobject(O(x));
    for (listener *x : open) freeobject(O(x));
    listeners_freed().take();
}

// A client with the small header and no extension cannot keep its servers:
// freed, it stays in their client lists, and another object may be made in
// its block. That object is told through its own notify method, never
// through the one looked up for the freed client.
struct bare {
    t_ptr_int header[2];  // the small header: method list and magic
    long id;
    std::vector<std::string> *journal;
};

long bare_notify_first(bare *x, symbol *, symbol *msg, void *, void *) {
    x->journal->push_back("first " + std::to_string(x->id) + " " + msg->name);
    return 0;
}
long bare_notify_second(bare *x, symbol *, symbol *msg, void *, void *) {
    x->journal->push_back("second " + std::to_string(x->id) + " " + msg->name);
    return 0;
}

qorclass *bare_class(const char *name, method notify) {
    qorclass *k = class_new(name, nullptr, nullptr, sizeof(bare), nullptr, 0);
    k->smallheader = 1;
    class_addmethod(k, notify, "notify", ARG_DIRECT, 0);
    class_register(S("nobox"), k);
    return k;
}

TEST(NotifyWalk, AnotherObjectInAFreedClientsBlockIsToldThroughItsOwnMethod) {
    static qorclass *first = bare_class("rt_bare_first", as_method(bare_notify_first));
    static qorclass *second = bare_class("rt_bare_second", as_method(bare_notify_second));
    std::vector<std::string> journal;
    symbol *ns = fresh_space("reused");
    listener *server = make_listener(700);
    ASSERT_EQ(object_register(ns, S("s"), server), server);
    auto *block = static_cast<bare *>(object_alloc(first));
    block->id = 1;
    block->journal = &journal;
    ASSERT_EQ(object_attach(ns, S("s"), block), server);
    object_notify(server, S("ping"), nullptr);
    ASSERT_EQ(journal, std::vector<std::string>{"first 1 ping"});
    // The client freed and another object made in its block, as the
    // allocator may do: here the block is made an object of the second
    // class in place, so that no freed memory is read (an allocator that
    // keeps freed blocks aside, as the sanitizers' does, never reuses it).
    auto *model = static_cast<bare *>(object_alloc(second));
    std::memcpy(block->header, model->header, sizeof block->header);
    block->id = 2;
    journal.clear();
    object_notify(server, S("pong"), nullptr);
    EXPECT_EQ(journal, std::vector<std::string>{"second 2 pong"});
    freeobject(O(server));
    freeobject(reinterpret_cast<object *>(block));
    freeobject(reinterpret_cast<object *>(model));
    listeners_freed().take();
}

// --- First creation from several threads --------------------------------------------------------

TEST(RegistryRace, NameSpacesAreMadeOnce) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 100; ++round) {
        symbol *ns = fresh_space("race");
        std::vector<listener *> objects(kThreads);
        race(kThreads, [&](int i) {
            char name[16];
            std::snprintf(name, sizeof name, "n%d", i);
            objects[static_cast<size_t>(i)] = make_listener(200);
            object_register(ns, gensym(name), objects[static_cast<size_t>(i)]);
        });
        for (int i = 0; i < kThreads; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "n%d", i);
            ASSERT_EQ(object_findregistered(ns, gensym(name)), objects[static_cast<size_t>(i)]) << "round " << round;
        }
        for (listener *x : objects) freeobject(O(x));
        listeners_freed().take();
    }
}

TEST(RegistryRace, SubscriptionTablesAreMadeOnce) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 100; ++round) {
        symbol *ns = fresh_space("subrace");
        std::vector<std::vector<heard>> logs(kThreads);
        std::vector<listener *> clients(kThreads);
        for (size_t i = 0; i < clients.size(); ++i) clients[i] = make_listener(300, &logs[i]);
        race(kThreads, [&](int i) { object_subscribe(ns, gensym("n"), nullptr, clients[static_cast<size_t>(i)]); });
        listener *x = make_listener(301);
        ASSERT_EQ(object_register(ns, S("n"), x), x);
        for (const auto &log : logs) ASSERT_EQ(messages(log), std::vector<std::string>{"subscribe_attach"}) << round;
        for (listener *c : clients) object_unsubscribe(ns, S("n"), nullptr, c);
        freeobject(O(x));
        for (listener *c : clients) freeobject(O(c));
        listeners_freed().take();
    }
}

}  // namespace
