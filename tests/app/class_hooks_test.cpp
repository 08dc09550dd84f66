// Class-registration hooks and the small start-up services: hooks run in the
// order they were filed, a function filed twice runs twice, a class without
// hooks is left as its set-up made it; the load-time table reaches the
// receiver, the patcher and the dict classes; the plug-in options; the box
// name accessor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "test_support.h"

namespace {

std::vector<std::string> g_ran;

void hook_a(qorclass *) { g_ran.push_back("a"); }
void hook_b(qorclass *c) {
    g_ran.push_back("b");
    class_addmethod(c, qor::kernel::as_method(+[](object *) {}), "fromhook", 0);
}

qorclass *made_class(const char *name) {
    return class_new(name, qor::kernel::as_method(+[]() -> void * { return nullptr; }), nullptr, sizeof(object),
                     nullptr, 0);
}

TEST(ClassHooks, RunInFilingOrderAndAFunctionFiledTwiceRunsTwice) {
    register_class_registration_hook("hooked_one", hook_a);
    register_class_registration_hook("hooked_one", hook_b);
    register_class_registration_hook("hooked_one", hook_a);
    register_class_registration_hook("hooked_other", hook_b);
    g_ran.clear();
    qorclass *c = made_class("hooked_one");
    run_class_registration(c);
    EXPECT_EQ(g_ran, (std::vector<std::string>{"a", "b", "a"}));
    // (A selector a class lacks answers the class's no-op method.)
    EXPECT_NE(class_method(c, gensym("fromhook")), class_method(c, gensym("neverfiled")));
    // A class no hook was filed for stays as its set-up made it.
    g_ran.clear();
    qorclass *plain = made_class("unhooked");
    run_class_registration(plain);
    EXPECT_TRUE(g_ran.empty());
    EXPECT_EQ(class_method(plain, gensym("fromhook")), class_method(plain, gensym("neverfiled")));
    class_free(c);
    class_free(plain);
}

// The hooks of the load-time table have added their messages by the time
// the classes are registered.
TEST(ClassHooks, TheLoadTimeTableReachesItsClasses) {
    struct Case {
        const char *name_space, *classname, *selector;
    };
    const Case cases[] = {
        {"nobox", "qor", "listskinfiles"}, {"nobox", "qor", "open"}, {"nobox", "qor", "jopen"},
        {"nobox", "qor", "getfonturl"}, {"nobox", "jpatcher", "loadbang"}, {"nobox", "jpatcher", "closebang"},
    };
    for (const Case &c : cases) {
        qorclass *k = class_findbyname(gensym(c.name_space), gensym(c.classname), nullptr);
        ASSERT_NE(k, nullptr) << c.classname;
        EXPECT_NE(class_method(k, gensym(c.selector)), class_method(k, gensym("neverfiled")))
            << c.classname << " " << c.selector;
    }
}

// A command of the shipped menus without a target of its own is sent to the
// receiver, which must understand it: "Open..." sent "menuload", which the
// receiver does not know, so no file could be opened from the File menu, and
// Debug > Remove All Watchpoints did nothing.
TEST(ClassHooks, TheReceiverUnderstandsTheShippedCommandsAddressedToIt) {
    qorclass *receiver = class_findbyname(gensym("nobox"), gensym("qor"), nullptr);
    ASSERT_NE(receiver, nullptr);
    t_dictionary *top = dictionary_fromjson(qor::test::shipped_interface_definition().c_str());
    ASSERT_NE(top, nullptr);
    object *interface = nullptr;
    long n = 0;
    atom *commands = nullptr;
    ASSERT_EQ(dictionary_getdictionary(top, gensym("interface"), &interface), 0);
    ASSERT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary *>(interface), gensym("commands"), &n, &commands), 0);
    long addressed = 0;
    for (long i = 0; i < n; ++i) {
        auto *command = reinterpret_cast<t_dictionary *>(atom_getobj(commands + i));
        symbol *message = nullptr;
        // Enumerated commands (recent files, snippets) answer through what
        // fills their submenus.
        if (!command || dictionary_hasentry(command, gensym("target")) ||
            dictionary_hasentry(command, gensym("enumtarget")) ||
            dictionary_getsym(command, gensym("message"), &message) != 0)
            continue;
        ++addressed;
        EXPECT_NE(class_method(receiver, message), class_method(receiver, gensym("neverfiled"))) << message->name;
    }
    EXPECT_GT(addressed, 0);
    object_free(top);
}

TEST(StartupServices, PlugInOptionsAreOneOneAndZero) {
    long audio = -7, midi = -7, extra = -7;
    plug_getoptions(&audio, &midi, &extra);
    EXPECT_EQ(audio, 1);
    EXPECT_EQ(midi, 1);
    EXPECT_EQ(extra, 0);
    plug_getoptions(nullptr, nullptr, nullptr);  // skipped, no crash
}

TEST(StartupServices, BoxNameOfANullBoxIsRefusedAndLeavesTheNameAlone) {
    symbol *name = gensym("untouched");
    EXPECT_EQ(patcher_boxname(nullptr, nullptr, &name), -1);
    EXPECT_EQ(name, gensym("untouched"));
    EXPECT_EQ(patcher_boxname(nullptr, nullptr, nullptr), -1);
}

// The receiver's "getfonturl": the empty symbol when the support folder
// holds no "fonts" folder (the test's scratch home has none).
TEST(StartupServices, NoFontsFolderGivesTheEmptyFontUrl) {
    object *qor = static_cast<object *>(gensym("qor")->binding);
    ASSERT_NE(qor, nullptr);
    auto *url = static_cast<symbol *>(object_method(qor, gensym("getfonturl")));
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url, gensym(""));
}

}  // namespace
