// The magnifier lens on an Xvfb of the test's own, with the test's copy of
// the view, the canvas and the toolkit: its layout, showing and hiding where
// it was, following the pointer (moves sent through the windows' peers) in
// either mode, which views it takes up, the attributes it keeps equal
// between the two views, the end of the source view, and a picture of the
// screen with the lens over a patcher.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/zoom_controller.h"
#include "editor/text/clipped_holder.h"
#include "editor/view/magnifier.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_popupmenu.h"
#include "test_support.h"
#include "theme_colour.h"

namespace {

using namespace qor::editor;
using qor::test::gui_session;
using qor::test::O;

const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }

// What a shell command writes.
std::string output_of(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[512];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}
atom AS(const char *s) { return qor::test::S(s); }

// An owner of a view that answers "allowmagnifier" with its value, and one
// that does not answer it.
struct view_owner {
    object ob;
    long allow;
};
void owner_allowmagnifier(view_owner *x, long *answer) { *answer = x->allow; }
qorclass *owner_class(bool answers) {
    const char *name = answers ? "mg.allowing" : "mg.silent";
    if (qorclass *c = class_findbyname(S("nobox"), S(name), nullptr)) return c;
    qorclass *c = class_new(name, nullptr, nullptr, sizeof(view_owner), nullptr, 0);
    if (answers)
        class_addmethod(c, qor::kernel::as_method(owner_allowmagnifier), "allowmagnifier", ARG_DIRECT, 0);
    class_register(S("nobox"), c);
    return c;
}

// What the settings menu offered, and the answer the test gives.
std::vector<std::string> g_entries;
int g_answer = 0;
int answer_menu(t_jpopupmenu *menu, t_rect, int) {
    g_entries.clear();
    auto *m = static_cast<juce::PopupMenu *>(jpopupmenu_getjucemenu(menu));
    for (juce::PopupMenu::MenuItemIterator it(*m); it.next();)
        g_entries.push_back(std::to_string(it.getItem().itemID) + (it.getItem().isTicked ? " ticked " : " ") +
                            it.getItem().text.toStdString());
    return g_answer;
}

}  // namespace

// The copy of the canvas asks the pending layer for a box's background.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

class Magnifier : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session("1280x1024x24");
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        owner_class(true);
        owner_class(false);
        // The shipped theme's shades of the rim and the settings triangle.
        qor::test::define_colour("formatpalette_background", juce::Colour::fromFloatRGBA(0.86f, 0.86f, 0.85f, 1.0f));
        qor::test::define_colour("toolbar_enabled_off", juce::Colour::fromFloatRGBA(0.2f, 0.2f, 0.2f, 1.0f));
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        PatcherComponent::s_scrollanimatetime = 0;
        PatcherMagnifierComponent::popup = answer_menu;
        g_entries.clear();
    }
    void TearDown() override {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        magnifier_shutdown();
        PatcherMagnifierComponent::popup = jpopupmenu_popup_belowrect;
        for (juce::Component *c : onscreen) c->removeFromDesktop();
        for (auto it = views.rbegin(); it != views.rend(); ++it) object_free(*it);
        for (object *p : patchers) object_free(p);
        for (object *o : others) freeobject(o);
    }
    object *patcher() {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p, 0);
        patchers.push_back(p);
        return p;
    }
    t_jbox *box(object *p, const char *text, double x, double y) {
        return reinterpret_cast<t_jbox *>(
            newobject_sprintf(p, "@qorclass newobj @text \"%s\" @patching_rect %g %g 60 22", text, x, y));
    }
    // A view of the patcher shown as a window of its own (its canvas on the
    // desktop at the bounds, a toolbar named) unless toolbar is empty.
    patcherview *view(object *p, juce::Rectangle<int> bounds, object *owner = nullptr,
                      const char *toolbar = "patchereditor") {
        std::vector<atom> args{O(p), AS("")};
        auto *v = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 2, args.data()));
        if (!v) return nullptr;
        views.push_back(v);
        auto *x = as_view(v);
        x->owner = owner;
        x->toolbarid = S(toolbar);
        PatcherComponent *c = x->canvas;
        c->setBounds(bounds);
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
        onscreen.push_back(c);
        // Showing is not enough: a pointer move reaches the window only once
        // the window system has placed it where it was put.
        EXPECT_TRUE(gui_session::dispatch_until([c, bounds] {
            juce::ComponentPeer *peer = c->getPeer();
            return c->isShowing() && peer && peer->getBounds() == bounds && c->contains(c->getLocalBounds().getCentre());
        }));
        return x;
    }
    // The pointer moves to a screen point, as the display tells the window
    // under it (with Alt held when asked).
    static void move_to(juce::Component &window, juce::Point<int> screen, bool alt = false) {
        juce::Desktop::setMousePosition(screen);
        // The keys held are the toolkit's state, not the move's.
        juce::ModifierKeys::currentModifiers =
            alt ? juce::ModifierKeys(juce::ModifierKeys::altModifier) : juce::ModifierKeys();
        juce::ComponentPeer *peer = window.getPeer();
        ASSERT_NE(peer, nullptr);
        // From a pixel beside it: the toolkit tells no move to where the
        // pointer already was.
        for (juce::Point<int> at : {screen.translated(1, 0), screen})
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                                   peer->getComponent().getLocalPoint(nullptr, at).toFloat(),
                                   alt ? juce::ModifierKeys(juce::ModifierKeys::altModifier) : juce::ModifierKeys(),
                                   juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    }
    static PatcherMagnifierComponent &lens() {
        if (!magnifier_instance()) magnifier_toggle();
        return *magnifier_instance()->component;
    }
    static t_rect visible(object *v) {
        t_rect r{};
        object_method(v, S("getvisiblecanvasrect"), &r);
        return r;
    }
    static std::vector<object *> selection(object *v) {
        long ac = 0;
        atom *av = nullptr;
        std::vector<object *> out;
        if (object_attr_getvalueof(v, S("selectedboxes"), &ac, &av) != 0) return out;
        for (long i = 0; i < ac; ++i) out.push_back(atom_getobj(av + i));
        if (av) sysmem_freeptr(av);
        return out;
    }

    static gui_session *session_;
    std::vector<object *> views, patchers, others;
    std::vector<juce::Component *> onscreen;
};
gui_session *Magnifier::session_ = nullptr;

TEST_F(Magnifier, TheLensPutsItsButtonInTheCornerAndShowsWhereItWasHidden) {
    magnifier_initclass();
    EXPECT_EQ(magnifier_lastposition(), juce::Point<int>());
    magnifier_toggle();
    ASSERT_NE(magnifier_instance(), nullptr);
    PatcherMagnifierComponent &m = lens();
    EXPECT_EQ(m.getBounds().getWidth(), 200);
    EXPECT_EQ(m.getSettingsButton().getBounds(), juce::Rectangle<int>(171, 171, 14, 14));
    EXPECT_EQ(m.getContentHolder().getBounds(), m.getLocalBounds());
    EXPECT_TRUE(m.getLensPath().contains(100, 100));
    EXPECT_FALSE(m.getLensPath().contains(3, 100)) << "inside the rim";
    EXPECT_TRUE(m.getHandlePath().contains(185, 185)) << "the corner piece";
    EXPECT_FALSE(m.getHandlePath().contains(15, 185));

    // Shown the first time in the middle of the main display, on top and
    // deaf to keys.
    ASSERT_TRUE(m.isOnDesktop());
    const juce::Rectangle<int> area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ(m.getScreenPosition(), area.getCentre() - juce::Point<int>(100, 100));
    EXPECT_TRUE(m.isAlwaysOnTop());
    EXPECT_NE(m.getPeer()->getStyleFlags() & juce::ComponentPeer::windowIgnoresKeyPresses, 0);

    // Dragged by its corner piece to another place, then hidden and shown:
    // it comes back there.
    juce::ComponentPeer *peer = m.getPeer();
    auto press = [&](juce::Point<int> local, bool down) {
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, local.toFloat(),
                               down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    };
    const juce::Point<int> before = m.getScreenPosition();
    press({188, 188}, false);
    press({188, 188}, true);
    press({188 - 40, 188 - 30}, true);
    press({188 - 40, 188 - 30}, false);
    gui_session::dispatch_for(50);
    EXPECT_EQ(m.getScreenPosition(), before - juce::Point<int>(40, 30));
    const juce::Point<int> dragged = m.getScreenPosition();
    magnifier_toggle();
    EXPECT_FALSE(m.isOnDesktop());
    EXPECT_FALSE(m.isVisible());
    EXPECT_EQ(magnifier_lastposition(), dragged);
    magnifier_toggle();
    EXPECT_TRUE(m.isOnDesktop());
    EXPECT_EQ(m.getScreenPosition(), dragged);

    // A press on the transparent corners of the square drags nothing (the
    // window shown again has a peer of its own).
    peer = m.getPeer();
    ASSERT_NE(peer, nullptr);
    press({6, 6}, false);
    press({6, 6}, true);
    press({46, 36}, true);
    press({46, 36}, false);
    gui_session::dispatch_for(50);
    EXPECT_EQ(m.getScreenPosition(), dragged);
}

TEST_F(Magnifier, FollowsThePointerOverAPatcherTwoTimesEnlarged) {
    object *p = patcher();
    box(p, "+ 1", 40, 40);
    patcherview *source = view(p, {60, 60, 500, 400});
    ASSERT_NE(source, nullptr);
    const long before = patcherview_instances();
    PatcherMagnifierComponent &m = lens();
    m.setTopLeftPosition(700, 100);
    EXPECT_EQ(m.getSourceCanvas(), nullptr) << "idle until the pointer is over a patcher";

    move_to(*source->canvas, {160, 130});
    ASSERT_EQ(m.getSourceCanvas(), source->canvas);
    EXPECT_EQ(m.getSourceView(), &source->ob);
    ASSERT_NE(m.getFloatingView(), nullptr);
    EXPECT_EQ(patcherview_instances(), before + 1);
    EXPECT_EQ(object_attr_getobj(&magnifier_instance()->ob, S("patcherview")), &source->ob);
    EXPECT_EQ(object_attr_getobj(&magnifier_instance()->ob, S("floatingpatcherview")), m.getFloatingView());
    EXPECT_EQ(m.getContentHolder().getContentComponent(), as_view(m.getFloatingView())->canvas);
    // The canvas point under the pointer (100, 70) in the middle of a
    // 100 × 100 area shown over the whole lens.
    t_rect r = visible(m.getFloatingView());
    EXPECT_NEAR(r.x, 50, 1);
    EXPECT_NEAR(r.y, 20, 1);
    EXPECT_NEAR(r.width, 100, 1);
    EXPECT_NEAR(r.height, 100, 1);
    EXPECT_DOUBLE_EQ(as_view(m.getFloatingView())->canvas->zoomController->getZoomFactor(), 2.0);

    // Near the patcher's top-left corner the lens shows past its edge.
    move_to(*source->canvas, {62, 62});
    r = visible(m.getFloatingView());
    EXPECT_NEAR(r.x, -48, 1);
    EXPECT_NEAR(r.y, -48, 1);

    // Mode 2: moves without Alt change nothing, with Alt they do.
    m.setMode(PatcherMagnifierComponent::underCursorWithAlt);
    move_to(*source->canvas, {400, 300});
    r = visible(m.getFloatingView());
    EXPECT_NEAR(r.x, -48, 1);
    move_to(*source->canvas, {400, 300}, true);
    r = visible(m.getFloatingView());
    EXPECT_NEAR(r.x, 290, 1);
    EXPECT_NEAR(r.y, 190, 1);
}

TEST_F(Magnifier, TakesUpOnlyViewsOfWindowsWhoseOwnersAllowIt) {
    object *p = patcher(), *q = patcher();
    patcherview *first = view(p, {60, 60, 300, 300});
    auto *silent = static_cast<view_owner *>(object_alloc(owner_class(false)));
    auto *allowing = static_cast<view_owner *>(object_alloc(owner_class(true)));
    others = {&silent->ob, &allowing->ob};
    patcherview *owned = view(q, {400, 60, 300, 300}, &silent->ob);
    patcherview *embedded = view(q, {60, 400, 300, 300}, nullptr, "");
    PatcherMagnifierComponent &m = lens();
    m.setTopLeftPosition(900, 700);

    move_to(*first->canvas, {100, 100});
    ASSERT_EQ(m.getSourceView(), &first->ob);
    object *floating = m.getFloatingView();
    struct row { const char *what; view_owner *owner; long allow; bool taken; };
    const row rows[] = {
        {"an owner without allowmagnifier", silent, 0, false},
        {"an owner answering 0", allowing, 0, false},
        {"an owner answering 1", allowing, 1, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        owned->owner = &r.owner->ob;
        r.owner->allow = r.allow;
        move_to(*owned->canvas, {500, 200});
        EXPECT_EQ(m.getSourceView(), r.taken ? &owned->ob : &first->ob);
        if (!r.taken) EXPECT_EQ(m.getFloatingView(), floating) << "the lens stays on the previous patcher";
    }
    // A view that is not a window of its own (no toolbar) is passed over.
    move_to(*embedded->canvas, {200, 500});
    EXPECT_EQ(m.getSourceView(), &owned->ob);

    // Under the lens lies the first patcher: with the display's own pointer
    // moved over the lens, the lens shows that patcher, never itself.
    m.setTopLeftPosition(100, 100);
    // The toolkit's own requests (its last warp of the pointer, the lens's
    // move) may reach the display after the first of these moves: the
    // pointer goes there until the lens has followed.
    bool followed = false;
    for (int attempt = 0; attempt < 10 && !followed; ++attempt) {
        std::system(("DISPLAY=" + session_->display_name() + " xdotool mousemove " + std::to_string(210 + attempt % 2) +
                     " 200 >/dev/null 2>&1")
                        .c_str());
        followed = gui_session::dispatch_until([&] { return m.getSourceView() == &first->ob; }, 300);
    }
    EXPECT_TRUE(followed);
    const std::string where = output_of("DISPLAY=" + session_->display_name() +
                                                        " xdotool getmouselocation --shell 2>/dev/null");
    EXPECT_NE(where.find("WINDOW=" + std::to_string(reinterpret_cast<uintptr_t>(m.getPeer()->getNativeHandle()))),
              std::string::npos)
        << "the pointer is over the lens's window: " << where;
    EXPECT_TRUE(first->canvas->isParentOf(m.findComponentAt({200, 200})));
}

TEST_F(Magnifier, KeepsTheModesAndSelectionsOfBothViewsEqual) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 40, 40), *b = box(p, "* 3", 40, 120);
    patcherview *source = view(p, {60, 60, 400, 300});
    PatcherMagnifierComponent &m = lens();
    m.setTopLeftPosition(700, 100);
    object_attr_setlong(&source->ob, S("locked"), 1);
    move_to(*source->canvas, {120, 120});
    ASSERT_NE(m.getFloatingView(), nullptr);
    patcherview *floating = as_view(m.getFloatingView());
    EXPECT_EQ(floating->locked, 1) << "copied when the lens took the patcher up";

    object_attr_setlong(&source->ob, S("locked"), 0);
    EXPECT_EQ(floating->locked, 0);
    object_attr_setlong(&floating->ob, S("presentation"), 1);
    EXPECT_EQ(source->presentation, 1) << "the other way too";
    object_attr_setlong(&floating->ob, S("presentation"), 0);

    patcherview_addboxestoselection(&source->ob, 1, std::vector<atom>{O(a)}.data());
    EXPECT_EQ(selection(&floating->ob), std::vector<object *>{&a->b_ob});
    patcherview_deselectall(&floating->ob);
    patcherview_addboxestoselection(&floating->ob, 1, std::vector<atom>{O(b)}.data());
    EXPECT_EQ(selection(&source->ob), std::vector<object *>{&b->b_ob});
}

TEST_F(Magnifier, TheSourcesEndOrHidingFreesTheFloatingViewAndDarkensTheLens) {
    object *p = patcher();
    box(p, "+ 1", 40, 40);
    PatcherMagnifierComponent &m = lens();
    m.setTopLeftPosition(700, 100);
    const long before = patcherview_instances();
    auto black_veil = [&] {
        const juce::Image picture = m.createComponentSnapshot(m.getLocalBounds());
        const juce::Colour c = picture.getPixelAt(100, 100);
        return c.getAlpha() > 90 && c.getAlpha() < 115 && c.getRed() < 10;
    };
    EXPECT_TRUE(black_veil()) << "idle";

    for (const char *how : {"freed", "hidden", "lens hidden", "patcher freed"}) {
        SCOPED_TRACE(how);
        patcherview *source = view(p, {60, 60, 400, 300});
        if (!m.isOnDesktop()) magnifier_toggle();
        move_to(*source->canvas, {120, 120});
        ASSERT_NE(m.getFloatingView(), nullptr);
        EXPECT_FALSE(black_veil());
        if (std::string(how) == "freed") {
            views.erase(std::find(views.begin(), views.end(), &source->ob));
            onscreen.erase(std::find(onscreen.begin(), onscreen.end(), source->canvas));
            object_free(&source->ob);
        } else if (std::string(how) == "patcher freed") {
            // The patcher tells each of its views to go, the lens's first.
            p = patcher();
            box(p, "+ 1", 40, 40);
            move_to(*view(p, {500, 400, 300, 200})->canvas, {560, 460});
            ASSERT_NE(m.getFloatingView(), nullptr);
            ASSERT_EQ(m.getSourceView(), views.back());
            onscreen.pop_back();
            views.pop_back();
            patchers.pop_back();
            object_free(p);
        } else if (std::string(how) == "hidden") {
            patcherview_set_visible(&source->ob, 0);
        } else {
            magnifier_toggle();
        }
        EXPECT_EQ(m.getFloatingView(), nullptr);
        EXPECT_EQ(m.getSourceCanvas(), nullptr);
        EXPECT_EQ(object_attr_getobj(&magnifier_instance()->ob, S("patcherview")), nullptr);
        EXPECT_EQ(m.getContentHolder().getContentComponent(), nullptr);
        EXPECT_EQ(patcherview_instances(), before + static_cast<long>(views.size())) << "the lens's own view is gone";
        if (m.isOnDesktop()) EXPECT_TRUE(black_veil());
    }
}

TEST_F(Magnifier, TheSettingsButtonSwitchesTheMode) {
    PatcherMagnifierComponent &m = lens();
    m.setTopLeftPosition(700, 100);
    juce::ComponentPeer *peer = m.getPeer();
    ASSERT_NE(peer, nullptr);
    struct row { int answer; PatcherMagnifierComponent::Mode mode; const char *ticked; };
    for (const row &r : {row{2, PatcherMagnifierComponent::underCursorWithAlt, "1 ticked Magnify Under Cursor"},
                         row{0, PatcherMagnifierComponent::underCursorWithAlt,
                             "2 ticked Magnify Under Cursor (Option Down)"},
                         row{1, PatcherMagnifierComponent::underCursor,
                             "2 ticked Magnify Under Cursor (Option Down)"}}) {
        g_answer = r.answer;
        const juce::Point<float> at = m.getSettingsButton().getBounds().getCentre().toFloat();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, {},
                               juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at,
                               juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                               juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, {},
                               juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
        ASSERT_EQ(g_entries.size(), 2u);
        EXPECT_TRUE(g_entries[0] == r.ticked || g_entries[1] == r.ticked) << g_entries[0] << " / " << g_entries[1];
        EXPECT_EQ(m.getMode(), r.mode);
    }
}

// The screen as a person sees it: a patcher window with the lens beside it
// showing the boxes under the pointer twice their size.
TEST_F(Magnifier, PictureOfTheLensOverAPatcher) {
    object *p = patcher();
    box(p, "+ 1", 40, 40);
    box(p, "- 2", 40, 110);
    box(p, "+ 1", 160, 40);
    patcherview *source = view(p, {60, 60, 400, 300});
    PatcherMagnifierComponent &m = lens();
    m.setTopLeftPosition(330, 150);
    // On a loaded display the windows may still be settling where they were
    // put: the pointer moves again until the lens takes the patcher up.
    ASSERT_TRUE(gui_session::dispatch_until([&] {
        move_to(*source->canvas, {150, 120});
        return m.getFloatingView() != nullptr;
    }));
    gui_session::dispatch_for(300);
    const juce::Image picture = m.createComponentSnapshot(m.getLocalBounds());
    // A box's frame lies under the lens's middle: something besides the
    // patcher's background shows there.
    int inked = 0;
    const juce::Colour ground = picture.getPixelAt(100, 190 - 20);
    for (int y = 50; y < 150; ++y)
        for (int x = 50; x < 150; ++x) inked += picture.getPixelAt(x, y) != ground;
    EXPECT_GT(inked, 50);
    const std::string file = qor::test::artefact_folder("magnifier") + "/lens.png";
    const std::string command = "DISPLAY=" + session_->display_name() + " import -window root " + file + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The screen: the lens's corners outside its circle show the patcher
    // beneath; its middle the boxes enlarged.
    const juce::Image screen = juce::ImageFileFormat::loadFrom(juce::File(file));
    ASSERT_TRUE(screen.isValid());
    const juce::Image canvas = source->canvas->createComponentSnapshot(source->canvas->getLocalBounds());
    const juce::Colour beneath = canvas.getPixelAt(333 - 60, 153 - 60), corner = screen.getPixelAt(333, 153);
    EXPECT_EQ(corner, beneath) << "the window is cut to the lens";
    EXPECT_NE(screen.getPixelAt(330 + 100, 150 + 100), juce::Colours::black);
}

}  // namespace
