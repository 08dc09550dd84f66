/*
 * Maps rectangles given in canvas units to content pixels and keeps the components under the owner
 * placed to match. A change of zoom or offset walks the owner's component tree and asks the
 * zoomable components found there for their target rectangles, which are mapped, rounded outwards
 * to integer bounds and also kept unrounded. Painting uses the difference between the two
 * rectangles to shift and clip the drawing, so an item keeps its sub-pixel place. Items hold a
 * reference to the controller and read its transforms and offset while being placed, so these must
 * be set first and the controller must outlive its items.
 */
#include "editor/canvas/zoom_controller.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace qor::editor {

namespace {

// The range is tested before the cast because converting an out-of-range double to int is
// undefined. 2147483648.0 is one above the largest int and exact as a double.
int saturate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// The difference of two ints may not fit in an int: an edge at -2147483648 and one at 2147483647
// lie 4294967295 apart, which becomes 2147483647 here.
int clamp_to_int(int64_t v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace

int floor_to_int_saturating(double v) { return saturate(std::floor(v)); }
int ceil_to_int_saturating(double v) { return saturate(std::ceil(v)); }

ZoomController::ZoomController(juce::Component *owner, juce::Component *content) : owner_(owner), content_(content) {}

// Both transforms are complete before the walk, since the items read them while they are placed.
void ZoomController::ZoomTo(double factor) {
    zoom_ = factor;
    const auto f = static_cast<float>(factor);
    forward_ = juce::AffineTransform::scale(f);
    inverse_ = forward_.inverted();
    updateAllComponents();
}

// Without update the items keep their old bounds, so a caller can change the offset and then the
// zoom with a single walk.
void ZoomController::setWorldOffset(juce::Point<int> offset, bool update) {
    if (offset == offset_) return;
    offset_ = offset;
    if (update) updateAllComponents();
}

// A component is placed before its children, because a nested item converts its rectangle against
// its parent's new position.
void ZoomController::updateBoundsRecursivelyOnAllChildren(juce::Component *c) {
    if (auto *z = dynamic_cast<ZoomableComponent *>(c)) z->updateComponentBounds();
    for (int i = c->getNumChildComponents(); --i >= 0;)
        if (juce::Component *child = c->getChildComponent(i)) updateBoundsRecursivelyOnAllChildren(child);
}

void ZoomController::updateAllComponents() {
    if (owner_) updateBoundsRecursivelyOnAllChildren(owner_);
}

// With zoom 2 and offset (10, 5), canvas point (3, 4) scales to (6, 8) and lands on (16, 13).
juce::Point<double> ZoomController::canvasToContent(juce::Point<double> p) const {
    // Single-precision coefficients, double arithmetic.
    const double m00 = forward_.mat00, m01 = forward_.mat01, m02 = forward_.mat02;
    const double m10 = forward_.mat10, m11 = forward_.mat11, m12 = forward_.mat12;
    return {m00 * p.x + m01 * p.y + m02 + offset_.x, m10 * p.x + m11 * p.y + m12 + offset_.y};
}

// The offset was added last, so it comes off first: (16, 13) goes to (6, 8) and then, at zoom 2,
// back to (3, 4).
juce::Point<double> ZoomController::contentToCanvas(juce::Point<double> q) const {
    const double x = q.x - offset_.x, y = q.y - offset_.y;
    const double m00 = inverse_.mat00, m01 = inverse_.mat01, m02 = inverse_.mat02;
    const double m10 = inverse_.mat10, m11 = inverse_.mat11, m12 = inverse_.mat12;
    return {m00 * x + m01 * y + m02, m10 * x + m11 * y + m12};
}

// --- Canvas items --------------------------------------------------------------------------------

ZoomableComponent::ZoomableComponent(ZoomController &controller) : controller_(controller) {
    getProperties().set(PROP_ZOOMABLECOMPONENT, true);
}

void ZoomableComponent::paint(juce::Graphics &, const juce::AffineTransform &) {}
void ZoomableComponent::paintOverChildren(juce::Graphics &, const juce::AffineTransform &) {}

// The far edge is added up and rounded on its own instead of rounding the width: x 1.5 and width 2
// give left 1, right 4 (from 3.5) and so width 3. Rounding the width alone would cut off the last
// half pixel.
juce::Rectangle<int> ZoomableComponent::enclosing(juce::Rectangle<float> r) {
    const double fx = r.getX(), fy = r.getY();
    const int x = floor_to_int_saturating(fx), y = floor_to_int_saturating(fy);
    const int64_t w = static_cast<int64_t>(ceil_to_int_saturating(fx + r.getWidth())) - x;
    const int64_t h = static_cast<int64_t>(ceil_to_int_saturating(fy + r.getHeight())) - y;
    return {x, y, clamp_to_int(w), clamp_to_int(h)};
}

juce::Rectangle<float> ZoomableComponent::computeFractional() const {
    const juce::Rectangle<double> t = getTargetBoundsCanvasRelative();
    const juce::Point<double> p1 = controller_.canvasToContent(t.getTopLeft());
    // Two opposite corners are mapped and then put in order, so the size is never negative. It is
    // taken from the doubles, before the narrowing to float.
    const juce::Point<double> p2 = controller_.canvasToContent({t.getX() + t.getWidth(), t.getY() + t.getHeight()});
    const juce::Point<float> a(static_cast<float>(std::min(p1.x, p2.x)), static_cast<float>(std::min(p1.y, p2.y)));
    const juce::Rectangle<float> world(a.x, a.y, static_cast<float>(std::abs(p2.x - p1.x)),
                                       static_cast<float>(std::abs(p2.y - p1.y)));
    juce::Component *parent = getParentComponent();
    juce::Component *content = controller_.getContent();
    // Items lie in layers that cover the content from its origin: only an
    // item elsewhere pays for the conversion.
    if (!parent || !content || parent == content ||
        (parent->getParentComponent() == content && parent->getPosition().isOrigin()))
        return world;
    return parent->getLocalArea(content, world);
}

void ZoomableComponent::updateComponentBounds() {
    fractional_ = computeFractional();
    // An animation left running would go on moving the item towards its old target, so it ends
    // before the new bounds are set.
    juce::Desktop::getInstance().getAnimator().cancelAnimation(this, true);
    setBounds(enclosing(fractional_));
}

void ZoomableComponent::updateComponentBoundsAndVisibility(bool visible, int animationTime) {
    fractional_ = computeFractional();
    const juce::Rectangle<int> target = enclosing(fractional_);
    const float alpha = visible ? 1.0f : 0.0f;
    auto &animator = juce::Desktop::getInstance().getAnimator();
    if (animationTime != 0 && painted_) {
        if (visible) {
            setVisible(true);
            // The size jumps to its final value, so the animation itself changes only position and
            // opacity.
            setSize(target.getWidth(), target.getHeight());
            animator.animateComponent(this, target, alpha, animationTime, false, 1.0, 1.0);
        } else {
            setSize(target.getWidth(), target.getHeight());
            // The fade-out runs on a proxy that shows a picture of the item. Hiding comes after
            // this call, as the picture has to be taken first.
            animator.animateComponent(this, target, alpha, animationTime, true, 1.0, 1.0);
            setVisible(false);
        }
        return;
    }
    animator.cancelAnimation(this, false);
    setAlpha(alpha);
    setBounds(target);
    setVisible(visible);
}

// Rounding the stored rectangle again shows whether it still applies. During an animated move it
// usually does not, and the moving integer bounds are returned.
juce::Rectangle<float> ZoomableComponent::getBoundsFractional() const {
    if (enclosing(fractional_) == getBounds()) return fractional_;
    return getBounds().toFloat();
}

juce::Rectangle<double> ZoomableComponent::getBoundsCanvasRelative() const {
    juce::Rectangle<float> r = getBoundsFractional();
    juce::Component *parent = getParentComponent();
    juce::Component *content = controller_.getContent();
    if (parent && content && parent != content) r = content->getLocalArea(parent, r);
    const juce::Point<double> origin = controller_.contentToCanvas(r.getPosition().toDouble());
    const juce::Point<float> far = r.getPosition() + juce::Point<float>(r.getWidth(), r.getHeight());
    const juce::Point<double> corner = controller_.contentToCanvas(far.toDouble());
    return {origin.x, origin.y, corner.x - origin.x, corner.y - origin.y};
}

// Drawing starts at the integer top-left, so the exact rectangle sits a fraction inside it: an
// exact x of 1.5 with bounds at 1 gives dx 0.5.
void ZoomableComponent::prepareToPaint(juce::Graphics &g, juce::AffineTransform &out) const {
    out = controller_.getTransform();
    if (paintsUnclipped_) return;
    const juce::Rectangle<float> r = getBoundsFractional();
    const float dx = r.getX() - static_cast<float>(getX()), dy = r.getY() - static_cast<float>(getY());
    const juce::Rectangle<float> clip(dx, dy, r.getWidth(), r.getHeight());
    const juce::Rectangle<int> whole = clip.getSmallestIntegerContainer();
    // Whole pixels clip cheaply; a fractional edge clips by coverage.
    if (whole.toFloat() == clip) {
        g.reduceClipRegion(whole);
    } else {
        juce::Path p;
        p.addRectangle(clip);
        g.reduceClipRegion(p);
    }
    // The shift follows the scale, so dx and dy count in pixels and not in canvas units.
    out = out.translated(dx, dy);
}

void ZoomableComponent::paint(juce::Graphics &g) {
    painted_ = true;
    juce::AffineTransform t;
    prepareToPaint(g, t);
    paint(g, t);
}

void ZoomableComponent::paintOverChildren(juce::Graphics &g) {
    juce::AffineTransform t;
    prepareToPaint(g, t);
    paintOverChildren(g, t);
}

}  // namespace qor::editor
