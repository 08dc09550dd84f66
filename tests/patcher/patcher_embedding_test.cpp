// A patcher set up for where it sits: imbedding with the allow-modification
// rule, locking a tree down, device attributes, plug-in devices and
// overridden prototypes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folder_fixture.h"
#include "patcher_tree_fixtures.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

using namespace qor::test;
using ::testing::ElementsAre;

namespace {

void *call(object *p, const char *selector, void *a = nullptr, void *b = nullptr) {
    return object_method(p, gensym(selector), a, b);
}
// The answer travels in the pointer-sized return value, so it is turned into an integer before it
// is narrowed to long.
long answer(object *p, const char *selector) { return static_cast<long>(reinterpret_cast<intptr_t>(call(p, selector))); }

// A defaults object: each "createoverriddenprototype" makes a new dictionary.
struct defaults_object {
    // The object header must stay the first member, because the tests cast between this struct and
    // a plain object pointer.
    object ob;
    // Nothing here sets the count to zero, so the test's expected total relies on object_alloc
    // giving cleared memory.
    long made;
};
// The count tells a prototype that was kept from one made again. The new dictionary goes to the
// caller and no pointer to it stays here.
void *defaults_create(defaults_object *x, symbol *key) {
    ++x->made;
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("key"), key);
    return d;
}
qorclass *defaults_class() {
    // The static initializer runs on the first call only, so the class is registered once and
    // later calls return the same pointer.
    static qorclass *c = [] {
        qorclass *k = class_new("h60.defaults", nullptr, nullptr, sizeof(defaults_object), nullptr, 0);
        class_addmethod(k, as_method(defaults_create), "createoverriddenprototype", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Looks the name up before making a class, since one helper serves several names and has no static
// to remember each by. Asking twice for "qtx_device" gives the class registered the first time.
qorclass *device_class(const char *name) {
    qorclass *c = class_findbyname(gensym("nobox"), gensym(name), nullptr);
    if (c) return c;
    c = class_new(name, nullptr, nullptr, sizeof(object), nullptr, 0);
    class_register(gensym("nobox"), c);
    return c;
}

// A project: "pluginvol" and the device kind it was told.
struct project_object {
    object ob;
    t_atom_long pluginvol;
    t_atom_long kind;
};
void project_settzdvtype(project_object *x, t_atom_long kind) { x->kind = kind; }
qorclass *project_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("h60.project", nullptr, nullptr, sizeof(project_object), nullptr, 0);
        // The volume arrives as an attribute written straight into the struct, while the kind
        // arrives as a message, so the project test covers both routes.
        class_addattr(k, attr_offset_new("pluginvol", gensym("long"), 0, nullptr, nullptr, offsetof(project_object, pluginvol)));
        class_addmethod(k, as_method(project_settzdvtype), "settzdvtype", ARG_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The mixer owner made for a top patcher keeps itself with it.
std::vector<std::pair<object *, object *>> g_owners;  // engine, top patcher
void *owner_new(object *engine, object *top) {
    // The lookup runs once and its result is kept, so the class has to be registered by then. That
    // holds because this function is reached as the constructor of that same class.
    static qorclass *c = class_findbyname(gensym("nobox"), gensym("mixerpatcherowner"), nullptr);
    auto *x = static_cast<object *>(object_alloc(c));
    g_owners.emplace_back(engine, top);
    // Storing the owner with the top patcher is what keeps hold of it; the test's own list records
    // just the engine and the patcher.
    object_obex_store(top, gensym("##mixerpatcherowner##"), x);
    return x;
}
// Returns nothing because no test makes an owner directly: the patcher has to reach the class
// through its registered name.
void owner_class() {
    static const bool made = [] {
        qorclass *k = class_new("mixerpatcherowner", as_method(owner_new), nullptr, sizeof(object), nullptr, ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return true;
    }();
    (void)made;
}

class Embedding : public folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        install_patcher_tree_fixtures();
        top = make_patcher();
        sub = sub_of(make_newobj(top, "pt.sub"));
        // A fatal failure in SetUp skips the test body but still runs TearDown, which is why
        // TearDown checks top before freeing it.
        ASSERT_NE(sub, nullptr);
    }
    void TearDown() override {
        // The extra objects go while top still exists, so a test that leaves one known to top must
        // detach it first.
        for (object *x : extra) object_free(x);
        if (top) object_free(top);
        // Runs calls that are still queued, so that they do not fire during the next test.
        for (int i = 0; i < 4; ++i) sched_dequeue();
        // Symbols outlive the test, and a binding left here could point at a patcher that has just
        // been freed.
        gensym("#P")->binding = nullptr;
    }
    object *top = nullptr, *sub = nullptr;
    std::vector<object *> extra;
    console heard;
    // Declared after the console whose address it takes, so it is destroyed before that console.
    core_table_scope scope{&heard};
};

TEST_F(Embedding, ASecondBoxIsRefusedUnlessTheFilePatcherAllowsModification) {
    object *holder = jpatcher_get_box(sub);
    ASSERT_NE(holder, nullptr);
    t_jbox *other = make_newobj(top, "t b");
    call(sub, "imbed", other);
    EXPECT_EQ(jpatcher_get_box(sub), holder);
    EXPECT_TRUE(heard.heard("patcher: already in a box"));

    call(sub, "allowmod");
    call(sub, "imbed", other);
    EXPECT_EQ(jpatcher_get_box(sub), holder) << "no patcher up the chain has a file: nothing allowed";

    // The message takes the file name and then the folder id, which is passed by value inside a
    // pointer argument. Now top counts as the file patcher for sub.
    object_method(top, gensym("filename"), const_cast<char *>("song.qorpat"), reinterpret_cast<void *>(intptr_t{folder_}));
    // Has to be sent again: the earlier one found no file patcher and left nothing switched on.
    call(sub, "allowmod");
    call(sub, "imbed", other);
    EXPECT_EQ(jpatcher_get_box(sub), &other->b_ob) << "allowed through its file patcher";
    // Moves sub back to the box it was built in, which the permission given above still allows.
    call(sub, "imbed", holder);
    EXPECT_EQ(jpatcher_obtrusiveerror_count(top), 0) << "the original file patcher is not warned";

    // A file patcher opened as a copy is warned, in the words of its clue.
    jpatcher_setcopyflag(top, 1);
    // The warning is raised while this message runs, so it is sent once more now that the copy
    // flag is set.
    call(sub, "allowmod");
    symbol *message = nullptr;
    ASSERT_EQ(jpatcher_get_obtrusiveerror(top, 0, nullptr, &message, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_THAT(std::string(message->name), ::testing::HasSubstr("Changes are not saved unless you save a copy."));
}

TEST_F(Embedding, ImbeddingTakesTheHoldersFlagsWhereItsOwnAreClear) {
    object_method(top, gensym("noedit"));
    object_method(top, gensym("filename"), const_cast<char *>("song.qorpat"), reinterpret_cast<void *>(intptr_t{folder_}));
    // Needs the file name set just before, since without a file in the chain the message allows
    // nothing.
    call(top, "allowmod");
    object *fresh = make_patcher();
    extra.push_back(fresh);
    EXPECT_EQ(jpatcher_get_noedit(fresh), 0);
    call(fresh, "imbed", make_newobj(top, "t b"));
    EXPECT_EQ(jpatcher_get_noedit(fresh), 1);
    // The holder's allow-modification flag came along: a second box is taken.
    t_jbox *second = make_newobj(top, "t b");
    // No "allowmod" was sent to fresh itself, so this move can succeed only through the flag taken
    // from top.
    call(fresh, "imbed", second);
    EXPECT_EQ(jpatcher_get_box(fresh), &second->b_ob);
}

TEST_F(Embedding, LockdownWithoutViewsMarksTheLockAndForbidsEditingThroughTheTree) {
    EXPECT_EQ(jpatcher_get_noedit(sub), 0);
    call(top, "lockdown");
    // Where char is signed, 255 reads back as -1; the cast makes the comparison come out the same
    // on either kind of platform.
    EXPECT_EQ(static_cast<unsigned char>(jpatcher_get_locked(top)), 255) << "locked once a view comes";
    EXPECT_EQ(jpatcher_get_noedit(top), 1);
    // The message went to top alone, so this flag shows that the ban reaches down to sub.
    EXPECT_EQ(jpatcher_get_noedit(sub), 1);
}

TEST_F(Embedding, DeviceAttributesStartEmptyOrFromTheDictionaryAndSaveInOrder) {
    // Without a dictionary the numbers start at 0 and the symbols empty.
    call(top, "defineattributes", top, nullptr);
    EXPECT_EQ(object_attr_getlong(top, gensym("latency")), 0);
    EXPECT_EQ(object_attr_getlong(top, gensym("is_mpe")), 0);
    EXPECT_EQ(object_attr_getlong(top, gensym("external_mpe_tuning_enabled")), 0);
    EXPECT_EQ(object_attr_getsym(top, gensym("minimum_tarv_version")), gensym(""));
    EXPECT_EQ(object_attr_getsym(top, gensym("minimum_qor_version")), gensym(""));
    EXPECT_EQ(object_attr_getlong(top, gensym("platform_compatibility")), 0);
    EXPECT_EQ(object_attr_attr_getlong(top, gensym("latency"), gensym("save")), 1);

    t_dictionary *given = dictionary_new();
    dictionary_appendlong(given, gensym("latency"), 64);
    dictionary_appendlong(given, gensym("is_mpe"), 1);
    dictionary_appendsym(given, gensym("minimum_qor_version"), gensym("9.1"));
    dictionary_appendlong(given, gensym("platform_compatibility"), 2);
    // A second definition on the same patcher takes the new values, so latency goes from 0 to 64.
    call(top, "defineattributes", top, given);
    // Freed before the values are read, which shows that the patcher does not depend on the
    // caller's dictionary afterwards.
    object_free(given);
    EXPECT_EQ(object_attr_getlong(top, gensym("latency")), 64);
    EXPECT_EQ(object_attr_getlong(top, gensym("is_mpe")), 1);
    EXPECT_EQ(object_attr_getlong(top, gensym("external_mpe_tuning_enabled")), 0) << "absent: the default";
    EXPECT_EQ(object_attr_getsym(top, gensym("minimum_qor_version")), gensym("9.1"));
    // Changed after the definition, so the 1 found in the saved dictionary must be the current
    // value and not the default of 0.
    object_attr_setlong(top, gensym("external_mpe_tuning_enabled"), 1);

    t_dictionary *saved = dictionary_new();
    // An entry that is already there shows that saving adds after existing keys and does not clear
    // them.
    dictionary_appendlong(saved, gensym("before"), 1);
    call(top, "saveattributes", top, saved);
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(saved, &n, &keys);
    std::vector<std::string> names;
    for (long i = 0; i < n; ++i) names.push_back(keys[i]->name);
    dictionary_freekeys(saved, n, keys);
    EXPECT_THAT(names, ElementsAre("before", "latency", "is_mpe", "external_mpe_tuning_enabled",
                                   "minimum_tarv_version", "minimum_qor_version", "platform_compatibility"));
    t_atom_long v = 0;
    dictionary_getlong(saved, gensym("external_mpe_tuning_enabled"), &v);
    EXPECT_EQ(v, 1);
    object_free(saved);

    t_dictionary *none = dictionary_new();
    call(sub, "saveattributes", sub, none);
    EXPECT_EQ(dictionary_getentrycount(none), 0) << "a patcher without the record writes nothing";
    object_free(none);
}

// MPE tuning can be switched only in a patch that supports MPE.
TEST_F(Embedding, TuningByMpeIsDisabledWhileThePatchDoesNotSupportMpe) {
    call(top, "defineattributes", top, nullptr);
    // Going 1, 0, 1 checks the change in both directions: support on gives disabled 0, support off
    // gives disabled 1.
    for (long mpe : {1L, 0L, 1L}) {
        object_attr_setlong(top, gensym("is_mpe"), mpe);
        EXPECT_EQ(object_attr_getdisabled(top, gensym("external_mpe_tuning_enabled")), mpe ? 0 : 1) << mpe;
    }
}

TEST_F(Embedding, WithoutAPlugInDeviceTheDeviceQueriesAnswerNo) {
    for (const char *q : {"holdstzdv", "isintarv", "isinqortilde"}) EXPECT_EQ(answer(top, q), 0) << q;
    // Starts as a non-null value so that the check below proves the method wrote null and did not
    // just leave the variable alone.
    object *out = reinterpret_cast<object *>(1);
    call(top, "getplugdevice", &out);
    EXPECT_EQ(out, nullptr);

    auto *device = static_cast<object *>(object_alloc(device_class("qtx_device")));
    // Stored as plain data, so top does not own the device; the fixture frees it through the extra
    // list.
    object_obex_storeflags(top, gensym("##plugdevice##"), device, OWNFLAG_DATA);
    extra.push_back(device);
    EXPECT_EQ(answer(top, "isintarv"), 1);
    EXPECT_EQ(answer(top, "isinqortilde"), 0);
    call(top, "getplugdevice", &out);
    EXPECT_EQ(out, device);
    // Drops the entry without freeing the device. The fixture frees the device before top, which
    // would otherwise hold a stale pointer.
    object_obex_chuck(top, gensym("##plugdevice##"));
}

TEST_F(Embedding, OverriddenPrototypesAreMadeOncePerKey) {
    EXPECT_EQ(call(top, "getoverriddenprototype", gensym("toggle")), nullptr) << "no defaults object";
    auto *defaults = static_cast<defaults_object *>(object_alloc(defaults_class()));
    object_obex_store(top, gensym("defaults"), &defaults->ob);
    void *first = call(top, "getoverriddenprototype", gensym("toggle"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(call(top, "getoverriddenprototype", gensym("toggle")), first);
    EXPECT_NE(call(top, "getoverriddenprototype", gensym("button")), first);
    // Three requests with a defaults object present, for toggle, toggle and button, make two
    // dictionaries.
    EXPECT_EQ(defaults->made, 2);
    object *owner = nullptr;
    // The defaults object writes just "key", so this entry must have been added by the patcher.
    dictionary_getobject(static_cast<t_dictionary *>(first), gensym("#P"), &owner);
    EXPECT_EQ(owner, top);
}

TEST_F(Embedding, AnEmbeddedProjectTakesThePluginVolumeAndTheDeviceKind) {
    auto *project = static_cast<project_object *>(object_alloc(project_class()));
    extra.push_back(&project->ob);
    // Both values are stored before the project is embedded, because the embedding is what passes
    // them on.
    object_obex_storelong(top, gensym("###pluginvol###"), -7);
    object_obex_storelong(top, gensym("###tzdvtype###"), 3);
    call(top, "embedproject", project);
    EXPECT_EQ(call(sub, "getproject"), &project->ob) << "the top patcher's project";
    EXPECT_EQ(project->pluginvol, -7);
    EXPECT_EQ(project->kind, 3);
    atom a;
    atom_setobj(&a, nullptr);
    // Takes the project away from top again, since the fixture frees the project first.
    object_attr_setvalueof(top, gensym("project"), 1, &a);
}

TEST_F(Embedding, TheMixerOwnerIsAskedForLaterOnceForTheTopPatcher) {
    owner_class();
    g_owners.clear();
    auto *engine = static_cast<object *>(object_alloc(device_class("h60.engine")));
    extra.push_back(engine);
    call(sub, "makemixerpatcherowner");
    // The queue is run before looking, as an empty list alone could mean that the work was still
    // waiting.
    for (int i = 0; i < 4; ++i) sched_dequeue();
    EXPECT_TRUE(g_owners.empty()) << "no mixer engine: nothing";
    gensym("##mixerengineinstance##")->binding = engine;
    call(sub, "makemixerpatcherowner");
    call(top, "makemixerpatcherowner");
    EXPECT_TRUE(g_owners.empty()) << "not while the message runs";
    for (int i = 0; i < 4; ++i) sched_dequeue();
    // Cleared only after the queued work has run, and before the assertion, so a failure there
    // does not leave the binding to later tests.
    gensym("##mixerengineinstance##")->binding = nullptr;
    ASSERT_EQ(g_owners.size(), 1u);
    EXPECT_EQ(g_owners[0].first, engine);
    EXPECT_EQ(g_owners[0].second, top);
}

}  // namespace
