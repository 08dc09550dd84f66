// The decorations of watched cords and the probes of the cord under the
// mouse, with the test's own copy of the view, the toolkit and the drawing
// layer on an Xvfb of the test's own: the badge's look by watchpoint kind,
// tracing and lock, the channel-count badge, badges following their cord;
// the watchpoint display at the badge; the signal probe's bubble with its
// pages and visualizers, the visualizer hooks taken only from records that
// say what they are, and the event probe with its texts shown and posted as
// data. Runs as the editor.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/widgets/widget_services.h"
#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/canvas/patcher_component.h"
#include "editor/cords/cord_badges.h"
#include "editor/cords/cord_component.h"
#include "editor/cords/probe_bubbles.h"
#include "editor/cords/watchpoint_display.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "mouse_events.h"
#include "qor/qor.h"
#include "qor/qor_visualizers.h"
#include "quiet_core_table.h"
#include "wiretap_standin.h"

// A box showing its patcher's view gives it no background of its own here.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

using namespace qor::editor;

// This runs during static initialization, so the variable is set before main and before the suite
// builds its session. The last argument lets it replace a value inherited from the environment.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }
// Calls the test helper of the same name in qor::test, which yields an atom, where the S above
// yields the bare symbol.
atom AS(const char *s) { return qor::test::S(s); }
using qor::test::L;
using qor::test::O;

// --- Sources that answer the probes ------------------------------------------------------------------

// "cb.sig" (a signal outlet), "cb.mc" (a multichannel signal outlet) and
// "cb.msg" (a list outlet): each answers the probe methods of its outlet's
// type; the probe reports `channels` (the message probe index 0 and one
// value), and counts the probes started and ended.
struct source_object {
    // The header has to stay first: object_alloc's result is used as this struct, and source_of
    // casts a box's object pointer straight back to it.
    object ob;
    // The outlet made in src_new, kept so that a test can send down the cord itself with
    // outlet_int.
    void *out;
    // Tests write this directly. The probe methods read it when they are called, so a new value
    // counts from the next probe on without rebuilding the cord.
    long channels;
    // src_new does not set these, so counting from zero relies on object_alloc handing out cleared
    // memory.
    long started, ended;
};

// The return value is the channel count, so a source with channels at 40 opens a bubble over 40
// channels.
long src_startprobe(source_object *x, long) {
    ++x->started;
    return x->channels;
}
long src_endprobe(source_object *x, long) {
    ++x->ended;
    return 0;
}
void src_probechannels(source_object *x, long, long *count) { *count = x->channels; }
// Answers with a list of one atom holding 5, whatever channel is asked for. The list is allocated
// here and no pointer to it is kept, so releasing it is left to the caller.
void src_probevalue(source_object *, long, long, long *err, long *count, atom **list) {
    *list = reinterpret_cast<atom *>(sysmem_newptr(sizeof(atom)));
    atom_setlong(*list, 5);
    *count = 1;
    *err = 0;
}
// Differs from src_startprobe in its result: a message outlet answers index 0 here, and channels
// plays no part.
long msg_startprobe(source_object *x, long) {
    ++x->started;
    return 0;
}

// Declared ahead because the two need each other: source_class registers src_new as the
// constructor, and src_new looks up the finished class in source_classes.
void *src_new(symbol *, long, atom *);

struct source_kind {
    const char *name;
    const char *outlet;
};
// The order matters: src_new finds a name's index in this table and uses the same index into
// source_classes, which is filled in table order.
const source_kind kKinds[] = {{"cb.sig", "signal"}, {"cb.mc", "multichannelsignal"}, {"cb.msg", "list"}};

// Builds and registers one class per row of kKinds. The probe method names are put together from
// the outlet's type, so a row with another outlet type needs no further code.
qorclass *source_class(const source_kind &k) {
    // With ARG_ATOMS the constructor receives the name it was created under, which is how one
    // src_new can serve all three classes.
    qorclass *c = class_new(k.name, qor::kernel::as_method(src_new), nullptr, sizeof(source_object), nullptr,
                            ARG_ATOMS, 0);
    // Gives the lower box something to receive the integers with that a test sends through
    // outlet_int. The plus sign turns the lambda into a plain function pointer, which as_method
    // can take.
    class_addmethod(c, qor::kernel::as_method(+[](source_object *, t_atom_long) {}), "int", ARG_LONG, 0);
    class_addmethod(c, qor::kernel::as_method(+[](source_object *) {}), "signal", ARG_NONE, 0);
    const std::string t = k.outlet;
    const bool message = t == "list";
    // Its inlet takes what its outlet sends, so two of a kind connect.
    if (!message) class_addmethod(c, qor::kernel::as_method(+[](source_object *) {}), k.outlet, ARG_NONE, 0);
    // For "cb.mc" this registers "multichannelsignal_startprobe", for "cb.msg" "list_startprobe".
    // The list kind alone gets its own start method; the other three probe methods are shared.
    class_addmethod(c, qor::kernel::as_method(message ? msg_startprobe : src_startprobe), (t + "_startprobe").c_str(),
                    ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(src_endprobe), (t + "_endprobe").c_str(), ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(src_probechannels), (t + "_probechannels").c_str(), ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(src_probevalue), (t + "_probevalue").c_str(), ARG_DIRECT, 0);
    // Registered in the "box" name space, the same one the event probe has to be given before it
    // will probe.
    class_register(S("box"), c);
    return c;
}
// The classes are built at the first call and then kept for the whole process, so each name is
// registered once. The suite's setup makes that first call before a box is created from the names.
std::vector<qorclass *> &source_classes() {
    static std::vector<qorclass *> classes = [] {
        std::vector<qorclass *> v;
        for (const source_kind &k : kKinds) v.push_back(source_class(k));
        return v;
    }();
    return classes;
}
// Picks the class by comparing the creation name with the table and returns null for a name that
// is not in it.
void *src_new(symbol *s, long, atom *) {
    for (size_t i = 0; i < std::size(kKinds); ++i)
        if (s && std::strcmp(s->name, kKinds[i].name) == 0) {
            auto *x = static_cast<source_object *>(object_alloc(source_classes()[i]));
            x->out = outlet_new(x, kKinds[i].outlet);
            // One channel is the default, which is why a plain "cb.sig" cord shows no channel
            // count until a test raises the number.
            x->channels = 1;
            return x;
        }
    return nullptr;
}

// --- Visualizer hooks, recorded ------------------------------------------------------------------------

struct hook_calls {
    std::vector<std::vector<long>> activated;  // (visualizer, first, count)
    std::vector<std::vector<long>> painted;    // (first, count, line height, visualizer)
};
// The hooks are plain function pointers without a context argument, so what they record has to go
// to a global. Tests reset it right before the step they measure.
hook_calls g_hooks;

void rec_activate(long, long visualizer, long first, long count) { g_hooks.activated.push_back({visualizer, first, count}); }
void rec_paint(t_jgraphics *, long first, long count, const t_jrgba *, const t_jrgba *, double, double, long line,
               long visualizer) {
    g_hooks.painted.push_back({first, count, line, visualizer});
}
// Names exist for indexes 0 to 2, matching the three visualizers one test publishes; another index
// gives "?". snprintf cuts the name to the caller's buffer and terminates it.
void rec_getname(long, long visualizer, char *buffer, long size) {
    static const char *names[] = {"Scope", "Meter", "Number"};
    std::snprintf(buffer, static_cast<size_t>(size), "%s", visualizer >= 0 && visualizer < 3 ? names[visualizer] : "?");
}

// Fills in what identifies a hook record and leaves the function pointer cleared. Callers set the
// function themselves, or spoil one identifying field to see the record refused.
t_visualizer_hook make_hook(uint32_t kind) {
    t_visualizer_hook h{};
    h.magic = QOR_VISUALIZER_HOOK_MAGIC;
    h.version = QOR_VISUALIZER_HOOK_VERSION;
    h.kind = kind;
    return h;
}

// Binds the four hook names to records for the lifetime of this object. The symbols point straight
// at its members, so it must stay where it was built and outlive the bubbles that use the hooks;
// tests declare it first for that reason.
struct published_hooks {
    t_visualizer_hook activate = make_hook(QOR_VISUALIZER_ACTIVATE);
    t_visualizer_hook paint = make_hook(QOR_VISUALIZER_PAINTCHANNELS);
    t_visualizer_hook getname = make_hook(QOR_VISUALIZER_GETNAME);
    t_visualizer_hook list = make_hook(QOR_VISUALIZER_LIST);
    // The count is what a bubble finds in "__visualizers_list__": 0 leaves the painting hook in
    // place but offers no visualizers to choose from.
    explicit published_hooks(long count) {
        activate.hook.activate = rec_activate;
        paint.hook.paintchannels = rec_paint;
        getname.hook.getname = rec_getname;
        list.hook.count = count;
        S("visualizers_activate")->binding = &activate;
        S("visualizers_paintchannels")->binding = &paint;
        S("visualizers_getname")->binding = &getname;
        S("__visualizers_list__")->binding = &list;
        g_hooks = {};
    }
    // Symbols outlive the test, so the bindings are cleared before the records they point at go
    // away.
    ~published_hooks() {
        for (const char *n : {"visualizers_activate", "visualizers_paintchannels", "visualizers_getname",
                              "__visualizers_list__"})
            S(n)->binding = nullptr;
    }
};

// Paints the bubble's content into an image.
void paint_content(SignalBubbleComponent &b) {
    juce::Image image(juce::Image::ARGB, 200, 400, true);
    juce::Graphics g(image);
    int w = 0, h = 0;
    // The size is asked for first and handed back to paintContent, so the content is painted at
    // the size it reports for its present channels and page.
    b.getContentSize(w, h);
    b.paintContent(g, w, h);
}

// The colour at the middle of a message bubble's activity dot.
juce::Colour dot_colour(qor::app::MyBubbleMessageComponent *b) {
    juce::Image image(juce::Image::ARGB, 20, 20, true);
    {
        // The inner block ends the Graphics before the pixel is read, so that drawing is finished
        // by then.
        juce::Graphics g(image);
        b->getActivityIndicator()->paint(g, 20, 20);
    }
    return image.getPixelAt(8, 11);
}

// "exitprobe" as the cords are sent it, counted (and then answered as before).
int g_exitprobes = 0;
// Set by the test that swaps the method in, before the swap, and used again to put the method
// back.
method g_exitprobe_original = nullptr;
void counting_exitprobe(t_jpatchline *l, char *redraw) {
    ++g_exitprobes;
    if (g_exitprobe_original) qor::kernel::fn_cast<void (*)(t_jpatchline *, char *)>(g_exitprobe_original)(l, redraw);
}

// One GUI session serves the whole suite, while patchers, views and desktop windows belong to a
// single test. The helpers note each thing they create in the vectors at the end, and TearDown
// releases from there, so a test that stops at a failed assertion is still cleared up.
class CordBadges : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = new qor::test::gui_session();
        // Views must be made from the copy of the class compiled into this test, since the tests
        // read its canvas and components directly.
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        // Installs the test's own watchpoint class, which some tests rely on when they cast a
        // cord's wiretap to standin_wiretap.
        qor::test::install_wiretap_standin();
        source_classes();
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        // The skip returns from SetUp, so the test body does not run without a display.
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        // Code that asks whether it is in front is told yes, so the outcome does not hang on how
        // the test's display treats its windows.
        qor::app::widgets().in_front = [] { return true; };
        // Both preferences are set before each test because tests switch them off and do not all
        // switch them back; one ends with "probeenable" at 0.
        preferences_setlong("probeenable", 1);
        preferences_setlong("eventprobing", 1);
    }
    void TearDown() override {
        // A test that sets Alt may stop before it clears it again, and the modifiers are global,
        // so they are reset here for the next one.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        // Passing false drops running animations where they stand instead of moving components to
        // their end positions. It comes before the views are freed, so no animation goes on with
        // their components.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        // The windows are closed while the views that hold these canvases still exist.
        for (juce::Component *c : onscreen) c->removeFromDesktop();
        // Views go before the patchers they show, the latest first.
        for (auto it = views.rbegin(); it != views.rend(); ++it) object_free(*it);
        for (object *p : patchers) object_free(p);
    }
    object *patcher(bool locked = false) {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p, locked ? 1 : 0);
        patchers.push_back(p);
        return p;
    }
    patcherview *view(object *p) {
        auto *v = static_cast<object *>(
            object_new_typed(S("nobox"), S("patcherview"), 2, std::vector<atom>{O(p), AS("")}.data()));
        if (!v) return nullptr;
        // A failed creation returns before this line, so TearDown has no null view to free.
        views.push_back(v);
        auto *x = as_view(v);
        // Most tests do not open a window, so the canvas gets its size here and cords and badges
        // can be laid out without show().
        x->canvas->setBounds(0, 0, 400, 300);
        return x;
    }
    // Needed by tests whose bubbles open on the desktop. It puts the canvas in a window of its own
    // and runs the message loop until it is showing. An ASSERT failing in here returns to the
    // calling test, not out of it.
    void show(patcherview *x) {
        PatcherComponent *c = x->canvas;
        c->setTopLeftPosition(50, 50);
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
        onscreen.push_back(c);
        ASSERT_TRUE(qor::test::gui_session::dispatch_until([c] { return c->isShowing(); }));
    }
    // The text is placed between quotes in the creation string, so it must not contain quotes
    // itself. Boxes are 60 by 22 at the given corner.
    t_jbox *box(object *p, const char *text, double x, double y) {
        return reinterpret_cast<t_jbox *>(
            newobject_sprintf(p, "@qorclass newobj @text \"%s\" @patching_rect %g %g 60 22", text, x, y));
    }
    // The five arguments are the patcher, the source box and its outlet, then the destination box
    // and its inlet. Outlet and inlet are both 0, as the source classes have a single outlet.
    t_jpatchline *connect(object *p, t_jbox *from, t_jbox *to) {
        std::vector<atom> a{O(p), O(&from->b_ob), L(0), O(&to->b_ob), L(0)};
        return static_cast<t_jpatchline *>(object_new_typed(S("nobox"), S("jpatchline"), 5, a.data()));
    }
    // The canvas keeps its cord components keyed by the cord's object. Null means that this view
    // has no component for the cord, or one of another type.
    static PatchlineComponent *component_of(patcherview *x, t_jpatchline *l) {
        auto it = x->canvas->cordComponentMap.find(&l->ob);
        return it == x->canvas->cordComponentMap.end() ? nullptr : dynamic_cast<PatchlineComponent *>(it->second);
    }
    // Valid only for cords that start at one of the "cb." boxes, since the cast is not checked.
    // Box 1 is the end the cord comes from.
    static source_object *source_of(t_jpatchline *l) {
        return reinterpret_cast<source_object *>(jbox_getobject(jpatchline_get_box1(l)));
    }
    // Id and flags do different things at zero: id 0 with flags 0 takes the watchpoint away, while
    // id 9 with flags 0 keeps one that is switched off and still has a badge.
    static void set_wiretap(t_jpatchline *l, long id, long flags) {
        std::vector<atom> a{L(id), L(flags)};
        object_attr_setvalueof(&l->ob, S("wiretap_info"), 2, a.data());
    }
    // Finds the first listener of type T among those the canvas itself holds, or null. The canvas
    // keeps ownership, so the pointer is good only as long as the canvas is.
    template <typename T>
    static T *own_listener(PatcherComponent *canvas) {
        for (const auto &l : canvas->ownListeners)
            if (auto *t = dynamic_cast<T *>(l.get())) return t;
        return nullptr;
    }

    // One cord from a source of the kind down to a box below it.
    struct scene {
        object *patcher;
        t_jbox *from, *to;
        t_jpatchline *cord;
        patcherview *x;
        PatchlineComponent *c;
    };
    // A step that fails leaves the later members null, so a test needs to check just s.c: it is
    // set only when the boxes, the cord and the view all came into being. The view is made last,
    // over a patcher that already has its cord.
    scene one_cord(const char *kind = "cb.msg", bool locked = false) {
        scene s{};
        s.patcher = patcher(locked);
        s.from = box(s.patcher, kind, 50, 20);
        s.to = box(s.patcher, kind, 50, 150);
        s.cord = s.from && s.to ? connect(s.patcher, s.from, s.to) : nullptr;
        s.x = view(s.patcher);
        s.c = s.x && s.cord ? component_of(s.x, s.cord) : nullptr;
        return s;
    }

    static qor::test::gui_session *session_;
    std::vector<object *> views, patchers;
    std::vector<juce::Component *> onscreen;
};
qor::test::gui_session *CordBadges::session_ = nullptr;

// --- Badges ------------------------------------------------------------------------------------------------

TEST_F(CordBadges, AWatchpointOrADisabledCordShowsABadgeInTheToolsLayerAndLosingItTakesItAway) {
    scene s = one_cord();
    ASSERT_NE(s.c, nullptr);
    EXPECT_EQ(s.c->getBadge(), nullptr) << "a plain cord";
    // What a cord loaded with a watchpoint sends itself.
    object_method(s.cord, S("addwiretap"), reinterpret_cast<void *>(7), reinterpret_cast<void *>(1));
    // The number 7 and flags 1 went in as pointer-sized arguments, the form in which object_method
    // passes values on.
    ASSERT_NE(s.cord->wiretap, nullptr);
    ASSERT_NE(s.c->getBadge(), nullptr) << "the view answers the cord's \"addwiretap\"";
    EXPECT_EQ(s.c->getBadge()->getParentComponent(), s.x->canvas->getPatchingToolsLayer());
    EXPECT_TRUE(s.c->getBadge()->isVisible());
    // Id 0 removes the watchpoint, and the badge must go with it without a further call on the
    // component.
    set_wiretap(s.cord, 0, 0);
    EXPECT_EQ(s.c->getBadge(), nullptr);
    object_attr_setlong(s.cord, S("disabled"), 1);
    // The view is told of the change explicitly here, and the badge is expected right after that
    // notice.
    jpatcher_linenotify(s.patcher, s.cord, S("linechanged"));
    ASSERT_NE(s.c->getBadge(), nullptr);
    EXPECT_EQ(s.c->getBadge()->getLook().text, "x");
}

TEST_F(CordBadges, TheBadgesLookFollowsTheKindTracingAndLock) {
    // The order is that of the colours array further down, which is indexed with these values.
    enum colour { monitor, brk, post, disabled };
    const struct {
        long flags;  // -1: no watchpoint
        bool disabledCord, tracing, locked, hidden;
        bool visible;
        colour fill;
        bool inner;
        float alpha;
        bool white;
    } cases[] = {
        {3, false, true, false, false, true, monitor, true, 1.0f, true},   // monitor and break: two tones
        {3, false, false, false, false, true, monitor, true, 0.4f, true},  // dimmed without tracing
        {1, false, true, false, false, true, monitor, false, 1.0f, true},
        {5, false, true, false, false, true, post, false, 1.0f, true},
        {2, false, true, false, false, true, brk, false, 1.0f, true},
        {0, false, true, false, false, true, disabled, false, 1.0f, false},  // a watchpoint switched off
        {-1, true, false, true, false, true, brk, false, 0.4f, true},        // locked: a disabled cord's cross only
        {1, false, false, true, false, false, monitor, false, 0, false},
        {1, false, true, true, false, true, monitor, false, 1.0f, true},
        {-1, true, true, true, true, false, brk, false, 0, false},  // hidden in a locked view: none
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << k.flags << " disabled " << k.disabledCord << " tracing "
                                        << k.tracing << " locked " << k.locked << " hidden " << k.hidden);
        // Each case gets a patcher, cord and view of its own, so no attribute set for one row
        // reaches the next. They pile up until TearDown.
        scene s = one_cord("cb.msg", k.locked);
        ASSERT_NE(s.c, nullptr);
        object_attr_setchar(s.patcher, S("tracing"), k.tracing ? 1 : 0);
        // With flags at -1 no watchpoint is made, so the badge in such a row can come only from
        // the cord being disabled.
        if (k.flags >= 0) set_wiretap(s.cord, 9, k.flags);
        if (k.disabledCord) object_attr_setlong(s.cord, S("disabled"), 1);
        if (k.hidden) object_attr_setchar(s.cord, S("hidden"), 1);
        // Asked for directly, so the badge takes up the attributes just set whether or not each of
        // them notifies the view.
        s.c->updateBadge();
        PatchlineBadgeComponent *b = s.c->getBadge();
        // The badge exists even in the rows that expect nothing to be seen: hiding is expressed by
        // the look's visible field, not by a missing component.
        ASSERT_NE(b, nullptr);
        // Four colours that cannot be confused, so the fill alone tells which kind was chosen.
        // They are static members and apply to all badges.
        PatchlineBadgeComponent::s_monitorColour = juce::Colours::blue;
        PatchlineBadgeComponent::s_breakColour = juce::Colours::red;
        PatchlineBadgeComponent::s_postColour = juce::Colours::green;
        PatchlineBadgeComponent::s_disabledColour = juce::Colours::grey;
        const juce::Colour colours[] = {juce::Colours::blue, juce::Colours::red, juce::Colours::green,
                                        juce::Colours::grey};
        const BadgeLook look = b->getLook();
        EXPECT_EQ(look.visible, k.visible);
        // For an invisible look the remaining columns are fillers, such as an alpha of 0, and are
        // not compared.
        if (!k.visible) continue;
        // The alpha is expected to be multiplied into each colour as well as reported: a monitor
        // and break badge without tracing has a blue fill and a red inner part, both at 0.4.
        EXPECT_EQ(look.fill, colours[k.fill].withMultipliedAlpha(k.alpha));
        EXPECT_EQ(look.hasInner, k.inner);
        if (k.inner) {
            EXPECT_EQ(look.inner, juce::Colours::red.withMultipliedAlpha(k.alpha));
        }
        // The darker text belongs to the watchpoint that is switched off, the one visible row
        // where white is false.
        const juce::Colour text = k.white ? juce::Colours::white : juce::Colour(85, 85, 85);
        EXPECT_EQ(look.textColour, text.withMultipliedAlpha(k.alpha));
        EXPECT_FLOAT_EQ(look.alpha, k.alpha);
    }
}

TEST_F(CordBadges, TheNumberSetsTheTypeSize) {
    scene s = one_cord();
    ASSERT_NE(s.c, nullptr);
    set_wiretap(s.cord, 7, 1);
    ASSERT_NE(s.c->getBadge(), nullptr);
    const struct {
        long id;
        const char *text;
        float height;
    } cases[] = {{12, "12", 12.0f}, {3, "3", 14.0f}, {-1, "", 14.0f}};
    for (const auto &k : cases) {
        // The id is changed on the watchpoint itself with no update of the badge, so getLook has
        // to read it afresh. Two digits as in 12 give height 12, one digit gives 14, and -1 gives
        // an empty text.
        object_attr_setlong(s.cord->wiretap, S("id"), k.id);
        const BadgeLook look = s.c->getBadge()->getLook();
        EXPECT_EQ(look.text, k.text) << k.id;
        EXPECT_FLOAT_EQ(look.fontHeight, k.height) << k.id;
    }
}

// clueKey is static and works from its two arguments alone, so this test needs neither the fixture
// nor a display. For flags 2 the key depends on tracing: "break_enabled" with it, "break_disabled"
// without.
TEST(BadgeClue, TheKeyNamesTheWatchpointsKind) {
    const struct {
        long flags;
        bool tracing;
        const char *key;
    } cases[] = {{3, true, "monitor_break"}, {1, true, "monitor"},          {5, false, "print"},
                 {2, true, "break_enabled"}, {2, false, "break_disabled"}, {0, true, "disabled"}};
    for (const auto &k : cases)
        EXPECT_STREQ(PatchlineBadgeComponent::clueKey(k.flags, k.tracing), k.key) << k.flags << " " << k.tracing;
}

// Made to take the mouse, a badge hilites its cord and selects it alone, in
// an unlocked view while at most one item is selected.
TEST_F(CordBadges, ABadgeTakingTheMouseHilitesAndSelectsItsCordOnlyWhereEditingAllows) {
    const struct {
        bool locked;
        bool twoSelected;
        // One value drives all the expectations: where the badge answers, the cord is hilited and
        // selected and the box loses its selection; where it does not, the box stays selected.
        bool answers;
    } cases[] = {{false, false, true}, {false, true, false}, {true, false, false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "locked " << k.locked << " two selected " << k.twoSelected);
        scene s = one_cord("cb.msg", k.locked);
        ASSERT_NE(s.c, nullptr);
        set_wiretap(s.cord, 4, 1);
        PatchlineBadgeComponent *b = s.c->getBadge();
        ASSERT_NE(b, nullptr);
        PatcherComponent &canvas = *s.x->canvas;
        auto *from = dynamic_cast<SelectableComponent *>(canvas.boxComponentFromBox(&s.from->b_ob));
        auto *to = dynamic_cast<SelectableComponent *>(canvas.boxComponentFromBox(&s.to->b_ob));
        ASSERT_NE(from, nullptr);
        // The upper box is selected beforehand, so that selecting the cord alone can be seen as
        // the box being deselected.
        canvas.selectedBoxes.addToSelection(from);
        if (k.twoSelected) canvas.selectedBoxes.addToSelection(to);
        // One event serves for entering, pressing and leaving, as just the calls and their order
        // matter here.
        const juce::MouseEvent e = qor::test::mouse_event_on(b, {4, 4});
        b->mouseEnter(e);
        EXPECT_EQ(s.c->getMouseIsOver(), k.answers);
        b->mouseDown(e);
        EXPECT_EQ(s.c->isSelected(), k.answers);
        EXPECT_EQ(from->isSelected(), !k.answers) << "the cord alone";
        b->mouseExit(e);
        // Checked in all cases: leaving clears the hilite, and does no harm where entering did not
        // set one.
        EXPECT_FALSE(s.c->getMouseIsOver());
        canvas.deselectAll(SelectionBoxes | SelectionLines);
    }
}

TEST_F(CordBadges, TheChannelCountBadgeSizesItsNumberAndDarkensTheCordsColour) {
    scene s = one_cord("cb.mc");
    ASSERT_NE(s.c, nullptr);
    // Built directly on the cord, without hovering. It is a local, so it is gone before TearDown
    // frees the view and the cord's component.
    PatchlineInfoBadgeComponent badge(s.c);
    long ac = 0;
    atom *av = nullptr;
    // With a count of 0 and a null pointer passed in, the call allocates the atoms itself, which
    // is why they are freed below.
    ASSERT_EQ(object_attr_getvalueof(s.cord, S("paintcolor"), &ac, &av), 0);
    t_jrgba rgba{};
    atoms_to_jrgba(ac, av, &rgba);
    sysmem_freeptr(av);
    const juce::Colour expected = juce::Colour::fromFloatRGBA(static_cast<float>(rgba.red), static_cast<float>(rgba.green),
                                                              static_cast<float>(rgba.blue), static_cast<float>(rgba.alpha))
                                      .darker(0.2f);
    const struct {
        long channels;
        const char *text;
        float height;
    } cases[] = {{128, "128", 10.0f}, {16, "16", 12.0f}, {2, "2", 14.0f}};
    for (const auto &k : cases) {
        // The same badge is asked again after the source's count changes, so the look must fetch
        // the count each time. Three digits give height 10, two give 12, one gives 14.
        source_of(s.cord)->channels = k.channels;
        const BadgeLook look = badge.getLook();
        EXPECT_TRUE(look.visible);
        EXPECT_EQ(look.text, k.text);
        EXPECT_FLOAT_EQ(look.fontHeight, k.height) << k.channels;
        EXPECT_EQ(look.fill, expected);
        EXPECT_EQ(look.textColour, juce::Colours::white);
    }
}

TEST_F(CordBadges, AMultichannelCordUnderTheMouseShowsItsChannelCountUntilTheMouseLeaves) {
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        scene s = one_cord("cb.mc", locked);
        ASSERT_NE(s.c, nullptr);
        source_of(s.cord)->channels = 8;
        EXPECT_EQ(s.c->getTemporaryBadge(), nullptr);
        // Stands for the mouse reaching the cord. A locked view reports a hit on a cord under a
        // code of its own, and both have to bring up the badge.
        s.x->canvas->updateMouseNearParameters(locked ? HitLineLocked : HitLine, s.c, 0);
        PatchlineInfoBadgeComponent *b = s.c->getTemporaryBadge();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getParentComponent(), s.x->canvas->getPatchingToolsLayer());
        EXPECT_EQ(b->getLook().text, "8");
        // A hit on nothing is how the mouse leaving is played. The badge must be gone at once,
        // without running the message loop.
        s.x->canvas->updateMouseNearParameters(HitNothing, nullptr, 0);
        EXPECT_EQ(s.c->getTemporaryBadge(), nullptr);
    }
    // A cord of one signal shows no count.
    scene s = one_cord("cb.sig");
    ASSERT_NE(s.c, nullptr);
    // The count here is still the 1 set by src_new.
    s.x->canvas->updateMouseNearParameters(HitLine, s.c, 0);
    EXPECT_EQ(s.c->getTemporaryBadge(), nullptr);
    // Ends the hover before TearDown, so the canvas is not left with a near component while it is
    // taken apart.
    s.x->canvas->updateMouseNearParameters(HitNothing, nullptr, 0);
}

TEST_F(CordBadges, MovingABoxMovesTheBadgeToTheMiddleOfTheNewLongestSegment) {
    scene s = one_cord();
    ASSERT_NE(s.c, nullptr);
    set_wiretap(s.cord, 4, 1);
    PatchlineBadgeComponent *b = s.c->getBadge();
    ASSERT_NE(b, nullptr);
    const juce::Rectangle<int> before = b->getBounds();
    t_rect r{};
    jbox_get_patching_rect(s.to, &r);
    // Together with the next line this takes the lower box from (50, 150) to (170, 210), so the
    // cord runs elsewhere and its longest segment has a new middle.
    r.x += 120;
    r.y += 60;
    jbox_set_patching_rect(s.to, &r);
    // Lets the message loop run, so that changes which are not applied directly reach the cord and
    // its badge.
    qor::test::gui_session::dispatch_for(50);
    double x1, y1, x2, y2;
    s.c->getLongestSegmentCanvasRelative(x1, y1, x2, y2);
    const juce::Rectangle<double> t = b->getTargetBoundsCanvasRelative();
    // The target bounds start at the badge's corner, so half its size is added to get the centre,
    // which must lie halfway between the segment's ends. This checks the computed place; the
    // comparison with the earlier bounds checks that the component really went there.
    EXPECT_NEAR(t.getX() + b->getSize() / 2, (x1 + x2) / 2, 1e-9);
    EXPECT_NEAR(t.getY() + b->getSize() / 2, (y1 + y2) / 2, 1e-9);
    EXPECT_NE(b->getBounds(), before) << "the component moved with its cord";
    EXPECT_GT(b->getBadgePositionAlongPath(), 0.0f) << "partway along the cord";
}

// --- The watchpoint display ------------------------------------------------------------------------------

TEST_F(CordBadges, AWatchpointMessageShowsItsTextAsDataInABubbleAtTheBadge) {
    scene s = one_cord();
    ASSERT_NE(s.c, nullptr);
    show(s.x);
    set_wiretap(s.cord, 4, 1);
    ASSERT_NE(s.c->getBadge(), nullptr);
    // The cast holds because the suite installed the test's watchpoint class; through it the test
    // writes lastmessage directly.
    auto *tap = reinterpret_cast<qor::test::standin_wiretap *>(s.cord->wiretap);

    // An empty message shows nothing.
    tap->lastmessage = S("");
    // The text is stored first, since "setdata" carries none and merely says that there is
    // something new to read. The display follows through the message loop, hence the wait.
    object_method(s.cord, S("setdata"));
    qor::test::gui_session::dispatch_for(20);
    WatchpointDisplayComponent *d = s.c->getWatchpointDisplay();
    // Either outcome passes: no display made at all, or one that exists but was not put on the
    // desktop.
    EXPECT_TRUE(!d || !d->isOnDesktop()) << "no bubble for an empty text";

    // A message that looks like a format is shown as it stands.
    tap->lastmessage = S("%s%n");
    object_method(s.cord, S("setdata"));
    qor::test::gui_session::dispatch_for(20);
    d = s.c->getWatchpointDisplay();
    ASSERT_NE(d, nullptr);
    // If the text were used as a format, the specifiers would be taken as such and would not come
    // out as these four characters.
    EXPECT_EQ(d->getText(), "%s%n");
    EXPECT_TRUE(d->isOnDesktop());
    EXPECT_EQ(d->getTarget(), s.c->getBadge()) << "anchored at the badge";
    EXPECT_EQ(d->getDisplayTime(), 1500);
    ASSERT_NE(d->getActivityIndicator(), nullptr);
    EXPECT_TRUE(d->getActivityIndicator()->isActive()) << "the dot lights at the message";
    EXPECT_EQ(dot_colour(d), juce::Colour(255, 230, 128));
    // Generous: under the sanitizers on a loaded machine the timer runs late.
    EXPECT_TRUE(qor::test::gui_session::dispatch_until([d] { return !d->getActivityIndicator()->isActive(); }, 5000))
        << "and goes idle";
    EXPECT_EQ(dot_colour(d), juce::Colour(153, 153, 153));

    // A second message while it is open reuses it.
    tap->lastmessage = S("bang");
    object_method(s.cord, S("setdata"));
    qor::test::gui_session::dispatch_for(20);
    // The same pointer shows that the open bubble was given the new text and was not replaced by
    // another.
    EXPECT_EQ(s.c->getWatchpointDisplay(), d);
    EXPECT_EQ(d->getText(), "bang");
    EXPECT_TRUE(d->getActivityIndicator()->isActive());

    // It closes itself; the next message makes a new one.
    EXPECT_TRUE(qor::test::gui_session::dispatch_until([&] { return s.c->getWatchpointDisplay() == nullptr; }, 5000));
    // The display has been let go by now, so d must not be used from here on and the component is
    // asked again.
    tap->lastmessage = S("7");
    object_method(s.cord, S("setdata"));
    qor::test::gui_session::dispatch_for(20);
    ASSERT_NE(s.c->getWatchpointDisplay(), nullptr);
    EXPECT_EQ(s.c->getWatchpointDisplay()->getText(), "7");
}

TEST_F(CordBadges, DeletingTheCordDeletesItsOpenDisplay) {
    scene s = one_cord();
    ASSERT_NE(s.c, nullptr);
    show(s.x);
    set_wiretap(s.cord, 4, 1);
    reinterpret_cast<qor::test::standin_wiretap *>(s.cord->wiretap)->lastmessage = S("1 2 3");
    // Called directly instead of through "setdata", so the display is there at once and the
    // message loop is not needed.
    s.c->watchpointGotMessage();
    // A SafePointer turns null when its component is deleted, so it can be read after the cord is
    // freed where a plain pointer could not.
    juce::Component::SafePointer<juce::Component> d = s.c->getWatchpointDisplay();
    ASSERT_NE(d.getComponent(), nullptr);
    object_free(s.cord);
    EXPECT_EQ(d.getComponent(), nullptr);
}

// --- The signal probe --------------------------------------------------------------------------------------

TEST_F(CordBadges, TheSignalBubblePagesThroughItsChannels) {
    // The painting hook is published with a visualizer count of 0, so painting can be recorded
    // while there is nothing to switch between.
    published_hooks hooks(0);
    const struct {
        int channels;
        std::vector<int> keys;
        const char *paging;
        // The zero-based first channel, one less than the first number in the text. With 40
        // channels in pages of 16, going forward gives 0, 16, 32 and then 0 again. Going back from
        // 0 gives 24, the last 16 channels as a full page, not the short page at 32.
        int first;
    } cases[] = {
        {40, {}, "1 - 16 of 40", 0},
        {40, {juce::KeyPress::spaceKey}, "17 - 32 of 40", 16},
        {40, {juce::KeyPress::spaceKey, juce::KeyPress::rightKey}, "33 - 40 of 40", 32},
        {40, {juce::KeyPress::spaceKey, juce::KeyPress::spaceKey, juce::KeyPress::spaceKey}, "1 - 16 of 40", 0},
        {40, {juce::KeyPress::leftKey}, "25 - 40 of 40", 24},
        {1, {juce::KeyPress::spaceKey}, "", 0},
    };
    for (const auto &k : cases) {
        SignalBubbleComponent b;
        // The bubble is filled in by hand, without a cord or a probe, so only the paging is at
        // work.
        b.channelCount = k.channels;
        b.visibleChannels = std::min(k.channels, 16);
        // Paging keys count as taken even with a single channel, where there is no page to turn
        // to.
        for (int key : k.keys) EXPECT_TRUE(b.keyPressed(juce::KeyPress(key)));
        EXPECT_EQ(b.getPagingText(), k.paging) << k.channels << " after " << k.keys.size() << " keys";
        EXPECT_EQ(b.firstChannel, k.first);
        int w = 0, h = 0;
        b.getContentSize(w, h);
        EXPECT_EQ(w, 100);
        const int rows = std::min(k.channels, 16);
        // With 40 channels that is 16 rows, 2 paging lines and 1 visualizer line, so 19 line
        // heights; with one channel it is 2.
        EXPECT_EQ(h, b.lineHeight * (rows + (k.channels > 16 ? 2 : 0) + 1)) << "rows, paging lines, visualizer line";
        // Cleared after the keys, so that what is counted below comes from the painting alone.
        g_hooks = {};
        paint_content(b);
        ASSERT_EQ(g_hooks.painted.size(), 1u);
        // The count is cut at the last channel: from 32 of 40 the hook is asked to paint 8
        // channels, not 16.
        EXPECT_EQ(g_hooks.painted[0], (std::vector<long>{k.first, std::min(16, k.channels - k.first), b.lineHeight,
                                                         SignalBubbleComponent::m_visualizer}));
    }
    SignalBubbleComponent b;
    EXPECT_FALSE(b.keyPressed(juce::KeyPress('a'))) << "other keys are not the bubble's";
}

TEST_F(CordBadges, UpAndDownChooseTheVisualizerAndKeepIt) {
    published_hooks hooks(3);
    // The choice is a static shared by all bubbles and kept between tests, so the starting point
    // is set before this bubble is made.
    SignalBubbleComponent::m_visualizer = 0;
    SignalBubbleComponent b;
    b.channelCount = 40;
    b.visibleChannels = 16;
    EXPECT_EQ(b.visualizerCount, 3);
    // The text names the current visualizer and then the one the Down key leads to.
    EXPECT_EQ(b.getVisualizerText(), juce::String::fromUTF8("Scope (\xE2\x86\x93 Meter)"));
    const struct {
        int key;
        int index;
    } steps[] = {{juce::KeyPress::upKey, 2}, {juce::KeyPress::downKey, 0}, {juce::KeyPress::downKey, 1},
                 {juce::KeyPress::downKey, 2}, {juce::KeyPress::downKey, 0}};
    // The steps follow on from one another. Up from 0 wraps to 2, and Down from 2 wraps to 0, so
    // both ends of the list are crossed.
    for (const auto &k : steps) {
        EXPECT_TRUE(b.keyPressed(juce::KeyPress(k.key)));
        EXPECT_EQ(SignalBubbleComponent::m_visualizer, k.index);
        // Starts at a value no step expects, so a missing entry in the preferences fails the check
        // and cannot pass as index 0.
        t_atom_long kept = -1;
        dictionary_getlong(simpleprefs_dictionary(), S("visualizer_index"), &kept);
        EXPECT_EQ(kept, k.index) << "kept under \"visualizer_index\"";
        ASSERT_FALSE(g_hooks.activated.empty());
        EXPECT_EQ(g_hooks.activated.back(), (std::vector<long>{k.index, 0, 16})) << "the shown channels switched on";
    }
}

TEST_F(CordBadges, OnlyAHookRecordOfTheRightVersionAndKindIsEverCalled) {
    // An object bound to a hook's name (any patch may bind one) is no hook.
    object *ordinary = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    ASSERT_NE(ordinary, nullptr);
    // This record differs in its version alone: the kind and the function are the right ones, so a
    // refusal can come only from the version check.
    t_visualizer_hook old_version = make_hook(QOR_VISUALIZER_PAINTCHANNELS);
    old_version.version = QOR_VISUALIZER_HOOK_VERSION + 1;
    old_version.hook.paintchannels = rec_paint;
    // A well-formed record of the activation hook, bound under the painting name. Its function
    // takes other arguments than the painting hook's, so calling it through this name would pass
    // the wrong ones.
    t_visualizer_hook wrong_kind = make_hook(QOR_VISUALIZER_ACTIVATE);
    wrong_kind.hook.activate = rec_activate;
    t_visualizer_hook right = make_hook(QOR_VISUALIZER_PAINTCHANNELS);
    right.hook.paintchannels = rec_paint;
    const struct {
        const char *what;
        void *bound;
        bool called;
    } cases[] = {{"nothing", nullptr, false},
                 {"an ordinary object", ordinary, false},
                 {"a record of another version", &old_version, false},
                 {"a record of another hook", &wrong_kind, false},
                 {"the painting hook", &right, true}};
    for (const auto &k : cases) {
        S("visualizers_paintchannels")->binding = k.bound;
        g_hooks = {};
        SignalBubbleComponent b;
        b.channelCount = 2;
        b.visibleChannels = 2;
        paint_content(b);
        // Both lists are added up because the wrong record holds the activation function: a
        // mistaken call to it would show there and not among the painted ones.
        EXPECT_EQ(g_hooks.painted.size() + g_hooks.activated.size(), k.called ? 1u : 0u) << k.what;
        EXPECT_EQ(visualizer_hook("visualizers_paintchannels", QOR_VISUALIZER_PAINTCHANNELS) != nullptr, k.called)
            << k.what;
    }
    // Symbols keep their bindings after the test, so each is cleared before the local records or
    // the patcher it points at are gone.
    S("visualizers_paintchannels")->binding = nullptr;
    // The same for the count of visualizers and the activation.
    S("__visualizers_list__")->binding = ordinary;
    S("visualizers_activate")->binding = ordinary;
    SignalBubbleComponent b;
    // Read straight after construction, so the constructor has already met the ordinary object
    // under the list's name and must have taken it for no visualizers.
    EXPECT_EQ(b.visualizerCount, 0);
    // There is no result to compare. The binding is a patcher, so the check is that the call
    // passes over it and returns.
    b.activateShown();
    S("__visualizers_list__")->binding = nullptr;
    S("visualizers_activate")->binding = nullptr;
    object_free(ordinary);
}

TEST_F(CordBadges, HoveringASignalCordOpensItsBubbleWhenProbingIsOnAndDeletingTheCordClosesIt) {
    published_hooks hooks(1);
    scene s = one_cord("cb.sig");
    ASSERT_NE(s.c, nullptr);
    show(s.x);
    source_of(s.cord)->channels = 40;
    auto *probe = own_listener<SignalProbePatcherComponentListener>(s.x->canvas);
    ASSERT_NE(probe, nullptr);

    preferences_setlong("probeenable", 0);
    s.x->canvas->updateMouseNearParameters(HitLine, s.c, 0);
    EXPECT_EQ(probe->getBubble(), nullptr) << "probing off";
    // The mouse has to leave first, so that the next hit on the same cord counts as entering it
    // again.
    s.x->canvas->updateMouseNearParameters(HitNothing, nullptr, 0);

    preferences_setlong("probeenable", 1);
    s.x->canvas->updateMouseNearParameters(HitLine, s.c, 0);
    SignalBubbleComponent *b = probe->getBubble();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(probe->getProbedCord(), s.c);
    EXPECT_EQ(b->channelCount, 40);
    // The bubble shows at most 16 rows, so 40 channels are cut to the first page.
    EXPECT_EQ(b->visibleChannels, 16);
    EXPECT_EQ(b->getPagingText(), "1 - 16 of 40");
    EXPECT_TRUE(b->isOnDesktop());
    ASSERT_FALSE(g_hooks.activated.empty());
    // Opening the bubble must already switch on the shown channels, before a key is pressed.
    EXPECT_EQ(g_hooks.activated.back(), (std::vector<long>{SignalBubbleComponent::m_visualizer, 0, 16}));

    juce::Component::SafePointer<juce::Component> open = b;
    object_free(s.cord);
    EXPECT_EQ(open.getComponent(), nullptr) << "closed with its cord";
    // The listener lives on with the canvas, so it has to forget the cord as well as close the
    // bubble, or it would keep a pointer to a deleted component.
    EXPECT_EQ(probe->getProbedCord(), nullptr);
}

TEST_F(CordBadges, LeavingAProbedMessageCordWithProbingOffSendsExitprobeAndEndsTheProbe) {
    scene s = one_cord("cb.msg");
    ASSERT_NE(s.c, nullptr);
    qorclass *cords = object_class(s.cord);
    // All cords share this class, so the method found here is saved before it is replaced and is
    // put back at the end. In between, the counting version passes each call on, so the probe
    // still ends as usual.
    g_exitprobe_original = class_method(cords, S("exitprobe"));
    class_addmethod(cords, qor::kernel::as_method(counting_exitprobe), "exitprobe", ARG_DIRECT, 0);
    g_exitprobes = 0;
    preferences_setlong("probeenable", 0);
    s.x->canvas->updateMouseNearParameters(HitLine, s.c, 0);
    auto *probe = own_listener<SignalProbePatcherComponentListener>(s.x->canvas);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->getBubble(), nullptr) << "no bubble for a message cord";
    // The source's probe is started although "probeenable" is 0, which is why leaving the cord has
    // something to end.
    EXPECT_EQ(source_of(s.cord)->started, 1);
    s.x->canvas->updateMouseNearParameters(HitNothing, nullptr, 0);
    EXPECT_EQ(g_exitprobes, 1);
    EXPECT_EQ(source_of(s.cord)->ended, 1);
    class_addmethod(cords, g_exitprobe_original, "exitprobe", ARG_DIRECT, 0);
}

// --- The event probe ---------------------------------------------------------------------------------------

TEST_F(CordBadges, TheEventProbeWaitsForItsPreferenceAndTheBoxNameSpace) {
    scene s = one_cord("cb.msg");
    ASSERT_NE(s.c, nullptr);
    const struct {
        bool probing;
        const char *name_space;
        bool probes;
    } cases[] = {{false, "box", false}, {true, "velk", false}, {true, "box", true}};
    for (const auto &k : cases) {
        preferences_setlong("eventprobing", k.probing ? 1 : 0);
        // A listener of the test's own, so that its name space can be chosen. The events are given
        // to it directly and the canvas's own listeners are not involved.
        EventProbePatcherComponentListener probe(s.x->canvas, S(k.name_space));
        // Set by hand because mouseEnterLine is called without going through
        // updateMouseNearParameters; the listener takes the cord from here.
        s.x->canvas->nearComponent = s.c;
        probe.mouseEnterLine(s.x->canvas);
        EXPECT_EQ(probe.getProbedCord() != nullptr, k.probes) << k.probing << " " << k.name_space;
        EXPECT_EQ(probe.isTimerRunning(), k.probes);
        // Ends the probe before the listener goes out of scope and before the near component is
        // cleared.
        probe.mouseExitLine(s.x->canvas);
        s.x->canvas->nearComponent = nullptr;
    }
}

// The preference itself makes the outlets keep what they send: a message
// sent while it was off is not shown, one sent while the bubble is open is.
TEST_F(CordBadges, WithEventProbingOnTheMessagesSentDownAHoveredCordShowInItsBubble) {
    scene s = one_cord("cb.msg");
    ASSERT_NE(s.c, nullptr);
    show(s.x);
    auto *probe = own_listener<EventProbePatcherComponentListener>(s.x->canvas);
    ASSERT_NE(probe, nullptr);
    // Sending through the real outlet is the point here: whether a message is kept for the probe
    // is decided on the way out.
    void *out = source_of(s.cord)->out;
    preferences_setlong("eventprobing", 0);
    // Sent while the preference is off, so the 3 must not turn up later. The "no data" below shows
    // that it was not kept.
    outlet_int(out, 3);
    preferences_setlong("eventprobing", 1);
    s.x->canvas->updateMouseNearParameters(HitLine, s.c, 0);
    // The bubble does not open at the hit itself but a while later, so the message loop runs until
    // it is there, for up to two seconds.
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([&] { return probe->getBubble() != nullptr; }, 2000));
    EXPECT_EQ(probe->getBubble()->getText(), "no data") << "sent while probing was off";
    outlet_int(out, 42);
    EXPECT_TRUE(qor::test::gui_session::dispatch_until([&] { return probe->getBubble()->getText() == "42"; }, 2000))
        << probe->getBubble()->getText();
    s.x->canvas->updateMouseNearParameters(HitNothing, nullptr, 0);
    EXPECT_EQ(probe->getBubble(), nullptr);
}

TEST_F(CordBadges, TheEventProbeShowsTheLastMessageAndWithAltPostsEachTextAsItStands) {
    qor::test::console console;
    // While this scope lasts, posts go to the test's console and can be counted. It is set up
    // before the scene, so the whole hover falls within it.
    qor::test::core_table_scope scope(&console);
    scene s = one_cord("cb.msg");
    ASSERT_NE(s.c, nullptr);
    show(s.x);
    auto *probe = own_listener<EventProbePatcherComponentListener>(s.x->canvas);
    ASSERT_NE(probe, nullptr);
    s.x->canvas->updateMouseNearParameters(HitLine, s.c, 0);
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([&] { return probe->getBubble() != nullptr; }, 2000));
    EXPECT_EQ(probe->getBubble()->getText(), "no data");

    // The modifier state is set directly, as no key is really pressed.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    // Writes to the cord's outlet cache directly, so a message with any name can be tried without
    // a box that sends it. The name looks like a format, which would show if it were used as one
    // in the bubble or in the post.
    outlet_cache(s.cord->outlet, S("%s%n"), 0, nullptr);
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([&] { return probe->getBubble()->getText() == "%s%n"; }, 2000));
    // Exactly one post is expected, so a probe that posted the same text at each look at the cache
    // would fail here.
    EXPECT_TRUE(qor::test::gui_session::dispatch_until([&] { return console.count("%s%n") == 1; }, 1000))
        << "posted verbatim";
    const auto posts = console.posts();
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back().source, jbox_getobject(s.from)) << "on behalf of the cord's source";

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    atom one = L(1);
    // An "int" message is shown as its value alone, so the bubble reads "1" without the message's
    // name.
    outlet_cache(s.cord->outlet, S("int"), 1, &one);
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([&] { return probe->getBubble()->getText() == "1"; }, 2000));
    // Waits a little longer after the text is shown, so that a late post would still be caught by
    // the count below.
    qor::test::gui_session::dispatch_for(20);
    EXPECT_EQ(console.count("1"), 0) << "without Alt nothing is posted";

    s.x->canvas->updateMouseNearParameters(HitNothing, nullptr, 0);
    EXPECT_EQ(probe->getBubble(), nullptr);
    EXPECT_EQ(probe->getProbedCord(), nullptr);
}

}  // namespace
