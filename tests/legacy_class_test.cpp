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

// The object header comes first, so the pointer newobject returns can be read as a legacy_obj and
// &x->ob names the same address for typedmess and freeobject.
struct legacy_obj {
    object ob;
    long value;
};

void *legacy_noop(legacy_obj *x) { return x; }
// Stores its argument in the instance, which lets a test see that a message reached the method
// with the right number.
void *legacy_int(legacy_obj *x, long n) {
    x->value = n;
    return nullptr;
}

// After c_install the first entry's selector field holds the class pointer instead of a symbol,
// hence the cast. A handle that was never filled gives null, so callers assert on the result
// before using it.
qorclass *class_of_handle(t_messlist *h) { return h ? reinterpret_cast<qorclass *>(h[0].selector) : nullptr; }

// The order is fixed: c_setup opens a record, c_new names it, c_addmess adds to it and c_install
// turns it into a class and fills the handle. With the pair message added below, twelve entries go
// in.
TEST(LegacyClass, ElevenMessagesGrowTheEntriesAndAllReachTheClass) {
    t_messlist *handle = nullptr;
    c_setup(nullptr, nullptr, 0, nullptr);
    c_new(gensym("legacy_eleven"), nullptr, sizeof(legacy_obj), 0, 0);
    for (int i = 0; i < 11; ++i) {
        std::string name = "m" + std::to_string(i);
        c_addmess(as_method(legacy_int), gensym(name.c_str()), ARG_LONG, 0);
    }
    c_addmess(as_method(legacy_noop), gensym("pair"), ARG_LONG, ARG_LONG, 0);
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
    // Compares three bytes, so the closing zero is checked along with the two long codes.
    EXPECT_EQ(std::memcmp(pair->argtypes, "\x01\x01\x00", 3), 0);

    auto *x = static_cast<legacy_obj *>(newobject(&handle));
    ASSERT_NE(x, nullptr);
    atom a;
    atom_setlong(&a, 6);
    // m10 is the last of the eleven names, so this shows that an entry added late still
    // dispatches: the atom 6 arrives as a long and ends up in value.
    typedmess(&x->ob, gensym("m10"), 1, &a);
    EXPECT_EQ(x->value, 6);
    freeobject(&x->ob);
}

// Eight argument types are one too many and seven still fit. The refused message is left out while
// the record stays usable, so the class installs with "seven" and without "wide".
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
    // The entry block starts cleared and carries just the name, in the place where a loader would
    // pass its own block.
    auto *entry = reinterpret_cast<t_messlist *>(sysmem_newptrclear(sizeof(t_messlist)));
    entry->selector = gensym("legacy_external");
    c_setup(entry, gensym("legacy_external"), 0, nullptr);
    setup(&handle, as_method(legacy_noop), nullptr, sizeof(legacy_obj), nullptr, 0);
    addint(as_method(legacy_int));
    // An inlet number of 12 is refused with a post. The install goes on, and the lookups below
    // must still find in1 and int.
    std::string posted = posts_of([] { addinx(as_method(legacy_int), 12); });
    EXPECT_THAT(posted, HasSubstr("inlet method out of range"));
    // Null is enough here, because the address of handle already went in through setup and is
    // filled from there.
    c_install(nullptr);
    sysmem_freeptr(entry);  // the loader's block: the class keeps its own copy
    qorclass *c = class_of_handle(handle);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(class_mess(c, gensym("in1")), nullptr);
    EXPECT_NE(class_mess(c, gensym("int")), nullptr);
    // Masking before comparing demands both bits and ignores any others that are set.
    EXPECT_EQ(c->flags & 0x10001, 0x10001);
}

// Two setups that must fail. The first passes a fifth argument, which marks an old user interface
// object; the second gives c_setup no entry block. c_install still follows each refusal, and the
// handle must stay null.
TEST(LegacyClass, SetupRefusals) {
    t_messlist *handle = nullptr;
    auto *entry = reinterpret_cast<t_messlist *>(sysmem_newptrclear(sizeof(t_messlist)));
    c_setup(entry, gensym("legacy_ui"), 0, nullptr);
    std::string posted = posts_of(
        [&] { setup(&handle, as_method(legacy_noop), nullptr, sizeof(legacy_obj), as_method(legacy_noop), 0); });
    EXPECT_THAT(posted, HasSubstr("legacy_ui: old user interface objects not supported"));
    c_install(nullptr);
    EXPECT_EQ(handle, nullptr);
    sysmem_freeptr(entry);

    c_setup(nullptr, gensym("legacy_nonew"), 0, nullptr);
    posted = posts_of([&] { setup(&handle, as_method(legacy_noop), nullptr, sizeof(legacy_obj), nullptr, 0); });
    EXPECT_THAT(posted, HasSubstr("extern class install: no newmess defined"));
    c_install(nullptr);
    EXPECT_EQ(handle, nullptr);
}

TEST(LegacyClass, OutletMakersAndVersion) {
    t_messlist *handle = nullptr;
    auto *x = static_cast<object *>(newobject(&handle));  // an empty class, made for the null handle
    ASSERT_NE(x, nullptr);
    ASSERT_NE(handle, nullptr);
    // Outlets are made from right to left: the one made last becomes outlet 0, so a, made first,
    // ends up as outlet 2.
    void *a = bangout(x);
    void *b = floatout(x);
    void *c = listout(x);
    EXPECT_EQ(outlet_nth(x, 0), c);
    EXPECT_EQ(outlet_nth(x, 1), b);
    EXPECT_EQ(outlet_nth(x, 2), a);
    freeobject(x);

    // The version is kept in 16 bits, so 0x12345 reads back as 0x2345. The earlier value is put
    // back for whatever runs later in the process.
    short saved = qorversion();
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
    c_clock();
    EXPECT_EQ(gensym("clock_setowner")->binding, reinterpret_cast<void *>(&clock_setowner));
    // Renames the open record before it is installed, so the image does not take the name of the
    // real clock class. The filename stays clock, as checked below.
    class_setname("legacy_clock_image", nullptr);
    c_install(&handle);
    qorclass *image = class_of_handle(handle);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->smallheader, 1);
    EXPECT_EQ(image->noinlet, 0);
    EXPECT_EQ(image->filename, gensym("clock"));
    EXPECT_EQ(class_mess(image, gensym("bang")), nullptr);
}

}  // namespace
