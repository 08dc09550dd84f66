// The inspector's windows in the editor on an Xvfb of the test's own: the
// controller following a patcher window's selection (in the Inspector window
// and in the sidebar) with its commands and their enable rules, the drawer
// controller's tabs and width, single-object windows on the preferences and
// other objects, and the colour set editor's files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "desktop/windows/window_holder.h"
#include "displaced_class.h"
#include "editor/inspector/controller.h"
#include "editor/inspector/inspector.h"
#include "message_recorder.h"
#include "probe_objects.h"
#include "quiet_core_table.h"
#include "qor/qor.h"
#include "qor/qor_colors.h"
#include "qor/qor_dialogs.h"
#include "qor/qor_menus.h"
#include "qor/qor_preferences.h"
#include "bound_services.h"
#include "test_support.h"
#include "editor_display.h"
// The X headers last: their macros would rename the library's words.
#include "program_menus.h"
#include "screen_image.h"

namespace {

using qor::editor::inspector::t_inspectorcontroller;
using qor::editor::inspector::t_jinspector;

symbol *S(const char *s) { return gensym(s); }
template <typename F>
method as_method(F f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}
object *receiver() { return static_cast<object *>(S("qor")->binding); }

void serve(double ms = 40) {
    qor::test::serve_posts();
    qorapplication_pumps_run(ms);
}

using qor::test::bound;

object *open_inspector(object *view, long select, long sidebar) {
    return bound<object *(*)(object *, long, long)>("inspectorcontroller_open")(view, select, sidebar);
}
t_inspectorcontroller *window_controller() { return bound<t_inspectorcontroller *(*)()>("inspectorcontroller_window")(); }
t_inspectorcontroller *sidebar_of(object *view) {
    object *holder = nullptr;
    object_method(view, S("getholder"), &holder);
    return bound<t_inspectorcontroller *(*)(object *)>("inspectorcontroller_forholder")(holder);
}

// A patcher of "print" boxes (and one "message" box) shown in a window of its own.
struct shown_patcher {
    object *patcher = nullptr;
    object *view = nullptr;
    std::vector<object *> boxes;

    explicit shown_patcher(int prints = 3, const char *name = "shown.qorpat") {
        std::string boxes_json;
        for (int i = 0; i < prints; ++i) {
            if (!boxes_json.empty()) boxes_json += ",";
            boxes_json += R"({"box": {"id": "obj-)" + std::to_string(i + 1) +
                          R"(", "qorclass": "newobj", "text": "print p)" + std::to_string(i) +
                          R"(", "patching_rect": [20, )" + std::to_string(20 + 40 * i) + R"(, 80, 22]}})";
        }
        boxes_json += R"(, {"box": {"id": "obj-m", "qorclass": "newobj", "text": "print other",
                            "patching_rect": [200, 20, 60, 22]}})";
        t_dictionary *d = dictionary_fromjson(
            (R"({"patcher": {"rect": [40, 40, 480, 320], "boxes": [)" + boxes_json + R"(], "lines": []}})").c_str());
        patcher = jpatcher_load_fromdictionary(name, 0, d, 0, nullptr);
        object_free(d);
        if (!patcher) return;
        object_attr_setlong(patcher, S("locked"), 0);
        object_method(patcher, S("vis"));
        view = jpatcher_get_firstview(patcher);
        for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
            boxes.push_back(b);
        serve();
    }
    ~shown_patcher() {
        if (patcher) object_free(patcher);
        serve();
    }
    void select(std::vector<int> which) {
        std::vector<atom> a(which.size());
        for (size_t i = 0; i < which.size(); ++i) atom_setobj(&a[i], boxes[static_cast<size_t>(which[i])]);
        object_attr_setvalueof(view, S("selectedboxes"), static_cast<long>(a.size()), a.data());
    }
    object *window() const { return view ? static_cast<object *>(object_method(view, S("getwind"))) : nullptr; }
};

t_jinspector *inspector_of(t_inspectorcontroller *x) { return reinterpret_cast<t_jinspector *>(x->inspector); }

// Shows the All view through the tab, as a click on it does.
void show_all(t_inspectorcontroller *x) {
    if (x->tab) object_attr_setlong(jbox_get_object(x->tab) ? jbox_get_object(x->tab) : x->tab, S("activetab"), 3);
}

// The editor of an attribute's row, or null.
qor::editor::inspector::t_attreditor *editor_of(t_jinspector *i, symbol *name) {
    if (!i || !i->editors) return nullptr;
    auto it = i->editors->find(name);
    return it == i->editors->end() ? nullptr : it->second;
}

bool inspects(t_inspectorcontroller *x, std::vector<object *> objects) {
    if (!x->inspected || objectlist_count(x->inspected) != static_cast<long>(objects.size())) return false;
    std::vector<atom> a(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) atom_setobj(&a[i], objects[i]);
    return objectlist_matchatomlist(x->inspected, static_cast<long>(a.size()), a.data()) != 0;
}

long enabled(object *o, const char *command) {
    long answered = 0;
    const long r = static_cast<long>(
        reinterpret_cast<intptr_t>(object_method(o, S("updatecommand"), S(command), &answered)));
    EXPECT_EQ(answered, 1) << command;
    return r;
}

long run(object *o, const char *command) {
    atom rv;
    atom_setlong(&rv, 0);
    object_method_typed(o, S(command), 0, nullptr, &rv);
    return static_cast<long>(atom_getlong(&rv));
}

class InspectorWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (qor::test::editor_display().name().empty()) GTEST_SKIP() << "no Xvfb";
        ASSERT_NE(S("inspectorcontroller_open")->binding, nullptr);
    }
    // The Inspector window closes after each test (it would outlive the toolkit).
    void TearDown() override {
        if (t_inspectorcontroller *x = window_controller(); x && x->patcher) object_free(x->patcher);
        // Long enough for the windows' fades to end.
        for (int i = 0; i < 3; ++i) serve(40);
    }
};

// --- The controller ------------------------------------------------------------------------------------

TEST_F(InspectorWindows, TheWindowFollowsTheSelectionAndRebuildsOnlyForANewSet) {
    shown_patcher p;
    ASSERT_NE(p.view, nullptr);
    p.select({0});
    {
        long ac = 0;
        atom *av = nullptr;
        object_attr_getvalueof(p.view, S("selectedboxes"), &ac, &av);
        ASSERT_EQ(ac, 1) << "boxes " << p.boxes.size();
        if (av) sysmem_freeptr(av);
    }
    ASSERT_NE(open_inspector(p.view, 0, 0), nullptr);
    t_inspectorcontroller *x = window_controller();
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(inspects(x, {p.boxes[0]}));
    ASSERT_NE(x->inspector, nullptr);

    // The same box again: the inspector stays (it would be freed and told so).
    std::vector<std::string> notes;
    auto *heard = static_cast<qor::test::note_listener *>(object_alloc(qor::test::note_listener_class()));
    heard->notes = &notes;
    object_attach_byptr(heard, x->inspector);
    p.select({0});
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "free"), 0);

    // Choosing the Recent view, then another print box: the view comes back.
    ASSERT_NE(x->tab, nullptr);
    object_attr_setlong(jbox_get_object(x->tab) ? jbox_get_object(x->tab) : x->tab, S("activetab"), 2);
    EXPECT_EQ(inspector_of(x)->viewindex, 2);
    p.select({1, 2});
    serve();
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "free"), 1);
    object_free(heard);
    EXPECT_TRUE(inspects(x, {p.boxes[1], p.boxes[2]}));
    EXPECT_EQ(inspector_of(x)->viewindex, 2);

    // Nothing selected: the window shows the patcher's attributes.
    p.select({});
    EXPECT_EQ(x->inspectedpatcher, p.patcher);
    EXPECT_TRUE(inspects(x, {p.patcher}));
    EXPECT_NE(x->inspector, nullptr);
    // The window's content stays within its limits.
    auto *holder = reinterpret_cast<qor::desktop::window_holder *>(
        x->view ? object_method(x->view, S("getwind")) : nullptr);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(std::vector<int32_t>(holder->content_limits, holder->content_limits + 4),
              (std::vector<int32_t>{310, 280, 3000, 3000}));
}

// A click on the view tab's All segment reaches the inspector through the
// tab's click callback, which the controller installs: the category menu
// opens (closed here by a queued request as soon as the menu's loop runs)
// and the inspector notes when it closed.
bool g_tab_returned = false;
void *g_menu_closer = nullptr;
void close_menus(object *) {
    if (g_tab_returned) return;
    jpopupmenu_closeall();
    qelem_set(g_menu_closer);
}

TEST_F(InspectorWindows, TheTabsAllSegmentOpensTheCategoryMenuThroughTheTabsCallback) {
    shown_patcher p;
    ASSERT_NE(p.view, nullptr);
    p.select({0});
    ASSERT_NE(open_inspector(p.view, 0, 0), nullptr);
    t_inspectorcontroller *x = window_controller();
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->tab, nullptr);
    t_jinspector *i = inspector_of(x);
    ASSERT_NE(i, nullptr);
    object *tab = jbox_get_object(x->tab) ? jbox_get_object(x->tab) : x->tab;
    t_rect r{};
    ASSERT_EQ(jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(x->tab), x->view, &r), 0);
    const double segment = (r.width - 8) / 4;  // Basic, Layout, Recent, All
    i->tabclick = 0;
    g_tab_returned = false;
    g_menu_closer = qelem_new(nullptr, reinterpret_cast<method>(close_menus));
    qelem_set(g_menu_closer);
    using mouse = long (*)(object *, object *, t_pt, long);
    const t_atom_long before = static_cast<t_atom_long>(systime_ms());
    reinterpret_cast<mouse>(zgetfn(tab, S("mousedown")))(tab, x->view, t_pt{4 + segment * 3.5, r.height / 2}, 0);
    g_tab_returned = true;
    serve();
    qelem_free(g_menu_closer);
    EXPECT_EQ(object_attr_getlong(tab, S("activetab")), 3);
    EXPECT_EQ(i->viewindex, 3);
    EXPECT_GE(i->tabclick, before) << "the menu was opened and closed";
    // A click on another segment opens no menu.
    i->tabclick = 0;
    reinterpret_cast<mouse>(zgetfn(tab, S("mousedown")))(tab, x->view, t_pt{4 + segment * 0.5, r.height / 2}, 0);
    EXPECT_EQ(i->viewindex, 0);
    EXPECT_EQ(i->tabclick, 0);
}

// The data view's first visible pixel, or -1 without a scroll bar.
double scrolled(t_jinspector *i) {
    double mn = 0, mx = 0, start = 0, size = 0;
    return i && i->dv && jdataview_getvertscrollvalues(i->dv, &mn, &mx, &start, &size) == 0 ? start : -1;
}

TEST_F(InspectorWindows, ReselectingOneBoxRestoresItsViewSearchTextAndScroll) {
    struct row {
        const char *what;
        const char *search;  // typed while box 0 was shown, or null
        bool scroll;         // box 0's rows scrolled down
    };
    for (const row &r : {row{"the view and scroll", nullptr, true}, row{"the view and search text", "font", false},
                         row{"all three", "o", true}}) {
        SCOPED_TRACE(r.what);
        shown_patcher p;
        p.select({0});
        open_inspector(p.view, 0, 0);
        t_inspectorcontroller *x = window_controller();
        ASSERT_NE(inspector_of(x), nullptr);
        show_all(x);
        ASSERT_EQ(inspector_of(x)->viewindex, 3);
        if (r.search) object_method(&x->ob, S("performsearch"), S(r.search));
        double at = 0;
        if (r.scroll) {
            serve();
            double mn = 0, mx = 0, start = 0, size = 0;
            ASSERT_EQ(jdataview_getvertscrollvalues(inspector_of(x)->dv, &mn, &mx, &start, &size), 0);
            ASSERT_GT(mx - size, 40) << "rows enough to scroll";
            jdataview_setvertscrollvalues(inspector_of(x)->dv, 40, size);
            at = scrolled(inspector_of(x));
            ASSERT_GT(at, 0);
        }
        // Another box, on another view and with no search: then box 0 again.
        p.select({1});
        ASSERT_NE(inspector_of(x), nullptr);
        object_attr_setlong(jbox_get_object(x->tab) ? jbox_get_object(x->tab) : x->tab, S("activetab"), 2);
        ASSERT_EQ(inspector_of(x)->viewindex, 2);
        EXPECT_NE(inspector_of(x)->filtertext, S(r.search ? r.search : "font"));
        p.select({0});
        serve();
        t_jinspector *i = inspector_of(x);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->viewindex, 3);
        EXPECT_EQ(object_attr_getlong(jbox_get_object(x->tab) ? jbox_get_object(x->tab) : x->tab, S("activetab")), 3);
        if (r.search) EXPECT_EQ(i->filtertext, S(r.search));
        if (r.scroll) EXPECT_DOUBLE_EQ(scrolled(i), at);
        TearDown();
    }
}

TEST_F(InspectorWindows, ASelectionChangeInsideATransactionAppliesOnceAtItsEnd) {
    shown_patcher p;
    p.select({0});
    open_inspector(p.view, 0, 0);
    t_inspectorcontroller *x = window_controller();
    ASSERT_TRUE(inspects(x, {p.boxes[0]}));
    object_notify(p.view, S("begintransaction"), p.patcher);
    p.select({1});
    p.select({1, 2});
    EXPECT_TRUE(inspects(x, {p.boxes[0]}));
    object_notify(p.view, S("endtransaction"), p.patcher);
    EXPECT_TRUE(inspects(x, {p.boxes[1], p.boxes[2]}));
    // A drag holds changes back the same way.
    object_notify(p.view, S("startdrag"), nullptr);
    p.select({2});
    EXPECT_TRUE(inspects(x, {p.boxes[1], p.boxes[2]}));
    object_notify(p.view, S("enddrag"), nullptr);
    EXPECT_TRUE(inspects(x, {p.boxes[2]}));
}

TEST_F(InspectorWindows, TheWindowFollowsTheActiveWindowUnlessItsInspectorIsModal) {
    shown_patcher first(2, "first.qorpat"), second(2, "second.qorpat");
    first.select({0});
    second.select({1});
    open_inspector(first.view, 0, 0);
    t_inspectorcontroller *x = window_controller();
    ASSERT_EQ(x->inspectedview, first.view);
    object_attr_setobj(receiver(), S("activewindow"), second.window());
    EXPECT_EQ(x->inspectedview, second.view);
    EXPECT_TRUE(inspects(x, {second.boxes[1]}));
    // Modal: the selection stays when the first window comes back.
    inspector_of(x)->modal = 1;
    object_attr_setobj(receiver(), S("activewindow"), first.window());
    EXPECT_EQ(x->inspectedview, second.view);
    EXPECT_TRUE(inspects(x, {second.boxes[1]}));
    inspector_of(x)->modal = 0;
}

TEST_F(InspectorWindows, ASidebarShowsThePatcherOnlyWhileAskedTo) {
    shown_patcher p;
    ASSERT_NE(open_inspector(p.view, 0, 1), nullptr);
    object *holder = nullptr;
    object_method(p.view, S("getholder"), &holder);
    t_inspectorcontroller *x = sidebar_of(p.view);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->sidebar, 1);
    EXPECT_EQ(x->holder, holder);
    ASSERT_EQ(x->showpatcher, 0) << "the preference starts off";
    EXPECT_EQ(x->inspector, nullptr);
    EXPECT_EQ(enabled(&x->ob, "sidebarpatcherinspector"), 1);
    run(&x->ob, "sidebarpatcherinspector");
    EXPECT_EQ(x->showpatcher, 1);
    EXPECT_EQ(x->inspectedpatcher, p.patcher);
    p.select({1});
    EXPECT_TRUE(inspects(x, {p.boxes[1]}));
    EXPECT_EQ(enabled(&x->ob, "closesidebar"), 1);
    EXPECT_EQ(enabled(&window_controller()->ob, "closesidebar"), 0);
}

TEST_F(InspectorWindows, AddedAttributesAreNumberedAndOnlyInstanceAttributesAreRemoved) {
    shown_patcher p;
    p.select({3});  // the message box
    open_inspector(p.view, 0, 0);
    t_inspectorcontroller *x = window_controller();
    t_jinspector *i = inspector_of(x);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(enabled(&x->ob, "addattr"), 1);
    run(&x->ob, "addattr");
    run(&x->ob, "addattr");
    object *box = p.boxes[3];
    EXPECT_NE(object_attr_get(box, S("untitled_attr_1")), nullptr);
    EXPECT_NE(object_attr_get(box, S("untitled_attr_2")), nullptr);
    ASSERT_NE(editor_of(i, S("untitled_attr_2")), nullptr);

    // An instance attribute's row may be removed; a class attribute's not.
    jdataview_selectcellinview(i->dv, x->view, S("value"), editor_of(i, S("untitled_attr_2")));
    EXPECT_EQ(enabled(&x->ob, "removeattr"), 1);
    run(&x->ob, "removeattr");
    EXPECT_EQ(object_attr_get(box, S("untitled_attr_2")), nullptr);
    EXPECT_EQ(editor_of(i, S("untitled_attr_2")), nullptr);
    show_all(x);
    auto *patching = editor_of(i, S("patching_rect"));
    ASSERT_NE(patching, nullptr);
    jdataview_selectcellinview(i->dv, x->view, S("value"), patching);
    EXPECT_EQ(enabled(&x->ob, "removeattr"), 0);
    run(&x->ob, "removeattr");
    EXPECT_NE(object_attr_get(box, S("patching_rect")), nullptr);
}

// Every command's rule with no row selected, and with a plain row selected.
TEST_F(InspectorWindows, EachCommandIsEnabledAsItsRuleSays) {
    shown_patcher p;
    p.select({0});
    open_inspector(p.view, 0, 0);
    t_inspectorcontroller *x = window_controller();
    t_jinspector *i = inspector_of(x);
    ASSERT_NE(i, nullptr);
    struct rule {
        const char *command;
        long without, with;
    };
    const rule rules[] = {
        {"addattr", 1, 1},          {"removeattr", 0, 0},         {"attr_reveal", 1, 1},
        {"freeze", 0, 1},           {"unfreeze", 0, 0},           {"showattrs", 1, 1},
        {"showheader", 1, 1},       {"showattrdetails", 1, 1},    {"cut", 0, 0},
        {"copy", 0, 1},             {"attr_ref", 0, 1},           {"makeselectedattr", 0, 1},
        {"sidebarpatcherinspector", 1, 1}, {"copyattribute", 0, 1}, {"revert", 0, 0},
        {"setfrozen", 0, 0},        {"closesidebar", 0, 0},       {"setinspectordefaults", 1, 1},
        {"setinspectordefaultcolors", 1, 1}, {"sidebarsearchbarenabler", 1, 1},
    };
    for (const rule &r : rules) EXPECT_EQ(enabled(&x->ob, r.command), r.without) << r.command << " without a row";
    show_all(x);
    auto *row = editor_of(i, S("patching_rect"));
    ASSERT_NE(row, nullptr);
    jdataview_selectcellinview(i->dv, x->view, S("value"), row);
    for (const rule &r : rules) EXPECT_EQ(enabled(&x->ob, r.command), r.with) << r.command << " with a row";
    // A box for the selected attribute is made beside the inspected box,
    // which stays selected.
    const auto count_boxes = [&] {
        long n = 0;
        for (object *b = jpatcher_get_firstobject(p.patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
            ++n;
        return n;
    };
    const long boxes = count_boxes();
    run(&x->ob, "makeselectedattr");
    EXPECT_EQ(count_boxes(), boxes + 1);
    // The view places the new box on whole pixels, x and y moved in place.
    double qx = 10.3, qy = 20.6;
    object_method(p.view, S("quantizetozoom"), &qx, &qy);
    EXPECT_EQ(qx, 10);
    EXPECT_EQ(qy, 21);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(p.view, S("selectedboxes"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getobj(av), p.boxes[0]);
    sysmem_freeptr(av);
    // Frozen: unfreeze and the check mark follow, on the commands of the
    // shipped interface (read at start-up), sent to the window's owner.
    for (const char *c : {"freeze", "unfreeze"}) {
        t_jcommand *command = jcommand_lookup(S(c));
        ASSERT_NE(command, nullptr) << c;
        EXPECT_EQ(command->target, S("owner")) << c << " reaches the inspector's controller";
    }
    const auto freeze_mark = [&] {
        t_atom_long state = -1;
        EXPECT_EQ(enabled(&x->ob, "freeze"), 1);
        jmenu_command_getstate(S("freeze"), &state);
        return state;
    };
    EXPECT_EQ(freeze_mark(), 0);
    run(&x->ob, "freeze");
    EXPECT_NE(object_attr_frozen(p.boxes[0], S("patching_rect")), 0);
    EXPECT_EQ(freeze_mark(), 1) << "the menu item is checked while the attribute is frozen";
    EXPECT_EQ(enabled(&x->ob, "unfreeze"), 1);
    run(&x->ob, "unfreeze");
    EXPECT_EQ(object_attr_frozen(p.boxes[0], S("patching_rect")), 0);
    EXPECT_EQ(freeze_mark(), 0);
    EXPECT_EQ(enabled(&x->ob, "unfreeze"), 0);
    // Freeze toggles: a second freeze unfreezes.
    run(&x->ob, "freeze");
    run(&x->ob, "freeze");
    EXPECT_EQ(object_attr_frozen(p.boxes[0], S("patching_rect")), 0);
    // The patcher inspected: no attribute box to make.
    p.select({});
    ASSERT_NE(inspector_of(x), nullptr);
    EXPECT_EQ(enabled(&x->ob, "makeselectedattr"), 0);
}

TEST_F(InspectorWindows, AnInspectorThatCannotBeMadeIsSaid) {
    shown_patcher p;
    open_inspector(p.view, 0, 0);
    t_inspectorcontroller *x = window_controller();
    // A class under the name that refuses every box.
    qorclass *was = class_findbyname(S("box"), S("inspector"), nullptr);
    qor::test::displace_class("box", "inspector");
    qorclass *refusing = class_new("inspector", as_method(+[](symbol *, long, atom *) -> void * { return nullptr; }),
                                   nullptr, sizeof(t_jbox), nullptr, ARG_ATOMS, 0);
    refusing->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(refusing, 0);
    class_register(S("box"), refusing);
    const std::string posted = qor::test::posts_of([&] { p.select({1}); });
    EXPECT_NE(posted.find("could not make inspector"), std::string::npos) << posted;
    EXPECT_EQ(x->inspector, nullptr);
    qor::test::displace_class("box", "inspector");
    class_free(refusing);
    if (t_hashtab *space = class_namespace_fromsym(S("box"))) hashtab_store(space, S("inspector"), reinterpret_cast<object *>(was));
    p.select({2});
    EXPECT_NE(x->inspector, nullptr);
}

// The inspector box deleted under its controller (its patcher removes it):
// the controller forgets it, answers its commands without it and makes a
// new one for the next selection.
TEST_F(InspectorWindows, AnInspectorDeletedUnderItsControllerIsForgotten) {
    shown_patcher p;
    p.select({0});
    open_inspector(p.view, 0, 0);
    t_inspectorcontroller *x = window_controller();
    ASSERT_NE(x->inspector, nullptr);
    ASSERT_NE(x->patcher, nullptr);
    object_method(x->patcher, S("deleteobj"), x->inspector);
    serve();
    EXPECT_EQ(x->inspector, nullptr);
    for (const char *command : {"addattr", "removeattr", "freeze", "copy", "revert", "attr_reveal"})
        EXPECT_EQ(enabled(&x->ob, command), 0) << command;
    p.select({1});
    EXPECT_NE(x->inspector, nullptr);
    EXPECT_TRUE(inspects(x, {p.boxes[1]}));
}

// A patcher window with the sidebar inspector on a selected box, and the
// Inspector window following a second window's selection once that window
// is active, through the application's "inspector" command.
void paint_for(int ms) {
    for (int i = 0; i < ms / 20; ++i) serve(20);
}

TEST_F(InspectorWindows, TheSidebarAndTheWindowOnScreen) {
    shown_patcher first(3, "first.qorpat");
    first.select({1});
    object *dc = object_attr_getobj(first.view, S("drawercontroller"));
    bound<void (*)(object *, symbol *)>("drawercontroller_clicked")(dc, S("Inspector"));
    paint_for(400);
    t_inspectorcontroller *side = sidebar_of(first.view);
    ASSERT_NE(side, nullptr);
    ASSERT_NE(side->view, nullptr);
    EXPECT_EQ(object_attr_getobj(dc, S("activeview")), side->view);
    long width = 0;
    object_method(first.view, S("getdrawerwidth"), &width);
    EXPECT_EQ(width, 400) << "the drawer takes the shared width";
    EXPECT_TRUE(inspects(side, {first.boxes[1]}));

    shown_patcher second(2, "second.qorpat");
    second.select({0, 1});
    object_attr_setobj(receiver(), S("activewindow"), second.window());
    object_method_typed(receiver(), S("inspector"), 0, nullptr, nullptr);
    paint_for(400);
    t_inspectorcontroller *x = window_controller();
    EXPECT_EQ(x->inspectedview, second.view);
    EXPECT_TRUE(inspects(x, {second.boxes[0], second.boxes[1]}));
    // The sidebar stays with its own window's selection.
    EXPECT_TRUE(inspects(side, {first.boxes[1]}));
}

// --- On screen, with the pointer -----------------------------------------------------------------------

bool has_xdotool() { return !qor::test::command_output("command -v xdotool").empty(); }

// Where a window of the program is on the screen, its menu bar included.
qor::test::screen_box on_screen(object *holder) {
    qor::test::screen_box b;
    const auto id = static_cast<::Window>(reinterpret_cast<uintptr_t>(
        holder ? object_method(holder, S("getsyswind")) : nullptr));
    Display *d = id ? XOpenDisplay(qor::test::editor_display().name().c_str()) : nullptr;
    if (!d) return b;
    XWindowAttributes a{};
    ::Window child = 0;
    if (XGetWindowAttributes(d, id, &a)) {
        XTranslateCoordinates(d, id, DefaultRootWindow(d), 0, 0, &b.x, &b.y, &child);
        b.w = a.width;
        b.h = a.height;
    }
    XCloseDisplay(d);
    return b;
}

void shell(const std::string &command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) ADD_FAILURE() << command;
}

// The pointer itself clicks a point of the screen.
void pointer_click(int x, int y) {
    shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

// Serves the loop until done() holds, at most about ms.
bool serve_until(const std::function<bool()> &done, int ms = 3000) {
    for (int i = 0; i < ms / 20; ++i) {
        if (done()) return true;
        serve(20);
    }
    return done();
}

// The Inspector window shown in front, the program's active window (as the
// window manager's click on it makes it).
object *inspector_window_in_front(t_inspectorcontroller *x) {
    object *w = x->view ? static_cast<object *>(object_method(x->view, S("getwind"))) : nullptr;
    if (!w) return nullptr;
    object_method(w, S("vis"));
    // Wholly on the screen, wherever an earlier window left it.
    double rect[4] = {200, 120, 500, 400};
    object_attr_setdouble_array(w, S("rect"), 4, rect);
    object_attr_setobj(receiver(), S("activewindow"), w);
    paint_for(300);
    return w;
}

// The Inspector window on the first box of a shown patcher, driven with the
// pointer; skipped without xdotool.
class InspectorOnScreen : public InspectorWindows {
protected:
    void SetUp() override {
        InspectorWindows::SetUp();
        if (IsSkipped()) return;
        if (!has_xdotool()) GTEST_SKIP() << "no xdotool";
        p = std::make_unique<shown_patcher>();
        ASSERT_NE(p->view, nullptr);
        p->select({0});
        open_inspector(p->view, 0, 0);
        x = window_controller();
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override {
        p.reset();
        InspectorWindows::TearDown();
    }
    std::unique_ptr<shown_patcher> p;
    t_inspectorcontroller *x = nullptr;
};

std::vector<std::string> toolbar_names(const char *group, long edge) {
    std::vector<std::string> out;
    t_jtoolbar *t = jtoolbar_foredge(S(group), edge);
    for (long i = 0, n = t ? jtoolbar_getitemcount(t) : 0; i < n; ++i) {
        symbol *name = nullptr;
        jtoolbaritem_getname(jtoolbar_getitem(t, i), &name);
        out.push_back(name ? name->name : "");
    }
    return out;
}

TEST_F(InspectorWindows, TheInspectorsToolbarsAreTheShippedOnesWithTheirCommandsAndPictures) {
    EXPECT_EQ(toolbar_names("inspectorwindow_standalone", JTOOLBAR_EDGE_BOTTOM),
              (std::vector<std::string>{"addattr", "removeattr", "-", "freeze", "revert", "setdefault", "--",
                                        "attr_reveal"}));
    EXPECT_EQ(toolbar_names("inspector", JTOOLBAR_EDGE_BOTTOM),
              (std::vector<std::string>{"addattr", "removeattr", "-", "freeze", "revert", "setdefault", "--",
                                        "attr_reveal", "sidebarpatcherinspector"}));
    // Each button is a command the controller answers, sent to the owner.
    for (const char *c : {"addattr", "removeattr", "freeze", "revert", "setdefault", "attr_reveal",
                          "sidebarpatcherinspector"}) {
        t_jcommand *command = jcommand_lookup(S(c));
        ASSERT_NE(command, nullptr) << c;
        EXPECT_EQ(command->target, S("owner")) << c;
        EXPECT_NE(command->icon, nullptr) << c << " has a picture";
    }
}

TEST_F(InspectorOnScreen, TheWindowShowsItsToolbarWhoseButtonsRunTheirCommands) {
    object *w = inspector_window_in_front(x);
    ASSERT_NE(w, nullptr);
    const qor::test::screen_box at = on_screen(w);
    ASSERT_GT(at.w, 300);
    // The toolbar along the window's bottom edge shows the buttons' pictures:
    // dark strokes on the first button's place (the window is kept as a
    // picture for people to look at).
    constexpr int bar = 34;
    qor::test::screen_image screen;
    const auto dark = [](int r, int g, int b) { return r + g + b < 200; };
    int strokes = 0;
    serve_until([&] {
        screen = qor::test::capture_screen(qor::test::editor_display().name());
        strokes = screen.count(at.x, at.y + at.h - bar, at.x + bar, at.y + at.h, dark);
        return strokes > 10;
    });
    EXPECT_TRUE(screen.write_ppm(qor::test::artefact_folder("inspector_windows") + "/inspector_window_toolbar.ppm"));
    EXPECT_GT(strokes, 10) << "no picture on the first button";
    // A click on the first button (Add Attribute) adds an attribute to the
    // inspected box and a row for it.
    pointer_click(at.x + bar / 2, at.y + at.h - bar / 2);
    EXPECT_TRUE(serve_until([&] { return object_attr_get(p->boxes[0], S("untitled_attr_1")) != nullptr; }));
    EXPECT_NE(editor_of(inspector_of(x), S("untitled_attr_1")), nullptr);
}

// The boxes of a patcher, in its order.
std::vector<object *> boxes_of(object *patcher) {
    std::vector<object *> out;
    for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        out.push_back(b);
    return out;
}

// The text a box of the patcher saves ("text"), empty when none.
std::string saved_text(object *patcher, object *box) {
    atom a;
    atom_setobj(&a, box);
    t_dictionary *d = nullptr;
    jpatchercontroller_copytodictionary(jpatcher_get_controller(patcher), 1, &a, &d);
    std::string text;
    object *boxes = nullptr;
    long ac = 0;
    atom *av = nullptr;
    if (d && dictionary_getatomarray(d, S("boxes"), &boxes) == 0 && boxes &&
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(boxes), &ac, &av) == 0 && ac > 0) {
        object *entry = nullptr;
        const char *s = nullptr;
        if (dictionary_getdictionary(reinterpret_cast<t_dictionary *>(atom_getobj(av)), S("box"), &entry) == 0 &&
            dictionary_getstring(reinterpret_cast<t_dictionary *>(entry), S("text"), &s) == 0 && s)
            text = s;
    }
    if (d) object_free(d);
    return text;
}

// Clicks entry `index` of the front menu with the pointer, the entries
// sharing the menu's height but for the separators (10 pixels each) and its
// one-pixel border; `before` separators come ahead of the entry. The menu is
// kept as a picture under `name` for people to look at. False when no menu
// showed or it stayed open.
bool click_menu_entry(int index, int items, int separators, int before, const std::string &name) {
    const std::string display = qor::test::editor_display().name();
    std::vector<qor::test::screen_box> menus;
    if (!serve_until([&] { return !(menus = qor::test::shown_menus(display)).empty(); }, 3000)) return false;
    paint_for(200);
    menus = qor::test::shown_menus(display);
    if (menus.empty() || items <= 0) return false;
    const qor::test::screen_box menu = menus.back();
    const double height = (menu.h - 2 - 10.0 * separators) / items;
    const int y = menu.y + 1 + static_cast<int>(index * height + before * 10 + height / 2);
    shell("xdotool mousemove " + std::to_string(menu.x + 40) + " " + std::to_string(y));
    paint_for(300);
    qor::test::capture_screen(display).write_ppm(qor::test::artefact_folder("inspector_windows") + "/" + name +
                                                 ".ppm");
    shell("xdotool click 1");
    return serve_until([&] { return qor::test::shown_menus(display).empty(); });
}

TEST_F(InspectorOnScreen, ARowDraggedWithThePointerOntoThePatcherMakesABoxForItsAttribute) {
    object *w = inspector_window_in_front(x);
    ASSERT_NE(w, nullptr);
    // Beside the patcher's window, one row left under the first section's title.
    double rect[4] = {560, 120, 400, 400};
    object_attr_setdouble_array(w, S("rect"), 4, rect);
    show_all(x);
    object_method(&x->ob, S("performsearch"), S("varname"));
    paint_for(300);
    t_jinspector *i = inspector_of(x);
    ASSERT_NE(editor_of(i, S("varname")), nullptr);
    const qor::test::screen_box from = on_screen(w), to = on_screen(p->window());
    const std::vector<object *> before = boxes_of(p->patcher);
    // The row: below the menu bar, the view tab and the section's title.
    const int rx = from.x + 60, ry = from.y + 92;
    // Two places on the canvas, clear of the boxes and of each other.
    const int tx = to.x + 300, ty = to.y + 200, tx2 = to.x + 120, ty2 = to.y + 240;
    // Pressed on the row, carried over to the patcher in steps as a hand
    // does, and let go there (with the keys held, when given).
    const auto drag = [&](const std::string &held, int tx, int ty) {
        shell("xdotool mousemove " + std::to_string(rx) + " " + std::to_string(ry));
        paint_for(100);
        shell("xdotool mousedown 1");
        paint_for(100);
        for (int step = 1; step <= 12; ++step) {
            shell("xdotool mousemove " + std::to_string(rx + (tx - rx) * step / 12) + " " +
                  std::to_string(ry + (ty - ry) * step / 12));
            paint_for(40);
        }
        // The keys are held long enough before the release for a loaded
        // machine to have read them: a drop without them is a plain one.
        if (!held.empty()) shell("xdotool keydown " + held);
        paint_for(held.empty() ? 200 : 600);
        shell("xdotool mouseup 1");
    };
    // The one box the patcher gained, or null.
    std::vector<object *> known = boxes_of(p->patcher);
    const auto made = [&]() -> object * {
        object *found = nullptr;
        serve_until([&] {
            for (object *b : boxes_of(p->patcher))
                if (std::find(known.begin(), known.end(), b) == known.end()) found = b;
            return found != nullptr;
        });
        known = boxes_of(p->patcher);
        return found;
    };
    // A plain drop runs the patcher's first action for an attribute: an
    // attribute control box ("attrui", a class outside this system) at the
    // drop point.
    drag("", tx, ty);
    object *first = made();
    ASSERT_NE(first, nullptr) << "the drop made no box";
    EXPECT_EQ(saved_text(p->patcher, first), "attrui");
    t_rect r{};
    jbox_get_patching_rect(reinterpret_cast<t_jbox *>(first), &r);
    EXPECT_NEAR(r.x, tx - to.x, 40);
    // With Option (alt) held, the patcher offers its actions; the second
    // makes a message box that sets the attribute to what it receives (of
    // the box, since it is a box attribute).
    // The menu runs inside the drop: a hand of its own (the X tools alone)
    // clicks its second entry while the loop serves it.
    std::atomic<bool> clicked{false};
    std::thread hand([&] {
        const std::string display = qor::test::editor_display().name();
        // (The row's picture that follows the pointer is a pop-up window
        // too, one row of 24 pixels high.)
        qor::test::screen_box m;
        // A loaded machine (the whole suite at once) may take seconds to show it.
        for (int i = 0; i < 300 && m.h < 40; ++i) {
            for (const auto &shown : qor::test::shown_menus(display))
                if (shown.h >= 40) m = shown;
            if (m.h < 40) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (m.h < 40) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int y = m.y + 1 + (m.h - 2) * 3 / 6;  // the middle of three entries
        shell("xdotool mousemove " + std::to_string(m.x + 40) + " " + std::to_string(y));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        qor::test::capture_screen(display).write_ppm(qor::test::artefact_folder("inspector_windows") +
                                                     "/drop_menu_attribute.ppm");
        shell("xdotool keyup alt click 1");
        clicked = true;
    });
    drag("alt", tx2, ty2);
    object *second = made();
    hand.join();
    shell("xdotool keyup alt");
    ASSERT_TRUE(clicked) << "no menu of drop actions";
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(saved_text(p->patcher, second), "sendbox varname $1");
}

// The entries of a menu as the shipped interface lists them ("-" for a separator).
std::vector<std::string> shipped_menu(const char *id) {
    std::vector<std::string> out;
    t_dictionary *top = dictionary_fromjson(qor::test::shipped_interface_definition().c_str());
    object *interface = nullptr;
    long n = 0;
    atom *menus = nullptr;
    if (top && dictionary_getdictionary(top, S("interface"), &interface) == 0 &&
        dictionary_getatoms(reinterpret_cast<t_dictionary *>(interface), S("menus"), &n, &menus) == 0)
        for (long k = 0; k < n; ++k) {
            auto *d = reinterpret_cast<t_dictionary *>(atom_getobj(menus + k));
            symbol *name = nullptr;
            long count = 0;
            atom *commands = nullptr;
            if (!d || dictionary_getsym(d, S("id"), &name) != 0 || name != S(id) ||
                dictionary_getatoms(d, S("commands"), &count, &commands) != 0)
                continue;
            for (long c = 0; c < count; ++c) out.push_back(atom_getsym(commands + c)->name);
        }
    if (top) object_free(top);
    return out;
}

// Chooses an entry of the Edit menu of the window's bar with the pointer, as
// a user does: a click on the bar's Edit title, then on the entry in the menu
// that opens. The entries share the menu's height, separators taking 10
// pixels and the border 1. False when no menu opened or it stayed open.
bool choose_from_edit_menu(const qor::test::screen_box &window, const std::string &command) {
    constexpr int edit_title_x = 120, bar_y = 12;
    const std::string display = qor::test::editor_display().name();
    std::vector<qor::test::screen_box> menus;
    for (int attempt = 0; attempt < 3 && menus.empty(); ++attempt) {
        pointer_click(window.x + edit_title_x, window.y + bar_y);
        serve_until([&] { return !(menus = qor::test::shown_menus(display)).empty(); }, 1500);
    }
    if (menus.empty()) return false;
    int items = 0, separators = 0, items_before = -1, separators_before = 0;
    for (const std::string &entry : shipped_menu("editmenu")) {
        if (entry == command) items_before = items, separators_before = separators;
        (entry == "-" ? separators : items) += 1;
    }
    if (items_before < 0) return false;
    return click_menu_entry(items_before, items, separators, separators_before, "edit_menu_" + command);
}

TEST_F(InspectorOnScreen, TheEditMenusAttributeItemsReachTheInspectorInFront) {
    t_jinspector *i = inspector_of(x);
    ASSERT_NE(i, nullptr);
    show_all(x);
    auto *row = editor_of(i, S("textjustification"));
    ASSERT_NE(row, nullptr);
    jdataview_selectcellinview(i->dv, x->view, S("value"), row);
    object *w = inspector_window_in_front(x);
    ASSERT_NE(w, nullptr);
    const qor::test::screen_box at = on_screen(w);
    object *box = p->boxes[0];
    // A box attribute with a default: the text's justification.
    const auto justification = [&] { return object_attr_getlong(box, S("textjustification")); };
    const long before = justification();
    // An edit as the value cell makes one.
    const auto edit = [&](long v) {
        atom a;
        atom_setlong(&a, v);
        object_method(i, S("value_beginchange"), S("value"), row);
        object_method(i, S("value_setvalue"), S("value"), row, reinterpret_cast<void *>(1), &a);
        object_method(i, S("value_endchange"), S("value"), row);
    };
    edit(before + 2);
    ASSERT_EQ(justification(), before + 2);
    ASSERT_TRUE(choose_from_edit_menu(at, "revert"));
    EXPECT_TRUE(serve_until([&] { return justification() == before; })) << "Revert sets the value back: " << justification();

    edit(before + 2);
    ASSERT_TRUE(choose_from_edit_menu(at, "setdefault"));
    EXPECT_TRUE(serve_until([&] { return justification() == before; })) << "Set to Default: " << justification();
    // One step of the patch, undone back to the edited value.
    object *controller = jpatcher_get_controller(p->patcher);
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(jpatchercontroller_undo(controller), 0);
    EXPECT_EQ(justification(), before + 2);
    jpatchercontroller_redo(controller);
    EXPECT_EQ(justification(), before);

    ASSERT_TRUE(choose_from_edit_menu(at, "freeze"));
    EXPECT_TRUE(serve_until([&] { return object_attr_frozen(box, S("textjustification")) != 0; })) << "Freeze";
    ASSERT_TRUE(choose_from_edit_menu(at, "unfreeze"));
    EXPECT_TRUE(serve_until([&] { return object_attr_frozen(box, S("textjustification")) == 0; })) << "Unfreeze";
}

// --- The drawer controller ------------------------------------------------------------------------------

// An associated object that takes over the sidebar: its own tabs, and
// clicks it answers.
struct taker {
    object ob;
    atom tabs[2];
    t_atom_long tabcount;
    long answer;
    std::vector<std::string> *heard;
};
void taker_clicked(taker *x, object *, symbol *title, long *result) {
    x->heard->push_back(title->name);
    *result = x->answer;
}
qorclass *taker_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("iw.taker", nullptr, nullptr, sizeof(taker), nullptr, 0);
        class_addmethod(k, as_method(taker_clicked), "drawertabclicked", ARG_DIRECT, 0);
        class_addattr(k, attr_offset_array_new("drawertabs", S("atom"), 2, 0, nullptr, nullptr,
                                               offsetof(taker, tabcount), offsetof(taker, tabs)));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

std::vector<std::string> tabs_of(object *controller) {
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(controller, S("tabs"), &ac, &av);
    std::vector<std::string> out;
    for (long i = 0; i < ac; ++i) out.push_back(atom_getsym(av + i)->name);
    if (av) sysmem_freeptr(av);
    return out;
}

TEST_F(InspectorWindows, TheDrawerListsItsTabsOrTheAssociatedObjects) {
    shown_patcher p;
    object *dc = object_attr_getobj(p.view, S("drawercontroller"));
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(tabs_of(dc), (std::vector<std::string>{"Inspector", "Reference", "Qor", "Lessons", "Snapshots",
                                                     "Mappings", "Search", "Commentary"}));
    std::vector<std::string> heard;
    auto *t = static_cast<taker *>(object_alloc(taker_class()));
    t->heard = &heard;
    atom_setsym(t->tabs, S("Patch")), atom_setsym(t->tabs + 1, S("Notes"));
    t->tabcount = 2;
    t->answer = 1;
    object_method(p.patcher, S("setassoc"), &t->ob);
    EXPECT_EQ(tabs_of(dc), (std::vector<std::string>{"Patch", "Notes"}));
    // An object that answers keeps every built-in tab from opening.
    using clicked_fn = void (*)(object *, symbol *);
    auto clicked = bound<clicked_fn>("drawercontroller_clicked");
    ASSERT_NE(clicked, nullptr);
    for (const char *tab : {"Inspector", "Qor", "Reference"}) clicked(dc, S(tab));
    EXPECT_EQ(heard, (std::vector<std::string>{"Inspector", "Qor", "Reference"}));
    EXPECT_EQ(object_attr_getobj(dc, S("activeview")), nullptr);
    EXPECT_EQ(sidebar_of(p.view), nullptr) << "no sidebar inspector was made";
    object_method(p.patcher, S("setassoc"), nullptr);
    object_free(t);
}

TEST_F(InspectorWindows, TheInspectorTabOpensTheSidebarInspectorOnTheSelection) {
    shown_patcher p;
    p.select({2});
    object *dc = object_attr_getobj(p.view, S("drawercontroller"));
    bound<void (*)(object *, symbol *)>("drawercontroller_clicked")(dc, S("Inspector"));
    EXPECT_EQ(object_attr_getsym(dc, S("activeviewname")), S("Inspector"));
    t_inspectorcontroller *x = sidebar_of(p.view);
    ASSERT_NE(x, nullptr);
    serve();
    x->sidebar = 1;
    // The sidebar's view is the drawer's active view and follows the selection.
    EXPECT_EQ(object_attr_getobj(dc, S("activeview")), x->view);
    p.select({0, 1});
    EXPECT_TRUE(inspects(x, {p.boxes[0], p.boxes[1]}));
    // The default tab: there is something to inspect in an editing window.
    EXPECT_EQ(bound<symbol *(*)(object *)>("drawercontroller_defaulttab")(dc), S("Inspector"));
}

// A reference window of the test's own: it notes the names it is made for
// and gives itself as the view to show.
std::vector<std::string> g_references;
struct reference_window {
    object ob;
};
void *reference_new(symbol *, long argc, atom *argv) {
    static qorclass *c = [] {
        qorclass *k = class_new("refbarwindow", reinterpret_cast<method>(reference_new), nullptr,
                                sizeof(reference_window), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(+[](reference_window *x, long) -> object * { return &x->ob; }), "makepatcherview",
                        ARG_DIRECT, 0);
        class_addmethod(k, as_method(+[](reference_window *x) {
                            g_references.push_back("close");
                            object_free(x);
                        }),
                        "close", ARG_DIRECT, 0);
        return k;
    }();
    if (argc < 1 || !argv) return reinterpret_cast<void *>(c);
    g_references.push_back(atom_getsym(argv)->name);
    return object_alloc(c);
}

TEST_F(InspectorWindows, TheReferenceTabIsKeptForTheSameNameAndReplacedForAnother) {
    if (!class_findbyname(S("nobox"), S("refbarwindow"), nullptr))
        class_register(S("nobox"), static_cast<qorclass *>(reference_new(nullptr, 0, nullptr)));
    ASSERT_NE(class_findbyname(S("nobox"), S("refbarwindow"), nullptr), nullptr);
    shown_patcher p;
    object *dc = object_attr_getobj(p.view, S("drawercontroller"));
    auto reference = bound<void (*)(object *)>("drawercontroller_reference");
    g_references.clear();
    p.select({0});
    reference(dc);
    p.select({1});
    reference(dc);
    EXPECT_EQ(g_references, (std::vector<std::string>{"print", "close", "print"}));
    // Nothing selected in a patcher without a file: an empty name keeps the view.
    p.select({});
    g_references.clear();
    object *shown = object_attr_getobj(dc, S("activeview"));
    reference(dc);
    EXPECT_TRUE(g_references.empty());
    EXPECT_EQ(object_attr_getobj(dc, S("activeview")), shown);
    EXPECT_EQ(object_attr_getsym(dc, S("activeviewname")), S("Reference"));
}

// A window's root view whose current tab shows another patcher's view: the
// view answers "currenttabpatcherview" with it, as the program's view does.
struct tab_host {
    object ob;
    object *tab;
};
object *tab_host_currenttab(tab_host *x) { return x->tab; }
std::vector<object *> g_drawer_views;  // what the host was asked to show in its drawer
void tab_host_opendrawer(tab_host *, object *view) { g_drawer_views.push_back(view); }
qorclass *tab_host_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("iw.tabhost", nullptr, nullptr, sizeof(tab_host), nullptr, 0);
        class_addmethod(k, as_method(tab_host_currenttab), "currenttabpatcherview", ARG_DIRECT, 0);
        class_addmethod(k, as_method(tab_host_opendrawer), "opendrawerwithpatcherview", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// The reference tab looks at the window's current tab: a box selected in the
// patcher on that tab names the page.
TEST_F(InspectorWindows, TheReferenceTabLooksAtTheCurrentTabsSelection) {
    if (!class_findbyname(S("nobox"), S("refbarwindow"), nullptr))
        class_register(S("nobox"), static_cast<qorclass *>(reference_new(nullptr, 0, nullptr)));
    shown_patcher shown;
    shown.select({0});
    auto *host = static_cast<tab_host *>(object_alloc(tab_host_class()));
    host->tab = shown.view;
    object *dc = bound<object *(*)(object *)>("drawercontroller_new")(&host->ob);
    ASSERT_NE(dc, nullptr);
    g_references.clear();
    bound<void (*)(object *)>("drawercontroller_reference")(dc);
    EXPECT_EQ(g_references, (std::vector<std::string>{"print"})) << "the tab's selected print box";
    object_free(dc);
    object_free(&host->ob);
}

// A view on a tab of that window: it answers with the window's root view and
// its holder.
struct tab_view {
    object ob;
    object *root;
    object *holder;
};
object *tab_view_root(tab_view *x) { return x->root; }
void tab_view_holder(tab_view *x, object **out) {
    if (out) *out = x->holder;
}
qorclass *tab_view_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("iw.tabview", nullptr, nullptr, sizeof(tab_view), nullptr, 0);
        class_addmethod(k, as_method(tab_view_root), "rootpatcherview", ARG_DIRECT, 0);
        class_addmethod(k, as_method(tab_view_holder), "getholder", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// The sidebar inspector of a view on a tab opens in the drawer of its
// window's root view, which the tab's view names.
TEST_F(InspectorWindows, ATabsSidebarInspectorOpensInItsRootViewsDrawer) {
    auto *host = static_cast<tab_host *>(object_alloc(tab_host_class()));
    auto *holder = static_cast<tab_host *>(object_alloc(tab_host_class()));
    auto *tab = static_cast<tab_view *>(object_alloc(tab_view_class()));
    tab->root = &host->ob;
    tab->holder = &holder->ob;
    g_drawer_views.clear();
    object *shown = open_inspector(&tab->ob, 0, 1);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(g_drawer_views, (std::vector<object *>{shown})) << "the root view's drawer shows the inspector";
    if (t_inspectorcontroller *x = bound<t_inspectorcontroller *(*)(object *)>("inspectorcontroller_forholder")(
            &holder->ob))
        object_free(x->patcher ? x->patcher : &x->ob);
    serve();
    object_free(&tab->ob);
    object_free(&holder->ob);
    object_free(&host->ob);
}

TEST_F(InspectorWindows, DraggingTheDividerOfAViewWithItsOwnWidthLeavesTheSharedWidth) {
    shown_patcher p;
    object *dc = object_attr_getobj(p.view, S("drawercontroller"));
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(preferences_getlong("drawerwidth"), 400);
    object_attr_setlong(dc, S("drawerwidth"), 320);
    EXPECT_EQ(preferences_getlong("drawerwidth"), 320);
    EXPECT_EQ(object_attr_getlong(dc, S("drawerwidth")), 320);
    object_attr_setlong(p.view, S("drawerwidth"), 250);
    object_attr_setlong(dc, S("drawerwidth"), 290);
    EXPECT_EQ(preferences_getlong("drawerwidth"), 320);
    EXPECT_EQ(object_attr_getlong(dc, S("drawerwidth")), 250);
    preferences_setlong("drawerwidth", 400);
    // A patcher that cannot be edited has nothing to inspect: the console tab first.
    auto defaulttab = bound<symbol *(*)(object *)>("drawercontroller_defaulttab");
    EXPECT_EQ(defaulttab(dc), S("Inspector"));
    object_attr_setlong(p.patcher, S("noedit"), 1);
    EXPECT_EQ(defaulttab(dc), S("Qor"));
    EXPECT_EQ(preferences_getlong("newpatchershowsdrawer"), 1);
    EXPECT_EQ(preferences_getlong("helppatchershowsdrawer"), 1);
}

// --- Single-object windows ---------------------------------------------------------------------------

// A client answering nothing but its attributes, with two categories.
struct plain_client {
    object ob;
    t_atom_long gain;
    t_atom_long size;
    t_atom_long tabposition;
};
void plain_layout(plain_client *x, object *window) {
    if (x->tabposition) object_attr_setlong(window, S("tabposition"), 1);
    if (x->tabposition) object_attr_setfloat(window, S("tabwidth"), 120);
}
qorclass *plain_client_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("iw.client", nullptr, nullptr, sizeof(plain_client), nullptr, 0);
        class_addattr(k, attr_offset_new("gain", S("long"), 0, nullptr, nullptr, offsetof(plain_client, gain)));
        class_attr_addattr_parse(k, "gain", "category", S("symbol"), 0, "Sound");
        class_addattr(k, attr_offset_new("size", S("long"), 0, nullptr, nullptr, offsetof(plain_client, size)));
        class_attr_addattr_parse(k, "size", "category", S("symbol"), 0, "Acoustics");
        class_addmethod(k, as_method(plain_layout), "inspector_layout", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

object *single(object *client) { return bound<object *(*)(object *)>("singleinspector_new")(client); }

std::vector<double> window_rect(object *si) {
    object *patcher = object_attr_getobj(si, S("inspector_patcher"));
    object *view = patcher ? jpatcher_get_firstview(patcher) : nullptr;
    object *w = view ? static_cast<object *>(object_method(view, S("getwind"))) : nullptr;
    double r[4] = {0, 0, 0, 0};
    if (w) object_attr_getdouble_array(w, S("rect"), 4, r);
    return {r[0], r[1], r[2], r[3]};
}

TEST_F(InspectorWindows, ASingleObjectWindowIsOnePerObjectAndRemembersItsRectangle) {
    auto *c = static_cast<plain_client *>(object_alloc(plain_client_class()));
    object *si = single(&c->ob);
    ASSERT_NE(si, nullptr);
    EXPECT_EQ(single(&c->ob), si);
    EXPECT_EQ(window_rect(si), (std::vector<double>{100, 100, 300, 400}));
    // Tab layout: the views, All fourth.
    EXPECT_EQ(object_method(si, S("viewnameforindex"), reinterpret_cast<void *>(3)), static_cast<void *>(gensym_tr("All ▾")));
    object *patcher = object_attr_getobj(si, S("inspector_patcher"));
    object *w = static_cast<object *>(object_method(jpatcher_get_firstview(patcher), S("getwind")));
    double moved[4] = {150, 120, 360, 420};
    object_attr_setdouble_array(w, S("rect"), 4, moved);
    serve();
    const std::vector<double> where = window_rect(si);
    // Closing the window and opening it again: it comes back where it was.
    object_free(patcher);
    serve();
    si = single(&c->ob);
    ASSERT_NE(si, nullptr);
    EXPECT_EQ(window_rect(si), where);
    // Freeing the object closes its window.
    std::vector<std::string> notes;
    auto *heard = static_cast<qor::test::note_listener *>(object_alloc(qor::test::note_listener_class()));
    heard->notes = &notes;
    object_attach_byptr(heard, object_attr_getobj(si, S("inspector_patcher")));
    object_free(c);
    serve();
    EXPECT_NE(std::find(notes.begin(), notes.end(), "free"), notes.end());
    object_free(heard);
}

// A client with a font of its own, under names of its own.
struct font_client {
    object ob;
    symbol *textfontname;
    double textfontsize;
};
qorclass *font_client_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("iw.fontclient", nullptr, nullptr, sizeof(font_client), nullptr, 0);
        class_addattr(k, attr_offset_new("textfontname", S("symbol"), 0, nullptr, nullptr,
                                         offsetof(font_client, textfontname)));
        class_addattr(k, attr_offset_new("textfontsize", S("float64"), 0, nullptr, nullptr,
                                         offsetof(font_client, textfontsize)));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// A single-object window is a font client window: it shows the font panel
// its object's font and hands the object the font the panel chose.
TEST_F(InspectorWindows, ASingleObjectWindowHandsItsObjectTheFontPanelsFont) {
    auto *c = static_cast<font_client *>(object_alloc(font_client_class()));
    c->textfontname = S("Arial");
    c->textfontsize = 11;
    object *si = single(&c->ob);
    ASSERT_NE(si, nullptr);
    EXPECT_EQ(object_attr_getlong(si, S("fontpanel_isclientwindow")), 1);
    EXPECT_EQ(object_attr_getobj(si, S("fonttarget")), si);
    object_method(si, S("fontmenu_attrname"), S("textfontname"));
    EXPECT_EQ(object_attr_getsym(si, S("fontname")), S("Arial"));
    EXPECT_DOUBLE_EQ(object_attr_getfloat(si, S("fontsize")), 11);
    // What the panel does with a choice.
    object_attr_setsym(si, S("fontname"), S("Courier"));
    object_attr_setfloat(si, S("fontsize"), 15);
    object_method(si, S("fontinfochanged"));
    EXPECT_EQ(c->textfontname, S("Courier"));
    EXPECT_DOUBLE_EQ(c->textfontsize, 15);
    object_free(object_attr_getobj(si, S("inspector_patcher")));
    serve();
    object_free(c);
}

// The names of a single-object window's side list, in order.
std::vector<std::string> side_list(object *si) {
    long count = 0;
    object_method(si, S("results_count"), &count);
    std::vector<std::string> names;
    for (long row = 0; row < count; ++row) {
        const char *name = nullptr;
        char mustfree = 0;
        object_method(si, S("results_getitem"), reinterpret_cast<void *>(row), nullptr, &name, nullptr, nullptr,
                      &mustfree);
        names.push_back(name ? name : "");
    }
    return names;
}

TEST_F(InspectorWindows, TheSideListShowsAllAmongTheSortedCategories) {
    auto *c = static_cast<plain_client *>(object_alloc(plain_client_class()));
    c->tabposition = 1;
    object *si = single(&c->ob);
    ASSERT_NE(si, nullptr);
    long height = 0;
    object_method(si, S("results_getrowheight"), &height);
    EXPECT_EQ(height, 26);
    EXPECT_EQ(side_list(si), (std::vector<std::string>{"Acoustics", "All", "Sound"}));
    // The list on screen finds the window as its controller by name.
    object *list = nullptr;
    for (object *b = jpatcher_get_firstobject(object_attr_getobj(si, S("inspector_patcher"))); b;
         b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (object_classname(b) == S("results")) list = b;
    ASSERT_NE(list, nullptr);
    // The inspector names the interface font as it is installed, not in the
    // quoted form box text takes it in.
    long inspectors = 0;
    for (object *b = jpatcher_get_firstobject(object_attr_getobj(si, S("inspector_patcher"))); b;
         b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (object_classname(b) == S("inspector")) {
            ++inspectors;
            EXPECT_EQ(jbox_get_fontname(reinterpret_cast<t_jbox *>(b)), systemfontsym());
        }
    EXPECT_EQ(inspectors, 1);
    symbol *controller = object_attr_getsym(list, S("controllername"));
    ASSERT_TRUE(controller && *controller->name);
    EXPECT_EQ(controller->binding, static_cast<void *>(si));
    EXPECT_EQ(object_method(si, S("viewnameforindex"), reinterpret_cast<void *>(0)), static_cast<void *>(S("Acoustics")));
    object_free(c);
    serve();
}

// The inspector box of a single-object window.
t_jinspector *single_inspector_box(object *si) {
    for (object *b = jpatcher_get_firstobject(object_attr_getobj(si, S("inspector_patcher"))); b;
         b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (object_classname(b) == S("inspector")) return reinterpret_cast<t_jinspector *>(b);
    return nullptr;
}

// Without a saved state the window opens on the All view with the tab, on
// the first category (which sorts before "All" here) with the side list.
TEST_F(InspectorWindows, AWindowWithoutSavedStateOpensOnAllOrTheFirstCategory) {
    struct row {
        long tabposition;
        long viewindex;
        const char *viewname;
    };
    for (const row &r : {row{0, 3, nullptr}, row{1, 4, "Acoustics"}}) {
        SCOPED_TRACE(r.tabposition ? "side list" : "tab");
        auto *c = static_cast<plain_client *>(object_alloc(plain_client_class()));
        c->tabposition = r.tabposition;
        object *si = single(&c->ob);
        ASSERT_NE(si, nullptr);
        t_jinspector *i = single_inspector_box(si);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->viewindex, r.viewindex);
        if (r.viewname) EXPECT_EQ(i->viewname, S(r.viewname));
        object_free(c);
        serve();
    }
}

TEST_F(InspectorWindows, ThePreferencesOpenOnceAndComeForward) {
    object_method_typed(receiver(), S("preferences"), 0, nullptr, nullptr);
    serve();
    object *si = bound<object *(*)(object *)>("singleinspector_new")(receiver());
    ASSERT_NE(si, nullptr);
    object_method_typed(receiver(), S("preferences"), 0, nullptr, nullptr);
    EXPECT_EQ(bound<object *(*)(object *)>("singleinspector_new")(receiver()), si);
    EXPECT_EQ(object_attr_getlong(si, S("tabposition")), 1);
    object_free(object_attr_getobj(si, S("inspector_patcher")));
    serve();
}

// "defaults" opens a window on the object defaults, "debugpanel" one on the
// debug object bound to qordebug (made when there is none), each once.
TEST_F(InspectorWindows, TheDefaultsAndTheDebugPanelOpenOnTheirObjects) {
    auto open = bound<object *(*)(object *)>("singleinspector_new");
    for (const char *command : {"defaults", "debugpanel"}) {
        const std::string posted =
            qor::test::posts_of([&] { object_method_typed(receiver(), S(command), 0, nullptr, nullptr); });
        EXPECT_EQ(posted.find("not available"), std::string::npos) << command << ": " << posted;
        serve();
        object *inspected = std::string(command) == "defaults" ? defaults_getinstance()
                                                                : static_cast<object *>(S("qordebug")->binding);
        ASSERT_NE(inspected, nullptr) << command;
        object *si = open(inspected);
        ASSERT_NE(si, nullptr) << command;
        EXPECT_EQ(object_attr_getobj(si, S("inspectee")), inspected) << command;
        object_method_typed(receiver(), S(command), 0, nullptr, nullptr);
        EXPECT_EQ(open(inspected), si) << command << ": one window";
        if (std::string(command) == "debugpanel") {
            EXPECT_EQ(S("qordebug")->binding, inspected) << "the bound object is kept";
            EXPECT_NE(object_attr_get(inspected, S("enabledebug")), nullptr);
        }
        object_free(object_attr_getobj(si, S("inspector_patcher")));
        serve();
    }
}

// The option that opens the parameters' OSC port to other machines is
// ticked in the Preferences window, in its OSC category.
TEST_F(InspectorWindows, ThePreferencesShowReceivingOSCOnAllInterfacesInTheirOSCCategory) {
    atom a[2];
    atom_setsym(a, S("OSC"));
    atom_setsym(a + 1, S("oscreceiveallinterfaces"));
    object_method_typed(receiver(), S("preferences"), 2, a, nullptr);
    serve();
    object *si = bound<object *(*)(object *)>("singleinspector_new")(receiver());
    ASSERT_NE(si, nullptr);
    const std::vector<std::string> categories = side_list(si);
    EXPECT_NE(std::find(categories.begin(), categories.end(), "OSC"), categories.end());
    t_jinspector *i = nullptr;
    for (object *b = jpatcher_get_firstobject(object_attr_getobj(si, S("inspector_patcher"))); b;
         b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (object_classname(b) == S("inspector")) i = reinterpret_cast<t_jinspector *>(b);
    ASSERT_NE(i, nullptr);
    // Listed on the OSC tab, with its label and an on/off editor; a
    // preference of another category is not.
    qor::editor::inspector::t_attreditor *e = editor_of(i, S("oscreceiveallinterfaces"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->listed, 1);
    // As the window shows them: without the quotes a label is stored in.
    auto text_of = [](const char *attrattr) {
        symbol *v = object_attr_attr_getsym(receiver(), S("oscreceiveallinterfaces"), S(attrattr));
        std::string t = v ? v->name : "(none)";
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
        return t;
    };
    EXPECT_EQ(text_of("label"), "Receive OSC on All Network Interfaces");
    EXPECT_EQ(text_of("category"), "OSC");
    EXPECT_EQ(text_of("style"), "onoff");
    qor::editor::inspector::t_attreditor *other = editor_of(i, S("refreshrate"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->listed, 0);
    object_free(object_attr_getobj(si, S("inspector_patcher")));
    serve();
}

// --- The colour set editor ------------------------------------------------------------------------------

object *colour_editor() { return bound<object *(*)()>("coloreditor_get")(); }

TEST_F(InspectorWindows, ColoursWithoutAnOffColourHaveNoOffAttribute) {
    object *ce = colour_editor();
    ASSERT_NE(ce, nullptr);
    long count = 0;
    symbol **ids = nullptr;
    jcolor_getnames(&count, &ids);
    int with = 0, without = 0;
    for (long i = 0; i < count; ++i) {
        t_jcolor *c = jcolor_lookup(ids[i]);
        const std::string off = std::string(ids[i]->name) + "_off";
        EXPECT_NE(object_attr_get(ce, ids[i]), nullptr) << ids[i]->name;
        if (jcolor_lookup(S(off.c_str()))) continue;  // a colour of its own
        if (c->flags & 1) {
            EXPECT_EQ(object_attr_get(ce, S(off.c_str())), nullptr) << off;
            ++without;
        } else {
            EXPECT_NE(object_attr_get(ce, S(off.c_str())), nullptr) << off;
            ++with;
        }
    }
    if (ids) sysmem_freeptr(ids);
    EXPECT_GT(without, 0);
    EXPECT_GT(with, 0);
}

// Loading: on colours change with notification, off colours quietly; an
// entry for an off colour that does not exist is skipped.
TEST_F(InspectorWindows, ASavedSetLoadsBackAndUnsafeNamesAreRefused) {
    object *ce = colour_editor();
    ASSERT_NE(ce, nullptr);
    long count = 0;
    symbol **ids = nullptr;
    jcolor_getnames(&count, &ids);
    symbol *plain = nullptr, *withoff = nullptr;
    for (long i = 0; i < count; ++i) {
        t_jcolor *c = jcolor_lookup(ids[i]);
        // Not one whose name with "_off" is a colour of its own: the file
        // then holds that name whatever the set does with off colours.
        const bool off_of_its_own = jcolor_lookup(S((std::string(ids[i]->name) + "_off").c_str())) != nullptr;
        if ((c->flags & 1) && !off_of_its_own && !plain) plain = ids[i];
        if (!(c->flags & 1) && !withoff) withoff = ids[i];
    }
    if (ids) sysmem_freeptr(ids);
    ASSERT_TRUE(plain && withoff);
    t_jrgba on0{}, off0{};
    jcolor_getcolor(withoff, &on0, &off0);

    atom name;
    atom_setsym(&name, S("iwtest"));
    atom rv;
    object_method_typed(ce, S("savecolors"), 1, &name, &rv);
    object_method_typed(ce, S("savecolors"), 1, &name, &rv);  // overwrites

    // Change both colours, then load the saved set back.
    t_jrgba red{1, 0, 0, 1};
    jcolor_setcolor(withoff, &red, &red);
    std::vector<std::string> notes;
    auto *heard = static_cast<qor::test::note_listener *>(object_alloc(qor::test::note_listener_class()));
    heard->notes = &notes;
    object *table = static_cast<object *>(S("jcolor_id2color")->binding);
    if (table) object_attach_byptr(heard, table);
    object_method_typed(ce, S("loadcolorfile"), 1, &name, &rv);
    t_jrgba on1{}, off1{};
    jcolor_getcolor(withoff, &on1, &off1);
    EXPECT_NEAR(on1.red, on0.red, 1e-3);
    EXPECT_NEAR(off1.green, off0.green, 1e-3);
    if (table) {
        object_detach_byptr(heard, table);
        EXPECT_GE(std::count(notes.begin(), notes.end(), "color_modified"), 1);
    }
    object_free(heard);

    // The set is in the save folder, whole (no temporary file left).
    // The set is in "customized-interfaces" in the settings of the test's home.
    std::string folder;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(std::getenv("HOME")))
        if (entry.path().filename() == "iwtest.qorcolors") folder = entry.path().parent_path().string();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(std::filesystem::path(folder).filename(), "customized-interfaces");
    EXPECT_TRUE(std::filesystem::exists(folder + "/iwtest.qorcolors")) << folder;
    EXPECT_FALSE(std::filesystem::exists(folder + "/.~iwtest.qorcolors"));
    EXPECT_NE(qor::test::read_file(folder + "/iwtest.qorcolors").find(withoff->name), std::string::npos);
    EXPECT_EQ(qor::test::read_file(folder + "/iwtest.qorcolors").find("\"" + std::string(plain->name) + "_off\""),
              std::string::npos);

    // Names that would leave the folder or hide the file are refused with an alert.
    static int alerts = 0;
    alerts = 0;
    wind_advise_setanswerer(
        [](const t_alert_request *, void *) -> short {
            ++alerts;
            return 1;
        },
        nullptr);
    const size_t before = std::distance(std::filesystem::directory_iterator(folder), {});
    for (const char *bad : {"../up", "a/b", ".hidden", "back\\slash", "tab\tname"}) {
        atom b;
        atom_setsym(&b, S(bad));
        object_method_typed(ce, S("savecolors"), 1, &b, &rv);
    }
    wind_advise_setanswerer(nullptr, nullptr);
    EXPECT_EQ(alerts, 5);
    EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {})), before);
    EXPECT_FALSE(std::filesystem::exists(folder + "/../up.qorcolors"));

    // An entry whose colour holds a name is refused and said; the good
    // entries of the set still load.
    std::ofstream(folder + "/iwnamed.qorcolors")
        << "{\"" << plain->name << "\": [\"red\", 0, 0, 1], \"" << withoff->name << "\": [0.25, 0.5, 0.75, 1.0]}";
    {
        qor::test::console said;
        qor::test::core_table_scope scope(&said);
        t_jrgba kept{};
        jcolor_getcolor(plain, &kept, nullptr);
        atom named;
        atom_setsym(&named, S("iwnamed"));
        object_method_typed(ce, S("loadcolorfile"), 1, &named, &rv);
        qor::test::serve_posts();
        t_jrgba now{}, loaded{};
        jcolor_getcolor(plain, &now, nullptr);
        jcolor_getcolor(withoff, &loaded, nullptr);
        EXPECT_EQ(now.red, kept.red);
        EXPECT_EQ(now.alpha, kept.alpha);
        EXPECT_NEAR(loaded.green, 0.5, 1e-9);
        EXPECT_EQ(said.count("colour set iwnamed.qorcolors: " + std::string(plain->name) + " is not a colour"), 1);
    }
    std::filesystem::remove(folder + "/iwnamed.qorcolors");

    // A set entry for an off colour that does not exist is skipped.
    std::ofstream(folder + "/iwplain.qorcolors") << "{\"" << plain->name << "_off\": [0.1, 0.2, 0.3, 1.0]}";
    t_jrgba before_on{}, before_off{};
    jcolor_getcolor(plain, &before_on, &before_off);
    atom other;
    atom_setsym(&other, S("iwplain"));
    object_method_typed(ce, S("loadcolorfile"), 1, &other, &rv);
    t_jrgba after_on{};
    jcolor_getcolor(plain, &after_on, nullptr);
    EXPECT_NEAR(after_on.red, before_on.red, 1e-6);
    std::filesystem::remove(folder + "/iwplain.qorcolors");
    std::filesystem::remove(folder + "/iwtest.qorcolors");
}

// Viewable windows of the screen exactly w pixels wide.
std::vector<qor::test::screen_box> windows_of_width(int w) {
    std::vector<qor::test::screen_box> out;
    Display *d = XOpenDisplay(qor::test::editor_display().name().c_str());
    if (!d) return out;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width == w)
                out.push_back({a.x, a.y, a.width, a.height});
        }
        if (children) XFree(children);
    }
    XCloseDisplay(d);
    return out;
}

// A click with the pointer on a colour attribute's swatch opens the colour
// popup under it; the screen is kept with the popup open
// (artefacts/inspector_windows/colour_cell_popup.ppm), and a click elsewhere
// in the window closes it.
TEST_F(InspectorOnScreen, AColourCellClickedOpensTheColourPopup) {
    object *w = inspector_window_in_front(x);
    ASSERT_NE(w, nullptr);
    show_all(x);
    object_method(&x->ob, S("performsearch"), S("bgcolor"));
    paint_for(300);
    ASSERT_NE(editor_of(inspector_of(x), S("bgcolor")), nullptr);
    const qor::test::screen_box at = on_screen(w);
    constexpr int popup_width = 204;
    const size_t before = windows_of_width(popup_width).size();
    // The row under the view tab and the section's title; its value column
    // in the window's right half, the swatch at the column's start.
    pointer_click(at.x + at.w * 3 / 4, at.y + 92);
    std::vector<qor::test::screen_box> shown;
    EXPECT_TRUE(serve_until([&] { return (shown = windows_of_width(popup_width)).size() > before; }))
        << "no popup window showed";
    ASSERT_FALSE(shown.empty());
    paint_for(300);
    EXPECT_TRUE(qor::test::capture_screen(qor::test::editor_display().name())
                    .write_ppm(qor::test::artefact_folder("inspector_windows") + "/colour_cell_popup.ppm"));
    // The popup's own labels take the pointer's clicks: its palette label
    // (at the foot, under the tab of the theme colours) opens the palette
    // menu; Escape closes it.
    // The menu runs inside the click: a hand of its own (the X tools alone)
    // looks at it and closes it while the loop serves it.
    const qor::test::screen_box popup = shown.back();
    const std::string display = qor::test::editor_display().name();
    std::atomic<bool> done{false}, menu_seen{false};
    std::thread hand([&] {
        std::system(("xdotool mousemove " + std::to_string(popup.x + 100) + " " + std::to_string(popup.y + 224 + 26 + 7) +
                     " click 1 >/dev/null 2>&1")
                        .c_str());
        for (int i = 0; i < 40 && !menu_seen; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            menu_seen = !qor::test::shown_menus(display).empty();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        qor::test::capture_screen(display).write_ppm(qor::test::artefact_folder("inspector_windows") +
                                                     "/colour_cell_popup_palette_menu.ppm");
        std::system("xdotool key Escape >/dev/null 2>&1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        done = true;
    });
    while (!done) serve(20);
    hand.join();
    EXPECT_TRUE(menu_seen) << "no palette menu from a click on its label";
    EXPECT_TRUE(serve_until([&] { return qor::test::shown_menus(display).empty(); }));
    // Elsewhere in the window: the click screen over it closes the popup.
    pointer_click(at.x + 40, at.y + at.h - 80);
    EXPECT_TRUE(serve_until([&] { return windows_of_width(popup_width).size() == before; })) << "the popup stayed open";
}

// The entries of a menu as it stands.
std::vector<std::string> menu_entries(t_jmenu *m) {
    std::vector<std::string> out;
    for (long i = 1; m && i <= jm_itemcount(m->platform); ++i) {
        char text[512] = "";
        jm_gettext(m->platform, i, text);
        out.emplace_back(text);
    }
    return out;
}

bool lists_set(const std::vector<std::string> &entries, const std::string &name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string &e) { return e == name || e == name + ".qorcolors"; });
}

// The saved set's folder: "customized-interfaces" in the settings of the test's home.
std::string saved_set_folder(const std::string &file) {
    for (const auto &entry : std::filesystem::recursive_directory_iterator(std::getenv("HOME")))
        if (entry.path().filename() == file) return entry.path().parent_path().string();
    return {};
}

t_jrgba colour_of(symbol *id) {
    t_jrgba on{};
    jcolor_getcolor(id, &on, nullptr);
    return on;
}

// A theme colour that has an off colour, to save and load.
symbol *colour_with_off() {
    long count = 0;
    symbol **ids = nullptr;
    jcolor_getnames(&count, &ids);
    symbol *found = nullptr;
    for (long i = 0; i < count && !found; ++i)
        if (t_jcolor *c = jcolor_lookup(ids[i]); c && !(c->flags & 1)) found = ids[i];
    if (ids) sysmem_freeptr(ids);
    return found;
}

// Saving a second time under the same name replaces the file with the colours
// of now, and the colour file menu ("loadcolorfile", filled by the
// application's "listcolorfiles") lists a new set as soon as it is saved.
TEST_F(InspectorWindows, ASaveOverwritesItsNameAndTheColourFileMenuListsTheNewSet) {
    object *ce = colour_editor();
    ASSERT_NE(ce, nullptr);
    symbol *id = colour_with_off();
    ASSERT_NE(id, nullptr);
    const t_jrgba was = colour_of(id);

    t_jcommand *made = nullptr;
    if (!jcommand_lookup(S("loadcolorfile")))
        made = jcommand_new(S("loadcolorfile"), S("loadcolorfile"), S("qor"), S("qor"), S("listcolorfiles"), nullptr,
                            nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                            nullptr);
    atom item;
    atom_setsym(&item, S("loadcolorfile"));
    t_jmenu *menu = jmenu_new(S("iw_colorfiles"), S("iw_colorfiles"), S(""), nullptr, nullptr, nullptr, nullptr,
                              nullptr, 0, 0, 1, &item);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(lists_set(menu_entries(menu), "iwmenu"));

    atom name, rv;
    atom_setsym(&name, S("iwmenu"));
    const t_jrgba first{0.25, 0.5, 0.75, 1};
    jcolor_setcolor(id, &first, nullptr);
    object_method_typed(ce, S("savecolors"), 1, &name, &rv);
    EXPECT_TRUE(lists_set(menu_entries(menu), "iwmenu")) << "the menu is rebuilt after the save";
    const std::string folder = saved_set_folder("iwmenu.qorcolors");
    ASSERT_FALSE(folder.empty());

    // Saved again with other colours: one file, holding the second colours.
    const t_jrgba second{0.125, 0.875, 0.0625, 1};
    jcolor_setcolor(id, &second, nullptr);
    object_method_typed(ce, S("savecolors"), 1, &name, &rv);
    const std::vector<std::string> entries = menu_entries(menu);
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string &e) { return e == "iwmenu" || e == "iwmenu.qorcolors"; }),
              1);
    t_dictionary *d = dictionary_fromjson(qor::test::read_file(folder + "/iwmenu.qorcolors").c_str());
    ASSERT_NE(d, nullptr);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, id, &ac, &av), 0);
    ASSERT_EQ(ac, 4);
    EXPECT_NEAR(atom_getfloat(av + 1), second.green, 1e-4);
    object_free(d);

    // Loading it after another change brings the second colours back.
    jcolor_setcolor(id, &first, nullptr);
    object_method_typed(ce, S("loadcolorfile"), 1, &name, &rv);
    EXPECT_NEAR(colour_of(id).green, second.green, 1e-4);

    jcolor_setcolor(id, &was, nullptr);
    std::filesystem::remove(folder + "/iwmenu.qorcolors");
    jmenu_free(menu);
    if (made) jcommand_free(made);
}

// A set of the same name in the program's "interfaces" folder is the one
// loaded, the user's saved one only when the folder has none.
TEST_F(InspectorWindows, ASetInTheInterfacesFolderWinsOverASavedOneOfTheSameName) {
    object *ce = colour_editor();
    ASSERT_NE(ce, nullptr);
    symbol *id = colour_with_off();
    ASSERT_NE(id, nullptr);
    const t_jrgba was = colour_of(id);
    t_path interfaces = 0;
    ASSERT_EQ(path_sysnameinpath("interfaces", &interfaces), 0);
    char where[QOR_PATH_CHARS] = "";
    ASSERT_EQ(path_toabsolutesystempath(interfaces, "", where), 0);

    // The user's set, saved with one colour.
    const std::string name = "iwboth-" + std::to_string(::getpid());
    atom n, rv;
    atom_setsym(&n, S(name.c_str()));
    const t_jrgba saved{0.1, 0.2, 0.3, 1};
    jcolor_setcolor(id, &saved, nullptr);
    object_method_typed(ce, S("savecolors"), 1, &n, &rv);
    const std::string folder = saved_set_folder(name + ".qorcolors");
    ASSERT_FALSE(folder.empty());

    struct removed {
        std::string file;
        ~removed() {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    };
    removed user{folder + "/" + name + ".qorcolors"};
    {
        // The program's set of the same name, with another colour.
        removed program{std::string(where) + "/" + name + ".qorcolors"};
        std::ofstream(program.file) << "{\"" << id->name << "\": [0.9, 0.8, 0.7, 1.0]}";
        jcolor_setcolor(id, &was, nullptr);
        object_method_typed(ce, S("loadcolorfile"), 1, &n, &rv);
        EXPECT_NEAR(colour_of(id).red, 0.9, 1e-4) << "the interfaces folder's set";
    }
    // Without it, the saved one.
    jcolor_setcolor(id, &was, nullptr);
    object_method_typed(ce, S("loadcolorfile"), 1, &n, &rv);
    EXPECT_NEAR(colour_of(id).red, saved.red, 1e-4) << "the saved set";
    jcolor_setcolor(id, &was, nullptr);
}

}  // namespace
