// The settings of a parameter as attributes of its owner's "valueof"
// attribute, the owner's "_parameter_*" proxies of them, and "valueof" as the
// owner's value road from outside.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "kernel/model/attributes.h"
#include "listeners.h"
#include "qor/qor_patcherdocument.h"
#include "param_hub_support.h"
#include "plugdevice_standin.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace hubtest;
using namespace qor::parameters;

namespace {

// gensym keeps one symbol for each spelling, so the tests can compare symbols by pointer:
// EXPECT_EQ(p->shortname, S("short")) holds exactly when the names are equal.
symbol *S(const char *s) { return gensym(s); }

atom F(double v) {
    atom a;
    atom_setfloat(&a, v);
    return a;
}

// Symbols come out as their names; an atom of another type is read as a float and written by
// std::to_string, so an integer 10 becomes "10.000000". Expected numbers must therefore be written
// as std::to_string(10.0), while a setting that is stored as text keeps its spelling.
std::vector<std::string> texts_of(long ac, const atom *av) {
    std::vector<std::string> out;
    for (long i = 0; i < ac; ++i) {
        if (av[i].type == ATOM_SYM)
            out.emplace_back(av[i].value.w_sym->name);
        else
            out.emplace_back(std::to_string(atom_getfloat(av + i)));
    }
    return out;
}

// The attribute-attribute of a "valueof" setting, as texts.
std::vector<std::string> attrattr(object *valueof, const char *setting, const char *name) {
    long ac = 0;
    atom *av = nullptr;
    std::vector<std::string> out;
    // With a count of 0 and a null pointer the call makes the atom array itself, and it is
    // released here once its texts are copied. A call that fails leaves the result empty, so a
    // missing attribute shows up as a mismatch with the expected texts.
    if (object_attr_attr_getvalueof(valueof, S(setting), S(name), &ac, &av) == 0) out = texts_of(ac, av);
    if (av) sysmem_freeptr(av);
    return out;
}

// The owner's visible "_parameter_*" proxies.
std::set<std::string> visible_proxies(object *o) {
    std::set<std::string> out;
    long n = 0;
    symbol **names = nullptr;
    object_attr_getnames(o, &n, &names);
    // 11 is the length of "_parameter_", so the comparison is for the prefix alone. The names are
    // copied into the set before the array is released.
    for (long i = 0; i < n; ++i)
        if (!std::strncmp(names[i]->name, "_parameter_", 11) && !object_attr_getinvisible(o, names[i]))
            out.insert(names[i]->name);
    if (names) sysmem_freeptr(names);
    return out;
}

// Counts "attr_modified" news of one attribute name from what it listens to.
struct t_counter {
    object ob;
    symbol *watched;
    long count;
};

void counter_notify(t_counter *x, symbol *, symbol *msg, void *, void *data) {
    // For "attr_modified" the data is the attribute object that changed, which is asked for its
    // name. News without data, or about another attribute of the same object, leaves the count as
    // it is.
    if (msg != S("attr_modified") || !data) return;
    if (static_cast<symbol *>(object_method(static_cast<object *>(data), S("getname"))) == x->watched) ++x->count;
}

t_counter *make_counter(object *listened, const char *name) {
    // The static local registers the class on the first call and reuses it after that, since a
    // class name is registered once per process. The caller owns the counter and must detach it
    // from what it listens to before freeing it. The count is left as object_alloc gives it, and
    // the tests read it as starting at 0.
    static qorclass *c = [] {
        qorclass *k = class_new("pvalueof.counter", nullptr, nullptr, sizeof(t_counter), nullptr, 0, 0);
        class_addmethod(k, qor::kernel::as_method(counter_notify), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    auto *x = static_cast<t_counter *>(object_alloc(c));
    x->watched = S(name);
    object_attach_byptr_register(x, listened, S("nobox"));
    return x;
}

class ValueofTest : public ::testing::Test {
protected:
    void SetUp() override {
        qor::test::install_patcher_standins();
        patcher = qor::test::make_patcher();
    }
    void TearDown() override {
        if (device) {
            // The device was stored with OWNFLAG_KEEP, so the patcher does not free it. It leaves
            // the patcher's table first, so that the patcher holds no pointer to a freed device
            // when it is torn down itself.
            object_obex_chuck(patcher, S("##plugdevice##"));
            object_free(device);
        }
        object_free(patcher);
        qor::test::close_orphan_views();  // the subpatchers' views
    }
    // A parameter of a device in the host, indexed by its hub.
    t_param_object *device_parameter(object **o) {
        qor::test::install_plugdevice_standins();
        device = qor::test::make_plugdevice("tarvowner");
        // The device is put in the patcher's table before the parameter is added, so the parameter
        // is made inside a device from the start. OWNFLAG_KEEP leaves the ownership with the
        // fixture, and TearDown frees the device.
        object_obex_storeflags(patcher, S("##plugdevice##"), device, OWNFLAG_KEEP);
        *o = parameter({"device"});
        // Has the hub go through its parameters, after which the companion has its index. The
        // tests that use this check index >= 0 before they look at the dirty mark.
        call<long>(hub_of(patcher), "gatherandswap");
        return companion(*o);
    }

    object *parameter(const param_setup &s) { return add_parameter(patcher, s); }
    // An owner in parameter mode whose companion was prepared with a fixed type.
    object *fixed(long type) {
        // The class has to be registered before a box can be made from its name.
        owner_class();
        t_jbox *box = qor::test::make_newobj(patcher, "phub.owner");
        object *o = box ? jbox_get_object(&box->b_ob) : nullptr;
        if (!o) return nullptr;
        // The type is given before parameter mode is turned on, because turning it on makes the
        // companion, which then starts with this type. The companion of such an owner has
        // type_enabled 0.
        object_parameter_init_flags(o, type, 1);
        object_attr_setlong(o, S("parameter_enable"), 1);
        return o;
    }
    // Returns the attribute object itself, not the value it stands for. The "parameter_*" settings
    // are attributes of that object, so the tests read and write them on what this returns.
    static object *valueof(object *o) { return object_attr_get(o, S("valueof")); }

    object *patcher = nullptr;
    object *device = nullptr;
};

// --- The table --------------------------------------------------------------------------

TEST_F(ValueofTest, MenusDefaultsAndSaveFlagsOfTheSettings) {
    object *o = parameter({"menus"});
    object *v = valueof(o);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(attrattr(v, "parameter_unitstyle", "enumvals"),
              (std::vector<std::string>{"Int", "Float", "Time (ms)", "Frequency (Hz)", "Loudness (dB)", "Percent (%)",
                                        "Pan", "Semitone", "Midi Note", "Custom", "Native (Type)"}));
    // The default is an index into the menu above, counted from 0: entry 10 is "Native (Type)".
    EXPECT_EQ(attrattr(v, "parameter_unitstyle", "default"), (std::vector<std::string>{std::to_string(10.0)}));
    EXPECT_EQ(attrattr(v, "parameter_mmax", "default"), (std::vector<std::string>{std::to_string(127.0)}));
    EXPECT_EQ(attrattr(v, "parameter_osc_name", "default"), (std::vector<std::string>{"<default>"}));
    EXPECT_EQ(attrattr(v, "parameter_button_mode", "enumvals"),
              (std::vector<std::string>{"Toggle", "Momentary", "Cycle"}));
    EXPECT_EQ(attrattr(v, "parameter_longname", "label"), (std::vector<std::string>{"Long Name"}));
    // The order is kept as a symbol, so it compares as "145" and not as "145.000000".
    EXPECT_EQ(attrattr(v, "parameter_osc_name", "order"), (std::vector<std::string>{"145"}));
    // "valueof" itself is hidden and unsaved; its settings are saved.
    EXPECT_EQ(object_attr_attr_getlong(o, S("valueof"), S("invisible")), 1);
    EXPECT_EQ(object_attr_attr_getlong(o, S("valueof"), S("save")), 0);
    EXPECT_EQ(object_attr_attr_getlong(o, S("valueof"), S("attr_attr_save")), 1);
    EXPECT_EQ(object_attr_attr_getlong(v, S("parameter_exponent"), S("save")), 1);
    EXPECT_EQ(object_attr_attr_getlong(v, S("parameter_range"), S("save")), 0);
}

TEST_F(ValueofTest, SavedSettingsLeaveOutTheirDefaults) {
    object *o = parameter({"saved", type_float, 0, 0, 0, 1});
    object *v = valueof(o);
    // The exponent and the unit style are set here to the values that are their defaults, and the
    // steps to one that is not. What is left out is thus decided by the value, not by whether
    // somebody has set it.
    object_attr_setfloat(v, S("parameter_exponent"), 1);
    object_attr_setlong(v, S("parameter_unitstyle"), 10);
    object_attr_setlong(v, S("parameter_steps"), 5);
    t_dictionary *d = dictionary_new();
    ASSERT_EQ(object_append_saved_attr_attributes(o, d), 0);
    t_dictionary *saved = nullptr, *settings = nullptr;
    // The settings lie two levels down: "saved_attribute_attributes", then the owner's attribute
    // "valueof", then the settings by name. Both inner dictionaries belong to d and go with it, so
    // d alone is freed at the end.
    ASSERT_EQ(dictionary_getdictionary(d, S("saved_attribute_attributes"), reinterpret_cast<object **>(&saved)), 0);
    ASSERT_EQ(dictionary_getdictionary(saved, S("valueof"), reinterpret_cast<object **>(&settings)), 0);
    EXPECT_FALSE(dictionary_hasentry(settings, S("parameter_exponent")));
    EXPECT_FALSE(dictionary_hasentry(settings, S("parameter_unitstyle")));
    EXPECT_TRUE(dictionary_hasentry(settings, S("parameter_steps")));
    symbol *name = nullptr;
    dictionary_getsym(settings, S("parameter_longname"), &name);
    EXPECT_EQ(name, S("saved"));
    object_free(d);
}

TEST_F(ValueofTest, TheTypeEnableDecidesWhichTypesMayBeChosen) {
    struct row {
        long type_enable;
        long wanted;
        long expected;
    };
    // Type-enable 1 lets float, int and enum be chosen, and 2 adds blob. With 0 and 3 no choice is
    // taken: an enum asked for under 0 and an int asked for under 3 both end as float, as does a
    // blob under 1.
    const row rows[] = {{1, type_blob, type_float}, {1, type_int, type_int}, {2, type_blob, type_blob},
                        {0, type_enum, type_float}, {3, type_int, type_float}};
    for (const row &r : rows) {
        // Both numbers go into the name so that each row has a parameter of its own name in the
        // one patcher.
        object *o = parameter({"t" + std::to_string(r.type_enable) + std::to_string(r.wanted)});
        object *v = valueof(o);
        // The type-enable must come first, because the wanted type is judged by the type-enable in
        // force when it is set.
        object_attr_setlong(v, S("parameter_type_enable"), r.type_enable);
        object_attr_setlong(v, S("parameter_type"), r.wanted);
        EXPECT_EQ(companion(o)->type, r.expected) << "type-enable " << r.type_enable << ", type " << r.wanted;
    }
}

TEST_F(ValueofTest, ATypeEnableBeyondBlobIsClippedAndHidesTheTypeProxy) {
    object *o = parameter({"clipped"});
    object *v = valueof(o);
    object_attr_setlong(v, S("parameter_type_enable"), 1);
    EXPECT_FALSE(object_attr_getinvisible(o, S("_parameter_type")));
    // 7 is brought down to 3, both in the companion's field and in what the setting answers. At 3
    // the type's proxy is hidden and disabled, where it was visible at 1, yet its menu still names
    // all four types.
    object_attr_setlong(v, S("parameter_type_enable"), 7);
    EXPECT_EQ(companion(o)->type_enabled, 3);
    EXPECT_EQ(object_attr_getlong(v, S("parameter_type_enable")), 3);
    EXPECT_TRUE(object_attr_getinvisible(o, S("_parameter_type")));
    EXPECT_TRUE(object_attr_getdisabled(o, S("_parameter_type")));
    EXPECT_EQ(attrattr(o, "_parameter_type", "enumvals"), (std::vector<std::string>{"Float", "Int", "Enum", "Blob"}));
}

// The entries of a setting's menu the owner's value attribute offers, one
// flag each; all of the menu's n when it keeps no list.
std::vector<long> enabled_entries(object *valueof, const char *setting, long n) {
    long ac = 0;
    atom *av = nullptr;
    // An error or a null list means that nothing is restricted, so a menu of 5 entries gives {1,
    // 1, 1, 1, 1}. Callers can then compare a restricted and an unrestricted menu in the same way.
    if (object_attr_getenumenabled(valueof, S(setting), &ac, &av) != 0 || !av) return std::vector<long>(n, 1);
    std::vector<long> out;
    for (long i = 0; i < ac; ++i) out.push_back(atom_getlong(av + i));
    sysmem_freeptr(av);
    return out;
}

TEST_F(ValueofTest, EachOwnersMenusFollowItsOwnSettings) {
    // A second class with the same struct and methods as the usual owner, so that menus can be
    // compared across classes as well as within one. The static registers it once, and a result
    // other than 0 from class_parameter_init makes the assertion below stop the test.
    static const bool other_class = [] {
        qorclass *k = class_new("pvalueof.menus", qor::kernel::as_method(owner_new), qor::kernel::as_method(owner_free),
                                sizeof(t_owner), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, qor::kernel::as_method(owner_getvalueof), "getvalueof", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(owner_setvalueof), "setvalueof", ARG_DIRECT, 0);
        class_register(S("box"), k);
        return class_parameter_init(k) == 0;
    }();
    ASSERT_TRUE(other_class);
    using strings = std::vector<std::string>;
    const strings three{"Float", "Int", "Enum"}, four{"Float", "Int", "Enum", "Blob"};
    struct owner_row {
        const char *what;
        object *o;
        strings types;
        // The flags of the five entries of "parameter_modmode", as enabled_entries gives them.
        std::vector<long> modes;
    };
    const auto type_enable = [](object *o, long v) { object_attr_setlong(valueof(o), S("parameter_type_enable"), v); };
    // Made in this order: each later one used to write the menus of all.
    object *dial = parameter({"dial"});
    type_enable(dial, 2);
    object *plain = parameter({"plain"});
    type_enable(plain, 1);
    object *other = add_parameter(patcher, {"other"}, "pvalueof.menus");
    ASSERT_NE(other, nullptr);
    type_enable(other, 1);
    object *steps = parameter({"steps", type_int, 0, 0, 0, 10});
    object *smooth = parameter({"smooth", type_float});
    object *blob = fixed(type_blob);
    ASSERT_TRUE(dial && plain && steps && smooth && blob);
    const auto check = [&](const std::vector<owner_row> &rows) {
        for (const owner_row &r : rows) {
            SCOPED_TRACE(r.what);
            EXPECT_EQ(attrattr(r.o, "_parameter_type", "enumvals"), r.types);
            EXPECT_EQ(enabled_entries(valueof(r.o), "parameter_modmode", 5), r.modes);
        }
    };
    // A float may use all five modulation modes, an int the first and the last, and a blob none.
    const std::vector<long> all{1, 1, 1, 1, 1}, ints{1, 0, 0, 0, 1}, none{0, 0, 0, 0, 0};
    // All the rows are checked after the last owner is made, not one by one, so a menu that a
    // later owner had overwritten would show in an earlier row. The fixed blob lists three types
    // although its own type is the fourth.
    check({{"dial, type-enable 2", dial, four, all},
           {"a box of the same class, type-enable 1", plain, three, all},
           {"a box of another class, type-enable 1", other, three, all},
           {"an int, type-enable 2 as its class gives it", steps, four, ints},
           {"a float", smooth, four, all},
           {"a fixed blob made last", blob, three, none}});
    // An owner's own copy of the type's proxy is not saved with its box.
    for (object *o : {plain, other, blob}) {
        t_dictionary *d = dictionary_new();
        object_appendobjectattributes(o, d, S("save"), 0, S("saved_object_attributes"));
        t_dictionary *saved = nullptr;
        dictionary_getdictionary(d, S("saved_object_attributes"), reinterpret_cast<object **>(&saved));
        // The inner dictionary may be missing altogether, in which case saved stays null; that
        // counts as not saved, too.
        EXPECT_FALSE(saved && dictionary_hasentry(saved, S("_parameter_type")));
        object_free(d);
    }
    // A change of one owner's settings leaves the others' menus as they were.
    type_enable(plain, 2);
    // The two owners of one class swap their type-enable, and the int and the float swap their
    // types. The other class's box and the fixed blob are not touched, so their rows below are the
    // same as in the first check.
    type_enable(dial, 1);
    object_attr_setlong(valueof(steps), S("parameter_type"), type_float);
    object_attr_setlong(valueof(smooth), S("parameter_type"), type_int);
    check({{"dial back to type-enable 1", dial, three, all},
           {"the same class's box now type-enable 2", plain, four, all},
           {"the other class's box", other, three, all},
           {"the int made a float", steps, four, all},
           {"the float made an int", smooth, four, ints},
           {"the fixed blob", blob, three, none}});
    // The proxy the classes share keeps offering the four types.
    object *shared = qor::kernel::class_attr_find(owner_class(), S("_parameter_type"));
    ASSERT_NE(shared, nullptr);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(shared, S("enumvals"), &ac, &av), 0);
    EXPECT_EQ(texts_of(ac, av), four);
    sysmem_freeptr(av);
}

TEST_F(ValueofTest, TheInitialValueSwitchesInitialEnableAndTouchesOnlyOnAChange) {
    object *o = parameter({"initial"});
    object *v = valueof(o);
    t_param_object *p = companion(o);
    // The counter listens to the companion, not to the owner, since the change of
    // "parameter_initial_enable" is announced there.
    t_counter *touches = make_counter(&p->ob, "parameter_initial_enable");
    atom half = F(0.5);
    object_attr_setvalueof(v, S("parameter_initial"), 1, &half);
    EXPECT_TRUE(p->initial_enable);
    EXPECT_EQ(touches->count, 1);
    // The same value again is no change, so the count stays at 1. An empty list then clears the
    // initial value and switches the enable off, which makes 2, and a second empty list adds
    // nothing.
    object_attr_setvalueof(v, S("parameter_initial"), 1, &half);
    EXPECT_EQ(touches->count, 1);
    object_attr_setvalueof(v, S("parameter_initial"), 0, nullptr);
    EXPECT_FALSE(p->initial_enable);
    EXPECT_EQ(touches->count, 2);
    object_attr_setvalueof(v, S("parameter_initial"), 0, nullptr);
    EXPECT_EQ(touches->count, 2);
    // The counter is detached before it is freed, so the companion is not left with a freed
    // listener to notify.
    object_detach_byptr(touches, &p->ob);
    object_free(touches);
}

TEST_F(ValueofTest, WhetherTheInitialValueIsEditableIsEachOwnersOwn) {
    object *a = parameter({"editable"});
    object *b = parameter({"fixed"});
    EXPECT_EQ(object_attr_getlong(valueof(a), S("parameter_initial_editable")), 1);
    EXPECT_FALSE(object_attr_getinvisible(a, S("_parameter_initial")));
    object_attr_setlong(valueof(b), S("parameter_initial_editable"), 0);
    EXPECT_EQ(object_attr_getlong(valueof(b), S("parameter_initial_editable")), 0);
    EXPECT_TRUE(object_attr_getinvisible(b, S("_parameter_initial")));
    // The first owner is read again after the second has changed: a flag kept in the class would
    // show 0 here and would hide this owner's proxy as well. The second is then switched back, to
    // show that its proxy returns.
    EXPECT_EQ(object_attr_getlong(valueof(a), S("parameter_initial_editable")), 1);
    EXPECT_FALSE(object_attr_getinvisible(a, S("_parameter_initial")));
    object_attr_setlong(valueof(b), S("parameter_initial_editable"), 1);
    EXPECT_EQ(object_attr_getlong(valueof(b), S("parameter_initial_editable")), 1);
    EXPECT_FALSE(object_attr_getinvisible(b, S("_parameter_initial")));
}

TEST_F(ValueofTest, ThePathNamesTheEnclosingBoxesFromTheOutside) {
    t_jbox *sub = qor::test::make_newobj(patcher, "p inner");
    ASSERT_NE(sub, nullptr);
    object *inner = jbox_get_object(&sub->b_ob);
    ASSERT_TRUE(jpatcher_is_patcher(inner));
    if (!jpatcher_get_box(inner)) object_method(inner, S("imbed"), sub);  // as the box's view does
    ASSERT_EQ(jpatcher_get_box(inner), &sub->b_ob);
    object *o = add_parameter(inner, {"deep"});
    ASSERT_NE(o, nullptr);
    t_jbox *own = nullptr;
    object_obex_lookup(o, S("#B"), reinterpret_cast<object **>(&own));
    ASSERT_NE(own, nullptr);
    // The ids run from the outermost box inwards and end with the owner's own box, so two boxes
    // with the ids "obj-1" and "obj-2" would give "obj-1::obj-2".
    const std::string expected = std::string(jbox_get_id(sub)->name) + "::" + jbox_get_id(own)->name;
    EXPECT_EQ(object_attr_getsym(valueof(o), S("parameter_path"))->name, expected);

    // An enclosing box without identifier ends the walk with an error.
    object_attr_setsym(sub, S("id"), S(""));
    // Declared outside the block, so that what was heard can still be checked after the scope has
    // ended.
    qor::test::console heard;
    {
        qor::test::core_table_scope scope(&heard);
        // The walk ends at the box without an id, and what was gathered up to there is the answer:
        // the owner's own id with nothing in front of it.
        EXPECT_EQ(object_attr_getsym(valueof(o), S("parameter_path")), S(jbox_get_id(own)->name));
    }
    EXPECT_TRUE(heard.heard("error constructing path for parameter object"));
}

// A patcher hosted by an object that holds several instances of it: the
// host's box and the instance number lead the path.
struct t_poly {
    // The object header must come first, because the pointer is passed on as a plain object. The
    // test writes the index itself, and poly_getindex hands it to whoever sends "getindex".
    object ob;
    t_atom_long index;
};
t_ptr_int poly_getindex(t_poly *x, object *) { return x->index; }

TEST_F(ValueofTest, ThePathOfAnInstanceOfAHostedPatcherCarriesItsIndex) {
    static qorclass *poly = [] {
        // The constructor finds its class by the name it was called with, as a lambda that is
        // turned into a plain function pointer cannot capture one. The unary plus does that
        // conversion.
        qorclass *c = class_new("pvalueof.poly", as_method(+[](symbol *s, long, atom *) -> void * {
                                    return object_alloc(class_findbyname(S("box"), s, nullptr));
                                }),
                                nullptr, sizeof(t_poly), nullptr, ARG_ATOMS, 0);
        class_addmethod(c, as_method(poly_getindex), "getindex", ARG_DIRECT, 0);
        class_register(S("box"), c);
        return c;
    }();
    ASSERT_NE(poly, nullptr);
    struct row {
        t_atom_long index;
        const char *between;  // between the host's box id and "::"
    };
    // Index 3 gives the host's id, ".3", "::" and the owner's id. Index 0 adds nothing, so the
    // path looks like that of a patcher hosted without instances.
    for (const row &r : {row{3, ".3"}, row{0, ""}}) {
        SCOPED_TRACE(r.index);
        t_jbox *holder = qor::test::make_newobj(patcher, "pvalueof.poly");
        ASSERT_NE(holder, nullptr);
        auto *assoc = reinterpret_cast<t_poly *>(jbox_get_object(&holder->b_ob));
        assoc->index = r.index;
        object *instance = qor::test::make_patcher();
        // The instance is tied to its host object by "setassoc" and is not put into a box. The
        // path therefore has to go from the instance to this object, and from there to the holder
        // box whose id leads it.
        object_method(instance, S("setassoc"), assoc);
        object *o = add_parameter(instance, {"voice"});
        ASSERT_NE(o, nullptr);
        t_jbox *own = nullptr;
        object_obex_lookup(o, S("#B"), reinterpret_cast<object **>(&own));
        ASSERT_NE(own, nullptr);
        const std::string expected = std::string(jbox_get_id(holder)->name) + r.between + "::" + jbox_get_id(own)->name;
        EXPECT_EQ(object_attr_getsym(valueof(o), S("parameter_path"))->name, expected);
        // The instance does not belong to the fixture's patcher, so it is freed here. The host's
        // box lives on in that patcher until TearDown.
        object_free(instance);
    }
}

TEST_F(ValueofTest, ClearingTheScriptingNameNamesOnlyAnUnnamedBox) {
    object *a = parameter({"first"});
    object *b = parameter({"second"});
    t_jbox *box_a = nullptr, *box_b = nullptr;
    object_obex_lookup(a, S("#B"), reinterpret_cast<object **>(&box_a));
    object_obex_lookup(b, S("#B"), reinterpret_cast<object **>(&box_b));
    // The names are set on the boxes directly, so that the test starts from one box known to have
    // no name and one known to have "kept".
    jbox_set_varname(box_a, S(""));
    jbox_set_varname(box_b, S("kept"));
    // A count of 0 with no atoms is how the setting is cleared. For the box without a name this
    // makes a new one; for the other it changes nothing, and the setting goes on answering "kept".
    object_attr_setvalueof(valueof(a), S("parameter_scriptname"), 0, nullptr);
    object_attr_setvalueof(valueof(b), S("parameter_scriptname"), 0, nullptr);
    symbol *named = jbox_get_varname(box_a);
    ASSERT_NE(named, nullptr);
    // rfind with position 0 looks at the start of the string alone, so this checks that the new
    // name begins with the class name and leaves the rest of it open.
    EXPECT_EQ(std::string(named->name).rfind("phub.owner", 0), 0u) << named->name;
    EXPECT_EQ(jbox_get_varname(box_b), S("kept"));
    EXPECT_EQ(object_attr_getsym(valueof(b), S("parameter_scriptname")), S("kept"));
    // A name given is the box's.
    object_attr_setsym(valueof(b), S("parameter_scriptname"), S("given"));
    EXPECT_EQ(jbox_get_varname(box_b), S("given"));
}

// --- The proxies -------------------------------------------------------------------------

TEST_F(ValueofTest, TheProxiesShownFollowTheParameterType) {
    object *blob = fixed(type_blob);
    ASSERT_NE(blob, nullptr);
    // A type fixed at set-up leaves the user no choice of type, which the companion keeps as
    // type-enable 0.
    ASSERT_EQ(companion(blob)->type_enabled, 0);
    std::set<std::string> shown = visible_proxies(blob);
    for (const char *name : {"_parameter_longname", "_parameter_shortname", "_parameter_order",
                             "_parameter_initial_enable", "_parameter_invisible"})
        EXPECT_TRUE(shown.count(name)) << name;
    EXPECT_FALSE(shown.count("_parameter_unitstyle"));

    object *file = fixed(type_file);
    ASSERT_NE(file, nullptr);
    shown = visible_proxies(file);
    shown.erase("_parameter_initial");  // shown by whether the initial value is editable
    // For a file the whole set is compared, so a proxy shown in addition fails the test. For the
    // blob above, some names are checked to be there and one to be missing.
    EXPECT_EQ(shown, (std::set<std::string>{"_parameter_order", "_parameter_longname", "_parameter_initial_enable"}));

    object *number = parameter({"number"});
    EXPECT_TRUE(visible_proxies(number).count("_parameter_unitstyle"));
    EXPECT_FALSE(visible_proxies(number).count("_parameter_mapping_index"));  // none: only in the host
}

// Turning parameter mode on tells the owner's listeners of each proxy it
// shows, once, and of none that stays hidden; off and on again tells the same.
TEST_F(ValueofTest, EachProxyShownIsAnnouncedOnce) {
    for (long type : {type_float, type_blob, type_file}) {
        owner_class();
        t_jbox *box = qor::test::make_newobj(patcher, "phub.owner");
        object *o = box ? jbox_get_object(&box->b_ob) : nullptr;
        ASSERT_NE(o, nullptr);
        std::vector<qor::test::heard> log;
        qor::test::listener *l = qor::test::make_listener(1, &log);
        // The listener is attached before parameter mode is first turned on, so it hears the news
        // of the first round as well.
        object_attach_byptr_register(&l->ob, o, S("box"));
        // A float goes without the set-up call and takes the path of an owner whose type was not
        // prepared; the blob and the file have theirs fixed first.
        if (type != type_float) object_parameter_init_flags(o, type, 1);
        for (int round = 0; round < 2; ++round) {
            log.clear();
            if (round) object_attr_setlong(o, S("parameter_enable"), 0);
            // The second round first turns the mode off, and the news of that step is thrown away
            // here. What is compared below comes from turning the mode on alone.
            log.clear();
            object_attr_setlong(o, S("parameter_enable"), 1);
            // A multiset keeps repeats: a proxy announced twice is in it twice and then differs
            // from the set of visible proxies, where each name is found once. Two plain sets would
            // compare equal and miss it.
            std::multiset<std::string> told;
            for (const qor::test::heard &h : log)
                if (h.message == "attr_setinvisible" && h.data)
                    if (auto *name = static_cast<symbol *>(object_method(static_cast<object *>(h.data), S("getname")));
                        name && name != S("_parameter_type"))
                        told.insert(name->name);
            std::set<std::string> shown = visible_proxies(o);
            // The type's proxy is left out of both sides, so its news is not judged here.
            shown.erase("_parameter_type");
            EXPECT_EQ(told, std::multiset<std::string>(shown.begin(), shown.end())) << type << " round " << round;
            // Without this the comparison would also pass if nothing were shown and nothing
            // announced.
            EXPECT_FALSE(shown.empty());
        }
        object_detach_byptr(&l->ob, o);
        object_free(&l->ob);
    }
}

// Which proxies the type disables once parameter mode is on, whether the type
// came before the companion (from the instance's set-up or a loaded file) or
// is set afterwards; an int's modulation turns absolute after the first of
// the rules ran, and its range of modulation is enabled all the same.
TEST_F(ValueofTest, TheTypesRulesDisableTheProxiesOnceParameterModeIsOn) {
    struct row {
        const char *how;
        long type;
        // Each flag is the disabled state to expect, so true means that the user cannot edit the
        // proxy. An enum, for example, has its modulation mode, modulation range and units
        // disabled, but its icons enabled.
        bool mappable, range, modmode, modrange, icons, units;
    };
    const row rows[] = {
        {"init", type_float, false, false, false, true, true, false},
        {"init", type_int, false, false, false, false, true, false},
        {"init", type_enum, false, false, true, true, false, true},
        {"fixed", type_blob, true, true, true, true, true, true},
        {"fixed", type_file, true, true, true, true, true, true},
        {"loaded", type_int, false, false, false, false, true, false},
        {"loaded", type_enum, false, false, true, true, false, true},
        {"set", type_enum, false, false, true, true, false, true},
    };
    for (const row &r : rows) {
        const std::string how = std::string(r.how) + " " + std::to_string(r.type);
        object *o = nullptr;
        object *loaded = nullptr;
        if (!std::strcmp(r.how, "fixed")) {
            o = fixed(r.type);
        } else if (!std::strcmp(r.how, "loaded")) {
            owner_class();
            // A patcher with a single box, as a file would hold it. The type stands among the
            // saved settings of "valueof" and parameter mode among the saved attributes of the
            // object, so loading has to bring the two together.
            const std::string text =
                R"({"patcher": {"rect": [0, 0, 200, 100], "boxes": [{"box": {"id": "obj-1", "qorclass": "newobj",)"
                R"( "text": "phub.owner", "patching_rect": [10, 10, 60, 22],)"
                R"( "saved_object_attributes": {"parameter_enable": 1},)"
                R"( "saved_attribute_attributes": {"valueof": {"parameter_type": )" +
                std::to_string(r.type) + "}}}}], \"lines\": []}}";
            t_dictionary *d = dictionary_fromjson(text.c_str());
            ASSERT_NE(d, nullptr);
            loaded = jpatcher_load_fromdictionary("types.qorpat", 0, d, 0, nullptr);
            object_free(d);
            ASSERT_NE(loaded, nullptr);
            // The text holds one box, so the first object of the patcher is the owner.
            o = jbox_get_object(jpatcher_get_firstobject(loaded));
        } else {
            owner_class();
            t_jbox *box = qor::test::make_newobj(patcher, "phub.owner");
            o = box ? jbox_get_object(&box->b_ob) : nullptr;
            ASSERT_NE(o, nullptr) << how;
            // "init" gives the type before parameter mode is turned on, and so before there is a
            // companion. "set" further down gives it to the finished companion instead, and both
            // have to end with the same states.
            if (!std::strcmp(r.how, "init")) object_parameter_init(o, r.type);
            object_attr_setlong(o, S("parameter_enable"), 1);
            if (!std::strcmp(r.how, "set")) object_attr_setlong(companion(o), S("parameter_type"), r.type);
        }
        ASSERT_NE(o, nullptr) << how;
        ASSERT_EQ(companion(o)->type, r.type) << how;
        EXPECT_EQ(object_attr_getdisabled(o, S("parameter_mappable")) != 0, r.mappable) << how;
        EXPECT_EQ(object_attr_getdisabled(o, S("_parameter_range")) != 0, r.range) << how;
        EXPECT_EQ(object_attr_getdisabled(o, S("_parameter_modmode")) != 0, r.modmode) << how;
        EXPECT_EQ(object_attr_getdisabled(o, S("_parameter_modrange")) != 0, r.modrange) << how;
        EXPECT_EQ(object_attr_getdisabled(o, S("_parameter_enum_icons")) != 0, r.icons) << how;
        EXPECT_EQ(object_attr_getdisabled(o, S("_parameter_units")) != 0, r.units) << how;
        // The value attribute's settings follow their proxies.
        EXPECT_EQ(object_attr_getdisabled(valueof(o), S("parameter_modmode")) != 0, r.modmode) << how;
        EXPECT_EQ(object_attr_getdisabled(valueof(o), S("parameter_range")) != 0, r.range) << how;
        // A loaded patcher is separate from the fixture's one and is freed with each row. The
        // owners of the other rows stay in the fixture's patcher until TearDown.
        if (loaded) object_free(loaded);
    }
}

// An owner class that gives its proxy of a setting, and its value
// attribute's setting, copies of their own marked disabled as parameter mode
// makes the value attribute (before the type's rules first apply).
void override_copies(object *x, object *valueof) {
    object_attr_addattr_parse(x, S("_parameter_exponent"), S("disabled"), S("long"), 0, "1");
    object_attr_addattr_parse(valueof, S("parameter_exponent"), S("disabled"), S("long"), 0, "1");
    // The steps get a copy on the value attribute alone, while the exponent has one on both sides.
    // The rules are thus also tried on a pair in which one side has its own copy and the other
    // still uses the shared one.
    object_attr_addattr_parse(valueof, S("parameter_steps"), S("disabled"), S("long"), 0, "1");
}

qorclass *override_class() {
    // The class stays registered for the whole process, so a later call finds it by name and does
    // not register it again.
    if (qorclass *c = class_findbyname(S("box"), S("pvalueof.override"), nullptr)) return c;
    qorclass *c = class_new("pvalueof.override", as_method(owner_new), as_method(owner_free), sizeof(t_owner), nullptr,
                            ARG_ATOMS, 0);
    class_addmethod(c, as_method(owner_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(owner_setvalueof), "setvalueof", ARG_DIRECT, 0);
    // Called with the owner and its new value attribute when parameter mode is turned on. The
    // method must be in the class by then for the copies to be made before the type's rules run.
    class_addmethod(c, as_method(override_copies), "parameter_attr_override", ARG_DIRECT, 0);
    class_register(S("box"), c);
    t_parameter_mappable info{};
    info.flags = 4;
    class_parameter_mappable(c, &info);
    return c;
}

// The type's rules read a proxy or setting that has a copy of its own from
// that copy, not as the one every owner shares: the rule's state reaches it
// whatever the copy said, and the shared ones are left as they are.
TEST_F(ValueofTest, TheTypesRulesReadTheOwnersOwnCopies) {
    override_class();
    t_jbox *box = qor::test::make_newobj(patcher, "pvalueof.override");
    object *o = box ? jbox_get_object(&box->b_ob) : nullptr;
    ASSERT_NE(o, nullptr);
    object_attr_setlong(o, S("parameter_enable"), 1);
    ASSERT_NE(companion(o), nullptr);
    // The checks below hold for a float or an int; another type would have other states.
    ASSERT_LE(companion(o)->type, type_int);
    object *v = valueof(o);
    // Makes sure that this value attribute really has its own exponent. If it still used the one
    // of its class, the checks below would pass without having touched a copy.
    ASSERT_NE(object_attr_get(v, S("parameter_exponent")),
              qor::kernel::class_attr_find(qor::kernel::class_of_valid(v), S("parameter_exponent")));
    // A number's exponent and steps are enabled on both sides.
    EXPECT_EQ(object_attr_getdisabled(o, S("_parameter_exponent")), 0);
    EXPECT_EQ(object_attr_getdisabled(v, S("parameter_exponent")), 0);
    EXPECT_EQ(object_attr_getdisabled(o, S("_parameter_steps")), 0);
    EXPECT_EQ(object_attr_getdisabled(v, S("parameter_steps")), 0);
    // Another owner of a class without copies keeps the shared states.
    object *plain = parameter({"plain"});
    EXPECT_EQ(object_attr_getdisabled(plain, S("_parameter_exponent")), 0);
    EXPECT_EQ(object_attr_getdisabled(valueof(plain), S("parameter_modrange")), 1);
}

TEST_F(ValueofTest, ProxiesForwardToValueofAndAnswerMinusOneWithoutIt) {
    object *o = parameter({"proxied"});
    object_attr_setsym(o, S("_parameter_shortname"), S("short"));
    EXPECT_EQ(companion(o)->shortname, S("short"));
    EXPECT_EQ(object_attr_getsym(o, S("_parameter_shortname")), S("short"));
    // Not saved themselves.
    EXPECT_EQ(object_attr_attr_getlong(o, S("_parameter_shortname"), S("save")), 0);

    // Turning parameter mode off takes the target of the proxies away. They are hidden, and
    // reading or writing one by name answers -1 where it was forwarded before.
    object_attr_setlong(o, S("parameter_enable"), 0);
    EXPECT_TRUE(visible_proxies(o).empty());
    long ac = 0;
    atom *av = nullptr;
    EXPECT_EQ(object_attr_getvalueof(o, S("_parameter_shortname"), &ac, &av), -1);
    // The array is released only if one was handed out, as the read is expected to fail.
    if (av) sysmem_freeptr(av);
    atom name;
    atom_setsym(&name, S("late"));
    EXPECT_EQ(object_attr_setvalueof(o, S("_parameter_longname"), 1, &name), -1);
}

TEST_F(ValueofTest, AUsersProxyEditMarksADeviceInTheHostButNotWhileLoading) {
    object *o = nullptr;
    t_param_object *p = device_parameter(&o);
    ASSERT_GE(p->index, 0);
    // Inside a class-loading context the edit reaches the companion, but it does not count as a
    // user's, so dirty stays 0. The context must be ended before the second edit, which is the one
    // that has to set the mark.
    eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, 0, 0, nullptr);
    object_attr_setsym(o, S("_parameter_shortname"), S("loading"));
    eventcontext_end_checked();
    EXPECT_EQ(p->dirty, 0);
    EXPECT_EQ(p->shortname, S("loading"));
    object_attr_setsym(o, S("_parameter_shortname"), S("edited"));
    EXPECT_EQ(p->dirty, 1);
}

// The host-sequencer edition keeps a device's changes itself: a user's edit
// there marks nothing (in a program started as that edition).
TEST_F(ValueofTest, InTheHostSequencerEditionAProxyEditMarksNothing) {
    // The "threadsafe" style starts the test program anew for the child process. The child
    // therefore sees the environment variable set below from its very start, as the edition
    // requires.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("QOR_TEST_TARGET_FLAGS", "0x0e", 1);
    // The child exits with 0 only if the edition is on, the parameter has its index, the new name
    // has arrived and dirty is still 0. The first three keep the test from passing when there was
    // nothing that could have been marked.
    EXPECT_EXIT(
        {
            object *o = nullptr;
            t_param_object *p = device_parameter(&o);
            const bool edition = (qor_target_flags_get() & QOR_TARGET_QTX) != 0;
            object_attr_setsym(o, S("_parameter_shortname"), S("edited"));
            std::exit(edition && p->index >= 0 && p->dirty == 0 && p->shortname == S("edited") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Removed again so that later tests, and the child processes they start, do not run as this
    // edition.
    unsetenv("QOR_TEST_TARGET_FLAGS");
}

TEST_F(ValueofTest, AnAnnotationNameSetToNothingIsRemoved) {
    object *o = parameter({"annotated"});
    object_attr_setsym(o, S("annotation_name"), S("Cutoff"));
    symbol *stored = nullptr;
    EXPECT_EQ(object_obex_lookupsym(o, S("##annotation_name##"), &stored), 0);
    EXPECT_EQ(stored, S("Cutoff"));
    // An empty list takes the entry out of the owner's table instead of storing an empty name
    // there: the lookup fails afterwards, while reading the attribute still answers the empty
    // symbol.
    object_attr_setvalueof(o, S("annotation_name"), 0, nullptr);
    EXPECT_NE(object_obex_lookupsym(o, S("##annotation_name##"), &stored), 0);
    EXPECT_EQ(object_attr_getsym(o, S("annotation_name")), S(""));
}

// --- The value road ----------------------------------------------------------------------

TEST_F(ValueofTest, ValuesFromOutsideAreClippedAndTheExponentUndone) {
    struct row {
        param_setup setup;
        double exponent;
        double set;
        double automation;  // what the companion is handed
        double read;        // what "valueof" answers afterwards
    };
    // An int in 0 to 10 clips 12 to 10, and an enum of four entries clips 9 to its last index, 3.
    // With exponent 2 in 0 to 1, 0.25 is handed over as its square root, 0.5, and squared again to
    // 0.25 when read. A NaN ends at the lower limit, -1.
    const row rows[] = {
        {{"int", type_int, 0, 0, 0, 10}, 1, 12, 10, 10},
        {{"enum", type_enum, 0, 0, 0, 0, {"a", "b", "c", "d"}}, 1, 9, 3, 3},
        {{"curve", type_float, 0, 0, 0, 1}, 2, 0.25, 0.5, 0.25},
        {{"low", type_float, 0, 0, -1, 1}, 1, std::nan(""), -1, -1},
    };
    for (const row &r : rows) {
        object *o = parameter(r.setup);
        ASSERT_NE(o, nullptr) << r.setup.name;
        t_param_object *p = companion(o);
        // The exponent has to be in place before the value is set, since it takes part in what the
        // companion is handed.
        object_attr_setfloat(p, S("parameter_exponent"), r.exponent);
        object_attr_setfloat(o, S("valueof"), r.set);
        EXPECT_DOUBLE_EQ(p->automation_value, r.automation) << r.setup.name;
        // Reading applies the exponent again, so a tiny rounding difference is allowed here, but
        // not in the value handed over.
        EXPECT_NEAR(object_attr_getfloat(o, S("valueof")), r.read, 1e-9) << r.setup.name;
    }
}

// One set from outside: the owner announces its "valueof" once (the
// companion's hand-over into the owner is part of it), the companion once.
TEST_F(ValueofTest, AValueFromOutsideIsAnnouncedOnceByOwnerAndCompanion) {
    object *o = parameter({"told", type_float, 0, 0, 0, 10});
    t_param_object *p = companion(o);
    // The same attribute name is counted at two senders, the owner here and its companion below,
    // so that a double announcement by either one can be told from the other's news.
    t_counter *by_owner = make_counter(o, "valueof");
    t_counter *by_companion = make_counter(&p->ob, "valueof");
    object_attr_setfloat(o, S("valueof"), 3);
    EXPECT_DOUBLE_EQ(reinterpret_cast<t_owner *>(o)->value, 3);
    EXPECT_EQ(by_owner->count, 1);
    EXPECT_EQ(by_companion->count, 1);
    // A value the hub's automation brings is announced by the owner too.
    double normalized = 0, real = 6;
    // Of the two values passed, 0 and 6, it is the real one, 6, that reaches the owner.
    ASSERT_EQ(object_parameter_value_set(o, 1, &normalized, &real, 0), 0);
    EXPECT_DOUBLE_EQ(reinterpret_cast<t_owner *>(o)->value, 6);
    EXPECT_EQ(by_owner->count, 2);
    for (t_counter *c : {by_owner, by_companion}) {
        // Each counter has to be detached from the object it was attached to, which is not the
        // same for both.
        object_detach_byptr(c, c == by_owner ? o : &p->ob);
        object_free(c);
    }
}

// The value road calls the owner's own "getvalueof" and "setvalueof": the
// ones its class has at each call, also after the class replaced them.
long tenfold_setvalueof(t_owner *x, long ac, atom *av) {
    // The factor makes it visible which method ran: a value of 4 is stored as 40 by this one and
    // as 4 by the one it replaces.
    if (ac > 0 && av) x->value = 10 * atom_getfloat(av);
    return 0;
}
long halved_getvalueof(t_owner *x, long *ac, atom **av) {
    char alloc = 0;
    // Gets the room for the answer, so the caller has an array to read the one atom from.
    atom_alloc(ac, av, &alloc);
    atom_setfloat(*av, x->value / 2);
    *ac = 1;
    return 0;
}

TEST_F(ValueofTest, TheOwnersValueMethodsAreTheOnesItsClassHasNow) {
    static qorclass *c = [] {
        qorclass *k = class_new("pvalueof.replaced", qor::kernel::as_method(owner_new), qor::kernel::as_method(owner_free),
                                sizeof(t_owner), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, qor::kernel::as_method(owner_getvalueof), "getvalueof", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(owner_setvalueof), "setvalueof", ARG_DIRECT, 0);
        class_register(S("box"), k);
        return k;
    }();
    object *o = add_parameter(patcher, {"replaced", type_float, 0, 0, 0, 100}, "pvalueof.replaced");
    ASSERT_NE(o, nullptr);
    auto *owner = reinterpret_cast<t_owner *>(o);
    object_attr_setfloat(o, S("valueof"), 3);
    EXPECT_DOUBLE_EQ(owner->value, 3);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(o, S("valueof")), 3);
    // The methods are replaced while the object already exists and has been read and written once.
    // Setting 4 must then store 40 and read back as 20; a method remembered from the first set or
    // read would give 4.
    class_addmethod(c, qor::kernel::as_method(tenfold_setvalueof), "setvalueof", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(halved_getvalueof), "getvalueof", ARG_DIRECT, 0);
    object_attr_setfloat(o, S("valueof"), 4);
    EXPECT_DOUBLE_EQ(owner->value, 40);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(o, S("valueof")), 20);
}

// What the hub's listeners hear of its values changing: "param_valuechanged"
// once per turn of the main queue, 1 when a visible parameter changed.
struct t_valuechanged_listener {
    // The vector lies in memory that comes from object_alloc, which runs no C++ constructors.
    // Whoever makes such an object has to construct the vector and destroy it by hand.
    object ob;
    std::vector<long> heard;
};

void valuechanged_notify(t_valuechanged_listener *x, symbol *, symbol *msg, void *, void *data) {
    // The data is not an object here but a number carried in the pointer, 1 or 0.
    if (msg == S("param_valuechanged")) x->heard.push_back(static_cast<long>(reinterpret_cast<intptr_t>(data)));
}

TEST_F(ValueofTest, TheHubTellsOfChangedValuesOncePerTurnOfTheQueueAndAgainAfterIt) {
    static qorclass *c = [] {
        qorclass *k = class_new("pvalueof.valuechanged", nullptr, nullptr, sizeof(t_valuechanged_listener), nullptr, 0, 0);
        class_addmethod(k, qor::kernel::as_method(valuechanged_notify), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    object *shown = parameter({"shown", type_float, 0, vis_automated, 0, 10});
    object *hidden = parameter({"hidden", type_float, 0, vis_hidden, 0, 10});
    t_param_hub *hub = hub_of(patcher);
    ASSERT_NE(hub, nullptr);
    sched_dequeue();  // what the set-up asked for
    auto *listener = static_cast<t_valuechanged_listener *>(object_alloc(c));
    new (&listener->heard) std::vector<long>();
    object_attach_byptr_register(listener, hub, S("nobox"));
    struct turn {
        std::vector<std::pair<object *, double>> sets;
        std::vector<long> heard;  // after the queue's turn
    };
    // Three sets before one turn of the queue, one of them to a hidden parameter, give a single 1.
    // A turn in which only the hidden one changed gives 0, and a turn without sets gives no news
    // at all.
    const turn turns[] = {
        {{{shown, 3}, {shown, 4}, {hidden, 5}}, {1}},
        {{{shown, 6}}, {1}},  // asked again once the first request has run
        {{{hidden, 7}}, {0}},
        {{}, {}},
    };
    for (size_t i = 0; i < std::size(turns); ++i) {
        listener->heard.clear();
        for (const auto &[o, v] : turns[i].sets) object_attr_setfloat(o, S("valueof"), v);
        // The news comes when the queue runs, not during the sets, so the listener's list is
        // compared after this.
        sched_dequeue();
        EXPECT_EQ(listener->heard, turns[i].heard) << "turn " << i;
    }
    object_detach_byptr(listener, hub);
    // The destructor must run before object_free gives the memory back, as that call knows nothing
    // of the vector inside.
    listener->heard.~vector();
    object_free(listener);
}

// The value attribute keeps its owner's companion between sets. Taken from
// the owner's table (as a patcher being replaced leaves its boxes), values
// go to no companion; given back (as a load gives a placeholder's owner its
// companion), they reach it again.
TEST_F(ValueofTest, ValuesGoToTheCompanionTheOwnerHasNow) {
    object *o = parameter({"moved", type_float, 0, 0, 0, 10});
    t_param_object *p = companion(o);
    ASSERT_NE(p, nullptr);
    object_attr_setfloat(o, S("valueof"), 3);
    EXPECT_DOUBLE_EQ(p->automation_value, 3);
    // Takes the companion out of the owner's table without freeing it, so p stays valid and can be
    // put back below. Each change of the table has to be followed by param_owner_companion_moved,
    // because the value attribute goes on using the companion it has kept until it is told.
    object_obex_chuck(o, S("_parameter"));
    param_owner_companion_moved(o);
    object_attr_setfloat(o, S("valueof"), 7);
    // The 7 did not reach the old companion, which still has the 3 from before.
    EXPECT_DOUBLE_EQ(p->automation_value, 3);
    object_obex_storeflags(o, S("_parameter"), &p->ob, OWNFLAG_KEEP);
    param_owner_companion_moved(o);
    object_attr_setfloat(o, S("valueof"), 5);
    EXPECT_DOUBLE_EQ(p->automation_value, 5);
}

// The owner's "valueof" attribute is read directly by the attribute layer:
// what its messages answer and what the layer reads are one record, both ways.
TEST_F(ValueofTest, TheValueAttributesFlagsAndNameAreOneRecordForMessagesAndTheLayer) {
    object *o = parameter({"flagged", type_float, 0, 0, 0, 10});
    object *v = valueof(o);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(static_cast<symbol *>(object_method(v, S("getname"))), S("valueof"));
    auto flags = [v] { return reinterpret_cast<t_atom_long>(object_method(v, S("getflags"))); };
    // All marks are cleared first, so the dirty flag seen below can only come from the set that
    // follows.
    object_attr_cleanall(o);
    ASSERT_FALSE(flags() & ATTR_DIRTY);
    object_attr_setfloat(o, S("valueof"), 4);
    EXPECT_TRUE(flags() & ATTR_DIRTY);
    EXPECT_TRUE(object_attr_usercanset(o, S("valueof")));
    // The flag is written by message and read by the attribute layer in the next check. The other
    // bits are passed back as they were, so clearing this one bit afterwards restores the former
    // state.
    object_method(v, S("setflags"), reinterpret_cast<void *>(flags() | ATTR_SET_OPAQUE_USER));
    EXPECT_FALSE(object_attr_usercanset(o, S("valueof")));
    object_method(v, S("setflags"), reinterpret_cast<void *>(flags() & ~ATTR_SET_OPAQUE_USER));
    EXPECT_TRUE(object_attr_usercanset(o, S("valueof")));
    // Its settings are still found by name.
    EXPECT_EQ(object_attr_getsym(v, S("parameter_longname")), S("flagged"));
}

// With no memory left for the one atom of the answer, reading "valueof"
// answers -4 and hands nothing out. In a child process whose address space
// is used up.
TEST_F(ValueofTest, ReadingWithoutMemoryForTheAnswerGivesMinusFour) {
    if (qor::test::under_sanitizer()) GTEST_SKIP() << "a sanitizer's allocator keeps its own address space";
    object *o = parameter({"starved", type_float, 0, 0, 0, 10});
    ASSERT_NE(companion(o), nullptr);
    // The child is a process of its own, so its lowered memory limit does not reach the tests that
    // follow.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Two things must hold: exit code 0 and "answer -4" on stderr. The blocks taken go down from
    // 524288 by factors of 8 to 16 bytes and are not given back, so nothing is left for a single
    // atom. The child leaves by _Exit, which runs no exit handlers that might need memory
    // themselves.
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            long pages = 0;
            if (FILE *f = std::fopen("/proc/self/statm", "r")) {
                // The first number in statm is the size of the address space in pages. Times the
                // page size it becomes the new limit, so the process can map nothing beyond what
                // it already has.
                if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
                std::fclose(f);
            }
            limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
            setrlimit(RLIMIT_AS, &limit);
            // What the allocator still holds in reserve, taken in ever
            // smaller blocks until none is left (each below the size that
            // turns huge pages on, so that little of it is touched).
            for (long size = 1L << 19; size >= 8; size /= 8)
                for (long i = 0; i < 10000000 && sysmem_newptr(size); ++i) {
                }
            long ac = 0;
            atom *av = nullptr;
            const t_qor_err r = object_attr_getvalueof(o, S("valueof"), &ac, &av);
            std::fprintf(stderr, "answer %ld\n", static_cast<long>(r));
            std::_Exit(r == -4 && !av ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "answer -4");
}

TEST_F(ValueofTest, AnIntReadsBackFloored) {
    object *o = parameter({"floored", type_int, 0, 0, 0, 10});
    // Written straight into the owner, past the clipping of a set, so the value still has its
    // fraction when it is read. Reading then gives 4, not the nearest whole number, 5.
    reinterpret_cast<t_owner *>(o)->value = 4.7;
    EXPECT_DOUBLE_EQ(object_attr_getfloat(o, S("valueof")), 4.0);
}

TEST_F(ValueofTest, InsideTheCompanionsOwnEventsTheOwnerIsNotAskedAgain) {
    object *o = parameter({"inside", type_float, 0, 0, 0, 10});
    t_param_object *p = companion(o);
    auto *owner = reinterpret_cast<t_owner *>(o);
    owner->value = 2;
    // The owner may have been handed values during its set-up, so the test compares with the
    // length of the list at this point and not with 0.
    const size_t before = owner->got->size();
    // Its own "valueof" change: a set does nothing.
    t_eventcontext *c = param_begin_setting_state(p, 2, 1);
    object_attr_setfloat(o, S("valueof"), 7);
    param_end_setting_state(c);
    EXPECT_EQ(owner->got->size(), before);
    EXPECT_DOUBLE_EQ(owner->value, 2);
    // A host value on its way without the client-call flag: the pending
    // value answers, the owner is not called.
    c = param_begin_setting_state(p, 3, 0);
    object_attr_setfloat(o, S("valueof"), 6);
    // The 6 is answered by the companion while the owner still holds its old value. The length of
    // the owner's list, checked after the state has ended, shows that the owner was not handed the
    // 6.
    EXPECT_DOUBLE_EQ(object_attr_getfloat(o, S("valueof")), 6);
    param_end_setting_state(c);
    EXPECT_EQ(owner->got->size(), before);
}

// An owner given parameter mode though it has no "getvalueof" of its own:
// reading its "valueof" ends, with what an object without a value answers.
TEST_F(ValueofTest, AnOwnerWithoutAValueOfItsOwnIsReadWithoutEnd) {
    static qorclass *mute = [] {
        // The class has the owner's constructor and destructor but no value methods, so after
        // class_parameter_init the "valueof" attribute has no method of the owner to ask.
        qorclass *c = class_new("pvalueof.mute", as_method(owner_new), as_method(owner_free), sizeof(t_owner), nullptr,
                                ARG_ATOMS, 0);
        class_register(S("box"), c);
        class_parameter_init(c);
        return c;
    }();
    ASSERT_NE(mute, nullptr);
    struct row {
        long type;
        bool number;
    };
    // A number type answers 0 and a blob answers a symbol. In both cases the read succeeds with
    // exactly one atom, which the caller releases.
    for (const row &r : {row{type_float, true}, row{type_blob, false}}) {
        SCOPED_TRACE(r.type);
        object *o = add_parameter(patcher, {"mute", r.type, 0, 0, 0, 10}, "pvalueof.mute");
        ASSERT_NE(o, nullptr);
        ASSERT_NE(companion(o), nullptr);
        long ac = 0;
        atom *av = nullptr;
        EXPECT_EQ(object_attr_getvalueof(o, S("valueof"), &ac, &av), 0);
        ASSERT_EQ(ac, 1);
        if (r.number)
            EXPECT_DOUBLE_EQ(atom_getfloat(av), 0);
        else
            EXPECT_EQ(atom_gettype(av), ATOM_SYM);
        sysmem_freeptr(av);
    }
}

TEST_F(ValueofTest, ABlobGoesStraightToTheOwnerAndIsAnnounced) {
    object *o = parameter({"blobby", type_blob});
    t_param_object *p = companion(o);
    // A blob is passed on only once its companion is registered, so this must hold for the checks
    // below to mean anything.
    ASSERT_TRUE(p->initialized);
    t_counter *news = make_counter(&p->ob, "valueof");
    atom list[2] = {F(3), F(4)};
    object_attr_setvalueof(o, S("valueof"), 2, list);
    auto *owner = reinterpret_cast<t_owner *>(o);
    ASSERT_FALSE(owner->got->empty());
    // Of the list (3, 4) the owner notes the first atom, so 3 is the last value in its record.
    EXPECT_DOUBLE_EQ(owner->got->back(), 3);
    EXPECT_EQ(news->count, 1);
    object_detach_byptr(news, &p->ob);
    object_free(news);
}

TEST_F(ValueofTest, AFileParameterTakesOnlyANameAndNothingBeforeItIsRegistered) {
    object *o = parameter({"filed", type_file});
    auto *owner = reinterpret_cast<t_owner *>(o);
    const size_t before = owner->got->size();
    atom number = F(5);
    // A file parameter is given by name, so a number is dropped before it reaches the owner and
    // the record keeps its length.
    object_attr_setvalueof(o, S("valueof"), 1, &number);
    EXPECT_EQ(owner->got->size(), before);

    object *blob = parameter({"unregistered", type_blob});
    // The flag is cleared by hand to put the companion back into the state before its
    // registration. The same blob type takes its values once registered, so it is the flag that
    // stops this one.
    companion(blob)->initialized = 0;
    auto *bowner = reinterpret_cast<t_owner *>(blob);
    const size_t bbefore = bowner->got->size();
    object_attr_setvalueof(blob, S("valueof"), 1, &number);
    EXPECT_EQ(bowner->got->size(), bbefore);
}

}  // namespace
