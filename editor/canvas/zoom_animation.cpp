// The zoom-and-pan animation: see zoom_animation.h.
#include "editor/canvas/zoom_animation.h"

#include <algorithm>
#include <cmath>

#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "qor/qor.h"

namespace qor::editor {

// Moves the canvas from its current zoom and scroll position to a target in timer ticks, along a
// curve that starts and ends slowly. animate records start and target and takes the first step at
// once; step, run again for later ticks, blends both by ease, applies zoom before position and
// tells the view. Progress is counted in ticks, not in elapsed time, so late ticks lengthen the
// animation.
double PatcherZoomAndPanAnimator::ease(double t) {
    t = t > 0 ? std::min(t, 1.0) : 0.0;
    return (3 - 2 * t) * t * t;
}

void PatcherZoomAndPanAnimator::animate(juce::Point<double> point, double fractionX, double fractionY, double zoom,
                                        int durationMs) {
    PatcherViewport *viewport = canvas_->viewport.get();
    if (!viewport || !canvas_->contentComponent) return;
    // A run in progress is cut off here, and the new one starts from wherever it had got to.
    stopTimer();
    startZoom_ = canvas_->zoomController->getZoomFactor();
    startPosition_ = viewport->getViewPosition().toDouble();
    const double visibleW = viewport->getMaximumVisibleWidth(), visibleH = viewport->getMaximumVisibleHeight();
    if (fractionX < 0 || fractionY < 0) {
        const juce::Point<double> inContent = canvas_->zoomController->canvasToContent(point);
        if (fractionX < 0) fractionX = visibleW > 0 ? inContent.x / visibleW : 0;
        if (fractionY < 0) fractionY = visibleH > 0 ? inContent.y / visibleH : 0;
    }
    fractionX_ = fractionX;
    fractionY_ = fractionY;
    // A zoom that is zero, negative or not finite means a pure pan at the present zoom.
    targetZoom_ = zoom > 0 && std::isfinite(zoom) ? zoom : startZoom_;
    // The point ends up at the given fraction of the visible area. For x 300, zoom 2, 800 visible
    // pixels and fraction 0.5 the position is 600 - 400 = 200.
    targetPosition_ = {static_cast<int>(targetZoom_ * (point.x - visibleW * fractionX / targetZoom_)),
                       static_cast<int>(targetZoom_ * (point.y - visibleH * fractionY / targetZoom_))};
    // Shorter than one tick is one tick.
    const double ticks = std::max(1.0, durationMs / static_cast<double>(kTickInterval));
    positionStep_ = (targetPosition_.toDouble() - startPosition_) / ticks;
    zoomStep_ = (targetZoom_ - startZoom_) / ticks;
    ticks_ = static_cast<int>(std::lround(ticks));
    tick_ = 0;
    step();
    // A run of one tick is already finished by the step above and needs no timer.
    if (tick_ < ticks_) startTimer(kTickInterval);
}

void PatcherZoomAndPanAnimator::step() {
    PatcherViewport *viewport = canvas_->viewport.get();
    if (!viewport) {
        stopTimer();
        return;
    }
    if (++tick_ >= ticks_) stopTimer();
    const double s = ease(ticks_ > 0 ? static_cast<double>(tick_) / ticks_ : 1.0);
    // The last tick lands on the target itself, whatever the rounding on the way.
    const double zoom = s >= 1 ? targetZoom_ : startZoom_ + (targetZoom_ - startZoom_) * s;
    canvas_->zoomController->ZoomTo(zoom);
    auto along = [s](double start, double target) {
        const double v = start + (target - start) * s;
        // lround takes halves away from zero, so -2.5 would become -3. The nudge sends exact
        // halves upwards on both sides of zero, which keeps the rounding even when the position
        // crosses it.
        const double nudged = v - std::floor(v) == 0.5 ? v + 1.5e-8 : v;
        return static_cast<int>(std::lround(nudged));
    };
    const juce::Point<int> position = s >= 1 ? targetPosition_
                                             : juce::Point<int>(along(startPosition_.x, targetPosition_.x),
                                                                along(startPosition_.y, targetPosition_.y));
    // The bounds are worked out with the view at the origin; the real position is set afterwards,
    // against the content size of the new zoom.
    viewport->setViewPosition(0, 0);
    canvas_->doUpdateBounds(true, true);
    viewport->setViewPosition(position);
    canvas_->applyClamp();
    // Layers drawn for the former zoom no longer fit, so the boxes have to draw theirs again.
    for (const auto &owned : canvas_->boxComponents)
        if (auto *c = dynamic_cast<BoxComponent *>(owned.get())) c->invalidateAllLayers();
    canvas_->repaint();
    if (object *attr = object_attr_get(canvas_->view, gensym("zoomfactor")))
        object_notify(canvas_->view, gensym("attr_modified"), attr);
    object_method(canvas_->view, gensym("commandupdate"));
}

}  // namespace qor::editor
