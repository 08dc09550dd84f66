// Popup holders on an Xvfb of the test's own: where a holder goes next to a
// toolbar button and how it is kept on screen (tables of cases), the border
// growing it outward, and a shown arrow panel as a person meets it: the
// transient of its owner's window, following that window as the X server
// moves it, hidden by a real click outside when it dismisses itself and
// left alone when it does not. The panel's screenshot is kept in
// build/tests/artefacts/popup_holder/ for people to look at.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <string>

#include "desktop/popups/popup_holder.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "test_support.h"
#include "toolkit_display.h"

#undef KeyPress
#undef KeyRelease

namespace {

using qor::desktop::holder_geometry;
using qor::desktop::JPopupHolderComponent;
using qor::desktop::keep_on_screen;
using qor::desktop::place_near_button;
using qor::test::run;
using qor::test::xdotool;
using R = juce::Rectangle<int>;

TEST(PopupHolderPlacement, NextToTheToolbarButton) {
    const R view(0, 0, 1000, 700);
    struct {
        const char *what;
        holder_geometry g;
        R button;
        int toolbar;
        R bounds;
        juce::Point<int> tip;
        int side;
    } cases[] = {
        {"top toolbar, arrow, offset 3: below, centred, 2 arrows higher",
         {200, 100, true, 16, 3, false}, {300, 40, 120, 30}, 0, {260, 73, 200, 132}, {360, 70}, 0},
        {"top toolbar inside: above",
         {200, 100, false, 16, 0, true}, {300, 40, 120, 30}, 0, {260, -60, 200, 100}, {360, 40}, 2},
        {"bottom toolbar: above",
         {200, 100, false, 16, 4, false}, {300, 600, 120, 30}, 1, {260, 496, 200, 100}, {360, 600}, 2},
        {"bottom toolbar inside: below",
         {200, 100, false, 16, 0, true}, {300, 600, 120, 30}, 1, {260, 630, 200, 100}, {360, 630}, 0},
        {"wider than twice the button: centred in the view",
         {400, 100, false, 16, 0, false}, {300, 40, 60, 30}, 0, {285, 70, 400, 100}, {330, 70}, 0},
        {"wider than twice the button, near the view's right: reaches 15 past it",
         {400, 100, false, 16, 0, false}, {700, 40, 60, 30}, 0, {375, 70, 400, 100}, {730, 70}, 0},
        {"left toolbar: left of the button",
         {100, 80, false, 16, 2, false}, {200, 300, 30, 60}, 2, {98, 290, 100, 80}, {200, 330}, 3},
        {"right toolbar: right of the button",
         {100, 80, false, 16, 2, false}, {200, 300, 30, 60}, 3, {232, 290, 100, 80}, {230, 330}, 1},
        {"right toolbar, arrow: 2 arrows wider",
         {100, 80, true, 16, 0, false}, {200, 300, 30, 60}, 3, {230, 290, 132, 80}, {230, 330}, 1},
        {"taller than twice the button on a side toolbar: reaches 15 past both ends",
         {100, 300, false, 16, 0, false}, {200, 100, 30, 60}, 3, {230, 85, 100, 300}, {230, 130}, 1},
    };
    for (const auto &c : cases) {
        const auto p = place_near_button(c.g, c.button, c.toolbar, view);
        EXPECT_EQ(p.bounds, c.bounds) << c.what << ": " << p.bounds.toString();
        EXPECT_EQ(p.tip, c.tip) << c.what;
        EXPECT_EQ(p.side, c.side) << c.what;
    }
    // The wide cases always reach 15 past both sides of the button.
    for (const R button : {R(300, 40, 60, 30), R(700, 40, 60, 30), R(5, 40, 60, 30)}) {
        const auto p = place_near_button({400, 100, false, 16, 0, false}, button, 0, view);
        EXPECT_LE(p.bounds.getX(), button.getX() - 15) << button.toString();
        EXPECT_GE(p.bounds.getRight(), button.getRight() + 15) << button.toString();
    }
}

TEST(PopupHolderPlacement, KeptOnScreen) {
    const R area(0, 0, 1000, 700);
    struct {
        const char *what;
        R bounds, button, expected;
    } cases[] = {
        {"inside", {100, 100, 200, 100}, {}, {100, 100, 200, 100}},
        {"half off, its inner part still meets the area", {900, 100, 200, 100}, {}, {900, 100, 200, 100}},
        {"off the right", {990, 100, 200, 100}, {}, {800, 100, 200, 100}},
        {"off the bottom and left", {-300, 690, 200, 100}, {}, {0, 600, 200, 100}},
        {"too small to have an inner part", {1200, 100, 30, 30}, {}, {970, 100, 30, 30}},
        {"pushed back over its button: 5 right of it", {-300, 690, 200, 100}, {50, 620, 40, 30},
         {95, 600, 200, 100}},
        {"pushed back over its button, no room right: 5 left of it", {990, 100, 200, 100}, {900, 120, 40, 30},
         {695, 100, 200, 100}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keep_on_screen(c.bounds, area, c.button), c.expected)
            << c.what << ": " << keep_on_screen(c.bounds, area, c.button).toString();
}

// --- Shown ---------------------------------------------------------------------------------

// The owner's view: answers its component and where a toolbar button is.
struct owner_view {
    object ob;
    juce::Component *component;
    t_rect button;
    long toolbar;
};
void owner_getcomponent(owner_view *v, juce::Component **out) { *out = v->component; }
void owner_button(owner_view *v, symbol *, t_rect *r, long *toolbar) {
    *r = v->button;
    *toolbar = v->toolbar;
}
object *new_owner_view(juce::Component *component, t_rect button, long toolbar) {
    static qorclass *c = [] {
        qorclass *k = class_new("test_holderowner", nullptr, nullptr, sizeof(owner_view), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(owner_getcomponent), "getcomponent", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(owner_button), "gettoolbaritemscreenboundsandbar", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *v = static_cast<owner_view *>(object_alloc(c));
    v->component = component;
    v->button = button;
    v->toolbar = toolbar;
    return &v->ob;
}

// A window that counts the clicks it gets.
struct owner_window : juce::Component {
    int clicks = 0;
    void mouseDown(const juce::MouseEvent &) override { ++clicks; }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colour(0xffd8d8d8)); }
};

struct panel_content : juce::Component {
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colour(0xff3070c0)); }
};

class PopupHolders : public qor::test::toolkit_display_test {
protected:
    static void SetUpTestSuite() { start_on_program_display(); }

    void SetUp() override {
        toolkit_display_test::SetUp();
        if (IsSkipped()) return;
        owner_.setBounds(100, 100, 700, 500);
        owner_.addToDesktop(0);
        owner_.setVisible(true);
        ASSERT_TRUE(dispatch_until([&] { return owner_.isShowing() && owner_.getPeer(); }));
        // The toolbar button 120 wide at the top of the owner's window.
        view_ = new_owner_view(&owner_, {340, 110, 120, 30}, 0);
        content_.setBounds(0, 0, 200, 100);
        holder_ = std::make_unique<JPopupHolderComponent>();
        holder_->setContent(&content_);
        holder_->ownerview = view_;
        holder_->toolbarcmd = gensym("palette");
        holder_->followownerview = true;
    }
    void TearDown() override {
        if (holder_) {
            holder_->hide();
            holder_->setContent(nullptr);
        }
        holder_.reset();
        owner_.removeFromDesktop();
        if (view_) object_free(view_);
    }
    void click_at(juce::Point<int> at) {
        run(xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1"));
    }

    owner_window owner_;
    panel_content content_;
    object *view_ = nullptr;
    std::unique_ptr<JPopupHolderComponent> holder_;
};

TEST_F(PopupHolders, BorderGrowsOutwardAndTheOffsetKeepsItsWholePart) {
    JPopupHolderComponent holder;
    juce::Component content;
    content.setBounds(0, 0, 200, 100);
    holder.setContent(&content);
    holder.setRect(50.5, 60.2, 199.2, 99.9);
    // The whole-unit rectangle around it, grown by the border of 3.
    EXPECT_EQ(holder.getBounds(), R(47, 57, 206, 107));
    EXPECT_EQ(holder.contentRect(), R(3, 3, 200, 101));
    const juce::Point<int> content_at = content.getScreenPosition();
    holder.setBorderThickness(5);
    EXPECT_EQ(holder.getBounds(), R(45, 55, 210, 111));
    EXPECT_EQ(content.getScreenPosition(), content_at);
    EXPECT_EQ(holder.contentRect().getWidth(), 200);

    holder.setToolbarOffset(2.7f);
    EXPECT_EQ(holder.toolbarOffset(), 2.0f);
    holder.setToolbarOffset(-1.5f);
    EXPECT_EQ(holder.toolbarOffset(), -1.0f);
    holder.setContent(nullptr);
}

TEST_F(PopupHolders, AnArrowPanelAtItsButtonTransientOfItsOwner) {
    holder_->drawarrow = true;
    holder_->setToolbarOffset(3);
    holder_->setRect(0, 0, 194, 78);  // 200 x 100 with the border and the arrow
    holder_->positionNearToolbarButton();
    EXPECT_EQ(holder_->getBounds(), R(300, 143, 200, 132));
    EXPECT_EQ(holder_->arrowTip(), juce::Point<int>(400, 140));
    EXPECT_EQ(holder_->arrowSide(), qor::desktop::arrow_top);

    holder_->show(false);
    ASSERT_TRUE(dispatch_until([&] { return holder_->isShowing() && holder_->getPeer(); }));
    EXPECT_EQ(holder_->getScreenBounds(), R(300, 143, 200, 132));
    // The X server knows it as its owner's transient.
    ::Window owner_of = 0;
    ASSERT_TRUE(XGetTransientForHint(atoms_, std::stoul(window_id(*holder_)), &owner_of));
    EXPECT_EQ(std::to_string(owner_of), window_id(owner_));

    // The panel: background inside, the border, nothing around the arrow.
    const juce::Image shot = holder_->createComponentSnapshot(holder_->getLocalBounds());
    juce::File out(juce::String(qor::test::artefact_folder("popup_holder")) + "/arrow_panel.png");
    out.deleteFile();
    {
        juce::FileOutputStream stream(out);
        juce::PNGImageFormat().writeImageToStream(shot, stream);
    }
    const juce::Colour border(0xff555555);
    // The content sits 3 in, and 16 more under the arrow's side.
    EXPECT_EQ(holder_->contentRect(), R(3, 19, 194, 110));
    EXPECT_EQ(shot.getPixelAt(150, 18), border);       // the top edge
    EXPECT_EQ(shot.getPixelAt(2, 70), border);         // the left edge
    EXPECT_EQ(shot.getPixelAt(150, 129), border);      // the bottom edge
    EXPECT_EQ(shot.getPixelAt(20, 8).getAlpha(), 0);   // beside the arrow
    EXPECT_EQ(shot.getPixelAt(2, 18).getAlpha(), 0);   // outside the rounded corner
    EXPECT_EQ(shot.getPixelAt(100, 70), juce::Colour(0xff3070c0));
    // Inside the arrow, above the content: the background (no patcher: black
    // at half alpha).
    const juce::Colour in_arrow = shot.getPixelAt(100, 12);
    EXPECT_NEAR(in_arrow.getAlpha(), 128, 2);
    EXPECT_EQ(in_arrow.getRed(), 0);
}

TEST_F(PopupHolders, FollowsItsOwnersWindowAsTheServerMovesIt) {
    holder_->positionNearToolbarButton();
    holder_->show(false);
    ASSERT_TRUE(dispatch_until([&] { return holder_->isShowing(); }));
    ASSERT_NE(holder_->windowFollower(), nullptr);
    const juce::Point<int> offset = holder_->getScreenPosition() - owner_.getScreenPosition();
    // Moved by the X server, then by the program.
    const juce::Point<int> to(160, 130);
    run(xdotool("windowmove " + window_id(owner_) + " " + std::to_string(to.x) + " " + std::to_string(to.y)));
    EXPECT_TRUE(dispatch_until([&] { return owner_.getScreenPosition() == to; }));
    EXPECT_TRUE(dispatch_until([&] { return holder_->getScreenPosition() == to + offset; }))
        << holder_->getScreenPosition().toString();
    owner_.setTopLeftPosition(40, 220);
    EXPECT_TRUE(dispatch_until([&] { return holder_->getScreenPosition() == juce::Point<int>(40, 220) + offset; }))
        << holder_->getScreenPosition().toString();
    // Other edges: only the right edge's offset is kept when it grows.
    holder_->setFollowEdges(qor::desktop::WindowFollower::right);
    const int from_right = holder_->getScreenBounds().getX() - owner_.getScreenBounds().getRight();
    const int y = holder_->getScreenPosition().y;
    holder_->removeWindowFollower();
    holder_->addWindowFollower();
    owner_.setSize(800, 450);
    EXPECT_TRUE(dispatch_until([&] {
        return holder_->getScreenBounds().getX() - owner_.getScreenBounds().getRight() == from_right;
    }));
    EXPECT_EQ(holder_->getScreenPosition().y, y);
}

TEST_F(PopupHolders, AnOutsideClickHidesItOnlyWhenItDismissesItself) {
    holder_->positionNearToolbarButton();
    const juce::Point<int> outside = owner_.getScreenBounds().getBottomLeft() + juce::Point<int>(40, -40);

    holder_->show(false);
    ASSERT_TRUE(dispatch_until([&] { return holder_->isShowing(); }));
    click_at(outside);
    ASSERT_TRUE(dispatch_until([&] { return owner_.clicks == 1; }));
    EXPECT_TRUE(holder_->isShowing());
    holder_->hide();
    EXPECT_FALSE(holder_->isOnDesktop());

    holder_->show(true);
    ASSERT_TRUE(dispatch_until([&] { return holder_->isShowing(); }));
    EXPECT_TRUE(holder_->isCurrentlyModal());
    click_at(outside);
    EXPECT_TRUE(dispatch_until([&] { return !holder_->isOnDesktop(); }));
    EXPECT_FALSE(holder_->isCurrentlyModal());
}

}  // namespace
