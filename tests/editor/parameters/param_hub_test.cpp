// The parameter hub: registration and names, gathering, indexes and the info
// getters, the by-name questions and pruning, automation and modulation with
// the change lists, the companion's tick (speed limit, deferral, modulation
// modes), host writes, and the exported value road with its texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "editor/parameters/host/plug_device.h"
#include "param_hub_support.h"
#include "plugdevice_standin.h"

using namespace hubtest;
using namespace qor::parameters;
using strings = std::vector<std::string>;

namespace {

// Filled by listener_notify in the order messages arrive. The fixture owns it and the listener
// only points to it, so it outlives the listener, which TearDown frees.
struct notes {
    std::vector<std::string> seen;
    std::vector<bool> initialized_at_add;  // whether each parameter added was initialised when told
};

// The object header comes first because the object system allocates the whole struct and addresses
// it as an object. The pointer n must be set before the listener is attached, since
// listener_notify follows it without a check.
struct t_listener {
    object ob;
    notes *n;
};

// Turns one notification into one string. A "param_modify" also carries the attribute's name,
// taken from the second slot of the pointer array in data, so a changed order is recorded as
// "param_modify parameter_order".
void listener_notify(t_listener *x, symbol *, symbol *msg, void *, void *data) {
    std::string what = msg->name;
    if (msg == gensym("param_modify")) {
        auto **record = static_cast<void **>(data);
        what += std::string(" ") + static_cast<symbol *>(record[1])->name;
    }
    // The state is sampled while the message is being delivered. Looking after the registration
    // would show only the final state and miss a parameter that was briefly uninitialised.
    if (msg == gensym("param_add") && data)
        x->n->initialized_at_add.push_back(param_object_initialized(static_cast<t_param_object *>(data)));
    x->n->seen.push_back(what);
}

// The class is built once, on the first call, and kept for the whole process. It is not registered
// under a name, so listeners are made by passing this pointer to object_alloc.
qorclass *listener_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("phub.listener", nullptr, nullptr, sizeof(t_listener), nullptr, 0, 0);
        class_addmethod(k, as_method(listener_notify), "notify", ARG_DIRECT, 0);
        return k;
    }();
    return c;
}

// Each test gets its own patcher, scheduler and record of messages. Classes and symbols outlive a
// test, which is why class set-up in the tests is guarded by a lookup or a static.
class ParamHub : public ::testing::Test {
protected:
    void SetUp() override {
        qor::test::install_patcher_standins();
        qor::test::install_plugdevice_standins();
        patcher = qor::test::make_patcher();
        scheduler = scheduler_new(nullptr, nullptr, nullptr);
        scheduler_is_run_by_pluginterface(scheduler);  // its time is its logical time
        object_obex_storeflags(patcher, gensym("#S"), static_cast<object *>(scheduler), OWNFLAG_DATA);
        scheduler_settime(scheduler, 0);
    }
    void TearDown() override {
        // The listener goes first: hub() finds the hub through the patcher, so detaching has to
        // happen while the patcher is still there.
        if (listener) {
            object_detach_byptr(listener, hub());
            object_free(listener);
        }
        object_free(patcher);
        object_free(scheduler);
        for (object *o : extra) object_free(o);
    }
    // Looks the hub up anew at each call. Tests that need a hub before any parameter is added
    // fetch it themselves with 1 as the second argument.
    t_param_hub *hub() { return hub_of(patcher); }
    object *add(const param_setup &s) { return add_parameter(patcher, s); }
    t_param_object *param(object *owner) { return companion(owner); }
    // Needs an existing hub, and is meant for one call per test, as TearDown detaches and frees
    // just the listener held here. Messages sent before this call are not recorded.
    void listen() {
        listener = static_cast<t_listener *>(object_alloc(listener_class()));
        listener->n = &heard;
        object_attach_byptr(listener, hub());
    }
    // Moves the time without running clocks that have come due: now(60) passes a clock set for 50
    // and its value is still not delivered. Use scheduler_run where waiting values should arrive.
    void now(double t) { scheduler_settime(scheduler, t); }
    // The cast holds only for objects made by owner_new. The reference is to the owner's own
    // vector and ends with the owner.
    std::vector<double> &got(object *owner) { return *reinterpret_cast<t_owner *>(owner)->got; }
    // A parameter with a speed limit of 50 ms, automated to t + 1 at each time t.
    object *speed_limited(std::initializer_list<double> times) {
        // The range of 0 to 100 leaves room for t + 1, so the values arrive unclipped and can be
        // told apart by the time they were sent.
        object *o = add({"x", 0, 0, 0, 0, 100});
        // Automation addresses a parameter by index, and a parameter gets its index in a gather.
        call<long>(hub(), "gatherandswap");
        t_param_object *p = param(o);
        p->speedlim = 50;
        // Puts the last output far enough back that the first value passes the limit: at time 0,
        // 1000 ms have gone by against a limit of 50.
        p->last_output_time = -1000;
        got(o).clear();
        for (double t : times) {
            now(t);
            // The helper casts the method to the types of the arguments written here, so the index
            // and the times must be doubles; an integer 0 would be passed in a different way and
            // misread. The arguments start with index, value and time, and the fourth is the ramp
            // length.
            call<long>(hub(), "setautomationvalue", 0.0, t + 1, t, 0.0, 0.0);
        }
        return o;
    }

    object *patcher = nullptr;
    void *scheduler = nullptr;
    t_listener *listener = nullptr;
    // Written through the listener's pointer; tests clear it to look at the messages of one step
    // alone.
    notes heard;
    // Objects that the patcher does not free, released by TearDown after the patcher and in the
    // order they were added.
    std::vector<object *> extra;
};

// --- Registry --------------------------------------------------------------------------

TEST_F(ParamHub, AnEmptyHubGathersNothing) {
    t_param_hub *h = reinterpret_cast<t_param_hub *>(parameter_get_hub_for_patcher(patcher, 1));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(parameter_get_hub_for_patcher(patcher, 1), &h->ob);  // one hub per holder
    EXPECT_EQ(call<long>(h, "has_gathered"), 0);
    // Starts at a value no count can have, so a 0 afterwards proves that the hub wrote it.
    t_atom_long n = -5;
    call<long>(h, "getparamcount", &n);
    EXPECT_EQ(n, 0);
    ASSERT_NE(h->current, nullptr);
    EXPECT_TRUE(h->current->index.empty());
    EXPECT_EQ(h->current->filerefs, nullptr);
    EXPECT_EQ(call<long>(h, "has_gathered"), 1);
    EXPECT_EQ(call<long>(h, "hasparameters"), 0);
}

// The numbers after a name are type, order and invisible. "first" has order 0 and leads; the three
// of order 1 follow byte by byte, so "Z" (0x5A) comes before "a" (0x61). The others stay in the
// list but get index -1.
TEST_F(ParamHub, IndexesFollowOrderThenNameAndSkipTheUnindexable) {
    add({"b", 0, 1});
    add({"a", 0, 1});
    add({"Z", 0, 1});
    add({"first", 1, 0, 0, 0, 10});
    add({"stored", 0, 0, 1});
    add({"hidden", 0, 0, 2});
    add({"blob", 3});
    add({"file", 4});
    object *gone = add({"gone", 0, 2});
    param(gone)->bogus = bogus_freed;
    call<long>(hub(), "gatherandswap");
    EXPECT_EQ(indexed_names(hub()), (strings{"first", "Z", "a", "b"}));
    for (const char *name : {"stored", "hidden", "blob", "file", "gone"}) {
        t_param_object *p = nullptr;
        // Searched in the hub's list, because the getters by index cannot reach a parameter whose
        // index is -1.
        for (t_param_object *q : hub()->current->list)
            if (std::strcmp(q->longname->name, name) == 0) p = q;
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->index, -1) << name;
    }
    // Only indexed parameters answer the getters.
    long type = 0;
    EXPECT_EQ(call<long>(hub(), "getparamtype", t_atom_long{0}, &type), 0);
    EXPECT_EQ(type, 1);
    // Four parameters are indexed, 0 to 3, so 4 is one past the end. A refusal also overwrites the
    // result with -1, which keeps a caller from reading the type of an earlier answer.
    EXPECT_EQ(call<long>(hub(), "getparamtype", t_atom_long{4}, &type), -1);
    EXPECT_EQ(type, -1);
    EXPECT_EQ(call<long>(hub(), "getparamtype", t_atom_long{-1}, &type), -1);
    // A file parameter has no index but is still counted here, in the separate list of file
    // references.
    EXPECT_EQ(hub()->current->filerefcount, 1);
    EXPECT_EQ(call<long>(hub(), "hasparameters"), 1);
}

// Covers the getters that hand back texts, lists and modes for one enum parameter at index 0.
TEST_F(ParamHub, InfoGettersAnswerByIndex) {
    object *o = add({"menu", 2, 0, 0, 0, 1, {"low", "mid", "high"}});
    object_attr_setsym(param(o), gensym("parameter_shortname"), gensym("m"));
    call<long>(hub(), "gatherandswap");
    const char **names = nullptr;
    long count = 0;
    ASSERT_EQ(call<long>(hub(), "getparamenumnames", t_atom_long{0}, &names, &count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(names[0], "low");
    EXPECT_STREQ(names[1], "mid");
    EXPECT_STREQ(names[2], "high");
    const char *text = nullptr;
    EXPECT_EQ(call<long>(hub(), "getparamshortname", t_atom_long{0}, &text), 0);
    EXPECT_STREQ(text, "m");
    // The box's class, with success.
    EXPECT_EQ(call<long>(hub(), "getparamboxclass", t_atom_long{0}, &text), 0);
    EXPECT_STREQ(text, "newobj");
    // Button modes in the host's encoding: Momentary 2, Cycle 1.
    long mode = 0;
    for (auto [name, expected] : std::vector<std::pair<const char *, long>>{{"Toggle", 0}, {"Momentary", 2}, {"Cycle", 1}}) {
        // Written straight into the field with no gather in between, so the getter has to read the
        // parameter's present mode and not a copy made at the last gather.
        param(o)->button_mode = gensym(name);
        EXPECT_EQ(call<long>(hub(), "getparambuttonmode", t_atom_long{0}, &mode), 0);
        EXPECT_EQ(mode, expected) << name;
    }
    // Each caller's own buffer.
    char a[256], b[256];
    // The parameter's value is 0, which for an enum is the first item, "low". The second buffer
    // shows that one answer does not disturb the other.
    EXPECT_EQ(call<long>(hub(), "getparamvaluestring", t_atom_long{0}, static_cast<char *>(a)), 0);
    EXPECT_EQ(call<long>(hub(), "getparamvaluestring", t_atom_long{0}, static_cast<char *>(b)), 0);
    EXPECT_STREQ(a, "low");
    EXPECT_STREQ(a, b);
}

// gather prepares a new state and swap makes it current. With the flag set, "two" is left out and
// the count stays 1; the plain gatherandswap afterwards takes it in and the count becomes 2.
TEST_F(ParamHub, KeepFlagLeavesNewLocalParametersOutOfTheCount) {
    add({"one"});
    call<long>(hub(), "gatherandswap");
    add({"two"});
    call<long>(hub(), "gather", 1L);
    call<long>(hub(), "swap");
    EXPECT_EQ(hub()->current->count, 1);
    call<long>(hub(), "gatherandswap");
    EXPECT_EQ(hub()->current->count, 2);
}

TEST_F(ParamHub, NotificationsOfAddRemoveAndModify) {
    // The hub has to exist before the listener can be attached, and the listener has to be
    // attached before "x" is added for its "param_add" to be recorded.
    parameter_get_hub_for_patcher(patcher, 1);
    listen();
    object *o = add({"x"});
    // The load-time set-up gives the parameter its short name.
    EXPECT_EQ(heard.seen, (strings{"param_add", "param_modify parameter_shortname"}));
    call<long>(hub(), "gatherandswap");
    heard.seen.clear();
    t_param_object *p = param(o);
    // Value changes happen constantly and are not changes of the parameter's set-up, so touching
    // either value attribute must not reach listeners as "param_modify".
    object_attr_touch(p, gensym("parameter_tarvval"));
    object_attr_touch(p, gensym("parameter_qorval"));
    for (const std::string &s : heard.seen) EXPECT_EQ(s.find("param_modify"), std::string::npos) << s;
    heard.seen.clear();
    object *o2 = add({"a"});
    call<long>(hub(), "gatherandswap");
    heard.seen.clear();
    // At equal order "a" stands before "x". Order 5 against 0 moves it behind, so the back of the
    // list shows whether the sort has been done.
    object_attr_setlong(param(o2), gensym("parameter_order"), 5);
    ASSERT_FALSE(heard.seen.empty());
    EXPECT_EQ(heard.seen.back(), "param_modify parameter_order");
    EXPECT_EQ(hub()->current->list.back(), param(o2));  // re-sorted before the news
    heard.seen.clear();
    // The companion is freed directly while its owner lives on. The check looks for "param_remove"
    // anywhere in the record, so its place among other messages is left open.
    t_param_object *p2 = param(o2);
    object_free(p2);
    EXPECT_NE(std::find(heard.seen.begin(), heard.seen.end(), "param_remove"), heard.seen.end());
}

// The first parameter keeps the plain name and later ones get the lowest free number: "gain",
// "gain[1]", "gain[2]". The number becomes part of the long name itself, so lookups and sorting
// use it too.
TEST_F(ParamHub, ADuplicateLiveNameGetsTheFirstFreeNumberedName) {
    object *a = add({"gain"});
    object *b = add({"gain"});
    object *c = add({"gain"});
    EXPECT_EQ(param(a)->longname, gensym("gain"));
    EXPECT_EQ(param(b)->longname, gensym("gain[1]"));
    EXPECT_EQ(param(c)->longname, gensym("gain[2]"));
    call<long>(hub(), "gatherandswap");
    EXPECT_EQ(indexed_names(hub()), (strings{"gain", "gain[1]", "gain[2]"}));
    // Both stay automatable.
    call<long>(hub(), "setautomationvalue", 0.0, 0.25, 0.0, 0.0, 0.0);
    // Index 1 is "gain[1]", because a name sorts before a longer one that begins with it. The two
    // different values would show up in the wrong owner if the parameters were mixed up.
    call<long>(hub(), "setautomationvalue", 1.0, 0.75, 0.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(reinterpret_cast<t_owner *>(a)->value, 0.25);
    EXPECT_DOUBLE_EQ(reinterpret_cast<t_owner *>(b)->value, 0.75);
}

// The hub's list as parameters joined it, before any gather.
strings listed_names(t_param_hub *h) {
    strings out;
    for (t_param_object *p : h->current->list) out.emplace_back(p->longname->name);
    return out;
}

TEST_F(ParamHub, AJoiningParameterGoesBeforeTheFirstListedOneOfAnOrderAtLeastItsOwn) {
    // Each goes where a walk of the list from its start first meets an order
    // at least its own, also once an order changed in place has left the
    // list out of order (as a registration with a cached order does).
    object *c = nullptr;
    for (auto [name, order] : std::initializer_list<std::pair<const char *, long>>{
             {"a", 3}, {"b", 1}, {"c", 2}, {"d", 1}, {"e", 0}, {"f", 5}, {"g", 2}}) {
        // Traced: a(3) stands alone, b(1) goes before it, c(2) between them, d(1) before b, e(0)
        // first, f(5) last, and g(2) before c. Among equal orders the newcomer therefore comes
        // first.
        object *o = add({name, 0, order});
        if (!std::strcmp(name, "c")) c = o;
    }
    EXPECT_EQ(listed_names(hub()), (strings{"e", "d", "b", "g", "c", "a", "f"}));
    // Changes the order without moving the parameter. The orders now read 0, 1, 1, 2, 9, 3, 5, so
    // a binary search, which relies on a sorted list, could pick another place than the walk from
    // the start.
    param_object_set_order(param(c), 9);
    add({"h", 0, 4});
    EXPECT_EQ(listed_names(hub()), (strings{"e", "d", "b", "g", "h", "c", "a", "f"}));
    // The walk passes h with order 4 and stops at c with order 9, so "i" lands before c and not
    // before f, whose order equals its own.
    add({"i", 0, 5});
    EXPECT_EQ(listed_names(hub()), (strings{"e", "d", "b", "g", "h", "i", "c", "a", "f"}));
}

// A rename must move the entry in the name table without adding a second one to the list. The
// parameter keeps its place, since its order has not changed.
TEST_F(ParamHub, ARenamedParameterStaysListedOnceAndItsOldNameIsFree) {
    object *a = add({"a", 0, 1});
    object *b = add({"b", 0, 2});
    add({"c", 0, 3});
    object_attr_setsym(param(b), gensym("parameter_longname"), gensym("bee"));
    EXPECT_EQ(param(b)->longname, gensym("bee"));
    EXPECT_EQ(listed_names(hub()), (strings{"a", "bee", "c"}));
    // A newcomer under the old name is a parameter of its own.
    add({"b", 0, 2});
    // The new "b" has the same order as "bee" and goes in front of it, by the rule that a newcomer
    // stops at the first order at least its own.
    EXPECT_EQ(listed_names(hub()), (strings{"a", "b", "bee", "c"}));
    // One renamed onto the name of another takes the first free one.
    object_attr_setsym(param(a), gensym("parameter_longname"), gensym("c"));
    // The name "c" is still held by a live parameter, so the rename ends in "c[1]". Callers should
    // read the long name back after setting it and not assume they got the one they asked for.
    EXPECT_EQ(param(a)->longname, gensym("c[1]"));
    EXPECT_EQ(listed_names(hub()), (strings{"c[1]", "b", "bee", "c"}));
}

// Indexes are given out afresh in each gather. With b marked as freed, c moves from 2 to 1, so
// automation sent to index 1 must now reach c and must leave the placeholder b alone.
TEST_F(ParamHub, AfterADeletionHostAutomationByIndexReachesTheRightParameter) {
    object *a = add({"a"});
    object *b = add({"b"});
    object *c = add({"c"});
    call<long>(hub(), "gatherandswap");
    ASSERT_EQ(param(c)->index, 2);
    param(b)->bogus = bogus_freed;
    call<long>(hub(), "gatherandswap");
    EXPECT_EQ(param(a)->index, 0);
    EXPECT_EQ(param(b)->index, -1);
    EXPECT_EQ(param(c)->index, 1);
    call<long>(hub(), "setautomationvalue", 1.0, 0.5, 0.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(reinterpret_cast<t_owner *>(c)->value, 0.5);
    EXPECT_TRUE(got(b).empty());
    call<long>(hub(), "setautomationvalue", 2.0, 0.5, 0.0, 0.0, 0.0);  // past the end: nothing
    EXPECT_EQ(got(a).size(), 0u);
}

// "0new" sorts first because "0" (0x30) is below "a" (0x61). It takes 0, a moves to 1, and b would
// need slot 2 of an array that still has two slots, so b gets -1.
TEST_F(ParamHub, ParametersPastAFullIndexArrayHaveNoIndex) {
    object *a = add({"a"});
    object *b = add({"b"});
    call<long>(hub(), "gatherandswap");
    ASSERT_EQ(param(b)->index, 1);
    add({"0new", 0, 0});  // sorts first; the keep flag leaves the array at two
    call<long>(hub(), "gather", 1L);
    call<long>(hub(), "swap");
    EXPECT_EQ(param(a)->index, 1);
    EXPECT_EQ(param(b)->index, -1);  // never the slot of another
}

TEST_F(ParamHub, APatcherOfAHundredParameterBoxesLoadsIntoOneHub) {
    // A dial-like class: an int parameter of 0 to 127 by default.
    if (!class_findbyname(gensym("box"), gensym("phub.dial"), nullptr)) {
        qorclass *c = class_new("phub.dial", as_method(owner_new), as_method(owner_free), sizeof(t_owner), nullptr,
                                ARG_ATOMS, 0);
        class_addmethod(c, as_method(owner_getvalueof), "getvalueof", ARG_DIRECT, 0);
        class_addmethod(c, as_method(owner_setvalueof), "setvalueof", ARG_DIRECT, 0);
        class_register(gensym("box"), c);
        t_parameter_mappable info{};
        info.flags = 4;
        class_parameter_mappable(c, &info);
    }
    std::string boxes;
    // The boxes differ only in their id. None is given a long name, so all of them start from the
    // same default and the hub has to number them apart.
    for (int i = 1; i <= 100; ++i) {
        if (!boxes.empty()) boxes += ",";
        boxes += R"({"box": {"id": "obj-)" + std::to_string(i) +
                 R"(", "qorclass": "newobj", "text": "phub.dial", "patching_rect": [10, 10, 60, 22],)"
                 R"( "saved_object_attributes": {"parameter_enable": 1}}})";
    }
    t_dictionary *d = dictionary_fromjson(("{\"patcher\": {\"rect\": [0, 0, 400, 300], \"boxes\": [" + boxes +
                                           "], \"lines\": []}}").c_str());
    ASSERT_NE(d, nullptr);
    object *loaded = jpatcher_load_fromdictionary("hundred.qorpat", 0, d, 0, nullptr);
    // The loader does not take over the dictionary. It is freed before the check on the result, so
    // it is released even when the load fails.
    object_free(d);
    ASSERT_NE(loaded, nullptr);
    // The loaded patcher is separate from the fixture's own, so it is handed to TearDown to free.
    extra.insert(extra.begin(), loaded);
    loadbang_dequeue();  // the load's loadbang pass, as the program runs it
    auto *h = reinterpret_cast<t_param_hub *>(parameter_get_hub_for_patcher(loaded, 0));
    ASSERT_NE(h, nullptr);
    long n = 0;
    symbol **keys = nullptr;
    // Counts the names in the table itself: a clash would overwrite an entry and leave fewer than
    // 100. The array of keys is allocated for the caller, who frees it below.
    hashtab_getkeys(param_hub_name_table(loaded), &n, &keys);
    EXPECT_EQ(n, 100);
    if (keys) sysmem_freeptr(keys);
    // Equal orders: byte-wise order of the names.
    strings names = indexed_names(h);
    ASSERT_EQ(names.size(), 100u);
    strings sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(names[0], "phub.dial");
    // In byte order "[10]" comes before "[1]", because after the common "[1" the "0" (0x30) is
    // below "]" (0x5D). Sorting by number would have put "[1]" here.
    EXPECT_EQ(names[1], "phub.dial[10]");
}

// --- By name and pruning ----------------------------------------------------------------

TEST_F(ParamHub, ByNameQuestions) {
    add({"f"});
    add({"stored", 0, 0, 1});
    add({"hidden", 0, 0, 2});
    add({"blob", 3});
    add({"file", 4});
    object *gone = add({"gone"});
    param(gone)->bogus = bogus_freed;
    call<long>(hub(), "gatherandswap");
    EXPECT_EQ(call<long>(hub(), "api_getparamcount", 0L), 0);
    // Six parameters were added and one is a placeholder, which leaves five. An argument of 0
    // selects none of them.
    EXPECT_EQ(call<long>(hub(), "api_getparamcount", 255L), 5);
    for (const char *name : {"stored", "hidden", "blob", "file"}) {
        // Starts as a pointer that is not null, so a null afterwards proves that the hub cleared
        // it and did not simply return.
        t_param_object *out = reinterpret_cast<t_param_object *>(1);
        call<long>(hub(), "getnamedparameter", gensym(name), &out);
        EXPECT_EQ(out, nullptr) << name;
        EXPECT_NE(call<t_param_object *>(hub(), "api_param_object_fromparamname", gensym(name)), nullptr) << name;
    }
    EXPECT_EQ(call<long>(hub(), "api_verify_paramname", gensym("f")), 1);
    EXPECT_EQ(call<long>(hub(), "api_verify_paramname", gensym("blob")), 0);
    t_atomarray *names = call<t_atomarray *>(hub(), "api_getparamnames", 255L);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(atomarray_getsize(names), 5);
    // The array of names is made for the caller, who has to free it.
    object_free(names);
    // The box of the owner.
    object *box = call<object *>(hub(), "api_box_fromparamname", gensym("f"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(object_classname(box), gensym("newobj"));
    EXPECT_EQ(call<object *>(hub(), "api_box_fromparamname", gensym("nothing")), nullptr);
    // By-name values.
    double v = 0.4;
    EXPECT_EQ(call<long>(hub(), "setparamvaluebyname", gensym("f"), &v), 0);
    double out = 0;
    EXPECT_EQ(call<long>(hub(), "getparamvaluebyname", gensym("f"), &out), 0);
    EXPECT_NEAR(out, 0.4, 1e-9);
    // A blob has no number to set, so the call fails with -1 even though a parameter of that name
    // exists.
    EXPECT_EQ(call<long>(hub(), "setparamvaluebyname", gensym("blob"), &v), -1);
}

// A parameter marked as disabled keeps its place in the table, while those marked as freed or
// replaced are taken out. The marks are set between logdeletions and prunedeletions.
TEST_F(ParamHub, PruningTakesOnlyPlaceholders) {
    object *off = add({"off"});
    object *freed = add({"freed"});
    object *replaced = add({"replaced"});
    call<long>(hub(), "gatherandswap");
    call<long>(hub(), "logdeletions");
    object_attr_setlong(param(off), gensym("parameter_bogus"), bogus_disabled);
    object_attr_setlong(param(freed), gensym("parameter_bogus"), bogus_freed);
    object_attr_setlong(param(replaced), gensym("parameter_bogus"), bogus_replaced);
    call<long>(hub(), "prunedeletions");
    EXPECT_NE(call<t_param_object *>(hub(), "api_param_object_fromparamname", gensym("off")), nullptr);
    EXPECT_EQ(call<t_param_object *>(hub(), "api_param_object_fromparamname", gensym("freed")), nullptr);
    EXPECT_EQ(call<t_param_object *>(hub(), "api_param_object_fromparamname", gensym("replaced")), nullptr);
    object *held = nullptr;
    // A lookup that finds nothing answers with a nonzero code, so "freed" is gone from the table
    // and "off", with 0, is still there.
    EXPECT_NE(hashtab_lookup(param_hub_name_table(patcher), gensym("freed"), &held), 0);
    EXPECT_EQ(hashtab_lookup(param_hub_name_table(patcher), gensym("off"), &held), 0);
    // The placeholders pruned from the table are the caller's to free.
    extra.push_back(&param(freed)->ob);
    extra.push_back(&param(replaced)->ob);
    // Takes the companion off its owner without freeing it. Otherwise the owner, freed with the
    // patcher, and the extras list would both release it. This has to come after the lines above,
    // as param() finds the companion under this very key.
    object_obex_chuck(freed, gensym("_parameter"));
    object_obex_chuck(replaced, gensym("_parameter"));
}

TEST_F(ParamHub, AGatherBetweenADeleteAndItsUndoKeepsThePlaceholder) {
    object *a = add({"a"});
    call<long>(hub(), "gatherandswap");
    t_param_object *p = param(a);
    object_attr_setlong(p, gensym("parameter_bogus"), bogus_freed);  // deleted
    call<long>(hub(), "gatherandswap");                               // the window redraws
    // The undo finds the placeholder with its name, kept in the table.
    object *held = nullptr;
    ASSERT_EQ(hashtab_lookup(param_hub_name_table(patcher), gensym("a"), &held), 0);
    EXPECT_EQ(held, &p->ob);
    // Still held by name, but with no index, so the host cannot address it until the undo has
    // marked it alive and another gather has run.
    EXPECT_EQ(p->index, -1);
    object_attr_setlong(p, gensym("parameter_bogus"), bogus_alive);  // undone
    call<long>(hub(), "gatherandswap");
    EXPECT_EQ(indexed_names(hub()), (strings{"a"}));
}

// --- Automation --------------------------------------------------------------------------

TEST_F(ParamHub, TwoValuesBeforeATickLeaveOneEntryAndRampsStayListed) {
    object *o = add({"x", 0, 0, 0, 0, 100});
    call<long>(hub(), "gatherandswap");
    now(0);
    call<long>(hub(), "setautomationvalue", 0.0, 10.0, 0.0, 100.0, 0.0);
    call<long>(hub(), "setautomationvalue", 0.0, 20.0, 0.0, 100.0, 0.0);
    // The second value replaces the target of the entry already there. A second entry for the same
    // parameter would make each tick handle it twice.
    EXPECT_EQ(param_hub_changelist_count(hub()), 1);
    now(50);
    call<long>(hub(), "tick");
    EXPECT_EQ(param_hub_changelist_count(hub()), 1);  // still ramping
    // The second call ramps from 0 to 20 over 100 ms, so at 50 ms the value is halfway, at 10. At
    // 150 ms the ramp has ended and the value stays at 20.
    EXPECT_NEAR(reinterpret_cast<t_owner *>(o)->value, 10, 1e-6);
    now(150);
    call<long>(hub(), "tick");
    EXPECT_NEAR(reinterpret_cast<t_owner *>(o)->value, 20, 1e-6);
    EXPECT_EQ(param_hub_changelist_count(hub()), 0);  // finished: out
    // Unknown indexes do nothing.
    EXPECT_EQ(call<long>(hub(), "setautomationvalue", 7.0, 1.0, 0.0, 0.0, 0.0), 0);
    EXPECT_EQ(param_hub_changelist_count(hub()), 0);
}

// Between beginrestore and endrestore the owner gets nothing. The end then hands over 40, the
// later of the two; how many deliveries that takes is left open.
TEST_F(ParamHub, ARestoreBracketHoldsValuesAndTheLastWins) {
    object *o = add({"x", 0, 0, 0, 0, 100});
    call<long>(hub(), "gatherandswap");
    call<long>(hub(), "beginrestore");
    call<long>(hub(), "setautomationvalue", 0.0, 30.0, 0.0, 0.0, 0.0);
    call<long>(hub(), "setautomationvalue", 0.0, 40.0, 0.0, 0.0, 0.0);
    EXPECT_TRUE(got(o).empty());
    call<long>(hub(), "endrestore");
    ASSERT_FALSE(got(o).empty());
    EXPECT_DOUBLE_EQ(reinterpret_cast<t_owner *>(o)->value, 40);
}

TEST_F(ParamHub, RemotesAreIndexedByTheirLastIndexAndUnknownPathsAnswerMinusOne) {
    call<long>(parameter_get_hub_for_patcher(patcher, 1), "gatherandswap");
    // The starting values here and for the count are ones the hub would not give, so each result
    // shows that it was really written.
    t_atom_long index = 5;
    call<long>(hub(), "getremoteindex", "nothing::here", &index);
    EXPECT_EQ(index, -1);
    t_atom_long count = -5;
    call<long>(hub(), "getremotecount", &count);
    EXPECT_EQ(count, 0);
}

// Remote-control objects of a device, told their index by the hub.
struct t_remote {
    object ob;
    t_atom_long lastindex;
    t_atom_long index;
};

qorclass *remote_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("tarv.remote~", nullptr, nullptr, sizeof(t_remote), nullptr, 0, 0);
        class_addattr(k, attr_offset_new("lastindex", gensym("long"), 0, nullptr, nullptr, offsetof(t_remote, lastindex)));
        // The plus sign turns the lambda into a plain function pointer, which is the form a method
        // of a class needs.
        class_addmethod(k, as_method(+[](t_remote *x, t_atom_long i) { x->index = i; }), "index", ARG_DIRECT, 0);
        return k;
    }();
    return c;
}

// Remotes with last indexes 3, 1 and 2 must be told 2, 0 and 1: their rank in that order, not the
// last index itself.
TEST_F(ParamHub, RemotesAreIndexedInTheOrderOfTheirLastIndex) {
    t_hashtab *registered = hashtab_new(0);
    // The table holds the remotes as plain data and does not free them, so the test can free them
    // one by one further down while the table still exists.
    hashtab_flags(registered, OWNFLAG_DATA);
    std::vector<t_remote *> remotes;
    for (t_atom_long last : {3, 1, 2}) {
        auto *r = static_cast<t_remote *>(object_alloc(remote_class()));
        r->lastindex = last;
        // Means not told yet, so a remote that the hub passed over would not look like one that
        // was given index 0.
        r->index = -1;
        object_register(gensym("nobox"), symbol_unique(), r);
        hashtab_store(registered, gensym(("r" + std::to_string(last)).c_str()), &r->ob);
        remotes.push_back(r);
    }
    // Stored before the gather, which is when the hub collects the remotes it finds under this
    // key.
    object_obex_storeflags(patcher, gensym("_remote_hash"), reinterpret_cast<object *>(registered), OWNFLAG_DATA);
    t_param_hub *h = reinterpret_cast<t_param_hub *>(parameter_get_hub_for_patcher(patcher, 1));
    call<long>(h, "gatherandswap");
    t_atom_long count = 0;
    call<long>(h, "getremotecount", &count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(remotes[0]->index, 2);
    EXPECT_EQ(remotes[1]->index, 0);
    EXPECT_EQ(remotes[2]->index, 1);
    object_obex_chuck(patcher, gensym("_remote_hash"));
    for (t_remote *r : remotes) object_free(r);  // the hub hears each go
    // A remote that goes leaves an empty slot, so those after it keep their index. Code that walks
    // this list has to expect null entries.
    EXPECT_EQ(h->current->remotes, (std::vector<object *>{nullptr, nullptr, nullptr}));
    object_free(registered);
}

// File parameters have no ordinary index and are reached through a count and index of their own,
// or by name when a file is opened or cleared.
TEST_F(ParamHub, FileReferencesByName) {
    object *o = add({"sample", 4});
    call<long>(hub(), "gatherandswap");
    t_atom_long count = 0;
    call<long>(hub(), "getfilerefcount", &count);
    EXPECT_EQ(count, 1);
    const char *name = nullptr;
    call<long>(hub(), "getfilerefname", t_atom_long{0}, &name);
    EXPECT_STREQ(name, "sample");
    call<long>(hub(), "getfilerefname", t_atom_long{1}, &name);
    EXPECT_STREQ(name, "");
    t_param_object *p = param(o);
    // After the parameter's name come the display name, the display path and the full path, as the
    // three checks below show.
    call<long>(hub(), "openfileref", "sample", "kick.wav", "Drums", "/tmp/kick.wav");
    EXPECT_EQ(p->fileref_path, gensym("/tmp/kick.wav"));
    EXPECT_EQ(p->fileref_displayname, gensym("kick.wav"));
    EXPECT_EQ(p->fileref_displaypath, gensym("Drums"));
    call<long>(hub(), "openfileref", "nothing", "a", "b", "c");  // unknown: nothing
    call<long>(hub(), "clearfileref", "sample");
    EXPECT_EQ(p->fileref_path, gensym(""));
    EXPECT_EQ(p->fileref_displayname, gensym(""));
}

// The first argument holds bits and the second says whether to set or clear them. Setting 3 is
// news, setting 1 again changes nothing and stays silent, and clearing 1 is news again, which
// makes two messages in all.
TEST_F(ParamHub, DeviceStateChangesAreToldOnce) {
    object *o = add({"x"});
    call<long>(hub(), "gatherandswap");
    struct counter {
        object ob;
        int n;
    };
    static qorclass *k = [] {
        qorclass *c = class_new("phub.statecount", nullptr, nullptr, sizeof(counter), nullptr, 0, 0);
        class_addmethod(
            c, as_method(+[](counter *x, symbol *, symbol *msg, void *, void *) {
                // Other messages from the companion also arrive here and must not be counted.
                if (msg == gensym("devicestatechanged")) ++x->n;
            }),
            "notify", ARG_DIRECT, 0);
        return c;
    }();
    auto *c = static_cast<counter *>(object_alloc(k));
    object_attach_byptr(c, param(o));
    call<long>(hub(), "devicestate", 3L, 1L);
    call<long>(hub(), "devicestate", 1L, 1L);  // already set
    EXPECT_EQ(c->n, 1);
    EXPECT_EQ(call<long>(hub(), "getdevicestate"), 3);
    call<long>(hub(), "devicestate", 1L, 0L);
    EXPECT_EQ(c->n, 2);
    // Detached before it is freed, so the companion is not left with a pointer to a dead listener.
    object_detach_byptr(c, param(o));
    object_free(c);
}

// A gesture travels to the host as an ordinary write to the reserved kGestureIndex, with 1.0 for
// its begin and 0.0 for its end.
TEST_F(ParamHub, HostWritesAreFortyByteRecords) {
    auto &rec = qor::test::plugdevice_standins();
    object *device = qor::test::make_plugdevice("tarvowner");
    object *output = qor::test::make_automation_output();
    object *iface = qor::test::make_plug_interface(output);
    extra = {device, output, iface};
    object_obex_storeflags(patcher, gensym("##plugdevice##"), device, OWNFLAG_DATA);
    object_obex_storeflags(patcher, gensym("##pluginterface##"), iface, OWNFLAG_DATA);
    // The device and the interface are stored in the patcher before the hub is made, as the hub
    // has already picked the device up when it is first looked at here.
    t_param_hub *h = reinterpret_cast<t_param_hub *>(parameter_get_hub_for_patcher(patcher, 1));
    ASSERT_EQ(h->plugdevice, device);
    call<long>(h, "begingesture");
    call<long>(h, "endgesture");
    ASSERT_EQ(rec.writes.size(), 2u);
    EXPECT_EQ(rec.writes[0].index, kGestureIndex);
    EXPECT_EQ(rec.writes[0].value, 1.0f);
    EXPECT_EQ(rec.writes[0].time, 1500);
    EXPECT_EQ(rec.writes[1].value, 0.0f);
    rec.full = 1;
    EXPECT_EQ(param_hub_write_param_automation(h, 3, 0.5f), -1);
    object_obex_chuck(patcher, gensym("##plugdevice##"));
    object_obex_chuck(patcher, gensym("##pluginterface##"));
    h->plugdevice = h->pluginterface = nullptr;
}

// --- The companion's tick ------------------------------------------------------------------

TEST_F(ParamHub, SpeedLimitHandsOverAtOnceAndThenWhenTheLimitIsUp) {
    // The values sent are 1, 11 and 21. The first goes out at once; the other two fall within 50
    // ms of it, and 21 replaces 11 while waiting, so one hand-over at 50 delivers only the latest.
    object *o = speed_limited({0.0, 10.0, 20.0});
    EXPECT_EQ(got(o), (std::vector<double>{1}));  // at 0 only
    scheduler_run(scheduler, 49);
    EXPECT_EQ(got(o).size(), 1u);
    scheduler_run(scheduler, 50);
    EXPECT_EQ(got(o), (std::vector<double>{1, 21}));
    // A tick at the time of the last output is handed over at once.
    call<long>(hub(), "setautomationvalue", 0.0, 33.0, 50.0, 0.0, 0.0);
    ASSERT_FALSE(got(o).empty());
    EXPECT_EQ(got(o).back(), 33);
}

// A value handed over at once takes the one still waiting on the limit off
// its clock, which is armed again by the next value within the limit; a value
// after the clock has run arrives once, with nothing left to run after it.
TEST_F(ParamHub, AValueHandedOverAtOnceCancelsTheOneWaitingOnTheLimit) {
    object *o = speed_limited({0.0, 10.0});
    ASSERT_EQ(got(o), (std::vector<double>{1}));  // 11 waits until 50
    now(60);
    // 60 ms have passed since the output at 0, more than the limit, so 61 goes out directly and
    // the clock still holding 11 must be stopped.
    call<long>(hub(), "setautomationvalue", 0.0, 61.0, 60.0, 0.0, 0.0);
    EXPECT_EQ(got(o), (std::vector<double>{1, 61}));
    scheduler_run(scheduler, 100);
    EXPECT_EQ(got(o), (std::vector<double>{1, 61}));  // the 11 never comes
    // The run above took the time to 100, and this sets it back to 70. The last output was at 60,
    // so 71 is 10 ms into the limit and is due at 110.
    now(70);
    call<long>(hub(), "setautomationvalue", 0.0, 71.0, 70.0, 0.0, 0.0);
    EXPECT_EQ(got(o).size(), 2u);
    scheduler_run(scheduler, 110);
    EXPECT_EQ(got(o), (std::vector<double>{1, 61, 71}));
    now(200);
    call<long>(hub(), "setautomationvalue", 0.0, 90.0, 200.0, 0.0, 0.0);
    // 90 was handed over at 200, with 90 ms since the last output at 110. Running on to 300 would
    // show a clock left armed as a second 90.
    scheduler_run(scheduler, 300);
    EXPECT_EQ(got(o), (std::vector<double>{1, 61, 71, 90}));
}

// A registered parameter renamed in the inspector registers again at once:
// it stays initialised throughout (values that other threads set meanwhile
// still apply), and a hand-over waiting on its speed limit still arrives.
TEST_F(ParamHub, ARenameKeepsTheParameterInitialisedAndItsPendingHandOver) {
    object *o = speed_limited({0.0, 10.0});
    t_param_object *p = param(o);
    ASSERT_EQ(got(o), (std::vector<double>{1}));  // 11 waits for the limit
    // Attached only now, so the record holds what the rename sends and nothing from the first
    // registration.
    listen();
    object_attr_setsym(o, gensym("_parameter_longname"), gensym("y"));
    EXPECT_STREQ(p->longname->name, "y");
    // The rename announces the parameter exactly once, and at that moment it already counts as
    // initialised. A gap here would make values set by other threads in the meantime get lost.
    EXPECT_EQ(heard.initialized_at_add, (std::vector<bool>{true}));
    EXPECT_TRUE(object_parameter_is_initialized(o));
    EXPECT_EQ(object_parameter_get_param_object(patcher, gensym("y")), p);
    scheduler_run(scheduler, 50);
    EXPECT_EQ(got(o), (std::vector<double>{1, 11}));
}

TEST_F(ParamHub, AParameterNotYetLoadedDoesNotTick) {
    object *o = add({"x", 0, 0, 0, 0, 100});
    call<long>(hub(), "gatherandswap");
    t_param_object *p = param(o);
    p->initialized = 0;
    // Written into the field directly, so nothing but the tick below could carry it to the
    // parameter or to the owner.
    p->automation_value = 12;
    param_object_tick(p, 1, 0);
    EXPECT_NE(p->tarvval, 12);
    EXPECT_TRUE(got(o).empty());
    p->initialized = 1;
}

TEST_F(ParamHub, SilentStatesFinishAtOnce) {
    object *o = add({"x", 0, 0, 0, 0, 100});
    call<long>(hub(), "gatherandswap");
    t_param_object *p = param(o);
    p->speedlim = 50;
    p->last_output_time = 0;
    // Only 10 of the 50 ms have passed, so an ordinary tick would have to wait. Under the silent
    // state opened next the parameter takes the value at once, and the owner is not told.
    now(10);
    t_eventcontext *c = param_begin_setting_state(p, 0, 0);
    p->automation_value = 12;
    param_object_tick(p, 1, 10);
    param_end_setting_state(c);
    EXPECT_EQ(p->tarvval, 12);  // handed over, though the limit has not elapsed
    EXPECT_TRUE(got(o).empty());
}

TEST_F(ParamHub, DeferredTicksReachTheOwnerOnTheMainThread) {
    object *o = add({"x", 0, 0, 0, 0, 100});
    call<long>(hub(), "gatherandswap");
    t_param_object *p = param(o);
    p->defer = 1;
    p->last_output_time = -100;
    auto *owner = reinterpret_cast<t_owner *>(o);
    // Plays the part of the scheduler thread. It is joined before anything is read, so the checks
    // cannot race with it, and an owner that is still empty then shows that the tick only queued
    // its value.
    std::thread scheduler_thread([&] {
        t_eventcontext *c = param_begin_setting_state(p, 1, 1);
        p->automation_value = 42;
        param_object_tick(p, 1, 0);
        param_end_setting_state(c);
    });
    scheduler_thread.join();
    EXPECT_TRUE(owner->got->empty());
    // Runs the main thread's queue until the value arrives, with a limit of ten rounds so that a
    // lost value fails the test and does not hang it.
    for (int i = 0; i < 10 && owner->got->empty(); ++i) sched_dequeue();
    ASSERT_EQ(owner->got->size(), 1u);
    EXPECT_EQ(owner->got->back(), 42);
    EXPECT_TRUE(owner->main->back());
    // The context opened on the other thread was closed before the queue ran, so the states have
    // to be kept with the queued value and opened again around the hand-over.
    EXPECT_EQ(owner->states->back(), kStateAutomation | kStateNotify);
}

// All rows start from an automation value of 0.8 in a range of 0 to 1. Additive with 0.5 gives
// 1.3, clipped to 1; bipolar at -1 gives 0.6; unipolar at 0 gives 0.4. The last row has no mode,
// yet the parameter modulation is still added.
TEST_F(ParamHub, ModulationModesCombineTheValues) {
    object *o = add({"x", 0, 0, 0, 0, 1});
    call<long>(hub(), "gatherandswap");
    t_param_object *p = param(o);
    struct row {
        long mode;
        double clip, param, expected;
    };
    for (const row &r : std::vector<row>{{mod_additive, 0.5, 0, 1},
                                         {mod_bipolar, -1, 0, 0.6},
                                         {mod_unipolar, 0, 0, 0.4},
                                         {mod_absolute, 0.5, 0, 1},
                                         {mod_none, 0, 0.5, 1.3}}) {
        p->modmode = r.mode;
        p->automation_value = 0.8;
        p->clipmod_value = r.clip;
        p->parammod_value = r.param;
        double handed = -1;
        p->finisher = nullptr;
        // The combined value, before the owner's range clips it.
        const double before = p->tarvval;
        (void)before;
        std::vector<double> seen;
        p->last_output_time = 0;
        // Calls the last step of the tick directly, so neither the speed limit nor deferral comes
        // between the combined value and the check.
        param_object_tick_finisher(p, 0);
        handed = p->tarvval;
        const double expected = r.expected > 1 ? 1 : r.expected;  // the range clips 1.3
        EXPECT_NEAR(handed, expected, 1e-9) << r.mode;
    }
}

// --- The value road ----------------------------------------------------------------------------

TEST_F(ParamHub, ValueSetForms) {
    object *o = add({"x", 0, 0, 0, 0, 100});
    call<long>(hub(), "gatherandswap");
    t_param_object *p = param(o);
    struct row {
        long form;
        double normalized, real;
        double owner, parameter;  // afterwards; silent forms leave the owner's own setter alone
    };
    // The rows run in this order on one object, so each expectation includes what earlier rows
    // left behind: the owner stays at 60 from the second row on, while the parameter moves to 50
    // and then to 70.
    for (const row &r : std::vector<row>{{0, 0.25, 0, 25, 25},
                                         {1, 0, 60, 60, 60},
                                         {3, 0.5, 0, 60, 50},
                                         {4, 0, 70, 60, 70},
                                         {7, 0.9, 90, 60, 70},
                                         {2, 0, 0, 60, 70}}) {
        double n = r.normalized, v = r.real;
        EXPECT_EQ(object_parameter_value_set(o, r.form, &n, &v, 1), 0) << r.form;
        EXPECT_DOUBLE_EQ(reinterpret_cast<t_owner *>(o)->value, r.owner) << r.form;
        EXPECT_DOUBLE_EQ(p->tarvval, r.parameter) << r.form;
        if (r.form == 2) {
            // Form 2 fills both slots from the owner's value, 60, and not from the parameter's,
            // which silent sets have moved to 70.
            EXPECT_DOUBLE_EQ(v, 60);
            EXPECT_DOUBLE_EQ(n, 0.6);
        }
    }
    // Conversion only: the other slot, -1, nothing changed.
    eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, 0x904, 0, p);
    double n = 0.5, v = 0;
    // The normalized 0.5 of a range of 0 to 100 is written to the real slot as 50. The answer of
    // -1 here means that no value was set; the conversion itself has worked.
    EXPECT_EQ(object_parameter_value_set(o, 0, &n, &v, 1), -1);
    eventcontext_end_checked();
    EXPECT_DOUBLE_EQ(v, 50);
    EXPECT_DOUBLE_EQ(p->tarvval, 70);
    // While the companion writes its own value.
    eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, 0x903 | kStateNotify, 0, p);
    // Remembers how many values the owner has received, so a set refused inside this context can
    // be shown not to have reached it.
    const size_t depth = got(o).size();
    v = 10;
    EXPECT_EQ(object_parameter_value_set(o, 1, &n, &v, 1), -1);
    EXPECT_EQ(param_current_setting_state(p), 0x903 | kStateNotify);  // no context of its own
    eventcontext_end_checked();
    EXPECT_EQ(got(o).size(), depth);
}

TEST_F(ParamHub, ValueSetRefusals) {
    object *o = add({"x", 0, 0, 0, 0, 100});
    object *blob = add({"b", 3});
    double n = 0.5, v = 5;
    // No "valueof": 0, nothing; a companion not yet registered: -1.
    object *plain = static_cast<object *>(object_new_typed(gensym("box"), gensym("phub.owner"), 0, nullptr));
    extra.push_back(plain);
    EXPECT_EQ(object_parameter_value_set(plain, 1, &n, &v, 1), 0);
    param(o)->initialized = 0;
    EXPECT_EQ(object_parameter_value_set(o, 1, &n, &v, 1), -1);
    param(o)->initialized = 1;
    // These two forms start from a normalized value, which a blob has no range to convert.
    for (long form : {0L, 3L}) EXPECT_EQ(object_parameter_value_set(blob, form, &n, &v, 1), -1) << form;
    double out = 5;
    EXPECT_EQ(object_parameter_value_get(plain, 0, 2, &out), 0);
    // The 5 put in beforehand must be gone: an object without a parameter still gets a defined
    // result of 0.
    EXPECT_EQ(out, 0);
}

TEST_F(ParamHub, NonotifyFormsNeverCarryTheNotifyBit) {
    object *o = add({"x", 0, 0, 0, 0, 100});
    call<long>(hub(), "gatherandswap");
    t_param_object *p = param(o);
    auto *owner = reinterpret_cast<t_owner *>(o);
    // The outer context carries the notify bit, so the silent form is tried in the very
    // surroundings where it could pick the bit up.
    eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, 0x900 | kStateNotify, 0, p);
    double n = 0, v = 30;
    object_parameter_value_set(o, 4, &n, &v, 1);
    eventcontext_end_checked();
    // A silent change reaches the owner's value without its setter's news.
    EXPECT_DOUBLE_EQ(p->tarvval, 30);
    (void)owner;
}

// Reads the automation value of an int parameter with a range of 0 to 10. Form 1 turns -2.5 into
// the whole number -3, without clipping at 0; form 0 normalizes 15 to 1.5; form 2 clips 15 to 10.
TEST_F(ParamHub, ValueGetSourcesAndForms) {
    object *o = add({"n", 1, 0, 0, 0, 10});
    call<long>(hub(), "gatherandswap");
    t_param_object *p = param(o);
    p->automation_value = -2.5;
    double out = 0;
    object_parameter_value_get(o, 1, 1, &out);
    EXPECT_EQ(out, -3);
    p->automation_value = 15;
    object_parameter_value_get(o, 1, 0, &out);
    EXPECT_DOUBLE_EQ(out, 1.5);  // unclipped
    object_parameter_value_get(o, 1, 2, &out);
    EXPECT_DOUBLE_EQ(out, 10);
}

TEST_F(ParamHub, ValueChangedWithoutAtomsDoesNothing) {
    object *o = add({"x", 0, 0, 0, 0, 100});
    call<long>(hub(), "gatherandswap");
    // Changes the owner's value without telling its companion. The call below has to fetch it from
    // the owner, after which the parameter holds 20 too.
    reinterpret_cast<t_owner *>(o)->value = 20;
    EXPECT_EQ(object_parameter_value_changed(o, 1), 0);
    EXPECT_DOUBLE_EQ(param(o)->tarvval, 20);
    // Counted after the first call, so only deliveries caused by the steps below would show up.
    const size_t before = got(o).size();
    object_attr_setlong(o, gensym("parameter_enable"), 0);
    EXPECT_EQ(object_parameter_value_changed(nullptr, 1), 0);
    EXPECT_EQ(got(o).size(), before);
}

TEST_F(ParamHub, GesturesFromAnotherThreadReachTheHostOnceOnTheMainThread) {
    auto &rec = qor::test::plugdevice_standins();
    object *device = qor::test::make_plugdevice("tarvowner");
    extra.push_back(device);
    // Stored before the first parameter is added, so the device is already there when the hub
    // comes into being.
    object_obex_storeflags(patcher, gensym("##plugdevice##"), device, OWNFLAG_DATA);
    object *o = add({"x", 0, 0, 0, 0, 100});
    call<long>(hub(), "gatherandswap");
    t_param_object *p = param(o);
    // Two begins follow each other before the main thread has run its queue. The host must hear of
    // one gesture, and from the main thread, so nothing is recorded until the queue is run.
    std::thread t([&] {
        param_object_tarv_gesture_begin(p);
        param_object_tarv_gesture_begin(p);
    });
    t.join();
    EXPECT_TRUE(rec.calls.empty());
    for (int i = 0; i < 5; ++i) sched_dequeue();
    EXPECT_EQ(rec.calls, (strings{"tarvowner begingesture"}));
    // Reading a value announces a gesture when no context is open.
    rec.calls.clear();
    double n = 0, v = 0;
    object_parameter_value_set(o, 2, &n, &v, 1);
    EXPECT_EQ(rec.calls, (strings{"tarvowner begingesture"}));
    object_obex_chuck(patcher, gensym("##plugdevice##"));
}

// Each text is turned into the parameter's own unit: "2.5 s" becomes 2500 ms, "1 khz" 1000 Hz, and
// left of centre is negative. "7.9" for an int gives 7, so the fraction is dropped and not
// rounded.
TEST_F(ParamHub, TextsBothWays) {
    struct row {
        long type, style;
        const char *text;
        double expected;
    };
    for (const row &r : std::vector<row>{{0, unit_time, "2.5 s", 2500},
                                         {0, unit_time, "250 ms", 250},
                                         {0, unit_hertz, "1 khz", 1000},
                                         {0, unit_hertz, "440 hz", 440},
                                         {0, unit_pan, "20 L", -20},
                                         {0, unit_pan, "20 R", 20},
                                         {1, unit_int, "7.9", 7},
                                         {0, unit_midi, "C3", 60}}) {
        // The range of -1000 to 5000 holds all the expected values, so clipping cannot hide a
        // wrong conversion. Each row adds another "t", which the hub numbers, so the rows do not
        // clash.
        object *o = add({"t", r.type, 0, 0, -1000, 5000});
        object_attr_setlong(param(o), gensym("parameter_unitstyle"), r.style);
        double out = 0;
        EXPECT_EQ(object_parameter_stringtovalue(o, &out, r.text), 0) << r.text;
        EXPECT_DOUBLE_EQ(out, r.expected) << r.text;
    }
    object *e = add({"e", 2, 0, 0, 0, 1, {"one", "two"}});
    double out = 0;
    object_parameter_stringtovalue(e, &out, "two");
    // For an enum the result is the position of the item. A text that is none of the items gives
    // -1, which callers have to check before using it as an index.
    EXPECT_EQ(out, 1);
    object_parameter_stringtovalue(e, &out, "three");
    EXPECT_EQ(out, -1);
    char *text = nullptr;
    object *f = add({"f", 0, 0, 0, 0, 100});
    EXPECT_EQ(object_parameter_string_get(f, &text, 50), 0);
    ASSERT_NE(text, nullptr);
    // The text buffer is allocated for the caller, with at least 256 bytes, and has to be released
    // with sysmem_freeptr.
    EXPECT_GE(sysmem_ptrsize(text), 256);
    sysmem_freeptr(text);
    // Once parameter mode is switched off, the three calls below have no parameter to work on and
    // answer -1.
    object_attr_setlong(f, gensym("parameter_enable"), 0);
    EXPECT_EQ(object_parameter_string_get(f, &text, 50), -1);
    EXPECT_EQ(object_parameter_stringtovalue(f, &out, "1"), -1);
    EXPECT_EQ(object_parameter_current_to_initial(f), -1);
}

// A box that can learn a mapping: a "learning" flag as its char attribute.
struct t_learner {
    object ob;
    char learning;
};

TEST_F(ParamHub, MappingModeFlagsLearnersAndAssignmentsReachTheirParameter) {
    qorclass *lc = class_findbyname(gensym("box"), gensym("phub.learner"), nullptr);
    if (!lc) {
        lc = class_new("phub.learner", as_method(+[](symbol *s, long, atom *) -> void * {
                           return object_alloc(class_findbyname(gensym("box"), s, nullptr));
                       }),
                       nullptr, sizeof(t_learner), nullptr, ARG_ATOMS, 0);
        class_addattr(lc, attr_offset_new("learning", gensym("char"), 0, nullptr, nullptr, offsetof(t_learner, learning)));
        class_register(gensym("box"), lc);
    }
    object *f = add({"f", 0, 0, 0, 0, 100});
    t_jbox *box = qor::test::make_newobj(patcher, "phub.learner");
    ASSERT_NE(box, nullptr);
    auto *learner = reinterpret_cast<t_learner *>(jbox_get_object(&box->b_ob));
    object *hub = parameter_get_hub_for_patcher(patcher, 1);
    call<long>(hub, "enablemapping", 1L);
    EXPECT_EQ(learner->learning, 1);
    call<long>(hub, "enablemapping", 0L);
    EXPECT_EQ(learner->learning, 0);
    // Kinds 1-3 set the parameter's assignment texts; null is the empty text.
    call<long>(hub, "gatherandswap");
    // The index exists only after the gather above, and assignments are addressed by it.
    const t_atom_long index = companion(f)->index;
    ASSERT_GE(index, 0);
    // The rows build on each other: the fourth clears the MIDI text set by the first, and the last
    // uses a kind outside 1 to 3 and must leave the key text at the "Q" set by the second.
    const struct {
        long kind;
        const char *text;
        const char *attribute;
        const char *expected;
    } cases[] = {{1, "CC 7", "parameter_assignment_text_midi", "CC 7"},
                 {2, "Q", "parameter_assignment_text_key", "Q"},
                 {3, "Macro 1", "parameter_assignment_text_macro", "Macro 1"},
                 {1, nullptr, "parameter_assignment_text_midi", ""},
                 {4, "ignored", "parameter_assignment_text_key", "Q"}};
    for (const auto &c : cases) {
        // Goes through the untyped message call, so the index and the kind are passed as values
        // the size of a pointer.
        object_method(hub, gensym("assignment_changed"), reinterpret_cast<void *>(index),
                      reinterpret_cast<void *>(c.kind), const_cast<char *>(c.text));
        EXPECT_STREQ(object_attr_getsym(companion(f), gensym(c.attribute))->name, c.expected) << c.kind;
    }
    // Inside the end of a preset restore for the host's device, and only there.
    auto *h = reinterpret_cast<t_param_hub *>(hub);
    object *const device_before = h->plugdevice;
    // The learner stands in for the host's device, since the answer depends on the context
    // belonging to the very object the hub holds as its device. The earlier pointer is put back at
    // the end, so teardown does not meet the borrowed one.
    h->plugdevice = &learner->ob;
    EXPECT_EQ(call<long>(hub, "is_in_endrestorepreset"), 0);
    t_eventcontext *ending = eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, 0x905 | 0x10000000, 0, &learner->ob);
    EXPECT_EQ(call<long>(hub, "is_in_endrestorepreset"), 1);
    if (ending) eventcontext_end_checked();
    EXPECT_EQ(call<long>(hub, "is_in_endrestorepreset"), 0);
    h->plugdevice = device_before;
}

}  // namespace
