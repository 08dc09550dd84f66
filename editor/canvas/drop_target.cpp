// The canvas as the drop target of its view and as its tooltip client.
// Drags go on to the patcher (the drag recipient) in canvas units; while an
// item moves over the canvas its top-left corner snaps to the other boxes'
// edges (with guides) or to the grid, as the view's "gridsnap" and
// "snaptoobjects" and the modifiers say, and the drop lands where it snapped.
// In a locked view the tooltip is the hint of the box under the mouse.
//
// The toolkit tells a target neither the pointer's offset inside the drag
// image nor lets it move the image: the image is found among the windows
// (the toolkit puts it on the desktop, or in its container), the offset read
// from its place, and the image moved by what the snapping changed, right
// after the toolkit placed it for the move.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <vector>

#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_drag.h"
#include "qor/qor_hittest.h"

namespace qor::editor {

namespace {

symbol *drop_sym(const char *s) { return gensym(s); }

constexpr double kDropSnapDistance = 3.0;

// The toolkit's drag image of the drag now in progress, or null.
juce::Component *drop_drag_image(const juce::DragAndDropTarget::SourceDetails &details) {
    const auto is_image = [](juce::Component *c) {
        return c && juce::String(typeid(*c).name()).contains("DragImageComponent");
    };
    juce::Desktop &desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (juce::Component *c = desktop.getComponent(i); is_image(c)) return c;
    auto *container = dynamic_cast<juce::Component *>(
        juce::DragAndDropContainer::findParentDragContainerFor(details.sourceComponent.get()));
    if (container)
        for (juce::Component *c : container->getChildren())
            if (is_image(c)) return c;
    return nullptr;
}

bool drop_view_flag(object *view, const char *name) { return view && object_attr_getlong(view, drop_sym(name)) != 0; }

}  // namespace

// --- Snapping ----------------------------------------------------------------------------------------

void PatcherComponent::getEffectiveSnapSettings(bool &grid, bool &objects) {
    const juce::ModifierKeys mods = juce::ModifierKeys::currentModifiers;
    if (!mods.isAltDown()) ignoreAltUntilReleased = false;
    const bool alt = mods.isAltDown() && !ignoreAltUntilReleased;
    grid = drop_view_flag(view, "gridsnap");
    objects = drop_view_flag(view, "snaptoobjects");
    if (selectedBoxes.getNumSelected() == 1 && isMovingBoxes && mods.isShiftDown()) {
        grid = objects = false;
    } else if (!grid && !objects) {
        grid = alt;
        objects = mods.isCommandDown();
    } else if (mods.isCommandDown() || alt) {
        // Either one takes the snapping that is on away for the moment.
        grid = objects = false;
    }
}

void PatcherComponent::deleteAlignmentGuides() {
    horizontalGuide.reset();
    verticalGuide.reset();
}

juce::Point<int> PatcherComponent::dragImageOffset(const SourceDetails &details) {
    juce::Component *image = drop_drag_image(details);
    if (!image) return {};
    const juce::Point<int> pointer = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    return pointer - image->getScreenPosition();
}

void PatcherComponent::itemSnapDragPosition(const SourceDetails &details, juce::Point<int> &position) {
    if (details.description.isString())
        if (t_jdrag *drag = getDrag(details.description.toString());
            drag && jdrag_matchdragrole(drag, drop_sym("color"), 0))
            return;
    deleteAlignmentGuides();
    if (getLocked() || !contentComponent) return;

    juce::Point<double> p = componentPositionToCanvas(this, position.toFloat());
    bool grid = false, objects = false;
    getEffectiveSnapSettings(grid, objects);
    if (objects) {
        t_jbox *alongX =
            jpatcher_snappointtoobject(patcher, view, &p.x, &p.y, 0, nullptr, kDropSnapDistance, 0, nullptr, 1);
        t_jbox *alongY =
            jpatcher_snappointtoobject(patcher, view, &p.x, &p.y, 0, nullptr, kDropSnapDistance, 0, nullptr, 2);
        const auto place = [this](std::unique_ptr<ZoomableComponent> guide) {
            if (!guide || !toolsLayer) return guide;
            toolsLayer->addAndMakeVisible(guide.get());
            guide->updateComponentBounds();
            return guide;
        };
        if (alongX) {
            t_rect r{};
            jbox_get_rect_for_view(alongX, view, &r);
            verticalGuide = place(newAlignmentGuide(p.x, std::min(r.y, p.y), p.x, std::max(r.y, p.y)));
        }
        if (alongY) {
            t_rect r{};
            jbox_get_rect_for_view(alongY, view, &r);
            horizontalGuide = place(newAlignmentGuide(std::min(r.x, p.x), p.y, std::max(r.x, p.x), p.y));
        }
        if (!alongX && !alongY && grid) jpatcher_snappointtogrid(patcher, &p.x, &p.y);
    } else if (grid) {
        jpatcher_snappointtogrid(patcher, &p.x, &p.y);
    }
    const juce::Point<double> content = zoomController->canvasToContent(p);
    const juce::Point<float> local = getLocalPoint(contentComponent.get(), content.toFloat());
    position = {to_pixel(local.x), to_pixel(local.y)};
}

// --- The drag over the canvas ------------------------------------------------------------------------

void PatcherComponent::itemDragEnter(const SourceDetails &details) { DragRecipient::itemDragEnter(details); }

void PatcherComponent::itemDragMove(const SourceDetails &details) {
    juce::Component::SafePointer<PatcherComponent> alive(this);
    DragRecipient::itemDragMove(details);
    if (!alive) return;
    // The toolkit has placed the image for this move: it follows the snap.
    const juce::Point<int> offset = dragImageOffset(details);
    const juce::Point<int> at = details.localPosition - offset;
    juce::Point<int> snapped = at;
    itemSnapDragPosition(details, snapped);
    if (snapped != at)
        if (juce::Component *image = drop_drag_image(details))
            image->setTopLeftPosition(image->getPosition() + (snapped - at));
}

void PatcherComponent::itemDragExit(const SourceDetails &details) {
    juce::Component::SafePointer<PatcherComponent> alive(this);
    DragRecipient::itemDragExit(details);
    if (alive) deleteAlignmentGuides();
}

void PatcherComponent::itemDropped(const SourceDetails &details) {
    juce::Point<int> at = details.localPosition - dragImageOffset(details);
    itemSnapDragPosition(details, at);
    t_jdrag *drag = details.description.isString() ? getDrag(details.description.toString()) : nullptr;
    if (drag) {
        const juce::Point<int> screen = localPointToGlobal(at);
        jdrag_setglobalcoords(drag, screen.x, screen.y);
    }
    const juce::Point<double> c = componentPositionToCanvas(this, at.toFloat());
    const SourceDetails placed(details.description, details.sourceComponent.get(),
                               {to_pixel(std::trunc(c.x)), to_pixel(std::trunc(c.y))});
    juce::Component::SafePointer<PatcherComponent> alive(this);
    object *ctl = controller;
    if (ctl) jpatchercontroller_setpatcherview(ctl, view);
    // The recipient would take the canvas position for pixels of this
    // component and send the item there again: it has its screen place.
    setRecipientComponent(nullptr);
    DragRecipient::itemDropped(placed);
    if (!alive) return;
    setRecipientComponent(this);
    if (ctl) jpatchercontroller_setpatcherview(ctl, nullptr);
    deleteAlignmentGuides();
}

namespace {

// Asks the view one of its file-drag messages with the files' full names at
// a canvas point; 0 when the view has no such message.
long ask_view_about_files(object *view, const char *selector, const juce::StringArray &files, juce::Point<double> at) {
    method m = view ? object_method_direct_getmethod(view, drop_sym(selector)) : nullptr;
    if (!m) return 0;
    std::vector<atom> names(static_cast<size_t>(files.size()));
    for (int i = 0; i < files.size(); ++i) atom_setsym(&names[static_cast<size_t>(i)], gensym(files[i].toRawUTF8()));
    using file_drag_fn = long (*)(object *, t_pt, long, atom *);
    return qor::kernel::fn_cast<file_drag_fn>(m)(view, t_pt{at.x, at.y}, files.size(), names.data());
}

}  // namespace

bool PatcherComponent::isInterestedInFileDrag(const juce::StringArray &files) {
    const juce::Point<float> mouse =
        getLocalPoint(nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
    ownerTakesFileDrag =
        ask_view_about_files(view, "isinterestedinfiledrag", files, componentPositionToCanvas(this, mouse)) != 0;
    return ownerTakesFileDrag || DragRecipient::isInterestedInFileDrag(files);
}

void PatcherComponent::fileDragEnter(const juce::StringArray &files, int x, int y) {
    if (!ownerTakesFileDrag) return DragRecipient::fileDragEnter(files, x, y);
    const juce::Point<int> at(x, y);
    ask_view_about_files(view, "dragenter", files, componentPositionToCanvas(this, at.toFloat()));
}

void PatcherComponent::fileDragMove(const juce::StringArray &files, int x, int y) {
    if (!ownerTakesFileDrag) return DragRecipient::fileDragMove(files, x, y);
    const juce::Point<int> at(x, y);
    ask_view_about_files(view, "dragmove", files, componentPositionToCanvas(this, at.toFloat()));
}

void PatcherComponent::fileDragExit(const juce::StringArray &files) {
    if (!ownerTakesFileDrag) return DragRecipient::fileDragExit(files);
    ownerTakesFileDrag = false;
    ask_view_about_files(view, "dragexit", files, {});
}

void PatcherComponent::filesDropped(const juce::StringArray &files, int x, int y) {
    const juce::Point<double> c = componentPositionToCanvas(this, juce::Point<int>(x, y).toFloat());
    if (ownerTakesFileDrag) {
        ownerTakesFileDrag = false;
        ask_view_about_files(view, "dropfiles", files, c);
        return;
    }
    DragRecipient::filesDropped(files, to_pixel(c.x), to_pixel(c.y));
}

// --- Tooltips ----------------------------------------------------------------------------------------

BoxComponent *PatcherComponent::getTooltipClientForHintObjectUnderMouse() {
    if (!getLocked()) return nullptr;
    const juce::Point<float> mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    const bool presentation = getPresentation();
    for (juce::Component *layer : {foregroundLayer.get(), backgroundLayer.get()}) {
        if (!layer) continue;
        for (int i = layer->getNumChildComponents(); --i >= 0;) {
            auto *box = dynamic_cast<BoxComponent *>(layer->getChildComponent(i));
            if (!box) continue;
            const juce::Point<float> p = box->getLocalPoint(nullptr, mouse);
            if (p.x < 0 || p.y < 0 || p.x >= static_cast<float>(box->getWidth()) ||
                p.y >= static_cast<float>(box->getHeight()))
                continue;
            if (presentation && !jbox_get_presentation(box->getBox())) continue;
            symbol *hint = jbox_get_hint(box->getBox());
            if (!hint || hint == drop_sym("") || !hint->name[0]) continue;
            return box;
        }
    }
    return nullptr;
}

juce::String PatcherComponent::getTooltip() {
    BoxComponent *client = getTooltipClientForHintObjectUnderMouse();
    return client ? client->getTooltip() : juce::String();
}

int PatcherComponent::getDelayBeforeTipAppears() {
    BoxComponent *client = getTooltipClientForHintObjectUnderMouse();
    return client ? client->getDelayBeforeTipAppears() : 0;
}

void PatcherComponent::updateTooltipBounds(const juce::String &tip, juce::Point<int> pointer,
                                           juce::Rectangle<int> parentArea, juce::Rectangle<int> &bounds) {
    if (BoxComponent *client = getTooltipClientForHintObjectUnderMouse())
        client->updateTooltipBounds(tip, pointer, parentArea, bounds);
}

}  // namespace qor::editor
