// The parameter companion on real owners: what a parameter-capable class
// receives, parameter mode on and off, the companion's attributes and their
// rules, values handed to the owner, the owner's range hooks, bogus
// companions when their owners go, and the host interface's fake host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "editor/parameters/object/param_object.h"
#include "editor/parameters/setup/class_setup.h"
#include "kernel/model/object_model.h"
#include "patcher_standins.h"
#include "plugdevice_standin.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_parameters.h"
#include "quiet_core_table.h"

using qor::kernel::as_method;
using namespace qor::parameters;

namespace {

// --- Owners --------------------------------------------------------------------
// A box class with a value, minimum, maximum and size of its own; every value
// its "setvalueof" receives and every write of its range is recorded.

struct t_owner {
    // The object header stands first, so a pointer to the owner and a pointer to its object are
    // the same address. The constructor's cast of what object_alloc returns depends on that order.
    object ob;
    double value;
    // Both ends are reached by offset through the "min" and "max" attributes. Their setters store
    // here and count the call, so a test can read the range and also tell whether anything wrote
    // it.
    double lo, hi;
    // Has no setter of its own: the "size" attribute writes this field straight through its
    // offset, and no count in the log changes.
    t_atom_long size;
};

// The counts rise once per setter call, even for a call that brings no atoms or repeats the value
// already held. A test can therefore tell "not written" from "written with the same number", which
// the range alone would not show.
struct owner_log {
    std::vector<double> values;
    int min_writes = 0, max_writes = 0;
};
owner_log &log() {
    // One log serves the whole process, so owners of every class write into the same lists. The
    // fixture empties it before each of its tests, and a test that cares only about its last step
    // empties it once more just before that step.
    static owner_log l;
    return l;
}

void *owner_new(symbol *s, long, atom *) {
    // The class is looked up by the name the object is being created under, so this one
    // constructor serves every class made here. A name not registered in "box" gives null instead
    // of an object.
    qorclass *c = class_findbyname(gensym("box"), s, nullptr);
    auto *x = c ? static_cast<t_owner *>(object_alloc(c)) : nullptr;
    if (x) {
        // A range of 0 to 1 and a size of 2 are the starting point of every owner. Tests that
        // expect a range taken from the owner write other numbers first, so that a missed read
        // shows.
        x->lo = 0;
        x->hi = 1;
        x->size = 2;
    }
    return x;
}
void owner_free(t_owner *) {}
long owner_getvalueof(t_owner *x, long *ac, atom **av) {
    char alloc = 0;
    // The readers in these tests come with a count of 0 and a null pointer, so the atom is
    // allocated here and it is theirs to free with sysmem_freeptr.
    atom_alloc(ac, av, &alloc);
    atom_setfloat(*av, x->value);
    *ac = 1;
    return 0;
}
long owner_setvalueof(t_owner *x, long ac, atom *av) {
    if (ac > 0 && av) {
        // The value is stored before it is logged, so the log lists what the owner really held, in
        // order of arrival. A call without atoms stores and logs nothing but still reports
        // success.
        x->value = atom_getfloat(av);
        log().values.push_back(x->value);
    }
    return 0;
}
t_qor_err owner_min_set(t_owner *x, object *, long ac, atom *av) {
    if (ac > 0 && av) x->lo = atom_getfloat(av);
    ++log().min_writes;
    return 0;
}
t_qor_err owner_max_set(t_owner *x, object *, long ac, atom *av) {
    if (ac > 0 && av) x->hi = atom_getfloat(av);
    ++log().max_writes;
    return 0;
}

// A box class of that shape; registering it in "box" makes it parameter-capable.
qorclass *owner_class(const char *name, bool value_methods = true) {
    // A class lives as long as the process, so asking for a name again returns the first one, and
    // value_methods is ignored then. Class defaults set in one test also stay for later owners of
    // the same name, so a test that sets defaults should use a class name of its own.
    if (qorclass *c = class_findbyname(gensym("box"), gensym(name), nullptr)) return c;
    qorclass *c = class_new(name, as_method(owner_new), as_method(owner_free), sizeof(t_owner), nullptr, ARG_ATOMS, 0);
    // Without these two methods the class can still be registered and instantiated, but the set-up
    // passes it over: no parameter flag and no proxies.
    if (value_methods) {
        class_addmethod(c, as_method(owner_getvalueof), "getvalueof", ARG_DIRECT, 0);
        class_addmethod(c, as_method(owner_setvalueof), "setvalueof", ARG_DIRECT, 0);
    }
    class_addattr(c, attr_offset_new("min", gensym("float64"), 0, nullptr, as_method(owner_min_set),
                                     offsetof(t_owner, lo)));
    class_addattr(c, attr_offset_new("max", gensym("float64"), 0, nullptr, as_method(owner_max_set),
                                     offsetof(t_owner, hi)));
    class_addattr(c, attr_offset_new("size", gensym("long"), 0, nullptr, nullptr, offsetof(t_owner, size)));
    // Everything above has to be in place by now. Registering is what runs the parameter set-up,
    // and its outcome depends on the value methods and on whether the class already has a mode
    // switch.
    class_register(gensym("box"), c);
    return c;
}

// The same with a declared range.
qorclass *mappable_class(const char *name, long flags, long overridekind = 0, const char *a = nullptr,
                         const char *b = nullptr, t_ptr_int c_flag = 0) {
    // This must be asked before owner_class runs, because afterwards the class exists in either
    // case and the range would never be declared.
    bool fresh = !class_findbyname(gensym("box"), gensym(name), nullptr);
    qorclass *c = owner_class(name);
    if (fresh) {
        t_parameter_mappable info{};
        info.flags = flags;
        info.overridekind = overridekind;
        info.override_a = a ? static_cast<void *>(gensym(a)) : nullptr;
        // The second slot has two uses. For kind 1 the slots are two attribute names and then the
        // flag: "min", "max", 1 fills a, b and c in turn. For kind 2 there is one name, as with
        // "size", and the flag moves up into the second slot while the third stays null.
        info.override_b = overridekind == 1 && b ? static_cast<void *>(gensym(b)) : reinterpret_cast<void *>(c_flag);
        info.override_c = overridekind == 1 ? reinterpret_cast<void *>(c_flag) : nullptr;
        class_parameter_mappable(c, &info);
    }
    return c;
}

object *make(const char *classname) {
    // The caller owns the result and has to free it; the fixture's owner() is the variant that
    // does so by itself at the end of the test.
    return static_cast<object *>(object_new_typed(gensym("box"), gensym(classname), 0, nullptr));
}

t_param_object *companion(object *owner) {
    object *p = nullptr;
    // The companion hangs on its owner under "_parameter". Before parameter mode was first
    // switched on there is none and the result is null; after it is switched off again the
    // companion is still found here.
    return object_obex_lookup(owner, gensym("_parameter"), &p) == 0 ? reinterpret_cast<t_param_object *>(p) : nullptr;
}

// The owner in parameter mode and its companion.
t_param_object *enable(object *owner, long on = 1) {
    // The attribute's setter creates the companion, so the lookup has to come second. With on set
    // to 0 the call still returns the existing companion, now out of use, and tests compare that
    // pointer to prove that it was kept.
    object_attr_setlong(owner, gensym("parameter_enable"), on);
    return companion(owner);
}

std::vector<std::string> texts(void *x, const char *name) {
    long n = 0;
    // Starting from null makes the getter allocate the atoms, which are freed at the end even if
    // the getter failed. An attribute that fails to answer and one holding no atoms both come back
    // as an empty list.
    atom *v = nullptr;
    std::vector<std::string> out;
    if (object_attr_getvalueof(x, gensym(name), &n, &v) == 0) {
        for (long i = 0; i < n; ++i) {
            char buf[64];
            if (v[i].type == ATOM_SYM)
                out.emplace_back(v[i].value.w_sym->name);
            else if (v[i].type == ATOM_LONG)
                out.emplace_back(std::to_string(v[i].value.w_long));
            else {
                // With %g a whole float prints like an integer, 127.0 as "127", so expected texts
                // need not care which of the two an attribute stores. It keeps six significant
                // digits: 30000 prints in full, but 1000000 would become "1e+06".
                snprintf(buf, sizeof buf, "%g", atom_getfloat(v + i));
                out.emplace_back(buf);
            }
        }
    }
    if (v) sysmem_freeptr(v);
    return out;
}

using strings = std::vector<std::string>;

// A class attribute's attribute as a number; -1 when it has none.
t_atom_long class_attr_long(qorclass *c, const char *attr, const char *name) {
    long n = 0;
    atom *v = nullptr;
    // The -1 also stands for a failed read and for an empty answer, so this helper cannot tell a
    // stored -1 from a missing attribute.
    t_atom_long out = -1;
    if (class_attr_attr_getvalueof(c, gensym(attr), gensym(name), &n, &v) == 0 && n > 0) out = atom_getlong(v);
    if (v) sysmem_freeptr(v);
    return out;
}

void set_atoms(void *x, const char *name, std::vector<atom> a) {
    object_attr_setvalueof(x, gensym(name), static_cast<long>(a.size()), a.data());
}
using qor::test::F;
using qor::test::L;
atom Y(const char *s) { return qor::test::S(s); }

class ParamObject : public ::testing::Test {
protected:
    // The log outlives each test, so without this reset the exact value lists and write counts
    // compared below would include those of earlier tests.
    void SetUp() override { log() = owner_log{}; }
    void TearDown() override {
        for (object *o : owners) object_free(o);
        for (object *p : companions) object_free(p);
    }
    // An owner freed at the end, with its companion.
    object *owner(const char *classname) {
        owner_class(classname);
        object *o = make(classname);
        // TearDown frees whatever is listed here. A test that frees such an owner itself must take
        // it off the list first, or it would be freed twice.
        if (o) owners.push_back(o);
        return o;
    }
    std::vector<object *> owners, companions;
};

// --- Class set-up ------------------------------------------------------------------

TEST_F(ParamObject, CapableClassesGetTheModeSwitchAndTheProxies) {
    qorclass *c = owner_class("ptest.capable");
    EXPECT_TRUE(c->flags & CLASS_FLAG_PARAMETER);
    for (const char *name : {"parameter_enable", "parameter_mappable", "annotation_name", "_parameter_type",
                             "_parameter_range", "_parameter_longname", "_parameter_button_mode"})
        EXPECT_NE(class_attr_get(c, gensym(name)), nullptr) << name;
    // The mapping index has no proxy on the owner, unlike the settings checked above.
    EXPECT_EQ(class_attr_get(c, gensym("_parameter_mapping_index")), nullptr);
    // The inspector sorts its rows by these orders, read as numbers.
    const struct {
        const char *name;
        t_atom_long order;
    } orders[] = {{"parameter_enable", 5}, {"parameter_mappable", 10}, {"annotation_name", 4}};
    for (const auto &o : orders) {
        object *attr = class_attr_get(c, gensym(o.name));
        ASSERT_NE(attr, nullptr) << o.name;
        // The order is checked both ways, as the text "5" and as the number 5: it is held as a
        // symbol, yet has to read as a number too.
        EXPECT_STREQ(object_attr_getsym(attr, gensym("order"))->name, std::to_string(o.order).c_str()) << o.name;
        EXPECT_EQ(object_attr_getlong(attr, gensym("order")), o.order) << o.name;
    }
    long n = 0;
    atom *v = nullptr;
    ASSERT_EQ(class_attr_attr_getvalueof(c, gensym("parameter_enable"), gensym("category"), &n, &v), 0);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(atom_getsym(v)->name, "Parameter");
    sysmem_freeptr(v);
    // Reset so that the next getter allocates afresh instead of being handed the memory just
    // freed.
    v = nullptr;
    // The category stuck only while the class set-up ran.
    class_addattr(c, attribute_new("ptest_later", gensym("long"), 0, nullptr, nullptr));
    // Passes when the getter fails and also when it succeeds with no atoms. The count is looked at
    // only after a success, because a failed call may leave the 1 from the read above.
    EXPECT_NE(class_attr_attr_getvalueof(c, gensym("ptest_later"), gensym("category"), &n, &v) == 0 && n > 0, true);
    if (v) sysmem_freeptr(v);

    // Without the value methods, or with a mode switch of its own, a class gets nothing.
    qorclass *plain = owner_class("ptest.plain", false);
    EXPECT_FALSE(plain->flags & CLASS_FLAG_PARAMETER);
    EXPECT_EQ(class_attr_get(plain, gensym("_parameter_type")), nullptr);
    qorclass *own = class_new("ptest.own", as_method(owner_new), as_method(owner_free), sizeof(t_owner), nullptr,
                              ARG_ATOMS, 0);
    class_addmethod(own, as_method(owner_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(own, as_method(owner_setvalueof), "setvalueof", ARG_DIRECT, 0);
    // Added before registration, so the set-up already finds a mode switch and leaves the whole
    // class alone, although it has both value methods.
    class_addattr(own, attribute_new("parameter_enable", gensym("char"), 0, nullptr, nullptr));
    class_register(gensym("box"), own);
    EXPECT_FALSE(own->flags & CLASS_FLAG_PARAMETER);
    EXPECT_EQ(class_attr_get(own, gensym("_parameter_type")), nullptr);
    // A second set-up of a class adds nothing twice.
    EXPECT_EQ(class_parameter_init(c), 0);
}

// The proxies are alike in every parameter class: the classes share them,
// and what one class changes in its own stays its own.
TEST_F(ParamObject, ClassesShareTheProxiesAndChangeOnlyTheirOwn) {
    // Gives "-" when the attribute's attribute is missing or empty. Text with a space comes back
    // in quotes, which is why "Long Name" is expected with its quotation marks and the single word
    // Mine without.
    const auto text = [](qorclass *c, const char *attr, const char *name) {
        long n = 0, size = 0;
        atom *v = nullptr;
        char *t = nullptr;
        if (class_attr_attr_getvalueof(c, gensym(attr), gensym(name), &n, &v) != 0 || n == 0) return std::string("-");
        atom_gettext(n, v, &size, &t, 0);
        std::string out = t ? t : "";
        if (t) sysmem_freeptr(t);
        sysmem_freeptr(v);
        return out;
    };
    qorclass *a = owner_class("ptest.share_a"), *b = owner_class("ptest.share_b");
    for (qorclass *c : {a, b}) {
        EXPECT_EQ(text(c, "_parameter_longname", "category"), "Parameter");
        EXPECT_EQ(text(c, "_parameter_longname", "label"), "\"Long Name\"");
        for (const char *flag : {"invisible", "hidefromquickref", "nofreeze", "dragdisabled"})
            EXPECT_EQ(text(c, "_parameter_longname", flag), "1") << flag;
        EXPECT_EQ(text(c, "_parameter_longname", "save"), "-");
    }
    // Both classes were read before this change, so the three checks after it compare like with
    // like: the changed class shows its own label, its neighbour the old one.
    ASSERT_EQ(class_attr_addattr_parse(a, "_parameter_longname", "label", gensym("symbol"), 0, "Mine"), 0);
    EXPECT_EQ(text(a, "_parameter_longname", "label"), "Mine");
    EXPECT_EQ(text(b, "_parameter_longname", "label"), "\"Long Name\"");
    // This class is first made after the change. Had the change gone into the shared proxies
    // instead of a copy for the one class, the new class would start with the label Mine.
    EXPECT_EQ(text(owner_class("ptest.share_c"), "_parameter_longname", "label"), "\"Long Name\"");
    // A class set up while attribute-attributes of its own are sticky gets them on its proxies.
    qorclass *sticky = class_new("ptest.share_sticky", as_method(owner_new), as_method(owner_free), sizeof(t_owner),
                                 nullptr, ARG_ATOMS, 0);
    class_addmethod(sticky, as_method(owner_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(sticky, as_method(owner_setvalueof), "setvalueof", ARG_DIRECT, 0);
    // The mark has to be sticky while class_register runs, because that is when the proxies are
    // added to the class. Set any later, it would miss them.
    class_sticky(sticky, gensym("sticky_attr"), gensym("ptest_mark"), attribute_new_parse("ptest_mark", gensym("long"), 0, "7"));
    class_register(gensym("box"), sticky);
    // Ends the stickiness, so that attributes added to the class from here on no longer pick up
    // the mark.
    class_sticky_clear(sticky, gensym("sticky_attr"), gensym("ptest_mark"));
    EXPECT_EQ(text(sticky, "_parameter_longname", "ptest_mark"), "7");
    EXPECT_EQ(text(sticky, "_parameter_longname", "category"), "Parameter");
    EXPECT_EQ(text(b, "_parameter_longname", "ptest_mark"), "-");
}

TEST_F(ParamObject, ClassDefaults) {
    qorclass *c = owner_class("ptest.defaults");
    atom one = L(1);
    // A property the class refuses is refused in both directions, for writing here and for reading
    // below, and the refused read allocates nothing that would need freeing.
    EXPECT_EQ(class_parameter_setinfo(c, 19, 1, &one), -1);
    long n = 0;
    atom *v = nullptr;
    EXPECT_EQ(class_parameter_getinfo(c, 19, &n, &v), -1);
    EXPECT_EQ(class_parameter_setinfo(c, 38, 1, &one), 0);
    ASSERT_EQ(class_parameter_getinfo(c, 38, &n, &v), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(atom_getlong(v), 1);
    sysmem_freeptr(v);
    atom range[2] = {F(2), F(9)};
    EXPECT_EQ(class_parameter_setinfo(c, 39, 2, range), 0);
    // Two owners in turn: a class default that the first companion used up, instead of only
    // reading, would be missing from the second.
    for (int i = 0; i < 2; ++i) {
        t_param_object *p = enable(owner("ptest.defaults"));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(object_attr_getlong(p, gensym("parameter_noblobcache")), 1);
    }
}

// A new companion's settings: the class defaults, the instance set-up's
// record where the defaults say nothing (its type wins when it fixes the
// type), and the settings saved with the box over both; for a class whose
// defaults hold only the type and range and for one with one setting more.
TEST_F(ParamObject, ANewCompanionTakesDefaultsRecordAndSavedSettingsInOrder) {
    for (const char *name : {"ptest.typed", "ptest.steps"}) {
        qorclass *c = owner_class(name);
        atom t = L(type_int);
        class_parameter_setinfo(c, 1, 1, &t);
        atom lo = F(0), hi = F(50);
        class_parameter_setinfo(c, 6, 1, &lo);  // the range's ends
        class_parameter_setinfo(c, 7, 1, &hi);
    }
    atom steps = L(5);
    // Only this class gets the extra default. The loop above ran for both, so any difference
    // between them in the cases below comes from this one setting.
    class_parameter_setinfo(owner_class("ptest.steps"), 17, 1, &steps);  // the steps
    // A marker no case uses as a real type; it means that no set-up record is stored at all. It
    // differs from the -1 in the steps column, which means that no steps were saved.
    const long none = -2;
    struct {
        const char *what;
        long record_type, record_flags;  // object_parameter_init_flags, unless none
        const char *saved;               // the box's saved value settings, as JSON
        // The second number is 2 where the type stays free and 0 where the record fixes it. The
        // last case shows the two are separate: the saved settings change the type from blob to
        // float, yet type_enabled remains 0.
        long type, type_enabled;
        double mmax;
        long steps;  // saved, or else the defaults' (5) for the class that has them
    } cases[] = {
        {"the defaults alone", none, 0, nullptr, type_int, 2, 50, -1},
        {"a record with a free type", type_enum, 0, nullptr, type_int, 2, 50, -1},
        {"a record fixing the type", type_blob, 1, nullptr, type_blob, 0, 50, -1},
        {"saved settings", none, 0, R"({"valueof": {"parameter_type": 0, "parameter_steps": 3}})", type_float, 2,
         50, 3},
        {"saved settings over a fixed type", type_blob, 1, R"({"valueof": {"parameter_type": 0}})", type_float, 0,
         50, -1},
    };
    for (const char *name : {"ptest.typed", "ptest.steps"}) {
        const bool with_steps = std::string(name) == "ptest.steps";
        for (const auto &k : cases) {
            SCOPED_TRACE(std::string(name) + ": " + k.what);
            object *o = owner(name);
            ASSERT_NE(o, nullptr);
            // The record and the saved settings must both be on the owner before parameter mode
            // goes on, since the companion reads them while it is being made.
            if (k.record_type != none) {
                ASSERT_EQ(object_parameter_init_flags(o, k.record_type, k.record_flags), 0);
            }
            if (k.saved)
                object_obex_store(o, gensym("saved_attribute_attributes"),
                                  reinterpret_cast<object *>(dictionary_fromjson(k.saved)));
            t_param_object *p = enable(o);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->type, k.type);
            EXPECT_EQ(p->type_enabled, k.type_enabled);
            EXPECT_DOUBLE_EQ(p->mmax, k.mmax);
            // Saved steps win for both classes, so 3 is expected as 3. With nothing saved, the
            // class with the extra default gives 5 and the other one 0.
            EXPECT_EQ(p->steps, k.steps >= 0 ? k.steps : with_steps ? 5 : 0);
            object *info = nullptr;
            // A lookup that fails is the wanted result: making the companion removes the record
            // from the owner, so it cannot be applied a second time.
            EXPECT_NE(object_obex_lookup(o, gensym("_parameter_initinfo"), &info), 0);  // taken
        }
    }
}

// Owners whose proxies parameter mode showed alike read one table of shown
// proxies: a change of one owner's proxies leaves the others' as they were,
// and freeing an owner frees nothing the others read.
TEST_F(ParamObject, OwnersShowingTheSameProxiesShareThemUntilOneChanges) {
    // Returns the table itself, so that the tests can compare addresses: equal pointers mean that
    // one table is shared, not merely that two tables have equal contents.
    const auto table = [](object *o) {
        object *t = nullptr;
        return object_obex_lookup(o, gensym("invisibleattrs"), &t) == 0 ? t : nullptr;
    };
    const auto hidden = [](object *o, const char *proxy) { return object_attr_getinvisible(o, gensym(proxy)); };
    const char *const proxies[] = {"_parameter_type", "_parameter_initial", "_parameter_longname", "_parameter_range"};
    object *a = owner("ptest.sharing"), *b = owner("ptest.sharing"), *c = owner("ptest.sharing");
    for (object *o : {a, b, c}) ASSERT_NE(enable(o), nullptr);
    ASSERT_NE(table(a), nullptr);
    EXPECT_EQ(table(a), table(b));
    EXPECT_EQ(table(b), table(c));
    for (const char *proxy : proxies)
        for (object *o : {a, b, c}) EXPECT_EQ(hidden(o, proxy), 0) << proxy;

    // Hiding one proxy must give this owner a table of its own first. A write into the shared one
    // would hide the long name on the two other owners as well.
    object_attr_setinvisible(a, gensym("_parameter_longname"), 1);
    EXPECT_EQ(hidden(a, "_parameter_longname"), 1);
    EXPECT_EQ(hidden(a, "_parameter_range"), 0);  // the rest of the shared table copied
    EXPECT_NE(table(a), table(b));
    for (const char *proxy : proxies) EXPECT_EQ(hidden(b, proxy), 0) << proxy;

    enable(b, 0);  // parameter mode off hides its proxies, no one else's
    for (const char *proxy : proxies) {
        EXPECT_EQ(hidden(b, proxy), 1) << proxy;
        EXPECT_EQ(hidden(c, proxy), 0) << proxy;
    }
    // Taken off the fixture's list because the object is freed here by hand; TearDown would
    // otherwise free it again.
    owners.erase(std::find(owners.begin(), owners.end(), c));
    // The first two owners have left the shared table by now, one by its own change and one by
    // leaving parameter mode, so this owner is the last of the three on it. Its address is noted
    // before the owner goes, and the next owner that shows the same proxies has to come back to
    // that very table.
    object *shared = table(c);
    object_free(c);
    object *d = owner("ptest.sharing");
    ASSERT_NE(enable(d), nullptr);
    EXPECT_EQ(table(d), shared);
    for (const char *proxy : proxies) EXPECT_EQ(hidden(d, proxy), 0) << proxy;
}

// --- A new parameter --------------------------------------------------------------------

class FloatOwner : public ParamObject {
protected:
    void SetUp() override {
        // GoogleTest calls only the most derived SetUp, so the base version has to be called by
        // hand for the log to be emptied. TearDown is inherited and still frees the owner.
        ParamObject::SetUp();
        qorclass *c = owner_class("ptest.float");
        atom t = L(type_float);
        // The default type has to be set before parameter mode goes on. Without it a class that
        // declares no range gets a blob, and the range, exponent and step tests need a float.
        class_parameter_setinfo(c, 1, 1, &t);
        o = owner("ptest.float");
        p = enable(o);
        ASSERT_NE(p, nullptr);
    }
    object *o = nullptr;
    t_param_object *p = nullptr;
};

TEST_F(FloatOwner, ANewParameterReadsItsDefaults) {
    EXPECT_EQ(object_attr_getlong(p, gensym("parameter_type")), type_float);
    // The owner itself runs from 0 to 1, but its class declares no range to follow, so the
    // parameter starts with 0 to 127 instead.
    EXPECT_EQ(texts(p, "parameter_range"), (strings{"0", "127"}));
    EXPECT_EQ(object_attr_getlong(p, gensym("parameter_unitstyle")), unit_native);
    EXPECT_EQ(object_attr_getfloat(p, gensym("parameter_exponent")), 1.0);
    EXPECT_EQ(object_attr_getfloat(p, gensym("parameter_speedlim")), 1.0);
    EXPECT_EQ(object_attr_getlong(p, gensym("parameter_invisible")), vis_automated);
    EXPECT_EQ(object_attr_getsym(p, gensym("parameter_button_mode")), gensym("Toggle"));
    EXPECT_EQ(object_attr_getlong(p, gensym("parameter_index")), -1);
    EXPECT_EQ(object_attr_getlong(p, gensym("parameter_bogus")), 0);
    EXPECT_EQ(object_attr_getlong(o, gensym("parameter_enable")), 1);
    EXPECT_NE(object_attr_get(o, gensym("valueof")), nullptr);
}

TEST_F(FloatOwner, TypesAndRanges) {
    struct {
        // Types outside the known ones are moved to the nearest end, 7 to 4 and -2 to 0, while
        // valid ones pass unchanged.
        t_atom_long in, out;
    } types[] = {{7, 4}, {-2, 0}, {1, 1}, {2, 2}};
    for (const auto &c : types) {
        object_attr_setlong(p, gensym("parameter_type"), c.in);
        EXPECT_EQ(object_attr_getlong(p, gensym("parameter_type")), c.out) << c.in;
    }
    // An int range spans at most 255.
    object_attr_setlong(p, gensym("parameter_type"), type_int);
    // The lower end stays and the upper one gives way: 0 to 1000 becomes 0 to 255.
    set_atoms(p, "parameter_range", {L(0), L(1000)});
    EXPECT_EQ(texts(p, "parameter_range"), (strings{"0", "255"}));
    object_attr_setfloat(p, gensym("parameter_mmax"), 10);
    // The end being written is the one that gives way. The maximum was just set to 10, so a
    // minimum of -1000 stops at 10 - 255 = -245.
    object_attr_setfloat(p, gensym("parameter_mmin"), -1000);
    EXPECT_EQ(texts(p, "parameter_range"), (strings{"-245", "10"}));
    // An enum type with a one-entry list gets 0 and 1.
    set_atoms(p, "parameter_enum", {Y("solo")});
    object_attr_setlong(p, gensym("parameter_type"), type_enum);
    EXPECT_EQ(object_attr_getlong(p, gensym("parameter_type")), type_enum);
    EXPECT_EQ(texts(p, "parameter_enum"), (strings{"0", "1"}));
    // The maximum of an enum without a list makes the list.
    sysmem_freeptr(p->enumvals);
    // The list was freed by hand, so the pointer and the count are cleared together with it;
    // otherwise the next setter would work on freed memory.
    p->enumvals = nullptr;
    p->enumcount = 0;
    // A maximum of 3 needs four entries, 0 to 3, because an enum's maximum is the index of its
    // last entry.
    object_attr_setlong(p, gensym("parameter_mmax"), 3);
    EXPECT_EQ(texts(p, "parameter_enum"), (strings{"0", "1", "2", "3"}));
    EXPECT_EQ(object_attr_getlong(p, gensym("parameter_mmax")), 3);
}

TEST_F(FloatOwner, ModulationVisibilityAndStyles) {
    struct {
        long type;
        t_atom_long mode, reads;
    } modes[] = {{type_int, 2, 0}, {type_int, 4, 4}, {type_float, 2, 2}, {type_blob, 2, 0}, {type_blob, 4, 0}};
    for (const auto &c : modes) {
        // The type goes first because it decides which modes are accepted: an int turns mode 2
        // into 0 but keeps 4, a float keeps 2, and a blob reads 0 for either.
        object_attr_setlong(p, gensym("parameter_type"), c.type);
        object_attr_setlong(p, gensym("parameter_modmode"), c.mode);
        EXPECT_EQ(object_attr_getlong(p, gensym("parameter_modmode")), c.reads) << c.type << " " << c.mode;
    }
    object_attr_setlong(p, gensym("parameter_type"), type_float);
    object_attr_setlong(p, gensym("parameter_modmode"), mod_unipolar);
    EXPECT_EQ(object_attr_getfloat(p, gensym("parameter_clipmodulation_value")), 1.0);
    object_attr_setlong(p, gensym("parameter_modmode"), mod_bipolar);
    EXPECT_EQ(object_attr_getfloat(p, gensym("parameter_clipmodulation_value")), 0.0);

    object_attr_setlong(p, gensym("parameter_type"), type_blob);
    object_attr_setlong(p, gensym("parameter_invisible"), 0);
    // A blob cannot be automated, so asking for 0 is raised to vis_stored instead of being taken
    // as given.
    EXPECT_EQ(object_attr_getlong(p, gensym("parameter_invisible")), vis_stored);
    object_attr_setlong(p, gensym("parameter_type"), type_enum);
    object_attr_setlong(p, gensym("parameter_unitstyle"), 3);
    EXPECT_EQ(object_attr_getlong(p, gensym("parameter_unitstyle")), unit_custom);
    object_attr_setlong(p, gensym("parameter_type"), type_float);
    object_attr_setlong(p, gensym("parameter_unitstyle"), 12);
    EXPECT_EQ(object_attr_getlong(p, gensym("parameter_unitstyle")), unit_native);
}

TEST_F(FloatOwner, NamesAndModes) {
    struct {
        // The setter takes a name or a number. Names match whatever their case, an unknown name
        // gives "Toggle", and a number picks by position and stops at the last mode, so 1 is
        // "Momentary" and 5 is "Cycle".
        atom in;
        const char *mode;
    } buttons[] = {{Y("momentary"), "Momentary"}, {L(1), "Momentary"}, {Y("Momentary"), "Momentary"},
                   {Y("foo"), "Toggle"},          {L(5), "Cycle"},     {Y("cycle"), "Cycle"},
                   {F(0.5), "Toggle"}};
    for (auto &c : buttons) {
        object_attr_setvalueof(p, gensym("parameter_button_mode"), 1, &c.in);
        EXPECT_STREQ(object_attr_getsym(p, gensym("parameter_button_mode"))->name, c.mode);
    }
    EXPECT_STREQ(object_attr_getsym(p, gensym("parameter_osc_name"))->name, "<default>");
    object_attr_setsym(p, gensym("parameter_osc_name"), gensym("/gain"));
    EXPECT_STREQ(object_attr_getsym(p, gensym("parameter_osc_name"))->name, "/gain");
    // A write without atoms is a reset for this attribute. The setters in the next test treat the
    // same call as nothing to do.
    object_attr_setvalueof(p, gensym("parameter_osc_name"), 0, nullptr);
    EXPECT_STREQ(object_attr_getsym(p, gensym("parameter_osc_name"))->name, "<default>");
    object_attr_setlong(p, gensym("parameter_osc_enabled"), 9);
    EXPECT_EQ(object_attr_getlong(p, gensym("parameter_osc_enabled")), 2);
}

TEST_F(FloatOwner, SettersGivenNothingUsableKeepTheOldValue) {
    // These settings are moved away from their defaults first. If a bad write reset one of them
    // instead of keeping it, a default value beforehand would hide that.
    object_attr_setsym(p, gensym("parameter_longname"), gensym("Gain"));
    object_attr_setsym(p, gensym("parameter_shortname"), gensym("G"));
    object_attr_setfloat(p, gensym("parameter_mmin"), 5);
    object_attr_setlong(p, gensym("parameter_steps"), 4);
    object_attr_setlong(p, gensym("parameter_order"), 3);
    for (const char *name : {"parameter_longname", "parameter_shortname", "parameter_mmin", "parameter_mmax",
                             "parameter_type", "parameter_steps", "parameter_range", "parameter_modrange",
                             "parameter_unitstyle", "parameter_order"}) {
        const strings before = texts(p, name);
        // Both useless writes, one with no atoms and one with text that sets nothing, come before
        // the comparison, so a change made by either is caught.
        object_attr_setvalueof(p, gensym(name), 0, nullptr);
        atom bad = Y("");
        object_attr_setvalueof(p, gensym(name), 1, &bad);
        EXPECT_EQ(texts(p, name), before) << name;
    }
    // A fraction is refused, not cut to a whole number: cutting 2.5 would give 2, but the order
    // stays 3. In the same way 1.5 leaves the mapping index at 0 and does not make it 1.
    atom order = F(2.5);
    object_attr_setvalueof(p, gensym("parameter_order"), 1, &order);
    EXPECT_EQ(object_attr_getlong(p, gensym("parameter_order")), 3);
    atom fraction = F(1.5);
    object_attr_setvalueof(p, gensym("parameter_mapping_index"), 1, &fraction);
    EXPECT_EQ(object_attr_getlong(p, gensym("parameter_mapping_index")), 0);
}

// --- Values to the owner ------------------------------------------------------------------

TEST_F(FloatOwner, TheOwnerReceivesTheSteppedRoundedValue) {
    set_atoms(p, "parameter_enum", {Y("a"), Y("b"), Y("c"), Y("d")});
    object_attr_setlong(p, gensym("parameter_type"), type_enum);
    p->initialized = 1;  // as the load-time set-up leaves it
    // The four-entry list gives a range of 0 to 3, and an enum takes whole positions, so 2.6
    // reaches the owner as 3. Exactly one value is expected: the write must not return from the
    // owner as a second one.
    object_attr_setfloat(p, gensym("parameter_tarvval"), 2.6);
    ASSERT_EQ(log().values, (std::vector<double>{3}));
    EXPECT_EQ(p->tarvval, 3);
    EXPECT_EQ(p->realval, 3);
    // The owner's value attribute reads the owner's value.
    EXPECT_EQ(object_attr_getfloat(o, gensym("valueof")), 3);
    // Not loaded yet: nothing reaches the owner.
    p->initialized = 0;
    object_attr_setfloat(p, gensym("parameter_tarvval"), 1);
    // Still the single value from before: the write of 1 was kept from the owner because the
    // companion counted as not loaded.
    EXPECT_EQ(log().values.size(), 1u);
}

TEST_F(FloatOwner, ExponentAndStepsOnTheWayToTheOwner) {
    set_atoms(p, "parameter_range", {F(0), F(100)});
    object_attr_setfloat(p, gensym("parameter_exponent"), 2);
    // Set only after the range and the exponent, so that neither of those changes sends a value
    // and the first entry in the log comes from the write below.
    p->initialized = 1;
    object_attr_setfloat(p, gensym("parameter_tarvval"), 50);
    ASSERT_EQ(log().values.size(), 1u);
    // Halfway through 0 to 100 is 0.5, and squared by the exponent it is 0.25 of the range, so the
    // owner gets 25.
    EXPECT_DOUBLE_EQ(log().values.back(), 25);
    object_attr_setlong(p, gensym("parameter_steps"), 3);  // re-applied: 50 stays on a step
    // Three steps over 0 to 100 lie at 0, 50 and 100. Snapping comes before the exponent: 70 goes
    // to 50 and then to 25. The other way round, 70 would become 49, snap to 50 and reach the
    // owner as 50.
    object_attr_setfloat(p, gensym("parameter_tarvval"), 70);
    EXPECT_DOUBLE_EQ(log().values.back(), 25);  // 70 snaps to 50
}

TEST_F(FloatOwner, TextsOfTheParameter) {
    object_attr_setlong(p, gensym("parameter_unitstyle"), unit_time);
    set_atoms(p, "parameter_range", {F(0), F(30000)});
    char *fresh = nullptr;
    // Given a pointer to fill, the function returns a newly allocated text that the caller frees.
    // Given null, it writes into the companion's own buffer, so that result lasts only until the
    // buffer is written again.
    const char *text = param_object_parameter_string_get(p, &fresh, 1500);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(text, fresh);
    EXPECT_STREQ(fresh, "1.50 s");
    EXPECT_EQ(sysmem_ptrsize(fresh), 256);
    sysmem_freeptr(fresh);
    EXPECT_STREQ(param_object_parameter_string_get(p, nullptr, 5), "5.00 ms");
    EXPECT_EQ(param_object_parameter_string_get(p, nullptr, 5), p->text);
    // The text offered for editing is the bare number without a unit. Reading an edited text back
    // takes the number, ignores the unit after it, and gives 0 where there is no number.
    EXPECT_STREQ(param_object_parameter_editstring_get(p, 1500), "1500");
    EXPECT_DOUBLE_EQ(param_object_parameter_value_get_editstring(p, "250.5 ms"), 250.5);
    EXPECT_DOUBLE_EQ(param_object_parameter_value_get_editstring(p, "no number"), 0);
}

// --- Parameter mode ----------------------------------------------------------------------------

TEST_F(ParamObject, ModeOnMakesABlobOrAFloatWithTheOwnersRange) {
    t_param_object *blob = enable(owner("ptest.capable"));
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->type, type_blob);
    mappable_class("ptest.ranged", PARAMETER_MAPPABLE_OVERRIDES, 1, "min", "max");
    object *o = owner("ptest.ranged");
    // The owner's range is changed before parameter mode goes on, so -2 and 6 can only have come
    // from reading the owner, not from the 0 to 1 it was created with.
    object_attr_setfloat(o, gensym("min"), -2);
    object_attr_setfloat(o, gensym("max"), 6);
    t_param_object *ranged = enable(o);
    ASSERT_NE(ranged, nullptr);
    EXPECT_EQ(ranged->type, type_float);
    EXPECT_EQ(texts(ranged, "parameter_range"), (strings{"-2", "6"}));
}

TEST_F(ParamObject, ModeOffAndOnAgainKeepsTheCompanion) {
    object *o = owner("ptest.capable");
    t_param_object *p = enable(o);
    ASSERT_NE(p, nullptr);
    object_attr_setsym(p, gensym("parameter_longname"), gensym("Level"));
    object_attr_setsym(p, gensym("parameter_shortname"), gensym("Lvl"));
    EXPECT_EQ(object_attr_getinvisible(o, gensym("_parameter_longname")), 0);
    EXPECT_EQ(object_attr_getsym(o, gensym("_parameter_longname")), gensym("Level"));

    // Switching off returns the same companion, marked as disabled. The value attribute leaves the
    // owner and the proxies are hidden, but the names stay in the companion for the next time the
    // mode goes on.
    EXPECT_EQ(enable(o, 0), p);
    EXPECT_EQ(object_attr_getlong(p, gensym("parameter_bogus")), bogus_disabled);
    EXPECT_EQ(object_attr_getlong(o, gensym("parameter_enable")), 0);
    EXPECT_EQ(object_attr_get(o, gensym("valueof")), nullptr);
    EXPECT_NE(object_attr_getinvisible(o, gensym("_parameter_longname")), 0);
    EXPECT_EQ(p->valueof, nullptr);
    atom one = F(1);
    // Setting a property through the owner is refused while the mode is off, even though the
    // companion still exists.
    EXPECT_EQ(object_parameter_setinfo(o, 6, 1, &one), -1);

    EXPECT_EQ(enable(o, 1), p);
    EXPECT_EQ(object_attr_getlong(p, gensym("parameter_bogus")), bogus_alive);
    EXPECT_EQ(object_attr_getsym(p, gensym("parameter_longname")), gensym("Level"));
    EXPECT_EQ(object_attr_getsym(p, gensym("parameter_shortname")), gensym("Lvl"));
    EXPECT_NE(object_attr_get(o, gensym("valueof")), nullptr);
    EXPECT_EQ(object_attr_getinvisible(o, gensym("_parameter_longname")), 0);
    // The owner's proxies write through to the companion.
    object_attr_setlong(o, gensym("_parameter_steps"), 6);
    EXPECT_EQ(p->steps, 6);
    // The value attribute's proxy forwards to the companion too.
    object *valueof = object_attr_get(o, gensym("valueof"));
    // The value attribute is looked up afresh for this, because switching the mode off removed the
    // earlier one from the owner.
    EXPECT_EQ(object_attr_getsym(valueof, gensym("parameter_longname")), gensym("Level"));
    object_attr_setsym(valueof, gensym("parameter_units"), gensym("dB"));
    EXPECT_EQ(p->units, gensym("dB"));
    EXPECT_EQ(object_attr_getlong(valueof, gensym("parameter_initial_editable")), 1);
}

// An owner freed while in parameter mode leaves its companion bogus, keeping
// its value and box path; freed inside an encapsulation it is bogus 3.
TEST_F(ParamObject, FreedOwnersLeaveBogusCompanions) {
    qor::test::install_patcher_standins();
    owner_class("ptest.boxed");
    for (const char *transaction : {"", "Encapsulate"}) {
        object *patcher = qor::test::make_patcher();
        ASSERT_NE(patcher, nullptr);
        t_jbox *box = qor::test::make_newobj(patcher, "ptest.boxed");
        ASSERT_NE(box, nullptr);
        // The parameter belongs to the object inside the box, not to the box itself, so that inner
        // object is the one to enable.
        object *o = jbox_get_object(&box->b_ob);
        ASSERT_NE(o, nullptr);
        t_param_object *p = enable(o);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->patcher, patcher);
        object *controller = jpatcher_get_controller(patcher);
        if (*transaction) jpatchercontroller_begintransaction(controller, transaction);
        // Freeing the box frees the object inside it, which is why the owner is not on the
        // fixture's list. Where there is a transaction it must still be open at this moment: the
        // companion gets its bogus state as its owner goes, and ending the transaction earlier
        // would give the ordinary freed state.
        object_free(box);
        if (*transaction) jpatchercontroller_endtransaction(controller);
        EXPECT_EQ(object_attr_getlong(p, gensym("parameter_bogus")), *transaction ? bogus_replaced : bogus_freed)
            << transaction;
        EXPECT_EQ(p->owner, nullptr);
        EXPECT_EQ(p->patcher, nullptr);
        // The last value is kept in the companion itself, since there is no owner left to ask for
        // it.
        EXPECT_EQ(p->keptcount, 1);
        EXPECT_NE(p->boxpath, nullptr);
        // A companion without its owner answers its forwarded attributes with nothing.
        EXPECT_TRUE(texts(p, "parameter_qorval").empty());
        EXPECT_STREQ(param_object_parameter_string_get(p, nullptr, 1), "");
        object_free(patcher);
        // The companion outlives both its owner and the patcher, so the test has to free it, after
        // checking what it still answers.
        object_free(p);
    }
}

TEST_F(ParamObject, CellsTheParametersWindowEnables) {
    t_param_object *p = enable(owner("ptest.capable"));
    ASSERT_NE(p, nullptr);
    // The type alone decides which cells are enabled, so one companion is switched through the
    // types: the short name is off for a file and on for a blob, the modulation mode is on for a
    // float and off for an enum.
    object_attr_setlong(p, gensym("parameter_type"), type_file);
    EXPECT_TRUE(param_object_display_enabled(p, gensym("parameter_longname")));
    EXPECT_FALSE(param_object_display_enabled(p, gensym("parameter_shortname")));
    EXPECT_FALSE(param_object_display_enabled(p, gensym("parameter_mapping_index")));
    object_attr_setlong(p, gensym("parameter_type"), type_blob);
    EXPECT_TRUE(param_object_display_enabled(p, gensym("parameter_shortname")));
    object_attr_setlong(p, gensym("parameter_type"), type_float);
    EXPECT_FALSE(param_object_display_enabled(p, gensym("parameter_mapping_index")));
    EXPECT_TRUE(param_object_display_enabled(p, gensym("parameter_modmode")));
    object_attr_setlong(p, gensym("parameter_type"), type_enum);
    EXPECT_FALSE(param_object_display_enabled(p, gensym("parameter_modmode")));
}

// --- Range hooks -----------------------------------------------------------------------------------

TEST_F(ParamObject, KindsGiveTheirTypesAndRanges) {
    // The number declares the kind of value: 2 gives the enum "off" and "on", 1 the enum "0" and
    // "1", 4 whole numbers from 0 to 127, and 5 whole numbers from 0 to 255.
    mappable_class("ptest.offon", 2);
    mappable_class("ptest.midi", 4);
    mappable_class("ptest.byte", 5);
    mappable_class("ptest.zeroone", 1);
    t_param_object *offon = enable(owner("ptest.offon"));
    ASSERT_NE(offon, nullptr);
    EXPECT_EQ(offon->type, type_enum);
    EXPECT_EQ(texts(offon, "parameter_enum"), (strings{"off", "on"}));
    EXPECT_EQ(texts(enable(owner("ptest.zeroone")), "parameter_enum"), (strings{"0", "1"}));
    t_param_object *midi = enable(owner("ptest.midi"));
    EXPECT_EQ(midi->type, type_int);
    EXPECT_EQ(texts(midi, "parameter_range"), (strings{"0", "127"}));
    EXPECT_EQ(texts(enable(owner("ptest.byte")), "parameter_range"), (strings{"0", "255"}));

    // The flag is added to an ordinary kind. It hides the owner's mappable switch and keeps the
    // range hook from being added to the class, while a class that declares nothing leaves the
    // switch without any "invisible" setting, read here as -1.
    qorclass *hidden = mappable_class("ptest.unmappable", 4 | PARAMETER_MAPPABLE_NOTMAPPABLE);
    EXPECT_EQ(class_attr_long(hidden, "parameter_mappable", "invisible"), 1);
    EXPECT_EQ(class_attr_get(hidden, gensym("##parameter_minmax##")), nullptr);
    EXPECT_EQ(class_attr_long(owner_class("ptest.capable"), "parameter_mappable", "invisible"), -1);
}

TEST_F(ParamObject, MinimumAndMaximumFollowEachOther) {
    mappable_class("ptest.dial", PARAMETER_MAPPABLE_OVERRIDES, 1, "min", "max");
    object *o = owner("ptest.dial");
    t_param_object *p = enable(o);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->type, type_float);
    object_attr_setfloat(o, gensym("max"), 50);
    EXPECT_EQ(object_attr_getfloat(p, gensym("parameter_mmax")), 50);
    // Emptied here so that the counts below cover only the writes caused by the parameter's range,
    // not the owner's own change just above.
    log() = owner_log{};
    // The ends are given the wrong way round and are put in order on the way, so both the owner
    // and the parameter end up with 10 to 20.
    set_atoms(p, "parameter_range", {F(20), F(10)});
    EXPECT_EQ(object_attr_getfloat(o, gensym("min")), 10);
    EXPECT_EQ(object_attr_getfloat(o, gensym("max")), 20);
    EXPECT_EQ(log().min_writes, 1);  // once each: the write does not come back
    EXPECT_EQ(log().max_writes, 1);
    EXPECT_EQ(texts(p, "parameter_range"), (strings{"10", "20"}));

    // With the hook read-only, the parameter keeps to the owner's range.
    mappable_class("ptest.fixed", PARAMETER_MAPPABLE_OVERRIDES, 1, "min", "max", 1);
    // This range is set on the owner before the mode goes on and is the one that has to survive:
    // the attempt at 10 to 20 writes nothing to the owner, and the parameter goes back to 1 to 4.
    object *f = owner("ptest.fixed");
    object_attr_setfloat(f, gensym("min"), 1);
    object_attr_setfloat(f, gensym("max"), 4);
    t_param_object *q = enable(f);
    ASSERT_NE(q, nullptr);
    log() = owner_log{};
    set_atoms(q, "parameter_range", {F(10), F(20)});
    EXPECT_EQ(log().min_writes + log().max_writes, 0);
    EXPECT_EQ(texts(q, "parameter_range"), (strings{"1", "4"}));
    EXPECT_EQ(q->mmin, 1);
    EXPECT_EQ(q->mmax, 4);
}

TEST_F(ParamObject, ASizeMakesTheEnumList) {
    mappable_class("ptest.switch", 3, 2, "size");
    object *o = owner("ptest.switch");
    t_param_object *p = enable(o);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->type, type_enum);
    // The list follows the owner's size, so 4 gives the entries 0 to 3. The size is read back
    // first, because the hook watching the attribute must still let the write through to the
    // field.
    object_attr_setlong(o, gensym("size"), 4);
    EXPECT_EQ(object_attr_getlong(o, gensym("size")), 4);
    EXPECT_EQ(texts(p, "parameter_enum"), (strings{"0", "1", "2", "3"}));
}

TEST_F(ParamObject, SettingOneProperty) {
    object *o = owner("ptest.capable");
    atom v = F(3);
    EXPECT_EQ(object_parameter_setinfo(o, 6, 1, &v), -1);  // no parameter yet
    t_param_object *p = enable(o);
    ASSERT_NE(p, nullptr);
    // This class declares no range, so its parameter starts as a blob; it is made a float before
    // its minimum is set.
    object_attr_setlong(p, gensym("parameter_type"), type_float);
    EXPECT_EQ(object_parameter_setinfo(o, 35, 1, &v), -1);
    EXPECT_EQ(object_parameter_setinfo(o, 19, 1, &v), -1);
    // A property that can be set is still refused when it comes without a value, and the next call
    // shows that the same one works with a value.
    EXPECT_EQ(object_parameter_setinfo(o, 6, 0, nullptr), -1);
    EXPECT_EQ(object_parameter_setinfo(o, 6, 1, &v), 0);
    EXPECT_EQ(p->mmin, 3);
    atom path = Y("/somewhere");
    // A read-only property reports success and drops the value, so the return code alone does not
    // prove a change; the check below reads the field itself.
    EXPECT_EQ(object_parameter_setinfo(o, 33, 1, &path), 0);  // read-only
    EXPECT_EQ(p->fileref_displaypath, gensym(""));
    enable(o, 0);
    EXPECT_EQ(object_parameter_setinfo(o, 6, 1, &v), -1);
}

// --- The host ------------------------------------------------------------------------------------------

TEST(ParamHost, TheFakeHostAnswersAndRecords) {
    qor::test::install_plugdevice_standins();
    // One record shared by all the fake devices. It lists the calls in the order they were made,
    // whichever device received them.
    auto &r = qor::test::plugdevice_standins();
    object *tarv = qor::test::make_plugdevice("tarvowner");
    object *qtx = qor::test::make_plugdevice("qtx_device");
    object *plugin = qor::test::make_plugdevice("qortilde_plugdevice");
    ASSERT_TRUE(tarv && qtx && plugin);
    // Two of the device kinds count as this host and the plug-in kind does not; null is answered
    // with false as well. None of these checks shows up in the recorded calls.
    EXPECT_TRUE(param_plugdevice_is_Tarv(tarv));
    EXPECT_TRUE(param_plugdevice_is_Tarv(qtx));
    EXPECT_FALSE(param_plugdevice_is_Tarv(plugin));
    EXPECT_FALSE(param_plugdevice_is_Tarv(nullptr));

    object_method(tarv, gensym("begingesture"));
    atom index = L(4), rv;
    object_method_typed(tarv, gensym("getparameterstate"), 1, &index, &rv);
    EXPECT_EQ(atom_getlong(&rv), 2);
    object_method_typed(qtx, gensym("getparamvalue_typemanual"), 1, &index, &rv);
    EXPECT_EQ(atom_getfloat(&rv), 0.25);
    // An untyped method call returns a pointer-sized result, so a number travels as a pointer both
    // ways: it is cast back here, and the arguments below are cast before the call.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(tarv, gensym("getdevicestate"))), 5);
    object_method(tarv, gensym("focus"), reinterpret_cast<void *>(4));
    object_method(tarv, gensym("setparamactive"), reinterpret_cast<void *>(4), reinterpret_cast<void *>(1));
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(plugin, gensym("getlearningcolor"))), 7);
    object_method(gensym("qtx_kernel")->binding, gensym("clearhelptext"), nullptr);

    object *output = qor::test::make_automation_output();
    object *iface = qor::test::make_plug_interface(output);
    EXPECT_EQ(object_attr_getlong(iface, gensym("plugcontext")), 1);
    auto *out = static_cast<object *>(object_method(iface, gensym("automationoutput")));
    ASSERT_EQ(out, output);
    // Cleared first, so any fields not set below are zero, and then passed by address as the last
    // argument of the write.
    automation_write w{};
    w.time = 12.5;
    w.index = kGestureIndex;
    w.value = 1;
    object_method(out, gensym("write"), reinterpret_cast<void *>(1), reinterpret_cast<void *>(1), &w);
    ASSERT_EQ(r.writes.size(), 1u);
    EXPECT_EQ(r.writes[0].index, kGestureIndex);
    EXPECT_EQ(r.writes[0].value, 1.0f);
    const strings expected = {"tarvowner begingesture",
                              "tarvowner getparameterstate 4",
                              "qtx_device getparamvalue_typemanual 4",
                              "tarvowner getdevicestate",
                              "tarvowner focus 4",
                              "tarvowner setparamactive 4 1",
                              "qortilde_plugdevice getlearningcolor",
                              "qtx_kernel clearhelptext none",
                              "pluginterface automationoutput",
                              "automationoutput write 1 1"};
    // The whole list is compared, including the order and the arguments, with a null argument
    // written as "none". A call added to or moved within this test needs the same change in the
    // expected list.
    EXPECT_EQ(r.calls, expected);
    for (object *x : {tarv, qtx, plugin, output, iface}) object_free(x);

    // An owner outside any device is not inside the host sequencer.
    owner_class("ptest.capable");
    // There is no fixture behind this test, so the owner is made directly and freed by hand. It
    // has no patcher and no device around it, and the answer has to be false, not a failure.
    object *o = make("ptest.capable");
    EXPECT_FALSE(object_parameter_is_in_Tarv(o));
    object_free(o);
}

}  // namespace
