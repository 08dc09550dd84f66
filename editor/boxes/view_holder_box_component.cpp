/*
 * Draws the frame of a box that holds a patcher view and decides whether the holder or the
 * contained view gets the mouse. The frame is drawn in paintOverChildren, after the child view has
 * painted, in the colour frameColour picks from the box's settings and the lock state. hitTest
 * leaves an unlocked canvas to the base class; in a locked one it looks for the scrolling drag
 * first and then asks the contained patcher what lies under the point.
 */
#include "editor/boxes/view_holder_box_component.h"

#include "editor/canvas/patcher_component.h"
#include "qor/qor.h"
#include "qor/qor_containedviews.h"

namespace qor::editor {

namespace {

t_atom_long box_setting(t_jbox *box, const char *name) { return object_attr_getlong(&box->b_ob, gensym(name)); }

}  // namespace

ViewHolderBoxComponent::ViewHolderBoxComponent(PatcherComponent *canvas, t_jbox *box) : BoxComponent(canvas, box) {
    box->b_growboth = 1;
    // Its text is never edited in place, so no text component is made. Clicks
    // are decided by hitTest: in a locked view they go on to the contained
    // view, in an unlocked one the holder takes them (select, move, resize).
}

void ViewHolderBoxComponent::paint(juce::Graphics &, const juce::AffineTransform &) {}

// The order of the tests matters: with both settings on, the frame is black whether the canvas is
// locked or not. Otherwise a locked canvas shows none and an unlocked one shows light blue.
juce::uint32 ViewHolderBoxComponent::frameColour() const {
    t_jbox *box = getBox();
    if (box_setting(box, "viewvisibility") && box_setting(box, "border")) return 0xff000000;
    if (getCanvas() && getCanvas()->getLocked()) return 0;
    return 0xffadd8e6;
}

void ViewHolderBoxComponent::paintOverChildren(juce::Graphics &g, const juce::AffineTransform &t) {
    object *view = getView();
    if (getBox() && view) {
        t_rect r{};
        if (jbox_get_presentation(getBox()))
            jbox_get_rect_for_view(getBox(), view, &r);
        else
            jbox_get_patching_rect(getBox(), &r);
        // The rectangle gives the size alone; the position is the margin, as drawing is relative
        // to this component. A 200 by 100 box is framed from (m, m) to (m + 200, m + 100).
        if (const juce::uint32 colour = frameColour()) {
            const double m = getMargin();
            // The saved state keeps this transform out of the base class's painting below, which
            // is given t itself.
            g.saveState();
            g.addTransform(t);
            g.setColour(juce::Colour(colour));
            g.drawRect(juce::Rectangle<double>(m, m, r.width, r.height).toFloat(), 1.0f);
            g.restoreState();
        }
    }
    BoxComponent::paintOverChildren(g, t);
}

bool ViewHolderBoxComponent::lockedDragScroll() const { return box_setting(getBox(), "lockeddragscroll") != 0; }

bool ViewHolderBoxComponent::hitTest(int x, int y) {
    PatcherComponent *canvas = getCanvas();
    if (!canvas || !canvas->getLocked()) return BoxComponent::hitTest(x, y);
    const juce::ModifierKeys mods = juce::ModifierKeys::getCurrentModifiers();
    // Tested before "clickthrough", so the scrolling drag reaches the holder even over an empty
    // spot.
    if (lockedDragScroll() && mods.isCommandDown() && mods.isShiftDown()) return true;
    object *box = getObject();
    object *contained = jboxview_find_containedview(box, getView());
    if (box_setting(getBox(), "clickthrough") && getNumChildComponents() > 0 && contained) {
        juce::Component *component = nullptr;
        object_method(contained, gensym("patchercomponent"), &component);
        object *shown = object_attr_getobj(contained, gensym("patcher"));
        // component stays null if the contained view does not fill it in; the cast then gives null
        // and the base class decides.
        if (auto *inner = dynamic_cast<PatcherComponent *>(component); inner && shown) {
            const juce::Point<int> local = inner->getLocalPoint(this, juce::Point<int>(x, y));
            const juce::Point<double> at = inner->componentPositionToCanvas(inner, local.toFloat());
            long part = 0, index = 0;
            t_jbox *hit = nullptr;
            // For JUCE, false means the point is not on this component, so the click goes to
            // whatever lies behind the holder.
            if (jpatcher_hittest(shown, contained, &part, &hit, &index, at.x, at.y) == 0 && part == 0) return false;
        }
    }
    return BoxComponent::hitTest(x, y);
}

}  // namespace qor::editor
