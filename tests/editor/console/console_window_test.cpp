// The console controller in the editor on an Xvfb of the test's own: the
// standalone window and its patcher, the preferences it keeps, its
// commands with their enable rules and check marks, the layout of its
// boxes, the command line, and a sidebar console entering a host's drawer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/windows/window_holder.h"
#include "editor/console/qorwindow_controller.h"
#include "editor/console/repler.h"
#include "editor/console/search_rows.h"
#include "editor/console/viewer_box.h"
#include "message_recorder.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_menus.h"
#include "qor/qor_preferences.h"
#include "screen_image.h"
#include "test_support.h"
#include "editor_display.h"

namespace {

using qor::editor::console::t_qorwindowcontroller;
using qor::editor::console::t_repler;

// The editor, on a display of the program's own (made before the library
// starts, so that the views get windows).
symbol *S(const char *s) { return gensym(s); }
object *receiver() { return static_cast<object *>(S("qor")->binding); }
object *console() { return static_cast<object *>(S("__qorwindow__")->binding); }

void serve(double ms = 60) {
    qor::test::serve_posts();
    qorapplication_pumps_run(ms);
}

// The standalone console's controller, found through the windows.
t_qorwindowcontroller *standalone() {
    for (long i = 0; i < jwind_getcount(); ++i) {
        auto *holder = reinterpret_cast<qor::desktop::window_holder *>(jwind_getat(i));
        object *view = holder ? holder->owner : nullptr;
        object *owner = view ? object_attr_getobj(view, S("owner")) : nullptr;
        if (owner && object_classname(owner) == S("qorwindowcontroller"))
            return reinterpret_cast<t_qorwindowcontroller *>(owner);
    }
    return nullptr;
}

long enabled(t_qorwindowcontroller *x, const char *command) {
    long answered = 0;
    const long r = static_cast<long>(reinterpret_cast<intptr_t>(
        object_method(&x->ob, S("updatecommand"), S(command), &answered)));
    EXPECT_EQ(answered, 1) << command;
    return r;
}

t_atom_long check_mark(t_qorwindowcontroller *x, const char *command) {
    enabled(x, command);
    t_atom_long state = -1;
    jmenu_command_getstate(S(command), &state);
    return state;
}

long run(t_qorwindowcontroller *x, const char *command) {
    atom rv;
    atom_setlong(&rv, 0);
    object_method_typed(&x->ob, S(command), 0, nullptr, &rv);
    return static_cast<long>(atom_getlong(&rv));
}

std::vector<double> rect_of(object *box) {
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(box, S("patching_rect"), 4, r);
    return {r[0], r[1], r[2], r[3]};
}

std::vector<double> pref_rect() {
    long ac = 0;
    atom *av = nullptr;
    preferences_getatoms("qorwindow_rect", &ac, &av);
    std::vector<double> out;
    for (long i = 0; i < ac; ++i) out.push_back(atom_getfloat(av + i));
    if (av) sysmem_freeptr(av);
    return out;
}

// The texts of the console's rows that pass the viewer's filters.
std::vector<std::string> shown(t_qorwindowcontroller *x) {
    std::vector<std::string> out;
    long n = 0;
    object_method(x->viewer->console, S("getsize"), &n);
    for (long i = 0; i < n; ++i) {
        t_postrow *row = nullptr;
        const char *text = nullptr;
        object_method(x->viewer->console, S("getdata"), reinterpret_cast<void *>(i), &row, nullptr, nullptr, nullptr,
                      &text);
        long passes = 0;
        object_method(&x->viewer->box.b_ob, S("performfilter"), row, &passes);
        if (passes) out.push_back(text ? text : "");
    }
    return out;
}

long visible_rows(t_qorwindowcontroller *x) {
    long n = 0;
    object_method(x->viewer->console, S("getsize"), &n);
    return n;
}


class ConsoleWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (qor::test::editor_display().name().empty()) GTEST_SKIP() << "no Xvfb";
        object_attr_setlong(receiver(), S("qoratstartup"), 1);
    }
    void TearDown() override {
        if (t_qorwindowcontroller *x = standalone()) object_free(x->patcher);
        serve();
    }
    t_qorwindowcontroller *open() {
        EXPECT_EQ(qorcore_qorwindowcontroller_showstandalone(), 0);
        t_qorwindowcontroller *x = standalone();
        EXPECT_NE(x, nullptr);
        return x;
    }
    // A shown patcher holding [print here] whose output is shown: the
    // console in its window's drawer. The host, its box and the sidebar's
    // console are kept; the sidebar's controller is answered (null when
    // something failed).
    struct shown_output {
        object *host = nullptr;
        t_jbox *box = nullptr;
        object *hostview = nullptr;
        object *side = nullptr;
        long windows = 0;
    };
    t_qorwindowcontroller *show_output(shown_output &o) {
        o.host = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        o.box = newobject_fromboxtext(o.host, "print here");
        if (!o.box) return nullptr;
        object_method(o.host, S("vis"));
        serve();
        o.hostview = jpatcher_get_firstview(o.host);
        if (!o.hostview) return nullptr;
        o.windows = jwind_getcount();
        qorcore_qorwindow_showoutput(jbox_get_object(&o.box->b_ob));
        serve();
        o.side = static_cast<object *>(object_method(o.hostview, S("keepopenqorsidebar")));
        if (!o.side) return nullptr;
        return reinterpret_cast<t_qorwindowcontroller *>(object_attr_getobj(o.side, S("owner")));
    }
};

TEST_F(ConsoleWindow, TheStandalonePatcherIsMadeFromItsTemplate) {
    t_qorwindowcontroller *x = open();
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->patcher, nullptr);
    EXPECT_STREQ(jpatcher_get_title(x->patcher)->name, "Qor Console");
    EXPECT_STREQ(object_attr_getsym(x->patcher, S("toolbarid"))->name, "standaloneqorwindow");
    EXPECT_EQ(object_attr_getlong(x->patcher, S("locked")), 1);
    EXPECT_EQ(object_attr_getlong(x->patcher, S("enablehscroll")), 0);
    EXPECT_EQ(object_attr_getlong(x->patcher, S("enablevscroll")), 0);
    t_jbox *viewer = jpatcher_getnamedbox(x->patcher, S("theqorviewer"));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(object_classname(jbox_get_object(&viewer->b_ob)), S("qorviewerbox"));
    EXPECT_EQ(x->viewer->controller, &x->ob);
    EXPECT_EQ(x->viewer->globalqorwindow, 1);
    t_jbox *line = jpatcher_getnamedbox(x->patcher, S("qorwindowrepler"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(object_classname(jbox_get_object(&line->b_ob)), S("repler"));
    // The command line wears the toolbar's theme colours.
    struct link {
        const char *attr, *theme;
    };
    for (const link &l : {link{"bgcolor", "toolbar_background_active"}, link{"textcolor", "toolbar_enabled_off"},
                          link{"buttoncolor", "toolbar_enabled_off"}, link{"framecolor", "toolbar_searchbar_emptytext"}}) {
        t_jrgba on{}, off{};
        ASSERT_EQ(jcolor_getcolor(S(l.theme), &on, &off), 0) << l.theme;
        double c[4] = {-1, -1, -1, -1};
        object_attr_getdouble_array(&line->b_ob, S(l.attr), 4, c);
        EXPECT_NEAR(c[0], on.red, 1e-3) << l.attr;
        EXPECT_NEAR(c[1], on.green, 1e-3) << l.attr;
        EXPECT_NEAR(c[2], on.blue, 1e-3) << l.attr;
    }
    // Opening again shows the same window; opening set "at start-up".
    EXPECT_EQ(qorcore_qorwindowcontroller_showstandalone(), 0);
    EXPECT_EQ(standalone(), x);
    EXPECT_EQ(object_attr_getlong(receiver(), S("qoratstartup")), 1);
}

TEST_F(ConsoleWindow, ClosingTheWindowClearsAtStartupAndMayshowFollowsIt) {
    t_qorwindowcontroller *x = open();
    ASSERT_NE(x, nullptr);
    object *window = static_cast<object *>(object_method(x->patcherview, S("getwind")));
    ASSERT_NE(window, nullptr);
    object_method_typed(window, S("close"), 0, nullptr, nullptr);
    serve();
    EXPECT_EQ(standalone(), nullptr);
    EXPECT_EQ(object_attr_getlong(receiver(), S("qoratstartup")), 0);
    // Off: nothing opens at start-up.
    qorwindow_mayshow();
    EXPECT_EQ(standalone(), nullptr);
    object_attr_setlong(receiver(), S("qoratstartup"), 1);
    qorwindow_mayshow();
    t_qorwindowcontroller *y = standalone();
    ASSERT_NE(y, nullptr);
    // Opened again at once, before the closed window's patcher has gone:
    // a window shows, and stays.
    window = static_cast<object *>(object_method(y->patcherview, S("getwind")));
    object_method_typed(window, S("close"), 0, nullptr, nullptr);
    EXPECT_EQ(qorcore_qorwindowcontroller_showstandalone(), 0);
    serve();
    EXPECT_NE(standalone(), nullptr);
    EXPECT_EQ(object_attr_getlong(receiver(), S("qoratstartup")), 1);
}

// The window moved and sized by the user, closed and opened again, comes
// back where and as large as it was, however often that is done.
TEST_F(ConsoleWindow, ReopenedTheWindowKeepsItsPlaceAndSize) {
    t_qorwindowcontroller *x = open();
    ASSERT_NE(x, nullptr);
    auto window_rect = [&] {
        object *window = static_cast<object *>(object_method(standalone()->patcherview, S("getwind")));
        double r[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(window, S("rect"), 4, r);
        return std::vector<double>{r[0], r[1], r[2], r[3]};
    };
    const double placed[4] = {90, 110, 520, 410};
    object_attr_setdouble_array(static_cast<object *>(object_method(x->patcherview, S("getwind"))), S("rect"), 4,
                                placed);
    serve();
    const std::vector<double> first = window_rect();
    for (int round = 0; round < 3; ++round) {
        object_method_typed(static_cast<object *>(object_method(standalone()->patcherview, S("getwind"))), S("close"),
                            0, nullptr, nullptr);
        serve();
        ASSERT_EQ(standalone(), nullptr);
        ASSERT_NE(open(), nullptr);
        serve();
        EXPECT_EQ(window_rect(), first) << "round " << round;
    }
}

TEST_F(ConsoleWindow, LocationIsAtLeast100AndReadFromTheWindowWhileOpen) {
    double r[4] = {10, 10, 50, 50};
    atom a[4];
    for (int i = 0; i < 4; ++i) atom_setfloat(a + i, r[i]);
    preferences_setatoms("qorwindow_rect", 4, a);
    EXPECT_EQ(pref_rect(), (std::vector<double>{10, 10, 100, 100}));
    const double wide[4] = {40, 60, 500, 400};
    for (int i = 0; i < 4; ++i) atom_setfloat(a + i, wide[i]);
    preferences_setatoms("qorwindow_rect", 4, a);
    EXPECT_EQ(pref_rect(), (std::vector<double>{40, 60, 500, 400}));

    t_qorwindowcontroller *x = open();
    ASSERT_NE(x, nullptr);
    object *window = static_cast<object *>(object_method(x->patcherview, S("getwind")));
    const double moved[4] = {120, 140, 450, 350};
    object_attr_setdouble_array(window, S("rect"), 4, moved);
    serve();
    double now[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(window, S("rect"), 4, now);
    EXPECT_EQ(pref_rect(), (std::vector<double>{now[0], now[1], now[2], now[3]}));
    EXPECT_DOUBLE_EQ(now[2], 450);
}

// A place kept from a larger or a second screen opens the console where its
// title bar can be reached; a place on the display is kept as it is.
TEST_F(ConsoleWindow, AKeptPlaceOffTheDisplayOpensOnIt) {
    struct row {
        double x, y;
        bool moves;
    };
    for (const row &r : {row{3000, 2000, true}, row{-2000, 100, true}, row{40, 60, false}}) {
        atom a[4];
        const double kept[4] = {r.x, r.y, 500, 400};
        for (int i = 0; i < 4; ++i) atom_setfloat(a + i, kept[i]);
        preferences_setatoms("qorwindow_rect", 4, a);
        t_qorwindowcontroller *x = open();
        ASSERT_NE(x, nullptr);
        object *window = static_cast<object *>(object_method(x->patcherview, S("getwind")));
        double now[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(window, S("rect"), 4, now);
        if (r.moves) {
            EXPECT_TRUE(now[0] >= 0 && now[0] < 1024 - 50 && now[1] >= 0 && now[1] < 768 - 50)
                << r.x << ": " << now[0] << ", " << now[1];
        } else {
            EXPECT_EQ(now[0], r.x);
            EXPECT_EQ(now[1], r.y);
        }
        object_free(x->patcher);
        serve();
    }
}

TEST_F(ConsoleWindow, FontPreferencesIgnoreNothingAndNotifyTheViewers) {
    t_qorwindowcontroller *x = open();
    ASSERT_NE(x, nullptr);
    preferences_setsym("qorwindow_fontname", S("Courier"));
    preferences_setlong("qorwindow_fontsize", 15);
    EXPECT_EQ(x->viewer->fontname, S("Courier"));
    EXPECT_DOUBLE_EQ(x->viewer->fontsize, 15);
    // An empty name and a size not above 0 change nothing.
    preferences_setsym("qorwindow_fontname", S(""));
    preferences_setlong("qorwindow_fontsize", 0);
    preferences_setlong("qorwindow_fontsize", -3);
    EXPECT_STREQ(preferences_getsym("qorwindow_fontname")->name, "Courier");
    EXPECT_EQ(preferences_getlong("qorwindow_fontsize"), 15);
    EXPECT_EQ(x->viewer->fontname, S("Courier"));
    EXPECT_DOUBLE_EQ(x->viewer->fontsize, 15);
    preferences_setsym("qorwindow_fontname", S("Arial"));
    preferences_setlong("qorwindow_fontsize", 12);
}

TEST_F(ConsoleWindow, SelectionCommandsFollowTheSelectedRows) {
    t_qorwindowcontroller *x = open();
    ASSERT_NE(x, nullptr);
    object_method(console(), S("clear"));
    post("first row");
    post("second row");
    serve(100);
    serve(100);
    ASSERT_EQ(visible_rows(x), 2);
    for (const char *c : {"cut", "copy", "clr", "reveal"}) EXPECT_EQ(enabled(x, c), 0) << c;
    for (const char *c : {"selectall", "qorclearall", "windsave", "windsaveas", "addsearchrow", "now"})
        EXPECT_EQ(enabled(x, c), 1) << c;
    run(x, "selectall");
    for (const char *c : {"cut", "copy", "clr"}) EXPECT_EQ(enabled(x, c), 1) << c;
    // Two rows selected: nothing to reveal.
    EXPECT_EQ(enabled(x, "reveal"), 0);
    EXPECT_EQ(run(x, "copy"), 1);
    // "selectedboxes" fails: the rows are nobody's.
    long ac = 0;
    atom *av = nullptr;
    EXPECT_EQ(object_attr_getvalueof(&x->ob, S("selectedboxes"), &ac, &av), -1);
    if (av) sysmem_freeptr(av);
    run(x, "clr");
    serve();
    EXPECT_EQ(visible_rows(x), 0);
    for (const char *c : {"cut", "copy", "clr"}) EXPECT_EQ(enabled(x, c), 0) << c;
}

// "selectedboxes" answers the box of the first selected row's object, and
// fails for a row of nobody or of an object that has gone; "reveal" wants
// exactly one such row.
TEST_F(ConsoleWindow, SelectedBoxesIsTheFirstSelectedRowsBox) {
    t_qorwindowcontroller *x = open();
    ASSERT_NE(x, nullptr);
    object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    t_jbox *box = newobject_fromboxtext(p, "print here");
    ASSERT_NE(box, nullptr);
    auto selected_box = [&]() -> object * {
        long ac = 0;
        atom *av = nullptr;
        object *found = nullptr;
        if (object_attr_getvalueof(&x->ob, S("selectedboxes"), &ac, &av) == 0 && ac == 1) found = atom_getobj(av);
        if (av) sysmem_freeptr(av);
        return found;
    };
    auto rows = [&](bool box_first) {
        object_method(console(), S("clear"));
        serve();
        if (!box_first) post("from nobody");
        object_post(jbox_get_object(&box->b_ob), "from the box");
        if (box_first) post("from nobody");
        serve(100);
        serve(100);
        ASSERT_EQ(visible_rows(x), 2);
        run(x, "selectall");
    };
    rows(true);
    EXPECT_EQ(selected_box(), &box->b_ob);
    EXPECT_EQ(enabled(x, "reveal"), 0) << "two rows selected";
    rows(false);
    EXPECT_EQ(selected_box(), nullptr) << "a row of nobody has no box";
    rows(true);
    object_free(p);
    EXPECT_EQ(selected_box(), nullptr) << "its object has gone";
}

// The console is a font client window: the font panel sets the window's
// font attributes and says "fontinfochanged", and the console takes that font
// as its preference; a font from the preferences shows in the attributes the
// panel reads.
TEST_F(ConsoleWindow, TheFontPanelSetsTheConsoleFontThroughItsClientWindow) {
    t_qorwindowcontroller *x = open();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_attr_getlong(&x->ob, S("fontpanel_isclientwindow")), 1);
    EXPECT_EQ(object_attr_getobj(&x->ob, S("fonttarget")), &x->ob) << "the window is its own target";
    EXPECT_EQ(object_attr_getsym(&x->ob, S("fontname")), preferences_getsym("qorwindow_fontname"));
    EXPECT_DOUBLE_EQ(object_attr_getfloat(&x->ob, S("fontsize")), preferences_getlong("qorwindow_fontsize"));
    // What the panel does with a choice.
    object_attr_setsym(&x->ob, S("fontname"), S("Courier"));
    object_attr_setfloat(&x->ob, S("fontsize"), 16);
    object_method(&x->ob, S("fontinfochanged"));
    EXPECT_EQ(x->viewer->fontname, S("Courier"));
    EXPECT_DOUBLE_EQ(x->viewer->fontsize, 16);
    EXPECT_EQ(preferences_getsym("qorwindow_fontname"), S("Courier"));
    EXPECT_EQ(preferences_getlong("qorwindow_fontsize"), 16);
    preferences_setlong("qorwindow_fontsize", 13);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(&x->ob, S("fontsize")), 13) << "the panel shows the console's font";
    EXPECT_EQ(object_attr_getsym(&x->ob, S("fontname")), S("Courier"));
    preferences_setsym("qorwindow_fontname", S("Arial"));
    preferences_setlong("qorwindow_fontsize", 12);
}

// The console font is every console's: a sidebar's viewer follows it too.
TEST_F(ConsoleWindow, AFontChangeReachesEveryViewer) {
    t_qorwindowcontroller *x = open();
    ASSERT_NE(x, nullptr);
    atom a;
    atom_setlong(&a, 1);
    auto *side = static_cast<t_qorwindowcontroller *>(
        object_new_typed(S("nobox"), S("qorwindowcontroller"), 1, &a));
    ASSERT_NE(side, nullptr);
    ASSERT_NE(object_method(&side->ob, S("vis"), reinterpret_cast<void *>(1)), nullptr);
    preferences_setsym("qorwindow_fontname", S("Courier"));
    preferences_setlong("qorwindow_fontsize", 17);
    for (t_qorwindowcontroller *c : {x, side}) {
        EXPECT_EQ(c->viewer->fontname, S("Courier"));
        EXPECT_DOUBLE_EQ(c->viewer->fontsize, 17);
    }
    preferences_setsym("qorwindow_fontname", S("Arial"));
    preferences_setlong("qorwindow_fontsize", 12);
    EXPECT_DOUBLE_EQ(side->viewer->fontsize, 12);
    object_free(side->patcher);
}

// Return in the command line: the line is posted under the prompt, the field
// is emptied and takes the highlighted shortcut again.
TEST_F(ConsoleWindow, ReturnPostsTheLineAndPutsTheHighlightedShortcutBack) {
    t_qorwindowcontroller *x = open();
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->repler, nullptr);
    // The user has chosen the "qor" shortcut.
    for (auto *s : *x->repler->shortcuts)
        if (s->name == S("qor")) x->repler->hilited = s;
    ASSERT_NE(x->repler->hilited, nullptr);
    const std::string shortcut = "qor";
    object_method(console(), S("clear"));
    t_string *entered = string_new("qor nosuchmessage");
    object_notify(x->repler, S("repler_enter"), entered);
    object_free(entered);
    serve(100);
    serve(100);
    const std::vector<std::string> rows = shown(x);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], "qor nosuchmessage");
    EXPECT_NE(rows[1].find("nosuchmessage"), std::string::npos) << rows[1];
    const char *field =
        static_cast<const char *>(object_method(jbox_get_textfield(reinterpret_cast<t_jbox *>(x->repler)), S("getptr")));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(std::string(field).rfind(shortcut, 0), 0u) << field;
    EXPECT_EQ(x->repler->hilited->name->name, shortcut);
}

TEST_F(ConsoleWindow, TogglesFlipAndShowTheirCheckMarks) {
    t_qorwindowcontroller *x = open();
    ASSERT_NE(x, nullptr);
    struct toggle {
        const char *command;
        char t_qorwindowcontroller::*flag;
    };
    const toggle toggles[] = {
        {"now", &t_qorwindowcontroller::now},
        {"showonlyerrors", &t_qorwindowcontroller::showonlyerrors},
        {"showtimestamps", &t_qorwindowcontroller::showtimestamps},
        {"sidebarpatcherqorwindow", &t_qorwindowcontroller::currentpatcheronly},
    };
    for (const toggle &t : toggles) {
        const char before = x->*t.flag;
        EXPECT_EQ(check_mark(x, t.command), before) << t.command;
        run(x, t.command);
        EXPECT_EQ(x->*t.flag, !before) << t.command;
        EXPECT_EQ(check_mark(x, t.command), !before) << t.command;
        run(x, t.command);
        EXPECT_EQ(x->*t.flag, before) << t.command;
    }
    // The standalone console keeps its toggles as preferences.
    run(x, "showtimestamps");
    EXPECT_EQ(preferences_getchar("qorwindow_showtime"), 1);
    run(x, "showtimestamps");
    EXPECT_EQ(preferences_getchar("qorwindow_showtime"), 0);
}

TEST_F(ConsoleWindow, SavingAnswersForATextFileAndRefusesNullArguments) {
    t_qorwindowcontroller *x = open();
    ASSERT_NE(x, nullptr);
    auto call = [&](const char *m, void *a, void *b = nullptr) {
        return static_cast<long>(reinterpret_cast<intptr_t>(object_method(&x->ob, S(m), a, b)));
    };
    EXPECT_EQ(call("gettypelist", nullptr, nullptr), -1);
    EXPECT_EQ(call("getdefext", nullptr), -1);
    EXPECT_EQ(call("getdeftype", nullptr), -1);
    char ext[16] = "";
    EXPECT_EQ(call("getdefext", ext), 0);
    EXPECT_STREQ(ext, ".txt");
    t_fourcc type = 0;
    EXPECT_EQ(call("getdeftype", &type), 0);
    EXPECT_EQ(type, 0x54455854u);
    short count = 0;
    t_fourcc *types = nullptr;
    EXPECT_EQ(call("gettypelist", &count, &types), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(types[0], 0x54455854u);
    sysmem_freeptr(types);
    EXPECT_EQ(call("caninspect", nullptr), 1);
}

TEST_F(ConsoleWindow, TheViewerFillsWhatTheCommandLineLeavesAndFollowsTheWindow) {
    t_qorwindowcontroller *x = open();
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->repler, nullptr);
    auto check = [&] {
        double view[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(x->patcherview, S("rect"), 4, view);
        double h = 0;
        object_method(x->repler, S("getheight"), &h);
        ASSERT_GT(h, 0);
        EXPECT_EQ(rect_of(&x->viewer->box.b_ob), (std::vector<double>{0, 0, view[2], view[3] - h - 1}));
        EXPECT_EQ(rect_of(reinterpret_cast<object *>(x->repler)),
                  (std::vector<double>{0, view[3] - h - 1, view[2], h + 1}));
    };
    check();
    object *window = static_cast<object *>(object_method(x->patcherview, S("getwind")));
    const double bigger[4] = {50, 50, 640, 520};
    object_attr_setdouble_array(window, S("rect"), 4, bigger);
    serve();
    check();
    // Without the command line the viewer takes the whole height.
    run(x, "showrepl");
    EXPECT_EQ(x->repler, nullptr);
    EXPECT_EQ(jpatcher_getnamedbox(x->patcher, S("qorwindowrepler")), nullptr);
    double view[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(x->patcherview, S("rect"), 4, view);
    EXPECT_EQ(rect_of(&x->viewer->box.b_ob), (std::vector<double>{0, 0, view[2], view[3]}));
    EXPECT_EQ(preferences_getchar("qorwindow_showrepl"), 0);
    run(x, "showrepl");
    ASSERT_NE(x->repler, nullptr);
    EXPECT_EQ(preferences_getchar("qorwindow_showrepl"), 1);
    check();
}

TEST_F(ConsoleWindow, HidingTheCommandLineKeepsItsShortcuts) {
    t_qorwindowcontroller *x = open();
    ASSERT_NE(x, nullptr);
    auto *line = reinterpret_cast<object *>(x->repler);
    ASSERT_NE(line, nullptr);
    object_method_parse(line, S("add"), "mine", nullptr);
    auto saved = [&](object *repler) {
        t_dictionary *d = dictionary_new();
        object_method(repler, S("appendtodictionary"), d);
        std::string s;
        long ac = 0;
        atom *av = nullptr;
        dictionary_getatoms(d, S("shortcuts"), &ac, &av);
        for (long i = 0; i < ac; ++i) s += std::string(atom_getsym(av + i)->name) + " ";
        symbol *hilited = nullptr;
        if (dictionary_getsym(d, S("hilitedshortcut"), &hilited) == 0 && hilited) s += std::string("| ") + hilited->name;
        object_free(d);
        return s;
    };
    const std::string before = saved(line);
    EXPECT_NE(before.find("mine"), std::string::npos) << before;
    run(x, "showrepl");
    run(x, "showrepl");
    ASSERT_NE(x->repler, nullptr);
    EXPECT_EQ(saved(reinterpret_cast<object *>(x->repler)), before);
}

// A sidebar console: its patcher, the host's drawer telling it the host's
// root patcher, the host's tabs moving the command line's controllee, and
// "this patcher only" narrowing the rows to the current tab's patcher.
TEST_F(ConsoleWindow, ASidebarConsoleFollowsItsHostsTabs) {
    atom a;
    atom_setlong(&a, 1);
    auto *x = static_cast<t_qorwindowcontroller *>(
        object_new_typed(S("nobox"), S("qorwindowcontroller"), 1, &a));
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->patcher, nullptr);
    EXPECT_STREQ(jpatcher_get_title(x->patcher)->name, "qor console");
    EXPECT_STREQ(object_attr_getsym(x->patcher, S("toolbarid"))->name, "sidebarqorwindow");
    const long windows = jwind_getcount();
    auto *view = static_cast<object *>(object_method(&x->ob, S("vis"), reinterpret_cast<void *>(1)));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(x->patcherview, view);
    EXPECT_EQ(jwind_getcount(), windows) << "a sidebar has no window of its own";

    // The host: a patcher in a window, a box in it that posts, and a second
    // patcher standing for another tab.
    object *host = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    object *other = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    atom hp;
    atom_setobj(&hp, host);
    auto *hostview = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 1, &hp));
    ASSERT_NE(hostview, nullptr);
    t_jbox *inhost = newobject_fromboxtext(host, "print inhost");
    t_jbox *inother = newobject_fromboxtext(other, "print inother");
    ASSERT_NE(inhost, nullptr);
    ASSERT_NE(inother, nullptr);
    object_notify(view, S("indrawer"), host);
    EXPECT_EQ(x->rootpatcher, host);
    EXPECT_EQ(x->rootpatcherview, hostview);
    ASSERT_NE(x->repler, nullptr);
    EXPECT_EQ(object_attr_getobj(x->repler, S("controllee")), host);

    object_method(console(), S("clear"));
    object_post(jbox_get_object(&inhost->b_ob), "from the host");
    object_post(jbox_get_object(&inother->b_ob), "from the other");
    serve(100);
    EXPECT_EQ(shown(x), (std::vector<std::string>{"from the host", "from the other"}));
    run(x, "sidebarpatcherqorwindow");
    EXPECT_EQ(x->currentpatcheronly, 1);
    EXPECT_EQ(shown(x), (std::vector<std::string>{"from the host"}));

    // The host shows another tab: the command line and the filter follow.
    atom op[2];
    atom_setobj(op, other);
    atom_setsym(op + 1, S(""));
    auto *otherview = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 2, op));
    ASSERT_NE(otherview, nullptr);
    object_notify(hostview, S("activetabviewchanged"), otherview);
    EXPECT_EQ(x->activepatcher, other);
    EXPECT_EQ(object_attr_getobj(x->repler, S("controllee")), other);
    EXPECT_EQ(shown(x), (std::vector<std::string>{"from the other"}));
    run(x, "sidebarpatcherqorwindow");
    EXPECT_EQ(shown(x).size(), 2u);

    // The command line's line is posted under the prompt, run on the active
    // patcher, and the field is emptied.
    t_string *line = string_new("qor nosuchmessage");
    object_notify(x->repler, S("repler_enter"), line);
    object_free(line);
    serve(100);
    const std::vector<std::string> rows = shown(x);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[2], "qor nosuchmessage");
    EXPECT_STREQ(static_cast<const char *>(object_method(jbox_get_textfield(reinterpret_cast<t_jbox *>(x->repler)),
                                                         S("getptr"))), "");

    object_free(x->patcher);  // the controller goes with it
    serve();
    object_free(otherview);
    object_free(hostview);
    object_free(host);
    object_free(other);
}

// A patcher window's drawer shows the sidebar console: no window of its own,
// told the host's patcher, the command line working on the host's patcher.
TEST_F(ConsoleWindow, ASidebarConsoleOpensInAPatcherWindowsDrawer) {
    object *host = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    t_jbox *inhost = newobject_fromboxtext(host, "print inhost");
    ASSERT_NE(inhost, nullptr);
    const double place[4] = {40, 60, 700, 420};
    object_attr_setdouble_array(host, S("rect"), 4, place);
    object_method(host, S("vis"));
    serve();
    object *hostview = jpatcher_get_firstview(host);
    ASSERT_NE(hostview, nullptr);
    const long windows = jwind_getcount();

    atom a;
    atom_setlong(&a, 1);
    auto *x = static_cast<t_qorwindowcontroller *>(object_new_typed(S("nobox"), S("qorwindowcontroller"), 1, &a));
    ASSERT_NE(x, nullptr);
    auto *view = static_cast<object *>(object_method(&x->ob, S("vis"), reinterpret_cast<void *>(1)));
    ASSERT_NE(view, nullptr);
    object_method(hostview, S("opendrawerwithpatcherview"), view);
    serve();
    EXPECT_EQ(jwind_getcount(), windows);
    EXPECT_EQ(x->rootpatcher, host);
    EXPECT_EQ(x->rootpatcherview, hostview);
    EXPECT_EQ(x->activepatcher, host);
    ASSERT_NE(x->repler, nullptr);
    EXPECT_EQ(object_attr_getobj(x->repler, S("controllee")), host);

    object_method(console(), S("clear"));
    object_post(jbox_get_object(&inhost->b_ob), "from the host");
    error("an error for the sidebar");
    post("a plain row");
    serve(100);
    serve(100);
    EXPECT_EQ(shown(x).size(), 3u);

    // On the screen: the drawer at the window's right shows the rows, the
    // error on its red mark, and the canvas at the left none (the picture is
    // kept for people to look at). The window paints as the loop turns.
    object *window = static_cast<object *>(object_method(hostview, S("getwind")));
    ASSERT_NE(window, nullptr);
    double at[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(window, S("rect"), 4, at);
    // The canvas takes the window's left part, the drawer its right.
    const int x0 = static_cast<int>(at[0]), y0 = static_cast<int>(at[1]), w = static_cast<int>(at[2]);
    const int y1 = y0 + static_cast<int>(at[3]);
    const auto red = [](int r, int g, int b) { return r > 180 && g < 70 && b < 70; };
    qor::test::screen_image screen;
    int marked = 0;
    for (int i = 0; i < 40 && marked < 2000; ++i) {
        serve(50);
        screen = qor::test::capture_screen(qor::test::editor_display().name());
        marked = screen.count(x0 + w * 6 / 10, y0, x0 + w, y1, red);
    }
    EXPECT_TRUE(screen.write_ppm(qor::test::artefact_folder("console_window") + "/sidebar_console.ppm"));
    EXPECT_GE(marked, 2000) << "the error row across the drawer";
    EXPECT_EQ(screen.count(x0, y0, x0 + w * 4 / 10, y1, red), 0) << "nothing red on the canvas";

    object_free(x->patcher);  // the controller goes with it
    serve();
    object_free(host);
    serve();
}

// Double-clicking a print box shows the console in its window's drawer: made
// once for the window, told of the host, and gone with the window.
TEST_F(ConsoleWindow, ShowingAnObjectsOutputOpensTheWindowsSidebarConsole) {
    shown_output o;
    t_qorwindowcontroller *x = show_output(o);
    ASSERT_NE(x, nullptr);
    object *host = o.host;
    t_jbox *box = o.box;
    const long windows = o.windows;
    EXPECT_EQ(static_cast<object *>(object_method(o.hostview, S("keepopenqorsidebar"))), o.side) << "made once";
    EXPECT_EQ(object_classname(&x->ob), S("qorwindowcontroller"));
    EXPECT_EQ(x->sidebar, 1);
    EXPECT_EQ(x->rootpatcher, host);
    EXPECT_EQ(x->activepatcher, host);
    EXPECT_EQ(jwind_getcount(), windows);
    // The sidebar shows that object's rows alone: one search row, Object is it.
    ASSERT_NE(x->searchrows, nullptr);
    ASSERT_EQ(linklist_getsize(x->searchrows), 1);
    auto *row = static_cast<qor::editor::console::t_searchrow *>(linklist_getindex(x->searchrows, 0));
    EXPECT_EQ(row->criterion, qor::editor::console::kCriterionObject);
    EXPECT_EQ(atom_getobj(&row->value), jbox_get_object(&box->b_ob));
    object_free(host);
    serve();
    EXPECT_EQ(jwind_getcount(), windows - 1);
}

// Return in a command line whose line closes the console's window (a
// sidebar's host with "<p> wclose", every window with "qor closeall"): the
// window goes and with it the console's patcher, its command line and its
// controller, while the line is still being handled.
long press_return(t_repler *repler, object *view, const char *line) {
    object *box = &repler->box.b_ob;
    textfield_settext(jbox_get_textfield(&repler->box), line);
    long code = 0, modifiers = 0, character = 13;
    using keyfn = long (*)(object *, object *, long *, long *, long *);
    auto keyfilter = reinterpret_cast<keyfn>(zgetfn(box, S("keyfilter")));
    return keyfilter ? keyfilter(box, view, &code, &modifiers, &character) : -1;
}

TEST_F(ConsoleWindow, ALineThatClosesTheSidebarsWindowLeavesNothingBehind) {
    shown_output o;
    t_qorwindowcontroller *x = show_output(o);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->repler, nullptr);
    EXPECT_EQ(press_return(x->repler, o.side, "<p> wclose"), 0);
    serve();
    EXPECT_EQ(jwind_getcount(), o.windows - 1);
}

TEST_F(ConsoleWindow, ALineThatClosesTheConsolesOwnWindowLeavesNothingBehind) {
    t_qorwindowcontroller *x = open();
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->repler, nullptr);
    EXPECT_EQ(press_return(x->repler, x->patcherview, "qor closeall"), 0);
    serve();
    EXPECT_EQ(standalone(), nullptr);
}

// Double-clicking a print box asks for the console in the sidebar of its
// window: a window without a drawer has none, and nothing opens; an object
// in no patcher, or null, changes nothing either.
TEST_F(ConsoleWindow, ShowingAnObjectsOutputWithoutASidebarOpensNothing) {
    object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    atom a;
    atom_setobj(&a, p);
    auto *view = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 1, &a));
    ASSERT_NE(view, nullptr);
    t_jbox *box = newobject_fromboxtext(p, "print here");
    ASSERT_NE(box, nullptr);
    const long windows = jwind_getcount();
    t_qorwindowcontroller *before = standalone();
    qorcore_qorwindow_showoutput(jbox_get_object(&box->b_ob));
    qorcore_qorwindow_showoutput(console());
    qorcore_qorwindow_showoutput(nullptr);
    serve();
    EXPECT_EQ(jwind_getcount(), windows);
    EXPECT_EQ(standalone(), before);
    object_free(view);
    object_free(p);
}

}  // namespace
