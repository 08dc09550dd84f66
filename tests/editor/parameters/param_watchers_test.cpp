// Watchers of parameters by name: a listener's value and its change notices,
// and an info provider's names, descriptions and changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "param_hub_support.h"

using namespace hubtest;
using namespace qor::parameters;
using strings = std::vector<std::string>;

namespace {

// The object header has to come first, because the struct is passed around as a plain object
// pointer. The count lives outside it, in the fixture, and is reached through heard.
struct t_dependent {
    object ob;
    long *heard;
};

// Counts "modified" notices only; any other message a watcher sends leaves the count alone.
void dependent_notify(t_dependent *x, symbol *, symbol *msg, void *, void *) {
    if (msg == gensym("modified")) ++*x->heard;
}

// The class is built on the first call and shared by later tests. It has no constructor, so
// whoever allocates a dependent must fill in heard.
qorclass *dependent_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pwatch.dependent", nullptr, nullptr, sizeof(t_dependent), nullptr, 0, 0);
        class_addmethod(k, as_method(dependent_notify), "notify", ARG_DIRECT, 0);
        return k;
    }();
    return c;
}

// Copies the names into strings, so the caller can free the atoms afterwards. Each atom must hold
// a symbol.
strings names_of(long ac, atom *av) {
    strings out;
    for (long i = 0; i < ac; ++i) out.emplace_back(atom_getsym(av + i)->name);
    return out;
}

class ParamWatchers : public ::testing::Test {
protected:
    void SetUp() override {
        qor::test::install_patcher_standins();
        patcher = qor::test::make_patcher();
        dependent = static_cast<t_dependent *>(object_alloc(dependent_class()));
        // Set before any watcher is attached, since dependent_notify dereferences it without a
        // check.
        dependent->heard = &heard;
    }
    void TearDown() override {
        // Watchers go first: each is detached while the dependent still exists, then freed before
        // the dependent and the patcher it was made with.
        for (object *w : watchers) {
            object_detach_byptr(dependent, w);
            object_free(w);
        }
        object_free(dependent);
        object_free(patcher);
    }
    // A watcher that could not be made is returned as null and not recorded. The others all notify
    // the same dependent, so heard is the sum over every watcher of the test.
    object *listener(const char *name) {
        auto *w = static_cast<object *>(object_new(gensym("nobox"), gensym("paramlistener"), patcher, gensym(name)));
        if (w) {
            watchers.push_back(w);
            object_attach_byptr(dependent, w);
        }
        return w;
    }
    object *provider() {
        auto *w = static_cast<object *>(object_new(gensym("nobox"), gensym("paraminfoprovider"), patcher));
        if (w) {
            watchers.push_back(w);
            object_attach_byptr(dependent, w);
        }
        return w;
    }
    // Notices are deferred to the main thread's queue. Several passes give work queued by one pass
    // a turn in a later one.
    void run_main_thread() {
        for (int i = 0; i < 3; ++i) sched_dequeue();
    }

    object *patcher = nullptr;
    t_dependent *dependent = nullptr;
    long heard = 0;
    std::vector<object *> watchers;
};

TEST_F(ParamWatchers, ListenerReadsWritesAndAnnouncesOnce) {
    object *w = listener("gain");  // made before the hub exists
    ASSERT_NE(w, nullptr);
    long ac = 0;
    atom *av = nullptr;
    EXPECT_EQ(call<long>(w, "getvalue", &ac, &av), -1);
    object *o = add_parameter(patcher, {"gain", 0, 0, 0, 0, 10});
    call<long>(hub_of(patcher), "gatherandswap");
    atom v;
    atom_setfloat(&v, 3);
    EXPECT_EQ(call<long>(w, "setvalue", 1L, &v), 0);
    atom_setfloat(&v, 4);
    EXPECT_EQ(call<long>(w, "setvalue", 1L, &v), 0);
    // Both values are already set, but no notice arrives until the queue is served.
    EXPECT_EQ(heard, 0);
    run_main_thread();
    EXPECT_EQ(heard, 1);  // two changes, one notice
    ASSERT_EQ(call<long>(w, "getvalue", &ac, &av), 0);
    ASSERT_GE(ac, 1);
    EXPECT_DOUBLE_EQ(atom_getfloat(av), 4);
    sysmem_freeptr(av);
    atom_setfloat(&v, 5);
    // The value still reaches the parameter's owner, which is read directly below, while the
    // notice count stays at 1.
    EXPECT_EQ(call<long>(w, "setvalue_silent", 1L, &v), 0);
    run_main_thread();
    EXPECT_EQ(heard, 1);
    EXPECT_DOUBLE_EQ(reinterpret_cast<t_owner *>(o)->value, 5);
    EXPECT_NE(call<object *>(w, "getbox"), nullptr);
    // A listener can be made for a name no parameter has; its calls then fail with -1 or null.
    object *stranger = listener("nobody");
    EXPECT_EQ(call<long>(stranger, "setvalue", 1L, &v), -1);
    EXPECT_EQ(call<object *>(stranger, "getbox"), nullptr);
    EXPECT_EQ(object_new(gensym("nobox"), gensym("paramlistener"), nullptr, gensym("x")), nullptr);
}

TEST_F(ParamWatchers, ProviderListsDescribesAndReportsChanges) {
    object *w = provider();
    ASSERT_NE(w, nullptr);
    // Added as b, a, c, yet the names are expected sorted as a, b, c.
    add_parameter(patcher, {"b", 0, 0, 0, 2, 8});
    add_parameter(patcher, {"a", 2, 0, 1, 0, 1, {"x", "y", "z"}});
    object *c = add_parameter(patcher, {"c"});
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(call<long>(w, "getnames", &ac, &av), 0);
    EXPECT_EQ(names_of(ac, av), (strings{"a", "b", "c"}));
    sysmem_freeptr(av);

    t_dictionary *info = nullptr;
    object *box = nullptr;
    ASSERT_EQ(call<long>(w, "getinfo", gensym("a"), &info, &box), 0);
    ASSERT_NE(info, nullptr);
    long n = 0;
    symbol **keys = nullptr;
    // This checks the order of the keys as well as their presence. The names are copied out before
    // the key array is freed.
    dictionary_getkeys_ordered(info, &n, &keys);
    strings order;
    for (long i = 0; i < n; ++i) order.emplace_back(keys[i]->name);
    dictionary_freekeys(info, n, keys);
    EXPECT_EQ(order, (strings{"longname", "shortname", "scriptname", "type", "visibility", "enumvals", "min", "max",
                              "exponent"}));
    // Starts at -1 so that a lookup leaving it untouched cannot pass for the expected 0.
    double v = -1;
    dictionary_getfloat(info, gensym("min"), &v);
    EXPECT_DOUBLE_EQ(v, 0);
    // Three enum values, x, y and z, give the range 0 to 2, the indices of the list.
    dictionary_getfloat(info, gensym("max"), &v);
    EXPECT_DOUBLE_EQ(v, 2);
    symbol *text = nullptr;
    dictionary_getsym(info, gensym("visibility"), &text);
    EXPECT_EQ(text, gensym("storedonly"));
    EXPECT_NE(box, nullptr);
    object_free(info);
    EXPECT_EQ(call<long>(w, "getinfo", gensym("nobody"), &info, &box), -1);

    long addc = 0, remc = 0;
    atom *addv = nullptr, *remv = nullptr;
    // Changes are counted from the last getchanges call; the getnames call above has not used them
    // up.
    ASSERT_EQ(call<long>(w, "getchanges", &addc, &addv, &remc, &remv), 0);
    EXPECT_EQ(names_of(addc, addv), (strings{"a", "b", "c"}));  // the first time: everything added
    EXPECT_EQ(remc, 0);
    sysmem_freeptr(addv);

    // A deleted box leaves the names and is reported removed.
    object_attr_setlong(companion(c), gensym("parameter_bogus"), bogus_freed);
    // The deletion is imitated by marking the companion and clearing its owner, while c itself
    // stays alive.
    companion(c)->owner = nullptr;
    ASSERT_EQ(call<long>(w, "getnames", &ac, &av), 0);
    EXPECT_EQ(names_of(ac, av), (strings{"a", "b"}));
    sysmem_freeptr(av);
    ASSERT_EQ(call<long>(w, "getchanges", &addc, &addv, &remc, &remv), 0);
    EXPECT_EQ(addc, 0);
    EXPECT_EQ(names_of(remc, remv), (strings{"c"}));
    sysmem_freeptr(remv);
    // Restored because c still exists and is torn down with its companion afterwards.
    companion(c)->owner = c;
}

}  // namespace

namespace {

// --- Data clocks and qelems ------------------------------------------------------------------

struct delivery {
    void *owner;
    std::vector<unsigned char> payload;
    bool main;
};
// One list serves the whole program, so a test clears it before counting.
std::vector<delivery> &deliveries() {
    static std::vector<delivery> d;
    return d;
}
// Copies eight bytes whatever length was requested, so the filling after a short payload can be
// checked too.
long note_delivery(void *owner, unsigned char *payload) {
    deliveries().push_back({owner, std::vector<unsigned char>(payload, payload + 8), systhread_ismainthread() != 0});
    return 0;
}

TEST(ParamDataClocks, TheLastPayloadGivenReachesTheCallbackWithTheOwner) {
    deliveries().clear();
    void *scheduler = scheduler_new(nullptr, nullptr, nullptr);
    scheduler_is_run_by_pluginterface(scheduler);
    // Time starts at 0 and moves only when the test calls scheduler_run, so the delays are exact.
    scheduler_settime(scheduler, 0);
    int owner = 0;
    t_param_dataclock *clock = param_dataclock_new(&owner, note_delivery, scheduler);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(object_classname(clock), gensym("dataclock"));
    const unsigned char first[2] = {1, 0}, second[2] = {1, 1};
    param_dataclock_delay(clock, first, 2, 10);
    param_dataclock_delay(clock, second, 2, 20);  // the later request replaces the first
    // Time 15 is past the first request's 10 but short of the second's 20, so an empty list shows
    // the first was dropped.
    scheduler_run(scheduler, 15);
    EXPECT_TRUE(deliveries().empty());
    scheduler_run(scheduler, 20);
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].owner, &owner);
    // Two bytes were given; the other six arrive as zeros.
    EXPECT_EQ(deliveries()[0].payload, (std::vector<unsigned char>{1, 1, 0, 0, 0, 0, 0, 0}));
    // Unset, it does not run.
    param_dataclock_delay(clock, first, 2, 5);
    param_dataclock_unset(clock);
    // Asked for at time 20 with a delay of 5, it would have run at 25, well before 100. The count
    // stays at the one earlier delivery.
    scheduler_run(scheduler, 100);
    EXPECT_EQ(deliveries().size(), 1u);
    param_dataclock_free(clock);

    // Without a callback nothing is called.
    t_param_dataclock *silent = param_dataclock_new(&owner, nullptr, scheduler);
    param_dataclock_delay(silent, first, 2, 1);
    scheduler_run(scheduler, 200);
    EXPECT_EQ(deliveries().size(), 1u);
    param_dataclock_free(silent);
    // Freed last, after both clocks that were made on it.
    object_free(scheduler);
}


}  // namespace
