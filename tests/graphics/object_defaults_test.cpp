// The object defaults: registering class attributes, changing a default
// (objects showing the old one follow, objects with their own value keep it),
// update transactions, restoring, named defaults and the overridden
// prototype, and what the registry answers the inspector.
#include <gtest/gtest.h>

#include <cstdio>

#include <cstddef>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_defaults.h"
#include "qor/qor_dynamiccolors.h"
#include "folder_fixture.h"
#include "patcher_standins.h"
#include "test_support.h"

using namespace qor::test;

namespace {

// Function pointers of unrelated types are cast by way of void (*)(), the step GCC's
// -Wcast-function-type accepts without a warning. The real signature is lost here, so the argument
// types named at class_new or class_addmethod have to match the function passed in.
template <typename F>
method as_method(F *f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// A class with two attributes carrying "defaultname" and one that refuses
// to be registered. Its objects follow the changes they hear of, as
// patchers make their boxes follow.
struct od_object {
    // Must stay the first member: od_new, od_notify and thing::o() treat an object pointer and an
    // od_object pointer as the same address.
    object ob;
    // Four doubles, matching the count of 4 given to attr_offset_array_new in od_class. Change one
    // and the attribute reads or writes a different span than the array has.
    double shade[4];
    t_atom_long size;
    t_atom_long hidden;
    // od_new sets neither this counter nor the next, while the tests compare them with exact
    // numbers, so they depend on object_alloc handing out zeroed memory.
    long changes;       // "defaultvaluechanged" heard
    long transactions;  // "defaultupdatetransaction" heard
};

// Symbols are interned, so comparing msg with gensym() by pointer is enough. The two messages
// carry their content differently: a single change is described by the record in data, whereas for
// a transaction the object is brought up to date from sender, the defaults object that sent it.
t_qor_err od_notify(od_object *x, symbol *, symbol *msg, void *sender, void *data) {
    if (msg == gensym("defaultvaluechanged")) {
        ++x->changes;
        // As a patcher hands the change to each of its boxes.
        jpatcher_box_updatedefaultvalue(static_cast<t_defaults_record *>(data), &x->ob);
    } else if (msg == gensym("defaultupdatetransaction")) {
        ++x->transactions;
        defaults_update_transaction_object_apply(static_cast<object *>(sender), &x->ob);
    }
    return 0;
}

void *od_new() {
    // Looked up by name instead of through od_class(): if an object were made while the
    // initializer in od_class() still ran, calling it again would re-enter the initialization of a
    // static local, which is undefined behaviour. The result is cached, so the first call has to
    // come after class_register.
    static qorclass *c = class_findbyname(gensym("nobox"), gensym("od.thing"), nullptr);
    auto *x = static_cast<od_object *>(object_alloc(c));
    const double grey[4] = {0.5, 0.5, 0.5, 1.0};
    // These values and the 12 below repeat the "defaultname" texts in od_class. A new object
    // therefore shows the registered default, which is what lets it follow a change; with another
    // start value it would count as having its own.
    for (int i = 0; i < 4; ++i) x->shade[i] = grey[i];
    x->size = 12;
    return x;
}

qorclass *od_class() {
    // The lambda runs once per process and later calls return the same class. Inside it the order
    // matters: an attribute is added before anything is attached to it by name, and the class is
    // registered before its defaults are.
    static qorclass *c = [] {
        qorclass *k = class_new("od.thing", as_method(od_new), nullptr, sizeof(od_object), nullptr, 0);
        symbol *atomtype = gensym("atom");
        class_addattr(k, attr_offset_array_new("shade", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(od_object, shade)));
        // The text is parsed into atoms, so "0.5 0.5 0.5 1." gives the four numbers of the colour,
        // and "12" further down gives a single one.
        class_attr_addattr_parse(k, "shade", "defaultname", atomtype, 0, "0.5 0.5 0.5 1.");
        class_attr_addattr_parse(k, "shade", "label", gensym("symbol"), 0, "Shade");
        class_attr_addattr_parse(k, "shade", "style", gensym("symbol"), 0, "rgba");
        class_addattr(k, attr_offset_new("size", gensym("long"), 0, nullptr, nullptr, offsetof(od_object, size)));
        class_attr_addattr_parse(k, "size", "defaultname", atomtype, 0, "12");
        class_addattr(k, attr_offset_new("hidden", gensym("long"), 0, nullptr, nullptr, offsetof(od_object, hidden)));
        class_attr_addattr_parse(k, "hidden", "defaultname", atomtype, 0, "0");
        // Carries a "defaultname" like the others, but this mark outweighs it: defaults_register
        // leaves no entry, and lookups for "hidden" find nothing.
        class_attr_addattr_parse(k, "hidden", "nodefaultname", gensym("long"), 0, "1");
        class_addmethod(k, as_method(od_notify), "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        // The refused "hidden" is passed in as well, so that its absence from the registry shows a
        // refusal and not merely a call that was never made.
        for (const char *name : {"shade", "size", "hidden"}) defaults_register(k, class_attr_get(k, gensym(name)));
        return k;
    }();
    return c;
}

object *registry() { return defaults_getinstance(); }

// Starting from a count of 0 and a null pointer leaves the allocation to the getter, and the
// memory is released here even if the call failed. A failed read gives an empty vector, which then
// differs from the expected list instead of comparing stale numbers.
std::vector<double> numbers(object *x, const char *attr) {
    long ac = 0;
    atom *av = nullptr;
    std::vector<double> out;
    if (object_attr_getvalueof(x, gensym(attr), &ac, &av) == 0)
        for (long i = 0; i < ac; ++i) out.push_back(atom_getfloat(av + i));
    if (av) sysmem_freeptr(av);
    return out;
}

// Writes floats whatever the attribute's type: {14} reaches the long "size" as 14.0 and reads back
// as 14. It goes through the attribute's setter, so a write to the registry also sets off the
// notifications.
void set_numbers(object *x, const char *attr, const std::vector<double> &v) {
    std::vector<atom> av(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) atom_setfloat(&av[i], v[i]);
    object_attr_setvalueof(x, gensym(attr), static_cast<long>(av.size()), av.data());
}

// An od.thing that listens to the registry for as long as it lives. Without the attachment
// od_notify would not hear of changes. The destructor detaches before freeing, so the registry is
// not left with a client that no longer exists.
struct thing {
    object *x;
    thing() : x(static_cast<object *>(object_new(gensym("nobox"), gensym("od.thing")))) {
        object_attach_byptr(x, registry());
    }
    ~thing() {
        object_detach_byptr(x, registry());
        object_free(x);
    }
    od_object *o() const { return reinterpret_cast<od_object *>(x); }
};

class ObjectDefaults : public ::testing::Test {
protected:
    // The registry is shared by the whole process, so each test both starts from and leaves behind
    // the registered values. The class comes first, because its defaults must be in the registry
    // before they can be reset.
    void SetUp() override {
        od_class();
        defaults_defaultdefaults(registry());
    }
    void TearDown() override { defaults_defaultdefaults(registry()); }
};

TEST_F(ObjectDefaults, TheRegistryIsBoundToDefsAndHoldsTheRegisteredDefaults) {
    ASSERT_NE(registry(), nullptr);
    // The registry is bound to the symbol "defs", so it can also be reached by that name.
    EXPECT_EQ(gensym("defs")->binding, registry());
    EXPECT_EQ(defaults_getinstance(), registry()) << "one registry";
    object *attr = defaults_class_attr_get(registry(), gensym("od.thing"), gensym("shade"));
    ASSERT_NE(attr, nullptr);
    // A registry attribute is named after the class and the attribute joined by an underscore:
    // "od.thing" and "shade" give "od.thing_shade". Both ways of looking it up must return the
    // same attribute object.
    EXPECT_EQ(object_attr_get(registry(), gensym("od.thing_shade")), attr);
    EXPECT_EQ(numbers(registry(), "od.thing_shade"), (std::vector<double>{0.5, 0.5, 0.5, 1.0}));
    EXPECT_EQ(numbers(registry(), "od.thing_size"), (std::vector<double>{12}));
    EXPECT_EQ(defaults_class_attr_get(registry(), gensym("od.thing"), gensym("hidden")), nullptr);
    EXPECT_EQ(object_attr_get(registry(), gensym("od.thing_hidden")), nullptr);
    // The first std::pair fixes the element type of the list, and the braced entries after it
    // convert to that type. No category was given in od_class, so the class name stands in for it.
    for (auto [key, want] : {std::pair{"classname", "od.thing"}, {"attrname", "shade"}, {"label", "Shade"},
                             {"style", "rgba"}, {"category", "od.thing"}})
        EXPECT_EQ(object_attr_attr_getsym(registry(), gensym("od.thing_shade"), gensym(key)), gensym(want)) << key;
    // Registering again changes nothing.
    defaults_register(od_class(), class_attr_get(od_class(), gensym("size")));
    EXPECT_EQ(numbers(registry(), "od.thing_size"), (std::vector<double>{12}));
}

class ObjectDefaultsFiles : public folder_test {};

// A class's picture names its category only outside a runtime application;
// this program is one, so a picture on the search path changes nothing.
TEST_F(ObjectDefaultsFiles, ARuntimeApplicationListsAClassUnderItsNameEvenWithAPicture) {
    ASSERT_TRUE(qor_target_flags_get() & QOR_TARGET_RUNTIME);
    // The picture bears the class's name and its folder joins the search path before the default
    // is registered, so it is there to be found if registration looked for it.
    write("od.pictured.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    path_addnamed(PATHPREF_SEARCH, root_.c_str(), 0);
    // The class borrows the layout of od_object, so the offset of size lies inside its objects
    // although it has no constructor of its own.
    qorclass *k = class_new("od.pictured", nullptr, nullptr, sizeof(od_object), nullptr, 0);
    class_addattr(k, attr_offset_new("size", gensym("long"), 0, nullptr, nullptr, offsetof(od_object, size)));
    class_attr_addattr_parse(k, "size", "defaultname", gensym("atom"), 0, "3");
    class_register(gensym("nobox"), k);
    defaults_register(k, class_attr_get(k, gensym("size")));
    EXPECT_EQ(object_attr_attr_getsym(registry(), gensym("od.pictured_size"), gensym("category")),
              gensym("od.pictured"));
    // The search path outlives the test, so the folder is taken off again before later tests
    // search it.
    path_removenamed(PATHPREF_SEARCH, root_.c_str());
}

TEST_F(ObjectDefaults, AListHeldInAnObjectIsKeptAsItsAtomsAndFollowsALongerList) {
    qorclass *k = class_new("od.listy", nullptr, nullptr, sizeof(od_object), nullptr, 0);
    class_addattr(k, attr_offset_new("steps", gensym("atom"), 0, nullptr, nullptr, offsetof(od_object, size)));
    class_attr_addattr_parse(k, "steps", "defaultname", gensym("atom"), 0, "0");
    class_register(gensym("nobox"), k);
    // Registration reads the default from this prototype: the first check below finds {1, 2, 3},
    // put there by put_list, and not the "0" of the "defaultname" text.
    t_dictionary *proto = dictionary_prototypefromclass(k);
    ASSERT_NE(proto, nullptr);
    const auto put_list = [&](std::vector<long> items) {
        std::vector<atom> av(items.size());
        for (size_t i = 0; i < items.size(); ++i) atom_setlong(&av[i], items[i]);
        auto *list = atomarray_new(static_cast<long>(av.size()), av.data());
        // The previous list is removed before the new one is added, so the key stands for one list
        // at the time of each registration.
        dictionary_deleteentry(proto, gensym("steps"));
        dictionary_appendobject(proto, gensym("steps"), reinterpret_cast<object *>(list));
    };
    put_list({1, 2, 3});
    defaults_register(k, class_attr_get(k, gensym("steps")));
    EXPECT_EQ(numbers(registry(), "od.listy_steps"), (std::vector<double>{1, 2, 3}));
    // The same length again keeps the default; a longer list replaces it.
    put_list({7, 8, 9});
    defaults_register(k, class_attr_get(k, gensym("steps")));
    EXPECT_EQ(numbers(registry(), "od.listy_steps"), (std::vector<double>{1, 2, 3}));
    put_list({4, 5, 6, 7});
    defaults_register(k, class_attr_get(k, gensym("steps")));
    EXPECT_EQ(numbers(registry(), "od.listy_steps"), (std::vector<double>{4, 5, 6, 7}));
}

TEST_F(ObjectDefaults, ObjectsShowingTheOldDefaultFollowAChangeAndOthersKeepTheirOwn) {
    // Both objects start at the default grey. Making one of them red before the change leaves
    // plain equal to the old default and own different from it, which is the comparison that
    // decides who follows.
    thing plain, own;
    set_numbers(own.x, "shade", {1, 0, 0, 1});
    set_numbers(registry(), "od.thing_shade", {0.2, 0.3, 0.4, 1});
    EXPECT_EQ(numbers(plain.x, "shade"), (std::vector<double>{0.2, 0.3, 0.4, 1}));
    EXPECT_EQ(numbers(own.x, "shade"), (std::vector<double>{1, 0, 0, 1}));
    // One write is one message, even though the colour has four components. The reset in SetUp
    // came before the object was attached and is not counted.
    EXPECT_EQ(plain.o()->changes, 1);
    // The comparison is with the default as it now stands: plain has already moved to the new
    // colour and matches it, while the red one does not.
    EXPECT_EQ(defaults_comparevalue(plain.x, gensym("shade")), 1);
    EXPECT_EQ(defaults_comparevalue(own.x, gensym("shade")), 0);
    // The default in effect, for an object of the class.
    long ac = 0;
    atom *av = nullptr;
    char mustfree = 0;
    ASSERT_EQ(defaults_attr_getvalueof(plain.x, gensym("size"), &ac, &av, &mustfree), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getlong(av), 12);
    // The call reports through mustfree whether the caller has to release the atoms, so they are
    // freed on that condition alone.
    if (mustfree) sysmem_freeptr(av);
    EXPECT_EQ(defaults_attr_getvalueof(plain.x, gensym("hidden"), &ac, &av, &mustfree), -1);
}

TEST_F(ObjectDefaults, ATransactionNotifiesOnceWithTheFirstOldAndTheLastNewValue) {
    // Traced through: the default goes 12, 14, 16. At the end first still shows 12, the value from
    // before the transaction, and moves to 16. middle shows 14, which is not 12, and stays.
    // Comparing with the last step, 14 to 16, would have moved middle and left first behind.
    thing first, middle;
    defaults_update_transaction_begin(registry());
    set_numbers(registry(), "od.thing_size", {14});
    // An object that took the in-between value as its own keeps it: the
    // change is from the first old value.
    set_numbers(middle.x, "size", {14});
    set_numbers(registry(), "od.thing_size", {16});
    EXPECT_EQ(first.o()->changes + first.o()->transactions, 0) << "nothing heard inside the transaction";
    // The registry holds the new value at once; it is the notification that waits for the end.
    EXPECT_EQ(numbers(registry(), "od.thing_size"), (std::vector<double>{16}));
    defaults_update_transaction_end(registry());
    // The end sends the transaction message in place of the single changes, so two writes cost
    // each listener one call.
    EXPECT_EQ(first.o()->transactions, 1);
    EXPECT_EQ(first.o()->changes, 0);
    EXPECT_EQ(numbers(first.x, "size"), (std::vector<double>{16}));
    EXPECT_EQ(numbers(middle.x, "size"), (std::vector<double>{14}));
    // An empty transaction says nothing.
    defaults_update_transaction_begin(registry());
    defaults_update_transaction_end(registry());
    EXPECT_EQ(first.o()->transactions, 1);
}

TEST_F(ObjectDefaults, DefaultDefaultsRestoresTheRegisteredValues) {
    thing t;
    set_numbers(registry(), "od.thing_size", {20});
    set_numbers(registry(), "od.thing_shade", {0, 0, 0, 1});
    // Sent as a message, where SetUp and TearDown call the function directly.
    object_method(registry(), gensym("defaultdefaults"));
    EXPECT_EQ(numbers(registry(), "od.thing_size"), (std::vector<double>{12}));
    EXPECT_EQ(numbers(registry(), "od.thing_shade"), (std::vector<double>{0.5, 0.5, 0.5, 1.0}));
    // Through the setter: the object followed there and back.
    EXPECT_EQ(numbers(t.x, "size"), (std::vector<double>{12}));
}

TEST_F(ObjectDefaults, NamedDefaultsOverrideTheRegistryForTheirObjects) {
    object *named = defaults_new();
    ASSERT_NE(named, nullptr);
    EXPECT_NE(named, registry());
    // A new defaults object starts without entries; this adds the one for the given class and
    // attribute, which is why "shade" is still missing from it below.
    object_method(named, gensym("initnameddefault"), gensym("od.thing"), gensym("size"));
    ASSERT_NE(defaults_class_attr_get(named, gensym("od.thing"), gensym("size")), nullptr);
    EXPECT_EQ(defaults_class_attr_get(named, gensym("od.thing"), gensym("shade")), nullptr);
    set_numbers(named, "od.thing_size", {30});
    // The registry's own stays.
    EXPECT_EQ(numbers(registry(), "od.thing_size"), (std::vector<double>{12}));

    // New boxes take the named default from the overridden prototype.
    auto *over = static_cast<t_dictionary *>(object_method(named, gensym("createoverriddenprototype"), od_class()));
    ASSERT_NE(over, nullptr);
    t_atom_long size = 0;
    EXPECT_EQ(dictionary_getlong(over, gensym("size"), &size), 0);
    EXPECT_EQ(size, 30);
    object_free(over);

    // An object holding them (it frees them) takes its default from them.
    thing t;
    // From here on the named defaults belong to t, so the test must not free them itself. Asking
    // for "size" now finds their 30 first.
    object_obex_store(t.x, gensym("defaults"), named);
    long ac = 0;
    atom *av = nullptr;
    char mustfree = 0;
    ASSERT_EQ(defaults_attr_getvalueof(t.x, gensym("size"), &ac, &av, &mustfree), 0);
    EXPECT_EQ(atom_getlong(av), 30);
    if (mustfree) sysmem_freeptr(av);
    // What the named defaults do not hold comes from the registry.
    ASSERT_EQ(defaults_attr_getvalueof(t.x, gensym("shade"), &ac, &av, &mustfree), 0);
    // The four components of a colour, although the named defaults have no "shade".
    EXPECT_EQ(ac, 4);
    if (mustfree) sysmem_freeptr(av);
}

TEST_F(ObjectDefaults, TheInspectorAnswers) {
    object *r = registry();
    EXPECT_EQ(static_cast<symbol *>(object_method(r, gensym("inspector_title"))), gensym("Object Defaults"));
    // Cleared beforehand, as the rectangle below is, so a message that went unanswered would leave
    // zeros and fail the comparison.
    t_jrgba c{};
    object_method(r, gensym("inspector_color"), &c);
    EXPECT_EQ((std::vector<double>{c.red, c.green, c.blue, c.alpha}), (std::vector<double>{0.9, 0.9, 0.9, 1.0}));
    t_rect rect{};
    object_method(r, gensym("inspector_rect"), &rect);
    EXPECT_EQ(rect.width, 500);
    EXPECT_EQ(rect.height, 400);
    EXPECT_EQ(static_cast<symbol *>(object_method(r, gensym("inspector_clueclass"))), gensym("defaults"));
    // object_method returns a pointer, so an integer answer is read back by casting it to an
    // integer of pointer size.
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(r, gensym("inspector_tabheight"))), 30);
    EXPECT_EQ(static_cast<symbol *>(object_method(r, gensym("inspector_toolbarid"))), gensym("defaultswindow"));
    EXPECT_EQ(static_cast<symbol *>(object_method(r, gensym("inspector_getcommontabname"))), gensym("Patcher"));
    long enable = 0;
    // A made-up command name serves as well as a real one: the answer comes twice, as the return
    // value and through the pointer.
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(r, gensym("command_enable"), gensym("anything"), &enable)), 1);
    EXPECT_EQ(enable, 1);
}

// --- In patchers ------------------------------------------------------------------------

struct od_box {
    object ob;
    // Set to 12 in od_box_new, the same number as the "defaultname" below, so a fresh object
    // counts as showing the default.
    t_atom_long size;
};

// Declared ahead because the constructor needs the class and the class needs the constructor.
qorclass *od_box_class();

void *od_box_new(symbol *, long, atom *) {
    auto *x = static_cast<od_box *>(object_alloc(od_box_class()));
    if (x) x->size = 12;
    return x;
}

// A box class whose "size" the user may change for all its boxes; it is
// registered as its class is.
qorclass *od_box_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("od.pbox", as_method(od_box_new), nullptr, sizeof(od_box), nullptr, ARG_ATOMS, 0);
        class_addattr(k, attr_offset_new("size", gensym("long"), 0, nullptr, nullptr, offsetof(od_box, size)));
        // Has to be in place before class_register: no defaults_register call follows here, and
        // the test expects the default to be known once the class is.
        class_attr_addattr_parse(k, "size", "defaultname", gensym("atom"), 0, "12");
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

// Runs without the ObjectDefaults fixture, so nothing resets the registry around it; the last line
// does so itself.
TEST(ObjectDefaultsInPatchers, BoxesFollowTheRegistryUnlessTheirPatchersOwnDefaultsOverrideIt) {
    od_box_class();
    ASSERT_NE(defaults_class_attr_get(registry(), gensym("od.pbox"), gensym("size")), nullptr)
        << "registered when its class was";
    object *plain = make_patcher();
    object *own = make_patcher();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(own, nullptr);
    t_jbox *a = newobject_fromboxtext(plain, "od.pbox");
    t_jbox *b = newobject_fromboxtext(plain, "od.pbox");
    t_jbox *c = newobject_fromboxtext(own, "od.pbox");
    ASSERT_TRUE(a && b && c);
    object_attr_setlong(jbox_getobject(b), gensym("size"), 40);
    object *named = defaults_new();
    object_method(named, gensym("initnameddefault"), gensym("od.pbox"), gensym("size"));
    object_obex_store(own, gensym("defaults"), named);  // the patcher frees it

    // The default goes from 12 to 20. Box a shows 12 and follows; b has 40 and stays. Box c also
    // shows 12, but its patcher holds a default for the same class and attribute, so the
    // registry's change passes it by.
    object_attr_setlong(registry(), gensym("od.pbox_size"), 20);
    EXPECT_EQ(object_attr_getlong(jbox_getobject(a), gensym("size")), 20);
    EXPECT_EQ(object_attr_getlong(jbox_getobject(b), gensym("size")), 40) << "its own value";
    EXPECT_EQ(object_attr_getlong(jbox_getobject(c), gensym("size")), 12) << "its patcher's defaults override";
    // A change of the patcher's own defaults reaches its boxes.
    object_attach_byptr(own, named);
    object_attr_setlong(named, gensym("od.pbox_size"), 16);
    EXPECT_EQ(object_attr_getlong(jbox_getobject(c), gensym("size")), 16);
    object_detach_byptr(own, named);

    // A transaction, heard once by each patcher.
    defaults_update_transaction_begin(registry());
    object_attr_setlong(registry(), gensym("od.pbox_size"), 22);
    object_attr_setlong(registry(), gensym("od.pbox_size"), 24);
    EXPECT_EQ(object_attr_getlong(jbox_getobject(a), gensym("size")), 20) << "nothing before the end";
    defaults_update_transaction_end(registry());
    // Box a still showed 20, the value before the transaction, and goes straight to 24.
    EXPECT_EQ(object_attr_getlong(jbox_getobject(a), gensym("size")), 24);
    EXPECT_EQ(object_attr_getlong(jbox_getobject(c), gensym("size")), 16);

    object_free(plain);
    object_free(own);
    defaults_defaultdefaults(registry());
}

// --- Colours that may be bound to theme colours ----------------------------------------------

struct od_tint {
    object ob;
    // The slot whose offset od_tint_class hands to class_obexoffset_set; the code here does not
    // touch it directly.
    void *obex;
    double frame[4];
};

qorclass *od_tint_class();

void *od_tint_new() { return object_alloc(od_tint_class()); }

t_qor_err od_tint_notify(object *x, symbol *, symbol *msg, void *, void *data) {
    if (msg == gensym("defaultvaluechanged"))
        jpatcher_box_updatedefaultvalue(static_cast<t_defaults_record *>(data), x);
    return 0;
}

qorclass *od_tint_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("od.tint", as_method(od_tint_new), nullptr, sizeof(od_tint), nullptr, 0);
        class_obexoffset_set(k, offsetof(od_tint, obex));
        class_addattr(k, attr_offset_array_new("framecolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(od_tint, frame)));
        // Names the theme colour to bind to. The "defaultname" on the next line spells out the
        // same numbers as that colour has in the test, so binding and plain default agree at the
        // start.
        class_attr_addattr_parse(k, "framecolor", "dynamiccolor_default", gensym("symbol"), 0, "od_frame");
        class_attr_addattr_parse(k, "framecolor", "defaultname", gensym("atom"), 0, "0.1 0.2 0.3 1.");
        class_addmethod(k, as_method(od_tint_notify), "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        class_attr_dynamiccolor_init(k, gensym("framecolor"), 0);
        return k;
    }();
    return c;
}

// A colour bound to a theme colour keeps following it when its class's
// default changes; an unbound colour of the object's own stays.
TEST_F(ObjectDefaults, AChangedDefaultReappliesOnlyBindingsToThemeColours) {
    const t_jrgba frame{0.1, 0.2, 0.3, 1};
    // Made before od_tint_class() first runs, so the theme colour exists when the class sets up
    // its binding to it.
    jcolor_new(gensym("od_frame"), &frame, nullptr, JCOLOR_FLAG_NO_OFFCOLOR, "Od Frame", nullptr, nullptr);
    od_tint_class();
    ASSERT_NE(defaults_class_attr_get(registry(), gensym("od.tint"), gensym("framecolor")), nullptr);
    object *bound = static_cast<object *>(object_new(gensym("nobox"), gensym("od.tint")));
    object *own = static_cast<object *>(object_new(gensym("nobox"), gensym("od.tint")));
    ASSERT_TRUE(bound && own);
    // Loaded as from a box dictionary: both start bound to the class's colour.
    for (object *x : {bound, own}) {
        t_dictionary *d = dictionary_new();
        // The dictionary is empty: with nothing saved for the colour, the class's own binding is
        // applied.
        object_dynamiccolor_postprocess(x, d);
        object_free(d);
    }
    ASSERT_EQ(object_attr_dynamiccolor_geton(bound, gensym("framecolor")), 1);
    // Three numbers unbind: the object's own colour.
    std::vector<atom> red(3);
    atom_setfloat(&red[0], 1);
    atom_setfloat(&red[1], 0);
    atom_setfloat(&red[2], 0);
    // The missing fourth number becomes an alpha of 1, as the later comparison with {1, 0, 0, 1}
    // shows.
    object_method_typed(own, gensym("framecolor"), 3, red.data(), nullptr);
    ASSERT_EQ(object_attr_dynamiccolor_geton(own, gensym("framecolor")), 0);
    object_attach_byptr(bound, registry());
    object_attach_byptr(own, registry());

    // The red object differs from the old default and keeps its colour. The bound one shows
    // exactly the old default, 0.1 0.2 0.3, so comparing values alone would turn it to 0.9;
    // reapplying its binding keeps it on the theme colour.
    set_numbers(registry(), "od.tint_framecolor", {0.9, 0.9, 0.9, 1});
    EXPECT_EQ(numbers(own, "framecolor"), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(numbers(bound, "framecolor"), (std::vector<double>{0.1, 0.2, 0.3, 1})) << "still the theme colour";

    object_detach_byptr(bound, registry());
    object_detach_byptr(own, registry());
    object_free(bound);
    object_free(own);
}

}  // namespace
