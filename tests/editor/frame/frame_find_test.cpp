// The find bar of a patcher window as the user meets it, on an Xvfb of the
// test's own with the test's copy of the toolkit, of the patcher view, of the
// frame and of the frame's calls into its find bar: typing in the bar finds
// the boxes, Next selects them, the second result text opens the
// subpatcher's tab and searches there; a tab shown while the bar is open
// searches its own patcher; the bar follows the view's lock to its find
// master and back; "moreinfo" opens the info strip's menu from any tab's
// view; a 560-pixel window keeps the result texts clear of the buttons.
// Mouse and key events go through the window's peer as the X server's
// events do; the deferred searches run from the kernel's queue. Pictures
// are kept in the build folder's artefacts/frame_find.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/look_and_feel.h"
#include "displaced_class.h"
#include "editor/canvas/patcher_component.h"
#include "editor/frame/frame_services.h"
#include "editor/frame/info_strip.h"
#include "editor/frame/patcher_frame.h"
#include "editor/frame/patcher_tabs.h"
#include "editor/text/find_bar.h"
#include "editor/view/patcherview.h"
#include "event_window.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "theme_colour.h"

namespace {

using namespace qor::editor::frame;
using qor::editor::as_view;
using qor::editor::FindComponent;
using qor::kernel::as_method;
using qor::test::gui_session;
using Window = qor::test::event_window;

const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }

// --- The window holder: names the window's root view and its command target ---------------------------

struct holder {
    object ob;
    object *assoc;
    object *commandtarget;
};
void holder_nothing(holder *) {}
object *holder_getwind(holder *x) { return &x->ob; }
// The window bounds the view last asked its holder for.
t_rect g_window_rect{};
long holder_setrect(holder *, t_rect *r) {
    if (r) g_window_rect = *r;
    return -1;
}
qorclass *holder_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("ff.holder", nullptr, nullptr, sizeof(holder), nullptr, 0);
        class_addattr(k, attr_offset_new("assoc", S("object"), 0, nullptr, nullptr, offsetof(holder, assoc)));
        class_addattr(k, attr_offset_new("commandtarget", S("object"), 0, nullptr, nullptr,
                                         offsetof(holder, commandtarget)));
        for (const char *m : {"vis", "invis", "retain", "imbed", "getdefaultfocuscomponent"})
            class_addmethod(k, as_method(holder_nothing), m, ARG_DIRECT, 0);
        class_addmethod(k, as_method(holder_getwind), "getwind", ARG_DIRECT, 0);
        class_addmethod(k, as_method(holder_setrect), "setrect", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// --- A find master for the locked view: shows its own component, offers no Select All --------------------

std::vector<std::string> g_master_heard;
juce::Component g_master_component;
struct master {
    object ob;
};
void master_showfind(master *, juce::Component **out) {
    g_master_heard.push_back("showfind");
    if (out) *out = &g_master_component;
}
long master_enableselectall(master *) { return 0; }
template <int I>
void master_heard(master *) {
    static const char *const names[] = {"findnextclicked", "findprevclicked", "findtextchanged"};
    g_master_heard.emplace_back(names[I]);
}
qorclass *master_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("ff.master", nullptr, nullptr, sizeof(master), nullptr, 0);
        class_addmethod(k, as_method(master_showfind), "showfind", ARG_DIRECT, 0);
        class_addmethod(k, as_method(master_enableselectall), "find_enableselectall", ARG_DIRECT, 0);
        class_addmethod(k, as_method(master_heard<0>), "findnextclicked", 0);
        class_addmethod(k, as_method(master_heard<1>), "findprevclicked", 0);
        class_addmethod(k, as_method(master_heard<2>), "findtextchanged", 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// --- The info strip's object menu, recorded -------------------------------------------------------------

std::vector<std::string> g_object_menus;
void record_object_menu(symbol *, symbol *cls, symbol *, long, t_jpopupmenu **menu, void **list) {
    g_object_menus.emplace_back(cls->name);
    *menu = jpopupmenu_create();
    jpopupmenu_additem(*menu, 1, "Open Help", nullptr, 0, 0, nullptr);
    *list = nullptr;
}
int answer_nothing(t_jpopupmenu *, t_rect, int) { return 0; }

// The theme colours of the bar, as the program's theme gives them.
void define_theme() {
    using qor::test::define_colour;
    define_colour("toolbar_searchbar_background", juce::Colour(250, 250, 250));
    define_colour("toolbar_searchbar_text", juce::Colour(40, 40, 40));
    define_colour("toolbar_searchbar_hilite", juce::Colour(180, 200, 255));
    define_colour("toolbar_searchbar_emptytext", juce::Colour(140, 140, 140));
    define_colour("qorwindow_posttext", juce::Colour(20, 20, 20));
    define_colour("toolbar_enabled_off", juce::Colour(60, 60, 60));
    define_colour("toolbar_background_active", juce::Colour(230, 230, 227));
    define_colour("patcher_inactive_tab", juce::Colour(214, 214, 210));
    define_colour("patcher_tab_top_line", juce::Colour(170, 170, 170));
    define_colour("patcher_tab_bottom_line", juce::Colour(150, 150, 150));
}

// A box in patcher JSON.
std::string box_json(int id, const std::string &text, int x, int y, const std::string &inner = "") {
    std::string b = R"({"box": {"id": "obj-)" + std::to_string(id) + R"(", "qorclass": "newobj", "text": ")" + text +
                    R"(", "patching_rect": [)" + std::to_string(x) + ", " + std::to_string(y) + ", 60, 22]";
    if (!inner.empty()) b += R"(, "patcher": {"boxes": [)" + inner + R"(], "lines": []})";
    return b + "}}";
}

// n boxes of this text, one under the other.
std::string boxes_json(int n, const std::string &text, int firstId) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + box_json(firstId + i, text, 20, 20 + 30 * i);
    return out;
}

class FrameFind : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session("1400x900x24");
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        holder_class();
        master_class();
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no display";
        define_theme();
        look_ = std::make_unique<qor::app::QorLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel(look_.get());
        g_master_heard.clear();
        g_object_menus.clear();
        saved_ = frame_calls();
        frame_calls().popup_above = answer_nothing;
        S("tabmenu_makeobjectmenu")->binding = reinterpret_cast<void *>(&record_object_menu);
    }
    void TearDown() override {
        if (window) window->removeChildComponent(frame.get());
        if (root) as_view(root)->patcherframe = nullptr;
        frame.reset();
        window.reset();
        if (root) object_free(root);
        if (patcher) object_free(patcher);
        if (hold) object_free(&hold->ob);
        if (m) object_free(&m->ob);
        frame_calls() = saved_;
        S("tabmenu_makeobjectmenu")->binding = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        look_.reset();
    }

    // The patcher: three "+ 1" boxes and a subpatcher "alpha" (on a tab when
    // asked) with four "+ 2" boxes.
    void load(const std::string &boxes, bool tabbed = false) {
        t_dictionary *d =
            dictionary_fromjson(("{\"patcher\": {\"rect\": [0, 0, 560, 400], \"boxes\": [" + boxes + "], \"lines\": []}}")
                                    .c_str());
        ASSERT_NE(d, nullptr);
        patcher = jpatcher_load_fromdictionary("found.qorpat", 0, d, 0, nullptr);
        object_free(d);
        ASSERT_NE(patcher, nullptr);
        jpatcher_set_locked(patcher, 0);
        jpatcher_set_title(patcher, S("main"));
        if (tabbed) {
            object *sub = subpatcher_at(20);
            ASSERT_NE(sub, nullptr);
            jpatcher_set_title(sub, S("alpha"));
            jpatcher_set_locked(sub, 0);
            object_attr_setlong(sub, S("showontab"), 1);
        }
    }
    void load_main() {
        load(boxes_json(3, "+ 1", 1) + "," + box_json(10, "p alpha", 300, 20, boxes_json(4, "+ 2", 20)), true);
    }
    // The patcher of the subpatcher box at (300, y).
    object *subpatcher_at(int y) const {
        for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
            t_rect r{};
            jbox_get_patching_rect(reinterpret_cast<t_jbox *>(b), &r);
            if (static_cast<int>(r.x) != 300 || static_cast<int>(r.y) != y) continue;
            object *o = jbox_getobject(reinterpret_cast<t_jbox *>(b));
            return o ? static_cast<object *>(object_method(o, S("subpatcher"), nullptr, nullptr)) : nullptr;
        }
        return nullptr;
    }
    // The root view in a window of its holder, framed, the given width wide,
    // active as a window in front is.
    void show(int width = 700) {
        hold = static_cast<holder *>(object_alloc(holder_class()));
        atom a[2];
        atom_setobj(a, patcher);
        atom_setsym(a + 1, S(""));
        root = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 2, a));
        ASSERT_NE(root, nullptr);
        hold->assoc = root;
        as_view(root)->holder = &hold->ob;
        as_view(root)->canvas->setBounds(0, 0, width, 400);
        frame = std::make_unique<PatcherFrameComponent>(root);
        as_view(root)->patcherframe = static_cast<juce::Component *>(frame.get());
        frame->updateTabs();
        window = std::make_unique<Window>(juce::Rectangle<int>(100, 100, width, 440));
        frame->setBounds(window->getLocalBounds());
        window->addAndMakeVisible(*frame);
        ASSERT_TRUE(gui_session::dispatch_until([this] { return frame->isShowing(); }));
        ASSERT_TRUE(window->focus());
        object_method(root, S("activate"), reinterpret_cast<void *>(1));
        pump(50);
    }
    // The toolkit's events and the kernel's deferred work.
    static void pump(int ms = 60) {
        gui_session::dispatch_until(
            [] {
                sched_dequeue();
                return false;
            },
            ms);
    }
    FindComponent *bar() const { return static_cast<FindComponent *>(frame->findBar.get()); }
    bool bar_open() const {
        return bar() && frame->findContainer && frame->findContainer->showsBar() && !frame->findContainer->isSliding();
    }
    // The menus' Find, as its key or menu item sends it.
    void command(object *view, const char *name) {
        atom a, rv;
        atom_setsym(&a, S(name));
        object_method_typed(view, S("command"), 1, &a, &rv);
    }
    // Find shown, the text typed into its field.
    void find(const char *text) {
        command(root, "find");
        ASSERT_TRUE(gui_session::dispatch_until([this] { return bar_open(); }))
            << (bar() ? "a bar" : "no bar") << " locked " << int(as_view(root)->locked);
        juce::TextEditor &field = bar()->getSearchField().getEditor();
        ASSERT_TRUE(gui_session::dispatch_until([&] { return field.hasKeyboardFocus(false); }));
        window->type(text);
        pump();
    }
    std::string result(int which) const {
        return (which == 1 ? bar()->getResults1Label() : bar()->getResults2Label()).getText().toStdString();
    }
    static std::vector<object *> selection(object *view) {
        long ac = 0;
        atom *av = nullptr;
        std::vector<object *> out;
        if (object_attr_getvalueof(view, S("selectedboxes"), &ac, &av) != 0) return out;
        object *p = object_attr_getobj(view, S("patcher"));
        for (long i = 0; i < ac; ++i) out.push_back(jpatcher_boxfromatom(p, av + i));
        if (av) sysmem_freeptr(av);
        return out;
    }
    object *tab_view(int index) const {
        PatcherTabbedComponent *tabs = frame->getTabs();
        TabData *d = tabs ? tabs->dataForContent(tabs->getPage(index)) : nullptr;
        return d ? d->liveView() : nullptr;
    }
    void click_tab(int index) {
        juce::TabBarButton *b = frame->getTabs()->getTabbedButtonBar().getTabButton(index);
        ASSERT_NE(b, nullptr);
        window->click(*b);
        pump();
    }
    void keep(const std::string &name) { qor::test::keep_png(window->picture(*frame), "frame_find", name); }

    static gui_session *session_;
    std::unique_ptr<qor::app::QorLookAndFeel> look_;
    frame_services saved_{};
    object *patcher = nullptr;
    object *root = nullptr;
    holder *hold = nullptr;
    master *m = nullptr;
    std::unique_ptr<PatcherFrameComponent> frame;
    std::unique_ptr<Window> window;
};
gui_session *FrameFind::session_ = nullptr;

// Typing finds the root patcher's boxes and counts the subpatcher's; Next
// selects them in turn; a click on the second text shows the subpatcher's
// tab, unlocked, and the bar searches there for the same text.
TEST_F(FrameFind, TypingFindsStepsAndTheSecondTextOpensTheSubpatchersTab) {
    load_main();
    show();
    find("+");
    EXPECT_EQ(result(1), "3 matches");
    EXPECT_EQ(result(2), "(4 in a subpatcher)");
    EXPECT_EQ(bar()->getFindMaster(), root);
    EXPECT_TRUE(bar()->getNextButton().isEnabled());
    keep("typed.png");

    window->click(bar()->getNextButton());
    pump();
    ASSERT_EQ(selection(root).size(), 1u);
    object *first = selection(root)[0];
    window->click(bar()->getNextButton());
    pump();
    ASSERT_EQ(selection(root).size(), 1u);
    EXPECT_NE(selection(root)[0], first) << "Next moves on";

    object *alpha = tab_view(1);
    ASSERT_NE(alpha, nullptr);
    ASSERT_EQ(jpatcher_get_firstview(subpatcher_at(20)), alpha);
    object_attr_setchar(alpha, S("locked"), 1);
    window->click(bar()->getResults2Label(), {8, 8});
    pump(150);
    EXPECT_EQ(frame->getTabs()->getCurrentTabIndex(), 1) << "the subpatcher's tab shows";
    EXPECT_EQ(object_attr_getlong(alpha, S("locked")), 0) << "unlocked to search";
    EXPECT_EQ(bar()->getFindMaster(), alpha);
    EXPECT_EQ(bar()->getFindText(), "+");
    EXPECT_EQ(result(1), "4 matches");
    EXPECT_EQ(result(2), "");
    window->click(bar()->getNextButton());
    pump();
    ASSERT_EQ(selection(alpha).size(), 1u);
    EXPECT_EQ(jbox_get_patcher(reinterpret_cast<t_jbox *>(selection(alpha)[0])), subpatcher_at(20));
    keep("subpatcher_tab.png");
}

// With the bar open, each tab shown searches its own patcher; a closed bar
// stays closed.
TEST_F(FrameFind, ATabShownWhileTheBarIsOpenSearchesItsOwnPatcher) {
    load_main();
    show();
    find("+");
    ASSERT_EQ(result(1), "3 matches");
    click_tab(1);
    object *alpha = tab_view(1);
    EXPECT_EQ(bar()->getFindMaster(), alpha);
    EXPECT_EQ(result(1), "4 matches");
    EXPECT_EQ(result(2), "");
    click_tab(0);
    EXPECT_EQ(bar()->getFindMaster(), root);
    EXPECT_EQ(result(1), "3 matches");
    EXPECT_EQ(result(2), "(4 in a subpatcher)");

    window->click(bar()->getDoneButton());
    ASSERT_TRUE(gui_session::dispatch_until([this] { return !frame->findContainer->isSliding(); }));
    EXPECT_FALSE(frame->findContainer->showsBar());
    click_tab(1);
    pump(200);
    EXPECT_FALSE(frame->findContainer->showsBar()) << "a closed bar is not opened by a tab";
    EXPECT_EQ(bar()->getFindMaster(), root);
}

// Locking hands the bar to the find master: a bar opened unlocked closes,
// one opened while locked shows for the master (without Select All) and
// its buttons reach the master; unlocking gives the bar back to the view,
// open as it was.
TEST_F(FrameFind, TheBarFollowsTheLockToTheFindMasterAndBack) {
    load(boxes_json(3, "+ 1", 1));
    show();
    m = static_cast<master *>(object_alloc(master_class()));
    object_attr_setobj(root, S("findmaster"), &m->ob);
    find("+");
    ASSERT_EQ(result(1), "3 matches");

    object_attr_setchar(root, S("locked"), 1);
    ASSERT_TRUE(gui_session::dispatch_until([this] { return !frame->findContainer->isSliding(); }));
    EXPECT_FALSE(frame->findContainer->showsBar()) << "opened unlocked: closed while locked";
    EXPECT_EQ(bar()->getFindMaster(), &m->ob);

    object_method(root, S("executefind"), "x");
    ASSERT_TRUE(gui_session::dispatch_until([this] { return bar_open(); }));
    EXPECT_EQ(g_master_heard, std::vector<std::string>{"showfind"});
    EXPECT_EQ(bar()->getFindMaster(), &m->ob);
    EXPECT_EQ(bar()->getSelectAllButton().getParentComponent(), nullptr) << "the master offers no Select All";
    window->click(bar()->getNextButton());
    EXPECT_EQ(g_master_heard.back(), "findnextclicked");
    keep("locked_master.png");

    g_master_heard.clear();
    object_attr_setchar(root, S("locked"), 0);
    ASSERT_TRUE(gui_session::dispatch_until([this] { return bar_open(); })) << "open unlocked before: open again";
    EXPECT_EQ(bar()->getFindMaster(), root);
    window->click(bar()->getNextButton());
    pump();
    EXPECT_TRUE(g_master_heard.empty());
    EXPECT_EQ(selection(root).size(), 1u) << "the view steps through its own results";

    object_attr_setchar(root, S("locked"), 1);
    ASSERT_TRUE(gui_session::dispatch_until([this] { return !frame->findContainer->isSliding(); }));
    EXPECT_TRUE(frame->findContainer->showsBar()) << "opened while locked: open while locked";
    EXPECT_EQ(bar()->getFindMaster(), &m->ob);
    object_attr_setobj(root, S("findmaster"), nullptr);
    object_attr_setchar(root, S("locked"), 0);
    object_attr_setchar(root, S("locked"), 1);
    ASSERT_TRUE(gui_session::dispatch_until([this] { return !frame->findContainer->isSliding(); }));
    EXPECT_FALSE(frame->findContainer->showsBar()) << "no master: nothing to show while locked";
}

// "moreinfo" (a key command) opens the info strip's menu of the class its
// title names, from the root view and from a tab's view alike; a strip
// without a title offers none.
TEST_F(FrameFind, MoreInfoOpensTheInfoStripsMenuFromAnyView) {
    load_main();
    show();
    frame->setClueBarVisible(true);
    frame->clueContainer->finishSlide();
    auto moreinfo = [](object *view) {
        method fn = object_method_direct_getmethod(view, S("moreinfo"));
        ASSERT_NE(fn, nullptr);
        atom none{};
        qor::kernel::fn_cast<void (*)(object *, long, atom *, double, double)>(fn)(view, 0, &none, 10, 10);
    };
    object_method(root, S("writeinfo"), reinterpret_cast<void *>(5), nullptr, "metro", "bang starts it");
    pump();
    ASSERT_TRUE(frame->getInfoStrip()->isVisible());
    moreinfo(root);
    EXPECT_EQ(g_object_menus, std::vector<std::string>{"metro"});
    object_method(root, S("writeinfo"), reinterpret_cast<void *>(5), nullptr, "counter", "counts");
    moreinfo(tab_view(1));
    EXPECT_EQ(g_object_menus, (std::vector<std::string>{"metro", "counter"})) << "a tab's view reaches the window's strip";
    object_method(root, S("writeinfo"), reinterpret_cast<void *>(2), nullptr, "", "text only");
    moreinfo(root);
    EXPECT_EQ(g_object_menus.size(), 2u) << "no title, no menu";
}

// In a window 560 pixels wide the result texts keep to the right but stop
// short of Next; the count stays whole.
TEST_F(FrameFind, AWindow560PixelsWideKeepsTheResultsClearOfTheButtons) {
    load(boxes_json(12, "+ 1", 1) + "," + box_json(20, "p a", 300, 20, boxes_json(1, "+ 2", 30)) + "," +
         box_json(21, "p b", 300, 60, boxes_json(2, "+ 3", 40)) + "," +
         box_json(22, "p c", 300, 100, boxes_json(3, "+ 4", 50)));
    show(560);
    find("+");
    ASSERT_EQ(result(1), "12 matches");
    ASSERT_EQ(result(2), "(3 subpatchers have matches)");
    FindComponent *b = bar();
    EXPECT_EQ(b->getWidth(), frame->findContainer->getWidth());
    const int next = b->getNextButton().getRight();
    EXPECT_GE(b->getResults1Label().getX(), next + 5);
    EXPECT_EQ(b->getResults1Label().getWidth(),
              b->getResults1Label().getFont().getStringWidth("12 matches") + b->getHeight()) << "the count whole";
    EXPECT_EQ(b->getResults2Label().getRight(), b->getWidth() - 5);
    keep("narrow_560.png");
}

// A script that sizes the window sets the canvas rectangle; the frame asks
// the holder for the bounds around it. A canvas wider or higher than an int
// holds asks for bounds at least as large as a merely huge one does (the
// holder fits them to the monitor), never for a sliver of a window, and an
// edge that is not a number asks for finite bounds.
TEST_F(FrameFind, CanvasRectanglesBeyondTheScreenAskForBoundsAroundThem) {
    load(boxes_json(1, "+ 1", 1));
    show();
    auto asked = [this](double x, double y, double w, double h) {
        atom a[4];
        atom_setfloat(a, x);
        atom_setfloat(a + 1, y);
        atom_setfloat(a + 2, w);
        atom_setfloat(a + 3, h);
        g_window_rect = t_rect{-1, -1, -1, -1};
        object_attr_setvalueof(root, S("rect"), 4, a);
        return g_window_rect;
    };
    const t_rect huge = asked(0, 0, 100000, 100000);
    ASSERT_GE(huge.width, 100000);
    ASSERT_GE(huge.height, 100000);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct row {
        const char *what;
        double x, y, w, h;
    };
    for (const row &r : {row{"3e9", 0, 0, 3e9, 3e9}, row{"1e308", 0, 0, 1e308, 1e308}, row{"infinite", 0, 0, inf, inf},
                         row{"2^31 less the frame", 0, 0, 2147483647.0 - 10, 2147483647.0 - 10}}) {
        const t_rect b = asked(r.x, r.y, r.w, r.h);
        EXPECT_GE(b.width, huge.width) << r.what;
        EXPECT_GE(b.height, huge.height) << r.what;
        EXPECT_LE(b.x, huge.x) << r.what;
        EXPECT_LE(b.y, huge.y) << r.what;
    }
    for (const row &r : {row{"not a number", nan, nan, nan, nan}, row{"not a number wide", 10, 10, nan, 300},
                         row{"far left", -1e300, 10, 300, 200}}) {
        const t_rect b = asked(r.x, r.y, r.w, r.h);
        for (double v : {b.x, b.y, b.width, b.height}) EXPECT_TRUE(std::isfinite(v)) << r.what;
        EXPECT_GE(b.width, 0) << r.what;
        EXPECT_GE(b.height, 0) << r.what;
    }
}

}  // namespace
