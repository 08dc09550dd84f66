// Attributes: value storage and conversion, filters on every set path,
// access by name with notification, creation arguments and attributes of
// attributes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "listeners.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

using namespace qor::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Symbols are interned, so the same text gives the same pointer. Tests in this file therefore
// compare symbols with plain equality, as in EXPECT_EQ(x->s, S("word")).
symbol *S(const char *s) { return gensym(s); }

// The object header has to stay the first member, because the same pointer is used as a thing and
// as an object, both here and in the attribute calls. The other members are storage that the
// class's attributes reach by offset, so tests can set by name and look at the field directly, or
// the other way round.
struct thing {
    object ob;
    unsigned char c;
    t_atom_long l;
    double f;
    symbol *s;
    t_atom_long arr[3];
    // Holds how many slots of arr are in use; the attribute "arr" is given this member's offset
    // beside the data's. The "fixed" array below has no such word, and the two arrays treat short
    // lists differently because of it.
    t_atom_long arr_count;
    t_atom_long fixed[3];
    // Borrowed from the test that sets it. It is a pointer because object_alloc works from a byte
    // size and runs no C++ constructor, and thing_dumpout takes null to mean that nobody is
    // collecting.
    std::vector<std::string> *dumped;
};

// Receives an attribute's name and values and flattens them into one line: "fixed" holding 4, 0, 0
// becomes "fixed 4 0 0". Values are read as integers, so it suits the integer attributes only.
void thing_dumpout(thing *x, symbol *name, long ac, atom *av) {
    if (!x->dumped) return;
    std::string t = name->name;
    for (long i = 0; i < ac; ++i) t += " " + std::to_string(atom_getlong(&av[i]));
    x->dumped->push_back(t);
}

// Builds and registers the class on the first call and hands out the same one afterwards. Its
// attribute objects are shared by the things of all tests in the process, so a filter or a
// disabled mark put on one of them lasts until it is taken off again.
qorclass *thing_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("at_thing", nullptr, nullptr, sizeof(thing), nullptr, 0);
        class_addmethod(k, as_method(thing_dumpout), "dumpout", ARG_DIRECT, 0);
        class_addattr(k, attr_offset_new("c", S("char"), 0, nullptr, nullptr, offsetof(thing, c)));
        class_addattr(k, attr_offset_new("l", S("long"), 0, nullptr, nullptr, offsetof(thing, l)));
        class_addattr(k, attr_offset_new("f", S("float64"), 0, nullptr, nullptr, offsetof(thing, f)));
        class_addattr(k, attr_offset_new("s", S("symbol"), 0, nullptr, nullptr, offsetof(thing, s)));
        // Two offsets are passed: first that of the count word, then that of the data. Storing a
        // single 9 sets arr_count to 1 and a read then gives just that one value.
        class_addattr(k, attr_offset_array_new("arr", S("long"), 3, 0, nullptr, nullptr, offsetof(thing, arr_count),
                                               offsetof(thing, arr)));
        // The 0 in the place of the count offset means there is no count word. A read gives all
        // three slots, so a shorter list must clear the rest: storing 7 reads back as 7, 0, 0.
        class_addattr(k, attr_offset_array_new("fixed", S("long"), 3, 0, nullptr, nullptr, 0, offsetof(thing, fixed)));
        // Shares the storage of "l" but carries the flag that keeps users from setting it. Tests
        // use it as a class attribute that must be refused as a creation argument and left out of
        // lists of settable names.
        class_addattr(k, attr_offset_new("hidden", S("long"), ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                         offsetof(thing, l)));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// The caller owns the result and releases it with freeobject(&x->ob). No field is set here, so the
// tests count on object_alloc handing back cleared memory, above all for dumped.
thing *make_thing() { return static_cast<thing *>(object_alloc(thing_class())); }

// Starts with a zero count and a null pointer so that the getter allocates the buffer, which is
// released here. A failed read gives an empty vector, the same as an attribute that holds nothing.
std::vector<t_atom_long> longs_of(void *x, const char *name) {
    long ac = 0;
    atom *av = nullptr;
    std::vector<t_atom_long> out;
    if (object_attr_getvalueof(x, S(name), &ac, &av) == 0)
        for (long i = 0; i < ac; ++i) out.push_back(atom_getlong(&av[i]));
    if (av) sysmem_freeptr(av);
    return out;
}

// A setter that records each call as "name:count".
std::vector<std::string> &set_calls() {
    // One list for the whole process, since a setter is a plain function and can carry no state.
    // Tests clear it before the calls they want to see.
    static std::vector<std::string> v;
    return v;
}
// Stores nothing and reports success. It learns which attribute was set by sending "getname" to
// the attribute, so one function can serve several attributes: "@a" with no values is recorded as
// "a:0".
t_qor_err recording_set(object *, object *attr, long ac, atom *) {
    set_calls().push_back(std::string(static_cast<symbol *>(object_method(attr, S("getname")))->name) + ":" +
                          std::to_string(ac));
    return 0;
}

// Listens to x's notifications.
struct watcher {
    // Must be declared before l. Members are initialised in the order of their declaration, and
    // the listener is given the address of this vector.
    std::vector<heard> log;
    listener *l;
    // The listener is attached to the object's address, so only this object's notifications land
    // in log. Anything that happened before the watcher was made is missing from it.
    explicit watcher(object *x) : l(make_listener(1, &log)) { object_attach_byptr_register(O(l), x, S("nobox")); }
    ~watcher() { freeobject(O(l)); }
    // Counts messages with exactly this text, adding the comparison's 0 or 1 for each entry.
    long count(const char *msg) const {
        long n = 0;
        for (const heard &h : log) n += h.message == msg;
        return n;
    }
};

}  // namespace

// Each row sets a value through one typed call and reads it back at once, so later rows may
// overwrite the same attribute.
TEST(AttributeValues, StoredValuesFollowTheirType) {
    thing *x = make_thing();
    struct row {
        const char *attr;
        std::function<t_qor_err()> set;
        // What the storage or the call leaves of the value. An unsigned char keeps 300 as 300 -
        // 256 = 44 and keeps 200 whole; the single-char call treats 200 as signed, giving 200 -
        // 256 = -56; -2.7 loses its fraction and becomes -2.
        t_atom_long stored;
    } rows[] = {
        {"c", [&] { return object_attr_setlong(x, S("c"), 300); }, 44},
        {"c", [&] { return object_attr_setlong(x, S("c"), 200); }, 200},
        {"l", [&] { return object_attr_setchar(x, S("l"), 200); }, -56},
        {"l", [&] { return object_attr_setfloat(x, S("l"), -2.7); }, -2},
    };
    for (const row &r : rows) {
        EXPECT_EQ(r.set(), 0) << r.attr;
        EXPECT_EQ(object_attr_getlong(x, S(r.attr)), r.stored) << r.attr << " " << r.stored;
    }
    freeobject(&x->ob);
}

TEST(AttributeValues, TypedReadsConvertSymbolsAndFloats) {
    thing *x = make_thing();
    object_attr_setsym(x, S("s"), S("12"));
    EXPECT_EQ(object_attr_getlong(x, S("s")), 12);
    object_attr_setsym(x, S("s"), S("0.1"));
    // The text is converted in single precision. 0.1f widened to double is not the double 0.1, so
    // the expected value has to take the same way through float.
    EXPECT_EQ(object_attr_getfloat(x, S("s")), static_cast<double>(0.1f));
    object_attr_setsym(x, S("s"), S("abc"));
    // The read runs inside the capture, so both results of the bad text are checked together: the
    // value 0 and the posted complaint.
    EXPECT_THAT(posts_of([&] { EXPECT_EQ(object_attr_getlong(x, S("s")), 0); }), HasSubstr("abc: bad number"));
    object_attr_setfloat(x, S("f"), -2.7);
    EXPECT_EQ(object_attr_getlong(x, S("f")), -2);
    // A name that is not an attribute reads as 0, which the value alone cannot tell from a stored
    // 0. Setting on a null object does report an error, -1.
    EXPECT_EQ(object_attr_getlong(x, S("nosuch")), 0);
    EXPECT_EQ(object_attr_setlong(nullptr, S("l"), 1), -1);
    freeobject(&x->ob);
}

TEST(AttributeValues, OffsetArraysKeepAtMostTheirSize) {
    thing *x = make_thing();
    // Two more values than either array has room for, so a store without a limit would run into
    // the members that follow.
    const t_atom_long five[] = {1, 2, 3, 4, 5};
    // With a count word: three stored, the count says 3, then 1.
    EXPECT_EQ(object_attr_setlong_array(x, S("arr"), 5, five), 0);
    EXPECT_EQ(x->arr_count, 3);
    EXPECT_EQ(longs_of(x, "arr"), (std::vector<t_atom_long>{1, 2, 3}));
    object_attr_setlong(x, S("arr"), 9);
    EXPECT_EQ(longs_of(x, "arr"), (std::vector<t_atom_long>{9}));
    // Without: the rest is cleared when fewer arrive.
    object_attr_setlong_array(x, S("fixed"), 5, five);
    EXPECT_EQ(longs_of(x, "fixed"), (std::vector<t_atom_long>{1, 2, 3}));
    object_attr_setlong(x, S("fixed"), 7);
    EXPECT_EQ(longs_of(x, "fixed"), (std::vector<t_atom_long>{7, 0, 0}));
    // A read with a small maximum still says how many are held.
    t_atom_long two[2] = {};
    // The return value is the number held, 3, and not the number copied, 2. A caller that loops up
    // to the result must take the smaller of it and its own maximum.
    EXPECT_EQ(object_attr_getlong_array(x, S("fixed"), 2, two), 3);
    EXPECT_EQ(two[0], 7);
    freeobject(&x->ob);
}

// An attribute at offset 0 without a setter of its own (its value computed
// by its getter) cannot be set: the default setter would write over the
// object's header.
TEST(AttributeValues, NothingIsStoredOverTheObjectsHeader) {
    static qorclass *c = [] {
        qorclass *k = class_new("at_header", nullptr, nullptr, sizeof(thing), nullptr, 0);
        // The object has no field behind this attribute: offset 0 and a null setter, with a getter
        // that makes up the value. Offset 0 is where the header lies, hence the refusal tested
        // below.
        class_addattr(k, attr_offset_new("computed", S("symbol"), ATTR_SET_OPAQUE_USER | ATTR_SET_OPAQUE,
                                         as_method(+[](object *, object *, long *ac, atom **av) -> t_qor_err {
                                             // Allocates only when the caller brought no buffer;
                                             // otherwise the caller's own atom is filled in.
                                             // Replacing a caller's pointer would leave its buffer
                                             // unfilled.
                                             if (!*av) *av = reinterpret_cast<atom *>(sysmem_newptr(sizeof(atom)));
                                             atom_setsym(*av, S("answer"));
                                             *ac = 1;
                                             return 0;
                                         }),
                                         nullptr, 0));
        // The same situation for an array attribute: neither a count offset nor a data offset, so
        // a store of two values would begin at the header too.
        class_addattr(k, attr_offset_array_new("list", S("long"), 2, 0, nullptr, nullptr, 0, 0));
        class_register(S("nobox"), k);
        return k;
    }();
    auto *x = static_cast<object *>(object_alloc(c));
    // Remembered before the sets, because the method table pointer in the header is among the
    // first things an unwanted store would change. The magic word is compared as well.
    void *const methods = x->messlist;
    for (const char *name : {"computed", "list"}) {
        atom v[2];
        atom_setsym(v, S("overwritten"));
        atom_setsym(v + 1, S("overwritten"));
        // Only a nonzero result is required; the particular error code is left open.
        EXPECT_NE(object_attr_setvalueof(x, S(name), 2, v), 0) << name;
        EXPECT_EQ(x->messlist, methods) << name;
        EXPECT_EQ(x->magic, QOR_MAGIC) << name;
    }
    // The refused set leaves reading intact: the getter still supplies its computed symbol.
    EXPECT_EQ(object_attr_getsym(x, S("computed")), S("answer"));
    freeobject(x);
}

TEST(AttributeValues, LongArraysAreNeitherCutNorOverrun) {
    thing *x = make_thing();
    // This attribute has no offset, so it keeps its value itself and is not bound by the size of a
    // member of thing. It belongs to x alone, and so does the filter added to it later.
    ASSERT_EQ(object_addattr(x, attribute_new("many", S("long"), 0, nullptr, nullptr)), 0);
    std::vector<t_atom_long> v(300);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<t_atom_long>(i);
    EXPECT_EQ(object_attr_setlong_array(x, S("many"), 300, v.data()), 0);
    EXPECT_EQ(longs_of(x, "many"), v);
    // Through a set filter too.
    ASSERT_EQ(attr_addfilterset_clip(object_attr_get(x, S("many")), 0, 1000, 1, 1), 0);
    // Only the last value lies outside 0 to 1000. It must come back as 1000 with the length still
    // 300, which shows that the filter reached the end of the list.
    v[299] = 5000;
    EXPECT_EQ(object_attr_setlong_array(x, S("many"), 300, v.data()), 0);
    std::vector<t_atom_long> got = longs_of(x, "many");
    ASSERT_EQ(got.size(), 300u);
    EXPECT_EQ(got[299], 1000);
    // The array call takes bytes as unsigned, unlike the single-char call. Had 200 become -56, the
    // filter still in place would have turned it into 0, so the expected 200 covers both points.
    std::vector<unsigned char> bytes(300, 200);
    EXPECT_EQ(object_attr_setchar_array(x, S("many"), 300, bytes.data()), 0);
    EXPECT_EQ(longs_of(x, "many"), std::vector<t_atom_long>(300, 200));
    freeobject(&x->ob);
}

TEST(AttributeValues, SelfStoredAndThreadSpecific) {
    object *a = attribute_new_parse("v", S("symbol"), 0, "");
    long ac = 0;
    atom *av = nullptr;
    // The object argument may be null here because the value lives in the attribute itself. With a
    // zero count and a null pointer the getter allocates, and the test frees what it got.
    ASSERT_EQ(attr_getter(a, nullptr, &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getsym(av), S(""));
    sysmem_freeptr(av);
    freeobject(a);
    a = attribute_new_parse("v", S("long"), 0, "");
    ac = 0;
    av = nullptr;
    attr_getter(a, nullptr, &ac, &av);
    EXPECT_EQ(ac, 0);
    freeobject(a);

    // Each thread has its own value in such an attribute. The 5 is set on this thread and can be
    // read back here, while the thread started below must find nothing.
    object *t = attribute_threadspecific_new("t", S("long"), 0, nullptr, nullptr);
    atom one;
    atom_setlong(&one, 5);
    attr_setter(t, nullptr, 1, &one);
    atom got[1];
    // This time the getter is offered a buffer: a count of 1 and a pointer to room for one atom.
    // Nothing is allocated, so nothing is freed.
    atom *gp = got;
    ac = 1;
    attr_getter(t, nullptr, &ac, &gp);
    EXPECT_EQ(atom_getlong(got), 5);
    // The thread is joined before the attribute is freed, as the lambda uses it by reference.
    // ATOM_NONE is expected rather than 0, which separates "never set on this thread" from a
    // stored zero.
    std::thread([&] {
        atom other[1];
        atom *op = other;
        long oc = 1;
        attr_getter(t, nullptr, &oc, &op);
        EXPECT_EQ(other[0].type, ATOM_NONE);
    }).join();
    freeobject(t);
}

TEST(AttributeFilters, ClipAppliesOnEverySetPath) {
    thing *x = make_thing();
    // The thing has no "l" of its own, so this is the attribute of the class. A filter put on it
    // works for every thing, which is why the end of the test has to remove it.
    object *attr = object_attr_get(x, S("l"));
    ASSERT_EQ(attr_addfilterset_clip(attr, 0, 1, 1, 1), 0);
    // Kept outside the table because the "by message" row captures it by reference and uses it
    // each time it is called.
    atom a;
    struct row {
        const char *path;
        // One callable for each way of setting "l". All take a double, so the same inputs can be
        // sent down each path.
        std::function<void(double)> set;
    } rows[] = {
        {"by name", [&](double v) { object_attr_setfloat(x, S("l"), v); }},
        {"by message",
         [&](double v) {
             atom_setfloat(&a, v);
             object_method_typed(x, S("l"), 1, &a, nullptr);
         }},
        {"by argument",
         [&](double v) {
             atom av[2];
             atom_setsym(&av[0], S("@l"));
             atom_setfloat(&av[1], v);
             attr_args_process(x, 2, av);
         }},
        {"by dictionary",
         [&](double v) {
             t_dictionary *d = dictionary_new();
             dictionary_appendfloat(d, S("l"), v);
             attr_dictionary_process(x, d);
             object_free(d);
         }},
    };
    for (const row &r : rows) {
        // 0.7 lies within 0 to 1 and passes the clip, then loses its fraction in the integer
        // field, giving 0. The 5 that follows is cut to 1.
        r.set(0.7);
        EXPECT_EQ(x->l, 0) << r.path;
        r.set(5);
        EXPECT_EQ(x->l, 1) << r.path;
    }
    // A procedure filter in place of the clip: the same paths pass through it.
    t_qor_err (*negate)(object *, object *, long, atom *) = [](object *, object *, long ac, atom *av) -> t_qor_err {
        for (long i = 0; i < ac; ++i) atom_setlong(&av[i], -atom_getlong(&av[i]));
        return 0;
    };
    ASSERT_EQ(attr_addfilterset_proc(attr, as_method(negate)), 0);
    for (const row &r : rows) {
        r.set(3);
        // 3 arrives as -3. The old range began at 0, so -3 also shows that the clip is gone:
        // applied before the negation it would give -1, applied after it 0.
        EXPECT_EQ(x->l, -3) << r.path;
    }
    object *f = object_attr_get(x, S("f"));
    // The value is scaled and kept within 0 to 1: 0.4 * 2 = 0.8 fits and is stored as it is.
    ASSERT_EQ(attr_addfilterset_clip_scale(f, 2, 0, 1, 1, 1), 0);
    object_attr_setfloat(x, S("f"), 0.4);
    EXPECT_DOUBLE_EQ(x->f, 0.8);
    // The class's attributes serve the other tests unfiltered.
    for (object *a : {attr, f}) object_method(a, S("filterset"), nullptr);
    object_attr_setlong(x, S("l"), 5);
    EXPECT_EQ(x->l, 5);
    freeobject(&x->ob);
}

TEST(AttributeFilters, ScaleBothWaysAndProcedures) {
    thing *x = make_thing();
    ASSERT_EQ(object_addattr(x, attribute_new("scaled", S("float64"), 0, nullptr, nullptr)), 0);
    // This adds a filter for reading as well as for setting. The set scales by 4 and the read
    // undoes it, so the 1 comes back as 1; the test looks at this round trip and not at the stored
    // number.
    ASSERT_EQ(attr_addfilter_clip_scale(object_attr_get(x, S("scaled")), 4, 0, 10, 1, 1), 0);
    object_attr_setfloat(x, S("scaled"), 1);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(x, S("scaled")), 1.0);

    ASSERT_EQ(object_addattr(x, attribute_new("doubled", S("long"), 0, nullptr, nullptr)), 0);
    auto twice = [](object *, object *, long ac, atom *av) -> t_qor_err {
        for (long i = 0; i < ac; ++i) atom_setlong(&av[i], 2 * atom_getlong(&av[i]));
        return 0;
    };
    // Fixes the signature the kernel will call with and gives as_method a function pointer instead
    // of a closure object.
    t_qor_err (*fn)(object *, object *, long, atom *) = twice;
    ASSERT_EQ(attr_addfilterset_proc(object_attr_get(x, S("doubled")), as_method(fn)), 0);
    object_attr_setlong(x, S("doubled"), 21);
    EXPECT_EQ(object_attr_getlong(x, S("doubled")), 42);
    EXPECT_EQ(attr_addfilterset_clip(nullptr, 0, 1, 1, 1), -1);
    freeobject(&x->ob);
}

TEST(AttributeAccess, SetsNotifyUnlessExtAccessorsServe) {
    thing *x = make_thing();
    // Attached before the first set, so the counts below start from zero and add up through the
    // test: one after the first set, still one after the quiet set, two at the end.
    watcher w(&x->ob);
    object_attr_setlong(x, S("l"), 3);
    EXPECT_EQ(w.count("attr_modified"), 1);
    // The data of an "attr_modified" notification is the attribute object, which lets a listener
    // tell which attribute changed.
    EXPECT_EQ(w.log.back().data, object_attr_get(x, S("l")));

    object *own = attribute_new("e", S("long"), 0, nullptr, nullptr);
    ASSERT_EQ(object_addattr(x, own), 0);
    EXPECT_EQ(w.count("attr_added"), 1);
    t_qor_err (*ext)(object *, object *, long, atom *) = [](object *, object *, long, atom *) -> t_qor_err {
        return 0;
    };
    // Accessors are installed by message, under the name of their slot. "set_ext" is a slot beside
    // the ordinary setter, so the plain set further down still goes the usual way and is
    // announced.
    object_method(own, S("setmethod"), S("set_ext"), as_method(ext));
    atom a;
    atom_setlong(&a, 1);
    EXPECT_EQ(object_attr_setvalueof_ext(x, S("e"), 1, &a), 0);
    EXPECT_EQ(w.count("attr_modified"), 1);
    EXPECT_EQ(object_attr_setvalueof(x, S("e"), 1, &a), 0);
    EXPECT_EQ(w.count("attr_modified"), 2);
    freeobject(&x->ob);
}

namespace {

// Read by a setter made from a lambda without captures, which has no other way to find its target.
// It is null except during the one set that needs it, and then that setter does nothing.
object *other_target = nullptr;

// A setter that brings a value above 10 back to 10 by setting its attribute
// again, and passes every value on to "l" of the same object.
t_qor_err echoing_set(object *x, object *, long ac, atom *av) {
    // Holds because the object header is the first member of thing and this setter is given only
    // to attributes of things.
    auto *t = reinterpret_cast<thing *>(x);
    if (ac < 1 || !av) return 0;
    const t_atom_long v = atom_getlong(av);
    // Setting 12 comes back in here with 10, and that inner call does the work below. The outer
    // call must return at once, or it would pass 12 on as well.
    if (v > 10) return object_attr_setlong(x, S("echo"), 10);
    // Written straight into the field, so it raises no notification. Tests use it to see the final
    // value without adding an entry to the log.
    t->f = static_cast<double>(v);
    // Goes through the attribute layer on purpose: "l" is announced in its own right while the set
    // of "echo" is still running.
    object_attr_setlong(x, S("l"), v);
    return 0;
}

}  // namespace

TEST(AttributeAccess, ASetterSettingItsOwnAttributeAgainIsAnnouncedOnce) {
    thing *x = make_thing();
    object *echo = attribute_new("echo", S("long"), 0, nullptr, as_method(echoing_set));
    ASSERT_EQ(object_addattr(x, echo), 0);
    watcher w(&x->ob);
    // Turns the log into the names of changed attributes, in the order heard, by asking the
    // attribute carried in each notification. Those attributes must still exist at that moment.
    auto names = [&] {
        std::vector<std::string> out;
        for (const heard &h : w.log)
            if (h.message == "attr_modified")
                out.push_back(static_cast<symbol *>(object_method(h.data, S("getname")))->name);
        return out;
    };
    // Brought back from 12 to 10: "echo" is heard once, after its setters
    // have left the final value; "l", another attribute, as it is set.
    object_attr_setlong(x, S("echo"), 12);
    EXPECT_EQ(x->f, 10);
    EXPECT_EQ(names(), (std::vector<std::string>{"l", "echo"}));
    // The next set is announced again, and so is a set of the same
    // attribute of another object made inside the setter.
    w.log.clear();
    object_attr_setlong(x, S("echo"), 4);
    EXPECT_EQ(names(), (std::vector<std::string>{"l", "echo"}));
    thing *other = make_thing();
    watcher w2(&other->ob);
    // Forwards the values it gets to "l" of another object. Both attributes have the same name, so
    // the test can tell suppression by object and attribute from suppression by name alone.
    t_qor_err (*cross)(object *, object *, long, atom *) = [](object *, object *, long ac, atom *av) -> t_qor_err {
        return other_target ? object_attr_setvalueof(other_target, S("l"), ac, av) : 0;
    };
    object *pass = attribute_new("l", S("long"), 0, nullptr, as_method(cross));
    ASSERT_EQ(object_addattr(other, attribute_new("l", S("long"), 0, nullptr, nullptr)), 0);
    thing *third = make_thing();
    ASSERT_EQ(object_addattr(third, pass), 0);
    other_target = &other->ob;
    watcher w3(&third->ob);
    // The set on third calls the forwarding setter, which sets "l" on other in the midst of it.
    // Both sets must be announced, once on each object.
    object_attr_setlong(third, S("l"), 5);
    other_target = nullptr;
    EXPECT_EQ(w2.count("attr_modified"), 1);
    EXPECT_EQ(w3.count("attr_modified"), 1);
    freeobject(&third->ob);
    freeobject(&other->ob);
    freeobject(&x->ob);
}

TEST(AttributeAccess, SetmethodInstallsTheGivenAccessorAndNullPutsTheDefaultBack) {
    thing *x = make_thing();
    object *own = attribute_new("m", S("long"), 0, nullptr, nullptr);
    ASSERT_EQ(object_addattr(x, own), 0);
    // A getter for one value: atom_alloc provides the atom, in the caller's buffer or a new one,
    // and the getter fills in 7 whatever has been stored.
    t_qor_err (*seven)(object *, object *, long *, atom **) = [](object *, object *, long *ac, atom **av) -> t_qor_err {
        char alloc = 0;
        atom_alloc(ac, av, &alloc);
        atom_setlong(*av, 7);
        return 0;
    };
    object_method(own, S("setmethod"), S("get"), as_method(seven));
    EXPECT_EQ(reinterpret_cast<method>(object_method(own, S("getmethod"), S("get"))), as_method(seven));
    EXPECT_EQ(object_attr_getlong(x, S("m")), 7);
    // Null does not leave the slot empty. "getmethod" then answers with attribute_method_get, and
    // the 3 set afterwards can be read again in place of the constant 7.
    object_method(own, S("setmethod"), S("get"), nullptr);
    EXPECT_EQ(reinterpret_cast<method>(object_method(own, S("getmethod"), S("get"))), as_method(attribute_method_get));
    object_attr_setlong(x, S("m"), 3);
    EXPECT_EQ(object_attr_getlong(x, S("m")), 3);
    freeobject(&x->ob);
}

TEST(AttributeAccess, TouchParseTouchesOnlyAttributes) {
    thing *x = make_thing();
    watcher w(&x->ob);
    // The words are tried one by one: "l" is touched although a word before it and one after it
    // are no attributes, and the result is -1 because of those.
    EXPECT_EQ(object_attr_touch_parse(x, "nothing l nada"), -1);
    // An ASSERT, since log.back() on the next line must not be reached with an empty log.
    ASSERT_EQ(w.count("attr_modified"), 1);
    EXPECT_EQ(w.log.back().data, object_attr_get(x, S("l")));
    EXPECT_EQ(object_attr_touch(x, S("nada")), -1);
    freeobject(&x->ob);
}

TEST(AttributeAccess, InstanceAttributesNamesDumpAndDelete) {
    thing *x = make_thing();
    // Has the name of a class attribute and hides it for lookups on this object. The thing's field
    // l is not behind it; it keeps its own value.
    object *own = attribute_new("l", S("long"), 0, nullptr, nullptr);
    ASSERT_EQ(object_addattr(x, own), 0);
    EXPECT_EQ(object_attr_get(x, S("l")), own);
    object *a = nullptr;
    long get = 0;
    object_attr_method(x, S("l"), &a, &get);
    EXPECT_EQ(a, class_attr_get(thing_class(), S("l")));  // messages reach the class's attribute first
    long n = 0;
    symbol **names = nullptr;
    object_attr_getnames(x, &n, &names);
    // The class brings c, l, f, s, arr, fixed and hidden, which makes 7. A duplicate entry for "l"
    // would make it 8.
    EXPECT_EQ(n, 7);  // the instance's l is the class's name too
    sysmem_freeptr(names);

    std::vector<std::string> dumped;
    // Points at a local vector, which outlives the thing because x is freed before the test
    // returns.
    x->dumped = &dumped;
    object_attr_setlong(x, S("fixed"), 4);
    // The attribute's name is what follows "get", so the bare word names nothing and gives -1.
    // "getfixed" works both through this function and as a message to the object, hence two equal
    // lines in the dump.
    EXPECT_EQ(object_attr_dumpout(x, S("get")), -1);
    EXPECT_EQ(object_attr_dumpout(x, S("getfixed")), 0);
    atom none;
    object_method_typed(x, S("getfixed"), 0, &none, nullptr);
    EXPECT_EQ(dumped, (std::vector<std::string>{"fixed 4 0 0", "fixed 4 0 0"}));

    watcher w(&x->ob);
    EXPECT_EQ(object_deleteattr(x, S("l")), 0);
    EXPECT_EQ(w.count("attr_deleted"), 1);
    // With the object's own "l" deleted, the lookup falls back to the one of the class, which was
    // hidden and not replaced.
    EXPECT_EQ(object_attr_get(x, S("l")), class_attr_get(thing_class(), S("l")));
    EXPECT_EQ(object_deleteattr(x, nullptr), -2);
    freeobject(&x->ob);
}

// The offset is the number of atoms in front of the first attribute name. Without a name it is the
// whole count, so "100 200" gives 2; a lone "@" names nothing and is counted as a value, giving 1.
TEST(AttributeArgs, OffsetsOfAttributeArguments) {
    struct row {
        std::vector<const char *> words;
        long offset;
    } rows[] = {{{"100", "@active", "1"}, 1}, {{"100", "200"}, 2}, {{"@"}, 1}, {{}, 0}};
    for (const row &r : rows) {
        std::vector<atom> av(r.words.size());
        for (size_t i = 0; i < r.words.size(); ++i) atom_setsym(&av[i], S(r.words[i]));
        EXPECT_EQ(attr_args_offset(static_cast<short>(av.size()), av.data()), r.offset);
    }
}

TEST(AttributeArgs, GroupsAreAppliedInOrder) {
    thing *x = make_thing();
    for (const char *n : {"a", "b"}) object_addattr(x, attribute_new(n, S("long"), 0, nullptr, as_method(recording_set)));
    // Builds an argument list from words: those beginning with "@" become symbols, the others
    // integers. Words must not be empty, as the first character is looked at.
    auto args = [](std::vector<const char *> words) {
        std::vector<atom> av(words.size());
        for (size_t i = 0; i < words.size(); ++i) {
            if (words[i][0] == '@') atom_setsym(&av[i], S(words[i]));
            else atom_setlong(&av[i], std::atol(words[i]));
        }
        return av;
    };
    struct row {
        std::vector<const char *> words;
        long flags;
        // The expected setter calls. A name followed directly by another name is set with no
        // values, giving "a:0"; a name at the very end is dropped unless ATTR_ARGS_EMPTY_LAST is
        // given; with ATTR_ARGS_CHECK_ONLY no setter runs.
        std::vector<std::string> calls;
    } rows[] = {{{"@a", "@b", "2"}, 0, {"a:0", "b:1"}},
                {{"@a", "1", "@b"}, 0, {"a:1"}},
                {{"@a", "1", "@b"}, ATTR_ARGS_EMPTY_LAST, {"a:1", "b:0"}},
                {{"@a", "1", "@b", "2"}, ATTR_ARGS_CHECK_ONLY, {}}};
    for (const row &r : rows) {
        set_calls().clear();
        std::vector<atom> av = args(r.words);
        attr_args_process_flags(x, static_cast<short>(av.size()), av.data(), r.flags);
        EXPECT_EQ(set_calls(), r.calls);
    }
    // Two refused names, one unknown and one closed to users, stand in front of a good one. Each
    // is reported with its name, and processing goes on to set "a".
    std::vector<atom> bad = args({"@zz", "1", "@hidden", "2", "@a", "3"});
    set_calls().clear();
    std::string posted = posts_of([&] { attr_args_process(x, static_cast<short>(bad.size()), bad.data()); });
    EXPECT_THAT(posted, HasSubstr("\"zz\" is not a valid attribute argument"));
    EXPECT_THAT(posted, HasSubstr("\"hidden\" is not a valid attribute argument"));
    EXPECT_EQ(set_calls(), (std::vector<std::string>{"a:1"}));

    std::vector<atom> twice = args({"@a", "1", "@a", "2"});
    set_calls().clear();
    t_atomarray *names = attr_args_process_getnames(x, 4, twice.data());
    ASSERT_TRUE(names);
    // "@a" occurs twice and its setter runs twice, yet the returned array lists the name once. The
    // array is the caller's to free.
    EXPECT_EQ(atomarray_getsize(names), 1);
    EXPECT_EQ(set_calls().size(), 2u);
    freeobject(reinterpret_cast<object *>(names));

    // The sets above left "a" marked as changed; afterwards the mark must be gone from its flags.
    object_attr_cleanall(x);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(object_attr_get(x, S("a")), S("getflags"))) & ATTR_DIRTY, 0);
    freeobject(&x->ob);
}

// An attribute object of a class of its own: it keeps its flags itself and
// answers for them by message.
struct foreign_attr {
    object ob;
    symbol *name;
    t_atom_long flags;
};

void *foreign_getname(foreign_attr *a) { return a->name; }
// Method results travel as void pointers, so the flags word is cast into one here and cast back by
// whoever sent the message. foreign_setflags takes its argument the same way.
void *foreign_getflags(foreign_attr *a) { return reinterpret_cast<void *>(a->flags); }
void foreign_setflags(foreign_attr *a, void *flags) { a->flags = reinterpret_cast<t_atom_long>(flags); }

qorclass *foreign_attr_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("at_foreign_attr", nullptr, nullptr, sizeof(foreign_attr), nullptr, 0);
        // These three messages are all that the class answers of its own. The attribute layer can
        // know the name and flags of such an object only by sending them, as its record has
        // another layout.
        class_addmethod(k, as_method(foreign_getname), "getname", ARG_DIRECT, 0);
        class_addmethod(k, as_method(foreign_getflags), "getflags", ARG_DIRECT, 0);
        class_addmethod(k, as_method(foreign_setflags), "setflags", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// Cleaning clears the changed mark of every attribute of the object: its
// class's, its own, and one of another kind, which is told by message; the
// other flags stay.
TEST(AttributeArgs, CleaningClearsTheChangedMarkOfEveryKindOfAttribute) {
    thing *x = make_thing();
    object_addattr(x, attribute_new("own", S("long"), 0, nullptr, nullptr));
    auto *other = static_cast<foreign_attr *>(object_alloc(foreign_attr_class()));
    other->name = S("other");
    // The mark is set by hand, as nothing sets this attribute in the test. The second flag is
    // there to show that cleaning removes one bit and does not reset the word.
    other->flags = ATTR_DIRTY | ATTR_SET_OPAQUE_USER;
    ASSERT_EQ(object_addattr(x, &other->ob), 0);
    atom one;
    atom_setlong(&one, 1);
    for (const char *name : {"l", "s", "own"}) object_attr_setvalueof(x, S(name), 1, &one);
    auto flags_of = [&](const char *name) {
        return reinterpret_cast<t_atom_long>(object_method(object_attr_get(x, S(name)), S("getflags")));
    };
    // Checks first that all four carry the mark. Without this the checks after the cleaning would
    // also pass if the sets had marked nothing.
    for (const char *name : {"l", "s", "own", "other"}) ASSERT_TRUE(flags_of(name) & ATTR_DIRTY) << name;
    object_attr_cleanall(x);
    for (const char *name : {"l", "s", "own", "other"}) EXPECT_FALSE(flags_of(name) & ATTR_DIRTY) << name;
    EXPECT_EQ(other->flags, ATTR_SET_OPAQUE_USER);
    freeobject(&x->ob);
}

namespace {

// An attribute of a class derived from the kernel's attribute class: the
// kernel's record, and a flags word of its own for a class that answers
// "getflags" itself.
struct derived_attr {
    // The members from here to lock have to match the kernel's attribute record in order and type,
    // because the kernel's accessors work on this memory through their own view of it.
    object ob;
    symbol *name, *type;
    t_atom_long flags;
    method getter, setter;
    object *get_filter, *set_filter;
    t_atom_long reserved;
    char *data;
    t_atom_long count;
    t_systhread_mutex lock;
    // Has to come after the record's members so that it does not shift them. It is what "getflags"
    // answers once own_getflags has been added to the class.
    t_atom_long own_flags;
};

void *own_getflags(derived_attr *a) { return reinterpret_cast<void *>(a->own_flags); }

// Makes a new class on each call, unlike thing_class, so a name should be used once. The parent is
// linked in before the class is registered, and the kernel's accessors are inherited from it.
qorclass *derived_attr_class(const char *name) {
    qorclass *c = class_new(name, nullptr, nullptr, sizeof(derived_attr), nullptr, 0);
    class_subclass(class_findbyname(S("nobox"), S("attribute"), nullptr), c);
    class_register(S("nobox"), c);
    return c;
}

// Does by hand what attribute_new does for the kernel's own class: object_alloc gives only the
// bare object, so the name, type and accessors, the mutex and the count are filled in here before
// the attribute is used.
derived_attr *derived_attr_new(qorclass *c, const char *name) {
    auto *a = static_cast<derived_attr *>(object_alloc(c));
    attr_object_setup(&a->ob, S(name), S("long"), 0, as_method(attribute_method_get),
                      as_method(attribute_method_set));
    systhread_mutex_new(&a->lock, 0);
    a->count = 1;
    return a;
}

}  // namespace

// What the attribute layer reads of an attribute of a derived class is what
// the attribute answers by message: its record while the class keeps the
// kernel's accessors, its own answer once it has one (also when it takes it
// after its attributes were read).
TEST(AttributeAccess, DerivedAttributeClassesAreReadAsTheyAnswer) {
    thing *x = make_thing();
    qorclass *c = derived_attr_class("at_derived_attr");
    derived_attr *a = derived_attr_new(c, "derived");
    ASSERT_EQ(object_addattr(x, &a->ob), 0);
    auto flags = [a] { return reinterpret_cast<t_atom_long>(object_method(&a->ob, S("getflags"))); };
    // Clears whatever adding the attribute may have left, so that the mark seen after the set must
    // come from the set.
    object_attr_cleanall(x);
    ASSERT_FALSE(flags() & ATTR_DIRTY);
    object_attr_setlong(x, S("derived"), 5);
    EXPECT_EQ(object_attr_getlong(x, S("derived")), 5);
    EXPECT_TRUE(flags() & ATTR_DIRTY);
    object_method(&a->ob, S("setflags"), reinterpret_cast<void *>(ATTR_SET_OPAQUE_USER));
    EXPECT_FALSE(object_attr_usercanset(x, S("derived")));
    EXPECT_TRUE(object_attr_usercanget(x, S("derived")));

    // The class answers its flags itself from now on: a set marks what it
    // answers changed (the record takes them through "setflags").
    class_addmethod(c, as_method(own_getflags), "getflags", ARG_DIRECT, 0);
    a->own_flags = ATTR_GET_OPAQUE_USER;
    object_attr_setlong(x, S("derived"), 6);
    // The set asked for the flags and got own_flags, added the changed mark and sent the sum back
    // through "setflags", which writes the record. The record's earlier ATTR_SET_OPAQUE_USER is
    // therefore replaced.
    EXPECT_EQ(a->flags, ATTR_GET_OPAQUE_USER | ATTR_DIRTY);
    // Both answers follow own_flags, which forbids reading and not setting: the reverse of what
    // the record said before the class took over.
    EXPECT_TRUE(object_attr_usercanset(x, S("derived")));
    EXPECT_FALSE(object_attr_usercanget(x, S("derived")));
    freeobject(&x->ob);
}

TEST(AttributeAttributes, ClassAttributesCarryAttributes) {
    qorclass *c = thing_class();
    // Put on the shared class attribute and left there, so "l" of every thing keeps this label for
    // the rest of the run.
    EXPECT_EQ(class_attr_addattr_parse(c, "l", "label", S("symbol"), 0, "Level"), 0);
    EXPECT_EQ(object_attr_attr_getsym(nullptr, S("l"), S("label")), nullptr);
    thing *x = make_thing();
    EXPECT_EQ(object_attr_attr_getsym(x, S("l"), S("label")), S("Level"));
    std::string posted;
    posted = posts_of([&] { EXPECT_EQ(class_attr_addattr_parse(c, "nosuch", "label", S("symbol"), 0, "x"), -1); });
    EXPECT_THAT(posted, HasSubstr("class_attr_addattr: error, class at_thing does not have attr nosuch"));
    freeobject(&x->ob);
}

TEST(AttributeAttributes, FreezingKeepsAValueOnTheObjectsOwnCopy) {
    thing *x = make_thing();
    // Unfreezing an attribute that is not frozen is an error, just as freezing an unknown one is.
    EXPECT_EQ(object_attr_freeze(x, S("c"), 0), -1);
    EXPECT_EQ(object_attr_freeze(x, S("nosuch"), 1), -1);
    object_attr_setlong(x, S("c"), 5);
    watcher w(&x->ob);
    EXPECT_EQ(object_attr_freeze(x, S("c"), 1), 0);
    EXPECT_EQ(w.count("attr_freeze"), 1);
    // Freezing gave x an attribute object of its own for "c". The marks "frozen" and "freezevalue"
    // sit on that copy, so the class's attribute, and with it other things, stays as it was.
    EXPECT_NE(object_attr_get(x, S("c")), class_attr_get(thing_class(), S("c")));
    EXPECT_EQ(class_attr_attr_get(thing_class(), S("c"), S("frozen")), nullptr);
    EXPECT_TRUE(object_attr_frozen(x, S("c")));
    EXPECT_EQ(object_attr_attr_getlong(x, S("c"), S("freezevalue")), 5);
    // The live value moves to 9 while the frozen read below still gives 5: freezing remembers a
    // value and does not lock the attribute.
    object_attr_setlong(x, S("c"), 9);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof_frozen(x, S("c"), 1, &ac, &av), 0);
    EXPECT_EQ(atom_getlong(av), 5);
    sysmem_freeptr(av);
    EXPECT_EQ(object_attr_freeze(x, S("c"), 0), 0);
    EXPECT_FALSE(object_attr_frozen(x, S("c")));
    // Both are reset because the buffer they described has been freed. A leftover pointer would be
    // taken for a buffer offered by the caller.
    ac = 0;
    av = nullptr;
    EXPECT_EQ(object_attr_getvalueof_frozen(x, S("c"), 1, &ac, &av), -1);
    freeobject(&x->ob);
}

TEST(AttributeState, DisabledAndInvisible) {
    thing *x = make_thing();
    thing *y = make_thing();
    watcher w(&x->ob);
    EXPECT_EQ(object_attr_setdisabled(x, S("nosuch"), 1), -1);
    object *t = nullptr;
    EXPECT_NE(object_obex_lookup(x, S("disabledattrs"), &t), 0);  // no table made
    EXPECT_EQ(object_attr_setdisabled(x, S("f"), 1), 0);
    EXPECT_EQ(w.count("attr_setdisabled"), 1);
    EXPECT_EQ(object_attr_getdisabled(x, S("f")), 1);
    EXPECT_EQ(object_attr_getdisabled(y, S("f")), 0);
    // The class's word wins over the instance's.
    object_attr_setdisabled(y, S("s"), 0);
    // Acts on all things, so it is undone two lines below. While it stands, y reports "s" as
    // disabled although y itself was told 0.
    class_attr_setdisabled(thing_class(), S("s"), 1);
    EXPECT_EQ(object_attr_getdisabled(y, S("s")), 1);
    class_attr_setdisabled(thing_class(), S("s"), 0);

    EXPECT_EQ(object_attr_getinvisible(x, S("f")), 0);
    EXPECT_EQ(object_attr_setinvisible(x, S("f"), 1), 0);
    EXPECT_EQ(w.count("attr_setinvisible"), 1);
    EXPECT_EQ(object_attr_getinvisible(x, S("f")), 1);
    // The mark belongs to x only; the same attribute of y stays open to inspection.
    EXPECT_FALSE(object_attr_inspectable(x, S("f"), 0));
    EXPECT_TRUE(object_attr_inspectable(y, S("f"), 0));
    freeobject(&x->ob);
    freeobject(&y->ob);
}

// Each reason an attribute is kept out of an inspector, with and without the
// read-only preference.
TEST(AttributeState, InspectableAttributes) {
    thing *x = make_thing();
    struct row {
        const char *name;
        long flags;
        const char *attrattr;  // attribute-attribute set on it, or null
        long flag_table;       // -1 none, else the invisible flag set through the object's table
        // The expected answers without and with the read-only preference. They differ in one row,
        // "noset": an attribute that can be read but not set is shown only when read-only ones are
        // wanted.
        bool shown, shown_readonly;
    };
    const row rows[] = {
        {"plain", 0, nullptr, -1, true, true},
        {"noget", ATTR_GET_OPAQUE_USER, nullptr, -1, false, false},
        {"noset", ATTR_SET_OPAQUE_USER, nullptr, -1, false, true},
        {"aliased", 0, "alias", -1, false, false},
        {"invisible", 0, "invisible", -1, false, false},
        {"unhidden", 0, "invisible", 0, true, true},  // the object's table wins
        {"hidden", 0, nullptr, 1, false, false},
        {"dynamic", 0, "dynamicattr", -1, false, false},
    };
    for (const row &r : rows) {
        ASSERT_EQ(object_addattr(x, attribute_new(r.name, S("long"), r.flags, nullptr, nullptr)), 0);
        if (r.attrattr) {
            // An alias names another attribute and is stored as a symbol; the other marks are
            // integers switched on with 1.
            if (std::strcmp(r.attrattr, "alias") == 0)
                object_attr_addattr_parse(x, S(r.name), S("alias"), S("symbol"), 0, "plain");
            else
                object_attr_addattr_parse(x, S(r.name), S(r.attrattr), S("long"), 0, "1");
        }
        // The per-object table can override the mark on the attribute: "unhidden" is marked
        // invisible but has a 0 in the table, and is shown.
        if (r.flag_table >= 0) object_attr_setinvisible(x, S(r.name), r.flag_table);
    }
    // A second loop, so that the questions are asked with all the attributes in place, among them
    // "plain", to which the alias refers.
    for (const row &r : rows) {
        EXPECT_EQ(object_attr_inspectable(x, S(r.name), 0) != 0, r.shown) << r.name;
        EXPECT_EQ(object_attr_inspectable(x, S(r.name), 1) != 0, r.shown_readonly) << r.name;
    }
    EXPECT_FALSE(object_attr_inspectable(x, S("nosuch"), 1));
    object_attr_addattr_parse(x, S("plain"), S("dynamicattr"), S("long"), 0, "0");
    EXPECT_TRUE(object_attr_inspectable(x, S("plain"), 0)) << "a dynamicattr of 0 hides nothing";
    freeobject(&x->ob);
}

TEST(AttributeState, FilteredNamesAndQuestions) {
    thing *x = make_thing();
    object_addattr(x, attribute_new("autosave", S("long"), 0, nullptr, nullptr));
    object_addattr(x, attribute_new("mine", S("long"), 0, nullptr, nullptr));
    // Returns the names sorted, so the tests depend on which names pass and not on their order.
    // The array may be null when nothing passes, and it belongs to the caller.
    auto names_of = [&](long flags) {
        long n = 0;
        symbol **names = nullptr;
        object_attr_getnames_filtered(x, flags, &n, &names);
        std::vector<std::string> out;
        for (long i = 0; i < n; ++i) out.push_back(names[i]->name);
        if (names) sysmem_freeptr(names);
        std::sort(out.begin(), out.end());
        return out;
    };
    // Only "mine" remains: this flag leaves out the class's names and also "autosave", although
    // that was added to the object just like "mine".
    EXPECT_EQ(names_of(0x8), (std::vector<std::string>{"mine"}));
    std::vector<std::string> cls = names_of(0x40);
    EXPECT_NE(std::find(cls.begin(), cls.end(), "autosave"), cls.end());
    EXPECT_EQ(std::find(cls.begin(), cls.end(), "mine"), cls.end());
    std::vector<std::string> settable = names_of(0x2);
    EXPECT_EQ(std::find(settable.begin(), settable.end(), "hidden"), settable.end());

    t_hashtab *tab = object_attr_getnametab(x);
    ASSERT_TRUE(tab);
    EXPECT_TRUE(hashtab_hasentry(tab, S("mine")));
    EXPECT_TRUE(hashtab_hasentry(tab, S("fixed")));
    freeobject(reinterpret_cast<object *>(tab));

    struct row {
        const char *name;
        // By the rows: 1 for single integers, 2 for a float, and 0 for a symbol, an array or an
        // unknown name. "fixed" holds integers and still gives 0.
        long numeric;
    } rows[] = {{"c", 1}, {"l", 1}, {"f", 2}, {"s", 0}, {"fixed", 0}, {"nosuch", 0}};
    for (const row &r : rows) EXPECT_EQ(object_attr_numeric(x, S(r.name)), r.numeric) << r.name;

    // The first sticky attribute creates an entry in the object's obex under "sticky_method";
    // clearing "all" removes the entry itself and not only its contents.
    EXPECT_EQ(object_sticky(x, S("sticky_method"), S("label"), attribute_new_sym("label", S("symbol"), 0, S("a"))),
              0);
    object *st = nullptr;
    EXPECT_EQ(object_obex_lookup(x, S("sticky_method"), &st), 0);
    EXPECT_EQ(object_sticky_clear(x, S("sticky_method"), S("all")), 0);
    EXPECT_NE(object_obex_lookup(x, S("sticky_method"), &st), 0);
    EXPECT_EQ(object_sticky(x, nullptr, S("label"), nullptr), -2);
    freeobject(&x->ob);
}

TEST(AttributeText, TextAndFormatOfValues) {
    thing *x = make_thing();
    object *a = attribute_new_parse("five", S("long"), 0, "1 2 3 4 5");
    long len = 0;
    char *text = nullptr;
    // The 2 limits the text to two values, and "..." stands for those left out. With a null
    // pointer and zero length the text is allocated for the caller; the call further down passes 0
    // and gets no such cut.
    ASSERT_EQ(attr_gettext(a, &x->ob, &len, &text, 2, 0, 0), 0);
    ASSERT_TRUE(text);
    EXPECT_STREQ(text, "1 2 ...");
    sysmem_freeptr(text);
    // Room for five characters and the terminator, so "1 2 3 4 5" is cut after "1 2 3". Here len
    // goes in as the size of the buffer and text points at it, so nothing is allocated.
    char small[6];
    text = small;
    len = sizeof small;
    ASSERT_EQ(attr_gettext(a, &x->ob, &len, &text, 0, 0, 0), 0);
    EXPECT_STREQ(small, "1 2 3");

    // Collects the numbers of the placeholder atoms, writing -1 for any other kind of atom so that
    // it shows up in the comparison. Three values give 1, 2, 3; an attribute without values still
    // gives a single placeholder.
    auto format_of = [&](object *attr) {
        long ac = 0;
        atom *av = nullptr;
        attr_getformat(attr, &x->ob, &ac, &av);
        std::vector<long> out;
        for (long i = 0; i < ac; ++i) out.push_back(av[i].type == ATOM_DOLLAR ? av[i].value.w_long : -1);
        if (av) sysmem_freeptr(av);
        return out;
    };
    object *three = attribute_new_parse("three", S("long"), 0, "7 8 9");
    object *none = attribute_new_parse("none", S("long"), 0, "");
    EXPECT_EQ(format_of(three), (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(format_of(none), (std::vector<long>{1}));
    // None of these was added to an object, so the test has to free them itself.
    for (object *o : {a, three, none}) freeobject(o);
    freeobject(&x->ob);
}

// An attribute made from text keeps every atom of it, however many: short
// texts and long ones are read on different roads.
TEST(AttributeText, AValueParsedFromTextKeepsAllItsAtoms) {
    // The counts gather around 32, with 31 and 33 on either side, and reach from no atoms at all
    // to 300.
    for (int count : {0, 1, 31, 32, 33, 64, 300}) {
        std::string text;
        std::vector<t_atom_long> expected;
        for (int i = 0; i < count; ++i) {
            // The numbers go up in steps of 3, so a lost, repeated or swapped atom changes the
            // comparison.
            text += (i ? " " : "") + std::to_string(i * 3);
            expected.push_back(i * 3);
        }
        object *a = attribute_new_parse("v", S("long"), 0, text.c_str());
        ASSERT_NE(a, nullptr) << count;
        long ac = 0;
        atom *av = nullptr;
        ASSERT_EQ(attr_getter(a, nullptr, &ac, &av), 0) << count;
        std::vector<t_atom_long> got;
        for (long i = 0; i < ac; ++i) got.push_back(atom_getlong(&av[i]));
        EXPECT_EQ(got, expected) << count;
        if (av) sysmem_freeptr(av);
        freeobject(a);
    }
}

TEST(AttributeAttributes, ValuesFromOtherSources) {
    thing *x = make_thing();
    thing *y = make_thing();
    object_attr_setlong(x, S("c"), 12);
    // Copies the value of "c" from x to "c" of y; the two names are given separately and need not
    // be equal.
    EXPECT_EQ(object_attr_setattrval(y, S("c"), S("c"), &x->ob), 0);
    EXPECT_EQ(y->c, 12);
    EXPECT_EQ(object_attr_setparse(y, S("fixed"), "4 5"), 0);
    EXPECT_EQ(longs_of(y, "fixed"), (std::vector<t_atom_long>{4, 5, 0}));
    EXPECT_EQ(object_attr_setformat(y, S("s"), "s", S("word")), 0);
    EXPECT_EQ(y->s, S("word"));
    // The attribute is created with the three values that "fixed" of y holds at that moment and
    // lives on x afterwards.
    object *a = attribute_new_attrval("copy", S("long"), 0, S("fixed"), &y->ob);
    ASSERT_EQ(object_addattr(x, a), 0);
    EXPECT_EQ(longs_of(x, "copy"), (std::vector<t_atom_long>{4, 5, 0}));
    // The arguments after the format are variadic and must have the exact types its letters call
    // for: a double for "f", a long for "l". That is why the 2 is written 2L.
    EXPECT_EQ(object_addattr_format(x, "fmt", S("float64"), 0, "fl", 1.5, 2L), 0);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(x, S("fmt")), 1.5);
    freeobject(&x->ob);
    freeobject(&y->ob);
}

namespace {

// A setter that records each call as "name=v1,v2" (integers, symbols, "obj").
std::vector<std::string> &valued_calls() {
    static std::vector<std::string> v;
    return v;
}
t_qor_err valued_set(object *, object *attr, long ac, atom *av) {
    // Builds the text from the kind of each atom, without converting: 1 and the symbol deep give
    // "b=1,deep", and a set without values ends in "=".
    std::string t = std::string(static_cast<symbol *>(object_method(attr, S("getname")))->name) + "=";
    for (long i = 0; i < ac; ++i) {
        if (i) t += ",";
        if (av[i].type == ATOM_SYM) t += av[i].value.w_sym->name;
        else if (av[i].type == ATOM_OBJ) t += "obj";
        else t += std::to_string(atom_getlong(&av[i]));
    }
    valued_calls().push_back(t);
    return 0;
}

// A thing with recording attributes of its own for the given names.
thing *make_recording_thing(std::initializer_list<const char *> names, t_atom_long flags = 0) {
    thing *x = make_thing();
    for (const char *n : names) object_addattr(x, attribute_new(n, S("atom"), flags, nullptr, as_method(valued_set)));
    return x;
}

atom sym_atom(const char *s) {
    atom a;
    atom_setsym(&a, S(s));
    return a;
}
atom long_atom(t_atom_long v) {
    atom a;
    atom_setlong(&a, v);
    return a;
}

// Asks the attribute by message for its flags, so it works for any attribute object that answers
// "getflags".
bool dirty(object *attr) {
    return reinterpret_cast<t_atom_long>(object_method(attr, S("getflags"))) & ATTR_DIRTY;
}

}  // namespace

TEST(AttributeDictionaries, ArgumentGroupsBecomeEntries) {
    t_dictionary *d = dictionary_new();
    t_string *str = string_new("@notaname");
    // Read in groups: 100 stands before the first name and is dropped, "size" gets 3 and 4, "name"
    // gets foo, "empty" gets nothing and makes no entry, and "s" gets the string object. That
    // leaves 3 entries.
    atom av[] = {long_atom(100), sym_atom("@size"), long_atom(3),  long_atom(4), sym_atom("@name"),
                 sym_atom("foo"), sym_atom("@empty"), sym_atom("@s"), {}};
    av[8].type = ATOM_OBJ;
    av[8].value.w_obj = reinterpret_cast<object *>(str);  // a string is a value here, not a name
    attr_args_dictionary(d, 9, av);
    // Two values are stored as an atom array, while the single value of "name" can be read back
    // directly as a symbol.
    EXPECT_TRUE(dictionary_entryisatomarray(d, S("size")));
    long ac = 0;
    atom *got = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, S("size"), &ac, &got), 0);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getlong(&got[1]), 4);
    symbol *name = nullptr;
    EXPECT_EQ(dictionary_getsym(d, S("name"), &name), 0);
    EXPECT_EQ(name, S("foo"));
    EXPECT_FALSE(dictionary_hasentry(d, S("empty")));
    EXPECT_TRUE(dictionary_hasentry(d, S("s")));
    EXPECT_EQ(dictionary_getentrycount(d), 3);
    attr_args_dictionary(nullptr, 9, av);  // nothing to fill
    object_free(d);
    EXPECT_STREQ(string_getptr(str), "@notaname");  // still the caller's
    object_free(str);
}

TEST(AttributeDictionaries, ProcessSetsNamedAttributesThenParameterEnableThenCleans) {
    // "parameter_enable" comes first here and first in the dictionary, so its place at the end of
    // the recorded calls cannot come from either order.
    thing *x = make_recording_thing({"parameter_enable", "a", "b", "str", "style"});
    object_addattr(x, attribute_new("boxonly", S("atom"), ATTR_IS_JBOXATTR, nullptr, as_method(valued_set)));
    watcher w(&x->ob);
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, S("parameter_enable"), 1);
    dictionary_appendlong(d, S("a"), 7);
    dictionary_appendsym(d, S("style"), S("fancy"));
    dictionary_appendlong(d, S("nosuch"), 1);
    dictionary_appendlong(d, S("boxonly"), 1);
    t_string *inner = string_new("deep");
    atom list[] = {long_atom(1), {}};
    list[1].type = ATOM_OBJ;
    list[1].value.w_obj = reinterpret_cast<object *>(inner);
    dictionary_appendatoms(d, S("b"), 2, list);  // a string inside a list arrives as a symbol
    dictionary_appendstring(d, S("str"), "text");
    valued_calls().clear();
    attr_dictionary_process(x, d);
    // Five attributes are left to consider after the unknown name and the box attribute are
    // skipped, and "style" is passed over as well. The string entry and the string inside the list
    // both arrive as symbols.
    EXPECT_EQ(valued_calls(), (std::vector<std::string>{"a=7", "b=1,deep", "str=text", "parameter_enable=1"}));
    // One for each of the four recorded calls; the skipped entries announce nothing.
    EXPECT_EQ(w.count("attr_modified"), 4);
    for (const char *n : {"a", "b", "str", "parameter_enable"}) EXPECT_FALSE(dirty(object_attr_get(x, S(n)))) << n;
    EXPECT_FALSE(dirty(object_attr_get(x, S("l"))));
    // Nothing to apply: no calls.
    valued_calls().clear();
    attr_dictionary_process(x, nullptr);
    attr_dictionary_process(nullptr, d);
    EXPECT_TRUE(valued_calls().empty());
    object_free(d);  // with the string, which the list owned
    freeobject(&x->ob);
}

TEST(AttributeDictionaries, AtomArrayAttributesTakeTheArrayItself) {
    thing *x = make_recording_thing({"arr", "plain"});
    // This mark on the attribute changes how its entry is delivered: one atom that refers to the
    // array object, where "plain" gets the two values themselves.
    ASSERT_EQ(object_attr_addattr_parse(x, S("arr"), S("atomarray"), S("long"), 0, "1"), 0);
    t_dictionary *d = dictionary_new();
    atom two[] = {long_atom(5), long_atom(6)};
    dictionary_appendatoms(d, S("arr"), 2, two);
    dictionary_appendatoms(d, S("plain"), 2, two);
    valued_calls().clear();
    attr_dictionary_process(x, d);
    EXPECT_EQ(valued_calls(), (std::vector<std::string>{"arr=obj", "plain=5,6"}));
    object_free(d);
    freeobject(&x->ob);
}

TEST(AttributeDictionaries, ParameterEnableIsAppliedLastFromArgumentsToo) {
    thing *x = make_recording_thing({"parameter_enable", "a", "b"});
    struct row {
        std::vector<atom> args;
        // In the first row "parameter_enable" is given first and must still be set last. The other
        // two rows show that an empty group is applied in the middle and dropped at the end.
        std::vector<std::string> calls;
    } rows[] = {
        {{sym_atom("@parameter_enable"), long_atom(1), sym_atom("@a"), long_atom(2)},
         {"a=2", "parameter_enable=1"}},
        {{sym_atom("@a"), sym_atom("@b"), long_atom(2)}, {"a=", "b=2"}},
        {{sym_atom("@a"), long_atom(1), sym_atom("@b")}, {"a=1"}},
    };
    for (row &r : rows) {
        valued_calls().clear();
        attr_args_process(x, static_cast<short>(r.args.size()), r.args.data());
        EXPECT_EQ(valued_calls(), r.calls) << "arguments";
        // The same arguments through a creation dictionary.
        t_dictionary *d = dictionary_new();
        attr_args_dictionary(d, static_cast<short>(r.args.size()), r.args.data());
        valued_calls().clear();
        attr_dictionary_process(x, d);
        // The expected calls are derived from the argument path. For the second row {"a=", "b=2"}
        // becomes {"b=2"}, because the dictionary has no place for a name without values.
        std::vector<std::string> want;
        for (const std::string &c : r.calls)
            if (c.back() != '=') want.push_back(c);  // a group without values makes no entry
        EXPECT_EQ(valued_calls(), want) << "dictionary";
        object_free(d);
    }
    freeobject(&x->ob);
}

TEST(AttributeDictionaries, CheckReportsKeysThatAreNoSettableAttribute) {
    thing *x = make_thing();
    object_addattr(x, attribute_new("boxonly", S("long"), ATTR_IS_JBOXATTR, nullptr, nullptr));
    t_dictionary *d = dictionary_new();
    // One good key, an unknown one, one that only boxes may use, and two special keys that are no
    // attributes but must not be reported.
    for (const char *k : {"l", "nosuch", "boxonly", "#P", "##parameter_prototype##"}) dictionary_appendlong(d, S(k), 1);
    std::string posted = posts_of([&] { attr_dictionary_check(x, d); });
    EXPECT_THAT(posted, HasSubstr("invalid attribute nosuch"));
    EXPECT_THAT(posted, HasSubstr("invalid attribute boxonly"));
    // The line break ends the name, so a report about a longer name that begins with l would not
    // be mistaken for this one.
    EXPECT_THAT(posted, Not(HasSubstr("invalid attribute l\n")));
    EXPECT_THAT(posted, Not(HasSubstr("#P")));
    EXPECT_THAT(posted, Not(HasSubstr("parameter_prototype")));
    // Processing skips the same keys silently.
    EXPECT_EQ(posts_of([&] { attr_dictionary_process(x, d); }), "");
    EXPECT_EQ(x->l, 1);
    object_free(d);
    freeobject(&x->ob);
}

TEST(AttributeDictionaries, EnabledEnumerationItems) {
    thing *x = make_thing();
    long ac = 0;
    atom *av = nullptr;
    // Nothing has been set for "mode" yet, so the read fails. The thing has no attribute of that
    // name either; the list is kept under the name alone.
    EXPECT_EQ(object_attr_getenumenabled(x, S("mode"), &ac, &av), -1);
    atom flags[] = {long_atom(1), long_atom(0), long_atom(1)};
    EXPECT_EQ(object_attr_setenumenabled(x, S("mode"), 3, flags), 0);
    ASSERT_EQ(object_attr_getenumenabled(x, S("mode"), &ac, &av), 0);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(atom_getlong(&av[1]), 0);
    sysmem_freeptr(av);
    // Setting again replaces the list.
    EXPECT_EQ(object_attr_setenumenabled(x, S("mode"), 1, flags), 0);
    // The former buffer has been freed, so the next read must start again from a zero count and a
    // null pointer.
    ac = 0;
    av = nullptr;
    ASSERT_EQ(object_attr_getenumenabled(x, S("mode"), &ac, &av), 0);
    EXPECT_EQ(ac, 1);
    sysmem_freeptr(av);
    EXPECT_NE(object_attr_getenumenabled(x, S("other"), &ac, &av), 0);
    EXPECT_EQ(object_attr_setenumenabled(nullptr, S("mode"), 1, flags), -2);
    freeobject(&x->ob);  // the list goes with the object
}

namespace {

std::vector<std::string> &method_calls() {
    static std::vector<std::string> v;
    return v;
}
void typed_long_method(thing *, t_atom_long v) { method_calls().push_back("long " + std::to_string(v)); }
// Notes the selector, the count and the first value, and adds " ret" if a place for a result was
// passed. The expected texts have no such ending, so they also check that none is.
void list_method(thing *, symbol *s, long ac, atom *av, atom *ret) {
    std::string t = std::string("list ") + s->name + " " + std::to_string(ac);
    if (ac) t += " " + std::to_string(atom_getlong(av));
    if (ret) t += " ret";
    method_calls().push_back(t);
}
void direct_method(thing *) { method_calls().push_back("direct"); }

}  // namespace

TEST(AttributeTypedfun, TheValueGoesToTheHeldMethod) {
    thing *x = make_thing();
    struct row {
        object *method;
        // What the held method should record. Its argument type decides: a long method gets the 5,
        // a list method gets the attribute's name and the atoms, and the ARG_DIRECT and
        // ARG_ATOMSRET kinds are not called.
        std::vector<std::string> calls;
    } rows[] = {
        {method_object_new(as_method(typed_long_method), "level", ARG_LONG, 0), {"long 5"}},
        {method_object_new(as_method(list_method), "level", ARG_ATOMS, 0), {"list level 1 5"}},
        {method_object_new(as_method(list_method), "level", 66, 0), {"list level 1 5"}},
        {method_object_new(as_method(direct_method), "level", ARG_DIRECT, 0), {}},
        {method_object_new(as_method(direct_method), "level", ARG_ATOMSRET, 0), {}},
    };
    atom five = long_atom(5);
    for (const row &r : rows) {
        object *attr = attribute_new("level", S("long"), 0, nullptr, as_method(attr_typedfun_set));
        ASSERT_EQ(object_addattr(x, attr), 0);
        // The method object hangs on the attribute as an attribute of its own called "typedfun";
        // attr_typedfun_set looks there for what to call.
        ASSERT_EQ(object_addattr(attr, attribute_new_obj("typedfun", S("object"), 0, r.method)), 0);
        method_calls().clear();
        // The set succeeds even in the rows where no method is called, so only the recorded calls
        // tell the cases apart.
        EXPECT_EQ(object_attr_setvalueof(x, S("level"), 1, &five), 0);
        EXPECT_EQ(method_calls(), r.calls);
        // Makes the name "level" free for the next row. The method object is not deleted along
        // with the attribute that referred to it, so it is freed separately, after that attribute.
        object_deleteattr(x, S("level"));
        freeobject(r.method);
    }
    EXPECT_EQ(attr_typedfun_set(&x->ob, nullptr, 1, &five), -2);
    // Without a method object, or with another kind of object, nothing is called.
    object *attr = attribute_new("level", S("long"), 0, nullptr, as_method(attr_typedfun_set));
    ASSERT_EQ(object_addattr(x, attr), 0);
    std::string posted = posts_of([&] { EXPECT_EQ(attr_typedfun_set(&x->ob, attr, 1, &five), 0); });
    EXPECT_THAT(posted, HasSubstr("attr_typedfun_set: no method object"));
    thing *other = make_thing();
    // A thing in the place of a method object must be recognised as the wrong kind and lead to the
    // same report as a missing one.
    ASSERT_EQ(object_addattr(attr, attribute_new_obj("typedfun", S("object"), 0, &other->ob)), 0);
    method_calls().clear();
    posted = posts_of([&] { EXPECT_EQ(attr_typedfun_set(&x->ob, attr, 1, &five), 0); });
    EXPECT_THAT(posted, HasSubstr("attr_typedfun_set: no method object"));
    EXPECT_TRUE(method_calls().empty());
    freeobject(&other->ob);
    freeobject(&x->ob);
}

TEST(AttributeState, AttributeListForTheUser) {
    thing *x = make_thing();
    object_addattr(x, attribute_new("mine", S("long"), 0, nullptr, nullptr));
    object_addattr(x, attribute_new("autosave", S("long"), 0, nullptr, nullptr));
    object_addattr(x, attribute_new("readonly", S("long"), ATTR_SET_OPAQUE_USER, nullptr, nullptr));
    object_addattr(x, attribute_new("secret", S("long"), ATTR_GET_OPAQUE_USER, nullptr, nullptr));
    struct marked {
        // The name of the attribute to add, and the mark put on it. The first three marks keep an
        // attribute out of the plain list; "jboxattr" does so only for some flags.
        const char *name, *attrattr;
    } marks[] = {{"hid", "invisible"}, {"quick", "hidefromquickref"}, {"old", "obsolete"}, {"boxy", "jboxattr"}};
    for (const marked &m : marks) {
        object_addattr(x, attribute_new(m.name, S("long"), 0, nullptr, nullptr));
        object_attr_addattr_parse(x, S(m.name), S(m.attrattr), S("long"), 0, "1");
    }
    object_addattr(x, attribute_new("twin", S("long"), 0, nullptr, nullptr));
    object_attr_addattr_parse(x, S("twin"), S("alias"), S("symbol"), 0, "mine");
    object_attr_setinvisible(x, S("f"), 1);
    // Sorts the names so that the comparison ignores order. The list object is the caller's and is
    // freed here; the names were copied out of it before that.
    auto list_of = [&](long flags) {
        t_linklist *list = nullptr;
        EXPECT_EQ(object_getattrlist(x, flags, &list), 0);
        std::vector<std::string> out;
        if (!list) return out;
        for (long i = 0; i < linklist_getsize(list); ++i)
            out.push_back(static_cast<symbol *>(linklist_getindex(list, i))->name);
        freeobject(reinterpret_cast<object *>(list));
        std::sort(out.begin(), out.end());
        return out;
    };
    // Missing are the ones not open to the user for reading or setting, "hidden" of the class
    // among them, the three hidden by marks, the alias "twin", and "f", which is invisible through
    // the table of x.
    EXPECT_EQ(list_of(0), (std::vector<std::string>{"arr", "autosave", "boxy", "c", "fixed", "l", "mine", "s"}));
    EXPECT_EQ(list_of(0x1), (std::vector<std::string>{"arr", "autosave", "c", "fixed", "l", "mine", "s"}));
    // Compared with the plain list, the class's attributes and "autosave" are gone. 0x1 above
    // takes out "boxy" only, and 0x3 does both, which leaves "mine".
    EXPECT_EQ(list_of(0x2), (std::vector<std::string>{"boxy", "mine"}));
    EXPECT_EQ(list_of(0x3), (std::vector<std::string>{"mine"}));
    freeobject(&x->ob);
    // Nothing qualifies: no list is made.
    thing *y = make_thing();
    // Starts as null and must stay so: the call reports success also when it makes no list, so
    // callers have to test the pointer.
    t_linklist *list = nullptr;
    EXPECT_EQ(object_getattrlist(y, 0x2, &list), 0);
    EXPECT_EQ(list, nullptr);
    freeobject(&y->ob);
}

TEST(AttributeState, ParameterQuestionsOfAnObjectList) {
    thing *x = make_thing();
    for (const char *n : {"parameter_enable", "parameter_mappable", "level", "other"})
        object_addattr(x, attribute_new(n, S("long"), 0, nullptr, nullptr));
    for (const char *n : {"parameter_enable", "parameter_mappable", "level"})
        object_attr_addattr_parse(x, S(n), S("category"), S("symbol"), 0, "Parameter");
    // The object list is built on the stack around this array. Replacing the single element later
    // points the same list at another object.
    object *members[] = {&x->ob};
    t_objectlist list{};
    list.count = 1;
    list.members = members;
    struct row {
        const char *name;
        // An attribute counts as a parameter through its category. The two "parameter_" attributes
        // have the category and are parameters, yet they are not purgeable; "level" is both as
        // long as "parameter_enable" is 0.
        long isparam, purgeable;
    } rows[] = {{"level", 1, 1},
                {"other", 0, 0},
                {"nosuch", 0, 0},
                {"parameter_enable", 1, 0},
                {"parameter_mappable", 1, 0}};
    for (const row &r : rows) {
        EXPECT_EQ(objectlist_attr_isparam(&list, S(r.name)), r.isparam) << r.name;
        EXPECT_EQ(objectlist_params_purgeable(&list, S(r.name)), r.purgeable) << r.name;
    }
    object_attr_setlong(x, S("parameter_enable"), 1);
    // With "parameter_enable" switched on the object's parameters are in use, so the answer for
    // "level" turns from 1 to 0.
    EXPECT_EQ(objectlist_params_purgeable(&list, S("level")), 0);
    t_objectlist empty{};
    EXPECT_EQ(objectlist_attr_isparam(&empty, S("level")), 0);
    EXPECT_EQ(objectlist_attr_isparam(nullptr, S("level")), 0);
    // Without a "parameter_enable" attribute nothing is a parameter.
    thing *y = make_thing();
    object_addattr(y, attribute_new("level", S("long"), 0, nullptr, nullptr));
    object_attr_addattr_parse(y, S("level"), S("category"), S("symbol"), 0, "Parameter");
    members[0] = &y->ob;
    EXPECT_EQ(objectlist_attr_isparam(&list, S("level")), 0);
    freeobject(&x->ob);
    freeobject(&y->ob);
}

namespace {

// The application's part for the tests below: an object box ("newobj") holds
// one object; colour set-ups and posts are recorded.
struct box_rec {
    object ob;
    // Not owned by the box: tests free the box and the held object separately.
    object *held;
};

qorclass *box_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("newobj", nullptr, nullptr, sizeof(box_rec), nullptr, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

class app_part final : public quiet_qorcore_interface {
public:
    std::vector<std::string> calls;
    // The leading :: calls the global function. Without it the name would find this member, which
    // would call itself without end.
    short isnewex(object *x) override { return ::isnewex(x); }
    object *jbox_get_object(object *b) override {
        // Checks the class before the cast, since the question may be asked about an object that
        // is no box and has no held member.
        return ::isnewex(b) ? reinterpret_cast<box_rec *>(b)->held : nullptr;
    }
    long class_attr_dynamiccolor_init(qorclass *c, symbol *attrname, long) override {
        // One line for each call, "init", class and attribute, with "-" in place of a missing
        // name, so a test can compare the whole sequence of calls.
        calls.push_back(std::string("init ") + c->name->name + " " + (attrname ? attrname->name : "-"));
        return 0;
    }
    void object_dynamiccolor_postprocess(object *x, t_dictionary *d) override {
        calls.push_back(std::string("postprocess ") + object_classname(x)->name + (d ? " dict" : ""));
    }
    // Posts go into the same list as the other calls, which shows their order relative to them.
    void object_poststring(object *, long kind, long, const char *text) override {
        calls.push_back("post " + std::to_string(kind) + " " + text);
    }
};

}  // namespace

TEST(AttributeAccess, AnObjectBoxAnswersForItsObject) {
    // Declared before the scope that is given its address, so it is destroyed after it.
    app_part app;
    core_table_scope scope(&app);
    thing *inner = make_thing();
    auto *box = static_cast<box_rec *>(object_alloc(box_class()));
    box->held = &inner->ob;
    watcher on_box(&box->ob), on_inner(&inner->ob);

    object_attr_setlong(inner, S("l"), 12);
    EXPECT_EQ(object_attr_getlong(box, S("l")), 12);
    // Drops the notification of the direct set above, so that the zero expected for the held
    // object concerns only the set made through the box.
    on_inner.log.clear();
    EXPECT_EQ(object_attr_setlong(box, S("l"), 30), 0);
    EXPECT_EQ(inner->l, 30);
    // The value ends up in the held object, but the box is the one that announces it. Someone
    // listening to the held object hears nothing of a set made this way.
    EXPECT_EQ(on_box.count("attr_modified"), 1);
    EXPECT_EQ(on_inner.count("attr_modified"), 0);

    // A set through the "set_ext" setter announces nothing.
    object *own = attribute_new("e", S("long"), 0, nullptr, nullptr);
    ASSERT_EQ(object_addattr(inner, own), 0);
    set_calls().clear();
    object_method(own, S("setmethod"), S("set_ext"), as_method(recording_set));
    on_box.log.clear();
    on_inner.log.clear();
    atom one = long_atom(1);
    EXPECT_EQ(object_attr_setvalueof_ext(box, S("e"), 1, &one), 0);
    // The call through the box finds the attribute on the held object and runs its "set_ext"
    // setter with the one value.
    EXPECT_EQ(set_calls(), (std::vector<std::string>{"e:1"}));
    EXPECT_EQ(on_box.count("attr_modified") + on_inner.count("attr_modified"), 0);
    EXPECT_EQ(object_attr_getlong(box, S("nosuch")), 0);
    freeobject(&box->ob);
    freeobject(&inner->ob);
}

TEST(AttributeAttributes, DynamicColoursAreSetUpByTheApplication) {
    static qorclass *c = [] {
        // Reuses the layout of thing, with its symbol member as the colour, so the result can be
        // checked in x->s.
        qorclass *k = class_new("at_colored", nullptr, nullptr, sizeof(thing), nullptr, 0);
        class_addattr(k, attr_offset_new("bgcolor", S("symbol"), 0, nullptr, nullptr, offsetof(thing, s)));
        class_register(S("nobox"), k);
        return k;
    }();
    app_part app;
    core_table_scope scope(&app);
    qorcore_class_attr_dynamiccolor_flags(c, "bgcolor");
    object *aa = class_attr_attr_get(c, S("bgcolor"), S("dynamiccolor_default"));
    ASSERT_TRUE(aa);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(attr_getter(aa, nullptr, &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getsym(av), S(""));
    sysmem_freeptr(av);
    // An unknown attribute does not stop the sequence: adding the mark fails and is posted, and
    // the application is still asked to set up the name. The expected list therefore has the post
    // before the second "init".
    qorcore_class_attr_dynamiccolor_flags(c, "nosuch");
    EXPECT_EQ(app.calls, (std::vector<std::string>{
                             "init at_colored bgcolor",
                             "post 0 class_attr_addattr: error, class at_colored does not have attr nosuch",
                             "init at_colored nosuch"}));

    // Applying a dictionary lets the application look at its colours.
    app.calls.clear();
    auto *x = static_cast<thing *>(object_alloc(c));
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("bgcolor"), S("themed"));
    attr_dictionary_process(x, d);
    EXPECT_EQ(x->s, S("themed"));
    // One call after the dictionary has been applied, with the dictionary passed along; the list
    // was cleared so that the set-up calls do not appear here.
    EXPECT_EQ(app.calls, (std::vector<std::string>{"postprocess at_colored dict"}));
    object_free(d);
    freeobject(&x->ob);
}

TEST(KernelClassAttributes, SchedulerOwnerAndChaining) {
    void *s = scheduler_new(nullptr, nullptr, nullptr);
    ASSERT_TRUE(s);
    thing *owner = make_thing();
    EXPECT_EQ(object_attr_setobj(s, S("owner"), &owner->ob), 0);
    EXPECT_EQ(object_attr_getobj(s, S("owner")), &owner->ob);
    EXPECT_EQ(object_attr_getlong(s, S("chaintoglobal")), 0);
    struct row {
        atom value;
        // The attribute holds a truth value: 2 and 2.7 become 1, and the symbol "1" is read as a
        // number.
        t_atom_long chained;
        const char *posted;
    } rows[] = {{long_atom(2), 1, ""},
                {long_atom(0), 0, ""},
                {sym_atom("1"), 1, ""},
                {sym_atom("abc"), 0, "abc: bad number"},
                {{}, 1, ""}};
    // Filled in here because the braces in the table leave the atom without a type and value; a
    // float needs both set.
    rows[4].value.type = ATOM_FLOAT;
    rows[4].value.value.w_float = 2.7;
    for (const row &r : rows) {
        // A copy, as the rows are const and the call takes a pointer to an atom it may change.
        atom v = r.value;
        std::string posted = posts_of([&] { EXPECT_EQ(object_attr_setvalueof(s, S("chaintoglobal"), 1, &v), 0); });
        EXPECT_THAT(posted, HasSubstr(r.posted));
        // The rows build on each other. "abc" comes after a row that left 1, so the 0 shows that a
        // bad number is stored as 0 and does not leave the former value.
        EXPECT_EQ(object_attr_getlong(s, S("chaintoglobal")), r.chained);
    }
    EXPECT_EQ(scheduler_attrsetchaintoglobal(s, nullptr, 0, nullptr), -1);
    object_attr_setlong(s, S("chaintoglobal"), 0);
    freeobject(static_cast<object *>(s));
    freeobject(&owner->ob);
}

TEST(KernelClassAttributes, RegistrationRecordsShowTheirReferenceCount) {
    thing *x = make_thing();
    ASSERT_EQ(object_register(S("attr_ns"), S("counted"), x), x);
    // This is the registry's record of the name and not the object itself. The test only reads
    // from it and does not free it.
    object *rec = object_findregistered_regob(S("attr_ns"), S("counted"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(object_attr_getlong(rec, S("refcount")), 1);
    // Registering the same object under the same name again succeeds, returns the object and
    // raises the count to 2 in the same record.
    ASSERT_EQ(object_register(S("attr_ns"), S("counted"), x), x);
    EXPECT_EQ(object_attr_getlong(rec, S("refcount")), 2);
    // Only takes back one registration: the count falls to 1 and the object and its record live
    // on. The second call at the end gives up the last one, so there have to be as many frees as
    // registrations.
    freeobject(&x->ob);
    EXPECT_EQ(object_attr_getlong(rec, S("refcount")), 1);
    freeobject(&x->ob);
}
