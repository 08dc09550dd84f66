// The search field, the path-clipped holder, the close button and the find
// bar on an Xvfb of the test's own, driven by mouse and key events given to
// the windows' peers as the X event loop gives them (and by xdotool where
// the pointer itself must move): the clear button's appearance and hit area,
// the inner editor's width, the focus-shy editor in focus traversal; clicks
// through and outside the clipping path; the close button's colours, clicks
// and cross; the find bar's layout, its messages to the find master and a
// master freed while the bar shows. Pictures of the search field are kept in
// the build folder's artefacts/find_bar.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/look_and_feel.h"
#include "displaced_class.h"
#include "editor/text/clipped_holder.h"
#include "editor/text/close_button.h"
#include "editor/text/find_bar.h"
#include "editor/text/search_field.h"
#include "event_window.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "test_support.h"
#include "theme_colour.h"
#include "toolkit_display.h"

namespace {

using namespace qor::editor;
using qor::kernel::as_method;
using qor::test::gui_session;

gui_session &session() { return qor::test::shared_gui_session("1280x800x24"); }

symbol *S(const char *s) { return gensym(s); }

// --- Theme colours ---------------------------------------------------------------------------------

using qor::test::define_colour;

const juce::Colour kFieldBackground(250, 248, 240);
const juce::Colour kFieldText(20, 30, 40);
const juce::Colour kBarFill(200, 200, 205);

void define_theme() {
    define_colour("toolbar_searchbar_background", kFieldBackground);
    define_colour("toolbar_searchbar_text", kFieldText);
    define_colour("toolbar_searchbar_hilite", juce::Colour(180, 200, 255));
    define_colour("toolbar_searchbar_emptytext", juce::Colour(140, 140, 140));
    define_colour("standardappletexthilite", juce::Colour(180, 200, 255));
    define_colour("qorwindow_posttext", juce::Colours::black);
    define_colour("toolbar_enabled_off", juce::Colour(60, 60, 60));
    define_colour("toolbar_background_active", juce::Colour(230, 230, 228));
    define_colour("formatpalette_background", juce::Colour(0, 0, 255));
    define_colour("patcher_inactive_tab", kBarFill);
    define_colour("patcher_tab_top_line", juce::Colour(150, 150, 150));
    define_colour("patcher_tab_bottom_line", juce::Colour(120, 120, 120));
}

// Near in every channel (antialiasing and rounding aside).
bool near(juce::Colour a, juce::Colour b, int tolerance = 6) {
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

void keep(const juce::Image &image, const std::string &name) { qor::test::keep_png(image, "find_bar", name); }

// --- Windows and events ----------------------------------------------------------------------------

using Window = qor::test::event_window;
juce::ModifierKeys left() { return qor::test::event_window::left(); }

void settle() { gui_session::dispatch_for(40); }

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        define_theme();
    }
};

// --- Search field ------------------------------------------------------------------------------------

struct text_changes final : juce::TextEditor::Listener {
    int count = 0;
    void textEditorTextChanged(juce::TextEditor &) override { ++count; }
};

struct field_owner final : ClearableTextEditorListener {
    int cleared = 0, chosen = 0;
    void clearButtonClicked(ClearableTextEditor *) override { ++cleared; }
    void searchMenuItemChosen(ClearableTextEditor *, int) override { ++chosen; }
};

class SearchField : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        if (IsSkipped()) return;
        window_ = std::make_unique<Window>(juce::Rectangle<int>(100, 100, 300, 120));
        field_ = std::make_unique<ClearableTextEditor>();
        field_->setBackgroundColour(juce::Colours::white);
        field_->setMagnifyingGlassColour(juce::Colours::red);
        field_->setHasClearButton(true);
        field_->setBounds(10, 10, 200, 24);
        window_->addAndMakeVisible(field_.get());
    }
    void TearDown() override {
        field_.reset();
        window_.reset();
    }
    // The colour of the clear button's circle left of its cross.
    juce::Colour circle_pixel() {
        const juce::Image image = window_->picture(*field_);
        return image.getPixelAt(field_->getWidth() - 16, field_->getHeight() / 2);
    }
    void type_into_field(const juce::String &text) {
        ASSERT_TRUE(window_->focus());
        field_->getEditor().grabKeyboardFocus();
        ASSERT_TRUE(gui_session::dispatch_until([this] { return field_->getEditor().hasKeyboardFocus(false); }));
        window_->type(text);
        settle();
    }
    std::unique_ptr<Window> window_;
    std::unique_ptr<ClearableTextEditor> field_;
};

// Empty: no button; one character draws it; deleting it hides it again.
TEST_F(SearchField, TheClearButtonShowsWhileTheFieldHoldsText) {
    EXPECT_FALSE(field_->isClearButtonShown());
    EXPECT_TRUE(near(circle_pixel(), juce::Colours::white));
    type_into_field("a");
    EXPECT_TRUE(field_->isClearButtonShown());
    EXPECT_TRUE(near(circle_pixel(), juce::Colours::red)) << circle_pixel().toDisplayString(true);
    window_->key(juce::KeyPress(juce::KeyPress::backspaceKey));
    settle();
    EXPECT_FALSE(field_->isClearButtonShown());
    EXPECT_TRUE(near(circle_pixel(), juce::Colours::white));
}

// The button's area: x from W - 18 up to W - 6, y from H / 2 - 6 up to
// H / 2 + 6; a click there empties the field, next to it nothing.
TEST_F(SearchField, AClickInsideTheClearButtonsAreaAloneEmptiesTheField) {
    const int w = 200, h = 24;
    struct Case {
        int x, y;
        bool clears;
    } cases[] = {{w - 18, h / 2 - 6, true}, {w - 7, h / 2 + 5, true}, {w - 12, h / 2, true},
                 {w - 6, h / 2, false},     {w - 12, h / 2 - 7, false}, {w - 12, h / 2 + 6, false},
                 {w - 19, h / 2, false}};
    for (const Case &c : cases) {
        field_->getEditor().setText("abc", true);
        settle();
        ASSERT_TRUE(field_->isClearButtonShown());
        window_->click(*field_, {c.x, c.y});
        settle();
        EXPECT_EQ(field_->getEditor().getText().isEmpty(), c.clears) << c.x << "," << c.y;
        EXPECT_FALSE(field_->isClearButtonPressed());
    }
}

// A press on the button darkens it; released outside it leaves the text
// and the button is no longer darkened.
TEST_F(SearchField, APressOnTheButtonReleasedOutsideKeepsTheText) {
    field_->getEditor().setText("abc", true);
    settle();
    const juce::Point<int> on(200 - 12 - 4, 12);
    window_->press(*field_, on);
    EXPECT_TRUE(field_->isClearButtonPressed());
    const juce::Colour darkened = circle_pixel();
    EXPECT_LT(darkened.getRed(), 240) << darkened.toDisplayString(true);
    window_->pointer(*field_, {100, 60}, left());
    window_->release(*field_, {100, 60});
    settle();
    EXPECT_EQ(field_->getEditor().getText(), "abc");
    EXPECT_FALSE(field_->isClearButtonPressed());
    EXPECT_TRUE(near(circle_pixel(), juce::Colours::red)) << circle_pixel().toDisplayString(true);
}

// Clearing reaches the owner as one text change of the inner editor, and
// nothing comes through the field's own listener.
TEST_F(SearchField, ClearingSendsOneTextChangeAndNothingThroughTheFieldsListener) {
    field_->getEditor().setText("abc", false);
    field_->setHasClearButton(true);
    text_changes changes;
    field_owner owner;
    field_->getEditor().addListener(&changes);
    field_->addClearableTextEditorListener(&owner);
    window_->click(*field_, {200 - 12, 12});
    settle();
    EXPECT_EQ(field_->getEditor().getText(), "");
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(owner.cleared + owner.chosen, 0);
    field_->getEditor().removeListener(&changes);
}

// The glass and the clear button take 18 each from the left and the right
// while there is room.
TEST_F(SearchField, TheInnerEditorGetsWhatTheIconAndTheButtonLeave) {
    struct Case {
        int width;
        bool glass, clear;
        int x, inner;
    } cases[] = {{36, true, true, 18, 0}, {37, true, true, 18, 1},  {10, true, true, 10, 0},
                 {100, true, false, 18, 82}, {100, false, true, 0, 82}, {100, false, false, 0, 100}};
    for (const Case &c : cases) {
        ClearableTextEditor field;
        field.setHasMagnifyingGlass(c.glass);
        field.setHasClearButton(c.clear);
        field.setSize(c.width, 24);
        EXPECT_EQ(field.getEditor().getX(), c.x) << c.width << c.glass << c.clear;
        EXPECT_EQ(field.getEditor().getWidth(), c.inner) << c.width << c.glass << c.clear;
    }
}

// Focus traversal skips the focus-shy editor until it is clicked, and again
// once it has lost the focus.
TEST_F(SearchField, AnUnfocusedEditorTakesTheFocusOnlyWhenClicked) {
    juce::TextEditor other;
    other.setBounds(10, 60, 200, 24);
    window_->addAndMakeVisible(other);
    ClearableTextEditor shy(true);
    shy.setBounds(10, 90, 200, 24);
    window_->addAndMakeVisible(shy);
    ASSERT_TRUE(window_->focus());
    auto traversed = [this](juce::Component *c) {
        std::vector<juce::Component *> all = juce::KeyboardFocusTraverser().getAllComponents(window_.get());
        return std::find(all.begin(), all.end(), c) != all.end();
    };
    juce::TextEditor *inner = &shy.getEditor();
    EXPECT_NE(dynamic_cast<UnfocusedTextEditor *>(inner), nullptr);
    EXPECT_FALSE(traversed(inner));
    EXPECT_TRUE(traversed(&other));

    window_->click(*inner, {20, 12});
    ASSERT_TRUE(gui_session::dispatch_until([inner] { return inner->hasKeyboardFocus(false); }));
    EXPECT_TRUE(traversed(inner));

    other.grabKeyboardFocus();
    ASSERT_TRUE(gui_session::dispatch_until([&other] { return other.hasKeyboardFocus(false); }));
    EXPECT_FALSE(traversed(inner));
    window_->removeChildComponent(&shy);
    window_->removeChildComponent(&other);
}

// The find bar's field in the theme's colours: its fill and the magnifier
// drawn by pixels; pictures kept with placeholder and icon, and with text
// and the clear button.
TEST_F(SearchField, TheThemedFieldIsFilledInItsThemeColours) {
    FindComponent bar(true);
    ClearableTextEditor &field = bar.getSearchField();
    field.setHasMagnifyingGlass(true);
    field.setEmptyText("Search");
    field.setBounds(10, 40, 220, 24);
    window_->addAndMakeVisible(field);
    settle();
    juce::Image empty = window_->picture(field);
    keep(empty.rescaled(empty.getWidth() * 3, empty.getHeight() * 3), "search_field_placeholder.png");
    // The fill inside the rounded rectangle, where neither text nor icon is.
    EXPECT_EQ(empty.getPixelAt(150, 4).withAlpha(1.0f), kFieldBackground.withAlpha(1.0f))
        << empty.getPixelAt(150, 4).toDisplayString(true);
    EXPECT_EQ(empty.getPixelAt(120, 20).withAlpha(1.0f), kFieldBackground.withAlpha(1.0f));
    // Outside the rounded corner the window shows.
    EXPECT_EQ(empty.getPixelAt(0, 0), juce::Colours::white);
    // The glass's ring (x 7 to 15, y from H / 2 - 5) in the text colour.
    EXPECT_TRUE(near(empty.getPixelAt(7, 11), kFieldText, 60)) << empty.getPixelAt(7, 11).toDisplayString(true);
    // The placeholder is drawn, in grey, left in the field.
    int placeholder = 0;
    for (int x = 20; x < 80; ++x)
        for (int y = 4; y < 20; ++y) placeholder += near(empty.getPixelAt(x, y), juce::Colour(140, 140, 140), 30);
    EXPECT_GT(placeholder, 10);

    field.getEditor().setText("find me", true);
    settle();
    juce::Image full = window_->picture(field);
    keep(full.rescaled(full.getWidth() * 3, full.getHeight() * 3), "search_field_text.png");
    EXPECT_TRUE(near(full.getPixelAt(220 - 16, 12), kFieldText, 20)) << "the clear button's circle";
    EXPECT_EQ(full.getPixelAt(150, 4).withAlpha(1.0f), kFieldBackground.withAlpha(1.0f));
    window_->removeChildComponent(&field);
}

// --- Clipped holder ---------------------------------------------------------------------------------

struct press_recorder : juce::Component {
    explicit press_recorder(juce::Colour c) : fill(c) {}
    juce::Colour fill;
    int presses = 0, releases = 0;
    juce::Point<int> last;
    juce::Component *target = nullptr;
    void mouseDown(const juce::MouseEvent &e) override {
        ++presses;
        last = e.getPosition();
        target = e.eventComponent;
    }
    void mouseUp(const juce::MouseEvent &) override { ++releases; }
    void paint(juce::Graphics &g) override { g.fillAll(fill); }
};

class ClippedHolder : public Fixture {};

// The path is the circle of the holder: a click at its centre reaches the
// content, at its corner the component underneath; both with the pointer
// itself (xdotool).
TEST_F(ClippedHolder, ClicksInsideThePathReachTheContentAndOutsideWhatLiesBelow) {
    Window window({200, 200, 300, 300});
    press_recorder below(juce::Colours::yellow);
    below.setBounds(0, 0, 300, 300);
    window.addAndMakeVisible(below);
    ClippedToPathComponent clipped;
    clipped.setBounds(50, 50, 200, 200);
    juce::Path circle;
    circle.addEllipse(0, 0, 200, 200);
    clipped.setClippingPath(circle);
    press_recorder content(juce::Colours::green);
    clipped.setContentComponent(&content);
    window.addAndMakeVisible(clipped);
    settle();
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 0, 200, 200));
    EXPECT_TRUE(clipped.isComponentContentComponentOrHolderComponent(&content));
    EXPECT_TRUE(clipped.isComponentContentComponentOrHolderComponent(clipped.getHolderComponent()));

    auto click_at = [&](int x, int y) { Window::x_pointer(window, {x, y}, "click 1"); };
    click_at(150, 150);
    ASSERT_TRUE(gui_session::dispatch_until([&] { return content.releases == 1; }));
    EXPECT_EQ(content.presses, 1);
    EXPECT_EQ(content.target, &content) << "the content itself hears it";
    EXPECT_EQ(content.last, juce::Point<int>(100, 100));
    EXPECT_EQ(below.presses, 0);

    click_at(55, 55);
    ASSERT_TRUE(gui_session::dispatch_until([&] { return below.releases == 1; }));
    EXPECT_EQ(below.presses, 1);
    EXPECT_EQ(content.presses, 1);

    // What the content paints shows through the path, rimmed in the theme's
    // colour; outside the path the window shows.
    const juce::Image image = window.createComponentSnapshot(window.getLocalBounds());
    EXPECT_TRUE(near(image.getPixelAt(150, 150), juce::Colours::green));
    EXPECT_TRUE(near(image.getPixelAt(150, 50), juce::Colours::blue, 80)) << "the rim";
    EXPECT_TRUE(near(image.getPixelAt(52, 52), juce::Colours::yellow)) << "outside the path";
    clipped.setContentComponent(nullptr);
}

// The holder's substitute peer stands on the desktop above the windows
// shown before it: another window asked whether a point of its own is its to
// take weighs the substitute by the component it serves (here a lens far to
// the side), so none of its points is taken as lying under the lens.
TEST_F(ClippedHolder, AWindowBeneathItsPeerKeepsThePointsAwayFromThePath) {
    Window first({60, 60, 300, 300});
    Window lens({700, 100, 200, 200});
    settle();  // both windows brought to the front first
    ClippedToPathComponent clipped;
    clipped.setBounds(0, 0, 200, 200);
    juce::Path circle;
    circle.addEllipse(0, 0, 200, 200);
    clipped.setClippingPath(circle);
    lens.addAndMakeVisible(clipped);
    settle();
    auto place = [](juce::Component *c) {
        auto &desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (desktop.getComponent(i) == c) return i;
        return -1;
    };
    ASSERT_GT(place(clipped.getHolderComponent()), place(&first));
    juce::ComponentPeer *peer = first.getPeer();
    ASSERT_NE(peer, nullptr);
    for (int y = 10; y < 300; y += 40)
        for (int x = 10; x < 300; x += 40) EXPECT_TRUE(peer->contains({x, y}, true)) << x << ", " << y;
}

// A holder of no width or height paints nothing, not even its rim.
TEST_F(ClippedHolder, AHolderOfZeroWidthOrHeightPaintsNothing) {
    juce::Path square;
    square.addRectangle(0, 0, 40, 40);
    for (juce::Point<int> size : {juce::Point<int>(0, 40), juce::Point<int>(40, 0), juce::Point<int>(40, 40)}) {
        ClippedToPathComponent clipped;
        clipped.setClippingPath(square);
        clipped.setSize(size.x, size.y);
        juce::Image image(juce::Image::ARGB, 50, 50, true);
        {
            juce::Graphics g(image);
            clipped.paint(g);
        }
        bool inked = false;
        for (int y = 0; y < 50 && !inked; ++y)
            for (int x = 0; x < 50 && !inked; ++x) inked = image.getPixelAt(x, y).getAlpha() > 0;
        EXPECT_EQ(inked, size.x > 0 && size.y > 0) << size.x << "x" << size.y;
    }
}

// --- Close button -----------------------------------------------------------------------------------

// A patcher view's stand-in: it takes the component a box hands it.
struct t_viewstandin {
    object ob;
};
juce::Component *g_contained = nullptr;
object *g_contained_box = nullptr;
void view_setcontainedcomponent(t_viewstandin *, object *box, juce::Component *c) {
    g_contained_box = box;
    g_contained = c;
}

// Hears the box's notifications.
struct t_boxlistener {
    object ob;
};
int g_mousedowns = 0;
t_qor_err listener_notify(t_boxlistener *, symbol *, symbol *msg, void *, void *) {
    if (msg == gensym("mousedown")) ++g_mousedowns;
    return QOR_ERR_NONE;
}

qorclass *nobox_class(const char *name, long size, void (*extra)(qorclass *)) {
    if (qorclass *found = class_findbyname(S("nobox"), S(name), nullptr)) return found;
    qorclass *c = class_new(name, nullptr, nullptr, size, nullptr, 0, 0);
    extra(c);
    class_register(S("nobox"), c);
    return c;
}

class CloseButtonBox : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(qor::test::register_own_copy("box", "closebutton", closebutton_initclass));
        patcher_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher_, nullptr);
    }
    void TearDown() override {
        if (patcher_) object_free(patcher_);
    }
    object *make(const char *attributes = "") {
        return newobject_sprintf(patcher_, "@qorclass closebutton @patching_rect 10 10 13 13 %s", attributes);
    }
    static juce::Colour colour(object *box, const char *attribute) {
        t_jrgba c{};
        object_attr_getjrgba(box, S(attribute), &c);
        return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                           static_cast<float>(c.blue), static_cast<float>(c.alpha));
    }
    object *patcher_ = nullptr;
};

// The theme's colours of the moment of creation; a later theme change does
// not recolour the box, and saved colours win.
TEST_F(CloseButtonBox, ABoxTakesTheThemeColoursOfItsCreationAndKeepsThem) {
    object *box = make();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(colour(box, "bgcolor"), juce::Colour(60, 60, 60));
    EXPECT_EQ(colour(box, "color"), juce::Colour(230, 230, 228));
    define_colour("toolbar_enabled_off", juce::Colour(255, 0, 0));
    define_colour("toolbar_background_active", juce::Colour(0, 255, 0));
    EXPECT_EQ(colour(box, "bgcolor"), juce::Colour(60, 60, 60));
    EXPECT_EQ(colour(box, "color"), juce::Colour(230, 230, 228));
    object *saved = make("@bgcolor 0. 0. 1. 1.");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(colour(saved, "bgcolor"), juce::Colour(0, 0, 255));
    EXPECT_EQ(colour(saved, "color"), juce::Colour(0, 255, 0));
    t_rect r{};
    jbox_get_patching_rect(reinterpret_cast<t_jbox *>(box), &r);
    EXPECT_EQ(r.width, 13);
}

// The button a box makes for a view: one click, one "mousedown" to the
// attached objects; a press without release, none; drawn in the box's
// colours while the box lives, in the theme's once it is freed, and then
// a click sends nothing.
TEST_F(CloseButtonBox, EachClickOfItsButtonTellsTheAttachedObjectsOnce) {
    object *box = make("@bgcolor 1. 0. 0. 1. @color 0. 0. 1. 1.");
    ASSERT_NE(box, nullptr);
    qorclass *vc = nobox_class("closebutton_test_view", sizeof(t_viewstandin), [](qorclass *c) {
        class_addmethod(c, as_method(view_setcontainedcomponent), "setcontainedcomponent", ARG_DIRECT, 0);
    });
    qorclass *lc = nobox_class("closebutton_test_listener", sizeof(t_boxlistener), [](qorclass *c) {
        class_addmethod(c, as_method(listener_notify), "notify", ARG_DIRECT, 0);
    });
    object *view = static_cast<object *>(object_alloc(vc));
    object *listener = static_cast<object *>(object_alloc(lc));
    object_attach_byptr_register(listener, box, S("box"));
    g_contained = nullptr;
    object_method(box, S("newpatcherview"), view);
    ASSERT_NE(g_contained, nullptr);
    EXPECT_EQ(g_contained_box, box);
    std::unique_ptr<juce::Component> button(g_contained);
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(button->getWantsKeyboardFocus());

    Window window({100, 100, 60, 60});
    button->setBounds(10, 10, 20, 20);
    window.addAndMakeVisible(button.get());
    g_mousedowns = 0;
    Window::x_pointer(*button, {10, 10}, "click 1");
    ASSERT_TRUE(gui_session::dispatch_until([] { return g_mousedowns == 1; }));
    Window::x_pointer(*button, {10, 10}, "mousedown 1");
    ASSERT_TRUE(gui_session::dispatch_until([&] { return static_cast<juce::Button *>(button.get())->isDown(); }));
    settle();
    EXPECT_EQ(g_mousedowns, 1) << "pressed, not released";
    Window::x_pointer(*button, {10, 10}, "mouseup 1");
    ASSERT_TRUE(gui_session::dispatch_until([] { return g_mousedowns == 2; }));
    settle();
    EXPECT_EQ(g_mousedowns, 2);
    EXPECT_TRUE(near(window.picture(*button).getPixelAt(4, 10), juce::Colours::red));

    object_detach_byptr(listener, box);
    jpatcher_deleteobj(patcher_, reinterpret_cast<t_jbox *>(box));
    qorapplication_pumps_run(50);  // the patcher frees the box it took out later
    EXPECT_TRUE(near(window.picture(*button).getPixelAt(4, 10), juce::Colour(60, 60, 60)))
        << "the theme's colours once the box is gone";
    Window::x_pointer(*button, {10, 10}, "click 1");
    settle();
    EXPECT_EQ(g_mousedowns, 2);
    window.removeChildComponent(button.get());
    object_free(listener);
    object_free(view);
}

// A button wider than high: the cross's corners lie 0.3 x W in from the left
// and right, and also from the top and bottom.
TEST_F(CloseButtonBox, AWideButtonsCrossTakesItsMarginFromTheWidth) {
    define_colour("toolbar_enabled_off", juce::Colours::red);
    define_colour("toolbar_background_active", juce::Colours::blue);
    CloseButton button;
    button.setSize(40, 30);
    juce::Image image(juce::Image::ARGB, 40, 30, true);
    {
        juce::Graphics g(image);
        button.paintButton(g, false, false);
    }
    auto blue = [&](int x, int y) { return image.getPixelAt(x, y).getBlue() > 100; };
    // m = 12: from (12, 12) to (28, 18) and from (28, 12) to (12, 18).
    EXPECT_TRUE(blue(12, 12));
    EXPECT_TRUE(blue(20, 15)) << "the middle";
    EXPECT_TRUE(blue(27, 17));
    EXPECT_TRUE(blue(27, 12));
    // Not where a margin of 0.3 x H (9) would put them.
    EXPECT_FALSE(blue(10, 9));
    EXPECT_FALSE(blue(30, 21));
    EXPECT_TRUE(image.getPixelAt(5, 15).getRed() > 200) << "the circle";
}

// --- Find bar -----------------------------------------------------------------------------------------

// The find master's stand-in: records what it is told; told "finddoneclicked"
// it may free itself.
struct t_master {
    object ob;
    long free_on_done;
};
std::vector<std::string> g_heard;
const char *const kMessages[] = {"findtextchanged", "findreturnkeypressed", "finddoneclicked",
                                 "findnextclicked", "findprevclicked",      "findselectallclicked"};
// The bar the master deletes when told "finddoneclicked", if any.
std::unique_ptr<FindComponent> *g_bar_to_delete = nullptr;
template <int I>
void master_heard(t_master *x) {
    g_heard.emplace_back(kMessages[I]);
    if (I != 2) return;
    if (g_bar_to_delete) g_bar_to_delete->reset();
    if (x->free_on_done) object_free(x);
}
void master_results1(t_master *, double x, double y) {
    g_heard.push_back("findresults1clicked " + std::to_string(static_cast<int>(x)) + " " +
                      std::to_string(static_cast<int>(y)));
}
qorclass *master_class() {
    return nobox_class("findbar_test_master", sizeof(t_master), [](qorclass *c) {
        class_addmethod(c, as_method(master_heard<0>), kMessages[0], 0);
        class_addmethod(c, as_method(master_heard<1>), kMessages[1], 0);
        class_addmethod(c, as_method(master_heard<2>), kMessages[2], 0);
        class_addmethod(c, as_method(master_heard<3>), kMessages[3], 0);
        class_addmethod(c, as_method(master_heard<4>), kMessages[4], 0);
        class_addmethod(c, as_method(master_heard<5>), kMessages[5], 0);
        class_addmethod(c, as_method(master_results1), "findresults1clicked", ARG_DIRECT, 0);
    });
}

class FindBar : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        if (IsSkipped()) return;
        look_ = std::make_unique<qor::app::QorLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel(look_.get());
        window_ = std::make_unique<Window>(juce::Rectangle<int>(100, 100, 1000, 60));
        bar_ = std::make_unique<FindComponent>(true);
        bar_->setBounds(0, 0, 1000, 26);
        window_->addAndMakeVisible(bar_.get());
        master_ = static_cast<t_master *>(object_alloc(master_class()));
        bar_->setFindMaster(&master_->ob);
        g_heard.clear();
    }
    void TearDown() override {
        bar_.reset();
        window_.reset();
        if (master_) object_free(master_);
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        look_.reset();
    }
    void focus_field() {
        ASSERT_TRUE(window_->focus());
        bar_->activateFind(true);
        ASSERT_TRUE(gui_session::dispatch_until(
            [this] { return bar_->getSearchField().getEditor().hasKeyboardFocus(false); }));
    }
    int buttons_width() {
        return bar_->getSelectAllButton().getWidth() + bar_->getPrevButton().getWidth() +
               bar_->getNextButton().getWidth() + bar_->getDoneButton().getWidth();
    }
    std::unique_ptr<qor::app::QorLookAndFeel> look_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<FindComponent> bar_;
    t_master *master_ = nullptr;
};

// The field is 250 wide when the room c left by the buttons exceeds 792,
// else the larger of 100 and (c - 40) / 3; the other parts follow it.
TEST_F(FindBar, TheFieldsWidthFollowsTheRoomTheButtonsLeave) {
    EXPECT_EQ(FindComponent(false).getHeight(), 26);
    const int buttons = buttons_width();
    EXPECT_GT(buttons, 13 + 3 * 6);
    struct Case {
        int room, field;
    } cases[] = {{1000, 250}, {793, 250}, {700, 220}, {200, 100}, {0, 100}};
    for (const Case &c : cases) {
        bar_->setSize(buttons + c.room, 26);
        const ClearableTextEditor &field = bar_->getSearchField();
        EXPECT_EQ(field.getWidth(), c.field) << c.room;
        EXPECT_EQ(field.getBounds(), juce::Rectangle<int>(5, 3, c.field, 20)) << c.room;
        EXPECT_EQ(bar_->getSelectAllButton().getX(), c.field + 10);
        EXPECT_EQ(bar_->getPrevButton().getX(), c.field + bar_->getSelectAllButton().getWidth() + 15);
        EXPECT_EQ(bar_->getNextButton().getX(),
                  bar_->getPrevButton().getX() + bar_->getPrevButton().getWidth() + 5);
        EXPECT_EQ(bar_->getDoneButton().getBounds(), juce::Rectangle<int>(bar_->getWidth() - 18, 6, 13, 13));
    }
}

// Hidden, Select All is no child but its width still counts: Prev keeps its
// place.
TEST_F(FindBar, AHiddenSelectAllLeavesItsGap) {
    const int prev = bar_->getPrevButton().getX();
    bar_->setSelectAllVisible(false);
    bar_->resized();
    EXPECT_EQ(bar_->getSelectAllButton().getParentComponent(), nullptr);
    EXPECT_EQ(bar_->getPrevButton().getX(), prev);
    EXPECT_GT(prev, bar_->getSearchField().getRight() + 10);
    bar_->setSelectAllVisible(true);
    EXPECT_EQ(bar_->getSelectAllButton().getParentComponent(), bar_.get());
}

// Every button, return and typing reach the master by name; Escape in the
// field says what Done says.
TEST_F(FindBar, ButtonsAndKeysReachTheMaster) {
    window_->click(bar_->getNextButton());
    window_->click(bar_->getPrevButton());
    window_->click(bar_->getSelectAllButton());
    window_->click(bar_->getDoneButton());
    EXPECT_EQ(g_heard, (std::vector<std::string>{"findnextclicked", "findprevclicked", "findselectallclicked",
                                                 "finddoneclicked"}));
    g_heard.clear();
    focus_field();
    window_->type("x");
    settle();
    window_->key(juce::KeyPress(juce::KeyPress::returnKey));
    settle();
    window_->key(juce::KeyPress(juce::KeyPress::escapeKey));
    settle();
    EXPECT_EQ(g_heard, (std::vector<std::string>{"findtextchanged", "findreturnkeypressed", "finddoneclicked"}));
    EXPECT_EQ(bar_->getFindText(), "x");
}

// Disabled, Next, Prev and Select All ignore clicks; Done still works.
TEST_F(FindBar, DisabledFindingLeavesOnlyDone) {
    bar_->setFindEnablement(false);
    window_->click(bar_->getNextButton());
    window_->click(bar_->getPrevButton());
    window_->click(bar_->getSelectAllButton());
    window_->click(bar_->getDoneButton());
    EXPECT_EQ(g_heard, (std::vector<std::string>{"finddoneclicked"}));
    EXPECT_TRUE(bar_->getSearchField().getEditor().isEnabled());
    bar_->setFindEnablement(true);
    window_->click(bar_->getNextButton());
    EXPECT_EQ(g_heard.back(), "findnextclicked");
}

// Without a master every action changes the bar alone.
TEST_F(FindBar, WithoutAMasterActionsChangeOnlyTheBar) {
    bar_->setFindMaster(nullptr);
    EXPECT_EQ(bar_->getFindMaster(), nullptr);
    window_->click(bar_->getNextButton());
    window_->click(bar_->getDoneButton());
    focus_field();
    window_->type("ab");
    window_->key(juce::KeyPress(juce::KeyPress::returnKey));
    window_->key(juce::KeyPress(juce::KeyPress::escapeKey));
    window_->click(bar_->getSearchField(), {bar_->getSearchField().getWidth() - 12, 10});
    settle();
    EXPECT_TRUE(g_heard.empty());
    EXPECT_EQ(bar_->getFindText(), "");
}

// activateFind(true) focuses the field and selects its whole text (none
// when empty); false does nothing.
TEST_F(FindBar, ActivatingFindFocusesTheFieldWithItsTextSelected) {
    focus_field();
    EXPECT_TRUE(bar_->getSearchField().getEditor().getHighlightedRegion().isEmpty());
    bar_->getSearchField().getEditor().setText("needle", false);
    bar_->getSearchField().getEditor().setCaretPosition(2);
    bar_->activateFind(false);
    EXPECT_TRUE(bar_->getSearchField().getEditor().getHighlightedRegion().isEmpty());
    bar_->activateFind(true);
    EXPECT_EQ(bar_->getSearchField().getEditor().getHighlightedRegion(), juce::Range<int>(0, 6));
    EXPECT_TRUE(g_heard.empty()) << "setting the text from the master is not a change of the user's";
}

// A text the master sets (unannounced) shows the clear button as typing
// does, and an emptied one hides it: the button follows the text, not the
// way it came. The master hears nothing of it.
TEST_F(FindBar, TheClearButtonFollowsATextTheMasterSets) {
    ClearableTextEditor &field = bar_->getSearchField();
    const auto circle = [&] {
        const juce::Image image = window_->picture(field);
        return image.getPixelAt(field.getWidth() - 16, field.getHeight() / 2);
    };
    const juce::Colour empty = circle();
    bar_->setFindText("needle");
    settle();
    EXPECT_TRUE(field.isClearButtonShown());
    EXPECT_FALSE(near(circle(), empty)) << "the button is drawn";
    bar_->setFindText("");
    settle();
    EXPECT_FALSE(field.isClearButtonShown());
    EXPECT_TRUE(near(circle(), empty));
    // Unannounced either way: a later click on the button's place still
    // empties only what is there.
    bar_->setFindText("x");
    settle();
    window_->click(field, {field.getWidth() - 12, field.getHeight() / 2});
    settle();
    EXPECT_EQ(bar_->getFindText(), "");
    EXPECT_FALSE(field.isClearButtonShown());
    EXPECT_EQ(g_heard, std::vector<std::string>{"findtextchanged"}) << "only the click's clearing is a change";
}

// Chosen from a menu, the bar is activated while the window is handing the
// keyboard back to what had it when the menu opened: the field keeps it, so
// what the user types next is searched for. A press after the activation
// leaves the keyboard where it goes.
TEST_F(FindBar, TheFieldKeepsTheKeyboardTheWindowHandsBack) {
    juce::Component other;
    other.setWantsKeyboardFocus(true);
    other.setBounds(0, 30, 100, 20);
    window_->addAndMakeVisible(other);
    ASSERT_TRUE(window_->focus());
    other.grabKeyboardFocus();
    ASSERT_TRUE(gui_session::dispatch_until([&] { return other.hasKeyboardFocus(false); }));
    juce::ComponentPeer *peer = window_->getPeer();
    ASSERT_NE(peer, nullptr);
    juce::TextEditor &field = bar_->getSearchField().getEditor();
    for (const bool pressed : {false, true}) {
        SCOPED_TRACE(pressed ? "pressed" : "menu");
        peer->handleFocusLoss();  // the menu opens
        bar_->activateFind(true);
        if (pressed) window_->click(other, {10, 10});
        peer->handleFocusGain();  // the menu has closed
        settle();
        if (pressed) {
            EXPECT_FALSE(field.hasKeyboardFocus(false));
        } else {
            EXPECT_TRUE(gui_session::dispatch_until([&] { return field.hasKeyboardFocus(false); }));
            other.grabKeyboardFocus();
            settle();
        }
    }
    window_->removeChildComponent(&other);
}

// The result labels keep to the right edge, the first directly left of the
// second, laid out again as their texts change; a press on the first
// calls the master with the label's bottom-left corner on the screen.
TEST_F(FindBar, ResultLabelsKeepToTheRightEdge) {
    FindComponentLabel &one = bar_->getResults1Label(), &two = bar_->getResults2Label();
    bar_->setFindResult1Text("3 found");
    EXPECT_EQ(two.getRight(), 1000 - 5);
    EXPECT_EQ(one.getRight(), two.getX());
    const int before = one.getX();
    bar_->setFindResult2Text("and 12 in subpatchers");
    EXPECT_EQ(two.getRight(), 1000 - 5);
    EXPECT_EQ(one.getRight(), two.getX());
    EXPECT_LT(one.getX(), before);
    EXPECT_EQ(one.getY(), 2);
    EXPECT_EQ(one.getHeight(), 20);
    EXPECT_EQ(one.getWidth(), one.getFont().getStringWidth("3 found") + 20 + 6);
    EXPECT_TRUE(two.getFont().isUnderlined());

    window_->press(one, {5, 5});
    window_->release(one, {5, 5});
    const juce::Rectangle<int> screen = one.getScreenBounds();
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0], "findresults1clicked " + std::to_string(screen.getX()) + " " +
                              std::to_string(screen.getBottom()));
    g_heard.clear();
    window_->press(two, {5, 5});
    window_->release(two, {5, 5});
    EXPECT_TRUE(g_heard.empty()) << "the master has no findresults2clicked";
}

// In a narrow bar the labels keep to the right edge but never reach over
// Next: the second gives way first, then the first; a wide bar gives each
// its whole text. Where both texts fit nothing changes.
TEST_F(FindBar, NarrowBarsNarrowTheLabelsInsteadOfCoveringTheButtons) {
    FindComponentLabel &one = bar_->getResults1Label(), &two = bar_->getResults2Label();
    bar_->setFindResult1Text("12 matches");
    bar_->setFindResult2Text("(3 subpatchers have matches)");
    const int full1 = one.getFont().getStringWidth("12 matches") + 26;
    const int full2 = two.getFont().getStringWidth("(3 subpatchers have matches)") + 26;
    for (int width : {1000, 800, 560, 480, 420, 300}) {
        bar_->setSize(width, 26);
        const int room = width - 5 - (bar_->getNextButton().getRight() + 5);
        EXPECT_EQ(two.getRight(), width - 5) << width;
        EXPECT_EQ(one.getRight(), two.getX()) << width;
        EXPECT_EQ(one.getWidth() + two.getWidth(), std::min(full1 + full2, std::max(0, room))) << width;
        if (room >= full1 + full2) {
            EXPECT_EQ(one.getWidth(), full1) << width;
            EXPECT_EQ(two.getWidth(), full2) << width;
        } else if (room >= full1) {
            EXPECT_EQ(one.getWidth(), full1) << width << ": the count stays whole while it fits";
        } else {
            EXPECT_EQ(two.getWidth(), 0) << width;
        }
        // Nothing of a label lies under Next.
        if (one.getWidth() > 0) {
            EXPECT_GE(one.getX(), bar_->getNextButton().getRight() + 5) << width;
        }
        if (width == 560) {
            ASSERT_LT(two.getWidth(), full2) << "560 is too narrow for both";
            keep(window_->picture(*bar_), "narrow_560.png");
        }
    }
    // Wide again: whole texts, the ordinary insets.
    bar_->setSize(1000, 26);
    EXPECT_EQ(two.getWidth(), full2);
    EXPECT_EQ(two.getBorderSize(), juce::BorderSize<int>(1, 5, 1, 5));
}

// The bar paints the program's bar background under the program's
// look-and-feel, and nothing of its own under another.
TEST_F(FindBar, TheBarPaintsItsBackgroundOnlyUnderTheProgramsLook) {
    bar_->setFindResult1Text("");
    juce::Image image = window_->picture(*bar_);
    EXPECT_EQ(image.getPixelAt(700, 13), kBarFill);
    juce::LookAndFeel_V4 other;
    bar_->setLookAndFeel(&other);
    image = window_->picture(*bar_);
    EXPECT_EQ(image.getPixelAt(700, 13), juce::Colours::white);
    bar_->setLookAndFeel(nullptr);
}

// A master freed while the bar shows is never called again: neither by a
// click nor by typing; nor when it frees itself in answer to a
// notification.
TEST_F(FindBar, AFreedMasterIsNeverCalled) {
    object_free(master_);
    master_ = nullptr;
    EXPECT_EQ(bar_->getFindMaster(), nullptr);
    window_->click(bar_->getNextButton());
    window_->click(bar_->getDoneButton());
    window_->press(bar_->getResults1Label(), {2, 2});
    window_->release(bar_->getResults1Label(), {2, 2});
    focus_field();
    window_->type("q");
    settle();
    EXPECT_TRUE(g_heard.empty());

    auto *leaving = static_cast<t_master *>(object_alloc(master_class()));
    leaving->free_on_done = 1;
    bar_->setFindMaster(&leaving->ob);
    window_->click(bar_->getDoneButton());
    EXPECT_EQ(g_heard, (std::vector<std::string>{"finddoneclicked"}));
    window_->click(bar_->getDoneButton());
    window_->key(juce::KeyPress(juce::KeyPress::escapeKey));
    settle();
    EXPECT_EQ(g_heard.size(), 1u) << "the master freed itself";
}

// The master may delete the bar in its answer (closing the window), from a
// click on Done and from Escape in the field.
TEST_F(FindBar, TheMasterMayDeleteTheBarInItsAnswer) {
    g_bar_to_delete = &bar_;
    window_->click(bar_->getDoneButton());
    EXPECT_EQ(bar_, nullptr);

    bar_ = std::make_unique<FindComponent>(false);
    bar_->setBounds(0, 0, 600, 26);
    window_->addAndMakeVisible(bar_.get());
    bar_->setFindMaster(&master_->ob);
    focus_field();
    window_->key(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(gui_session::dispatch_until([this] { return bar_ == nullptr; }));
    g_bar_to_delete = nullptr;
    EXPECT_EQ(g_heard, (std::vector<std::string>{"finddoneclicked", "finddoneclicked"}));
}

}  // namespace
