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

#include "atom_builders.h"
#include "desktop/popups/popup_holder.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "style_fixtures.h"
#include "test_support.h"
#include "toolkit_display.h"

#undef KeyPress
#undef KeyRelease

namespace {

using qor::desktop::holder_geometry;
using qor::desktop::JPopupHolderComponent;
using qor::desktop::keep_on_screen;
using qor::desktop::place_near_button;
using qor::test::F;
using qor::test::L;
using qor::test::O;
using qor::test::run;
using qor::test::S;
using qor::test::values_of;
using qor::test::xdotool;
using R = juce::Rectangle<int>;

// Checks the placement arithmetic alone, without a window. In the first case the button's centre
// is 300 + 60 = 360, so a panel 200 wide starts at 260; its top is 40 + 30 + 3 = 73 and its height
// 100 + 2 * 16 = 132.
TEST(PopupHolderPlacement, NextToTheToolbarButton) {
    // Panels more than twice as wide as the button start out centred in this area: (1000 - 400) /
    // 2 = 300. The button at 300 needs 15 more on its left, which gives 285.
    const R view(0, 0, 1000, 700);
    struct {
        const char *what;
        // In the order the cases fill it: width, height, whether there is an arrow, the arrow's
        // size, the offset from the button, and inside, which puts the panel on the opposite side
        // of the button.
        holder_geometry g;
        R button;
        // 0 is a top toolbar, 1 bottom, 2 left and 3 right.
        int toolbar;
        R bounds;
        // The middle of the button's edge that faces the panel. The offset moves the panel but not
        // this point: in the first case the tip stays at y 70 while the panel starts at 73.
        juce::Point<int> tip;
        // The panel's own side that faces the button: 0 top, 1 left, 2 bottom, 3 right. A panel
        // right of its button therefore has 1.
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
    // For the button at 700 the right edge must reach 760 + 15 = 775, so the panel moves from 300
    // to 375. On a side toolbar the same rule works on heights: centred in the view the tall panel
    // would start at 200, and the button at y 100 pulls it up to 85.
    for (const auto &c : cases) {
        const auto p = place_near_button(c.g, c.button, c.toolbar, view);
        EXPECT_EQ(p.bounds, c.bounds) << c.what << ": " << p.bounds.toString();
        EXPECT_EQ(p.tip, c.tip) << c.what;
        EXPECT_EQ(p.side, c.side) << c.what;
    }
    // The wide cases always reach 15 past both sides of the button.
    for (const R button : {R(300, 40, 60, 30), R(700, 40, 60, 30), R(5, 40, 60, 30)}) {
        // With the button at x 5 the left edge has to be at -10 or less, outside the view.
        // Placement allows that; bringing a panel back on screen is the separate step tested next.
        const auto p = place_near_button({400, 100, false, 16, 0, false}, button, 0, view);
        EXPECT_LE(p.bounds.getX(), button.getX() - 15) << button.toString();
        EXPECT_GE(p.bounds.getRight(), button.getRight() + 15) << button.toString();
    }
}

// A panel is moved only when its inner part misses the area, and then it comes back whole: 990
// becomes 1000 - 200 = 800, while one at 900 stays half off.
TEST(PopupHolderPlacement, KeptOnScreen) {
    const R area(0, 0, 1000, 700);
    struct {
        const char *what;
        // An empty button means there is nothing to keep clear of. Otherwise a panel pushed back
        // over it goes 5 to its right, 50 + 40 + 5 = 95, or, where 945 + 200 would pass the right
        // edge, 5 to its left, 900 - 5 - 200 = 695.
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
    // Must stay the first member, since the struct is handed around as a pointer to its object
    // header.
    object ob;
    // Borrowed: freeing the view leaves the component alone, so the component's own lifetime is
    // the test's business.
    juce::Component *component;
    // In screen coordinates, so it does not move along when the owner's window does.
    t_rect button;
    long toolbar;
};
// The answer goes out through the pointer, as the holder asks for it by message and not by a C++
// call.
void owner_getcomponent(owner_view *v, juce::Component **out) { *out = v->component; }
// Ignores the item's name, so whatever toolbar command the holder carries gets the same button.
void owner_button(owner_view *v, symbol *, t_rect *r, long *toolbar) {
    *r = v->button;
    *toolbar = v->toolbar;
}
// The caller owns the returned object and frees it. The class behind it is made once and shared by
// all views.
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
    // Lets a test wait until a click has really been handled before it checks what the click did
    // to the panel.
    int clicks = 0;
    void mouseDown(const juce::MouseEvent &) override { ++clicks; }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colour(0xffd8d8d8)); }
};

struct panel_content : juce::Component {
    // One solid colour, so a single pixel of the screenshot tells the content apart from the
    // border and the background.
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colour(0xff3070c0)); }
};

// Gives each test a shown owner window of 700 by 500 at (100, 100) and a holder that is filled but
// not yet placed or shown. The tests position it and show it themselves, since the two steps are
// part of what they check.
class PopupHolders : public qor::test::toolkit_display_test {
protected:
    static void SetUpTestSuite() { start_on_program_display(); }

    void SetUp() override {
        toolkit_display_test::SetUp();
        // A skip in the base SetUp returns from that function only, so this one has to stop by
        // itself. TearDown still runs afterwards, which is why it tests its pointers.
        if (IsSkipped()) return;
        owner_.setBounds(100, 100, 700, 500);
        owner_.addToDesktop(0);
        owner_.setVisible(true);
        // The window needs its native peer before a panel can be made its transient or follow it.
        ASSERT_TRUE(dispatch_until([&] { return owner_.isShowing() && owner_.getPeer(); }));
        // The toolbar button 120 wide at the top of the owner's window.
        view_ = new_owner_view(&owner_, {340, 110, 120, 30}, 0);
        content_.setBounds(0, 0, 200, 100);
        holder_ = std::make_unique<JPopupHolderComponent>();
        holder_->setContent(&content_);
        holder_->setOwnerView(view_);
        holder_->toolbarcmd = gensym("palette");
        // With this set, showing the holder gives it a window follower.
        holder_->followownerview = true;
    }
    // The holder is hidden and lets go of the content before it is destroyed, because the content
    // is a member of the fixture. The owner's window and view go after it, since the holder refers
    // to both.
    void TearDown() override {
        if (holder_) {
            holder_->hide();
            holder_->setContent(nullptr);
        }
        holder_.reset();
        owner_.removeFromDesktop();
        if (view_) object_free(view_);
    }
    // A real click sent through the X server at screen coordinates. It reaches the program as
    // events, so callers have to dispatch before they look for its effect.
    void click_at(juce::Point<int> at) {
        run(xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1"));
    }

    owner_window owner_;
    panel_content content_;
    // Freed in TearDown, after the holder that was given it.
    object *view_ = nullptr;
    std::unique_ptr<JPopupHolderComponent> holder_;
};

TEST_F(PopupHolders, BorderGrowsOutwardAndTheOffsetKeepsItsWholePart) {
    JPopupHolderComponent holder;
    juce::Component content;
    content.setBounds(0, 0, 200, 100);
    holder.setContent(&content);
    // The edges round outward: 50.5 to 249.7 becomes 50 to 250 and 60.2 to 160.1 becomes 60 to
    // 161, so the content is 200 by 101 at (50, 60).
    holder.setRect(50.5, 60.2, 199.2, 99.9);
    // The whole-unit rectangle around it, grown by the border of 3.
    EXPECT_EQ(holder.getBounds(), R(47, 57, 206, 107));
    // In the holder's own coordinates, so its origin is just the border's thickness.
    EXPECT_EQ(holder.contentRect(), R(3, 3, 200, 101));
    const juce::Point<int> content_at = content.getScreenPosition();
    // Going from 3 to 5 moves each outer edge out by 2, so the holder grows by 4 each way and the
    // content keeps its place on the screen.
    holder.setBorderThickness(5);
    EXPECT_EQ(holder.getBounds(), R(45, 55, 210, 111));
    EXPECT_EQ(content.getScreenPosition(), content_at);
    EXPECT_EQ(holder.contentRect().getWidth(), 200);

    holder.setToolbarOffset(2.7f);
    EXPECT_EQ(holder.toolbarOffset(), 2.0f);
    // The fraction is cut towards zero: -1.5 gives -1, where rounding down would give -2.
    holder.setToolbarOffset(-1.5f);
    EXPECT_EQ(holder.toolbarOffset(), -1.0f);
    // The content is declared after the holder and so is destroyed first; the holder has to let go
    // of it before that.
    holder.setContent(nullptr);
}

TEST_F(PopupHolders, AnArrowPanelAtItsButtonTransientOfItsOwner) {
    holder_->drawarrow = true;
    holder_->setToolbarOffset(3);
    holder_->setRect(0, 0, 194, 78);  // 200 x 100 with the border and the arrow
    // Starts from the 200 by 100 outer size and, as in the first placement case, adds two arrows
    // to the height: 100 + 32 = 132. The button spans 340 to 460 with its lower edge at 140, hence
    // x 400 - 100 = 300 and y 140 + 3 = 143.
    holder_->positionNearToolbarButton();
    EXPECT_EQ(holder_->getBounds(), R(300, 143, 200, 132));
    EXPECT_EQ(holder_->arrowTip(), juce::Point<int>(400, 140));
    EXPECT_EQ(holder_->arrowSide(), qor::desktop::arrow_top);

    // False means that the panel does not dismiss itself, so it stays up while it is measured and
    // drawn.
    holder_->show(false);
    ASSERT_TRUE(dispatch_until([&] { return holder_->isShowing() && holder_->getPeer(); }));
    EXPECT_EQ(holder_->getScreenBounds(), R(300, 143, 200, 132));
    // The X server knows it as its owner's transient.
    ::Window owner_of = 0;
    // Read back over the test's own connection, so this is the hint other X clients see and not
    // the toolkit's idea of it.
    ASSERT_TRUE(XGetTransientForHint(atoms_, std::stoul(window_id(*holder_)), &owner_of));
    EXPECT_EQ(std::to_string(owner_of), window_id(owner_));

    // The panel: background inside, the border, nothing around the arrow.
    const juce::Image shot = holder_->createComponentSnapshot(holder_->getLocalBounds());
    juce::File out(juce::String(qor::test::artefact_folder("popup_holder")) + "/arrow_panel.png");
    // A file output stream appends to a file that exists, so a picture left by an earlier run has
    // to go first.
    out.deleteFile();
    {
        // The inner scope closes the stream, so the picture is on disk even if a later check
        // fails.
        juce::FileOutputStream stream(out);
        juce::PNGImageFormat().writeImageToStream(shot, stream);
    }
    const juce::Colour border(0xff555555);
    // The content sits 3 in, and 16 more under the arrow's side.
    EXPECT_EQ(holder_->contentRect(), R(3, 19, 194, 110));
    // The arrow's 16 rows come first, so the top border covers rows 16 to 18. Column 150 is well
    // clear of the arrow, whose tip is at 400 - 300 = 100.
    EXPECT_EQ(shot.getPixelAt(150, 18), border);       // the top edge
    EXPECT_EQ(shot.getPixelAt(2, 70), border);         // the left edge
    // The content ends at 19 + 110 = 129, which makes row 129 the first of the bottom border.
    EXPECT_EQ(shot.getPixelAt(150, 129), border);      // the bottom edge
    EXPECT_EQ(shot.getPixelAt(20, 8).getAlpha(), 0);   // beside the arrow
    // With square corners the top and left borders would both cover this pixel.
    EXPECT_EQ(shot.getPixelAt(2, 18).getAlpha(), 0);   // outside the rounded corner
    EXPECT_EQ(shot.getPixelAt(100, 70), juce::Colour(0xff3070c0));
    // Inside the arrow, above the content: the background (no patcher: black
    // at half alpha).
    const juce::Colour in_arrow = shot.getPixelAt(100, 12);
    // Half of 255 is 127.5, so the tolerance leaves room for rounding.
    EXPECT_NEAR(in_arrow.getAlpha(), 128, 2);
    EXPECT_EQ(in_arrow.getRed(), 0);
}

TEST_F(PopupHolders, FollowsItsOwnersWindowAsTheServerMovesIt) {
    holder_->positionNearToolbarButton();
    holder_->show(false);
    ASSERT_TRUE(dispatch_until([&] { return holder_->isShowing(); }));
    ASSERT_NE(holder_->windowFollower(), nullptr);
    // Measured once, before any move: every later position is checked against this distance, so a
    // follower that drifted a little with each move would be caught.
    const juce::Point<int> offset = holder_->getScreenPosition() - owner_.getScreenPosition();
    // Moved by the X server, then by the program.
    const juce::Point<int> to(160, 130);
    // The program has no part in this move and learns of it from the server's events, so both
    // windows are waited for.
    run(xdotool("windowmove " + window_id(owner_) + " " + std::to_string(to.x) + " " + std::to_string(to.y)));
    // The owner's new position is waited for first, which tells a move that did not arrive from a
    // panel that did not follow.
    EXPECT_TRUE(dispatch_until([&] { return owner_.getScreenPosition() == to; }));
    EXPECT_TRUE(dispatch_until([&] { return holder_->getScreenPosition() == to + offset; }))
        << holder_->getScreenPosition().toString();
    owner_.setTopLeftPosition(40, 220);
    EXPECT_TRUE(dispatch_until([&] { return holder_->getScreenPosition() == juce::Point<int>(40, 220) + offset; }))
        << holder_->getScreenPosition().toString();
    // Other edges: only the right edge's offset is kept when it grows.
    holder_->setFollowEdges(qor::desktop::WindowFollower::right);
    // The distance from the owner's right edge, taken before the resize. The owner grows from 700
    // to 800, so the panel has to move 100 to the right to keep it.
    const int from_right = holder_->getScreenBounds().getX() - owner_.getScreenBounds().getRight();
    const int y = holder_->getScreenPosition().y;
    // Taken off and put back, the follower starts over with the edges just set and the distance as
    // it is now.
    holder_->removeWindowFollower();
    holder_->addWindowFollower();
    // The height shrinks by 50 at the same time, so a panel that also followed the bottom edge
    // would move up and fail the check on y.
    owner_.setSize(800, 450);
    EXPECT_TRUE(dispatch_until([&] {
        return holder_->getScreenBounds().getX() - owner_.getScreenBounds().getRight() == from_right;
    }));
    EXPECT_EQ(holder_->getScreenPosition().y, y);
}

TEST_F(PopupHolders, AnOutsideClickHidesItOnlyWhenItDismissesItself) {
    holder_->positionNearToolbarButton();
    // The owner's lower left corner is (100, 600), so the click lands at (140, 560): inside the
    // owner's window and far below the panel.
    const juce::Point<int> outside = owner_.getScreenBounds().getBottomLeft() + juce::Point<int>(40, -40);

    holder_->show(false);
    ASSERT_TRUE(dispatch_until([&] { return holder_->isShowing(); }));
    click_at(outside);
    // Waiting for the owner to count the click proves that it was delivered. Checked earlier, the
    // panel could still be showing only because nothing had happened yet.
    ASSERT_TRUE(dispatch_until([&] { return owner_.clicks == 1; }));
    EXPECT_TRUE(holder_->isShowing());
    holder_->hide();
    // Hiding takes effect within the call, so no dispatching is needed here.
    EXPECT_FALSE(holder_->isOnDesktop());

    // A panel that dismisses itself is shown modal, which is how it comes to hear of a click
    // outside its own window.
    holder_->show(true);
    ASSERT_TRUE(dispatch_until([&] { return holder_->isShowing(); }));
    EXPECT_TRUE(holder_->isCurrentlyModal());
    click_at(outside);
    EXPECT_TRUE(dispatch_until([&] { return !holder_->isOnDesktop(); }));
    EXPECT_FALSE(holder_->isCurrentlyModal());
}

// --- The holder object -------------------------------------------------------------

// The view's patcher: its background colour and the "defrect" a hidden
// holder leaves.
struct holder_patcher {
    object ob;
    // Red, green, blue and alpha from 0 to 1.
    double bgcolor[4];
    // The attribute takes its length from this field, so it has to be 4 for the colour to be
    // readable.
    long bgcolor_count;
    // Written by the holder when it is hidden, as x, y, width and height on the screen.
    double defrect[4];
    long defrect_count;
};

// The view a holder holds: its rectangle, patcher and visibility, and the
// canvas and content components it gives the holder.
struct held_view {
    object ob;
    double rect[4];
    long rect_count;
    object *patcher;
    // A char because the attribute is declared as one; the two have to agree, since the attribute
    // works on the bytes at this offset.
    char visible;
    // The component the holder takes in as its content, so its parent is the holder's own
    // component.
    juce::Component *canvas;
    juce::Component *surface;
};
void view_canvas(held_view *v, juce::Component **out) { *out = v->canvas; }
void view_surface(held_view *v, juce::Component **out) { *out = v->surface; }

// Told when an animation starts and ends.
struct animation_listener {
    object ob;
    // Borrowed from the test, whose vector has to outlive the listener.
    std::vector<std::string> *log;
};
// Logs plain names, so a test can check the order of the messages and also that none came.
void listener_started(animation_listener *l, object *) { l->log->push_back("animationstarted"); }
void listener_ended(animation_listener *l, object *) { l->log->push_back("animationended"); }

// Makes and registers a class in one step. Callers keep the result in a static, so each name is
// registered once and the attribute objects passed in are built once.
qorclass *fixture_class(const char *name, long size, std::initializer_list<std::pair<const char *, method>> methods,
                        std::initializer_list<object *> attrs) {
    qorclass *k = class_new(name, nullptr, nullptr, size, nullptr, 0);
    for (const auto &[m, f] : methods) class_addmethod(k, f, m, ARG_DIRECT, 0);
    for (object *a : attrs) class_addattr(k, a);
    class_register(gensym("nobox"), k);
    return k;
}

// The array reference accepts exactly four components, so a shorter colour does not compile.
object *new_holder_patcher(const double (&bg)[4]) {
    // With null accessors the attributes read and write the struct's fields directly, at the
    // offsets given.
    static qorclass *c = fixture_class(
        "test_holderpatcher", sizeof(holder_patcher), {},
        {attr_offset_array_new("locked_bgcolor", gensym("float64"), 4, 0, nullptr, nullptr,
                               offsetof(holder_patcher, bgcolor_count), offsetof(holder_patcher, bgcolor)),
         attr_offset_array_new("defrect", gensym("float64"), 4, 0, nullptr, nullptr,
                               offsetof(holder_patcher, defrect_count), offsetof(holder_patcher, defrect))});
    auto *p = static_cast<holder_patcher *>(object_alloc(c));
    std::copy(std::begin(bg), std::end(bg), p->bgcolor);
    p->bgcolor_count = 4;
    // Starts out empty, so a rectangle found here later was put there by the holder.
    p->defrect_count = 0;
    return &p->ob;
}

// Stores plain pointers to the patcher and components without taking them over; the fixture keeps
// them alive for as long as the view is in use.
held_view *new_held_view(t_rect rect, object *patcher, juce::Component *canvas, juce::Component *surface) {
    using qor::kernel::as_method;
    // The attribute names and types are what the holder looks up, so they have to match the fields
    // they point at.
    static qorclass *c = fixture_class(
        "test_heldview", sizeof(held_view),
        {{"patchercomponent", as_method(view_canvas)}, {"patchercontentcomponent", as_method(view_surface)}},
        {attr_offset_array_new("rect", gensym("float64"), 4, 0, nullptr, nullptr, offsetof(held_view, rect_count),
                               offsetof(held_view, rect)),
         attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr, offsetof(held_view, patcher)),
         attr_offset_new("visible", gensym("char"), 0, nullptr, nullptr, offsetof(held_view, visible))});
    auto *v = static_cast<held_view *>(object_alloc(c));
    v->rect[0] = rect.x;
    v->rect[1] = rect.y;
    v->rect[2] = rect.width;
    v->rect[3] = rect.height;
    v->rect_count = 4;
    v->patcher = patcher;
    // Starts visible, so the 0 a test finds after hiding is a change the holder made.
    v->visible = 1;
    v->canvas = canvas;
    v->surface = surface;
    return v;
}

// The caller frees the listener; the log stays the caller's own.
object *new_animation_listener(std::vector<std::string> *log) {
    using qor::kernel::as_method;
    static qorclass *c = fixture_class(
        "test_holderanimation", sizeof(animation_listener),
        {{"animationstarted", as_method(listener_started)}, {"animationended", as_method(listener_ended)}}, {});
    auto *l = static_cast<animation_listener *>(object_alloc(c));
    l->log = log;
    return &l->ob;
}

// Adds what the holder object is made from: a patcher, a view on it and the view's two components.
// The tests work through messages and attributes, and reach the component behind them through
// panel().
class PopupHolderObjects : public PopupHolders {
protected:
    void SetUp() override {
        PopupHolders::SetUp();
        if (IsSkipped()) return;
        // In bytes this is 51, 102, 153, the colour the painting test looks for.
        const double bg[4] = {0.2, 0.4, 0.6, 1.0};
        patcher_ = new_holder_patcher(bg);
        canvas_.setBounds(0, 0, 10, 10);
        // With the border of 3 on each side, 194 by 78 becomes a holder of 200 by 84.
        view_of_holder_ = new_held_view({0, 0, 194, 78}, patcher_, &canvas_, &surface_);
        canvas_.addAndMakeVisible(surface_);
    }
    // Goes from user to used: the holder object first, then the view it holds, then that view's
    // patcher. The base comes last because it frees the owner's view and window.
    void TearDown() override {
        // Null when the test was skipped or made no holder, and object_free is not called then.
        if (made_) object_free(made_);
        made_ = nullptr;
        if (view_of_holder_) object_free(&view_of_holder_->ob);
        if (patcher_) object_free(patcher_);
        PopupHolders::TearDown();
    }
    // A holder of the view with the owner's toolbar button, and the
    // attributes of the dictionary.
    object *make(std::initializer_list<std::pair<const char *, atom>> attributes) {
        // Holds the attributes by name. An empty list still gives a dictionary, so such a holder
        // keeps its defaults.
        t_dictionary *d = dictionary_new();
        for (const auto &[name, value] : attributes)
            dictionary_appendatom_flags(d, gensym(name), &value, DICTIONARY_FLAG_REFERENCE);
        // The view comes first and the dictionary second; both travel as object atoms.
        atom args[2] = {O(&view_of_holder_->ob), O(reinterpret_cast<object *>(d))};
        // Kept for TearDown to free. A second call in one test would overwrite the pointer, so
        // each test makes one holder.
        made_ = qor::desktop::jpopupholder_new(2, args);
        // The dictionary goes as soon as the holder exists, so the attributes have to be taken
        // over during construction.
        object_free(reinterpret_cast<object *>(d));
        return made_;
    }
    // The holder's component: the canvas's parent.
    juce::Component *panel() const { return canvas_.getParentComponent(); }

    object *patcher_ = nullptr;
    held_view *view_of_holder_ = nullptr;
    panel_content canvas_;
    juce::Component surface_;
    object *made_ = nullptr;
};


TEST_F(PopupHolderObjects, NeedsAViewObject) {
    // The program's own class, registered at start-up.
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("jpopupholder"), nullptr), nullptr);
    // A symbol where the view belongs: an argument is there, but it is not an object.
    atom none = S("palette");
    EXPECT_EQ(qor::desktop::jpopupholder_new(1, &none), nullptr);
    EXPECT_EQ(qor::desktop::jpopupholder_new(0, nullptr), nullptr);
}

TEST_F(PopupHolderObjects, MadeFromItsViewAndAttributesShownAndHidden) {
    object *x = make({{"ownerview", O(view_)},
                      {"toolbarcmd", S("palette")},
                      {"drawarrow", L(1)},
                      {"toolbaroffset", F(3)},
                      {"followownerview", L(1)},
                      {"autodismiss", L(1)}});
    ASSERT_NE(x, nullptr);
    ASSERT_NE(panel(), nullptr);
    // The view's rectangle grown by the border (200 by 84), then by the
    // arrow above and below, next to the owner's button; the content takes
    // the room the arrow leaves below.
    EXPECT_EQ(panel()->getBounds(), R(300, 143, 200, 116));
    t_rect r{};
    // Answers in the holder's own coordinates: 3 for the border, 3 + 16 = 19 down past the arrow,
    // and a height of 116 - 6 - 16 = 94.
    object_method(x, gensym("getrect"), &r);
    EXPECT_EQ(R(int(r.x), int(r.y), int(r.width), int(r.height)), R(3, 19, 194, 94));
    EXPECT_EQ(object_attr_getlong(x, gensym("autodismiss")), 1);

    object_method(x, gensym("vis"));
    ASSERT_TRUE(dispatch_until([&] { return panel()->isShowing() && panel()->getPeer(); }));
    // Comes from autodismiss, as with show(true) on the component.
    EXPECT_TRUE(panel()->isCurrentlyModal());
    juce::ComponentPeer *peer = nullptr;
    object_method(x, gensym("getcomponentpeer"), &peer);
    EXPECT_EQ(peer, panel()->getPeer());

    // Hides within the call and writes 0 through the view's visible attribute, so nothing has to
    // be dispatched before the checks.
    object_method(x, gensym("invis"));
    EXPECT_FALSE(panel()->isOnDesktop());
    EXPECT_FALSE(panel()->isCurrentlyModal());
    EXPECT_EQ(view_of_holder_->visible, 0);
    // Where it was is kept as the patcher's default rectangle.
    EXPECT_EQ(values_of(patcher_, "defrect"), (std::vector<double>{300, 143, 200, 116}));

    // "setrect" takes the content's rectangle.
    t_rect to{10.5, 20, 100, 50};
    object_method(x, gensym("setrect"), &to);
    EXPECT_EQ(panel()->getBounds(), R(7, 1, 107, 72));
    object_method(x, gensym("getrect"), &r);
    EXPECT_EQ(R(int(r.x), int(r.y), int(r.width), int(r.height)), R(3, 19, 101, 50));
}

TEST_F(PopupHolderObjects, AttributesReadBackAsTheyAreKept) {
    // No owner view and no attributes, so the values below are set on top of the defaults.
    object *x = make({});
    ASSERT_NE(x, nullptr);
    struct {
        const char *name;
        std::vector<atom> set;
        // Differs from what was set where the holder keeps less precision. Times and offsets lose
        // their fraction, and colours are kept in 8 bits a channel: 0.25 * 255 = 63.75 becomes 64,
        // and 0.5 becomes 128.
        std::vector<double> read;
    } cases[] = {
        {"toolbaroffset", {F(2.7)}, {2.0}},
        {"animationtime", {F(120.9)}, {120.0}},
        {"bordercolor", {F(1), F(0), F(0.25), F(0.5)},
         {1.0, 0.0, 64 / 255.0, 128 / 255.0}},
        {"bordercornersize", {F(4.5)}, {4.5}},
        {"followedges", {L(10)}, {10}},
        {"animationgrowpos", {L(3)}, {3}},
        {"drawarrow", {L(1)}, {1}},
        {"candragbackground", {L(1)}, {1}},
    };
    for (auto &c : cases) {
        // Passes the vector's own length, so single values and the four-part colour take the same
        // path.
        ASSERT_EQ(object_attr_setvalueof(x, gensym(c.name), static_cast<long>(c.set.size()), c.set.data()), 0)
            << c.name;
        const std::vector<double> got = values_of(x, c.name);
        // Stops here on a wrong length, since the loop indexes both vectors by the size of one.
        ASSERT_EQ(got.size(), c.read.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.read[i], 1e-6) << c.name << " " << i;
    }
    // The border grows the holder outward by whole units.
    const R before = panel()->getBounds();
    object_attr_setfloat(x, gensym("borderthickness"), 5);
    // From the default 3 to 5 is 2 more on each of the four sides.
    EXPECT_EQ(panel()->getBounds(), before.expanded(2));
    EXPECT_EQ(object_attr_getfloat(x, gensym("borderthickness")), 5.0);

    // The method's result comes back as a pointer and is read as a number.
    long paints = reinterpret_cast<long>(object_method(x, gensym("paintsbackground")));
    EXPECT_EQ(paints, 1);
    // Starts at a value that is not the answer, so the 0 must have been written by the call.
    long help = 7;
    object_method(x, gensym("helpok"), &help);
    EXPECT_EQ(help, 0);
    // A non-null marker that is compared and not followed: it shows that the holder writes null,
    // not that it leaves the variable alone.
    juce::Component *focus = reinterpret_cast<juce::Component *>(1);
    object_method(x, gensym("getdefaultfocuscomponent"), &focus);
    EXPECT_EQ(focus, nullptr);
    // The holder offers its own component for the focus only once that component wants the
    // keyboard.
    panel()->setWantsKeyboardFocus(true);
    object_method(x, gensym("getdefaultfocuscomponent"), &focus);
    EXPECT_EQ(focus, panel());
}

TEST_F(PopupHolderObjects, TheClickScreenTakesClicksOverTheContentWhileAsked) {
    object *x = make({});
    ASSERT_NE(x, nullptr);
    // The canvas is a direct child of the panel, so its bounds are already in the panel's
    // coordinates, as getComponentAt expects.
    const juce::Point<int> inside = canvas_.getBounds().getCentre();
    // An invisible component is not found by getComponentAt. The panel does not have to be on the
    // desktop for this.
    panel()->setVisible(true);
    // The inner surface has no size, so the canvas itself is hit.
    EXPECT_EQ(panel()->getComponentAt(inside), &canvas_);
    object_attr_setlong(x, gensym("clickscreenshouldblockmouse"), 1);
    // Neither the canvas nor the panel: a component of its own, laid exactly over the content.
    juce::Component *screen = panel()->getComponentAt(inside);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen, &canvas_);
    ASSERT_NE(screen, panel());
    EXPECT_EQ(screen->getBounds(), canvas_.getBounds());
    object_attr_setlong(x, gensym("clickscreenshouldblockmouse"), 0);
    EXPECT_EQ(object_attr_getlong(x, gensym("clickscreenshouldblockmouse")), 0);
    EXPECT_EQ(panel()->getComponentAt(inside), &canvas_);
}

TEST_F(PopupHolderObjects, TheFollowerIsSetAsideWhileTheProgramMovesIt) {
    object *x = make({{"ownerview", O(view_)}, {"followownerview", L(1)}});
    ASSERT_NE(x, nullptr);
    object_method(x, gensym("vis"));
    ASSERT_TRUE(dispatch_until([&] { return panel()->isShowing(); }));
    // The follower belongs to the component and cannot be reached through the object's messages.
    auto *holder = dynamic_cast<JPopupHolderComponent *>(panel());
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->windowFollower(), nullptr);
    // With the follower gone, the program can move the panel without the old offset pulling it
    // back.
    object_method(x, gensym("willsetwindowrect"));
    EXPECT_EQ(holder->windowFollower(), nullptr);
    // Moved by the program: the offset is measured anew.
    panel()->setTopLeftPosition(150, 400);
    object_method(x, gensym("didsetwindowrect"));
    ASSERT_NE(holder->windowFollower(), nullptr);
    // The new offset comes from where the panel is now: with the owner at (100, 100) it is (50,
    // 300).
    EXPECT_EQ(holder->windowFollower()->offset(), juce::Point<int>(150, 400) - owner_.getScreenPosition());
    object_method(x, gensym("invis"));
}

TEST_F(PopupHolderObjects, AnimatesInAndOutAndShowsWholeAgain) {
    std::vector<std::string> log;
    object *listener = new_animation_listener(&log);
    object *x = make({{"animationtime", F(150)},
                      {"animationgrowpos", L(1)},
                      {"animationlistener", O(listener)}});
    ASSERT_NE(x, nullptr);
    // Taken before showing, because the animation starts by making the holder smaller.
    const R full = panel()->getBounds();
    object_method(x, gensym("vis"));
    // It starts as the strip at its top edge.
    EXPECT_EQ(panel()->getBounds(), R(full.getX(), full.getY(), full.getWidth(), 1));
    // The log is tested for being empty first, as back() needs an entry.
    ASSERT_TRUE(dispatch_until([&] { return !log.empty() && log.back() == "animationended"; }, 15000))
        << ::testing::PrintToString(log);
    EXPECT_EQ(log.front(), "animationstarted");
    EXPECT_EQ(panel()->getBounds(), full);
    EXPECT_TRUE(panel()->isShowing());

    // Out: the holder leaves at once, a picture of it shrinks; shown again,
    // it is whole.
    log.clear();
    // The listener has to stay silent from here on; the log was emptied just before.
    object_method(x, gensym("invis"));
    EXPECT_FALSE(panel()->isOnDesktop());
    // The whole rectangle is saved, not a size from the middle of the shrinking.
    EXPECT_EQ(values_of(patcher_, "defrect"),
              (std::vector<double>{double(full.getX()), double(full.getY()), double(full.getWidth()),
                                   double(full.getHeight())}));
    // Only gives the animation time to finish. The result is left unchecked because the state is
    // tested below.
    dispatch_until([&] { return !juce::Desktop::getInstance().getAnimator().isAnimating(panel()); }, 15000);
    // With no animation time the holder appears whole at once, so its bounds can be checked
    // without waiting.
    object_attr_setfloat(x, gensym("animationtime"), 0);
    object_method(x, gensym("vis"));
    EXPECT_EQ(panel()->getBounds(), full);
    EXPECT_TRUE(log.empty()) << "no listener after hiding: " << ::testing::PrintToString(log);
    object_method(x, gensym("invis"));
    object_free(listener);
}

TEST_F(PopupHolderObjects, AnOwnerOrListenerFreedWhileItIsOpenIsForgotten) {
    // Not put on the desktop: it only gives the second owner view a component to answer with.
    owner_window second;
    second.setBounds(900, 100, 300, 300);
    object *owner = new_owner_view(&second, {950, 110, 60, 30}, 0);
    std::vector<std::string> log;
    object *listener = new_animation_listener(&log);
    object *x = make({{"ownerview", O(owner)},
                      {"toolbarcmd", S("palette")},
                      {"followownerview", L(1)},
                      {"animationtime", F(100)},
                      {"animationlistener", O(listener)}});
    ASSERT_NE(x, nullptr);
    object_method(x, gensym("vis"));
    // Both go while it is open and animating.
    object_free(owner);
    object_free(listener);
    // Counted after both objects are gone, because a start message may already have come while the
    // listener was alive.
    const std::size_t heard = log.size();
    // The attributes read null after the free, so the holder does not keep the old addresses.
    EXPECT_EQ(object_attr_getobj(x, gensym("ownerview")), nullptr);
    EXPECT_EQ(object_attr_getobj(x, gensym("animationlistener")), nullptr);
    // Lets the animation run past its end, the moment at which a listener still remembered would
    // be told.
    dispatch_until([&] { return !juce::Desktop::getInstance().getAnimator().isAnimating(panel()); }, 15000);
    EXPECT_EQ(log.size(), heard) << ::testing::PrintToString(log);
    // Hidden and shown again with no owner: no follower.
    object_method(x, gensym("invis"));
    object_attr_setfloat(x, gensym("animationtime"), 0);
    object_method(x, gensym("vis"));
    EXPECT_TRUE(panel()->isShowing());
    // Following is still switched on, but without an owner there is no window to follow.
    EXPECT_EQ(dynamic_cast<JPopupHolderComponent *>(panel())->windowFollower(), nullptr);
    object_method(x, gensym("invis"));
}

TEST_F(PopupHolderObjects, PaintsThePatchersBackground) {
    object *x = make({});
    ASSERT_NE(x, nullptr);
    // The canvas fills itself with a solid colour and would hide the background under it.
    canvas_.setVisible(false);
    const juce::Image shot = panel()->createComponentSnapshot(panel()->getLocalBounds());
    EXPECT_EQ(shot.getPixelAt(panel()->getWidth() / 2, panel()->getHeight() / 2),
              juce::Colour(51, 102, 153));
    // Column 1 lies in the left border, which is 3 wide.
    EXPECT_EQ(shot.getPixelAt(1, panel()->getHeight() / 2), juce::Colour(0xff555555));
    canvas_.setVisible(true);
}

}  // namespace
