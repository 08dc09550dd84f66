// Tints over boxes and areas, the palette target, the scroll offset and the
// animated zoom-and-pan of the canvas.
#include <algorithm>
#include <cmath>

#include "editor/boxes/box_component.h"
#include "editor/canvas/adornments.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_logging.h"

namespace qor::editor {

namespace {

// Lays tints over areas, boxes, inlets and outlets, and also handles the palette target,
// scrolling, zoom steps and parameter mapping queries. Tints are owned by the tinges list: tinge
// adds them, and removeTinge, a repeated flash or freeTintsAndAnimations destroys them. Callers
// hold bare pointers as handles, which findTinge checks against the list before use.
juce::Colour tint_colour(bool hilite) {
    // What shows when the theme has no such colour.
    uint32_t argb = hilite ? 0xffffd24dU : 0xff4d9bffU;
    jcolor_getjucecolor(gensym(hilite ? "patcher_tinge_hilite" : "patcher_tinge_object"), &argb);
    return juce::Colour(argb);
}

constexpr int kHiliteHold = 2500, kObjectHold = 1000;  // ms

}  // namespace

// Only a kept tint is returned. One on a timer deletes itself later, so its caller gets null even
// though it was laid, and null alone does not mean failure.
TingeComponent *PatcherComponent::tinge(const t_rect *rect, bool hilite, bool scroll, bool animateScroll, bool keep) {
    if (!rect || !toolsLayer || !zoomController) return nullptr;
    if (!(std::isfinite(rect->x) && std::isfinite(rect->y) && std::isfinite(rect->width) &&
          std::isfinite(rect->height)))
        return nullptr;
    // Scrolling is left out unless both scroll bars are shown.
    if (scroll && viewport && viewport->isVerticalScrollBarShown() && viewport->isHorizontalScrollBarShown())
        scrollViewportToShow({rect->x, rect->y, rect->width, rect->height}, animateScroll);
    // The tint reaches 4 units past the area on each side: 20 by 20 at (10, 10) is covered by 28
    // by 28 at (6, 6).
    const juce::Rectangle<double> area(rect->x - 4, rect->y - 4, rect->width + 8, rect->height + 8);
    // Flashing the same area again starts the flash again instead of laying a
    // second, darker tint over the first.
    if (!keep)
        for (auto it = tinges.begin(); it != tinges.end(); ++it)
            if (!(*it)->isKept() && (*it)->getTargetBoundsCanvasRelative() == area) {
                tinges.erase(it);
                break;
            }
    auto made = std::make_unique<TingeComponent>(this, area, tint_colour(hilite));
    TingeComponent *t = made.get();
    toolsLayer->addAndMakeVisible(t);
    t->updateComponentBounds();
    t->setKept(keep);
    // This is the hold time. The tint's first tick ends it and starts the fade; a kept tint gets
    // no timer and waits for fadeTingeAndDelete or removeTinge.
    if (!keep) t->startTimer(hilite ? kHiliteHold : kObjectHold);
    tinges.push_back(std::move(made));
    return keep ? t : nullptr;
}

TingeComponent *PatcherComponent::structuredTinge(HitTestResult part, object *box, long index, bool keep) {
    if (!box) return nullptr;
    auto *b = reinterpret_cast<t_jbox *>(box);
    t_rect r{};
    if (jbox_get_rect_for_view(b, view, &r) != 0) return nullptr;
    // The placement is relative to the box, so the box's corner is added: an outlet at (20, 18) in
    // a box at (100, 50) is tinted at (120, 68). Parts other than these and the box itself get no
    // tint.
    if (part == HitInlet || part == HitOutlet) {
        t_rect io{};
        if (jbox_ioplacement(b, view, index, &io, nullptr, part == HitOutlet ? 1 : 0) != 0) return nullptr;
        r = {r.x + io.x, r.y + io.y, io.width, io.height};
    } else if (part != HitBox && part != HitBoxEdit) {
        return nullptr;
    }
    return tinge(&r, true, true, true, keep);
}

TingeComponent *PatcherComponent::findTinge(const void *tint) const {
    // Only addresses are compared and the argument is never followed, so a handle to a tint that
    // is already gone just gives null.
    for (const auto &t : tinges)
        if (t.get() == tint) return t.get();
    return nullptr;
}

bool PatcherComponent::removeTinge(TingeComponent *tint) {
    auto it = std::find_if(tinges.begin(), tinges.end(), [tint](const auto &t) { return t.get() == tint; });
    if (it == tinges.end()) return false;
    // Erasing destroys the tint. It may be the caller itself, as in TingeComponent::timerCallback,
    // which must then touch none of its members.
    tinges.erase(it);
    return true;
}

void PatcherComponent::fadeTingeAndDelete(void *tint, long fadeTime) {
    TingeComponent *t = findTinge(tint);
    if (!t) {
        qorlogger_log(nullptr, QORLOG_LEVEL_TRACE, "bug: fadeTingeAndDelete called but TingeComponent not found: tc=%p",
                      tint);
        return;
    }
    // Only the sign of fadeTime counts: any positive value starts the fade at its fixed pace, and
    // zero or less removes the tint at once.
    if (fadeTime > 0)
        t->startFading();
    else
        removeTinge(t);
}

void PatcherComponent::showTarget(int x, int y) {
    // At most one target exists, so the old one goes first, even when the new one cannot be made.
    hideTarget();
    if (!toolsLayer || !zoomController) return;
    auto target = std::make_unique<PaletteTargetComponent>(*zoomController, 20, x, y, 0.2, 0.1);
    target->startTimer(200);
    toolsLayer->addAndMakeVisible(target.get());
    target->updateComponentBounds();
    paletteTarget = std::move(target);
}

void PatcherComponent::hideTarget() { paletteTarget.reset(); }

void PatcherComponent::updateOffset(double x, double y) {
    if (!viewport || !zoomController || !std::isfinite(x) || !std::isfinite(y)) return;
    const double zoom = zoomController->getZoomFactor();
    // Written this way round so that a NaN zoom is turned away too, before it is divided by.
    if (!(zoom > 0)) return;
    viewport->clamp = false;
    atom span[4];
    atom_setfloat(span, -x);
    atom_setfloat(span + 1, -y);
    // The span is in canvas units: 800 pixels at zoom 2 are 400 units.
    atom_setfloat(span + 2, getWidth() / zoom);
    atom_setfloat(span + 3, getHeight() / zoom);
    object_attr_setvalueof(view, gensym("minimumviewspan"), 4, span);
    // The bounds come before the conversion and the scrolling, so that both work with the content
    // area that covers the new span.
    doUpdateBounds(false, true);
    const juce::Point<double> topLeft = zoomController->canvasToContent({-x, -y});
    viewport->setViewPosition(to_pixel(topLeft.x), to_pixel(topLeft.y));
}

bool PatcherComponent::isBoxMapped(BoxComponent *box, symbol *kind) const {
    // The parameter services, by the bindings of their names; an object a
    // patch bound to such a name (a receive, a value) is not one.
    using paramname_fn = symbol *(*)(object *patcher, object *box);
    using ismapped_fn = long (*)(object *patcher, symbol *kind, symbol *name);
    if (!box || !kind || !patcher) return false;
    auto paramname = qor::kernel::bound_function<paramname_fn>("parameter_api_getparamname");
    auto ismapped = qor::kernel::bound_function<ismapped_fn>("parameter_map_ismapped");
    // Without both services, or without a parameter name for the box, nothing counts as mapped.
    if (!paramname || !ismapped) return false;
    symbol *name = paramname(patcher, box->getObject());
    if (!name || name == gensym("")) return false;
    return ismapped(patcher, kind, name) != 0;
}

void PatcherComponent::animateZoomAndPan(juce::Point<double> point, double fractionX, double fractionY, double zoom,
                                         int durationMs) {
    // Made on first use and then kept; animate restarts it, so a new call replaces a run in
    // progress.
    if (!zoomAndPanAnimator) zoomAndPanAnimator = std::make_unique<PatcherZoomAndPanAnimator>(this);
    zoomAndPanAnimator->animate(point, fractionX, fractionY, zoom, durationMs);
}

void PatcherComponent::freeTintsAndAnimations() {
    // The animator works on the canvas from a timer, so it goes first, while the rest is still
    // there.
    zoomAndPanAnimator.reset();
    paletteTarget.reset();
    tinges.clear();
}

object *PatcherComponent::patcherFromContentComponent(juce::Component *c) {
    auto *content = dynamic_cast<PatcherContentComponent *>(c);
    // The walk ends at the nearest canvas above. It answers with its patcher only if the component
    // is its own content; content that merely sits inside it gives null.
    for (juce::Component *p = content ? content->getParentComponent() : nullptr; p; p = p->getParentComponent())
        if (auto *canvas = dynamic_cast<PatcherComponent *>(p))
            return canvas->contentComponent.get() == content ? canvas->patcher : nullptr;
    return nullptr;
}

// --- Zoom stepping ----------------------------------------------------------------------------------

long zoom_step_percent(long current, bool zoomIn) {
    long count = 0;
    const long *table = nullptr;
    patcherview_get_zoomtable(nullptr, &count, &table);
    // The table must be in ascending order and hold at least two entries, since the last but one
    // is read.
    const long lowest = table[0], highest = table[count - 1], belowHighest = table[count - 2];
    // With a table of 50, 100, 200, 400, a current zoom of 300 lies above 200, so zooming in gives
    // 400 and zooming out 200.
    if (current > belowHighest || current < lowest) return zoomIn ? highest : belowHighest;
    if (zoomIn) {
        // The first larger entry is the next step, so a zoom between entries lands on the table:
        // 120 goes to 200 with the table above.
        for (long i = 0; i < count; ++i)
            if (table[i] > current) return table[i];
        return highest;
    }
    if (current <= table[1]) return lowest;
    // Downwards the search runs from the top, which makes the first smaller entry the closest one:
    // 150 goes to 100.
    for (long i = count - 1; i >= 0; --i)
        if (table[i] < current) return table[i];
    return lowest;
}

}  // namespace qor::editor
