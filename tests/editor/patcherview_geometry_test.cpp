// Where a patcher view is and how it shows and hides, with the test's own
// copy of the view and of the toolkit on an Xvfb of the test's own: its
// rectangles and window rectangle, the visible canvas rectangle, the aspect
// command, the zoom table and pixel scale, the view under a screen point, the
// component that represents it, pop-up menus over a zoomed canvas, the
// keyboard focus on showing, hiding without moving the window, and patchers
// shown inside boxes of each other. Runs as the editor.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using namespace qor::editor;

const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }
atom AS(const char *s) { return qor::test::S(s); }
using qor::test::O;

// What the objects of the test heard, in order.
std::vector<std::string> g_heard;

std::string rect_text(const t_rect &r) {
    char line[96];
    std::snprintf(line, sizeof line, "%g %g %g %g", r.x, r.y, r.width, r.height);
    return line;
}

// A window of the test's: its "size" is what the aspect command sets.
struct test_window {
    object ob;
    double size[2];
};
qorclass *window_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pvg.window", nullptr, nullptr, sizeof(test_window), nullptr, 0);
        class_addattr(k, attr_offset_array_new("size", S("float64"), 2, 0, nullptr, nullptr, 0,
                                               offsetof(test_window, size)));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// A window holder of the test's: notes the messages of the window rectangle,
// answers "getwind" and "focusonvis" as the test sets, and, when told to,
// moves the view's window on "invis" (as a window manager might).
struct test_holder {
    object ob;
    object *view;
    object *commandtarget;
};
object *g_window = nullptr;
long g_focusonvis = 1;
bool g_move_on_invis = false;
void *holder_new(symbol *, long argc, atom *argv) {
    auto *h = static_cast<test_holder *>(object_alloc(class_findbyname(S("nobox"), S("pvg.holder"), nullptr)));
    if (h) h->view = argc > 0 ? atom_getobj(argv) : nullptr;
    return h;
}
void holder_setrect(test_holder *, t_rect *r) { g_heard.push_back("setrect " + rect_text(*r)); }
void holder_will(test_holder *) { g_heard.push_back("willsetwindowrect"); }
void holder_did(test_holder *) { g_heard.push_back("didsetwindowrect"); }
void *holder_getwind(test_holder *) { return g_window; }
long holder_focusonvis(test_holder *) { return g_focusonvis; }
void holder_vis(test_holder *, long) {}
void holder_invis(test_holder *x, long) {
    if (!g_move_on_invis || !x->view) return;
    if (PatcherComponent *c = as_view(x->view)->canvas)
        c->getTopLevelComponent()->setTopLeftPosition(c->getTopLevelComponent()->getPosition() + juce::Point<int>(40, 30));
}
qorclass *holder_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pvg.holder", qor::kernel::as_method(holder_new), nullptr, sizeof(test_holder),
                                nullptr, ARG_ATOMS, 0);
        auto direct = [k](const char *name, auto fn) {
            class_addmethod(k, qor::kernel::as_method(fn), name, ARG_DIRECT, 0);
        };
        direct("setrect", holder_setrect);
        direct("willsetwindowrect", holder_will);
        direct("didsetwindowrect", holder_did);
        direct("getwind", holder_getwind);
        direct("focusonvis", holder_focusonvis);
        direct("vis", holder_vis);
        direct("invis", holder_invis);
        class_addattr(k, attr_offset_new("commandtarget", S("object"), 0, nullptr, nullptr,
                                         offsetof(test_holder, commandtarget)));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// An owner (the box of an embedded view, say): answers "getcomponent" with
// the component the test gives, and "setrect" and "setwindowrect" with
// whether it takes them.
struct test_owner {
    object ob;
    juce::Component *component;
    long takes;
};
void owner_getcomponent(test_owner *x, juce::Component **out) { *out = x->component; }
long owner_setrect(test_owner *x, object *, t_rect *r) {
    g_heard.push_back("owner setrect " + rect_text(*r));
    return x->takes;
}
long owner_setwindowrect(test_owner *x, object *, t_rect *r) {
    g_heard.push_back("owner setwindowrect " + rect_text(*r));
    return x->takes;
}
qorclass *owner_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pvg.owner", nullptr, nullptr, sizeof(test_owner), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(owner_getcomponent), "getcomponent", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(owner_setrect), "setrect", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(owner_setwindowrect), "setwindowrect", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// An object in a box that counts the "closebang" its patcher sends.
struct closer {
    object ob;
};
long g_closebangs = 0;
void *closer_new(symbol *, long, atom *) {
    return object_alloc(class_findbyname(S("box"), S("pvg.closer"), nullptr));
}
void closer_closebang(closer *) { ++g_closebangs; }
qorclass *closer_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pvg.closer", qor::kernel::as_method(closer_new), nullptr, sizeof(closer), nullptr,
                                ARG_ATOMS, 0);
        class_addmethod(k, qor::kernel::as_method(closer_closebang), "closebang", ARG_DIRECT, 0);
        class_register(S("box"), k);
        return k;
    }();
    return c;
}

// Where the view's pop-up menus were asked to show.
struct popup_call {
    object *window;
    long x, y;
};
std::vector<popup_call> g_popups;

}  // namespace

extern "C" {
// The canvas asks whether a box that shows its patcher gives it a background: none here.
void jpatcher_bgcolor_override(object *, t_jrgba *) {}

// The menu pops up here, not on the screen: the test notes where it would.
long jmenu_popup(t_jmenu *, object *window, long px, long py, symbol *) {
    g_popups.push_back({window, px, py});
    return 0;
}
}

namespace {

class ViewGeometry : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = new qor::test::gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        holder_class();
        owner_class();
        window_class();
        closer_class();
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        g_heard.clear();
        g_popups.clear();
        g_window = nullptr;
        g_focusonvis = 1;
        g_move_on_invis = false;
        g_closebangs = 0;
    }
    void TearDown() override {
        for (auto it = views.rbegin(); it != views.rend(); ++it) object_free(*it);
        for (object *p : patchers) object_free(p);
        for (object *o : others) object_free(o);
    }
    object *patcher() {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        patchers.push_back(p);
        return p;
    }
    // A view of the patcher with the given holder class ("" for none), its
    // canvas w by h.
    patcherview *view(object *p, const char *holder = "", int w = 400, int h = 300) {
        std::vector<atom> args{O(p), AS(holder)};
        auto *v = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 2, args.data()));
        if (!v) return nullptr;
        views.push_back(v);
        auto *x = as_view(v);
        x->canvas->setBounds(0, 0, w, h);
        return x;
    }
    // The view's canvas as a window of its own at (x, y).
    static void on_desktop(patcherview *x, int left, int top) {
        x->canvas->setTopLeftPosition(left, top);
        x->canvas->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        x->canvas->setVisible(true);
    }
    t_jbox *box_at(object *p, const t_rect &r) {
        t_dictionary *d = dictionary_fromjson("{\"qorclass\": \"newobj\", \"text\": \"+ 1\"}");
        dictionary_appendobject_flags(d, S("#P"), p, DICTIONARY_FLAG_REFERENCE);
        atom a = O(reinterpret_cast<object *>(d));
        auto *b = static_cast<t_jbox *>(object_new_typed(S("box"), S("newobj"), 1, &a));
        object_free(d);
        if (b) {
            t_rect rr = r;
            jbox_set_patching_rect(b, &rr);
        }
        return b;
    }
    test_owner *owner(juce::Component *component, long takes) {
        auto *o = static_cast<test_owner *>(object_alloc(owner_class()));
        o->component = component;
        o->takes = takes;
        others.push_back(&o->ob);
        return o;
    }
    static qor::test::gui_session *session_;
    std::vector<object *> views, patchers, others;
};
qor::test::gui_session *ViewGeometry::session_ = nullptr;

t_qor_err set_rect_attr(object *v, const char *name, const t_rect &r) {
    double d[4] = {r.x, r.y, r.width, r.height};
    return object_attr_setdouble_array(v, S(name), 4, d);
}

// --- Rectangles -----------------------------------------------------------------------------------------

// "rect" goes to the holder as the canvas bounds; an owner that takes it
// leaves the holder out; without a holder nothing is done.
TEST_F(ViewGeometry, SetRectGoesToTheOwnerOrTheHolder) {
    object *p = patcher();
    patcherview *held = view(p, "pvg.holder");
    EXPECT_EQ(set_rect_attr(&held->ob, "rect", {10, 20, 300, 200}), 0);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"setrect 10 20 300 200"}));
    g_heard.clear();
    held->owner = &owner(nullptr, 1)->ob;
    set_rect_attr(&held->ob, "rect", {1, 2, 3, 4});
    EXPECT_EQ(g_heard, (std::vector<std::string>{"owner setrect 1 2 3 4"})) << "the owner took it";
    held->owner = nullptr;
    patcherview *embedded = view(p);
    g_heard.clear();
    EXPECT_NE(set_rect_attr(&embedded->ob, "rect", {1, 2, 3, 4}), 0);
    EXPECT_TRUE(g_heard.empty());
}

// The window's bounds are the whole pixels that cover the rectangle: the
// floor of the left and top, the ceiling of the right and bottom. Without a
// window the holder gets the rectangle as it is.
TEST_F(ViewGeometry, SetWindowRectCoversTheRectangleInWholePixels) {
    patcherview *x = view(patcher(), "pvg.holder");
    EXPECT_EQ(set_rect_attr(&x->ob, "windowrect", {10.4, 20.6, 100.2, 50}), 0);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"willsetwindowrect", "setrect 10.4 20.6 100.2 50",
                                                 "didsetwindowrect"}))
        << "no window yet";
    on_desktop(x, 200, 150);
    juce::ComponentPeer *peer = x->canvas->getPeer();
    ASSERT_NE(peer, nullptr);
    g_heard.clear();
    set_rect_attr(&x->ob, "windowrect", {10.4, 20.6, 100.2, 50});
    EXPECT_EQ(peer->getBounds(), juce::Rectangle<int>(10, 20, 101, 51));
    EXPECT_EQ(g_heard, (std::vector<std::string>{"willsetwindowrect", "didsetwindowrect"}));
    double w[4] = {0, 0, 0, 0};
    ASSERT_EQ(object_attr_getdouble_array(&x->ob, S("windowrect"), 4, w), 4);
    EXPECT_EQ(w[0], 10);
    EXPECT_EQ(w[2], 101);
    g_heard.clear();
    x->owner = &owner(nullptr, 1)->ob;
    set_rect_attr(&x->ob, "windowrect", {1, 2, 3, 4});
    EXPECT_EQ(g_heard, (std::vector<std::string>{"owner setwindowrect 1 2 3 4"}));
    x->owner = nullptr;
    x->canvas->removeFromDesktop();
}

// Showing a canvas rectangle zooms so that it fits with room for the scroll
// bars it needs; one that fits at zoom 1 but for the scroll bars is shown at
// zoom 1, not a little below. The view then scrolls to its corner.
TEST_F(ViewGeometry, ShowingACanvasRectangleZoomsItToFit) {
    object *p = patcher();
    box_at(p, {900, 700, 60, 22});
    patcherview *x = view(p, "", 400, 300);
    object_attr_setlong(&x->ob, S("enablehscroll"), 1);
    object_attr_setlong(&x->ob, S("enablevscroll"), 1);
    const double t = x->canvas->viewport->getScrollBarThickness();
    ASSERT_GT(t, 0);
    struct Case {
        t_rect r;
        double zoom;
    };
    const Case cases[] = {
        {{0, 0, 400, 300}, 1.0},
        {{0, 0, 800, 600}, std::min((400 - t) / 800, (300 - t) / 600)},
        {{100, 60, 200, 150}, std::min((400 - t) / 200, (300 - t) / 150)},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(set_rect_attr(&x->ob, "visiblecanvasrect", c.r), 0);
        EXPECT_NEAR(object_attr_getfloat(&x->ob, S("zoomfactor")), c.zoom, 0.002) << rect_text(c.r);
        double v[4] = {0, 0, 0, 0};
        ASSERT_EQ(object_attr_getdouble_array(&x->ob, S("visiblecanvasrect"), 4, v), 4);
        EXPECT_NEAR(v[0], c.r.x, 1.0) << rect_text(c.r);
        EXPECT_NEAR(v[1], c.r.y, 1.0) << rect_text(c.r);
    }
    // The span covers the box far out, at any zoom.
    double span[4] = {0, 0, 0, 0};
    ASSERT_EQ(object_attr_getdouble_array(&x->ob, S("viewspan"), 4, span), 4);
    EXPECT_GE(span[0] + span[2], 959);
    EXPECT_GE(span[1] + span[3], 721);
    double bad[4] = {0, 0, 0, 100};
    EXPECT_NE(object_attr_setdouble_array(&x->ob, S("visiblecanvasrect"), 4, bad), 0) << "no width";
}

// --- Zoom and scale -------------------------------------------------------------------------------------

TEST_F(ViewGeometry, TheZoomTableAndThePixelScale) {
    long count = 0;
    const long *table = nullptr;
    patcherview_get_zoomtable(nullptr, &count, &table);
    ASSERT_EQ(count, 11);
    EXPECT_EQ(std::vector<long>(table, table + count),
              (std::vector<long>{10, 25, 50, 75, 100, 125, 150, 200, 300, 400, 800}));
    patcherview *x = view(patcher());
    const double screen = object_attr_getfloat(&x->ob, S("pixelscalefactor"));
    EXPECT_GT(screen, 0);
    patcherview_set_zoomfactor(&x->ob, 2.0);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(&x->ob, S("pixelscalefactor")), 2 * screen);
}

// The aspect command sizes the window to the ratio at its height; asking
// again for the same aspect changes nothing; "aspect_none" sizes nothing.
TEST_F(ViewGeometry, TheAspectCommandKeepsTheHeight) {
    auto *w = static_cast<test_window *>(object_alloc(window_class()));
    others.push_back(&w->ob);
    g_window = &w->ob;
    patcherview *x = view(patcher(), "pvg.holder");
    auto size = [w] { return std::to_string(std::lround(w->size[0])) + "x" + std::to_string(std::lround(w->size[1])); };
    w->size[0] = 600;
    w->size[1] = 450;
    patcherview_aspect(x, S("aspect_16:9"));
    EXPECT_EQ(size(), "800x450");
    EXPECT_EQ(x->aspectwidth, 16);
    EXPECT_EQ(x->aspectheight, 9);
    w->size[0] = 100;
    patcherview_aspect(x, S("aspect_16:9"));
    EXPECT_EQ(size(), "100x450") << "the same aspect again";
    patcherview_aspect(x, S("aspect_square"));
    EXPECT_EQ(size(), "450x450");
    w->size[0] = 120;
    patcherview_aspect(x, S("aspect_none"));
    EXPECT_EQ(size(), "120x450");
    EXPECT_EQ(x->aspectwidth, 0);
    for (const char *bad : {"aspect_wide", "aspect_4:0", "aspect_-3:2"}) {
        patcherview_aspect(x, S(bad));
        EXPECT_EQ(size(), "120x450") << bad;
    }
    EXPECT_EQ(x->aspectcmd, S("aspect_-3:2"));
}

// --- Components and points ------------------------------------------------------------------------------

// The view under a screen point: the innermost canvas's, so a view inside
// another's canvas is found where it lies; none where no canvas is.
TEST_F(ViewGeometry, TheViewUnderAScreenPoint) {
    patcherview *outer = view(patcher(), "", 300, 200);
    patcherview *inner = view(patcher(), "", 100, 80);
    outer->canvas->addAndMakeVisible(inner->canvas);
    inner->canvas->setBounds(150, 100, 100, 80);
    on_desktop(outer, 200, 150);
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([&] { return outer->canvas->isShowing(); }));
    EXPECT_EQ(patcherview_findpatcherview(220, 170), &outer->ob);
    EXPECT_EQ(patcherview_findpatcherview(200 + 160, 150 + 110), &inner->ob);
    EXPECT_EQ(patcherview_findpatcherview(20, 20), nullptr);
    EXPECT_EQ(patcherview_findpatcherview(900, 700), nullptr);
    outer->canvas->removeChildComponent(inner->canvas);
    outer->canvas->removeFromDesktop();
}

// A view embedded in a box is represented by the component its owner
// answers; an owner that answers none leaves the canvas.
TEST_F(ViewGeometry, TheComponentOfAViewInABoxIsTheOwnersWhenItHasOne) {
    patcherview *x = view(patcher());
    juce::Component box_component;
    x->owner = &owner(&box_component, 0)->ob;
    juce::Component *got = nullptr;
    object_method(&x->ob, S("getcomponent"), &got);
    EXPECT_EQ(got, &box_component);
    x->owner = &owner(nullptr, 0)->ob;
    object_method(&x->ob, S("getcomponent"), &got);
    EXPECT_EQ(got, x->canvas);
    x->owner = nullptr;
}

// A pop-up menu shown at a box's screen point, found through the view's
// "canvastoscreen" at zoom 2 (which answers 0, as the menus near a box
// require), lands where the box is on screen, owned by
// the view's window (the view itself without a holder); a holder without
// a window shows none.
TEST_F(ViewGeometry, APopupMenuAtABoxLandsOnTheBoxAtZoomTwo) {
    object *p = patcher();
    t_jbox *box = box_at(p, {30, 20, 60, 22});
    patcherview *x = view(p, "", 300, 200);
    on_desktop(x, 120, 90);
    patcherview_set_zoomfactor(&x->ob, 2.0);
    x->canvas->scrollViewportTo({0, 0}, false);
    long sx = 0, sy = 0;
    ASSERT_EQ(patcherview_canvas_to_screen(&x->ob, 30, 20, &sx, &sy), 0);
    juce::Component *item = x->canvas->boxComponentFromBox(&box->b_ob);
    ASSERT_NE(item, nullptr);
    // The box's rectangle starts the component's margin (7 units) inside it.
    const juce::Point<int> at = item->getScreenPosition() + juce::Point<int>(14, 14);
    EXPECT_NEAR(sx, at.x, 1);
    EXPECT_NEAR(sy, at.y, 1);
    auto *menu = reinterpret_cast<t_jmenu *>(&g_popups);
    object_method(&x->ob, S("popupmenu"), menu, reinterpret_cast<void *>(sx), reinterpret_cast<void *>(sy));
    ASSERT_EQ(g_popups.size(), 1u);
    EXPECT_EQ(g_popups[0].window, &x->ob);
    EXPECT_EQ(g_popups[0].x, sx);
    EXPECT_EQ(g_popups[0].y, sy);
    patcherview *held = view(p, "pvg.holder");
    object_method(&held->ob, S("popupmenu"), menu, reinterpret_cast<void *>(1), reinterpret_cast<void *>(2));
    EXPECT_EQ(g_popups.size(), 1u) << "no window, no menu";
    x->canvas->removeFromDesktop();
}

// --- Showing and hiding ---------------------------------------------------------------------------------

// "vis" gives the canvas the keyboard focus; "makevisible" leaves it where
// it was.
TEST_F(ViewGeometry, OnlyVisMovesTheKeyboardFocus) {
    juce::Component other;
    other.setWantsKeyboardFocus(true);
    other.setBounds(600, 400, 100, 100);
    other.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    other.setVisible(true);
    patcherview *x = view(patcher(), "pvg.holder");
    on_desktop(x, 100, 100);
    other.grabKeyboardFocus();
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([&] { return other.hasKeyboardFocus(false); }));
    object_method(&x->ob, S("makevisible"));
    qor::test::gui_session::dispatch_for(100);
    EXPECT_TRUE(other.hasKeyboardFocus(false));
    EXPECT_FALSE(x->canvas->hasKeyboardFocus(true));
    object_method(&x->ob, S("invis"));
    object_method(&x->ob, S("vis"));
    EXPECT_TRUE(qor::test::gui_session::dispatch_until([&] { return x->canvas->hasKeyboardFocus(true); }));
    EXPECT_FALSE(other.hasKeyboardFocus(false));
    x->canvas->removeFromDesktop();
    other.removeFromDesktop();
}

// A holder that leaves the focus alone: after "vis" the view is visible,
// but no command update is asked for.
TEST_F(ViewGeometry, AHolderThatKeepsTheFocusGetsNoCommandUpdate) {
    patcherview *x = view(patcher(), "pvg.holder");
    g_focusonvis = 0;
    const long before = x->commandupdate_requests;
    object_method(&x->ob, S("vis"));
    EXPECT_EQ(x->visible, 1);
    EXPECT_EQ(x->commandupdate_requests, before);
    object_method(&x->ob, S("invis"));
    g_focusonvis = 1;
    object_method(&x->ob, S("vis"));
    EXPECT_EQ(x->commandupdate_requests, before + 1);
}

// Hiding sends the patcher's objects "closebang", unless the window is being
// made again; and whatever the holder does, the window stays where it was.
TEST_F(ViewGeometry, HidingKeepsTheWindowInPlaceAndTheRebuildQuiet) {
    object *p = patcher();
    ASSERT_NE(newobject_fromboxtext(p, "pvg.closer"), nullptr);
    patcherview *x = view(p, "pvg.holder");
    on_desktop(x, 150, 120);
    g_move_on_invis = true;
    const juce::Rectangle<int> before = x->canvas->getScreenBounds();
    object_method(&x->ob, S("vis"));
    object_method(&x->ob, S("invis"));
    EXPECT_EQ(g_closebangs, 1);
    EXPECT_EQ(x->canvas->getScreenBounds(), before);
    object_method(&x->ob, S("vis"));
    x->rebuildingwindow = 1;
    object_method(&x->ob, S("invis"));
    x->rebuildingwindow = 0;
    EXPECT_EQ(g_closebangs, 1) << "no closebang while the window is made again";
    EXPECT_EQ(x->visible, 0);
    x->canvas->removeFromDesktop();
}

// --- Patchers inside boxes ------------------------------------------------------------------------------

// A nested canvas shows no patcher that a canvas around it shows: with A
// showing B showing A, the inner B shows no A again; a top-level canvas may
// show its own patcher once.
TEST_F(ViewGeometry, PatchersShowingEachOtherStopAfterOneRound) {
    object *a = patcher(), *b = patcher(), *c = patcher();
    patcherview *top_a = view(a), *in_a = view(b), *subview_a = view(a), *subview_b = view(b), *subview_c = view(c);
    top_a->canvas->addChildComponent(in_a->canvas);
    struct Case {
        patcherview *canvas;
        patcherview *subview;
        bool refused;
    };
    for (const Case &k : {Case{in_a, subview_a, true}, Case{in_a, subview_b, true}, Case{in_a, subview_c, false},
                          Case{top_a, subview_a, false}, Case{top_a, subview_b, false}})
        EXPECT_EQ(k.canvas->canvas->wouldShowAnEnclosingPatcher(&k.subview->ob), k.refused)
            << (k.canvas == in_a ? "nested" : "top") << " showing " << (k.subview->patcher == a ? "A" : k.subview->patcher == b ? "B" : "C");
    EXPECT_FALSE(in_a->canvas->wouldShowAnEnclosingPatcher(nullptr));
    top_a->canvas->removeChildComponent(in_a->canvas);
    EXPECT_FALSE(in_a->canvas->wouldShowAnEnclosingPatcher(&subview_a->ob)) << "no longer nested";
}

}  // namespace
