// Popup holders: see popup_holder.h.
#include "desktop/popups/popup_holder.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "desktop/panels/colour_panel.h"
#include "platform/x11_errors.h"
#include "platform/x11_library.h"
#include "qor/qor.h"
#include "qor/qor_accessors.h"
#include "qor/qor_jpatcher_tree.h"

#undef KeyPress
#undef KeyRelease

using qor::platform::x11::xlib;

namespace qor::desktop {

namespace {

constexpr float kPi = juce::MathConstants<float>::pi;

// A connection of the holders' own, for what the toolkit does not offer:
// marking a window as the transient of another.
Display *holder_display() {
    // Opened on the first call and kept. A failed attempt is kept too: with no DISPLAY the result
    // stays null, and set_transient() then does nothing.
    static Display *d = [] {
        const char *name = std::getenv("DISPLAY");
        return name ? qor::platform::x11::open_connection(name) : nullptr;
    }();
    return d;
}

// Marks the window as the owner's transient (the window manager keeps it
// above the owner), or ends that with no owner.
void set_transient(juce::Component &window, juce::Component *owner) {
    Display *d = holder_display();
    auto *peer = window.getPeer();
    if (!d || !peer) return;
    const auto w = static_cast<::Window>(reinterpret_cast<uintptr_t>(peer->getNativeHandle()));
    ::Window o = 0;
    if (owner && owner->getPeer())
        o = static_cast<::Window>(reinterpret_cast<uintptr_t>(owner->getPeer()->getNativeHandle()));
    // The toolkit's own connection may not have made the window on the
    // server yet: errors are dropped.
    qor::platform::x11::quiet_errors quiet(d);
    if (o)
        xlib().XSetTransientForHint(d, w, o);
    else
        xlib().XDeleteProperty(d, w, xlib().XInternAtom(d, "WM_TRANSIENT_FOR", False));
}

// The user area of the display holding the point.
juce::Rectangle<int> user_area(juce::Point<int> at) {
    const juce::Displays &displays = juce::Desktop::getInstance().getDisplays();
    if (const juce::Displays::Display *d = displays.getDisplayForPoint(at)) return d->userArea;
    if (const juce::Displays::Display *d = displays.getPrimaryDisplay()) return d->userArea;
    return {};
}

// The view answers by filling in c, which stays null without a view, so callers test the result.
juce::Component *owner_component(object *ownerview) {
    juce::Component *c = nullptr;
    if (ownerview) object_method(ownerview, gensym("getcomponent"), &c);
    return c;
}

bool positive(juce::Rectangle<int> r) { return r.getWidth() > 0 && r.getHeight() > 0; }

}  // namespace

// Works in screen coordinates on plain numbers only. The toolbar's side picks the axis: above or
// below the button for top and bottom bars, beside it otherwise. The tip lies on the button's
// edge, at the middle of that edge, and the offset separates the bounds from it.
holder_place place_near_button(const holder_geometry &g, juce::Rectangle<int> b, int toolbar,
                               juce::Rectangle<int> v) {
    const int a = g.arrowSize, o = g.offset;
    int w = g.width, h = g.height;
    if (g.drawArrow) {
        w = std::max(0, w + 2 * a);
        h = std::max(0, h + 2 * a);
    }
    holder_place out;
    int x = 0, y = 0;
    if (toolbar == toolbar_top || toolbar == toolbar_bottom) {
        const bool below = (toolbar == toolbar_top) != g.insideToolbar;
        y = below ? b.getBottom() + o : b.getY() - h - o;
        out.side = below ? arrow_top : arrow_bottom;
        out.tip.y = below ? b.getBottom() : b.getY();
        // A button wider than half the popup is centred on directly: a button at x 100, 120 wide,
        // with a popup of 200 gives 100 + 60 - 100 = 60.
        if (2 * b.getWidth() > w) {
            x = b.getX() + b.getWidth() / 2 - w / 2;
        } else {
            // Centred in the owner view, reaching 15 past both sides of the
            // button.
            x = static_cast<int>(v.getX() + (v.getWidth() - w) * 0.5);
            // With a view from 0 to 800, a popup of 200 and a button from 700 to 730, the centred
            // x is 300. That ends at 500, short of 745, so x becomes 545 and the popup spans 545
            // to 745.
            x = std::min(x, b.getX() - 15);
            if (x + w < b.getRight() + 15) x = b.getRight() + 15 - w;
        }
        out.tip.x = b.getX() + b.getWidth() / 2;
        // The arrow's room stays only along the axis that points at the button. A size of 200 by
        // 100 with an arrow of 10 is worked out as 220 by 120 and handed back as 200 by 120.
        out.bounds = g.drawArrow ? juce::Rectangle<int>(x + a, y, w - 2 * a, h) : juce::Rectangle<int>(x, y, w, h);
    } else {
        const bool right = toolbar == toolbar_left ? g.insideToolbar : (toolbar == toolbar_right ? !g.insideToolbar : true);
        x = right ? b.getRight() + o : b.getX() - w - o;
        out.side = right ? arrow_left : arrow_right;
        out.tip.x = right ? b.getRight() : b.getX();
        if (2 * b.getHeight() > h) {
            y = b.getY() + b.getHeight() / 2 - h / 2;
        } else {
            y = static_cast<int>(v.getY() + (v.getHeight() - h) * 0.5);
            y = std::min(y, b.getY() - 15);
            if (y + h < b.getBottom() + 15) y = b.getBottom() + 15 - h;
        }
        out.tip.y = b.getY() + b.getHeight() / 2;
        out.bounds = g.drawArrow ? juce::Rectangle<int>(x, y + a, w, h - 2 * a) : juce::Rectangle<int>(x, y, w, h);
    }
    return out;
}

// Moves the popup only when too little of it would show, and then keeps it from covering the
// button b. An empty b, for a popup without a button, skips that last step.
juce::Rectangle<int> keep_on_screen(juce::Rectangle<int> r, juce::Rectangle<int> area, juce::Rectangle<int> b) {
    // No display known: nowhere to keep it.
    if (!positive(area)) return r;
    // The popup less 20 on each side must touch the area. On an area 1920 wide, a popup of 200 at
    // x 1895 stays, since its inner part starts at 1915; at x 1900 it is moved to 1720. A popup of
    // 40 or less has no inner part and is always fitted.
    const juce::Rectangle<int> inner(r.getX() + 20, r.getY() + 20, r.getWidth() - 40, r.getHeight() - 40);
    if (positive(inner) && inner.intersects(area)) return r;
    int x = r.getX(), y = r.getY();
    const int w = r.getWidth(), h = r.getHeight();
    // The right and bottom edges come first, so the left and top win when the popup is larger than
    // the area: 1000 wide on 0 to 800 gives -200, then 0.
    if (x + w > area.getRight()) x = area.getRight() - w;
    if (x < area.getX()) x = area.getX();
    if (y + h > area.getBottom()) y = area.getBottom() - h;
    if (y < area.getY()) y = area.getY();
    juce::Rectangle<int> moved(x, y, w, h);
    if (positive(moved) && positive(b) && moved.intersects(b))
        moved.setX(b.getRight() + w + 5 < area.getRight() ? b.getRight() + 5 : b.getX() - w - 5);
    return moved;
}

// The one-pixel strip inside r from which the popup grows and to which it shrinks: 1 top, 2 right,
// 3 bottom, any other value left. For x 100 and width 200, edge 2 gives x 299.
juce::Rectangle<int> growth_strip(juce::Rectangle<int> r, int edge) {
    switch (edge) {
        case 1: return {r.getX(), r.getY(), r.getWidth(), 1};
        case 2: return {r.getRight() - 1, r.getY(), 1, r.getHeight()};
        case 3: return {r.getX(), r.getBottom() - 1, r.getWidth(), 1};
        default: return {r.getX(), r.getY(), 1, r.getHeight()};
    }
}

// --- Following the owner's window ----------------------------------------------------

WindowFollower::WindowFollower(juce::Component &follower, juce::Component &followed, int edges)
    : follower_(&follower), followed_(&followed), edges_(edges) {
    const juce::Rectangle<int> f = follower.getScreenBounds(), o = followed.getScreenBounds();
    if (edges & left)
        offset_.x = f.getX() - o.getX();
    else if (edges & right)
        offset_.x = f.getX() - o.getRight();
    if (edges & top)
        offset_.y = f.getY() - o.getY();
    else if (edges & bottom)
        offset_.y = f.getY() - o.getBottom();
    followed.addComponentListener(this);
}

WindowFollower::~WindowFollower() {
    // The pointer is empty when the followed window was deleted first, and there is then nothing
    // to unregister from.
    if (auto *c = followed_.getComponent()) c->removeComponentListener(this);
}

// Recomputes the position from the stored offset, so errors do not add up. An offset of -50 from a
// right edge at 800 means x 750; when that edge moves to 1000, x becomes 950. An axis with no edge
// bit keeps its present position.
void WindowFollower::componentMovedOrResized(juce::Component &c, bool, bool) {
    juce::Component *f = follower_.getComponent();
    if (!f || !(edges_ & (left | right | top | bottom))) return;
    const juce::Rectangle<int> o = c.getScreenBounds();
    juce::Point<int> at = f->getScreenPosition();
    if (edges_ & left)
        at.x = o.getX() + offset_.x;
    else if (edges_ & right)
        at.x = o.getRight() + offset_.x;
    if (edges_ & top)
        at.y = o.getY() + offset_.y;
    else if (edges_ & bottom)
        at.y = o.getBottom() + offset_.y;
    // The target is in screen coordinates, but a child component is positioned within its parent.
    // On the desktop there is no parent and the point is used as it is.
    f->setTopLeftPosition(f->getParentComponent() ? f->getParentComponent()->getLocalPoint(nullptr, at) : at);
}

void WindowFollower::componentBroughtToFront(juce::Component &) {
    // Raised without taking the keyboard focus from the window the user has just brought forward.
    if (juce::Component *f = follower_.getComponent()) f->toFront(false);
}

void WindowFollower::componentVisibilityChanged(juce::Component &c) {
    // isShowing() also takes the parents into account, so the follower shows only while the window
    // can really be seen.
    if (juce::Component *f = follower_.getComponent()) f->setVisible(c.isShowing());
}

void WindowFollower::componentBeingDeleted(juce::Component &c) {
    c.removeComponentListener(this);
    followed_ = nullptr;
}

// --- The holder --------------------------------------------------------------------------

JPopupHolderComponent::JPopupHolderComponent(object *view) : view_(view) { setOpaque(false); }

namespace {

// Replaces the weak pointer with one to the object (none for null).
void rewatch(object *&watch, object *target) {
    if (watch) object_free(watch);
    watch = target ? weakptr_new(target) : nullptr;
}

object *watched(object *watch) { return watch ? static_cast<object *>(weakptr_get(watch)) : nullptr; }

}  // namespace

// Held weakly, so ownerView() can give null at a later call and its result is tested at each use.
void JPopupHolderComponent::setOwnerView(object *view) { rewatch(ownerWatch_, view); }
object *JPopupHolderComponent::ownerView() const { return watched(ownerWatch_); }
void JPopupHolderComponent::setAnimationListener(object *listener) { rewatch(listenerWatch_, listener); }
object *JPopupHolderComponent::animationListener() const { return watched(listenerWatch_); }

// The animator is left before the animation is cancelled, so the cancelling cannot call back into
// a half-destroyed holder. The content surface may live on, so the holder has to take itself off
// its listener list.
JPopupHolderComponent::~JPopupHolderComponent() {
    rewatch(ownerWatch_, nullptr);
    rewatch(listenerWatch_, nullptr);
    stopListeningToAnimator();
    juce::Desktop::getInstance().getAnimator().cancelAnimation(this, false);
    if (isOnDesktop() && isCurrentlyModal()) exitModalState(0);
    // The content belongs to its view.
    if (juce::Component *c = content_.getComponent()) removeChildComponent(c);
    content_ = nullptr;
    if (juce::Component *s = contentSurface_.getComponent()) s->removeMouseListener(this);
    contentSurface_ = nullptr;
    follower_.reset();
    if (clickScreen_) clickScreen_->removeMouseListener(this);
    clickScreen_.reset();
}

// The room between the holder's edge and its content. A thickness of 1.5 rounds to 2; with an
// arrow of 10 at the top that gives 12 above and 2 on the other sides. setRect() adds it and
// resized() subtracts it, so both must go through here.
juce::BorderSize<int> JPopupHolderComponent::insets() const {
    const int t = static_cast<int>(std::lround(borderthickness_));
    juce::BorderSize<int> b(t);
    if (drawarrow) {
        switch (arrowSide_) {
            case arrow_top: b.setTop(t + arrowSize_); break;
            case arrow_left: b.setLeft(t + arrowSize_); break;
            case arrow_bottom: b.setBottom(t + arrowSize_); break;
            default: b.setRight(t + arrowSize_); break;
        }
    }
    return b;
}

void JPopupHolderComponent::setBorderThickness(float thickness) {
    if (thickness == borderthickness_) return;
    // Grows outwards around the content: from 1 to 3, d is 2, so the holder moves up and left by 2
    // and becomes 4 wider and higher, while the content keeps its size and screen position.
    const int d = static_cast<int>(thickness - borderthickness_);
    borderthickness_ = thickness;
    const juce::Rectangle<int> b = getBounds();
    setBounds(b.getX() - d, b.getY() - d, b.getWidth() + 2 * d, b.getHeight() + 2 * d);
    resized();
    repaint();
}

// Only stored here; the holder moves at the next positionNearToolbarButton().
void JPopupHolderComponent::setToolbarOffset(float offset) {
    toolbaroffset_ = static_cast<int>(offset);
    repaint();
}

void JPopupHolderComponent::setFollowEdges(int edges) {
    followedges_ = edges;
    // A follower that already exists gets the new edges at once; one made later takes them from
    // followedges_.
    if (follower_) follower_->setEdges(edges);
}

void JPopupHolderComponent::setContent(juce::Component *content) {
    if (juce::Component *old = content_.getComponent()) removeChildComponent(old);
    content_ = content;
    if (!content) return;
    // Below the click screen.
    addChildComponent(content, clickScreen_ ? getIndexOfChildComponent(clickScreen_.get()) : -1);
    content->setVisible(true);
    // The holder takes its size from the content, which must have its bounds by now: 300 by 200
    // with insets of 2 makes 304 by 204. The explicit resized() after it places the content even
    // when the holder's size did not change.
    setBounds(insets().addedTo(content->getBounds()));
    resized();
}

// The holder listens to this component's mouse events, so a press and drag there reach mouseDown()
// and mouseDrag(). Those of its child components are not included.
void JPopupHolderComponent::setContentSurface(juce::Component *surface) {
    if (juce::Component *old = contentSurface_.getComponent()) old->removeMouseListener(this);
    contentSurface_ = surface;
    if (surface) surface->addMouseListener(this, false);
}

void JPopupHolderComponent::setClickScreenBlocksMouse(bool block) {
    clickscreenshouldblockmouse_ = block;
    // Made when first asked for; turned off, it lets the clicks through to
    // the content again.
    if (!clickScreen_ && !block) return;
    if (!clickScreen_) {
        clickScreen_ = std::make_unique<juce::Component>();
        addAndMakeVisible(clickScreen_.get());
        clickScreen_->addMouseListener(this, false);
    }
    clickScreen_->setInterceptsMouseClicks(block, block);
    resized();
}

juce::Rectangle<int> JPopupHolderComponent::contentRect() const {
    const juce::Component *c = content_.getComponent();
    return c ? c->getBounds() : juce::Rectangle<int>();
}

// Takes the rectangle of the content, not of the holder, and rounds outwards so no fraction is cut
// off: x 10.4 with width 20.2 ends at 30.6 and becomes 10 to 31, before the insets are added.
void JPopupHolderComponent::setRect(double x, double y, double width, double height) {
    const auto x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const auto x1 = static_cast<int>(std::ceil(x + width)), y1 = static_cast<int>(std::ceil(y + height));
    setBounds(insets().addedTo(juce::Rectangle<int>(x0, y0, x1 - x0, y1 - y0)));
}

void JPopupHolderComponent::resized() {
    const juce::Rectangle<int> inner = insets().subtractedFrom(getLocalBounds());
    if (juce::Component *c = content_.getComponent()) c->setBounds(inner);
    if (clickScreen_) clickScreen_->setBounds(inner);
}

// To be called before show(), which uses the button_ stored here to keep the popup off the button.
// Without a command, a live owner view or a button with some size, nothing changes.
void JPopupHolderComponent::positionNearToolbarButton() {
    object *ownerview = ownerView();
    if (!toolbarcmd || !ownerview) return;
    t_rect r{0, 0, 0, 0};
    long toolbar = 0;
    // r and toolbar are filled in by the view. They start at zero, so an unanswered message ends
    // at the size test that follows.
    object_method(ownerview, gensym("gettoolbaritemscreenboundsandbar"), toolbarcmd, &r, &toolbar);
    if (!(r.width > 0 && r.height > 0)) return;
    const auto left = static_cast<int>(std::floor(r.x)), top = static_cast<int>(std::floor(r.y));
    const auto right = static_cast<int>(std::ceil(r.x + r.width)), bottom = static_cast<int>(std::ceil(r.y + r.height));
    button_ = {left, top, right - left, bottom - top};
    juce::Rectangle<int> view;
    if (juce::Component *c = owner_component(ownerview)) {
        view = c->getScreenBounds();
    } else {
        t_rect v{};
        if (patcherview_get_rect(ownerview, &v) == 0)
            view = {static_cast<int>(v.x), static_cast<int>(v.y), static_cast<int>(v.width), static_cast<int>(v.height)};
    }
    holder_geometry g;
    g.width = getWidth();
    g.height = getHeight();
    g.drawArrow = drawarrow;
    g.arrowSize = arrowSize_;
    g.offset = toolbaroffset_;
    g.insideToolbar = positioninsidetoolbar;
    const holder_place p = place_near_button(g, button_, static_cast<int>(toolbar), view);
    arrowSide_ = p.side;
    arrowTip_ = p.tip;
    setBounds(p.bounds);
    // The new arrow side changes the insets even when the size is the same, and setBounds() calls
    // resized() only for a new size.
    resized();
    repaint();
}

void JPopupHolderComponent::addWindowFollower() {
    object *ownerview = ownerView();
    if (!ownerview || !followownerview) return;
    juce::Component *c = owner_component(ownerview);
    juce::Component *window = c ? c->getTopLevelComponent() : nullptr;
    if (!window || window == this) return;
    // An existing follower of the same window is kept, and with it the offsets it measured. A
    // different window gets a new one.
    if (follower_ && follower_->followed() == window) return;
    follower_ = std::make_unique<WindowFollower>(*this, *window, followedges_);
}

void JPopupHolderComponent::removeWindowFollower() { follower_.reset(); }

// Puts the holder on the desktop at its present bounds, adjusted to the display. The peer must
// exist before the transient mark, and the full bounds must be settled before the strip is derived
// from them.
void JPopupHolderComponent::show(bool autodismiss) {
    juce::ComponentAnimator &animator = juce::Desktop::getInstance().getAnimator();
    if (boundsBeforeHide_) {
        // Animated out last time: start again from the full bounds.
        animator.cancelAnimation(this, false);
        setBounds(*boundsBeforeHide_);
        boundsBeforeHide_.reset();
    }
    addWindowFollower();
    setBounds(keep_on_screen(getBounds(), user_area(getBounds().getCentre()), button_));
    addToDesktop(ignorekeypresses ? juce::ComponentPeer::windowIgnoresKeyPresses : 0);
    set_transient(*this, follower_ ? follower_->followed() : nullptr);
    if (animationtime_ != 0) {
        // Saved first because the holder is then set to the strip and made visible there, so it
        // does not flash at full size before growing.
        const juce::Rectangle<int> full = getBounds();
        setBounds(growth_strip(full, animationgrowpos));
        setVisible(true);
        // The flag keeps the holder registered once, however often show() is called, and pairs
        // with stopListeningToAnimator().
        if (!listeningToAnimator_) animator.addChangeListener(this);
        listeningToAnimator_ = true;
        animator.animateComponent(this, full, 1.0f, animationtime_, false, 3.0, 0.0);
    } else {
        setVisible(true);
    }
    toFront(getWantsKeyboardFocus());
    if (getWantsKeyboardFocus()) grabKeyboardFocus();
    dismissOnOutsideInput_ = autodismiss;
    if (autodismiss) enterModalState(true);
}

void JPopupHolderComponent::hide() {
    // Done first, so the shrinking below is not reported to the animation listener; only the
    // growing in show() is.
    stopListeningToAnimator();
    // The false asks whether the holder is modal at any depth, so the state is also ended when
    // another modal component lies on top.
    if (isCurrentlyModal(false)) exitModalState(0);
    if (view_) patcherview_set_visible(view_, 0);
    follower_.reset();
    // Only a holder that is on the desktop is animated, so a second hide() cannot replace the
    // saved bounds.
    if (animationtime_ != 0 && isVisible() && isOnDesktop()) {
        // A picture of the holder shrinks to the strip; the holder itself is
        // hidden at once.
        boundsBeforeHide_ = getBounds();
        juce::Desktop::getInstance().getAnimator().animateComponent(
            this, growth_strip(getBounds(), animationgrowpos), 1.0f, animationtime_, true, 3.0, 0.0);
    }
    setVisible(false);
    if (isOnDesktop()) {
        // The property is removed while the native window still exists; removeFromDesktop() takes
        // the peer away.
        set_transient(*this, nullptr);
        removeFromDesktop();
    }
}

// The toolkit calls this for input outside the modal holder. The modal state is ended before
// hide(), and inDismiss_ is true only while that runs.
void JPopupHolderComponent::inputAttemptWhenModal() {
    if (!dismissOnOutsideInput_) return;
    inDismiss_ = true;
    exitModalState(0);
    hide();
    inDismiss_ = false;
}

void JPopupHolderComponent::changeListenerCallback(juce::ChangeBroadcaster *) {
    if (!listeningToAnimator_) return;
    // The animator is shared by the whole desktop, so a change may come from another component's
    // animation. The holder therefore asks about itself, and "animationstarted" can be sent more
    // than once.
    if (juce::Desktop::getInstance().getAnimator().isAnimating(this)) {
        if (object *l = animationListener()) object_method(l, gensym("animationstarted"), view_);
        return;
    }
    // Unregistered before the listener is told, so a listener that calls show() again gets a fresh
    // registration that is not undone here.
    stopListeningToAnimator();
    if (object *l = animationListener()) object_method(l, gensym("animationended"), view_);
}

void JPopupHolderComponent::stopListeningToAnimator() {
    if (!listeningToAnimator_) return;
    listeningToAnimator_ = false;
    juce::Desktop::getInstance().getAnimator().removeChangeListener(this);
}

void JPopupHolderComponent::mouseDown(const juce::MouseEvent &) { dragStart_ = getPosition(); }

void JPopupHolderComponent::mouseDrag(const juce::MouseEvent &e) {
    // Reckoned from the press and not from the previous event: a holder at (100, 80) with the
    // pointer 12 right and 5 down goes to (112, 85).
    if (candragbackground) setTopLeftPosition(dragStart_ + e.getOffsetFromDragStart());
}

// The patcher's own colour when it can be read, even if fully transparent, in which case paint()
// skips the fill. Otherwise black at about half strength.
juce::Colour JPopupHolderComponent::background() const {
    object *patcher = view_ ? patcherview_get_patcher(view_) : nullptr;
    t_jrgba c{0, 0, 0, 0};
    if (patcher && jpatcher_get_bgcolor(patcher, &c) == 0) return toolkit_colour(c);
    return juce::Colours::black.withAlpha(static_cast<juce::uint8>(128));
}

// Runs clockwise from the top left corner around the content area, with the arrow let into the
// side that faces the button. An area of 1 or less either way leaves the path empty.
void JPopupHolderComponent::borderPath(juce::Path &p) const {
    const juce::Rectangle<float> c = insets().subtractedFrom(getLocalBounds()).toFloat();
    const float x = c.getX(), y = c.getY(), w = c.getWidth(), h = c.getHeight();
    if (w <= 1 || h <= 1) return;
    const float r = bordercornersize, s = static_cast<float>(arrowSize_);
    // The tip is kept in screen coordinates and converted at each call, so the arrow goes on
    // pointing at the same screen position when the holder moves.
    const juce::Point<float> tip = getLocalPoint(nullptr, arrowTip_).toFloat();
    const float tx = tip.x, ty = tip.y;
    p.startNewSubPath(x + r, y);
    if (arrowSide_ == arrow_top) {
        // The arrow's base is as wide as its size, centred on the tip: size 10 and tip at 150 give
        // 145, 150, 155. The bottom and left sides run backwards, so their signs are swapped.
        p.lineTo(tx - s / 2, y);
        p.lineTo(tx, ty);
        p.lineTo(tx + s / 2, y);
    }
    p.lineTo(x + w - r, y);
    // Angles count clockwise from twelve o'clock, so this quarter joins the top to the right side.
    // With no radius the straight lines meet at the corner.
    if (r > 0) p.addArc(x + w - 2 * r, y, 2 * r, 2 * r, 0, kPi / 2);
    if (arrowSide_ == arrow_right) {
        p.lineTo(x + w, ty - s / 2);
        p.lineTo(tx, ty);
        p.lineTo(x + w, ty + s / 2);
    }
    p.lineTo(x + w, y + h - r);
    if (r > 0) p.addArc(x + w - 2 * r, y + h - 2 * r, 2 * r, 2 * r, kPi / 2, kPi);
    if (arrowSide_ == arrow_bottom) {
        p.lineTo(tx + s / 2, y + h);
        p.lineTo(tx, ty);
        p.lineTo(tx - s / 2, y + h);
    }
    p.lineTo(x + r, y + h);
    if (r > 0) p.addArc(x, y + h - 2 * r, 2 * r, 2 * r, kPi, 3 * kPi / 2);
    if (arrowSide_ == arrow_left) {
        p.lineTo(x, ty + s / 2);
        p.lineTo(tx, ty);
        p.lineTo(x, ty - s / 2);
    }
    p.lineTo(x, y + r);
    if (r > 0) p.addArc(x, y, 2 * r, 2 * r, 3 * kPi / 2, 2 * kPi);
    p.closeSubPath();
}

void JPopupHolderComponent::paint(juce::Graphics &g) {
    const juce::Colour bg = background();
    const float t = borderthickness_;
    const bool stroke = t > 0 && bordercolor.getAlpha() != 0;
    // With an arrow the outline is a free path, so the same path is used for the fill and the
    // stroke, and the plain rounded rectangle is skipped.
    if (drawarrow) {
        juce::Path path;
        borderPath(path);
        if (bg.getAlpha() != 0) {
            g.setColour(bg);
            g.fillPath(path);
        }
        if (stroke) {
            g.setColour(bordercolor);
            g.strokePath(path, juce::PathStrokeType(t));
        }
        return;
    }
    if (bg.getAlpha() != 0) {
        g.setColour(bg);
        g.fillRoundedRectangle(getLocalBounds().toFloat(), bordercornersize);
    }
    if (stroke) {
        g.setColour(bordercolor);
        // A stroke lies half on each side of its line, so the rectangle is drawn in by half the
        // thickness: 4 on a width of 200 gives x 2 and width 196, and the stroke covers 0 to 4.
        g.drawRoundedRectangle(t / 2, t / 2, getWidth() - t, getHeight() - t, bordercornersize, t);
    }
}

}  // namespace qor::desktop
