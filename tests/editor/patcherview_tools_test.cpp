// The view's tools around its window: the sidebar commands and their
// enabling against a drawer that a small frame of the test's own shows, the
// reference item, the badges and progress bars over toolbar icons, the box
// menus (context items, parents, prototypes) and the images and PNG export
// of a view. With the test's own copy of the view and of the toolkit on an
// Xvfb of the test's own; runs as the editor.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "editor/canvas/zoom_controller.h"
#include "editor/view/patcherview.h"
#include "editor/view/patcherview_boxmenus.h"
#include "editor/view/patcherview_sidebar.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "patcher_standins.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "test_support.h"
#include "theme_colour.h"

namespace {

using namespace qor::editor;

const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }
atom AS(const char *s) { return qor::test::S(s); }
using qor::test::O;

// --- The test's frame: the drawer shows one tab or none -----------------------------------------------

// A component, as the toolbar updates walk the frame's children.
struct fake_frame : juce::Component {
    symbol *tab = nullptr;
    int closes = 0;
    std::vector<double> progress;
};
fake_frame *as_fake(void *f) { return static_cast<fake_frame *>(static_cast<juce::Component *>(f)); }

int g_search_shown = 0;
void drawer_search(object *) { ++g_search_shown; }

// A holder whose window may be one without a drawer.
struct wind {
    object ob;
    char hasgrow;
};
struct holder {
    object ob;
    wind *w;
    object *assoc;  // the window's root view, for a view its drawer shows
};
object *holder_getwind(holder *x) { return &x->w->ob; }
qorclass *wind_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.wind", nullptr, nullptr, sizeof(wind), nullptr, 0);
        class_addattr(k, attr_offset_new("hasgrow", S("char"), 0, nullptr, nullptr, offsetof(wind, hasgrow)));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}
qorclass *holder_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.holder", nullptr, nullptr, sizeof(holder), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(holder_getwind), "getwind", ARG_DIRECT, 0);
        class_addattr(k, attr_offset_new("assoc", S("object"), 0, nullptr, nullptr, offsetof(holder, assoc)));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// An object of the box name space that gives context items: as many as its
// argument says (claiming more than it may write past 256).
struct ctx_object {
    object ob;
    long n;
};
void ctx_contextmenu(ctx_object *x, long *count, symbol **items, t_ptr_int capacity) {
    const long written = std::min<long>(x->n, static_cast<long>(capacity));
    for (long i = 0; i < written; ++i) items[i] = S(("item " + std::to_string(i)).c_str());
    *count = x->n;
}
void *ctx_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<ctx_object *>(object_alloc(class_findbyname(S("box"), S("pt.ctx"), nullptr)));
    if (x) x->n = argc > 0 ? static_cast<long>(atom_getlong(argv)) : 0;
    return x;
}
void ctx_class() {
    static bool made = [] {
        qorclass *k = class_new("pt.ctx", qor::kernel::as_method(ctx_new), nullptr, sizeof(ctx_object), nullptr,
                                ARG_ATOMS, 0);
        class_addmethod(k, qor::kernel::as_method(ctx_contextmenu), "contextmenu", ARG_DIRECT, 0);
        class_register(S("box"), k);
        return true;
    }();
    (void)made;
}

juce::Colour named(const char *name) {
    uint32_t argb = 0;
    jcolor_getjucecolor(S(name), &argb);
    return juce::Colour(argb);
}

bool near(juce::Colour a, juce::Colour b, int tolerance = 3) {
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// The pixels per metre of a PNG's pHYs chunk (0 without one).
long png_ppm(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = bytes.find("pHYs");
    if (at == std::string::npos || at + 8 > bytes.size()) return 0;
    auto u = [&](size_t i) { return static_cast<long>(static_cast<unsigned char>(bytes[i])); };
    return (u(at + 4) << 24) | (u(at + 5) << 16) | (u(at + 6) << 8) | u(at + 7);
}

}  // namespace

// The copy of the canvas asks the pending layer for a box's background; no
// box here shows a view.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

class ViewTools : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        wind_class();
        holder_class();
        ctx_class();
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        auto &calls = patcherframe_table();
        calls.drawer_tab = [](void *f) { return as_fake(f)->tab; };
        calls.close_patcher_drawer = [](void *f, symbol *name) {
            if (name && name != as_fake(f)->tab) return;
            ++as_fake(f)->closes;
            as_fake(f)->tab = nullptr;
        };
        patcherframe_bars().set_progress = [](void *f, double v) { as_fake(f)->progress.push_back(v); };
        S("drawercontroller_search")->binding = reinterpret_cast<void *>(&drawer_search);
        g_search_shown = 0;
    }
    void TearDown() override {
        auto &calls = patcherframe_table();
        calls.drawer_tab = nullptr;
        calls.close_patcher_drawer = nullptr;
        patcherframe_bars().set_progress = nullptr;
        S("drawercontroller_search")->binding = nullptr;
        patcherview_prototypes().ask_name = nullptr;
        patcherview_exports().save_dialog = nullptr;
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        for (juce::Component *c : onscreen) c->removeFromDesktop();
        for (auto it = views.rbegin(); it != views.rend(); ++it) {
            as_view(*it)->patcherframe = nullptr;
            as_view(*it)->holder = nullptr;
            // The test's stand-in is not the view's to free.
            if (as_view(*it)->drawercontroller == &controller) as_view(*it)->drawercontroller = nullptr;
            object_free(*it);
        }
        for (object *p : patchers) object_free(p);
        for (object *o : others) object_free(o);
    }
    object *patcher() {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        patchers.push_back(p);
        return p;
    }
    patcherview *view(object *p, int w = 400, int h = 300) {
        auto *v = static_cast<object *>(
            object_new_typed(S("nobox"), S("patcherview"), 2, std::vector<atom>{O(p), AS("")}.data()));
        if (!v) return nullptr;
        views.push_back(v);
        auto *x = as_view(v);
        x->canvas->setBounds(0, 0, w, h);
        return x;
    }
    void show(patcherview *x) {
        PatcherComponent *c = x->canvas;
        c->setTopLeftPosition(50, 50);
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
        onscreen.push_back(c);
        ASSERT_TRUE(qor::test::gui_session::dispatch_until([c] { return c->isShowing(); }));
        qor::test::gui_session::dispatch_for(100);
    }
    t_jbox *box(object *p, const char *text, double x, double y, double w = 60, double h = 22) {
        return reinterpret_cast<t_jbox *>(newobject_sprintf(
            p, "@qorclass newobj @text \"%s\" @patching_rect %g %g %g %g", text, x, y, w, h));
    }
    void select(patcherview *x, std::vector<t_jbox *> boxes) {
        std::vector<atom> a;
        for (t_jbox *b : boxes) a.push_back(O(&b->b_ob));
        x->canvas->setSelectedBoxes(static_cast<long>(a.size()), a.data());
    }
    // The view inside the test's frame, with a drawer controller.
    patcherview *framed(object *p) {
        patcherview *x = view(p);
        x->patcherframe = static_cast<juce::Component *>(&frame);
        if (x->drawercontroller) object_free(x->drawercontroller);
        x->drawercontroller = &controller;
        return x;
    }
    // The view in a window of a holder of its own; the window may have no
    // drawer ("hasgrow" 0).
    wind *in_window(patcherview *x) {
        auto *w = static_cast<wind *>(object_alloc(wind_class()));
        auto *h = static_cast<holder *>(object_alloc(holder_class()));
        h->w = w;
        others.push_back(&h->ob);
        others.push_back(&w->ob);
        x->holder = &h->ob;
        return w;
    }
    long enabled(patcherview *x, const char *command) { return patcherview_updatecommand(x, S(command), nullptr); }
    void command(patcherview *x, const char *name) {
        atom a = AS(name), rv;
        object_method_typed(&x->ob, S("command"), 1, &a, &rv);
    }
    std::string scratch(const char *leaf) {
        const std::string dir = std::filesystem::temp_directory_path() / ("pt_tools_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const std::string path = dir + "/" + leaf;
        std::filesystem::remove_all(path);
        return path;
    }

    static qor::test::gui_session *session_;
    fake_frame frame;
    object controller{};
    std::vector<object *> views, patchers, others;
    std::vector<juce::Component *> onscreen;
};
qor::test::gui_session *ViewTools::session_ = nullptr;

// --- Sidebar commands -----------------------------------------------------------------------------------

TEST_F(ViewTools, SearchCommandClosesItsOwnTabAndShowsItOverAnother) {
    patcherview *x = framed(patcher());
    symbol *search = gensym_tr("Search");
    frame.tab = search;
    EXPECT_EQ(enabled(x, "showsidebarsearch"), 1);
    command(x, "showsidebarsearch");
    EXPECT_EQ(frame.closes, 1);
    EXPECT_EQ(frame.tab, nullptr);
    EXPECT_EQ(g_search_shown, 0);
    // Another tab showing: the Search tab replaces it, the drawer stays.
    frame.tab = S("Inspector");
    command(x, "showsidebarsearch");
    EXPECT_EQ(frame.closes, 1);
    EXPECT_EQ(g_search_shown, 1);
    long shown = 0;
    frame.tab = search;  // as the controller shows it
    EXPECT_EQ(patcherview_sidebartab_enable(x, nullptr, search, false, &shown, false, false), 1);
    EXPECT_EQ(shown, 1);
}

// A view the open drawer shows brings the window's commands up to date when
// it is activated or deactivated; the root view and a closed drawer do not.
TEST_F(ViewTools, AViewInTheOpenDrawerUpdatesTheCommandsAsItsActivityChanges) {
    patcherview *root = framed(patcher());
    patcherview *shown = view(patcher());
    in_window(shown);
    reinterpret_cast<holder *>(shown->holder)->assoc = &root->ob;
    ASSERT_EQ(patcherview_rootview(shown), &root->ob);
    const auto updates_on_activation = [&](patcherview *x, long state) {
        const long before = x->commandupdate_requests;
        object_method(&x->ob, S("activate"), reinterpret_cast<void *>(state));
        return x->commandupdate_requests - before;
    };
    frame.tab = S("Console");
    EXPECT_EQ(updates_on_activation(shown, 1), 1);
    EXPECT_EQ(updates_on_activation(shown, 1), 0) << "no change of activity, nothing done";
    EXPECT_EQ(updates_on_activation(shown, 0), 1);
    EXPECT_EQ(updates_on_activation(root, 1), 0) << "the root view is not in the drawer";
    frame.tab = nullptr;
    EXPECT_EQ(updates_on_activation(shown, 1), 0) << "a closed drawer";
    reinterpret_cast<holder *>(shown->holder)->assoc = nullptr;
}

TEST_F(ViewTools, AWindowWithoutDrawerDisablesEverySidebarCommand) {
    object *p = patcher();
    object_attr_setsym(p, S("commentary"), S("about this patch"));
    patcherview *x = framed(p);
    wind *w = in_window(x);
    struct row {
        char hasgrow;
        bool framed;
        long expected;
    };
    for (const row &r : {row{1, true, 1}, row{0, true, 0}, row{1, false, 0}}) {
        w->hasgrow = r.hasgrow;
        x->patcherframe = r.framed ? static_cast<juce::Component *>(&frame) : nullptr;
        EXPECT_EQ(enabled(x, "showsidebarsearch"), r.expected) << int(r.hasgrow) << r.framed;
        EXPECT_EQ(enabled(x, "showsidebarcommentary"), r.expected) << int(r.hasgrow) << r.framed;
        EXPECT_EQ(patcherview_sidebartab_enable(x, nullptr, S("myextension"), false, nullptr, false, false),
                  r.expected);
    }
    // Nothing happens through a window without a frame.
    x->patcherframe = nullptr;
    command(x, "showsidebarsearch");
    EXPECT_EQ(g_search_shown, 0);
}

int g_mappings_shown = 0;
void drawer_mappings(object *) { ++g_mappings_shown; }

// The Mappings command: disabled until the patcher has a parameter hub,
// then the sidebar's rule (no drawer, no frame: disabled) with its tick
// while the Mappings tab shows; pressed, it closes that tab or shows it.
TEST_F(ViewTools, MappingsFollowTheSidebarRuleOnceThePatcherHasAHub) {
    object *p = patcher();
    patcherview *x = framed(p);
    wind *w = in_window(x);
    w->hasgrow = 1;
    if (!jcommand_lookup(S("showmappings")))
        jcommand_new(S("showmappings"), S("showmappings"), S("patcherview"), nullptr, nullptr, nullptr, nullptr,
                     nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    auto tick = [] {
        t_atom_long v = -1;
        jmenu_command_getstate(S("showmappings"), &v);
        return v;
    };
    symbol *mappings = gensym_tr("Mappings");
    EXPECT_EQ(enabled(x, "showmappings"), 0) << "no hub, no mappings";

    object *hubholder = jpatcher_get_hubholder_ext(p, 0);
    ASSERT_NE(hubholder, nullptr);
    auto *hub = static_cast<wind *>(object_alloc(wind_class()));
    object_obex_store(hubholder, S("_parameter_hub"), &hub->ob);
    struct row {
        char hasgrow;
        bool framed;
        symbol *tab;
        long expected, tick;
    };
    for (const row &r : {row{1, true, nullptr, 1, 0}, row{1, true, mappings, 1, 1}, row{1, true, S("Inspector"), 1, 0},
                         row{0, true, mappings, 0, -2}, row{1, false, nullptr, 0, -2}}) {
        w->hasgrow = r.hasgrow;
        x->patcherframe = r.framed ? static_cast<juce::Component *>(&frame) : nullptr;
        frame.tab = r.tab;
        jmenu_command_setstate(S("showmappings"), 5);
        EXPECT_EQ(enabled(x, "showmappings"), r.expected) << int(r.hasgrow) << r.framed << (r.tab ? r.tab->name : "-");
        if (r.tick != -2) EXPECT_EQ(tick(), r.tick) << (r.tab ? r.tab->name : "-");
    }

    S("drawercontroller_mappings")->binding = reinterpret_cast<void *>(&drawer_mappings);
    g_mappings_shown = 0;
    x->patcherframe = static_cast<juce::Component *>(&frame);
    frame.tab = mappings;
    command(x, "showmappings");
    EXPECT_EQ(frame.closes, 1) << "shown: the drawer closes";
    EXPECT_EQ(g_mappings_shown, 0);
    frame.tab = S("Inspector");
    command(x, "showmappings");
    EXPECT_EQ(frame.closes, 1);
    EXPECT_EQ(g_mappings_shown, 1) << "another tab: Mappings replaces it";
    S("drawercontroller_mappings")->binding = nullptr;
    object_obex_chuck(hubholder, S("_parameter_hub"));
    object_free(&hub->ob);
}

std::vector<std::string> g_tabs_clicked;
void drawer_clicked(object *, symbol *title) { g_tabs_clicked.push_back(title->name); }

// The console's and the sidebar inspector's buttons: the sidebar's rule
// with their tick while their tab shows; pressed, they close their own tab
// or open it as a click on the tab does. "closesidebar" closes whatever
// the drawer shows.
TEST_F(ViewTools, TheConsoleAndInspectorButtonsOpenTheirTabOrCloseIt) {
    patcherview *x = framed(patcher());
    wind *w = in_window(x);
    S("drawercontroller_clicked")->binding = reinterpret_cast<void *>(&drawer_clicked);
    struct row {
        const char *command, *tab;
    };
    for (const row &r : {row{"openqorwindowsidebar", "Qor"}, row{"openinspectorsidebar", "Inspector"}}) {
        if (!jcommand_lookup(S(r.command)))
            jcommand_new(S(r.command), S(r.command), S("patcherview"), nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                         0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        auto tick = [&] {
            t_atom_long v = -1;
            jmenu_command_getstate(S(r.command), &v);
            return v;
        };
        symbol *own = gensym_tr(r.tab);
        w->hasgrow = 1;
        frame.tab = own;
        EXPECT_EQ(enabled(x, r.command), 1) << r.command;
        EXPECT_EQ(tick(), 1) << r.command;
        frame.tab = S("Mappings");
        EXPECT_EQ(enabled(x, r.command), 1) << r.command;
        EXPECT_EQ(tick(), 0) << r.command;
        w->hasgrow = 0;
        EXPECT_EQ(enabled(x, r.command), 0) << "a window without a drawer: " << r.command;
        w->hasgrow = 1;

        g_tabs_clicked.clear();
        frame.closes = 0;
        frame.tab = own;
        command(x, r.command);
        EXPECT_EQ(frame.closes, 1) << r.command;
        EXPECT_TRUE(g_tabs_clicked.empty()) << r.command;
        frame.tab = S("Mappings");
        command(x, r.command);
        EXPECT_EQ(frame.closes, 1) << r.command;
        EXPECT_EQ(g_tabs_clicked, std::vector<std::string>{own->name}) << "another tab: this one replaces it";
    }
    frame.closes = 0;
    frame.tab = S("Mappings");
    object_method(&x->ob, S("closesidebar"));
    EXPECT_EQ(frame.closes, 1);
    EXPECT_EQ(frame.tab, nullptr);
    S("drawercontroller_clicked")->binding = nullptr;
}

TEST_F(ViewTools, CommentaryIsEnabledByThePatchersCommentaryWhileTheDrawerIsClosed) {
    object *p = patcher();
    patcherview *x = framed(p);
    EXPECT_EQ(enabled(x, "showsidebarcommentary"), 0);
    object_attr_setsym(p, S("commentary"), S("how this patch works"));
    EXPECT_EQ(enabled(x, "showsidebarcommentary"), 1);
    object_attr_setsym(p, S("commentary"), S(""));
    frame.tab = gensym_tr("Commentary");
    EXPECT_EQ(enabled(x, "showsidebarcommentary"), 1);  // shown: it closes the tab
    command(x, "showsidebarcommentary");
    EXPECT_EQ(frame.closes, 1);
}

TEST_F(ViewTools, ReferenceItemNamesTheOneSelectedBox) {
    object *p = patcher();
    patcherview *x = view(p);
    // A class with a help file, as "metro" has one.
    nametab_add(S("pt.ctx"), S("pt.ctx"), S("pt.ctx"), nullptr);
    t_jbox *metro = box(p, "pt.ctx 1", 20, 20);
    t_jbox *unknown = box(p, "pt_nothing_known 1", 20, 80);
    ASSERT_NE(metro, nullptr);
    ASSERT_NE(unknown, nullptr);
    bool changed = false;
    struct row {
        std::vector<t_jbox *> selected;
        const char *command;
        bool changed;
        std::string text;
    };
    const row rows[] = {
        {{metro}, "reference", true, "Open pt.ctx Reference"},
        {{metro}, "helpitem", true, "Open pt.ctx Reference"},  // the box name space
        {{unknown}, "reference", true, "Reference for Selected Object"},
        {{metro, unknown}, "reference", false, ""},
        {{}, "reference", false, ""},
    };
    for (const row &r : rows) {
        select(x, r.selected);
        const std::string text = patcherview_referenceitem_text(x, S(r.command), "Reference", &changed);
        EXPECT_EQ(changed, r.changed) << r.text;
        if (r.changed) {
            EXPECT_EQ(text, r.text);
        }
    }
}

// --- Toolbar icons ---------------------------------------------------------------------------------------

TEST_F(ViewTools, ConsoleBadgeIsADiscColouredByTheLatestPost) {
    qor::test::define_colour("toolbar_badge", juce::Colour(230, 40, 40));
    qor::test::define_colour("qorwindow_warningtext", juce::Colour(240, 200, 20));
    qor::test::define_colour("toolbar_enabled_off", juce::Colour(120, 120, 120));
    qor::test::define_colour("toolbar_background_active", juce::Colour(30, 30, 30));
    patcherview *x = framed(patcher());
    struct row {
        char messages, error, warning;
        symbol *shownTab;
        const char *colour;  // null: no badge
        bool caption;
    };
    const row rows[] = {
        {1, 1, 0, nullptr, "toolbar_badge", true},
        {1, 0, 1, nullptr, "qorwindow_warningtext", true},
        {1, 0, 0, S("Inspector"), "toolbar_enabled_off", true},
        {1, 1, 0, gensym_tr("Qor"), nullptr, false},  // the console shows already
        {0, 1, 0, nullptr, nullptr, false},
    };
    for (const row &r : rows) {
        x->console_hasmessages = r.messages;
        x->console_error = r.error;
        x->console_warning = r.warning;
        frame.tab = r.shownTab;
        juce::Image img(juce::Image::ARGB, 30, 30, true);
        {
            juce::Graphics g(img);
            patcherview_paintovericon(x, S("openqorwindowsidebar"), 1, 0, &g, 30, 30);
        }
        // The disc: left at 0.6 w, top at 0.1 h, 0.33 w across.
        const juce::Colour centre = img.getPixelAt(23, 8), outside = img.getPixelAt(16, 8);
        EXPECT_EQ(outside.getAlpha(), 0);
        if (r.colour) {
            EXPECT_TRUE(near(centre, named(r.colour))) << r.colour << " " << centre.toString();
            EXPECT_GT(centre.getAlpha(), 200);
        } else {
            EXPECT_EQ(centre.getAlpha(), 0);
        }
        char *caption = patcherview_toolbarcaption(x, S("openqorwindowsidebar"));
        EXPECT_EQ(caption != nullptr, r.caption);
        if (caption) {
            EXPECT_STREQ(caption, str_tr("New Messages"));
            sysmem_freeptr(caption);
        }
    }
    // Drawing switched off draws nothing.
    x->console_hasmessages = 1;
    frame.tab = nullptr;
    juce::Image img(juce::Image::ARGB, 30, 30, true);
    {
        juce::Graphics g(img);
        patcherview_paintovericon(x, S("openqorwindowsidebar"), 0, 0, &g, 30, 30);
    }
    EXPECT_EQ(img.getPixelAt(23, 8).getAlpha(), 0);
}

long g_db_percent = -1;
long db_progress() { return g_db_percent; }

TEST_F(ViewTools, ProgressBarsFillTheTrackByThePercent) {
    patcherview *x = view(patcher());
    juce::Image img(juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics g(img);
        patcherview_drawprogress(x, S("velkstatus"), g, 100, 40, 50, nullptr);
    }
    // Track from 10 to 90 at 29 to 33; the bar (cyan) covers its first half.
    const juce::Colour bar = img.getPixelAt(30, 31), track = img.getPixelAt(70, 31);
    EXPECT_LT(bar.getRed(), 60);
    EXPECT_GT(bar.getGreen(), 200);
    EXPECT_GT(track.getRed(), 100);
    EXPECT_EQ(img.getPixelAt(5, 31).getAlpha(), 0);
    EXPECT_EQ(img.getPixelAt(50, 20).getAlpha(), 0);
    // The database's progress: its caption, and no bar when none runs.
    S("qordb_getprogress")->binding = reinterpret_cast<void *>(&db_progress);
    g_db_percent = 42;
    char *caption = patcherview_toolbarcaption(x, S("dbstatus"));
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(caption, "42% Complete");
    sysmem_freeptr(caption);
    g_db_percent = -1;
    EXPECT_EQ(patcherview_toolbarcaption(x, S("dbstatus")), nullptr);
    S("qordb_getprogress")->binding = nullptr;
}

// An application object in the middle of a plug-in scan: it answers the
// scan's percentage and its message, a text, as the application does.
long scanapp_progress(object *) { return 40; }
const char *scanapp_tooltip(object *) { return "Scanning Pad.vst3"; }
object *scanapp() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.scanapp", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(scanapp_progress), "vstscan_getprogress", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(scanapp_tooltip), "vstscan_gettooltip", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    static object *x = static_cast<object *>(object_alloc(c));
    return x;
}

// While a plug-in scan runs, the plug-ins command's caption is the scan's
// message (the text was taken for a symbol, so the caption read its letters
// as a pointer), and the command's own caption comes back when it ends.
TEST_F(ViewTools, PluginScanMessageBecomesThePluginCommandsCaption) {
    patcherview *x = view(patcher());
    t_jcommand *command = jcommand_lookup(S("browser_plugin"));
    if (!command)
        command = jcommand_new(S("browser_plugin"), S("Plug-ins"), S("owner"), nullptr, nullptr, nullptr, nullptr,
                               nullptr, 0, 0, nullptr, nullptr, S("Plug-ins"), nullptr, nullptr, nullptr, nullptr, 0,
                               nullptr);
    ASSERT_EQ(jcommand_lookup(S("browser_plugin")), command);
    symbol *own = command->caption;
    void *app = S("qor")->binding;
    S("qor")->binding = scanapp();
    juce::Image img(juce::Image::ARGB, 30, 30, true);
    {
        juce::Graphics g(img);
        patcherview_paintovericon(x, S("browser_plugin"), 1, 0, &g, 30, 30);
    }
    EXPECT_EQ(command->caption, S("Scanning Pad.vst3"));
    S("qor")->binding = app;  // no scan now
    {
        juce::Graphics g(img);
        patcherview_paintovericon(x, S("browser_plugin"), 1, 0, &g, 30, 30);
    }
    EXPECT_EQ(command->caption, own);
}

TEST_F(ViewTools, ProgressGoesToTheWindowsFrame) {
    patcherview *x = framed(patcher());
    atom a;
    atom_setfloat(&a, 0.25);
    atom rv;
    object_method_typed(&x->ob, S("setprogress"), 1, &a, &rv);
    ASSERT_FALSE(frame.progress.empty());
    EXPECT_DOUBLE_EQ(frame.progress.back(), 0.25);
}

// --- Box menus -------------------------------------------------------------------------------------------

TEST_F(ViewTools, ContextItemsAreKeptWithinTheirArrays) {
    object *p = patcher();
    struct row {
        const char *text;
        size_t count;
        bool fromObject;
    };
    const row rows[] = {{"pt.ctx 0", 0, false}, {"pt.ctx 3", 3, true}, {"pt.ctx 1000", 256, true}};
    for (const row &r : rows) {
        t_jbox *b = box(p, r.text, 20, 20);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(jbox_get_object(&b->b_ob), nullptr) << r.text;
        std::vector<symbol *> items;
        object *target = patcherview_collect_context_items(&b->b_ob, &items);
        EXPECT_EQ(items.size(), r.count) << r.text;
        EXPECT_EQ(target, r.fromObject ? jbox_get_object(&b->b_ob) : &b->b_ob) << r.text;
        if (r.count) {
            EXPECT_EQ(items.back(), S(("item " + std::to_string(r.count - 1)).c_str()));
        }
    }
}

TEST_F(ViewTools, ParentsAreListedTopLevelFirstWithTheirLevels) {
    object *top = patcher();
    jpatcher_set_title(top, S("[main]"));
    t_jbox *outerBox = box(top, "p outer", 20, 20);
    ASSERT_NE(outerBox, nullptr);
    object *outer = jbox_get_object(&outerBox->b_ob);
    t_jbox *innerBox = box(outer, "p inner", 20, 20);
    ASSERT_NE(innerBox, nullptr);
    object *inner = jbox_get_object(&innerBox->b_ob);
    const std::vector<patcherview_parent> chain = patcherview_parents(inner);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].patcher, top);
    symbol *topName = jpatcher_get_name(top);
    if (!topName || !*topName->name) {
        EXPECT_EQ(chain[0].text, "main");  // the title, without its brackets
    }
    EXPECT_EQ(chain[0].level, 1);
    EXPECT_EQ(chain[1].patcher, outer);
    EXPECT_EQ(chain[1].level, 0);
    EXPECT_TRUE(patcherview_parents(top).empty());
    // The title bar's menu of a top-level patcher does not open.
    int popups = 0;
    static int *counter = nullptr;
    counter = &popups;
    patcherview_menus().popup = [](t_jpopupmenu *, t_pt, int) {
        ++*counter;
        return 0;
    };
    patcherview *topView = view(top);
    object_method(&topView->ob, S("atbclick"), reinterpret_cast<void *>(40), reinterpret_cast<void *>(5));
    EXPECT_EQ(popups, 0);
    patcherview *innerView = view(inner);
    object_method(&innerView->ob, S("atbclick"), reinterpret_cast<void *>(40), reinterpret_cast<void *>(5));
    EXPECT_EQ(popups, 1);
    patcherview_menus().popup = nullptr;
}

TEST_F(ViewTools, TransformIsDisabledForAMixedSelection) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *a = box(p, "+ 1", 20, 20), *b = box(p, "+ 2", 20, 60), *c = box(p, "metro 5", 20, 100);
    select(x, {a, b});
    EXPECT_EQ(enabled(x, "transform_object"), 1);
    select(x, {a, c});
    EXPECT_EQ(enabled(x, "transform_object"), 0);
    select(x, {});
    EXPECT_EQ(enabled(x, "transform_object"), 0);
}

t_path g_prototype_folder = 0;
t_path prototype_folder(symbol *) { return g_prototype_folder; }

TEST_F(ViewTools, PrototypesAreNamedAndPicturedFromTheBox) {
    object *p = patcher();
    patcherview *x = view(p);
    show(x);
    t_jbox *b = box(p, "+ 1", 30, 40, 40, 20);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(patcherview_prototype_offered_name(&b->b_ob), "untitled");
    const t_rect r = patcherview_prototype_picture_rect(x, &b->b_ob);
    EXPECT_EQ(r.x, 30);
    EXPECT_EQ(r.y, 40);
    EXPECT_EQ(r.width, 20);
    EXPECT_EQ(r.height, 20);
    // Without a prototype folder.
    S("prototype_getpathforsaving")->binding = nullptr;
    std::string posted = qor::test::posts_of([&] { patcherview_saveboxprototype(x, &b->b_ob); });
    EXPECT_NE(posted.find("cannot make directory for prototypes"), std::string::npos) << posted;
    // With one: the name asked for is written there, a name leaving it is refused.
    const std::string folder = scratch("prototypes");
    std::filesystem::create_directories(folder);
    char leaf[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(folder.c_str(), &g_prototype_folder, leaf), 0);
    S("prototype_getpathforsaving")->binding = reinterpret_cast<void *>(&prototype_folder);
    static std::string answer;
    patcherview_prototypes().ask_name = [](const std::string &offered, std::string *name) {
        EXPECT_EQ(offered, "untitled");
        *name = answer;
        return true;
    };
    answer = "../outside";
    posted = qor::test::posts_of([&] { patcherview_saveboxprototype(x, &b->b_ob); });
    EXPECT_NE(posted.find("not a usable prototype name"), std::string::npos) << posted;
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    answer = "round";
    patcherview_saveboxprototype(x, &b->b_ob);
    EXPECT_TRUE(std::filesystem::exists(folder + "/round.qorproto"));
    EXPECT_EQ(patcherview_prototype_offered_name(&b->b_ob), "round");
    S("prototype_getpathforsaving")->binding = nullptr;
}

// --- Images and export -----------------------------------------------------------------------------------

TEST_F(ViewTools, ExportResolutionGivesTheZoom) {
    struct row {
        long dpi;
        double zoom;
    };
    for (const row &r : {row{0, 1}, row{50, 1}, row{72, 1}, row{100, 1}, row{150, 2}, row{300, 4}})
        EXPECT_EQ(patcherview_export_zoom(r.dpi), r.zoom) << r.dpi;
}

TEST_F(ViewTools, ImagesAreOfTheRectAtTheZoomAndLeaveZoomAndScroll) {
    object *p = patcher();
    patcherview *x = view(p);
    show(x);
    t_jbox *b = box(p, "+ 1", 20, 20);
    x->canvas->ZoomTo(1.5);
    const double zoom = x->canvas->zoomController->getZoomFactor();
    t_rect rect{0, 0, 100, 50};
    auto size_of = [](t_jsurface *s) {
        std::pair<long, long> wh{s ? jgraphics_image_surface_get_width(s) : -1,
                                 s ? jgraphics_image_surface_get_height(s) : -1};
        if (s) jgraphics_surface_destroy(s);
        return wh;
    };
    EXPECT_EQ(size_of(static_cast<t_jsurface *>(object_method(&x->ob, S("getimage"), &rect))),
              (std::pair<long, long>{100, 50}));
    double two = 2;
    EXPECT_EQ(size_of(static_cast<t_jsurface *>(object_method(&x->ob, S("getzoomedimage"), &rect, &two))),
              (std::pair<long, long>{200, 100}));
    t_rect boxRect{20, 20, 60, 22};
    EXPECT_EQ(size_of(static_cast<t_jsurface *>(object_method(&x->ob, S("getboximage"), b, &boxRect))),
              (std::pair<long, long>{240, 88}));
    EXPECT_EQ(x->canvas->zoomController->getZoomFactor(), zoom);
    // A box of another patcher is not shown here.
    t_jbox *elsewhere = box(patcher(), "+ 2", 20, 20);
    EXPECT_EQ(object_method(&x->ob, S("getboximage"), elsewhere, &boxRect), nullptr);
    EXPECT_EQ(x->canvas->zoomController->getZoomFactor(), zoom);
}

TEST_F(ViewTools, ExportWritesThePngAtTheResolutionOrSaysWhyNot) {
    object *p = patcher();
    patcherview *x = view(p);
    show(x);
    std::string posted = qor::test::posts_of([&] { patcherview_doexportimage(x, nullptr, 150, {0, 0, 0, 0}); });
    EXPECT_NE(posted.find("export image: nothing to do since patcher is empty"), std::string::npos) << posted;
    t_jbox *b = box(p, "+ 1", 40, 30);
    select(x, {b});
    // A selection without a rectangle: its span and 10 around, at twice the size.
    const std::string file = scratch("view.png");
    patcherview_doexportimage(x, S(file.c_str()), 150, {0, 0, 0, 0});
    ASSERT_TRUE(std::filesystem::exists(file));
    const juce::Image written = juce::ImageFileFormat::loadFrom(juce::File(file));
    ASSERT_TRUE(written.isValid());
    atom a = O(&b->b_ob);
    t_rect span{};
    jpatcher_boxspan(p, &x->ob, 1, &a, &span);
    EXPECT_NEAR(written.getWidth(), 2 * (span.width + 20), 2);
    EXPECT_NEAR(written.getHeight(), 2 * (span.height + 20), 2);
    EXPECT_EQ(png_ppm(file), std::lround(150 / 0.0254));
    // A file that cannot be written is reported.
    posted = qor::test::posts_of(
        [&] { patcherview_doexportimage(x, S((scratch("none") + "/missing/view.png").c_str()), 72, {0, 0, 0, 0}); });
    EXPECT_NE(posted.find("error saving file"), std::string::npos) << posted;
    // A cancelled dialog writes nothing and keeps the type it showed.
    patcherview_exports().save_dialog = [](char *, t_path *, t_fourcc *type) -> short {
        *type = 0x50444620;
        return 1;
    };
    patcherview_doexportimage(x, nullptr, 72, {0, 0, 0, 0});
    if (t_dictionary *prefs = simpleprefs_dictionary()) {
        t_atom_long type = 0;
        EXPECT_EQ(dictionary_getlong(prefs, S("exportimagefiletype"), &type), 0);
        EXPECT_EQ(type, 0x50444620);
    }
}

// A picture larger than an image may be is not made: the export of a patcher
// spread over most of the canvas, and the picture of a box that large, say
// so and leave zoom and scroll as they were (the toolkit's image had been
// asked for terabytes, and the painting wrote through no memory).
TEST_F(ViewTools, PicturesTooLargeForAnImageAreRefusedAndSaid) {
    object *p = patcher();
    patcherview *x = view(p);
    show(x);
    box(p, "+ 1", 20, 20);
    box(p, "+ 2", 900000, 900000);
    t_jbox *huge = box(p, "+ 3", 100, 100, 300000, 300000);
    qor::test::serve_posts();  // the canvas's deferred bounds update
    qor::test::gui_session::dispatch_for(100);
    ASSERT_GT(x->canvas->contentComponent->getWidth(), 800000) << "the canvas spans the boxes";
    const double zoom = x->canvas->zoomController->getZoomFactor();
    const juce::Point<int> scroll = x->canvas->viewport->getViewPosition();
    const std::string file = scratch("huge.png");
    std::string posted = qor::test::posts_of([&] { patcherview_doexportimage(x, S(file.c_str()), 72, {0, 0, 0, 0}); });
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_NE(posted.find("is too large to make"), std::string::npos) << posted;
    EXPECT_NE(posted.find("error saving file"), std::string::npos) << posted;
    t_rect boxRect{100, 100, 300000, 300000};
    void *image = nullptr;
    posted = qor::test::posts_of([&] { image = object_method(&x->ob, S("getboximage"), huge, &boxRect); });
    EXPECT_EQ(image, nullptr);
    EXPECT_NE(posted.find("is too large to make"), std::string::npos) << posted;
    EXPECT_EQ(x->canvas->zoomController->getZoomFactor(), zoom);
    EXPECT_EQ(x->canvas->viewport->getViewPosition(), scroll);
    // A region of the same patcher that an image can hold is still made.
    const std::string part = scratch("part.png");
    patcherview_doexportimage(x, S(part.c_str()), 72, {0, 0, 200, 100});
    const juce::Image written = juce::ImageFileFormat::loadFrom(juce::File(part));
    EXPECT_EQ(written.getWidth(), 200);
    EXPECT_EQ(written.getHeight(), 100);
    // A region whose corners lie far off any canvas is the part of it the
    // canvas has.
    patcherview *small = view(patcher());
    show(small);
    box(small->patcher, "+ 4", 20, 20);
    t_rect everywhere{-1e12, -1e12, 2e12, 2e12};
    t_jsurface *all = static_cast<t_jsurface *>(object_method(&small->ob, S("getimage"), &everywhere));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(all), small->canvas->contentComponent->getWidth());
    EXPECT_EQ(jgraphics_image_surface_get_height(all), small->canvas->contentComponent->getHeight());
    jgraphics_surface_destroy(all);
}

// What a program prints (standard output), or empty when it cannot run.
std::string output_of(const std::string &command) {
    std::string out;
    if (FILE *f = popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
        pclose(f);
    }
    return out;
}

TEST_F(ViewTools, PdfExportIsOneVectorPageLikeThePng) {
    if (output_of("command -v pdfinfo pdftoppm").empty()) GTEST_SKIP() << "no poppler tools";
    object *p = patcher();
    patcherview *x = view(p);
    show(x);
    box(p, "+ 1", 20, 20, 80, 22);
    box(p, "metro 250", 20, 70, 80, 22);
    const t_rect rect{0, 0, 160, 120};
    const std::string pdf = scratch("view.pdf"), png = scratch("view.png");
    patcherview_doexportimage(x, S(pdf.c_str()), 72, rect);
    patcherview_doexportimage(x, S(png.c_str()), 72, rect);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string info = output_of("pdfinfo '" + pdf + "'");
    auto field = [&info](const char *name) {
        const size_t at = info.find(name);
        if (at == std::string::npos) return std::string();
        const size_t from = info.find_first_not_of(' ', at + std::strlen(name));
        return info.substr(from, info.find('\n', from) - from);
    };
    EXPECT_EQ(field("Pages:"), "1") << info;
    EXPECT_EQ(field("Page size:").substr(0, 13), "160 x 120 pts") << info;
    // Vectors: no image is embedded for the boxes and text.
    const std::string images = output_of("pdfimages -list '" + pdf + "' 2>/dev/null | tail -n +3");
    EXPECT_TRUE(images.empty()) << images;
    // Drawn at the same size it matches the PNG but for anti-aliasing.
    const std::string ppm = scratch("fromPdf");
    output_of("pdftoppm -png -r 72 -singlefile '" + pdf + "' '" + ppm + "'");
    juce::Image a = juce::ImageFileFormat::loadFrom(juce::File(ppm + ".png"));
    juce::Image b = juce::ImageFileFormat::loadFrom(juce::File(png));
    ASSERT_TRUE(a.isValid());
    ASSERT_TRUE(b.isValid());
    ASSERT_EQ(a.getWidth(), b.getWidth());
    ASSERT_EQ(a.getHeight(), b.getHeight());
    int differing = 0;
    for (int yy = 0; yy < a.getHeight(); ++yy)
        for (int xx = 0; xx < a.getWidth(); ++xx) {
            // Transparent PNG pixels stand on the white of the page.
            const juce::Colour pa = a.getPixelAt(xx, yy), pb = juce::Colours::white.overlaidWith(b.getPixelAt(xx, yy));
            if (!near(pa, pb, 60)) ++differing;
        }
    EXPECT_LT(differing, a.getWidth() * a.getHeight() / 20) << differing;
    // A folder that is not there is reported and nothing is drawn.
    std::string posted = qor::test::posts_of(
        [&] { patcherview_doexportimage(x, S((scratch("gone") + "/no/view.pdf").c_str()), 72, rect); });
    EXPECT_NE(posted.find("error saving file"), std::string::npos) << posted;
    // So is a file that cannot be written whole, as on a full disk: no file
    // of this process may grow past 4096 bytes meanwhile.
    EXPECT_EQ(qor::test::posts_of([&] { patcherview_doexportimage(x, S(pdf.c_str()), 72, rect); }), "");
    ASSERT_GT(std::filesystem::file_size(pdf), 4096u);
    // The file it would have replaced is left as it was, and nothing else
    // is left beside it.
    const std::string older = scratch("cut.pdf");
    {
        std::ofstream(older) << "older";
    }
    const auto files_beside = [&] {
        size_t n = 0;
        for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(older).parent_path()))
            n += entry.is_regular_file();
        return n;
    };
    const size_t before = files_beside();
    {
        qor::test::file_size_limit limit(4096);
        ASSERT_TRUE(limit.ok());
        posted = qor::test::posts_of([&] { patcherview_doexportimage(x, S(older.c_str()), 72, rect); });
    }
    EXPECT_NE(posted.find("cut.pdf: error saving file"), std::string::npos) << posted;
    EXPECT_EQ(qor::test::read_file(older), "older");
    EXPECT_EQ(files_beside(), before);
}

}  // namespace
