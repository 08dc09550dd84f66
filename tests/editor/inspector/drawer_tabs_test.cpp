// The sidebar as the user reaches it in a patcher window of the editor, on an
// Xvfb of the test's own, with the pointer (xdotool) and the pictures the
// screen holds: the row of tabs along the top of the open drawer, whose
// clicks open the tabs, and the right toolbar's sidebar buttons, whose
// second click closes the drawer again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display_session.h"
#include "editor/inspector/controller.h"
#include "editor/inspector/inspector.h"
#include "editor_display.h"
#include "listeners.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "screen_image.h"
#include "bound_services.h"
#include "test_support.h"

namespace {

using qor::editor::inspector::t_inspectorcontroller;
using qor::editor::inspector::t_jinspector;
using qor::test::screen_image;

symbol *S(const char *s) { return gensym(s); }
template <typename F>
method as_method(F f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}
using qor::test::bound;

void serve(double ms = 20) {
    qor::test::serve_posts();
    qorapplication_pumps_run(ms);
}
// Serves events until done() holds, at most ms; done().
bool serve_until(const std::function<bool()> &done, int ms = 4000) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (done()) return true;
        serve(20);
    }
    return done();
}

t_inspectorcontroller *sidebar_of(object *view) {
    object *holder = nullptr;
    object_method(view, S("getholder"), &holder);
    return bound<t_inspectorcontroller *(*)(object *)>("inspectorcontroller_forholder")(holder);
}

// A patcher of three print boxes in a window of its own, at the left of the
// screen.
struct window_patcher {
    object *patcher = nullptr;
    object *view = nullptr;
    std::vector<object *> boxes;

    window_patcher() {
        std::string boxes_json;
        for (int i = 0; i < 3; ++i)
            boxes_json += std::string(i ? "," : "") + R"({"box": {"id": "obj-)" + std::to_string(i + 1) +
                          R"(", "qorclass": "newobj", "text": "print p)" + std::to_string(i) +
                          R"(", "patching_rect": [20, )" + std::to_string(20 + 40 * i) + R"(, 80, 22]}})";
        t_dictionary *d = dictionary_fromjson(
            (R"({"patcher": {"rect": [20, 40, 420, 360], "boxes": [)" + boxes_json + R"(], "lines": []}})").c_str());
        patcher = jpatcher_load_fromdictionary("sidetabs.qorpat", 0, d, 0, nullptr);
        object_free(d);
        if (!patcher) return;
        object_attr_setlong(patcher, S("locked"), 0);
        jpatcher_set_title(patcher, S("sidetabs"));
        object_method(patcher, S("vis"));
        view = jpatcher_get_firstview(patcher);
        for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
            boxes.push_back(b);
        for (int i = 0; i < 10; ++i) serve();
    }
    ~window_patcher() {
        if (patcher) object_free(patcher);
        for (int i = 0; i < 10; ++i) serve();
    }
    void select(int which) {
        atom a;
        atom_setobj(&a, boxes[static_cast<size_t>(which)]);
        object_attr_setvalueof(view, S("selectedboxes"), 1, &a);
    }
    object *controller() const { return object_attr_getobj(view, S("drawercontroller")); }
    symbol *active_name() const { return object_attr_getsym(controller(), S("activeviewname")); }
    object *active_view() const { return object_attr_getobj(controller(), S("activeview")); }
    long drawer_width() const {
        long w = 0;
        object_method(view, S("getdrawerwidth"), &w);
        return w;
    }
    // The drawer is open and the window has grown around it (the canvas is
    // 400 wide).
    bool drawer_settled() const;
};

using area = qor::test::screen_area;

// The window's place on the screen.
area window_area() {
    const std::vector<std::string> ids = qor::test::windows_named("^sidetabs");
    if (ids.empty()) return {};
    const std::string shell = qor::test::x_tool("xdotool getwindowgeometry --shell " + ids.front());
    auto number = [&](const char *key) {
        const size_t at = shell.find(std::string(key) + "=");
        return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + std::strlen(key) + 1);
    };
    return {number("X"), number("Y"), number("WIDTH"), number("HEIGHT")};
}

std::vector<area> ink_runs(const screen_image &img, area strip, bool across_x, int join = 6) {
    return qor::test::runs_in(img, strip, across_x, join, qor::test::toolbar_ink);
}

// The window's width once it stays the same for a tenth of a second (the
// drawer's window animation takes a fifth).
int settled_width() {
    int before = window_area().w;
    for (int i = 0; i < 50; ++i) {
        serve_until([] { return false; }, 100);
        const int now = window_area().w;
        if (now == before) return now;
        before = now;
    }
    return before;
}

bool window_patcher::drawer_settled() const {
    const long w = drawer_width();
    return w > 0 && settled_width() >= 400 + 3 + w;
}

screen_image screen() { return qor::test::capture_screen(qor::test::editor_display().name()); }

// Where the window's frame begins below its menu bar: the first row down
// the column in the toolbars' background colour.
int frame_top(const screen_image &img, int x, int y) {
    for (int limit = y + 60; y < limit; ++y)
        if (img.count(x, y, x + 1, y + 1, [](int r, int g, int b) {
                return std::abs(r - 230) <= 3 && std::abs(g - 230) <= 3 && std::abs(b - 227) <= 3;
            }) == 1)
            return y;
    return y;
}

// The labels of the drawer's tabs, line by line, in reading order; the
// drawer is the window's right-hand `width` pixels.
std::vector<area> tab_labels(long width) {
    const area w = window_area();
    const screen_image img = screen();
    const int left = w.x + w.w - static_cast<int>(width);
    const int top = frame_top(img, left + 1, w.y);
    std::vector<area> out;
    for (int line = 0; line < 4; ++line) {
        // The middle of the line's 22 pixels, above the shown tab's underline;
        // the lines of tabs lie on the toolbars' background.
        const area strip{left, top + 22 * line + 6, static_cast<int>(width), 10};
        const int background = img.count(strip.x, strip.y, strip.x + strip.w, strip.y + strip.h, [](int r, int g, int b) {
            return std::abs(r - 230) <= 3 && std::abs(g - 230) <= 3 && std::abs(b - 227) <= 3;
        });
        if (background < strip.w * strip.h / 2) break;
        const std::vector<area> labels = ink_runs(img, strip, true);
        if (labels.empty()) break;
        out.insert(out.end(), labels.begin(), labels.end());
    }
    return out;
}

// The i-th label, or none while the row shows fewer.
area nth_label(long width, size_t i) {
    const std::vector<area> labels = tab_labels(width);
    return i < labels.size() ? labels[i] : area{};
}

// How much of a tab (its label widened by the padding) is the marked tab's
// light fill.
int marked_share(const area &label) {
    const screen_image img = screen();
    const area r{label.x - 6, label.y - 3, label.w + 12, label.h + 6};
    const int light = img.count(r.x, r.y, r.x + r.w, r.y + r.h, [](int cr, int cg, int cb) {
        return cr > 250 && cg > 250 && cb > 250;
    });
    return 100 * light / std::max(1, r.w * r.h);
}

// The icons of the right toolbar, from the top: the toolbar lies along the
// window's right edge, left of the drawer when it is open.
std::vector<area> right_toolbar_icons(long drawer) {
    const area w = window_area();
    const int right = w.x + w.w - (drawer > 0 ? static_cast<int>(drawer) + 3 : 0);
    return ink_runs(screen(), {right - 22, w.y + 30, 10, w.h - 70}, false, 4);
}

void click(int x, int y) {
    qor::test::x_tool("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    for (int i = 0; i < 5; ++i) serve();
}

class DrawerTabs : public ::testing::Test {
protected:
    void SetUp() override {
        if (qor::test::editor_display().name().empty()) GTEST_SKIP() << "no Xvfb";
        if (qor::test::x_tool("command -v xdotool").empty()) GTEST_SKIP() << "no xdotool";
        ASSERT_NE(S("drawercontroller_clicked")->binding, nullptr);
    }
    void keep(const std::string &name) {
        screen().write_ppm(qor::test::artefact_folder("drawer_tabs") + "/" + name + ".ppm");
    }
};

// The row lists the controller's eight tabs with the shown one marked; a
// click on a tab shows its view and makes it the active tab (Mappings as
// well as the console); a tab without a view of its own (Lessons) leaves the
// drawer as it was.
TEST_F(DrawerTabs, ClickingATabSwitchesTheDrawersViewAndActiveTab) {
    window_patcher p;
    ASSERT_NE(p.view, nullptr);
    p.select(1);
    bound<void (*)(object *, symbol *)>("drawercontroller_clicked")(p.controller(), S("Inspector"));
    ASSERT_TRUE(serve_until([&] { return p.drawer_settled() && tab_labels(p.drawer_width()).size() == 8; }))
        << tab_labels(p.drawer_width()).size() << " labels";
    std::vector<area> labels = tab_labels(p.drawer_width());
    keep("inspector_tab");
    EXPECT_GT(marked_share(labels[0]), 30) << "the Inspector tab is marked";
    EXPECT_LT(marked_share(labels[2]), 5);
    t_inspectorcontroller *side = sidebar_of(p.view);
    ASSERT_NE(side, nullptr);
    object *inspector = side->view;
    EXPECT_EQ(p.active_view(), inspector);

    // The third tab is the console's ("Qor").
    click(labels[2].cx(), labels[2].cy());
    ASSERT_TRUE(serve_until([&] { return p.active_name() == S("Qor"); })) << p.active_name()->name;
    object *console = p.active_view();
    ASSERT_NE(console, nullptr);
    EXPECT_NE(console, inspector);
    object *owner = object_attr_getobj(console, S("owner"));
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(object_classname(owner), S("qorwindowcontroller"));
    ASSERT_TRUE(serve_until([&] { return marked_share(nth_label(p.drawer_width(), 2)) > 30; }));
    keep("console_tab");
    EXPECT_LT(marked_share(nth_label(p.drawer_width(), 0)), 5) << "only the shown tab is marked";

    // Lessons has no view here: the console stays.
    labels = tab_labels(p.drawer_width());
    click(labels[3].cx(), labels[3].cy());
    serve_until([] { return false; }, 200);
    EXPECT_EQ(p.active_name(), S("Qor"));
    EXPECT_EQ(p.active_view(), console);
    EXPECT_GT(p.drawer_width(), 0);

    // The sixth tab shows the patcher's mappings.
    click(labels[5].cx(), labels[5].cy());
    ASSERT_TRUE(serve_until([&] { return p.active_name() == S("Mappings"); })) << p.active_name()->name;
    EXPECT_NE(p.active_view(), nullptr);
    EXPECT_NE(p.active_view(), console);

    // And back to the inspector, still on the selected box.
    click(labels[0].cx(), labels[0].cy());
    ASSERT_TRUE(serve_until([&] { return p.active_name() == S("Inspector"); }));
    EXPECT_EQ(p.active_view(), sidebar_of(p.view)->view);
}

// An associated object that names its own tabs ("drawertabs"): the row
// lists those, and a click on one reaches the object.
struct taker {
    object ob;
    atom tabs[2];
    t_atom_long tabcount;
    std::vector<std::string> *heard;
};
qorclass *taker_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("dt.taker", nullptr, nullptr, sizeof(taker), nullptr, 0);
        class_addmethod(k, as_method(+[](taker *x, object *, symbol *title, long *) { x->heard->push_back(title->name); }),
                        "drawertabclicked", ARG_DIRECT, 0);
        class_addattr(k, attr_offset_array_new("drawertabs", S("atom"), 2, 0, nullptr, nullptr,
                                               offsetof(taker, tabcount), offsetof(taker, tabs)));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

TEST_F(DrawerTabs, APatcherWhoseAssociatedObjectHasDrawerTabsShowsThatList) {
    window_patcher p;
    ASSERT_NE(p.view, nullptr);
    std::vector<std::string> heard;
    auto *t = static_cast<taker *>(object_alloc(taker_class()));
    t->heard = &heard;
    atom_setsym(t->tabs, S("Inspector")), atom_setsym(t->tabs + 1, S("Notes"));
    t->tabcount = 2;
    object_method(p.patcher, S("setassoc"), &t->ob);
    p.select(0);
    bound<void (*)(object *, symbol *)>("drawercontroller_clicked")(p.controller(), S("Inspector"));
    ASSERT_TRUE(serve_until([&] { return p.drawer_settled() && tab_labels(p.drawer_width()).size() == 2; }))
        << tab_labels(p.drawer_width()).size() << " labels";
    keep("own_tabs");
    const std::vector<area> labels = tab_labels(p.drawer_width());
    EXPECT_GT(marked_share(labels[0]), 30);
    click(labels[1].cx(), labels[1].cy());
    EXPECT_TRUE(serve_until([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard, (std::vector<std::string>{"Inspector", "Notes"}));
    object_method(p.patcher, S("setassoc"), nullptr);
    object_free(&t->ob);
}

// The right toolbar's sidebar buttons, below the Inspector window's: the
// sidebar inspector opens on the selected box and lists its attributes; the
// console's button switches the drawer to the console, and its second click
// closes the drawer; so does the inspector button's.
TEST_F(DrawerTabs, TheToolbarsSidebarButtonsOpenTheirTabsAndASecondClickCloses) {
    window_patcher p;
    ASSERT_NE(p.view, nullptr);
    p.select(2);
    std::vector<area> icons;
    ASSERT_TRUE(serve_until([&] { return (icons = right_toolbar_icons(0)).size() >= 4; })) << icons.size() << " icons";
    keep("toolbar_closed");

    // Inspector window, sidebar inspector, sidebar console, mappings.
    click(icons[1].cx(), icons[1].cy());
    ASSERT_TRUE(serve_until([&] { return p.drawer_settled() && p.active_name() == S("Inspector"); }));
    const int open = settled_width();
    t_inspectorcontroller *side = sidebar_of(p.view);
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(p.active_view(), side->view);
    auto *inspector = reinterpret_cast<t_jinspector *>(side->inspector);
    ASSERT_NE(inspector, nullptr);
    ASSERT_EQ(objectlist_count(side->inspected), 1);
    EXPECT_EQ(objectlist_getfirst(side->inspected), p.boxes[2]);
    ASSERT_NE(inspector->editors, nullptr);
    EXPECT_EQ(inspector->editors->count(S("patching_rect")), 1u) << "the box's attributes are listed";
    serve_until([] { return false; }, 300);
    keep("sidebar_inspector");

    icons = right_toolbar_icons(p.drawer_width());
    ASSERT_GE(icons.size(), 4u);
    click(icons[2].cx(), icons[2].cy());
    ASSERT_TRUE(serve_until([&] { return p.active_name() == S("Qor"); }));
    EXPECT_GT(p.drawer_width(), 0);
    object *owner = p.active_view() ? object_attr_getobj(p.active_view(), S("owner")) : nullptr;
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(object_classname(owner), S("qorwindowcontroller"));
    serve_until([] { return false; }, 300);
    keep("sidebar_console");

    click(icons[2].cx(), icons[2].cy());
    EXPECT_TRUE(serve_until([&] { return p.drawer_width() == 0; })) << "a second click closes the drawer";

    ASSERT_TRUE(serve_until([&] { return settled_width() < 500 && (icons = right_toolbar_icons(0)).size() >= 4; }));
    click(icons[1].cx(), icons[1].cy());
    ASSERT_TRUE(serve_until([&] { return p.drawer_settled() && p.active_name() == S("Inspector"); }));
    EXPECT_EQ(settled_width(), open) << "opened again, the window is as wide as the first time";
    icons = right_toolbar_icons(p.drawer_width());
    ASSERT_GE(icons.size(), 4u);
    click(icons[1].cx(), icons[1].cy());
    EXPECT_TRUE(serve_until([&] { return p.drawer_width() == 0; }));
}

// --- Putting a view into the drawer --------------------------------------------------------------------

using qor::test::heard;

bool visible(object *view) { return view && object_attr_getchar(view, S("visible")) != 0; }

object *holder_of(object *view) {
    object *holder = nullptr;
    object_method(view, S("getholder"), &holder);
    return holder;
}

// The attribute a notification names ("attr_modified"), or null.
symbol *attribute_named(const heard &h) {
    return h.message == "attr_modified" && h.data ? static_cast<symbol *>(object_method(h.data, S("getname")))
                                                  : nullptr;
}

long count_of(const std::vector<heard> &log, const std::string &message, symbol *attribute = nullptr) {
    return static_cast<long>(std::count_if(log.begin(), log.end(), [&](const heard &h) {
        return h.message == message && (!attribute || attribute_named(h) == attribute);
    }));
}

// A listener on an object for as long as it lives in the test.
struct listening {
    std::vector<heard> log;
    qor::test::listener *x;
    object *on;
    explicit listening(object *target) : x(qor::test::make_listener(1, &log)), on(target) {
        object_attach_byptr_register(x, on, S("nobox"));
    }
    ~listening() {
        object_detach_byptr(x, on);
        object_free(x);
    }
};

void open_in_drawer(object *host, object *shown) { object_method(host, S("opendrawerwithpatcherview"), shown); }

// Switching tabs hides the view shown before and shows the new one in a frame
// of its own that joins the window; the window's view hears that its drawer
// changed and the new view that it is in the drawer, beside the patcher.
// Closing the drawer hides the shown view again and makes the window's view
// the active one.
TEST_F(DrawerTabs, ADrawerViewReplacesTheOneShownAndJoinsTheWindow) {
    window_patcher p;
    ASSERT_NE(p.view, nullptr);
    p.select(1);
    auto clicked = bound<void (*)(object *, symbol *)>("drawercontroller_clicked");
    clicked(p.controller(), S("Inspector"));
    ASSERT_TRUE(serve_until([&] { return p.drawer_settled(); }));
    object *inspector = p.active_view();
    ASSERT_NE(inspector, nullptr);
    EXPECT_TRUE(visible(inspector));

    listening host(p.view);
    clicked(p.controller(), S("Qor"));
    object *console = p.active_view();
    ASSERT_NE(console, nullptr);
    ASSERT_NE(console, inspector);
    EXPECT_FALSE(visible(inspector)) << "the view shown before is hidden";
    EXPECT_TRUE(visible(console));
    for (object *v : {inspector, console}) {
        EXPECT_NE(object_attr_getobj(v, S("patcherframe")), nullptr) << "a frame of its own";
        EXPECT_EQ(holder_of(v), holder_of(p.view)) << "in the window's holder";
        EXPECT_EQ(object_method(v, S("rootpatcherview")), p.view);
    }
    EXPECT_EQ(count_of(host.log, "attr_modified", S("patcherdraweropen")), 1);
    EXPECT_EQ(object_attr_getlong(p.view, S("patcherdraweropen")), 1);

    // Back to the inspector: it is told it is in the drawer, with the patcher.
    {
        listening shown(inspector);
        clicked(p.controller(), S("Inspector"));
        EXPECT_EQ(p.active_view(), inspector);
        EXPECT_TRUE(visible(inspector));
        EXPECT_FALSE(visible(console));
        ASSERT_EQ(count_of(shown.log, "indrawer"), 1);
        const auto at = std::find_if(shown.log.begin(), shown.log.end(), [](const heard &h) { return h.message == "indrawer"; });
        EXPECT_EQ(at->data, p.patcher);
    }

    // A name that is not the shown tab's keeps the drawer; none closes it.
    host.log.clear();
    object_method(p.view, S("closepatcherdrawer"), S("Qor"));
    EXPECT_GT(p.drawer_width(), 0);
    EXPECT_TRUE(host.log.empty());
    object_method(p.view, S("closepatcherdrawer"), nullptr);
    EXPECT_EQ(p.drawer_width(), 0);
    EXPECT_FALSE(visible(inspector)) << "the drawer's view is hidden with it";
    EXPECT_EQ(object_attr_getchar(p.view, S("active")), 1);
    EXPECT_EQ(count_of(host.log, "attr_modified", S("patcherdraweropen")), 1);
    EXPECT_EQ(object_attr_getlong(p.view, S("patcherdraweropen")), 0);

    // Opened again with no view named: the controller's active view.
    ASSERT_TRUE(serve_until([&] { return settled_width() < 500; }));
    open_in_drawer(p.view, nullptr);
    EXPECT_EQ(p.active_view(), inspector);
    EXPECT_TRUE(visible(inspector));
    EXPECT_TRUE(serve_until([&] { return p.drawer_settled(); }));
}

// With no view named and none shown before, the drawer opens on the default
// tab, or on the reference for a help patcher.
TEST_F(DrawerTabs, WithNoViewTheDrawerOpensOnTheDefaultTab) {
    struct row {
        long helpfile;
        const char *tab;
    };
    for (const row &r : {row{0, "Inspector"}, row{1, "Reference"}}) {
        SCOPED_TRACE(r.tab);
        window_patcher p;
        ASSERT_NE(p.view, nullptr);
        object_attr_setlong(p.patcher, S("ishelpfile"), r.helpfile);
        ASSERT_EQ(p.active_view(), nullptr);
        open_in_drawer(p.view, nullptr);
        EXPECT_EQ(p.active_name(), S(r.tab));
        if (r.helpfile) continue;
        ASSERT_NE(p.active_view(), nullptr);
        EXPECT_EQ(p.active_view(), sidebar_of(p.view)->view);
        EXPECT_TRUE(serve_until([&] { return p.drawer_settled(); }));
    }
}

// The strip along the foot of the drawer (the drawer is the window's right
// `drawer` pixels): how much of it is the toolbars' background, and the
// icons drawn on it.
struct drawer_foot {
    int background = 0;
    std::vector<area> icons;
    bool shows_toolbar(size_t at_least) const { return background > 50 && icons.size() >= at_least; }
};
drawer_foot foot_of(long drawer) {
    const area w = window_area();
    const area a{w.x + w.w - static_cast<int>(drawer) + 4, w.y + w.h - 22, static_cast<int>(drawer) - 8, 14};
    const screen_image img = screen();
    const int n = img.count(a.x, a.y, a.x + a.w, a.y + a.h, [](int r, int g, int b) {
        return std::abs(r - 230) <= 3 && std::abs(g - 230) <= 3 && std::abs(b - 227) <= 3;
    });
    return {100 * n / std::max(1, a.w * a.h), ink_runs(img, a, true, 4)};
}

// The sidebar inspector shows its own bottom toolbar (its commands' icons
// on the toolbar's background) at the foot of the drawer; its frame has no
// drawer of its own and leaves the window's bounds alone.
TEST_F(DrawerTabs, TheSidebarInspectorShowsItsOwnToolbar) {
    window_patcher p;
    ASSERT_NE(p.view, nullptr);
    p.select(0);
    bound<void (*)(object *, symbol *)>("drawercontroller_clicked")(p.controller(), S("Inspector"));
    ASSERT_TRUE(serve_until([&] { return p.drawer_settled(); }));
    object *inspector = p.active_view();
    ASSERT_NE(inspector, nullptr);
    const int width = settled_width();
    const long drawer = p.drawer_width();

    drawer_foot foot;
    ASSERT_TRUE(serve_until([&] { return (foot = foot_of(drawer)).shows_toolbar(4); }))
        << foot.icons.size() << " icons, " << foot.background << "% toolbar background";
    keep("sidebar_inspector_toolbar");

    // Its frame takes no drawer, and the window keeps its width.
    object *console_before = p.active_view();
    open_in_drawer(inspector, nullptr);
    EXPECT_EQ(object_attr_getlong(inspector, S("patcherdraweropen")), 0);
    EXPECT_EQ(p.active_view(), console_before);
    serve_until([] { return false; }, 300);
    EXPECT_EQ(settled_width(), width);
    EXPECT_EQ(p.drawer_width(), drawer);
}

// The Mappings tab (opened as the right toolbar's button does) shows the
// mappings window's view in the drawer, with that window's own toolbar at
// the drawer's foot, and leaves the host window's width and its menu bar
// alone (the mappings window's own has none).
TEST_F(DrawerTabs, TheMappingsTabShowsTheMappingsViewWithItsToolbar) {
    window_patcher p;
    ASSERT_NE(p.view, nullptr);
    object *holder = nullptr;
    object_method(p.view, S("getholder"), &holder);
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(object_attr_getlong(holder, S("hasmenu")), 1);
    auto mappings = bound<void (*)(object *)>("drawercontroller_mappings");
    ASSERT_NE(mappings, nullptr);
    mappings(p.controller());
    ASSERT_TRUE(serve_until([&] { return p.drawer_settled(); }));
    EXPECT_EQ(p.active_name(), S("Mappings"));
    object *shown = p.active_view();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(visible(shown));
    const int width = settled_width();
    // Remove, delete, undo, redo, open and save.
    drawer_foot foot;
    EXPECT_TRUE(serve_until([&] { return (foot = foot_of(p.drawer_width())).shows_toolbar(6); }))
        << foot.icons.size() << " icons, " << foot.background << "% toolbar background";
    keep("sidebar_mappings");
    EXPECT_EQ(settled_width(), width);
    EXPECT_EQ(object_attr_getlong(holder, S("hasmenu")), 1);
}

}  // namespace
