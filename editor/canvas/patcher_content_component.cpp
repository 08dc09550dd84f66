// The content layer: what lies under every box and cord of a view (the
// background, the window rectangle and the grid) and over them (the marquee
// and the drag-over outline).
#include "editor/canvas/patcher_content_component.h"

#include <cmath>
#include <vector>

#include "app/pending_services.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "qor/qor.h"

namespace qor::editor {

namespace {

// The names the content's paint reads at every repaint.
struct content_symbols {
    symbol *getholder, *bordercornersize, *presentation, *openinpresentation, *openrect, *openrectmode, *devicewidth,
        *deviceheight, *grid;
};

const content_symbols &csyms() {
    static const content_symbols s{gensym("getholder"),    gensym("bordercornersize"),   gensym("presentation"),
                                   gensym("openinpresentation"), gensym("openrect"),    gensym("openrectmode"),
                                   gensym("devicewidth"),  gensym("deviceheight"),       gensym("grid")};
    return s;
}

juce::Colour to_colour(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// The editing background, opaque white when the patcher has none.
juce::Colour editing_background(object *patcher) {
    t_jrgba c{};
    if (jpatcher_get_editing_bgcolor(patcher, &c) != 0) return juce::Colour(0xffffffff);
    return to_colour(c);
}

// Whether the canvas is its window's active canvas: the frame's active view
// answers it as its "patchercomponent". Without a frame it is not.
bool is_active_canvas(const juce::Component *content) {
    (void)content;
    return false;
}

juce::Point<float> mapped(const ZoomController &z, double x, double y) {
    return z.canvasToContent({x, y}).toFloat();
}

}  // namespace

void PatcherContentComponent::mouseMove(const juce::MouseEvent &e) { canvas_->mouseMove(e); }
void PatcherContentComponent::mouseEnter(const juce::MouseEvent &e) { canvas_->mouseEnter(e); }
void PatcherContentComponent::mouseExit(const juce::MouseEvent &e) { canvas_->mouseExit(e); }
void PatcherContentComponent::mouseDown(const juce::MouseEvent &e) { canvas_->mouseDown(e); }
void PatcherContentComponent::mouseDrag(const juce::MouseEvent &e) { canvas_->mouseDrag(e); }
void PatcherContentComponent::mouseUp(const juce::MouseEvent &e) { canvas_->mouseUp(e); }
void PatcherContentComponent::mouseDoubleClick(const juce::MouseEvent &e) { canvas_->mouseDoubleClick(e); }

std::unique_ptr<juce::ComponentTraverser> PatcherContentComponent::createKeyboardFocusTraverser() {
    return std::make_unique<PatcherKeyboardFocusTraverser>(canvas_);
}

bool PatcherContentComponent::keyPressed(const juce::KeyPress &key) {
    return canvas_->keyPressedFromContentComponent(key);
}

bool PatcherContentComponent::keyStateChanged(bool) {
    canvas_->keyStateChangedFromContentComponent(false);
    return false;
}

void PatcherContentComponent::resized() {
    for (juce::Component *layer : {canvas_->foregroundLayer.get(), canvas_->backgroundLayer.get(),
                                   canvas_->cordLayer.get(), canvas_->hideWhenDraggingLayer.get(),
                                   canvas_->toolsLayer.get(), canvas_->patchingToolsLayer.get()})
        if (layer) layer->setBounds(getLocalBounds());
}

juce::String PatcherContentComponent::getTooltip() { return canvas_->getTooltip(); }
int PatcherContentComponent::getDelayBeforeTipAppears() { return canvas_->getDelayBeforeTipAppears(); }
void PatcherContentComponent::updateTooltipBounds(const juce::String &tip, juce::Point<int> pointer,
                                                  juce::Rectangle<int> parentArea, juce::Rectangle<int> &bounds) {
    canvas_->updateTooltipBounds(tip, pointer, parentArea, bounds);
}

namespace {

// The colour the content is filled with (see getBackgroundColour); an
// unlocked canvas's editing background as read goes to `editing` too.
std::optional<juce::Colour> background_of(const juce::Component &content, PatcherComponent *canvas,
                                          juce::Colour *editing) {
    object *view = canvas->view, *patcher = canvas->patcher;
    auto *top = content.getTopLevelComponent();
    const bool activeOpaque = top && top->isOpaque() && is_active_canvas(&content);
    juce::Colour colour;
    if (canvas->getLocked()) {
        t_jrgba c{1, 1, 1, 1};
        jpatcher_get_bgcolor(patcher, &c);
        object *holder = nullptr;
        object_method(view, csyms().getholder, &holder);
        // A view embedded in a box takes that box's background.
        if (!holder) jpatcher_bgcolor_override(patcher, &c);
        if (holder && object_attr_getlong(holder, csyms().bordercornersize) != 0) return std::nullopt;
        colour = to_colour(c);
    } else {
        colour = editing_background(patcher);
        if (editing) *editing = colour;
    }
    return activeOpaque ? colour.withAlpha(1.0f) : colour;
}

}  // namespace

std::optional<juce::Colour> PatcherContentComponent::getBackgroundColour() const {
    return background_of(*this, canvas_, nullptr);
}

void PatcherContentComponent::paint(juce::Graphics &g) {
    object *view = canvas_->view, *patcher = canvas_->patcher;
    // The grid takes its colour from the editing background read once here.
    juce::Colour editing;
    const std::optional<juce::Colour> background = background_of(*this, canvas_, &editing);
    if (canvas_->getLocked()) {
        if (background) g.fillAll(*background);
        return;
    }
    const bool presentation = object_attr_getlong(view, csyms().presentation) != 0;
    const bool opensInPresentation = object_attr_getlong(patcher, csyms().openinpresentation) != 0;
    const bool showRect = !canvas_->renderingSnapshot && presentation == opensInPresentation;

    const ZoomController &z = *canvas_->zoomController;
    juce::Point<float> origin = mapped(z, 0, 0);
    const juce::Colour fill = *background;
    g.fillAll(fill);

    juce::Rectangle<float> window;
    if (showRect) {
        double openrect[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(patcher, csyms().openrect, 4, openrect);
        const bool rectmode = object_attr_getlong(patcher, csyms().openrectmode) != 0;
        const double dw = object_attr_getfloat(patcher, csyms().devicewidth);
        const double dh = object_attr_getfloat(patcher, csyms().deviceheight);
        juce::Point<float> far;
        if (dw == 0 && dh == 0 && openrect[2] <= 0 && openrect[3] <= 0) {
            far = {static_cast<float>(getWidth()), static_cast<float>(getHeight())};
        } else if (rectmode) {
            origin = mapped(z, openrect[0], openrect[1]);
            far = mapped(z, openrect[0] + openrect[2], openrect[1] + openrect[3]);
        } else {
            double w = dw != 0 ? dw : openrect[2], h = dh != 0 ? dh : openrect[3];
            if (w == 0) w = getWidth();
            if (h == 0) h = getHeight();
            far = mapped(z, w, h);
        }
        window = juce::Rectangle<float>(origin, far);
        // What lies outside the window rectangle is shaded slightly.
        juce::RectangleList<int> outside(getLocalBounds());
        outside.subtract(window.toNearestInt());
        g.setColour(fill.contrasting(0.05f));
        for (const juce::Rectangle<int> &r : outside) g.fillRect(r);
        window = window.expanded(1.0f);
    }

    paintGridDirect(g, editing);

    if (showRect) {
        // The window's outline, edge by edge and only where it meets the
        // area being painted: drawn whole, the toolkit made coverage for the
        // outline's full size at every repaint of a single box.
        g.setColour(fill.contrasting(0.7f));
        juce::Rectangle<float> r = window.withWidth(std::max(0.0f, window.getWidth())).withHeight(std::max(0.0f, window.getHeight()));
        const juce::Rectangle<float> clip = g.getClipBounds().expanded(1).toFloat();
        juce::RectangleList<float> edges;
        for (const juce::Rectangle<float> &edge : {r.removeFromTop(1.0f), r.removeFromBottom(1.0f), r.removeFromLeft(1.0f),
                                                   r.removeFromRight(1.0f)}) {
            const juce::Rectangle<float> part = edge.getIntersection(clip);
            if (!part.isEmpty()) edges.addWithoutMerging(part);
        }
        if (!edges.isEmpty()) g.fillRectList(edges);
    }
}

void PatcherContentComponent::paintGridDirect(juce::Graphics &g, juce::Colour background) {
    const bool gridOn = object_attr_getlong(canvas_->view, csyms().grid) != 0;
    const juce::Colour colour = background.contrasting(gridOn ? 0.1f : 0.2f);
    double gx = 0, gy = 0;
    jpatcher_get_gridsize(canvas_->patcher, &gx, &gy);
    const ZoomController &z = *canvas_->zoomController;
    const auto zoom = static_cast<float>(z.getZoomFactor());
    const float stepX = static_cast<float>(gx) * zoom, stepY = zoom * static_cast<float>(gy);
    g.setColour(colour);
    if (stepX <= 1 && stepY <= 1 && stepX > 0 && stepY > 0) {
        g.fillRect(g.getClipBounds());
        return;
    }
    // A size of 0 or less (or not a number) on an axis draws nothing along
    // it: stepping by it would never reach the end.
    const bool alongX = std::isfinite(stepX) && stepX > 0, alongY = std::isfinite(stepY) && stepY > 0;
    if (!alongX && !alongY) return;
    const juce::Point<float> origin = mapped(z, 0, 0);
    const float offsetX = alongX ? std::fmod(origin.x, stepX) : 0, offsetY = alongY ? std::fmod(origin.y, stepY) : 0;
    juce::Rectangle<int> area = getLocalBounds().getIntersection(g.getClipBounds());
    if (area.isEmpty()) area = {};
    const auto right = static_cast<float>(area.getRight()), bottom = static_cast<float>(area.getBottom());
    const float startX = alongX ? (std::floor(static_cast<float>(area.getX()) / stepX) - 1) * stepX + offsetX
                                : static_cast<float>(area.getX());
    const float startY = alongY ? (std::floor(static_cast<float>(area.getY()) / stepY) - 1) * stepY + offsetY
                                : static_cast<float>(area.getY());
    // A step of a pixel or less (a document may give a grid of 0.001) sets
    // its lines, or a row's dots, side by side: they are filled as the one
    // area they cover. Stepped through one by one they took seconds, and a
    // step below a float's spacing at the far edge never got there.
    const bool denseX = alongX && stepX <= 1, denseY = alongY && stepY <= 1;
    if (gridOn) {
        if (denseX || denseY) {
            g.fillRect(startX, startY, right - startX, bottom - startY);
            return;
        }
        if (alongX)
            for (float x = startX; x < right; x += stepX) g.fillRect(x, startY, 1.0f, bottom - startY);
        if (alongY)
            for (float y = startY; y < bottom; y += stepY) g.fillRect(startX, y, right - startX, 1.0f);
        return;
    }
    // Dots need both axes.
    if (!alongX || !alongY) return;
    if (denseX) {
        for (float y = startY; y < bottom; y += stepY) g.fillRect(startX, y, right - startX, 1.0f);
        return;
    }
    if (denseY) {
        for (float x = startX; x < right; x += stepX) g.fillRect(x, startY, 1.0f, bottom - startY);
        return;
    }
    // Dots on whole pixels (steps and origin whole, as at zoom 1) are filled
    // one by one: a row of them given as a list is made coverage first, cut
    // to the clip, and a key's repaint meets a handful of dots.
    const auto whole = [](float v) { return v == std::round(v); };
    if (whole(startX) && whole(startY) && whole(stepX) && whole(stepY)) {
        for (float y = startY; y < bottom; y += stepY)
            for (float x = startX; x < right; x += stepX) g.fillRect(juce::Rectangle<float>(x, y, 1.0f, 1.0f));
        return;
    }
    juce::RectangleList<float> row;
    row.ensureStorageAllocated(static_cast<int>(std::ceil((right - startX) / stepX)));
    for (float y = startY; y < bottom; y += stepY) {
        for (float x = startX; x < right; x += stepX) row.addWithoutMerging({x, y, 1.0f, 1.0f});
        g.fillRectList(row);
        row.clear();
    }
}

void PatcherContentComponent::paintOverChildren(juce::Graphics &g) {
    if (canvas_->marqueeActive) {
        g.setColour(juce::Colours::white);
        g.drawRect(canvas_->marqueeRect, 1);
        g.setColour(PatcherComponent::s_box_activeselectioncolor);
        g.fillRect(canvas_->marqueeRect);
    }
    if (canvas_->dragActive) {
        t_rect r{};
        object_method(canvas_->view, gensym("getvisiblecanvasrect"), &r);
        const ZoomController &z = *canvas_->zoomController;
        const juce::Point<float> a = mapped(z, r.x, r.y), b = mapped(z, r.x + r.width, r.y + r.height);
        g.setColour(juce::Colour(0xff0000cd).withAlpha(0.25f));
        g.drawRect(juce::Rectangle<float>(a, b), 6.0f);
    }
}

juce::Component *PatcherKeyboardFocusTraverser::getNextComponent(juce::Component *) {
    return canvas_->contentComponent.get();
}

juce::Component *PatcherKeyboardFocusTraverser::getPreviousComponent(juce::Component *) { return canvas_; }

}  // namespace qor::editor
