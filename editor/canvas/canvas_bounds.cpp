// The canvas's geometry: the mapping between canvas units and pixels, the
// size of the content after every change of boxes, size, lock state or
// zoom, scrolling (at once, animated, by hand, past the edges) and zooming.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "editor/boxes/box_component.h"
#include "editor/canvas/box_span.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "qor/qor.h"

namespace qor::editor {

// Clamping comes before the cast because converting a double outside int's range is undefined; NaN
// passes through clamp, so it is turned into 0 first. Halves go to the even neighbour in the
// default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int to_pixel(double v) {
    if (std::isnan(v)) return 0;
    constexpr double limit = static_cast<double>(1 << 30);
    return static_cast<int>(std::nearbyint(std::clamp(v, -limit, limit)));
}

namespace {

juce::Point<int> to_pixels(juce::Point<double> p) { return {to_pixel(p.x), to_pixel(p.y)}; }

// The patching margin as a fraction of the visible size.
double margin_fraction() {
    long ac = 0;
    atom *av = nullptr;
    double percent = 50;
    // The 50 above stands when the preference cannot be read or has no atoms; a stored 25 ends up
    // as a fraction of 0.25.
    if (preferences_getatoms("patchingmarginpercent", &ac, &av) == 0 && ac > 0) percent = atom_getfloat(av);
    if (av) sysmem_freeptr(av);
    return std::isfinite(percent) ? percent / 100.0 : 0.5;
}

// Infinities end at the limit, but NaN has no nearest bound and becomes 0.
double finite_or_zero(double v, double limit) { return std::isnan(v) ? 0 : std::clamp(v, -limit, limit); }

// A steady clock, so a change of the system time cannot upset the interval between two auto-scroll
// steps.
double steady_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void PatcherComponent::setViewPosition(juce::Point<int> p) {
    if (viewport) viewport->setViewPosition(p);
}

// Pulls the view back inside the content when the viewport's clamp flag is on. With content 1200
// wide and 800 visible, x stays within 0 to 400; content smaller than the view gives a maximum of
// 0 and is pinned to the start.
void PatcherComponent::applyClamp() {
    if (!viewport || !viewport->clamp || !contentComponent) return;
    const juce::Point<int> pos = viewport->getViewPosition();
    const int maxX = std::max(0, contentComponent->getWidth() - viewport->getMaximumVisibleWidth());
    const int maxY = std::max(0, contentComponent->getHeight() - viewport->getMaximumVisibleHeight());
    const juce::Point<int> clamped(std::clamp(pos.x, 0, maxX), std::clamp(pos.y, 0, maxY));
    if (clamped != pos) viewport->setViewPosition(clamped);
}

// Goes by way of content pixels: the point is first moved from the component's own coordinates
// into the content component, then the zoom controller undoes offset and zoom.
juce::Point<double> PatcherComponent::componentPositionToCanvas(const juce::Component *c, juce::Point<float> p) const {
    const juce::Point<float> content = contentComponent->getLocalPoint(c, p);
    return zoomController->contentToCanvas(content.toDouble());
}

void PatcherComponent::screenToCanvas(long sx, long sy, double *cx, double *cy) const {
    const juce::Point<float> local =
        foregroundLayer->getLocalPoint(nullptr, juce::Point<int>(static_cast<int>(sx), static_cast<int>(sy)).toFloat());
    const juce::Point<double> c = zoomController->contentToCanvas(local.toDouble());
    if (cx) *cx = c.x;
    if (cy) *cy = c.y;
}

// Applies the zoom transform and then the world offset, in that order, since the offset is counted
// in pixels and must not be scaled. Either output pointer may be null.
void PatcherComponent::canvasToScreen(double cx, double cy, long *sx, long *sy) const {
    const juce::AffineTransform &t = zoomController->getTransform();
    const juce::Point<int> w = zoomController->getWorldOffset();
    float fx = static_cast<float>(cx), fy = static_cast<float>(cy);
    t.transformPoint(fx, fy);
    fx += static_cast<float>(w.x);
    fy += static_cast<float>(w.y);
    // Truncation drops the fraction before to_pixel sees it, so 10.7 becomes 10 and not 11;
    // to_pixel then adds just the NaN and range handling.
    const juce::Point<int> local(to_pixel(std::trunc(fx)), to_pixel(std::trunc(fy)));
    const juce::Point<int> screen = foregroundLayer->localPointToGlobal(local);
    if (sx) *sx = screen.x;
    if (sy) *sy = screen.y;
}

// Moves a canvas point onto the nearest whole content pixel and maps it back. The tiny addition
// lifts values that arithmetic left just under a half: 2.49999999 becomes 2.500000005 and rounds
// to 3.
void PatcherComponent::quantizeCanvasPositionForCurrentZoomFactor(juce::Point<double> &p) const {
    juce::Point<double> q = zoomController->canvasToContent(p);
    q = {std::round(q.x + 1.5e-8), std::round(q.y + 1.5e-8)};
    p = zoomController->contentToCanvas(q);
}

// The corner goes through the full mapping, while the size needs just the division: 800 pixels at
// zoom 2 show 400 canvas units. Without a viewport the rectangle is empty.
juce::Rectangle<double> PatcherComponent::getVisibleCanvasRect() const {
    if (!viewport) return {};
    const double zoom = zoomController->getZoomFactor();
    const juce::Point<double> tl = zoomController->contentToCanvas(viewport->getViewPosition().toDouble());
    return {tl.x, tl.y, viewport->getViewWidth() / zoom, viewport->getViewHeight() / zoom};
}

void PatcherComponent::resized() {
    if (!viewport) return;
    // The canvas point at the top left is read before the bounds change, because doUpdateBounds
    // can move the world offset and the same pixel position would then mean another point. It is
    // scrolled back to afterwards.
    const juce::Point<double> top = zoomController->contentToCanvas(viewport->getViewPosition().toDouble());
    viewport->setBounds(getLocalBounds());
    doUpdateBounds(true, true);
    scrollViewportTo(top, false);
    if (view) object_method(view, gensym("resizenotify"));
}

void PatcherComponent::updateBoundsForPatcherComponent(PatcherComponent *canvas) { canvas->doUpdateBounds(false, true); }

// Recomputes the world offset and the content size from the boxes, the minimum span and the
// visible area. With force it runs at once; otherwise it may be put off. With keepScroll the
// content is stretched to include the present view, so the scroll position survives.
void PatcherComponent::doUpdateBounds(bool force, bool keepScroll) {
    if (!viewport || !contentComponent) return;
    if (!force) {
        const bool animating = animatingPatcher || juce::Desktop::getInstance().getAnimator().isAnimating();
        // Resizing under an animation or a held mouse button would shift what the user is aiming
        // at, so the update is just marked as pending. Moving boxes is the exception, as the
        // canvas has to grow with them.
        if (animating || (mouseIsDown && !isMovingBoxes)) {
            boundsUpdatePending = true;
            return;
        }
    }
    const double limit = kMaxCanvasExtent;
    const double zoom = zoomController->getZoomFactor();
    // The extra margin is room for editing, so a locked view gets none.
    const bool margin = object_attr_getlong(view, gensym("patchingmargin")) != 0 && !getLocked();
    const double fraction = margin ? margin_fraction() : 0;
    double minspan[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(view, gensym("minimumviewspan"), 4, minspan);
    for (double &v : minspan) v = finite_or_zero(v, limit);

    // A new content size can show or hide a scroll bar, which changes the visible size the pass
    // was computed from. The loop repeats until that size holds still, and the cap of three ends
    // it if the bars keep toggling.
    for (int pass = 0; pass < 3; ++pass) {
        const int vw = viewport->getMaximumVisibleWidth(), vh = viewport->getMaximumVisibleHeight();
        const double cw = vw / zoom, ch = vh / zoom;
        const double mx = fraction * cw, my = fraction * ch;
        // The canvas point now at the top left, taken before the offset changes and put back there
        // at the end of the pass.
        const juce::Point<double> v = zoomController->contentToCanvas(viewport->getViewPosition().toDouble());
        t_rect span = box_span(patcher, view, 0, nullptr, limit);
        span.width += mx;
        span.height += my;

        // The canvas origin is part of the content even when the boxes all lie to the right of it
        // or below, so left and top never exceed 0.
        double left = std::min({span.x, minspan[0], 0.0}), top = std::min({span.y, minspan[1], 0.0});
        if (keepScroll) left = std::min(left, v.x), top = std::min(top, v.y);
        const double right = std::max({span.x + span.width, minspan[0] + minspan[2],
                                       cw + (keepScroll && v.x > 0 ? v.x : 0.0), vw + mx});
        const double bottom = std::max({span.y + span.height, minspan[1] + minspan[3],
                                        ch + (keepScroll && v.y > 0 ? v.y : 0.0), vh + my});

        // Subtracting the current world offset leaves pure zoomed coordinates; the new offset is
        // their negative, which puts the content's top left on pixel 0. At zoom 2 a left edge of
        // -100 gives tl.x of -200 and an offset of 200.
        const juce::Point<double> tl = zoomController->canvasToContent({left, top}) -
                                       zoomController->getWorldOffset().toDouble();
        const juce::Point<double> br = zoomController->canvasToContent({right, bottom}) -
                                       zoomController->getWorldOffset().toDouble();
        const juce::Point<int> offset(-to_pixel(tl.x), -to_pixel(tl.y));
        const juce::Point<int> shift = offset - zoomController->getWorldOffset();
        // The remembered mouse positions move with the origin, or a drag in progress would take
        // the shift for a movement of the mouse.
        mouseDownPosition += shift.toFloat();
        lastMousePosition += shift.toFloat();
        zoomController->setWorldOffset(offset, true);
        contentComponent->setSize(std::max(0, to_pixel(br.x) - to_pixel(tl.x)),
                                  std::max(0, to_pixel(br.y) - to_pixel(tl.y)));
        // This has to follow setWorldOffset, so that the saved canvas point is turned into pixels
        // of the new offset.
        setViewPosition(to_pixels(zoomController->canvasToContent(v)));
        applyClamp();
        if (vw == viewport->getMaximumVisibleWidth() && vh == viewport->getMaximumVisibleHeight()) break;
    }
    // This run covers whatever was queued or put off, so the scheduled update and the pending flag
    // are both dropped.
    if (boundsQelem) qelem_unset(boundsQelem);
    boundsUpdatePending = false;
}

void PatcherComponent::scrollViewportTo(juce::Point<double> canvasPoint, bool animate) {
    if (!viewport) return;
    const juce::Point<int> target = to_pixels(zoomController->canvasToContent(canvasPoint));
    // An older animation would go on pulling the view to its own target, so it is stopped even
    // when this scroll jumps. A scroll time of 0 turns animation off altogether.
    viewport->stopAnimation();
    if (animate && s_scrollanimatetime != 0)
        viewport->startAnimation(target, juce::Time::getMillisecondCounter() + static_cast<uint32_t>(s_scrollanimatetime));
    else
        setViewPosition(target);
    applyClamp();
}

void PatcherComponent::scrollViewportToShow(juce::Rectangle<double> rect, bool animate) {
    if (!viewport) return;
    // The update can move the world offset and the scroll position, so the position is read after
    // it.
    doUpdateBounds(false, true);
    const juce::Point<int> pos = viewport->getViewPosition();
    const juce::Point<double> a = zoomController->contentToCanvas(pos.toDouble());
    const juce::Point<double> b = zoomController->contentToCanvas(
        (pos + juce::Point<int>(viewport->getViewWidth(), viewport->getViewHeight())).toDouble());
    // Finds the smallest move along one axis. With 0 to 400 visible, a rectangle starting at 500
    // and 100 wide gives 200, which lines up the far edges; one starting before the view is
    // brought to the near edge; one already inside leaves lo unchanged.
    auto axis = [](double start, double size, double lo, double hi) {
        if (start < lo) return start;
        if (start + size > hi) return start + size - (hi - lo);
        return lo;
    };
    const double left = axis(rect.getX(), rect.getWidth(), a.x, b.x);
    const double top = axis(rect.getY(), rect.getHeight(), a.y, b.y);
    const juce::Point<int> target = to_pixels(zoomController->canvasToContent({left, top}));
    if (target != pos) {
        viewport->stopAnimation();
        if (animate && s_scrollanimatetime != 0)
            viewport->startAnimation(target,
                                     juce::Time::getMillisecondCounter() + static_cast<uint32_t>(s_scrollanimatetime));
        else
            setViewPosition(target);
    }
    applyClamp();
}

namespace {
// The boxes of a selection set, as objects.
std::vector<object *> selected_objects(const SelectedComponentSet &set) {
    std::vector<object *> out;
    for (SelectableComponent *item : set.getItemArray()) out.push_back(item->getObject());
    return out;
}
}  // namespace

void PatcherComponent::scrollSelectedObjectsIntoView(bool animate) {
    // The test for an empty selection matters beyond saving work: box_span takes a count of 0 as
    // the whole patcher, so the view would scroll to show everything.
    if (object_attr_getlong(view, gensym("ismappingenabled")) || selectedBoxes.getNumSelected() == 0) return;
    std::vector<object *> boxes = selected_objects(selectedBoxes);
    const t_rect s = box_span(patcher, view, static_cast<long>(boxes.size()), boxes.data(), kMaxCanvasExtent);
    // Leaves 20 canvas units free on each side, hence 40 more in width and height.
    scrollViewportToShow({s.x - 20, s.y - 20, s.width + 40, s.height + 40}, animate);
}

void PatcherComponent::ZoomTo(double factor, juce::Point<double> canvasPoint) {
    // A factor that is not a positive number would make the mapping singular.
    if (!std::isfinite(factor) || factor <= 0) return;
    // Factors within half a percent of 1 become exactly 1, so repeated zooming can get back to the
    // unscaled size.
    if (factor > 0.995 && factor < 1.005) factor = 1.0;
    // A change too small to notice ends here, before the redrawing and the notifications below.
    if (std::abs(factor - zoomController->getZoomFactor()) < 0.001) return;
    // Tells where the anchor point appears within this component. It is evaluated before and after
    // the zoom, and the difference is what the scroll position must make up for.
    auto onCanvas = [this, canvasPoint] {
        return getLocalPoint(contentComponent.get(), zoomController->canvasToContent(canvasPoint).toFloat());
    };
    const juce::Point<float> before = onCanvas();
    zoomController->ZoomTo(factor);
    // Brings the anchor to the top left first, so the forced update, which keeps the visible
    // corner, sizes the content around it. The correction below then returns it: an anchor that
    // was at 300 and is now at 0 lowers the view position by 300.
    setViewPosition(to_pixels(zoomController->canvasToContent(canvasPoint)));
    doUpdateBounds(true, true);
    const juce::Point<float> after = onCanvas();
    if (viewport)
        setViewPosition(viewport->getViewPosition() +
                        juce::Point<int>(to_pixel(after.x - before.x), to_pixel(after.y - before.y)));
    applyClamp();
    // The boxes' layers were drawn for the former zoom and have to be rendered again.
    for (const auto &owned : boxComponents)
        if (auto *c = dynamic_cast<BoxComponent *>(owned.get())) c->invalidateAllLayers();
    repaint();
    if (object *attr = object_attr_get(view, gensym("zoomfactor")))
        object_notify(view, gensym("attr_modified"), attr);
    object_method(view, gensym("commandupdate"));
}

// Chooses the anchor: the centre of the selection's span if there is one and mapping is off, else
// the centre of the visible area. A selection is also scrolled into view, as it may have been off
// screen before.
void PatcherComponent::ZoomTo(double factor) {
    if (!viewport) return;
    if (!object_attr_getlong(view, gensym("ismappingenabled")) && selectedBoxes.getNumSelected() > 0) {
        std::vector<object *> boxes = selected_objects(selectedBoxes);
        const t_rect s = box_span(patcher, view, static_cast<long>(boxes.size()), boxes.data(), kMaxCanvasExtent);
        ZoomTo(factor, {s.x + s.width / 2, s.y + s.height / 2});
        scrollSelectedObjectsIntoView(false);
        return;
    }
    const juce::Point<int> centre =
        viewport->getViewPosition() + juce::Point<int>(viewport->getViewWidth() / 2, viewport->getViewHeight() / 2);
    ZoomTo(factor, zoomController->contentToCanvas(centre.toDouble()));
}

void PatcherComponent::mouseMagnify(const juce::MouseEvent &e, float scale) {
    if (getLocked()) return;
    double now = 0;
    clock_getftime(&now);
    // Within a second of the last pinch event the unsnapped zoom carries on, so small changes add
    // up and can leave a snap; after a pause the view's actual zoom is the base.
    const double base = now - lastMagnifyTime > 1000 ? object_attr_getfloat(view, gensym("zoomfactor")) : lastMagnifyZoom;
    const double z = scale * base;
    const double f = std::trunc(2 * z);
    // Snaps down to a multiple of one half when z is just above it. For z of 1.05, 2z is 2.1 and
    // the excess 0.1 is below 0.21, giving 1.0; for 1.2 the excess 0.4 is not below 0.24, so 1.2
    // stays.
    const double snapped = 2 * z - f < 0.2 * z ? f / 2 : z;
    const juce::Point<double> at = componentPositionToCanvas(e.eventComponent, e.position);
    t_pt point{at.x, at.y};
    patcherview_zoom_aroundpoint(view, snapped > 1, &point, snapped);
    lastMagnifyZoom = z;
    lastMagnifyTime = now;
}

void PatcherComponent::handleDragScroll(const juce::MouseEvent &e) {
    if (!viewport) return;
    const juce::Point<int> moved = e.getOffsetFromDragStart();
    juce::Point<int> step;
    // The event reports the total distance since the drag began, so what was applied earlier is
    // subtracted: totals of 30 and then 50 give steps of 30 and 20. An axis without a visible
    // scroll bar does not move.
    if (viewport->getHorizontalScrollBar().isVisible()) step.x = moved.x - dragScrollTotal.x;
    if (viewport->getVerticalScrollBar().isVisible()) step.y = moved.y - dragScrollTotal.y;
    dragScrollTotal += step;
    // Subtracting makes the content follow the pointer, as if pulled by hand.
    setViewPosition(viewport->getViewPosition() - step);
}

void PatcherComponent::handleDragAutoScroll(const juce::MouseEvent &e) {
    if (!viewport) return;
    dragAutoScrollStep(e.getEventRelativeTo(viewport.get()).getPosition(), steady_ms());
}

void PatcherComponent::dragAutoScrollStep(juce::Point<int> p, double now) {
    const int vw = viewport->getMaximumVisibleWidth(), vh = viewport->getMaximumVisibleHeight();
    if (p.x >= 2 && p.x < vw - 2 && p.y >= 2 && p.y < vh - 2) {
        // An interval of 0 ends the repeated drag events once the pointer is back inside the
        // two-pixel border.
        juce::Desktop::getInstance().beginDragAutoRepeat(0);
        return;
    }
    juce::Desktop::getInstance().beginDragAutoRepeat(20);
    // Real mouse movements arrive between the repeated events; this keeps them from speeding up
    // the scroll.
    if (now - lastAutoScrollTime < 15) return;
    // The step grows with the distance outside, from 6 up to 15 pixels at 150 and beyond. With a
    // size of 400 and a position of 430, clamped is 398 and d is -32, so the step is 7 forward.
    // The inner max keeps the bounds in order for a tiny view.
    auto step = [](int position, int size) {
        const int clamped = std::clamp(position, 2, std::max(2, size - 2));
        const int d = clamped - position;
        if (d == 0) return 0;
        const int magnitude = static_cast<int>(6 + 9 * std::min(std::abs(d), 150) / 150.0);
        return d < 0 ? magnitude : -magnitude;
    };
    const juce::Point<int> pos = viewport->getViewPosition();
    const int maxX = std::max(0, contentComponent->getWidth() - viewport->getViewWidth());
    const int maxY = std::max(0, contentComponent->getHeight() - viewport->getViewHeight());
    setViewPosition({std::clamp(pos.x + step(p.x, vw), 0, maxX), std::clamp(pos.y + step(p.y, vh), 0, maxY)});
    lastAutoScrollTime = now;
}

}  // namespace qor::editor
