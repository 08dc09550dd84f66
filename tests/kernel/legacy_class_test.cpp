// The older class-definition interface: install records filled step by step
// and turned into classes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "probe_objects.h"
#include "qor/qor.h"

using qor::test::as_method;
using qor::test::posts_of;
using testing::HasSubstr;

namespace {

// The header comes first so that the pointers from newobject and object_new_typed can be used both
// as an object and as this struct.
struct legacy_obj {
    object ob;
    long value;
};

void *legacy_noop(legacy_obj *x) { return x; }
// Keeps the number it was sent, so a test can tell that a message or its argument really arrived.
void *legacy_int(legacy_obj *x, long n) {
    x->value = n;
    return nullptr;
}

// A handle is a method list whose entry 0 holds the class pointer in its selector field, where
// other entries hold a symbol. A handle that is still null gives a null class.
qorclass *class_of_handle(t_messlist *h) { return h ? reinterpret_cast<qorclass *>(h[0].selector) : nullptr; }

TEST(LegacyClass, ElevenMessagesGrowTheEntriesAndAllReachTheClass) {
    t_messlist *handle = nullptr;
    // Opens the install record. The calls that follow name no record and work on the one opened
    // here, so the order is c_setup, c_new, the messages, then c_install.
    c_setup(nullptr, nullptr, 0, nullptr);
    c_new(gensym("legacy_eleven"), nullptr, sizeof(legacy_obj), 0, 0);
    for (int i = 0; i < 11; ++i) {
        std::string name = "m" + std::to_string(i);
        c_addmess(as_method(legacy_int), gensym(name.c_str()), ARG_LONG, 0);
    }
    c_addmess(as_method(legacy_noop), gensym("pair"), ARG_LONG, ARG_LONG, 0);
    // The address of the handle is given here because c_setup and c_new did not receive it. In the
    // tests that go through setup, it is passed there and c_install gets null.
    c_install(&handle);
    qorclass *c = class_of_handle(handle);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(class_nameget(c), gensym("legacy_eleven"));
    for (int i = 0; i < 11; ++i) {
        std::string name = "m" + std::to_string(i);
        EXPECT_NE(class_mess(c, gensym(name.c_str())), nullptr) << name;
    }
    t_messlist *pair = class_mess(c, gensym("pair"));
    ASSERT_NE(pair, nullptr);
    // Two ARG_LONG bytes and the zero that ends the list.
    EXPECT_EQ(std::memcmp(pair->argtypes, "\x01\x01\x00", 3), 0);

    // The handle itself, as the external keeps it, makes the objects.
    auto *x = static_cast<legacy_obj *>(newobject(handle));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_class(x), c);
    atom a;
    atom_setlong(&a, 6);
    // The last of the eleven numbered messages is used, so the entry must have survived the growth
    // with its function and its argument type.
    typedmess(&x->ob, gensym("m10"), 1, &a);
    EXPECT_EQ(x->value, 6);
    freeobject(&x->ob);
}

// Eight types are refused and seven are accepted, which marks the limit from both sides. A refusal
// drops only that one message: the record stays usable, and the class is still installed with
// "seven" in it.
TEST(LegacyClass, TypeListsThatDoNotFitAreRefused) {
    t_messlist *handle = nullptr;
    c_setup(nullptr, nullptr, 0, nullptr);
    c_new(gensym("legacy_long_types"), nullptr, sizeof(legacy_obj), 0, 0);
    std::string posted = posts_of(
        [] { c_addmess(as_method(legacy_noop), gensym("wide"), 1, 1, 1, 1, 1, 1, 1, 1, 0); });
    EXPECT_THAT(posted, HasSubstr("too many argument types"));
    c_addmess(as_method(legacy_noop), gensym("seven"), 1, 1, 1, 1, 1, 1, 1, 0);
    c_install(&handle);
    qorclass *c = class_of_handle(handle);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(class_mess(c, gensym("wide")), nullptr);
    EXPECT_NE(class_mess(c, gensym("seven")), nullptr);
}

TEST(LegacyClass, SetupOfAnOldExternal) {
    t_messlist *handle = nullptr;
    // Stands for the block the loader hands over, with the external's name as its selector. The
    // test owns it and frees it after c_install.
    auto *entry = reinterpret_cast<t_messlist *>(sysmem_newptrclear(sizeof(t_messlist)));
    entry->selector = gensym("legacy_external");
    c_setup(entry, gensym("legacy_external"), 0, nullptr);
    setup(&handle, as_method(legacy_noop), nullptr, sizeof(legacy_obj), nullptr, 0);
    addint(as_method(legacy_int));
    // The inlet number is refused with a post, and the definition goes on, as the class found
    // below shows.
    std::string posted = posts_of([] { addinx(as_method(legacy_int), 12); });
    EXPECT_THAT(posted, HasSubstr("inlet method out of range"));
    c_install(nullptr);
    sysmem_freeptr(entry);  // the loader's block: the class keeps its own copy
    qorclass *c = class_of_handle(handle);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(class_mess(c, gensym("in1")), nullptr);
    EXPECT_NE(class_mess(c, gensym("int")), nullptr);
    // Both bits of the mask must be set; comparing with the mask leaves other flags free to vary.
    EXPECT_EQ(c->flags & 0x10001, 0x10001);
}

TEST(LegacyClass, SetupRefusals) {
    t_messlist *handle = nullptr;
    auto *entry = reinterpret_cast<t_messlist *>(sysmem_newptrclear(sizeof(t_messlist)));
    c_setup(entry, gensym("legacy_ui"), 0, nullptr);
    // The function in the fifth place is what marks an old user interface object. Setup refuses
    // it, and the c_install that follows makes no class, so the handle stays null.
    std::string posted = posts_of(
        [&] { setup(&handle, as_method(legacy_noop), nullptr, sizeof(legacy_obj), as_method(legacy_noop), 0); });
    EXPECT_THAT(posted, HasSubstr("legacy_ui: old user interface objects not supported"));
    c_install(nullptr);
    EXPECT_EQ(handle, nullptr);
    sysmem_freeptr(entry);

    // This time no block is passed to c_setup, so there is no constructor message to fill in and
    // setup refuses for that reason.
    c_setup(nullptr, gensym("legacy_nonew"), 0, nullptr);
    posted = posts_of([&] { setup(&handle, as_method(legacy_noop), nullptr, sizeof(legacy_obj), nullptr, 0); });
    EXPECT_THAT(posted, HasSubstr("extern class install: no newmess defined"));
    c_install(nullptr);
    EXPECT_EQ(handle, nullptr);
}

// What an old external keeps: its class variable, filled by c_install.
t_messlist *g_old_external_class = nullptr;
int g_old_external_made = 0;

// Reads the class variable by value, so it works only after c_install has filled it. The counter
// rises on each call, even when no object could be made, and lets the test see that the
// constructor ran once.
void *old_external_new(long n) {
    auto *x = static_cast<legacy_obj *>(newobject(g_old_external_class));
    if (x) x->value = n;
    ++g_old_external_made;
    return x;
}

TEST(LegacyClass, AnOldExternalMakesItsObjectsFromItsClassVariable) {
    // As the loader runs an external's main: the external passes the address
    // of its class variable to setup and later hands the variable itself to
    // newobject from its constructor.
    auto *entry = reinterpret_cast<t_messlist *>(sysmem_newptrclear(sizeof(t_messlist)));
    entry->selector = gensym("legacy_byvalue");
    c_setup(entry, gensym("legacy_byvalue"), 0, nullptr);
    // The constructor is declared with one long, so the atom 7 reaches old_external_new as the
    // plain number n.
    setup(&g_old_external_class, as_method(old_external_new), nullptr, sizeof(legacy_obj), nullptr, ARG_LONG, 0);
    addint(as_method(legacy_int));
    c_install(nullptr);
    sysmem_freeptr(entry);
    qorclass *c = class_of_handle(g_old_external_class);
    ASSERT_NE(c, nullptr);

    atom arg;
    atom_setlong(&arg, 7);
    // Goes by name through the "box" classes: the kernel calls old_external_new(7), which calls
    // newobject with the filled variable and stores 7 in the object.
    auto *x = static_cast<legacy_obj *>(object_new_typed(gensym("box"), gensym("legacy_byvalue"), 1, &arg));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(g_old_external_made, 1);
    EXPECT_EQ(object_class(x), c);
    EXPECT_EQ(x->value, 7);
    auto *y = static_cast<legacy_obj *>(c_newobject(g_old_external_class));
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(object_class(y), c);
    freeobject(&y->ob);
    freeobject(&x->ob);
}

TEST(LegacyClass, ANullHandleGivesObjectsOfOneEmptyClass) {
    t_messlist *handle = nullptr;
    auto *a = static_cast<object *>(newobject(handle));
    auto *b = static_cast<object *>(newobject(handle));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_class(a), object_class(b));
    EXPECT_EQ(zgetfn(a, gensym("bang")), nullptr);
    freeobject(a);
    freeobject(b);

    // Unlike newobject, c_newobject does not accept a null handle: it posts and returns null.
    std::string posted = posts_of([] { EXPECT_EQ(c_newobject(nullptr), nullptr); });
    EXPECT_THAT(posted, HasSubstr("c_newobject: no class"));
}

TEST(LegacyClass, APointerThatIsNoClassHandleIsRefused) {
    // A method list without its class entry, e.g. the address of a class
    // variable passed where its value belongs.
    t_messlist not_a_list[3] = {};
    // Entry 0 now holds a symbol where a handle holds its class, so the pointer is not null but
    // still leads to no class.
    not_a_list[0].selector = gensym("legacy_not_a_class");
    for (auto *make : {newobject, c_newobject}) {
        std::string posted = posts_of([&] { EXPECT_EQ(make(not_a_list), nullptr); });
        EXPECT_THAT(posted, HasSubstr("is not a class handle"));
    }
    // The refusal must not write into a list that it did not recognise.
    EXPECT_EQ(not_a_list[0].selector, gensym("legacy_not_a_class"));
}

// Defines a class the way an old external does, calling class_noinlet at the
// given point: 0 never, 1 between setup and c_install, 2 after c_install.
t_messlist *define_with_noinlet(const char *name, int when) {
    t_messlist *handle = nullptr;
    auto *entry = reinterpret_cast<t_messlist *>(sysmem_newptrclear(sizeof(t_messlist)));
    entry->selector = gensym(name);
    c_setup(entry, gensym(name), 0, nullptr);
    setup(&handle, as_method(legacy_noop), nullptr, sizeof(legacy_obj), nullptr, 0);
    addint(as_method(legacy_int));
    // At this point the handle is still null, so the class being defined can be found only by the
    // address that setup was given.
    if (when == 1) class_noinlet(&handle);
    c_install(nullptr);
    sysmem_freeptr(entry);
    // Now the handle has been filled and leads to the installed class itself.
    if (when == 2) class_noinlet(&handle);
    return handle;
}

// Without the call an object has one inlet; with it, at either point, it has none. The inlets are
// counted on a real object and not read from the class.
TEST(LegacyClass, NoInletThroughTheAddressOfTheHandle) {
    struct noinlet_case {
        const char *name;
        int when;
        long inlets;
    } cases[] = {
        {"legacy_inlet", 0, 1},
        {"legacy_noinlet_defining", 1, 0},
        {"legacy_noinlet_installed", 2, 0},
    };
    for (const noinlet_case &k : cases) {
        t_messlist *handle = define_with_noinlet(k.name, k.when);
        ASSERT_NE(handle, nullptr) << k.name;
        auto *x = static_cast<object *>(newobject(handle));
        ASSERT_NE(x, nullptr) << k.name;
        EXPECT_EQ(inlet_count(x), k.inlets) << k.name;
        freeobject(x);
    }

    // A handle that is still null and that no class being defined keeps.
    t_messlist *stray = nullptr;
    std::string posted = posts_of([&] {
        class_noinlet(&stray);
        class_noinlet(nullptr);
    });
    EXPECT_THAT(posted, HasSubstr("class_noinlet: no class is defined for this handle"));
    EXPECT_THAT(posted, HasSubstr("class_noinlet: no class handle"));
    EXPECT_EQ(stray, nullptr);
}

int g_setup_calls = 0;
// The setup function gets no name from the maker, so the test passes it through this variable.
const char *g_setup_name = nullptr;
// Runs while the maker has a class definition open; class_setname and addint act on that
// definition. Counting the calls shows whether a maker declares its class again.
void legacy_setup(void *) {
    ++g_setup_calls;
    class_setname(g_setup_name, nullptr);
    addint(as_method(legacy_int));
}

// Both makers declare the class through the setup function on their first
// call only and keep it through the handle's address; box_obj_new also makes
// it a box class. A null address makes nothing.
TEST(LegacyClass, MakersDeclareTheirClassOnTheFirstCall) {
    struct maker {
        const char *name;
        void *(*make)(t_messlist **, method);
        bool box;
    };
    for (const maker &m : {maker{"box_obj_new", box_obj_new, true}, maker{"obj_new", obj_new, false}}) {
        SCOPED_TRACE(m.name);
        g_setup_calls = 0;
        // Each maker gets its own class name, so the second round cannot find the class left by
        // the first.
        g_setup_name = m.box ? "legacy_boxed" : "legacy_declared";
        t_messlist *handle = nullptr;
        auto *a = static_cast<object *>(m.make(&handle, as_method(legacy_setup)));
        auto *b = static_cast<object *>(m.make(&handle, as_method(legacy_setup)));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(g_setup_calls, 1);
        qorclass *c = class_of_handle(handle);
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->name->name, g_setup_name);
        EXPECT_EQ(object_class(a), c);
        EXPECT_EQ(object_class(b), c);
        EXPECT_EQ((c->flags & CLASS_FLAG_BOX) != 0, m.box);
        // The class is looked up under "box" or "nobox" according to the maker, which checks the
        // place of registration as well as the flag.
        EXPECT_EQ(class_getifloaded(gensym(m.box ? "box" : "nobox"), gensym(g_setup_name), nullptr), c);
        EXPECT_NE(zgetfn(a, gensym("int")), nullptr);
        freeobject(a);
        freeobject(b);

        std::string posted = posts_of([&] { EXPECT_EQ(m.make(nullptr, as_method(legacy_setup)), nullptr); });
        EXPECT_THAT(posted, HasSubstr(std::string(m.name) + ": no class handle"));
        // Still 1 from the first object, so the null address was refused before the setup function
        // could run.
        EXPECT_EQ(g_setup_calls, 1);
    }
}

TEST(LegacyClass, OutletMakersAndVersion) {
    auto *x = static_cast<object *>(newobject(nullptr));  // an object of the empty class
    ASSERT_NE(x, nullptr);
    void *a = bangout(x);
    void *b = floatout(x);
    void *c = listout(x);
    // Outlets are numbered from the one made last. Three were made in the order a, b, c, so c is
    // 0, b is 1 and a is 2.
    EXPECT_EQ(outlet_nth(x, 0), c);
    EXPECT_EQ(outlet_nth(x, 1), b);
    EXPECT_EQ(outlet_nth(x, 2), a);
    freeobject(x);

    short saved = qorversion();
    // Only the low 16 bits are kept, so 0x12345 reads back as 0x2345. The old value is put back
    // afterwards because later tests share it.
    qorversion_set(0x12345);
    EXPECT_EQ(qorversion(), 0x2345);
    qorversion_set(saved);
}

TEST(LegacyClass, TheClockClassIsMadeWithTheLegacyCalls) {
    // The first clock made the class through c_clock, which bound the symbol.
    void *clock = clock_new(nullptr, nullptr);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(gensym("clock_setowner")->binding, reinterpret_cast<void *>(&clock_setowner));
    qorclass *c = object_class(clock);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(class_nameget(c), gensym("clock"));
    EXPECT_EQ(c->smallheader, 1);
    EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("clock"), nullptr), c);
    object_free(clock);

    // c_clock describes a small-header class without messages and binds the symbol again.
    gensym("clock_setowner")->binding = nullptr;
    t_messlist *handle = nullptr;
    c_setup(nullptr, nullptr, 0, nullptr);
    // Needs the record opened by c_setup just above. The binding was cleared first, so finding it
    // set again proves that this call did it.
    c_clock();
    EXPECT_EQ(gensym("clock_setowner")->binding, reinterpret_cast<void *>(&clock_setowner));
    // Renames the class before it is installed, which keeps it apart from the real clock class.
    // The file name stays "clock", as checked below.
    class_setname("legacy_clock_image", nullptr);
    c_install(&handle);
    qorclass *image = class_of_handle(handle);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->smallheader, 1);
    EXPECT_EQ(image->noinlet, 0);
    EXPECT_EQ(image->filename, gensym("clock"));
    EXPECT_EQ(class_mess(image, gensym("bang")), nullptr);
}

// A class from no file is a box class when the legacy object maker ("#N")
// makes objects of that name: the maker's entry, after its first three,
// becomes the class's constructor.
void *maker_made(symbol *, short, atom *) { return nullptr; }
void *maker_other(symbol *, short, atom *) { return nullptr; }

TEST(LegacyClass, TheObjectMakerMakesAClassFromNoFileABoxClass) {
    auto *maker = static_cast<object *>(gensym("#N")->binding);
    ASSERT_NE(maker, nullptr);
    qorclass *k = object_class(maker);
    // Only "lcm_made" gets maker_made; the three names before it get maker_other, so the function
    // found in the new class tells which entry was taken.
    for (const char *name : {"lcm_first", "lcm_second", "lcm_third", "lcm_made"})
        class_addmethod(k, as_method(std::strcmp(name, "lcm_made") ? maker_other : maker_made), name, ARG_ATOMS, 0);
    struct row {
        const char *name;
        bool box;
    };
    // The maker's first method of its own (a built-in constructor) is not taken.
    const char *first = k->methodlist[2].selector->name;
    // "lcm_made" is known to the maker and becomes a box class. "lcm_plain" is unknown to it, and
    // the built-in name is known but lies among the entries that are skipped, so both stay under
    // "nobox".
    for (const row &r : {row{"lcm_made", true}, row{"lcm_plain", false}, row{first, false}}) {
        t_messlist *handle = nullptr;
        c_setup(nullptr, gensym(r.name), 0, gensym(r.name));
        c_new(gensym(r.name), nullptr, sizeof(object), 0, 0);
        c_install(&handle);
        qorclass *c = class_getifloaded(gensym(r.box ? "box" : "nobox"), gensym(r.name), nullptr);
        ASSERT_NE(c, nullptr) << r.name;
        EXPECT_EQ((c->flags & CLASS_FLAG_BOX) != 0, r.box) << r.name;
        if (r.box) {
            ASSERT_NE(c->newentry, nullptr);
            // The constructor was taken from the maker's entry of the same name; the test itself
            // supplies no constructor for this class.
            EXPECT_EQ(c->newentry->fun, as_method(maker_made));
        }
    }
}

}  // namespace
