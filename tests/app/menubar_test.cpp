// The "menubar" box: its menus and outlets, the script and its errors,
// installing and removing its bar, what a chosen item sends, and the script
// it saves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_menus.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

namespace {

symbol *Y(const char *s) { return gensym(s); }

// Records what reaches it: "int n" from an outlet, or a plain selector.
struct mb_probe {
    object ob;
    std::vector<std::string> *log;
    object *assoc;
};
void probe_int(mb_probe *x, t_atom_long n) { x->log->push_back("int " + std::to_string(n)); }
void probe_anything(mb_probe *x, symbol *s, long, atom *) { x->log->push_back(s->name); }
object *probe_getassoc(mb_probe *x) { return x->assoc; }
void probe_free(mb_probe *x) { delete x->log; }

mb_probe *make_probe() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_mb_probe", nullptr, as_method(probe_free), sizeof(mb_probe), nullptr, 0);
        class_addmethod(k, as_method(probe_int), "int", ARG_LONG, 0);
        class_addmethod(k, as_method(probe_anything), "anything", ARG_ATOMS, 0);
        class_addmethod(k, as_method(probe_getassoc), "getassoc", ARG_DIRECT, 0);
        for (const char *saving : {"windsave", "windsaveas"})
            class_addmethod(k, as_method(probe_anything), saving, ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<mb_probe *>(object_alloc(c));
    x->log = new std::vector<std::string>;
    return x;
}

object *make_menubar(std::vector<long> args) {
    std::vector<atom> av(args.size());
    for (size_t i = 0; i < args.size(); ++i) atom_setlong(&av[i], args[i]);
    return static_cast<object *>(object_new_typed(Y("box"), Y("menubar"), static_cast<long>(av.size()), av.data()));
}

// Sends a message of words; a word of digits is a number.
void send(object *x, const char *selector, std::vector<std::string> words = {}) {
    std::vector<atom> av(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        char *end = nullptr;
        const long n = std::strtol(words[i].c_str(), &end, 10);
        if (!words[i].empty() && *end == 0)
            atom_setlong(&av[i], n);
        else
            atom_setsym(&av[i], Y(words[i].c_str()));
    }
    object_method_typed(x, Y(selector), static_cast<long>(av.size()), av.data(), nullptr);
}

// The outlets of menus 1 to n, each into a probe of its own.
std::vector<mb_probe *> listen(object *x) {
    std::vector<mb_probe *> probes;
    for (long i = 0; i < outlet_count(x); ++i) {
        probes.push_back(make_probe());
        outlet_add(outlet_nth(x, i), &probes.back()->ob);
    }
    return probes;
}

std::string script_of(object *x) {
    t_binbuf *b = binbuf_new();
    object_method(x, Y("save"), b);
    t_handle text = sysmem_newhandle(0);
    long length = 0;
    binbuf_totext(b, text, &length);
    std::string out(*text ? *text : "", *text ? static_cast<size_t>(length) : 0);
    sysmem_freehandle(text);
    freeobject(reinterpret_cast<object *>(b));
    return out;
}

t_jmenu *fixed_menu(const char *id) {
    if (t_jmenu *m = jmenu_lookup(Y(id))) return m;
    return jmenu_new(Y(id), Y(id), Y(""), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, nullptr);
}

}  // namespace

TEST(MenubarObject, MenusAndOutletsFollowTheCount) {
    const std::pair<long, long> kCounts[] = {{3, 4}, {0, 4}, {5, 5}, {12, 12}, {100, 64}};
    for (const auto &[count, outlets] : kCounts) {
        object *x = make_menubar({count});
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(outlet_count(x), outlets) << count;
        freeobject(x);
    }
    object *x = make_menubar({});
    EXPECT_EQ(outlet_count(x), 4);
    char help[512] = "";
    object_method(x, Y("assist"), nullptr, 2L, 1L, help);
    EXPECT_STREQ(help, "File Menu Item Index Chosen");
    object_method(x, Y("assist"), nullptr, 1L, 0L, help);
    EXPECT_STREQ(help, "1 Enables Menus, 0 Disables Menus");
    freeobject(x);
}

TEST(MenubarObject, ScriptErrorsAreReportedAndTheBindingGoesWithTheObject) {
    console heard;
    core_table_scope scope{&heard};
    object *x = make_menubar({6});
    EXPECT_EQ(Y("#X")->binding, x);
    send(x, "item", {"5", "1", "Early"});
    EXPECT_TRUE(heard.heard("item: not reading a script"));
    send(x, "about", {"About", "Tester"});
    send(x, "menutitle", {"4", "Low"});
    EXPECT_TRUE(heard.heard("menutitle: index must be >= 5 (was 4)"));
    send(x, "menutitle", {"9", "High"});
    EXPECT_TRUE(heard.heard("menutitle: index must be <= 6 (was 9)"));
    send(x, "item", {"6", "1", "Orphan"});
    EXPECT_TRUE(heard.heard("item: menu 6 not initialized with menutitle message"));
    send(x, "item", {"7", "1", "Far"});
    EXPECT_TRUE(heard.heard("item: 7 illegal as item number"));
    send(x, "markitem", {"5", "1", "1"});
    EXPECT_TRUE(heard.heard("markitem no longer supported"));
    send(x, "file", {"One"});
    EXPECT_TRUE(heard.heard("file: bad or missing arguments"));
    send(x, "append", {"6", "1", "Nope"});
    EXPECT_TRUE(heard.heard("append: menu 6 not initialized"));
    // No "end": freeing the object must not leave "#X" bound to it.
    freeobject(x);
    EXPECT_EQ(Y("#X")->binding, nullptr);
}

TEST(MenubarObject, InstalledItemsSendTheirNumbersAndFileCommandsTheirNumbers) {
    fixed_menu("customfilemenu");
    fixed_menu("customeditmenu");
    t_jm_bar *application = sysmenu_getbar();
    object *x = make_menubar({5});
    std::vector<mb_probe *> outs = listen(x);
    ASSERT_EQ(outs.size(), 5u);
    send(x, "about", {"About", "Mine"});
    send(x, "menutitle", {"5", "Extras"});
    send(x, "item", {"5", "1", "Quit", "Now/Q"});
    send(x, "file", {"3", "(Greyed"});
    send(x, "append", {"5", "2", "Later"});
    send(x, "saveas", {"10"});
    send(x, "end");
    EXPECT_EQ(Y("#X")->binding, nullptr);

    // 0 before installing does nothing; 1 twice installs once.
    send(x, "int", {"0"});
    EXPECT_EQ(sysmenu_getbar(), application);
    send(x, "int", {"1"});
    t_jm_bar *own = sysmenu_getbar();
    EXPECT_NE(own, application);
    send(x, "int", {"1"});
    EXPECT_EQ(sysmenu_getbar(), own);
    EXPECT_EQ(Y("closetarget")->binding, x);

    t_jmenu *extras = nullptr;
    for (long i = 0; i < jm_bar_menucount(own); ++i) {
        char title[512] = "";
        jm_gettitle(jm_bar_getmenu(own, i), title);
        if (std::string(title) == "Extras") extras = static_cast<t_jmenu *>(jm_getreference(jm_bar_getmenu(own, i)));
    }
    ASSERT_NE(extras, nullptr);
    // The pending appended item is built once, after the script's item.
    ASSERT_EQ(jmenu_getitemcount(extras), 2);
    t_jmenuitem *quit = jmenu_getitem(extras, 0);
    char text[512] = "";
    jm_gettext(extras->platform, quit->position, text);
    EXPECT_STREQ(text, "Quit Now");
    EXPECT_EQ(quit->command->shortcut.kind, 1);
    EXPECT_EQ(quit->command->shortcut.key, 'Q');
    jmenu_process(quit->id, nullptr);
    EXPECT_EQ(*outs[4]->log, std::vector<std::string>{"int 1"});

    t_jmenu *file = jmenu_lookup(Y("customfilemenu"));
    ASSERT_EQ(jmenu_getitemcount(file), 1);
    EXPECT_EQ(jmenu_getitem(file, 0)->enabled, 0);
    jm_gettext(file->platform, jmenu_getitem(file, 0)->position, text);
    EXPECT_STREQ(text, "Greyed");

    object *receiver = static_cast<object *>(Y("menubar")->binding);
    ASSERT_NE(receiver, nullptr);
    send(receiver, "customsaveas", {"1"});
    send(receiver, "customsave", {"1"});
    send(receiver, "windowmenuindex", {"3"});
    send(receiver, "customabout", {"1"});
    EXPECT_EQ(*outs[1]->log, (std::vector<std::string>{"int 10", "int 9"}));
    EXPECT_EQ(*outs[3]->log, std::vector<std::string>{"int 3"});
    EXPECT_EQ(*outs[0]->log, std::vector<std::string>{"int 1"});

    // Without a save-as number the front window's patcher saves.
    send(x, "saveas", {"0"});
    mb_probe *patcher = make_probe();
    mb_probe *window = make_probe();
    window->assoc = &patcher->ob;
    for (const char *message : {"customsaveas", "customsave"}) {
        t_jcommand *c = jcommand_lookup(Y(message));
        if (!c)
            c = jcommand_new(Y(message), Y(message), Y("menubar"), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        jmenu_command_process(c, 0, &window->ob);
    }
    EXPECT_EQ(*patcher->log, (std::vector<std::string>{"windsaveas", "windsave"}));

    // The appended item is not saved; the rest is, in the input syntax.
    send(x, "closeitem", {"0"});
    const std::string script = script_of(x);
    EXPECT_NE(script.find("#X closeitem 0;"), std::string::npos) << script;
    EXPECT_NE(script.find("#X item 5 1 Quit Now/Q;"), std::string::npos) << script;
    EXPECT_NE(script.find("#X file 3 (Greyed;"), std::string::npos) << script;
    EXPECT_NE(script.find("#N menubar 5 0;"), std::string::npos) << script;
    EXPECT_EQ(script.find("Later"), std::string::npos) << script;
    EXPECT_EQ(object_method(x, Y("enableclose")), nullptr);

    send(x, "int", {"0"});
    EXPECT_EQ(sysmenu_getbar(), application);
    EXPECT_EQ(Y("closetarget")->binding, nullptr);
    freeobject(x);
    for (mb_probe *p : outs) freeobject(&p->ob);
    freeobject(&patcher->ob);
    freeobject(&window->ob);
}
