// The canvas's two selections read and replaced as atom lists, the marquee's
// choice of boxes and cords, the rule by which unselected boxes act locked,
// and snapshots of the content or of the selection alone.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "editor/boxes/box_component.h"
#include "editor/canvas/box_span.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/cords/cord_component.h"
#include "graphics/jgraphics_internal.h"
#include "graphics/pdf_context.h"
#include "qor/qor.h"

namespace qor::editor {

namespace {

t_jbox *selection_box(object *b) { return reinterpret_cast<t_jbox *>(b); }

bool selection_mapping_on(object *view) { return view && object_attr_getlong(view, gensym("ismappingenabled")) != 0; }

// Gives null for a null component as well as for one of another type, so component lookups can be
// passed straight in.
SelectableComponent *selection_item(juce::Component *c) { return dynamic_cast<SelectableComponent *>(c); }

// A property that was never set reads as false, so a flag can be taken back by removing it.
bool selection_flag(juce::Component *c, const char *name) { return static_cast<bool>(c->getProperties()[name]); }

}  // namespace

// --- Reading and replacing ---------------------------------------------------------------------------

long PatcherComponent::getSelectedBoxes(long *count, atom **atoms, long leading, long trailing) const {
    // While mapping is on the selection is not given out: the outputs are set to nothing, so that
    // a caller that loops over or frees them does no harm, and -1 is returned. The set itself is
    // not changed.
    if (selection_mapping_on(view)) {
        if (count) *count = 0;
        if (atoms) *atoms = nullptr;
        return -1;
    }
    return selectedBoxes.getSelectedObjects(count, atoms, leading, trailing);
}

long PatcherComponent::getSelectedLines(long *count, atom **atoms) const {
    if (selection_mapping_on(view)) {
        if (count) *count = 0;
        if (atoms) *atoms = nullptr;
        return -1;
    }
    return selectedCords.getSelectedObjects(count, atoms);
}

namespace {

// The components of the boxes the atoms name that the view can select.
juce::Array<SelectableComponent *> selection_box_items(const PatcherComponent &canvas, long count, atom *atoms) {
    // Keeps the order of the atoms and drops repeats. Null atoms or a count of 0 give an empty
    // list, which setSelectedBoxes takes as "select nothing".
    juce::Array<SelectableComponent *> items;
    const bool presentation = canvas.getPresentation();
    for (long i = 0; atoms && i < count; ++i) {
        object *b = jpatcher_boxfromatom(canvas.patcher, atoms + i);
        if (!b) continue;
        SelectableComponent *c = selection_item(canvas.boxComponentFromBox(b));
        // In presentation a box that is not part of it is passed over, as it could not be shown as
        // selected.
        if (c && (!presentation || jbox_get_presentation(selection_box(b)))) items.addIfNotAlreadyThere(c);
    }
    return items;
}

// Has no test for presentation of its own: both callers return before this when the view is in
// presentation.
juce::Array<SelectableComponent *> selection_cord_items(const PatcherComponent &canvas, long count, atom *atoms) {
    juce::Array<SelectableComponent *> items;
    for (long i = 0; atoms && i < count; ++i)
        if (object *l = jpatcher_boxfromatom(canvas.patcher, atoms + i))
            if (SelectableComponent *c = selection_item(canvas.cordComponentFromCord(l))) items.addIfNotAlreadyThere(c);
    return items;
}

}  // namespace

// Replaces the whole selection, so boxes not named by the atoms are deselected, and an empty list
// clears it.
void PatcherComponent::setSelectedBoxes(long count, atom *atoms) {
    selectedBoxes.setSelectedComponents(selection_box_items(*this, count, atoms));
}

void PatcherComponent::setSelectedLines(long count, atom *atoms) {
    // In presentation the cord selection is left as it stands, not emptied. createPatcherSnapshot
    // depends on this.
    if (getPresentation()) return;
    selectedCords.setSelectedComponents(selection_cord_items(*this, count, atoms));
}

// Each box is added on its own and not as a batch, so the selection's observers may be told once
// per box, unlike in setSelectedBoxes.
void PatcherComponent::addBoxesToSelection(long count, atom *boxes) {
    for (SelectableComponent *c : selection_box_items(*this, count, boxes)) selectedBoxes.addToSelection(c);
}

void PatcherComponent::addLinesToSelection(long count, atom *cords) {
    if (getPresentation()) return;
    for (SelectableComponent *c : selection_cord_items(*this, count, cords)) selectedCords.addToSelection(c);
}

// --- The marquee's choice ----------------------------------------------------------------------------

bool PatcherComponent::boxIntersectsMarquee(juce::Rectangle<float> bounds, double margin, double zoom,
                                            juce::Rectangle<int> marquee) {
    // The margin is in canvas units and the bounds in zoomed pixels, so it is scaled first. Bounds
    // from 10 to 60 with margin 4 at zoom 2 lose 8 on each side, leaving 18 to 52.
    const double m = margin * zoom;
    // A box narrower than its two margins gets width 0 instead of a negative one. It can still be
    // hit if its place is fractional: at 18.3 the rounding outward gives 18 to 19, while at
    // exactly 18 nothing is left.
    const double w = std::max(0.0, bounds.getWidth() - 2 * m), h = std::max(0.0, bounds.getHeight() - 2 * m);
    const double x = bounds.getX() + m, y = bounds.getY() + m;
    const double left = std::floor(x), top = std::floor(y), right = std::ceil(x + w), bottom = std::ceil(y + h);
    if (right - left <= 0 || bottom - top <= 0 || marquee.getWidth() <= 0 || marquee.getHeight() <= 0) return false;
    // The far edges are exclusive, so touching is not enough: a marquee that starts at 52 misses a
    // box that spans 18 to 52.
    return left < marquee.getRight() && marquee.getX() < right && top < marquee.getBottom() && marquee.getY() < bottom;
}

// Works out the full choice anew from the rectangle at each call, so an item the marquee has left
// again drops out. A locked view keeps its selection.
void PatcherComponent::selectWithin(bool selectBoxes, bool selectCords, juce::Rectangle<int> rect, bool toggle) {
    if (getLocked()) return;
    // With toggle an item is chosen when it is under the rectangle or was
    // selected at the start of the drag, not both.
    auto chosen = [toggle](juce::Component *c, bool under) {
        // The mark from the start of the drag is used, not the present selection, which this
        // method itself replaces at each step. Otherwise an item under the rectangle would flip
        // with each mouse move.
        return toggle && selection_flag(c, PROP_SELECTED_AT_DRAG_START) ? !under : under;
    };
    if (selectBoxes) {
        const bool presentation = getPresentation();
        // Boxes outside the foreground layer can be chosen only while the background is shown and
        // not locked.
        const bool background = backgroundLayer->isVisible() && !jpatcher_get_bglocked(patcher);
        const double zoom = zoomController->getZoomFactor();
        juce::Array<SelectableComponent *> list;
        for (const auto &owned : boxComponents) {
            auto *c = dynamic_cast<BoxComponent *>(owned.get());
            if (!c) continue;
            t_jbox *b = c->getBox();
            const juce::Component *layer = c->getParentComponent();
            if (layer == foregroundLayer.get() ? !foregroundLayer->isVisible() : !background) continue;
            if (jbox_hiddenforview(b, view) || (presentation && !jbox_get_presentation(b))) continue;
            const bool under = boxIntersectsMarquee(c->getBoundsFractional(), BoxComponent::getMargin(), zoom, rect);
            if (!chosen(c, under)) continue;
            // When handleBoxGroup returns true the box is not added here. The test for repeats is
            // needed because the same list is handed to it for other boxes.
            if (!handleBoxGroup(c, &list)) list.addIfNotAlreadyThere(c);
        }
        selectedBoxes.setSelectedComponents(list);
    }
    // When cords are not asked for, or cannot be shown, the cord selection stays unchanged; it is
    // not cleared.
    if (selectCords && !getPresentation() && cordLayer->isVisible()) {
        juce::Array<SelectableComponent *> list;
        for (const auto &owned : cordComponents) {
            auto *c = dynamic_cast<PatchlineComponent *>(owned.get());
            if (c && chosen(c, c->intersects(rect))) list.add(c);
        }
        selectedCords.setSelectedComponents(list);
    }
}

// For a component that is not a box, or for null, the answer is the view's setting alone. For a
// box the setting can only be switched off, by one of the two exceptions below.
bool PatcherComponent::getAutoLockUnselected(juce::Component *box) const {
    const bool on = object_attr_getlong(view, gensym("autolockunselected")) != 0;
    auto *c = dynamic_cast<BoxComponent *>(box);
    if (!c || !on) return on;
    t_jbox *b = c->getBox();
    if (jbox_get_ignoreclick(b)) return false;
    // The object is first asked whether it has the method, and only then for its answer; a result
    // other than 0 exempts the box.
    if (zgetfn(&b->b_ob, gensym("noautolockunselected")) && object_method(&b->b_ob, gensym("noautolockunselected")))
        return false;
    return true;
}

// --- The marquee drag ----------------------------------------------------------------------------------

void PatcherComponent::repaintDragRect(juce::Rectangle<int> r) {
    // An empty rectangle is one that was never set: those built by marqueeStep are at least 1 by
    // 1.
    if (r.getWidth() == 0 && r.getHeight() == 0) return;
    if (contentComponent) contentComponent->repaint(r.expanded(1));
}

void PatcherComponent::marqueeStep(const juce::MouseEvent &event) {
    // The rectangle, like the bounds it is compared with, is in the content component's
    // coordinates, so the event is converted before its position is used.
    const juce::MouseEvent e = event.getEventRelativeTo(contentComponent.get());
    const juce::Point<float> from = mouseDownPosition, to = e.position.toInt().toFloat();
    // The added 1 takes in the pixels at both ends: from 10 to 14 is 5 wide. A drag that has not
    // moved gives 1 by 1, which boxIntersectsMarquee does not reject as empty.
    const juce::Rectangle<int> rect(static_cast<int>(std::min(from.x, to.x)), static_cast<int>(std::min(from.y, to.y)),
                                    static_cast<int>(std::abs(to.x - from.x) + 1),
                                    static_cast<int>(std::abs(to.y - from.y) + 1));
    // Done at the first step only. Old marks are removed from all items before the present
    // selection is marked, or a toggle would be judged by an earlier drag.
    if (!marqueeActive) {
        marqueeActive = true;
        for (auto *all : {&boxComponents, &cordComponents})
            for (const auto &c : *all) c->getProperties().remove(PROP_SELECTED_AT_DRAG_START);
        for (auto *set : {&selectedBoxes, &selectedCords})
            for (SelectableComponent *item : set->getItemArray())
                item->getProperties().set(PROP_SELECTED_AT_DRAG_START, true);
    } else {
        // The old rectangle is repainted before marqueeRect is overwritten, or its outline would
        // stay on the canvas where the new one does not cover it.
        repaintDragRect(marqueeRect);
    }
    marqueeRect = rect;
    repaintDragRect(marqueeRect);
    // Alt adds the cords to the choice and Shift makes it toggle; without Alt the cord selection
    // is not touched.
    selectWithin(true, e.mods.isAltDown(), marqueeRect, e.mods.isShiftDown());
}

// --- Snapshots -----------------------------------------------------------------------------------------

juce::Image PatcherComponent::createPatcherSnapshot(juce::Rectangle<double> area, bool selectedOnly, bool withoutFade,
                                                    const char *pdfName, short path) {
    // The fade time is shared by all canvases' boxes, so the value is kept here and put back once
    // the picture is drawn.
    const int fadetime = s_boxfadetime;
    std::unordered_set<juce::Component *> selected, boxesHiddenBefore, cordsHiddenBefore, cordsLeftAlone;
    // Hides what is not selected. What was hidden already is noted, so that the end of the method
    // does not bring it into view. This must run before the selection is cleared, as it reads the
    // "selected" property.
    if (selectedOnly) {
        for (const auto &c : boxComponents) {
            if (selection_flag(c.get(), PROP_SELECTED))
                selected.insert(c.get());
            else if (c->isVisible())
                c->setVisible(false);
            else
                boxesHiddenBefore.insert(c.get());
        }
        for (const auto &c : cordComponents) {
            auto *item = selection_item(c.get());
            auto *l = item ? reinterpret_cast<t_jpatchline *>(item->getObject()) : nullptr;
            t_jbox *b1 = l ? jpatchline_get_box1(l) : nullptr, *b2 = l ? jpatchline_get_box2(l) : nullptr;
            juce::Component *from = b1 ? boxComponentFromBox(&b1->b_ob) : nullptr;
            juce::Component *to = b2 ? boxComponentFromBox(&b2->b_ob) : nullptr;
            // A cord is left in the picture when the boxes at both its ends are selected, whether
            // or not the cord itself is.
            if (from && to && selected.count(from) && selected.count(to))
                cordsLeftAlone.insert(c.get());
            else if (c->isVisible())
                c->setVisible(false);
            else
                cordsHiddenBefore.insert(c.get());
        }
    }

    // No selection highlight in the picture.
    long nboxes = 0, ncords = 0;
    atom *boxes = nullptr, *cords = nullptr;
    if (!selection_mapping_on(view)) {
        getSelectedBoxes(&nboxes, &boxes);
        getSelectedLines(&ncords, &cords);
    }
    selectedBoxes.clear();
    // Cords are cleared only outside presentation because setSelectedLines does nothing in
    // presentation and could not put them back.
    if (!getPresentation()) selectedCords.clear();

    // The area given by the caller comes first, then the span of the selected boxes; when both are
    // empty the whole content is drawn.
    juce::Rectangle<double> canvasArea;
    if (area.getWidth() > 0 && area.getHeight() > 0) {
        canvasArea = area;
    } else if (selectedOnly && nboxes > 0) {
        std::vector<object *> objects;
        for (long i = 0; i < nboxes; ++i) objects.push_back(atom_getobj(boxes + i));
        const t_rect span = box_span(patcher, view, static_cast<long>(objects.size()), objects.data(),
                                     kMaxCanvasExtent);
        // Leaves 10 units around the boxes: a span at 100, 50 of 200 by 30 becomes 90, 40 of 220
        // by 50.
        canvasArea = {span.x - 10, span.y - 10, span.width + 20, span.height + 20};
    }
    juce::Rectangle<int> pixels = contentComponent->getLocalBounds();
    if (canvasArea.getWidth() != 0 && canvasArea.getHeight() != 0) {
        // The near corner is rounded down and the far one up, so that pixels covered in part are
        // included: 10.4 to 20.2 becomes 10 to 21.
        const juce::Point<double> tl = zoomController->canvasToContent(canvasArea.getTopLeft());
        const juce::Point<double> br = zoomController->canvasToContent(canvasArea.getBottomRight());
        // Corners far off the canvas (or no numbers) are whole pixels whose
        // differences an int still holds.
        pixels = juce::Rectangle<int>::leftTopRightBottom(to_edge_pixel(std::floor(tl.x)),
                                                          to_edge_pixel(std::floor(tl.y)),
                                                          to_edge_pixel(std::ceil(br.x)), to_edge_pixel(std::ceil(br.y)));
    }

    if (withoutFade) s_boxfadetime = 0;
    renderingSnapshot = true;
    juce::Image image;
    // With a file name the result is the file, and the returned image stays null whether it
    // succeeds or not; failures are reported through object_error.
    if (pdfName && *pdfName) {
        // One page of the area's size in points, drawn as vectors; nothing
        // is drawn when the file cannot be made.
        char folder[QOR_PATH_CHARS] = "";
        const bool located = path_toabsolutesystempath(path, "", folder) == 0;
        // A slash is put in only when the folder is not empty and does not end in one already.
        const std::string absolute = std::string(folder) + (*folder && folder[std::strlen(folder) - 1] != '/' ? "/" : "") + pdfName;
        if (pixels.isEmpty() || !located) {
            object_error(view, "%s: error saving file", pdfName);
        } else {
            qor::graphics::PDFCoreGraphicsContext pdf(absolute, pixels.getWidth(), pixels.getHeight());
            if (!pdf.isValid()) {
                object_error(view, "%s: error saving file", pdfName);
            } else {
                // Boxes drawn from their cached images would reach the page
                // as pictures: they draw themselves for it instead.
                std::vector<BoxComponent *> cached;
                for (const auto &c : boxComponents)
                    if (auto *b = dynamic_cast<BoxComponent *>(c.get()); b && b->getCachedComponentImage()) {
                        // Only boxes that had a cached image are noted, so the loop after the
                        // drawing does not turn buffering on for others.
                        cached.push_back(b);
                        b->setBufferedToImage(false);
                    }
                {
                    // The inner block ends the Graphics object's life before the file is finished
                    // below.
                    juce::Graphics g(pdf);
                    // Moves the area's top left corner to the page's origin; without this an area
                    // away from 0, 0 would be drawn off the page.
                    g.setOrigin(-pixels.getPosition());
                    contentComponent->paintEntireComponent(g, true);
                }
                for (BoxComponent *b : cached) b->setBufferedToImage(true);
                // A file that could not be written whole (a full disk) is
                // said to have failed.
                if (!pdf.finish()) object_error(view, "%s: error saving file", pdfName);
            }
        }
    } else {
        // A picture larger than an image may be (a patcher spread over much
        // of the canvas, or zoomed for a high resolution) is not made.
        const juce::Rectangle<int> grabbed = pixels.getIntersection(contentComponent->getLocalBounds());
        // The area is first cut to the content's bounds, so the image can be smaller than what was
        // asked for. If nothing remains or the size is refused, a null image is returned.
        if (!grabbed.isEmpty() && qor::graphics::picture_size_allowed(view, grabbed.getWidth(), grabbed.getHeight()))
            image = contentComponent->createComponentSnapshot(grabbed, true, 1.0f);
    }
    renderingSnapshot = false;
    if (withoutFade) s_boxfadetime = fadetime;

    // The selection comes back only after the drawing, so its highlight is not in the picture. The
    // atoms are freed after this, since both calls read them.
    setSelectedBoxes(nboxes, boxes);
    setSelectedLines(ncords, cords);
    if (boxes) sysmem_freeptr(boxes);
    if (cords) sysmem_freeptr(cords);

    if (selectedOnly) {
        // Shows again what this method hid. Cords left alone are skipped because their visibility
        // was never changed and one of them may be hidden for its own reasons.
        for (const auto &c : boxComponents)
            if (!boxesHiddenBefore.count(c.get())) c->setVisible(true);
        for (const auto &c : cordComponents)
            if (!cordsLeftAlone.count(c.get()) && !cordsHiddenBefore.count(c.get())) c->setVisible(true);
    }
    return image;
}

}  // namespace qor::editor
