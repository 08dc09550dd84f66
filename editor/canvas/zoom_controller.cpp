#include "editor/canvas/zoom_controller.h"

#include <cmath>

namespace qor::editor {

ZoomController::ZoomController(juce::Component *owner, juce::Component *content) : owner_(owner), content_(content) {}

void ZoomController::ZoomTo(double factor) {
    zoom_ = factor;
    const auto f = static_cast<float>(factor);
    forward_ = juce::AffineTransform::scale(f);
    inverse_ = forward_.inverted();
    updateAllComponents();
}

void ZoomController::setWorldOffset(juce::Point<int> offset, bool update) {
    if (offset == offset_) return;
    offset_ = offset;
    if (update) updateAllComponents();
}

namespace {
void update_under(juce::Component *c) {
    if (!c) return;
    for (juce::Component *child : c->getChildren()) {
        if (auto *z = dynamic_cast<ZoomableComponent *>(child)) z->updateComponentBounds();
        update_under(child);
    }
}
}  // namespace

void ZoomController::updateAllComponents() { update_under(owner_); }

juce::Point<double> ZoomController::canvasToContent(juce::Point<double> p) const {
    // Single-precision coefficients, double arithmetic.
    const double m00 = forward_.mat00, m01 = forward_.mat01, m02 = forward_.mat02;
    const double m10 = forward_.mat10, m11 = forward_.mat11, m12 = forward_.mat12;
    return {m00 * p.x + m01 * p.y + m02 + offset_.x, m10 * p.x + m11 * p.y + m12 + offset_.y};
}

juce::Point<double> ZoomController::contentToCanvas(juce::Point<double> q) const {
    const double x = q.x - offset_.x, y = q.y - offset_.y;
    const double m00 = inverse_.mat00, m01 = inverse_.mat01, m02 = inverse_.mat02;
    const double m10 = inverse_.mat10, m11 = inverse_.mat11, m12 = inverse_.mat12;
    return {m00 * x + m01 * y + m02, m10 * x + m11 * y + m12};
}

void ZoomableComponent::updateComponentBounds() {
    const juce::Rectangle<double> r = getTargetBoundsCanvasRelative();
    const juce::Point<double> a = controller_.canvasToContent(r.getTopLeft());
    const juce::Point<double> b = controller_.canvasToContent(r.getBottomRight());
    fractional_ = juce::Rectangle<double>(a, b).toFloat();
    juce::Desktop::getInstance().getAnimator().cancelAnimation(this, false);
    const int x = static_cast<int>(std::floor(fractional_.getX())), y = static_cast<int>(std::floor(fractional_.getY()));
    const int r2 = static_cast<int>(std::ceil(fractional_.getRight())),
              b2 = static_cast<int>(std::ceil(fractional_.getBottom()));
    setBounds(x, y, r2 - x, b2 - y);
}

}  // namespace qor::editor
