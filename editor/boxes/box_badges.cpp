/*
 * Draws two kinds of decoration tied to a box, a count of pending outlet calls and an outline
 * joining the box to a target, and passes the box's movement and visibility on to its object. Both
 * decorations give their bounds in canvas units and multiply by the zoom factor themselves for
 * what they draw or test in pixels. Both also listen for the box's deletion and drop their pointer
 * to it, so later calls must cope with a null box. The watcher looks up the object's methods by
 * name at each event and does nothing when they are absent.
 */
#include "editor/boxes/box_badges.h"

#include <algorithm>

#include "app/widgets/widget_services.h"
#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "qor/qor_debugger.h"

namespace qor::editor {

namespace {

juce::Font badge_font() { return qor::app::system_font(13.0f, juce::Font::bold); }

}  // namespace

// --- The pending outlet calls badge ---------------------------------------------------------------

PendingOutletCallsComponent::PendingOutletCallsComponent(BoxComponent *box, int outletIndex)
    : ZoomableComponent(box->getZoomController()),
      box_(box),
      font_(badge_font()),
      outletIndex_(outletIndex),
      badgeHeight_(static_cast<int>(font_.getHeight() * 1.5f)) {
    // The box may be deleted before the badge. Listening lets box_ be cleared then, so the
    // destructor does not call into a dead box.
    box_->addComponentListener(this);
    setInterceptsMouseClicks(true, false);
}

PendingOutletCallsComponent::~PendingOutletCallsComponent() {
    if (box_) box_->removeComponentListener(this);
}

void PendingOutletCallsComponent::componentBeingDeleted(juce::Component &c) {
    if (&c == box_) box_ = nullptr;
}

juce::Rectangle<double> PendingOutletCallsComponent::getTargetBoundsCanvasRelative() const {
    if (!box_) return {};
    const juce::Rectangle<double> b = box_->getTargetBoundsCanvasRelative();
    t_rect io{};
    jbox_ioplacement(box_->getBox(), nullptr, outletIndex_, &io, nullptr, 1);
    // The outlet's bottom-right corner, the box's margin included.
    const double x = b.getX() + io.x + io.width + BoxComponent::getMargin();
    const double y = b.getY() + io.y + io.height + BoxComponent::getMargin();
    // Room for three digits, the 24 units on the left that the text skips to clear the circle, and
    // 12 more.
    return {x, y, font_.getStringWidthFloat("999") + 24.0 + 12.0, static_cast<double>(badgeHeight_)};
}

// The hit area in pixels of the badge. With a badgeHeight_ of 20 the offset is 4 units, so at zoom
// 2 the circle starts at 8, 8 and is 24 wide. paint draws the same circle from the same figures,
// so change both together.
juce::Rectangle<float> PendingOutletCallsComponent::closeCircle() const {
    const float z = static_cast<float>(controller_.getZoomFactor());
    const float c = (badgeHeight_ / 2 - 6) * z;
    return {c, c, 12.0f * z, 12.0f * z};
}

void PendingOutletCallsComponent::paint(juce::Graphics &g, const juce::AffineTransform &t) {
    ++paints_;
    const float z = static_cast<float>(controller_.getZoomFactor());
    const float W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    const juce::Colour colour = qor::app::theme_colour("patchline_badge_monitor");
    {
        // The pill in pixels.
        g.setColour(colour);
        // A radius of half the height makes the ends semicircles at each zoom.
        g.fillRoundedRectangle(0.0f, 0.0f, W, H, z * badgeHeight_ / 2.0f);
    }
    {
        // The transform ends with this block: the circle and cross are in canvas units, the text
        // after it in pixels again.
        juce::Graphics::ScopedSaveState keep(g);
        g.addTransform(t);
        const float h = static_cast<float>(badgeHeight_ / 2 - 6);
        g.setColour(juce::Colours::white);
        g.fillEllipse(h, h, 12.0f, 12.0f);
        juce::Path cross;
        // The strokes run from 4 to 8 within the 12-unit circle, which centres the cross on 6.
        cross.startNewSubPath(h + 4, h + 4);
        cross.lineTo(h + 8, h + 8);
        cross.startNewSubPath(h + 8, h + 4);
        cross.lineTo(h + 4, h + 8);
        g.setColour(colour);
        g.strokePath(cross, juce::PathStrokeType(1.0f));
    }
    // Read at each paint, not stored, so a changed count shows after the next repaint. A box that
    // is gone counts as 0.
    const long count = box_ ? jbox_getpendingoutletcallcount(box_->getBox(), outletIndex_) : 0;
    g.setColour(juce::Colours::white);
    g.setFont(font_.withHeight(font_.getHeight() * z));
    g.drawFittedText(juce::String(std::max(0L, count)), juce::Rectangle<int>(static_cast<int>(24 * z), 0,
                                                                            static_cast<int>(W - 24 * z), getHeight()),
                     juce::Justification::centredLeft, 1);
}

void PendingOutletCallsComponent::mouseDown(const juce::MouseEvent &) {
    pressed_ = true;
    repaint();
}

void PendingOutletCallsComponent::mouseDrag(const juce::MouseEvent &e) {
    const bool over = getLocalBounds().contains(e.getPosition());
    // Dragging within the badge, or outside it, changes nothing; crossing its edge goes on to the
    // repaint.
    if (over == pressed_) return;
    pressed_ = over;
    repaint();
}

// The release decides: it has to fall in the circle, wherever the press began. Without a debug
// queue nothing is chucked, but the badge still goes.
void PendingOutletCallsComponent::mouseUp(const juce::MouseEvent &e) {
    pressed_ = false;
    if (box_ && closeCircle().contains(e.position)) {
        // Held in a local so that the last call does not depend on the badge's own members. The
        // chuck comes first because it reads outletIndex_.
        BoxComponent *box = box_;
        if (object *queue = debugqueue_getinstance())
            object_method(queue, gensym("chuck"), jbox_getoutlet(box->getBox(), outletIndex_));
        // The box lets the badge go: nothing of it may be used after this.
        box->deletePendingOutletCallsBadge();
        // Leaves before the repaint below, which would touch the badge after it was let go.
        return;
    }
    repaint();
}

// --- The parameter connection overlay --------------------------------------------------------------

ParamConnectionComponent::ParamConnectionComponent(PatcherComponent *canvas, BoxComponent *box, object *target,
                                                   symbol *label)
    : ZoomableComponent(box->getZoomController()),
      canvas_(canvas),
      box_(box),
      target_(target),
      label_(label),
      font_(badge_font()) {
    box_->addComponentListener(this);
    // Clicks pass through the overlay to whatever lies under it.
    setInterceptsMouseClicks(false, false);
}

ParamConnectionComponent::~ParamConnectionComponent() {
    if (box_) box_->removeComponentListener(this);
}

void ParamConnectionComponent::componentBeingDeleted(juce::Component &c) {
    if (&c != box_) return;
    // Cleared before the bounds are worked out again, because a null box_ is what makes createPath
    // leave out the source and its line.
    box_ = nullptr;
    updateComponentBounds();
    repaint();
}

// Builds the outline and the label tab from the two boxes' canvas rectangles. Although const, it
// replaces outlinePath_, labelPath_ and pathOrigin_, which paint and the bounds then use.
void ParamConnectionComponent::createPath(juce::Rectangle<double> S, juce::Rectangle<double> T) const {
    const bool source = box_ != nullptr;
    const double Lw = font_.getStringWidthFloat(juce::String::fromUTF8(label_ ? label_->name : "")) + 12.0;
    const double Lh = font_.getHeight() * 1.5;
    // The label sits centred on top of the target, and U encloses both. A target at 100, 200 sized
    // 60 by 30 with an 80 by 20 label gives L at 90, 180 and U from there, 80 by 50.
    const juce::Rectangle<double> L(T.getX() + T.getWidth() / 2 - Lw / 2, T.getY() - Lh, Lw, Lh);
    const double ux = std::min(T.getX(), L.getX()), uy = std::min(T.getY(), L.getY());
    juce::Rectangle<double> U(ux, uy, std::max(T.getRight(), L.getRight()) - ux, T.getBottom() - uy);

    juce::Point<double> R = U.getPosition();
    // R is the top-left corner of all that is drawn; taking it off leaves coordinates that start
    // at 0.
    if (source) R = {std::min(S.getX(), U.getX()), std::min(S.getY(), U.getY())};
    S = S - R;
    U = U - R;

    juce::Path outline;
    if (source) {
        const double sx = S.getX(), sy = S.getY(), sw = S.getWidth(), sh = S.getHeight();
        const double vx = U.getX(), vy = U.getY(), vw = U.getWidth(), vh = U.getHeight();
        outline.addRectangle(S.toFloat());
        auto seg = [&outline](double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
            outline.startNewSubPath(float(x0), float(y0));
            outline.lineTo(float(x1), float(y1));
            outline.lineTo(float(x2), float(y2));
            outline.lineTo(float(x3), float(y3));
        };
        // The first gap found picks the sides to join, so a target both below and to the right is
        // joined from below. With the source's bottom at 40 and U's top at 100, the line turns at
        // 70, halfway.
        if (vy > sy + sh) {
            const double m = (sy + sh + vy) / 2;
            seg(sx + sw / 2, sy + sh, sx + sw / 2, m, vx + vw / 2, m, vx + vw / 2, vy);
        } else if (vx > sx + sw) {
            const double m = (sx + sw + vx) / 2;
            seg(sx + sw, sy + sh / 2, m, sy + sh / 2, m, vy + vh / 2, vx, vy + vh / 2);
        } else if (sx > vx + vw) {
            const double m = (vx + vw + sx) / 2;
            seg(sx, sy + sh / 2, m, sy + sh / 2, m, vy + vh / 2, vx + vw, vy + vh / 2);
        } else if (sy > vy + vh) {
            const double m = (vy + vh + sy) / 2;
            seg(sx + sw / 2, sy, sx + sw / 2, m, vx + vw / 2, m, vx + vw / 2, vy + vh);
        } else {
            // The rectangles overlap or touch, so the line loops over both. The higher top is 0
            // once R is taken off, which puts t at -25, above R.
            const double t = std::min(sy, vy) - 25;
            seg(sx + sw / 2, sy, sx + sw / 2, t, vx + vw / 2, t, vx + vw / 2, vy);
        }
    }
    outline.addRectangle(U.toFloat());
    outlinePath_ = outline.createPathWithRoundedCorners(7.0f);

    juce::Path tab;
    const float tx = float(U.getX() + 1.5), ty = float(U.getY() + 1.5), tw = float(U.getWidth() - 3),
                th = float(Lh - 3);
    // Drawn open at the bottom, so the rounding takes the two upper corners and leaves the lower
    // ones square; closing comes after.
    tab.startNewSubPath(tx, ty + th);
    tab.lineTo(tx, ty);
    tab.lineTo(tx + tw, ty);
    tab.lineTo(tx + tw, ty + th);
    labelPath_ = tab.createPathWithRoundedCorners(5.25f);
    labelPath_.closeSubPath();

    const juce::Rectangle<float> b = outlinePath_.getBounds();
    // The loop's -25 moves the origin 25 units above R. The shift below then brings that edge to
    // 1.5, matching the 1.5 margin in the bounds.
    pathOrigin_ = R + juce::Point<double>(std::min(0.0f, b.getX()), std::min(0.0f, b.getY()));
    const juce::AffineTransform shift = juce::AffineTransform::translation(-b.getX() + 1.5f, -b.getY() + 1.5f);
    outlinePath_.applyTransform(shift);
    labelPath_.applyTransform(shift);
}

// Must run before paint has paths to draw, since createPath is called from here. The target's
// component is looked up each time, and when it is not found the bounds are empty and the earlier
// paths stay.
juce::Rectangle<double> ParamConnectionComponent::getTargetBoundsCanvasRelative() const {
    if (!target_ || !canvas_) return {};
    auto *targetComponent = dynamic_cast<BoxComponent *>(canvas_->boxComponentFromBox(target_));
    if (!targetComponent) return {};
    const juce::Rectangle<double> T = targetComponent->getTargetBoundsCanvasRelative();
    const juce::Rectangle<double> S = box_ ? box_->getTargetBoundsCanvasRelative() : juce::Rectangle<double>();
    createPath(S, T);
    const juce::Rectangle<float> b = outlinePath_.getBounds();
    // Half of the 3-unit stroke lies outside the path, so 1.5 is added on each side to keep it
    // from being cut off.
    return {pathOrigin_.x - 1.5, pathOrigin_.y - 1.5, b.getWidth() + 3.0, b.getHeight() + 3.0};
}

void ParamConnectionComponent::paint(juce::Graphics &g, const juce::AffineTransform &t) {
    const float z = static_cast<float>(controller_.getZoomFactor());
    g.setColour(qor::app::theme_colour("patcher_circle_fill").withAlpha(currentAlpha()));
    {
        juce::Graphics::ScopedSaveState scaled(g);
        g.addTransform(t);
        g.strokePath(outlinePath_, juce::PathStrokeType(3.0f));
        g.fillPath(labelPath_);
    }
    g.setColour(juce::Colours::white);
    g.setFont(font_.withHeight(font_.getHeight() * z));
    // The transform ended with the block above, so the label's place and the font are scaled by
    // hand.
    const juce::Rectangle<int> place = labelPath_.getBounds().transformedBy(juce::AffineTransform::scale(z)).toNearestInt();
    g.drawFittedText(juce::String::fromUTF8(label_ ? label_->name : ""), place, juce::Justification::centred, 1);
}

// --- The movement watcher ----------------------------------------------------------------------------

namespace {

symbol *screenrect_symbol() {
    static symbol *s = gensym("boxscreenrectchanged");
    return s;
}
symbol *visibility_symbol() {
    static symbol *s = gensym("boxvisibilitychanged");
    return s;
}
object *watched_object(t_jbox *box) { return box ? jbox_get_object(&box->b_ob) : nullptr; }

}  // namespace

// The box is held by reference, so the watcher must not outlive it.
MyComponentMovementWatcher::MyComponentMovementWatcher(BoxComponent &box)
    : juce::ComponentMovementWatcher(&box), boxComponent(box) {}

// True when the object has at least one of the two methods; for others both callbacks below would
// find nothing to call.
bool MyComponentMovementWatcher::wanted(t_jbox *box) {
    object *o = watched_object(box);
    return o && (zgetfn(o, screenrect_symbol()) || zgetfn(o, visibility_symbol()));
}

// Moves and resizes are reported alike, without the flags. The object's method must take exactly
// the object and the view, as the cast assumes.
void MyComponentMovementWatcher::componentMovedOrResized(bool, bool) {
    object *o = watched_object(boxComponent.getBox());
    if (method m = o ? zgetfn(o, screenrect_symbol()) : nullptr)
        reinterpret_cast<void (*)(object *, object *)>(m)(o, boxComponent.getView());
}

// Sends isShowing, which also depends on the parents being visible, as 1 or 0 in a third argument
// of type long.
void MyComponentMovementWatcher::componentVisibilityChanged() {
    object *o = watched_object(boxComponent.getBox());
    if (method m = o ? zgetfn(o, visibility_symbol()) : nullptr)
        reinterpret_cast<void (*)(object *, object *, long)>(m)(o, boxComponent.getView(),
                                                                boxComponent.isShowing() ? 1 : 0);
}

}  // namespace qor::editor
