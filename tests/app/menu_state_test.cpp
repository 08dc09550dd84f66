// The receiver's side of the menus: its "updatecommand" answers, the default
// and edit-menu states, the snippet submenus rebuilt once per database
// update, the Window menu with its windows of a stand-in window class, and
// on a display of the test's own the Window menu's commands sent by patches
// to the program's real windows and the Format menu's items run through the
// command road, which open the font and colour panels.
#include <gtest/gtest.h>

#include <spawn.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "displaced_class.h"
#include "display_session.h"
#include "probe_objects.h"
#include "program_run.h"
#include "qor/qor_boxcreation.h"
#include "qor/qor_menus.h"

using qor::test::as_method;

namespace {

symbol *Y(const char *s) { return gensym(s); }

object *receiver() { return static_cast<object *>(gensym("qor")->binding); }

long updatecommand(const char *message) {
    method m = zgetfn(receiver(), Y("updatecommand"));
    t_atom_long extra = 0;
    return reinterpret_cast<long (*)(object *, symbol *, t_atom_long *)>(reinterpret_cast<void (*)()>(m))(
        receiver(), Y(message), &extra);
}

// --- Stand-in windows: the class "jwind" with what the Window menu asks ---------------------

struct test_window {
    object ob;
    symbol *title;
    t_atom_long listwindow;
    t_atom_long visible;
};

std::vector<test_window *> &windows() {
    static std::vector<test_window *> w;
    return w;
}
std::vector<std::string> &calls() {
    static std::vector<std::string> c;
    return c;
}

void *windows_iterate(void (*fn)(object *, void *), void *arg) {
    for (test_window *w : windows()) fn(&w->ob, arg);
    return nullptr;
}
object *window_getwind(test_window *x) { return &x->ob; }
void window_bringtofront(test_window *x) { calls().push_back(std::string("bringtofront ") + x->title->name); }
void window_movetomainscreen(test_window *x) { calls().push_back(std::string("movetomainscreen ") + x->title->name); }
long window_canclose(test_window *) { return 1; }

qorclass *window_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("jwind", nullptr, nullptr, sizeof(test_window), nullptr, 0);
        class_addmethod(k, as_method(windows_iterate), "iterate", ARG_DIRECT, 0);
        class_addmethod(k, as_method(window_getwind), "getwind", ARG_DIRECT, 0);
        // Direct, as the program's window class has them.
        class_addmethod(k, as_method(window_bringtofront), "bringtofront", ARG_DIRECT, 0);
        class_addmethod(k, as_method(window_movetomainscreen), "movetomainscreen", ARG_DIRECT, 0);
        class_addmethod(k, as_method(window_canclose), "canclose", ARG_DIRECT, 0);
        class_addattr(k, attr_offset_new("title", Y("symbol"), 0, nullptr, nullptr, offsetof(test_window, title)));
        class_addattr(k, attr_offset_new("listwindow", Y("long"), 0, nullptr, nullptr,
                                         offsetof(test_window, listwindow)));
        class_addattr(k, attr_offset_new("visible", Y("long"), 0, nullptr, nullptr, offsetof(test_window, visible)));
        qor::test::displace_class("nobox", "jwind");  // the program's window class
        class_register(Y("nobox"), k);
        return k;
    }();
    return c;
}

test_window *add_window(const char *title, long listed, long visible) {
    auto *w = static_cast<test_window *>(object_alloc(window_class()));
    w->title = Y(title);
    w->listwindow = listed;
    w->visible = visible;
    windows().push_back(w);
    return w;
}

void clear_windows() {
    for (test_window *w : windows()) object_free(w);
    windows().clear();
    calls().clear();
}

t_jcommand *command(const char *message, const char *target, const char *enumtarget = nullptr,
                    const char *enummsg = nullptr) {
    return jcommand_new(Y(message), Y(message), Y(target), enumtarget ? Y(enumtarget) : nullptr,
                        enummsg ? Y(enummsg) : nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}

t_jmenu *menu(const char *id, const char *entry) {
    atom a;
    atom_setsym(&a, Y(entry));
    return jmenu_new(Y(id), Y(id), Y(""), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 1, &a);
}

std::vector<std::string> shown(t_jm *m) {
    std::vector<std::string> out;
    for (long i = 1; i <= jm_itemcount(m); ++i) {
        char text[512] = "";
        jm_gettext(m, i, text);
        out.push_back(jm_isseparator(m, i) ? "---" : text);
    }
    return out;
}

// Counts the fills of an enumeration.
struct fill_counter {
    object ob;
    long fills;
};
void counter_fill(fill_counter *x, t_jmenu *menu, t_jcommand *command) {
    ++x->fills;
    jmenu_addenum(menu, command, "snippet");
}
qorclass *counter_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_fill_counter", nullptr, nullptr, sizeof(fill_counter), nullptr, 0);
        class_addmethod(k, as_method(counter_fill), "fillsnippets", ARG_DIRECT, 0);
        class_register(Y("nobox"), k);
        return k;
    }();
    return c;
}

}  // namespace

TEST(UpdateCommand, AnswersForTheSchedulerDocumentationAndTheReceiversSettings) {
    sched_stop();
    EXPECT_EQ(updatecommand("resume"), 1);
    EXPECT_EQ(updatecommand("stopscheduler"), 0);
    sched_restart();
    EXPECT_EQ(updatecommand("resume"), 0);
    EXPECT_EQ(updatecommand("stopscheduler"), 1);
    EXPECT_EQ(updatecommand("documentation"), 1);

    // A command named after an integer setting shows it as its check mark.
    command("locked", "qor");
    const t_atom_long locked = object_attr_getlong(receiver(), Y("locked"));
    object_attr_setlong(receiver(), Y("locked"), 1);
    jmenu_command_setstate(Y("locked"), 0);
    EXPECT_EQ(updatecommand("locked"), -1);
    t_atom_long state = -1;
    jmenu_command_getstate(Y("locked"), &state);
    EXPECT_EQ(state, 1);
    object_attr_setlong(receiver(), Y("locked"), locked);
    // Any other command: no opinion, and its state stays.
    command("test_plain_command", "qor");
    jmenu_command_setstate(Y("test_plain_command"), 1);
    EXPECT_EQ(updatecommand("test_plain_command"), -1);
    jmenu_command_getstate(Y("test_plain_command"), &state);
    EXPECT_EQ(state, 1);
}

TEST(MenuState, TheEditMenuOverrideKeepsTheDefaultStateWithTheEditCommandsEnabled) {
    const char *kEdit[] = {"cut", "copy", "paste", "undo", "redo", "selectall"};
    for (const char *name : kEdit) ASSERT_NE(jcommand_lookup(Y(name)), nullptr) << name;
    test_window *front = add_window("Front", 1, 1);
    interface_editmenuoverride_enable(1);
    interface_setmenus_forwindow(&front->ob, nullptr);
    for (const char *name : kEdit) {
        t_jmenuitem *item = jmenuitem_fromid(jcommand_lookup(Y(name))->id);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->enabled, 1) << name;
        EXPECT_EQ(jm_isenabled(item->menu->platform, item->position), 1) << name;
    }
    t_jmenuitem *save = jmenuitem_fromid(jcommand_lookup(Y("save"))->id);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->enabled, 0);
    interface_editmenuoverride_enable(0);
    // Without the override a window in front enables the window's commands.
    interface_setmenus_forwindow(&front->ob, nullptr);
    t_jmenuitem *close = jmenuitem_fromid(jcommand_lookup(Y("close"))->id);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->enabled, 1);
    clear_windows();
}

TEST(MenuState, EachSnippetSubmenuIsEnumeratedAgainOncePerDatabaseUpdate) {
    auto *counter = static_cast<fill_counter *>(object_alloc(counter_class()));
    gensym("test_snippets")->binding = counter;
    command("pastefrom_box", "qor", "test_snippets", "fillsnippets");
    t_jmenu *context = menu("patchercontextmenu_box", "pastefrom_box");
    EXPECT_EQ(counter->fills, 1);
    test_window *front = add_window("Patcher", 1, 1);
    object_attr_setobj(receiver(), Y("activewindow"), &front->ob);
    method updatemenu = zgetfn(receiver(), Y("updatemenu"));
    auto update = [&] {
        reinterpret_cast<void (*)(object *, t_jm *)>(reinterpret_cast<void (*)()>(updatemenu))(receiver(),
                                                                                                context->platform);
    };
    update();
    update();
    update();
    EXPECT_EQ(counter->fills, 2);
    object_method(receiver(), Y("dbupdated"));
    update();
    update();
    EXPECT_EQ(counter->fills, 3);
    EXPECT_EQ(shown(context->platform), (std::vector<std::string>{"snippet"}));
    object_attr_setobj(receiver(), Y("activewindow"), nullptr);
    jmenu_free(context);
    gensym("test_snippets")->binding = nullptr;
    object_free(counter);
    clear_windows();
}

TEST(WindowMenu, ListsVisibleListedWindowsByTitleAndBringsTheChosenOneToTheFront) {
    add_window("beta", 1, 1);
    add_window("Alpha", 1, 1);
    add_window("", 1, 1);
    add_window("hidden", 1, 0);
    add_window("unlisted", 0, 1);
    command("window", "qor", "qor", "listwindows");
    t_jmenu *wm = menu("test_windowmenu", "window");
    EXPECT_EQ(shown(wm->platform), (std::vector<std::string>{"<untitled>", "Alpha", "beta"}));

    const t_atom_long beta = jmenu_getitem(wm, 2)->id;
    EXPECT_EQ(jmenu_process(beta, nullptr), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"bringtofront beta"}));
    calls().clear();
    jm_setoptionheld(1);
    jmenu_process(jmenu_getitem(wm, 1)->id, nullptr);
    jm_setoptionheld(0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"movetomainscreen Alpha", "bringtofront Alpha"}));

    // Listing again replaces the entries.
    for (int i = 0; i < 2; ++i) {
        object_free(windows().back());
        windows().pop_back();
    }
    add_window("gamma", 1, 1);
    jmenu_command_invalidate(Y("window"), wm, nullptr);
    EXPECT_EQ(shown(wm->platform), (std::vector<std::string>{"<untitled>", "Alpha", "beta", "gamma"}));
    jmenu_free(wm);
    clear_windows();
}

// The program started from a folder without "interfaces" beside it: the log
// says so and the start-up goes on to run the patch; started where the build
// put it, the interface is read and nothing is said.
TEST(InterfaceFolder, MissingItIsLoggedAndStartUpGoesOn) {
    using namespace qor::test;
    const std::string kLine = "no interfaces folder, you are in serious trouble!";
    qor_run moved("no-interfaces", {"add.qorpat"});
    moved.write("add.qorpat", kAddAndQuit);
    const std::string bin = moved.folder() + "/bin";
    std::filesystem::create_directories(bin + "/Frameworks");
    std::filesystem::copy_file(qor_program(), bin + "/qor");
    moved.set_program(bin + "/qor");
    EXPECT_EQ(moved.run(), 0) << moved.both();
    EXPECT_NE(moved.out().find("out: 8\n"), std::string::npos) << moved.both();
    EXPECT_NE(moved.log().find(kLine), std::string::npos) << moved.log();

    qor_run built("with-interfaces", {"add.qorpat"});
    built.write("add.qorpat", kAddAndQuit);
    EXPECT_EQ(built.run(), 0) << built.both();
    EXPECT_EQ(built.log().find(kLine), std::string::npos) << built.log();
}

// --- The window commands on a display -----------------------------------------------------------

namespace {

constexpr const char *kDisplayChild = "QOR_MENU_STATE_DISPLAY_CHILD";

// The client windows from bottom to top, as decimal ids.
std::vector<std::string> stacking() {
    const std::string text = qor::test::x_tool("xprop -root _NET_CLIENT_LIST_STACKING");
    std::vector<std::string> out;
    for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2))
        out.push_back(std::to_string(std::stoul(text.substr(at), nullptr, 16)));
    return out;
}

long geometry_of(const std::string &window, const char *key) {
    const std::string shell = qor::test::x_tool("xdotool getwindowgeometry --shell " + window);
    const size_t at = shell.find(std::string(key) + "=");
    return at == std::string::npos ? -1 : std::atol(shell.c_str() + at + std::strlen(key) + 1);
}

// A patch whose one box sends the receiver the message; send() makes it send.
struct sending_patch {
    object *patcher = static_cast<object *>(object_new_typed(Y("nobox"), Y("jpatcher"), 0, nullptr));
    object *box = nullptr;
    explicit sending_patch(const char *message) {
        auto *b = reinterpret_cast<t_jbox *>(
            newobject_sprintf(patcher, "@qorclass newobj @text \"if $i1 then send qor %s\"", message));
        box = b ? jbox_getobject(b) : nullptr;
    }
    ~sending_patch() { object_free(patcher); }
    void send() const { object_method_long(box, Y("int"), 1, nullptr); }
};

}  // namespace

class WindowCommands : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv(kDisplayChild)) return;
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        qor::test::display_session display;
        if (!display.ready()) GTEST_SKIP() << "no Xvfb with openbox";
        const qor::test::run_result r =
            display.display_child(std::string(info->test_suite_name()) + "." + info->name(), kDisplayChild);
        // Fatal: a failed child must not let the body run here, without a display.
        ASSERT_EQ(r.exit_code, 0) << r.out;
        ASSERT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
        GTEST_SKIP() << "ran on a display in a child";
    }
};

// Patches that send the Window menu's commands: the windows come back onto
// the display, rise above another program's window, and are minimised.
TEST_F(WindowCommands, PatchesMoveRaiseAndMinimiseTheProgramsWindows) {
    using qor::test::wait_until;
    using qor::test::wm_state;
    qor::test::program_window one("qor window one", 40, 60), two("qor window two", 3000, 60);
    ASSERT_FALSE(one.id.empty());
    ASSERT_FALSE(two.id.empty());
    EXPECT_TRUE(wait_until([&] { return wm_state(one.id) == "Normal" && wm_state(two.id) == "Normal"; }));

    // The window manager keeps a corner of it on the 1024-wide screen.
    const auto right_edge = [&] { return geometry_of(two.id, "X") + geometry_of(two.id, "WIDTH"); };
    ASSERT_GT(right_edge(), 1024) << "reaches past the display";
    sending_patch move("moveallwindowstomaindisplay");
    move.send();
    EXPECT_TRUE(wait_until([&] {
        qor::test::send_toolkit_requests(two.window);
        return geometry_of(two.id, "X") >= 0 && right_edge() <= 1024;
    })) << geometry_of(two.id, "X");

    // Another program's window comes in front of both.
    pid_t other = -1;
    char prog[] = "xmessage", text[] = "another program";
    char *argv[] = {prog, text, nullptr};
    ASSERT_EQ(posix_spawnp(&other, "xmessage", nullptr, nullptr, argv, environ), 0);
    std::vector<std::string> others;
    ASSERT_TRUE(wait_until([&] { return !(others = qor::test::windows_named("^xmessage$")).empty(); }));
    EXPECT_TRUE(wait_until([&] { return !stacking().empty() && stacking().back() == others.front(); }));
    sending_patch raise("bringalltofront");
    raise.send();
    EXPECT_TRUE(wait_until([&] {
        const std::vector<std::string> s = stacking();
        return s.size() >= 3 && std::find(s.end() - 2, s.end(), one.id) != s.end() &&
               std::find(s.end() - 2, s.end(), two.id) != s.end();
    }));

    sending_patch minimize("minimizeall");
    minimize.send();
    EXPECT_TRUE(wait_until([&] {
        qor::test::send_toolkit_requests(one.window);
        return wm_state(one.id) == "Iconic" && wm_state(two.id) == "Iconic";
    }))
        << wm_state(one.id) << " " << wm_state(two.id);
    EXPECT_EQ(wm_state(others.front()), "Normal") << "only the program's own";
    kill(other, SIGTERM);
    waitpid(other, nullptr, 0);
}

// The receiver's "magnifier" shows the lens as a window of its own, 200 by
// 200 pixels, and the next one takes it away.
TEST_F(WindowCommands, TheMagnifierMessageShowsAndHidesTheLens) {
    using qor::test::wait_until;
    qor::test::program_window one("qor window one", 40, 60);
    ASSERT_FALSE(one.id.empty());
    sending_patch lens("magnifier");
    lens.send();
    std::vector<std::string> shown;
    ASSERT_TRUE(wait_until([&] {
        qor::test::send_toolkit_requests(one.window);
        return !(shown = qor::test::windows_named("^Magnifier$")).empty();
    }));
    EXPECT_EQ(geometry_of(shown.front(), "WIDTH"), 200);
    EXPECT_EQ(geometry_of(shown.front(), "HEIGHT"), 200);
    lens.send();
    EXPECT_TRUE(wait_until([&] {
        qor::test::send_toolkit_requests(one.window);
        return qor::test::windows_named("^Magnifier$").empty();
    }));
}

// The Format menu's items, run through the interface's command road for the
// program's window in front, open the font panel and the colour panel on the
// display; once the font item reads "Hide Fonts" it hides the panel again.
TEST_F(WindowCommands, TheFormatMenusItemsOpenTheFontAndColourPanels) {
    using qor::test::wait_until;
    qor::test::program_window front("qor patcher", 40, 60);
    ASSERT_FALSE(front.id.empty());
    const auto choose = [&](const char *name) {
        t_jcommand *c = jcommand_lookup(Y(name));
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(jmenu_command_process(c, c->id, front.window), 0) << name;
    };
    const auto showing = [&](const char *title) {
        qor::test::send_toolkit_requests(front.window);
        return !qor::test::windows_named(std::string("^") + title + "$").empty();
    };
    choose("showfontpanel");
    choose("showcolorpanel");
    EXPECT_TRUE(wait_until([&] { return showing("Fonts"); }));
    EXPECT_TRUE(wait_until([&] { return showing("Colors"); }));
    ASSERT_EQ(jmenu_command_invert(Y("showfontpanel"), 1), 0);
    choose("showfontpanel");
    EXPECT_TRUE(wait_until([&] { return !showing("Fonts"); }));
    EXPECT_TRUE(showing("Colors"));
    jmenu_command_invert(Y("showfontpanel"), 0);
}
