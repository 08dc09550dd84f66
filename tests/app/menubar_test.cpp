// The "menubar" box: its menus and outlets, the script and its errors,
// installing and removing its bar, what a chosen item sends, and the script
// it saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "nobox_names.h"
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

// A menu's title is shown and saved as written: the disabled mark and the
// shortcut ending belong to items only ("I/O" stayed "I", and a title "("
// was saved as no title, which lost the menu and its items on reading).
// A menu number that is not a menu is said, 0 and a word included.
TEST(MenubarObject, TitlesAreKeptAsWrittenAndEveryBadMenuNumberIsSaid) {
    console heard;
    core_table_scope scope{&heard};
    object *x = make_menubar({7});
    send(x, "about", {"About", "Titles"});
    send(x, "menutitle", {"5", "I/O"});
    send(x, "menutitle", {"6", "(Beta)"});
    send(x, "menutitle", {"7", "("});
    send(x, "item", {"7", "1", "Kept"});
    const std::pair<std::vector<std::string>, const char *> kRefused[] = {
        {{"item", "0", "1", "Zero"}, "item: 0 illegal as item number"},
        {{"item", "five", "1", "Word"}, "item: 0 illegal as item number"},
        {{"append", "0", "1", "Zero"}, "append: 0 illegal as item number"},
        {{"appendpermanent", "-3", "1", "Minus"}, "append: -3 illegal as item number"},
    };
    for (const auto &[words, said] : kRefused) {
        send(x, words[0].c_str(), std::vector<std::string>(words.begin() + 1, words.end()));
        EXPECT_TRUE(heard.heard(said)) << said;
    }
    send(x, "end");
    const std::string script = script_of(x);
    for (const char *line : {"#X menutitle 5 I/O;", "#X menutitle 6 (Beta);", "#X menutitle 7 (;", "#X item 7 1 Kept;"})
        EXPECT_NE(script.find(line), std::string::npos) << line << "\n" << script;
    for (const char *gone : {"Zero", "Word", "Minus"}) EXPECT_EQ(script.find(gone), std::string::npos) << gone;

    send(x, "int", {"1"});
    std::vector<std::string> titles;
    for (long i = 0; i < jm_bar_menucount(sysmenu_getbar()); ++i) {
        char title[512] = "";
        jm_gettitle(jm_bar_getmenu(sysmenu_getbar(), i), title);
        titles.push_back(title);
    }
    for (const char *title : {"I/O", "(Beta)", "("})
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
    send(x, "int", {"0"});
    freeobject(x);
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

    // The script's File item follows the File menu's own.
    t_jmenu *file = jmenu_lookup(Y("customfilemenu"));
    ASSERT_GE(jmenu_getitemcount(file), 1);
    t_jmenuitem *greyed = jmenu_getitem(file, jmenu_getitemcount(file) - 1);
    EXPECT_EQ(greyed->enabled, 0);
    jm_gettext(file->platform, greyed->position, text);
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

// With the program's own interface the installed bar has the application
// menu (About and the way back), File and Edit, each with the script's
// items after its own, the object's menus and the Window menu; the way back
// puts the application's bar back. (The interface had none of these menus:
// the bar showed only the object's menus and Window, with no way back.)
TEST(MenubarObject, TheShippedInterfaceGivesTheBarItsMenusAndTheWayBack) {
    ASSERT_NE(jmenu_lookup(Y("customapplemenu")), nullptr) << "the program's interface was not read";
    t_jm_bar *application = sysmenu_getbar();
    object *x = make_menubar({5});
    send(x, "about", {"About", "Standalone"});
    send(x, "file", {"7", "Do", "It/J"});
    send(x, "edit", {"8", "Tidy"});
    send(x, "menutitle", {"5", "Tools"});
    send(x, "item", {"5", "1", "Hello"});
    send(x, "end");
    send(x, "int", {"1"});
    t_jm_bar *own = sysmenu_getbar();
    ASSERT_NE(own, application);
    std::vector<std::string> titles;
    for (long i = 0; i < jm_bar_menucount(own); ++i) {
        char title[512] = "";
        jm_gettitle(jm_bar_getmenu(own, i), title);
        titles.push_back(title);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "Tools", "Window"}));
    t_jm *apple = jm_bar_getappmenu(own);
    ASSERT_NE(apple, nullptr);
    EXPECT_EQ(static_cast<t_jmenu *>(jm_getreference(apple)), jmenu_lookup(Y("customapplemenu")));
    const auto last_text = [](const char *id) {
        t_jmenu *menu = jmenu_lookup(Y(id));
        char text[512] = "";
        if (menu && jmenu_getitemcount(menu) > 0)
            jm_gettext(menu->platform, jmenu_getitem(menu, jmenu_getitemcount(menu) - 1)->position, text);
        return std::string(text);
    };
    EXPECT_EQ(last_text("customfilemenu"), "Do It");
    EXPECT_EQ(last_text("customeditmenu"), "Tidy");
    char about[512] = "";
    jm_gettext(apple, 1, about);
    EXPECT_STREQ(about, "About Standalone");

    t_jcommand *back = jcommand_lookup(Y("backtoqor"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->target, Y("menubar"));
    jmenu_command_process(back, back->id, nullptr);
    // The way back is queued for the main thread.
    for (int i = 0; i < 5 && sysmenu_getbar() != application; ++i) sched_dequeue();
    EXPECT_EQ(sysmenu_getbar(), application);
    freeobject(x);
}

// "checkitem" and "enableitem" address the File menu (1), the Edit menu (2)
// and the object's own menus (5 up to its count); other menus and items
// that do not exist are left alone.
TEST(MenubarObject, CheckAndEnableItemsReachTheirMenusOnly) {
    t_jmenu *file = fixed_menu("customfile");
    t_jcommand *plain = jcommand_lookup(Y("test_mb_plain"));
    if (!plain)
        plain = jcommand_new(Y("test_mb_plain"), Y("Plain"), Y("qor"), nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                             0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    if (jmenu_getitemcount(file) == 0) jmenu_add(file, plain);
    object *x = make_menubar({6});
    send(x, "about", {"About", "Checks"});
    send(x, "menutitle", {"5", "Own"});
    send(x, "item", {"5", "1", "First"});
    send(x, "item", {"5", "2", "Second"});
    send(x, "end");
    send(x, "int", {"1"});
    t_jmenu *own = nullptr;
    for (long i = 0; i < jm_bar_menucount(sysmenu_getbar()); ++i) {
        char title[512] = "";
        jm_gettitle(jm_bar_getmenu(sysmenu_getbar(), i), title);
        if (std::string(title) == "Own") own = static_cast<t_jmenu *>(jm_getreference(jm_bar_getmenu(sysmenu_getbar(), i)));
    }
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(jmenu_getitemcount(own), 2);
    const long second = jmenu_getitem(own, 1)->position, first = jmenu_getitem(own, 0)->position;
    const long filed = jmenu_getitem(file, 0)->position;

    struct step {
        std::vector<std::string> words;
        t_jmenu *menu;
        long position;
        long checked, enabled;  // afterwards
    };
    const step kSteps[] = {
        {{"checkitem", "5", std::to_string(second), "1"}, own, second, 1, 1},
        {{"enableitem", "5", std::to_string(first), "0"}, own, first, 0, 0},
        {{"checkitem", "1", std::to_string(filed), "1"}, file, filed, 1, 1},
        {{"enableitem", "1", std::to_string(filed), "0"}, file, filed, 1, 0},
        // Nothing: a menu that is not addressable, or beyond the count, or an item that is not there.
        {{"enableitem", "3", std::to_string(second), "0"}, own, second, 1, 1},
        {{"enableitem", "9", std::to_string(second), "0"}, own, second, 1, 1},
        {{"checkitem", "5", "40", "0"}, own, second, 1, 1},
        {{"enableitem", "5"}, own, second, 1, 1},
    };
    for (const step &s : kSteps) {
        send(x, s.words[0].c_str(), std::vector<std::string>(s.words.begin() + 1, s.words.end()));
        long checked = -1;
        jm_getcheck(s.menu->platform, s.position, &checked);
        EXPECT_EQ(checked != 0, s.checked != 0) << s.words[0] << " " << s.words[1];
        EXPECT_EQ(jm_isenabled(s.menu->platform, s.position) != 0, s.enabled != 0) << s.words[0] << " " << s.words[1];
    }
    send(x, "int", {"0"});
    freeobject(x);
}

// Told by the receiver to keep the console out of the Window menu, an
// installed bar takes its item out.
TEST(MenubarObject, TheConsoleItemLeavesTheWindowMenuWhenTheReceiverSaysSo) {
    t_jmenu *window = fixed_menu("windowmenu");
    t_jcommand *console = jcommand_lookup(Y("qorwindow"));
    if (!console)
        console = jcommand_new(Y("qorwindow"), Y("Console"), Y("qor"), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    const auto console_items = [&] {
        long n = 0;
        for (long i = 0; i < jmenu_getitemcount(window); ++i) n += jmenu_getitem(window, i)->command == console;
        return n;
    };
    if (console_items() == 0) jmenu_add(window, console);
    object *receiver = static_cast<object *>(Y("qor")->binding);
    ASSERT_NE(receiver, nullptr);

    object *x = make_menubar({5});
    send(x, "about", {"About", "Window"});
    send(x, "end");
    send(x, "int", {"1"});
    EXPECT_EQ(console_items(), 1) << "shown by default";
    send(x, "int", {"0"});

    send(receiver, "qorinwmenu", {"0"});
    send(x, "int", {"1"});
    EXPECT_EQ(console_items(), 0);
    send(x, "int", {"0"});
    send(receiver, "qorinwmenu", {"1"});
    freeobject(x);
}

// --- The script editor ---------------------------------------------------------------------

namespace {

// The program's text editor as the box reaches it: "jed", made by name with
// its owner, taking its text and title.
struct mb_editor {
    object ob;
    object *owner;
    symbol *title;
    char scratch, visible, dirty;
    std::string *text;
};
mb_editor *g_editor = nullptr;
void editor_settext(mb_editor *e, const char *text, symbol *) { *e->text = text ? text : ""; }
void editor_openwindow(mb_editor *e) { e->visible = 1; }
// Closing the window hands the owner the text, as the window does.
void editor_wclose(mb_editor *e) {
    e->visible = 0;
    std::vector<char> bytes(e->text->begin(), e->text->end());
    bytes.push_back(0);
    char *p = bytes.data();
    if (e->owner) object_method(e->owner, Y("edclose"), &p, static_cast<long>(e->text->size()));
}
void editor_free(mb_editor *e) {
    delete e->text;
    if (g_editor == e) g_editor = nullptr;
}
void *editor_new(object *owner, t_atom_long);
qorclass *editor_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("menubar_test_editor", as_method(editor_new), as_method(editor_free), sizeof(mb_editor), nullptr,
                                ARG_DIRECT, 0);
        class_addattr(k, attr_offset_new("title", Y("symbol"), 0, nullptr, nullptr, offsetof(mb_editor, title)));
        class_addattr(k, attr_offset_new("scratch", Y("char"), 0, nullptr, nullptr, offsetof(mb_editor, scratch)));
        class_addattr(k, attr_offset_new("visible", Y("char"), 0, nullptr, nullptr, offsetof(mb_editor, visible)));
        class_addattr(k, attr_offset_new("dirty", Y("char"), 0, nullptr, nullptr, offsetof(mb_editor, dirty)));
        class_addmethod(k, as_method(editor_settext), "settext", ARG_DIRECT, 0);
        class_addmethod(k, as_method(editor_openwindow), "openwindow", ARG_DIRECT, 0);
        class_addmethod(k, as_method(editor_wclose), "wclose", ARG_DIRECT, 0);
        class_register(Y("nobox"), k);
        qor::test::file_under_nobox_name(k, "jed");
        return k;
    }();
    return c;
}
void *editor_new(object *owner, t_atom_long) {
    auto *e = static_cast<mb_editor *>(object_alloc(editor_class()));
    e->owner = owner;
    e->title = nullptr;
    e->scratch = e->visible = e->dirty = 0;
    e->text = new std::string;
    g_editor = e;
    return e;
}

// The user closes the window with the text as it is then.
void close_editor(object *x, const std::string &text) {
    std::vector<char> bytes(text.begin(), text.end());
    bytes.push_back(0);
    char *p = bytes.data();
    object_method(x, Y("edclose"), &p, static_cast<long>(text.size()));
    freeobject(&g_editor->ob);
}

std::vector<std::string> titles_of_bar() {
    std::vector<std::string> out;
    t_jm_bar *bar = sysmenu_getbar();
    for (long i = 0; i < jm_bar_menucount(bar); ++i) {
        char title[512] = "";
        jm_gettitle(jm_bar_getmenu(bar, i), title);
        out.push_back(title);
    }
    return out;
}

}  // namespace

TEST(MenubarObject, DoubleClickShowsTheScriptAndAnEditedScriptReplacesTheMenus) {
    editor_class();
    object *x = make_menubar({6});
    send(x, "about", {"About", "Edited"});
    send(x, "menutitle", {"5", "Before"});
    send(x, "item", {"5", "1", "Old"});
    send(x, "end");
    send(x, "int", {"1"});
    const std::vector<std::string> before = titles_of_bar();
    EXPECT_NE(std::find(before.begin(), before.end(), "Before"), before.end());

    object_method(x, Y("dblclick"));
    ASSERT_NE(g_editor, nullptr);
    EXPECT_EQ(g_editor->owner, x);
    EXPECT_EQ(g_editor->title, Y("menubar script"));
    EXPECT_EQ(g_editor->visible, 1);
    const std::string shown = *g_editor->text;
    EXPECT_EQ(shown.find("#N"), std::string::npos) << shown;
    EXPECT_NE(shown.find("#X item 5 1 Old;"), std::string::npos) << shown;
    // A second double-click shows the same window.
    mb_editor *first = g_editor;
    object_method(x, Y("dblclick"));
    EXPECT_EQ(g_editor, first);

    // Unchanged text leaves the script alone.
    close_editor(x, shown);
    EXPECT_NE(script_of(x).find("#X item 5 1 Old;"), std::string::npos);

    object_method(x, Y("dblclick"));
    ASSERT_NE(g_editor, nullptr);
    close_editor(x, "#X about About Edited; #X menutitle 6 After; #X item 6 1 New; #X end;");
    const std::string script = script_of(x);
    EXPECT_EQ(script.find("Old"), std::string::npos) << script;
    EXPECT_EQ(script.find("Before"), std::string::npos) << script;
    EXPECT_NE(script.find("#X item 6 1 New;"), std::string::npos) << script;
    EXPECT_EQ(Y("#X")->binding, nullptr);
    // The bar was taken down and put back with the new menus.
    const std::vector<std::string> after = titles_of_bar();
    EXPECT_EQ(std::find(after.begin(), after.end(), "Before"), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), "After"), after.end());
    send(x, "int", {"0"});

    // Freed with its editor open, the box closes the window without running
    // the text it hands back.
    object_method(x, Y("dblclick"));
    mb_editor *open = g_editor;
    ASSERT_NE(open, nullptr);
    *open->text = "#X about Gone; #X menutitle 5 Gone; #X end;";
    freeobject(x);
    EXPECT_EQ(open->visible, 0);
    freeobject(&open->ob);
}

// Texts holding marks of the script's syntax (a comma, a semicolon, a
// dollar, a backslash, quotes) or a number with leading zeros are shown as
// written and come back unchanged from the saved script: they showed their
// escapes, gained a backslash more at every save, and "007" came back as 7.
TEST(MenubarObject, OddTextsShowAsWrittenAndSurviveTheSavedScript) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> kTexts = {
        {{"Save,", "Now"}, "Save, Now"}, {{"A;B"}, "A;B"},     {{"$1", "x"}, "$1 x"},  {{"a\\b"}, "a\\b"},
        {{"\"q\""}, "\"q\""},            {{"Take 007"}, "Take 007"}, {{"it's"}, "it's"}, {{"{", "}"}, "{ }"},
    };
    const auto fill = [&](object *x) {
        send(x, "about", {"About", "Odd,", "Inc."});
        send(x, "menutitle", {"5", "Odd;", "Tools"});
        long k = 1;
        for (const auto &[words, shown] : kTexts) {
            std::vector<std::string> w = {"5", std::to_string(k++)};
            w.insert(w.end(), words.begin(), words.end());
            send(x, "item", w);
        }
        send(x, "end");
    };
    object *x = make_menubar({6});
    fill(x);
    const std::string script = script_of(x);

    send(x, "int", {"1"});
    t_jmenu *own = nullptr;
    for (long i = 0; i < jm_bar_menucount(sysmenu_getbar()); ++i) {
        char title[512] = "";
        jm_gettitle(jm_bar_getmenu(sysmenu_getbar(), i), title);
        if (std::string(title) == "Odd; Tools")
            own = static_cast<t_jmenu *>(jm_getreference(jm_bar_getmenu(sysmenu_getbar(), i)));
    }
    ASSERT_NE(own, nullptr) << script;
    ASSERT_EQ(jmenu_getitemcount(own), static_cast<long>(kTexts.size()));
    for (size_t i = 0; i < kTexts.size(); ++i) {
        char text[512] = "";
        jm_gettext(own->platform, jmenu_getitem(own, static_cast<long>(i))->position, text);
        EXPECT_EQ(std::string(text), kTexts[i].second);
    }
    send(x, "int", {"0"});

    // The saved script read into a second object saves the same script.
    const std::string body = script.substr(script.find(';') + 1);
    object *y = make_menubar({6});
    t_binbuf *b = binbuf_new();
    std::vector<char> words(body.begin(), body.end());
    words.push_back(0);
    char *text = words.data();
    ASSERT_EQ(binbuf_text(b, &text, static_cast<long>(body.size())), 0);
    Y("#X")->binding = y;
    binbuf_eval(b, 0, nullptr, nullptr);
    Y("#X")->binding = nullptr;
    freeobject(reinterpret_cast<object *>(b));
    EXPECT_EQ(script_of(y), script);
    freeobject(x);
    freeobject(y);
}
