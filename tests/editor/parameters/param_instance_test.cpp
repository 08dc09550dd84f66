// An instance's parameter set-up and questions: the set-up before the
// companion, saved settings, info by code, and the method wrappers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "param_hub_support.h"
#include "plugdevice_standin.h"
#include "qor/qor_clue.h"

using namespace hubtest;
using namespace qor::parameters;

namespace {

class ParamInstance : public ::testing::Test {
protected:
    void SetUp() override {
        qor::test::install_patcher_standins();
        patcher = qor::test::make_patcher();
    }
    void TearDown() override { object_free(patcher); }
    // Gives an object that is not yet in parameter mode, so that a test can prepare it first. The
    // object lives in a box of the patcher, and the tests never free it themselves.
    object *owner() {
        owner_class();
        t_jbox *box = qor::test::make_newobj(patcher, "phub.owner");
        return box ? jbox_get_object(&box->b_ob) : nullptr;
    }
    object *patcher = nullptr;
};

TEST_F(ParamInstance, InitFlagsPreparesOnlyAnInstanceWithoutCompanion) {
    EXPECT_EQ(object_parameter_init_flags(nullptr, 0, 0), -1);
    object *o = owner();
    ASSERT_NE(o, nullptr);
    object_attr_setlong(o, gensym("parameter_enable"), 1);
    t_param_object *p = companion(o);
    ASSERT_NE(p, nullptr);
    const long type = p->type;
    // The companion exists by now, so the call still answers 0 but neither stores its set-up nor
    // touches the type, although it asks for type_blob.
    EXPECT_EQ(object_parameter_init_flags(o, type_blob, 1), 0);
    object *info = nullptr;
    EXPECT_NE(object_obex_lookup(o, gensym("_parameter_initinfo"), &info), 0);  // nothing stored
    EXPECT_EQ(companion(o)->type, type);
}

TEST_F(ParamInstance, AFixedBlobIsNotMappableAndKeepsItsType) {
    object *o = owner();
    // This has to come before "parameter_enable": the switch makes the companion, and the
    // companion takes its type from what is stored here.
    ASSERT_EQ(object_parameter_init_flags(o, type_blob, 1), 0);
    object_attr_setlong(o, gensym("parameter_enable"), 1);
    t_param_object *p = companion(o);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, type_blob);
    EXPECT_EQ(p->type_enabled, 0);
    // Starts at 1, so the 0 expected below can only come from the lookup and not from a value that
    // was never written.
    t_atom_long mappable = 1;
    object_obex_lookuplong(o, gensym("parameter_mappable"), &mappable);
    EXPECT_EQ(mappable, 0);
}

TEST_F(ParamInstance, SavedSettingsReachTheCompanionWithASpeedLimitOfZeroAsOne) {
    object *o = owner();
    t_dictionary *saved = dictionary_fromjson(
        R"({"valueof": {"parameter_speedlim": 0, "parameter_longname": "kept", "parameter_initial_enable": 1,)"
        R"( "parameter_initial": [0.5]}})");
    // Stored before parameter mode goes on, because the settings are taken over while the
    // companion is made. Afterwards the dictionary itself is still readable, which the last check
    // relies on; only its "valueof" entry has gone.
    object_obex_store(o, gensym("saved_attribute_attributes"), reinterpret_cast<object *>(saved));
    object_attr_setlong(o, gensym("parameter_enable"), 1);
    t_param_object *p = companion(o);
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(p->speedlim, 1.0);
    EXPECT_EQ(p->longname, gensym("kept"));
    EXPECT_TRUE(p->initial_enable);
    EXPECT_FALSE(dictionary_hasentry(saved, gensym("valueof")));  // taken
}

TEST_F(ParamInstance, DictionaryProcessNeverAppliesTheProxies) {
    object *o = owner();
    object_attr_setlong(o, gensym("parameter_enable"), 1);
    t_param_object *p = companion(o);
    object_attr_setlong(p, gensym("parameter_type"), type_float);
    const double before = p->mmax;
    t_dictionary *d = dictionary_fromjson(R"({"_parameter_range": [0, 5], "_parameter_longname": "no"})");
    EXPECT_EQ(object_parameter_dictionary_process(o, d), 0);
    EXPECT_DOUBLE_EQ(p->mmax, before);
    EXPECT_NE(p->longname, gensym("no"));
    // The entries are removed from the dictionary although neither was applied. The dictionary
    // itself stays with the caller, who frees it.
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    object_free(d);
}

TEST_F(ParamInstance, InfoByCode) {
    object *o = add_parameter(patcher, {"mode", 2, 0, 0, 0, 1, {"a", "b", "c"}});
    ASSERT_NE(o, nullptr);
    t_param_object *p = companion(o);
    // Written straight into the companion, so no value change runs. With the three items a, b and
    // c and the value 2, code 41 answers 1, code 42 answers 2 and code 40 answers 2.
    p->tarvval = 2;
    struct row {
        long code;
        double expected;
    } rows[] = {{41, 1.0}, {42, 2.0}, {40, 2.0}};
    for (const row &r : rows) {
        long ac = 0;
        // A null pointer with a count of 0 lets the call allocate the answer, which the caller
        // then has to free.
        atom *av = nullptr;
        ASSERT_EQ(object_parameter_getinfo(o, r.code, &ac, &av), 0) << r.code;
        ASSERT_EQ(ac, 1);
        EXPECT_DOUBLE_EQ(atom_getfloat(av), r.expected) << r.code;
        sysmem_freeptr(av);
    }
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_parameter_getinfo(o, 35, &ac, &av), 0);
    EXPECT_EQ(atom_getlong(av), 0);
    sysmem_freeptr(av);
    // Back to null after the free, or the next call would be handed memory that is already
    // released.
    av = nullptr;
    ASSERT_EQ(object_parameter_getinfo(o, 4, &ac, &av), 0);  // the long name
    EXPECT_EQ(atom_getsym(av), gensym("mode"));
    sysmem_freeptr(av);
    av = nullptr;
    EXPECT_EQ(object_parameter_getinfo(o, 35, nullptr, nullptr), -1);
    // With parameter mode off the information call fails with -1, while the two questions below
    // fall back to plain answers: order 0 and not automated.
    object_attr_setlong(o, gensym("parameter_enable"), 0);
    EXPECT_EQ(object_parameter_getinfo(o, 4, &ac, &av), -1);
    EXPECT_EQ(object_parameter_get_order(o), 0);
    EXPECT_FALSE(object_parameter_is_automated(o));
}

TEST_F(ParamInstance, QuestionsAboutARegisteredParameter) {
    object *o = add_parameter(patcher, {"g", 0, 3, 0, 0, 1});
    EXPECT_TRUE(object_parameter_is_initialized(o));
    EXPECT_EQ(object_parameter_get_order(o), 3);
    // The hub hands out indices here; the question about automation is asked only after it.
    call<long>(hub_of(patcher), "gatherandswap");
    EXPECT_TRUE(object_parameter_is_automated(o));
    EXPECT_FALSE(object_parameter_is_in_qortilde(o));
    // Two separate answers: the function says 0 although the companion's own focus flag, checked
    // next, is set.
    EXPECT_EQ(object_parameter_wants_focus(o), 0);
    EXPECT_TRUE(companion(o)->focus);
    EXPECT_EQ(object_parameter_set_active_state(o, 1), 0);
    EXPECT_EQ(object_parameter_getenable_savestate(), -1);  // no box loading
}

// --- Wrappers --------------------------------------------------------------------------------

struct t_wrapped {
    // Has to stay the first member, since the object pointer and the t_wrapped pointer are cast
    // into each other.
    object ob;
    // Points at a vector of the running test and is not owned. It has to be set before the first
    // message, because note() follows it without a check.
    std::vector<std::string> *calls;
    double value;
};

// One constructor serves all the wrapped classes: it receives the name the box was made with and
// looks the class up by it, so the same function can be registered under any number of names.
void *wrapped_new(symbol *s, long, atom *) {
    qorclass *c = class_findbyname(gensym("box"), s, nullptr);
    return c ? object_alloc(c) : nullptr;
}
long wrapped_getvalueof(t_wrapped *x, long *ac, atom **av) {
    char alloc = 0;
    atom_alloc(ac, av, &alloc);
    atom_setfloat(*av, x->value);
    *ac = 1;
    return 0;
}
long wrapped_setvalueof(t_wrapped *x, long ac, atom *av) {
    if (ac > 0 && av) x->value = atom_getfloat(av);
    return 0;
}

void note(object *x, const std::string &what) { reinterpret_cast<t_wrapped *>(x)->calls->push_back(what); }
void real_float(object *x, double f) { note(x, "real " + std::to_string(f)); }
double pre_float(object *x, double f) {
    note(x, "pre");
    return f * 2;
}
void post_float(object *x, double f) { note(x, "post " + std::to_string(f)); }
void real_int(object *x, t_atom_long n) { note(x, "int " + std::to_string(n)); }
void own_wrapper(object *x, double f) { note(x, "own " + std::to_string(f)); }

struct wrapped_class {
    const char *name;
    long flags;
};

// Builds and registers a box class whose "float" is wrapped as the flags say. The value functions
// are added first, then parameter support, then the wrapped methods, and registration comes last
// so that a box made by name finds a finished class.
qorclass *make_wrapped(const wrapped_class &w) {
    qorclass *c = class_new(w.name, as_method(wrapped_new), nullptr, sizeof(t_wrapped), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(wrapped_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(wrapped_setvalueof), "setvalueof", ARG_DIRECT, 0);
    class_parameter_init(c);
    // The flags decide how many function pointers follow them in the variable arguments: none for
    // 0x8000 or 0, the wrapper for 0x4, the pre and post functions for 0x3. A branch that passes
    // another number would shift the argument types read after them.
    if (w.flags & 0x8000)
        class_parameter_addmethod(c, as_method(real_float), "float", w.flags, ARG_FLOAT, 0);
    else if (w.flags & 0x4)
        class_parameter_addmethod(c, as_method(real_float), "float", w.flags, as_method(own_wrapper), ARG_FLOAT, 0);
    else if ((w.flags & 0x3) == 0x3)
        class_parameter_addmethod(c, as_method(real_float), "float", w.flags, as_method(pre_float),
                                  as_method(post_float), ARG_FLOAT, 0);
    else
        class_parameter_addmethod(c, as_method(real_float), "float", w.flags, ARG_FLOAT, 0);
    class_parameter_addmethod(c, as_method(real_int), "int", 0, ARG_LONG, 0);
    class_register(gensym("box"), c);
    return c;
}

TEST_F(ParamInstance, MethodWrappers) {
    EXPECT_EQ(class_parameter_addmethod(nullptr, as_method(real_float), "float", 0, ARG_FLOAT, 0), -2);
    struct row {
        wrapped_class w;
        bool mode;
        std::vector<std::string> calls;
        bool valueof_written;
    } rows[] = {
        {{"pinst.plain", 0}, true, {"real 0.250000"}, true},
        {{"pinst.prepost", 0x3}, true, {"pre", "real 0.500000", "post 0.500000"}, false},
        {{"pinst.prepost_off", 0x3}, false, {"real 0.250000"}, false},
        {{"pinst.asis", 0x8000}, true, {"real 0.250000"}, false},
        {{"pinst.own", 0x4}, true, {"own 0.250000"}, false},
    };
    // A round makes the class and its object, turns parameter mode on where the row says so, and
    // sends 0.25. For "pinst.prepost" the calls are pre, real with 0.5 and post with 0.5; with the
    // mode off the same flags give the bare real call with 0.25.
    for (const row &r : rows) {
        make_wrapped(r.w);
        t_jbox *box = qor::test::make_newobj(patcher, r.w.name);
        ASSERT_NE(box, nullptr) << r.w.name;
        auto *x = reinterpret_cast<t_wrapped *>(jbox_get_object(&box->b_ob));
        std::vector<std::string> calls;
        // The vector belongs to this round while the object stays in the patcher, so messages that
        // are noted have to be sent before the round ends.
        x->calls = &calls;
        if (r.mode) {
            // A registered float parameter: "valueof" reaches the owner's value.
            object_attr_setlong(x, gensym("parameter_enable"), 1);
            t_param_object *p = companion(&x->ob);
            ASSERT_NE(p, nullptr);
            // Type and range are settled before the parameter is registered, so the hub meets a
            // float parameter from 0 to 1, in which 0.25 is a legal value.
            object_attr_setlong(p, gensym("parameter_type"), type_float);
            atom range[2];
            atom_setfloat(range, 0);
            atom_setfloat(range + 1, 1);
            object_attr_setvalueof(p, gensym("parameter_range"), 2, range);
            param_hub_register_parameter(p);
        }
        object_method_float(x, gensym("float"), 0.25, nullptr);
        EXPECT_EQ(calls, r.calls) << r.w.name;
        // "valueof" reaches the owner's own value.
        EXPECT_DOUBLE_EQ(x->value, r.valueof_written ? 0.25 : 0.0) << r.w.name;
        // Emptied so that the "int" check stands alone. Its wrapper has flags 0 in all the classes
        // and passes 3 on unchanged.
        calls.clear();
        object_method_long(x, gensym("int"), 3, nullptr);
        EXPECT_EQ(calls, (std::vector<std::string>{"int 3"})) << r.w.name;
    }
}

TEST_F(ParamInstance, DeprecatedColourRegistrationStillWorks) {
    // The 64 extra bytes hold the attribute: four float64 values starting at sizeof(t_wrapped)
    // take 32 of them. Registering the same colour twice answers 0 both times, and a null class
    // answers -1.
    qorclass *c = class_new("pinst.colour", nullptr, nullptr, sizeof(t_wrapped) + 64, nullptr, 0, 0);
    class_addattr(c, attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           sizeof(t_wrapped)));
    EXPECT_EQ(class_parameter_register_default_color(c, gensym("bgcolor"), gensym("surface_bg")), 0);
    EXPECT_EQ(class_parameter_register_default_color(c, gensym("bgcolor"), gensym("surface_bg")), 0);
    EXPECT_EQ(class_parameter_register_default_color(nullptr, gensym("bgcolor"), gensym("x")), -1);
}

// --- The host device's part in the box menu and the help text ------------------------------

class ParamInstanceHost : public ParamInstance {
protected:
    void SetUp() override {
        ParamInstance::SetUp();
        unsetenv("DISPLAY");  // no menu is shown: it answers at once
        qor::test::install_plugdevice_standins();
        device = qor::test::make_plugdevice("tarvowner");
        // OWNFLAG_KEEP leaves the device with the fixture: the patcher only refers to it, and
        // TearDown frees it.
        object_obex_storeflags(patcher, gensym("##plugdevice##"), device, OWNFLAG_KEEP);
    }
    void TearDown() override {
        // The reference is taken out before the device is freed and before the patcher goes, so
        // the patcher never holds a pointer to a freed device.
        object_obex_chuck(patcher, gensym("##plugdevice##"));
        object_free(device);
        ParamInstance::TearDown();
    }
    // The box menu of the owner's box: the number of items it offered.
    static long box_menu(object *o) {
        object *box = nullptr;
        object_obex_lookup(o, gensym("#B"), &box);
        // The method's returned pointer carries a plain number, hence the cast.
        return reinterpret_cast<t_atom_long>(object_method(box, gensym("boxcontextmenu"), nullptr));
    }
    object *device = nullptr;
};

TEST_F(ParamInstanceHost, TheBoxMenuOffersTheDevicesItemsOfAnAutomatedParameterOnly) {
    auto &host = qor::test::plugdevice_standins();
    host.menu_items = {"Map to Macro", "Show Automation"};
    struct row {
        const char *what;
        long invisible;  // 0 automated, 1 stored only
        bool gathered;
        long offered;
    };
    const row rows[] = {
        {"automated and indexed", 0, true, 2},
        {"stored only", 1, true, 0},
        {"not indexed yet", 0, false, 0},
    };
    int n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The rows share one patcher, so the counter gives them different names: p0, p1 and p2.
        object *o = add_parameter(patcher, {"p" + std::to_string(n++), 0, 0, r.invisible, 0, 1});
        ASSERT_NE(o, nullptr);
        // The row that is not gathered comes last. Its parameter is added after the earlier
        // gathers, so none of them can have given it an index.
        if (r.gathered) call<long>(hub_of(patcher), "gatherandswap");
        // Drops whatever was noted while the parameter was made, so that calls[0] can only come
        // from the menu.
        host.calls.clear();
        EXPECT_EQ(box_menu(o), r.offered);
        const bool asked = !host.calls.empty() && host.calls[0].rfind("tarvowner contextmenu_items ", 0) == 0;
        EXPECT_EQ(asked, r.offered > 0);
        if (asked) EXPECT_EQ(host.calls[0], "tarvowner contextmenu_items " + std::to_string(companion(o)->index));
    }
    // Parameter mode off: the device is not asked.
    object *o = add_parameter(patcher, {"off", 0, 0, 0, 0, 1});
    // Gathered first, so the parameter would be offered the items if its mode were still on; the
    // switch alone accounts for the 0.
    call<long>(hub_of(patcher), "gatherandswap");
    object_attr_setlong(o, gensym("parameter_enable"), 0);
    host.calls.clear();
    EXPECT_EQ(box_menu(o), 0);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(ParamInstanceHost, ClearingTheClueTellsTheHostKernel) {
    auto &host = qor::test::plugdevice_standins();
    auto clear = reinterpret_cast<t_tarvinfo_clear>(gensym("object_parameter_tarvinfo_clear")->binding);
    ASSERT_NE(clear, nullptr);
    clear();  // nothing under the mouse: no device
    EXPECT_EQ(host.calls, (std::vector<std::string>{"qtx_kernel clearhelptext none"}));
    // Without a host kernel nothing is sent.
    void *kernel = gensym("qtx_kernel")->binding;
    gensym("qtx_kernel")->binding = nullptr;
    host.calls.clear();
    clear();
    EXPECT_TRUE(host.calls.empty());
    // Symbols are shared by the whole process, so the binding is put back for the tests that run
    // later.
    gensym("qtx_kernel")->binding = kernel;
}

}  // namespace
