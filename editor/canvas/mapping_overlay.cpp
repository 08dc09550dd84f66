// The mapping-mode overlay over a canvas's boxes.
#include "editor/canvas/mapping_overlay.h"

#include <cmath>

#include "editor/boxes/box_component.h"
#include "editor/boxes/view_holder_box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "kernel/model/object_model.h"
#include "qor/qor_controller.h"
#include "qor/qor_eventcontext.h"
#include "qor/qor_jbox.h"
#include "qor/qor_menus.h"

namespace qor::editor {

namespace {

// Symbols are unique per name, so the code below can compare them by pointer.
symbol *os(const char *s) { return gensym(s); }

// The parameter services and the mapping engine, by the bindings of their names.
using mappable_fn = long (*)(object *patcher, object *box, long include_plain);
using paramname_fn = symbol *(*)(object *patcher, object *box);
using learning_fn = long (*)(object *patcher, symbol *name);

// The service is looked up by name at each call, and if it is not bound no box is mappable. The
// plain flag widens the question: paint asks without it first, then with it, to tell the two kinds
// of box apart.
bool mappable(object *patcher, object *box, bool plain) {
    auto f = qor::kernel::bound_function<mappable_fn>("parameter_api_objectismappable");
    return f && box && f(patcher, box, plain ? 1 : 0) != 0;
}

// A missing service, a null box and an empty name all give null, so callers need only test the
// pointer.
symbol *paramname(object *patcher, object *box) {
    auto f = qor::kernel::bound_function<paramname_fn>("parameter_api_getparamname");
    symbol *s = f && box ? f(patcher, box) : nullptr;
    return s && s->name[0] ? s : nullptr;
}

// A null name is passed on as it is; mouseDown sends one for a click on no box.
void learn(object *patcher, symbol *name) {
    if (auto f = qor::kernel::bound_function<learning_fn>("parameter_map_setlearning_forparameter")) f(patcher, name);
}

object *patcher_of(BoxComponent *c) {
    return c ? jbox_get_patcher(c->getBox()) : nullptr;
}

bool in_plug_device(object *patcher) {
    // Asks whether the patcher has the method before calling it.
    return patcher && zgetfn(patcher, os("isinqortilde")) && object_method(patcher, os("isinqortilde")) != nullptr;
}

// The deepest box under the screen point among the children of c, looking
// through the boxes that show a patcher; other overlays are passed over.
BoxComponent *deepest_box(juce::Component *c, juce::Point<int> screen) {
    // Runs from the last child to the first, because JUCE draws later children on top and the
    // topmost box should win.
    for (int i = c->getNumChildComponents(); --i >= 0;) {
        juce::Component *child = c->getChildComponent(i);
        if (!child->isVisible() || dynamic_cast<ParameterMappingOverlay *>(child)) continue;
        if (!child->getScreenBounds().contains(screen)) continue;
        if (auto *box = dynamic_cast<BoxComponent *>(child)) {
            // Where no inner box lies under the point, the box showing the patcher is itself the
            // answer.
            if (box->doesDisplayPatcherView())
                if (BoxComponent *inner = deepest_box(box, screen)) return inner;
            return box;
        }
        // A child that is not a box is only looked through. If it holds nothing at the point, the
        // search goes on with the sibling below it.
        if (BoxComponent *found = deepest_box(child, screen)) return found;
    }
    return nullptr;
}

}  // namespace

// In a patcher that answers yes to "isinqortilde" drawing is off: paint leaves early, but clicks
// are still handled.
ParameterMappingOverlay::ParameterMappingOverlay(PatcherComponent *canvas)
    : kind(os("")), drawing(!in_plug_device(canvas ? canvas->patcher : nullptr)), canvas_(canvas) {
    setInterceptsMouseClicks(true, false);
}

void ParameterMappingOverlay::enableMapping(bool on, symbol *k, const double *c) {
    // Without a colour the last one stays. A given alpha is not read; the colour is opaque and
    // paint sets its own.
    if (c)
        colour = juce::Colour::fromFloatRGBA(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                             static_cast<float>(c[2]), 1.0f);
    // Set before the visibility changes, so the next paint sees it. Switching off or passing no
    // kind empties it, and then no markers are drawn.
    kind = on && k ? k : os("");
    updateVisibility(on);
}

void ParameterMappingOverlay::updateVisibility(bool visible) {
    auto &animator = juce::Desktop::getInstance().getAnimator();
    if (visible && !isVisible()) {
        // Made transparent before it is shown, otherwise it would flash at full strength before
        // the fade.
        setAlpha(0.0f);
        setVisible(true);
        animator.fadeIn(this, PatcherComponent::s_boxfadetime);
    } else if (!visible && isVisible()) {
        animator.cancelAnimation(this, false);
        setVisible(false);
        // A fade cut short leaves a partial alpha, so it is put back.
        setAlpha(1.0f);
    } else {
        // Visibility stays the same, but the colour or the kind may have changed.
        repaint();
    }
}

BoxComponent *ParameterMappingOverlay::boxAt(juce::Point<int> screen) const {
    if (!canvas_ || !canvas_->contentComponent) return nullptr;
    return deepest_box(canvas_->contentComponent.get(), screen);
}

void ParameterMappingOverlay::mouseDown(const juce::MouseEvent &e) {
    object *view = canvas_ ? canvas_->view : nullptr;
    BoxComponent *box = boxAt(e.getScreenPosition());
    // Uses the patcher of the box that was hit, which may be one shown inside another box and not
    // this canvas's own.
    object *patcher = box ? patcher_of(box) : canvas_ ? canvas_->patcher : nullptr;
    object *b = box ? &box->getBox()->b_ob : nullptr;
    auto context_menu = [&] {
        t_jmenu *menu = jmenu_lookup(os("boxmappingcontextmenu"));
        if (!menu || !view || !b) return;
        // The view knows the box only for the time of the popup call; it is cleared again right
        // after.
        object_method(view, os("setmappingctxbox"), b);
        const juce::Point<int> at = e.getScreenPosition();
        object_method(view, os("popupmenu"), menu, reinterpret_cast<void *>(static_cast<t_ptr_int>(at.x)),
                      reinterpret_cast<void *>(static_cast<t_ptr_int>(at.y)));
        object_method(view, os("setmappingctxbox"), nullptr);
    };
    // A popup click never starts learning, and off the boxes it only repaints.
    if (e.mods.isPopupMenu()) {
        if (box) context_menu();
        repaint();
        return;
    }
    if (box) {
        const juce::ModifierKeys plain = e.mods.withoutMouseButtons();
        if (!plain.isAnyModifierKeyDown()) {
            // A box without a parameter name falls through to the context menu below.
            if (symbol *name = paramname(patcher, b)) {
                learn(patcher, name);
                repaint();
                return;
            }
        } else if (plain.isCommandDown() && mappable(patcher, b, true)) {
            // Parameter mode on, as one undoable step, then learn it.
            if (object *controller = jpatcher_get_controller(patcher)) {
                eventcontext_begin(16, 0x1000, 0, patcher);
                atom v;
                atom_setlong(&v, 1);
                object *boxes[1] = {b};
                jpatchercontroller_setattr(controller, 1, boxes, os("parameter_enable"), 1, 1, &v);
                eventcontext_end_checked();
            }
            // Asked after the attribute is set, since the name may exist only from then on. If
            // there is still none, the context menu opens.
            if (symbol *name = paramname(patcher, b)) {
                learn(patcher, name);
                repaint();
                return;
            }
        }
        // Reached also by clicks with other modifiers, such as shift alone, and by a command click
        // on a box that cannot be mapped.
        context_menu();
    } else {
        learn(canvas_ ? canvas_->patcher : nullptr, nullptr);
    }
    repaint();
}

void ParameterMappingOverlay::paint(juce::Graphics &g) {
    // Emptied before the early return, so it describes the latest paint even when nothing is
    // drawn.
    last = {};
    if (!drawing || !canvas_) return;
    const double z = canvas_->zoomController ? canvas_->zoomController->getZoomFactor() : 1.0;
    const double m = BoxComponent::getMargin();
    const int inset = static_cast<int>(m * z);
    object *view = canvas_->view;
    auto *focus = canvas_->learningFocusBox.get();
    juce::Rectangle<int> learning;
    for (const auto &owned : canvas_->boxComponents) {
        auto *c = dynamic_cast<BoxComponent *>(owned.get());
        if (!c || jbox_hiddenforview(c->getBox(), view)) continue;
        object *b = &c->getBox()->b_ob;
        juce::Rectangle<int> area = getLocalArea(c, c->getLocalBounds());
        // Each inset is held to half the side. An inset of 6 on an area 10 high takes 5 from each
        // edge and leaves height 0.
        area = area.reduced(std::min(inset, area.getWidth() / 2), std::min(inset, area.getHeight() / 2));
        // The order of the tests puts a box in at most one of the three lists: mappable as it is,
        // mappable only with plain boxes included, or showing a patcher.
        if (mappable(canvas_->patcher, b, false)) {
            if (c == focus) {
                learning = area;
                const int grow = static_cast<int>(m * z * 0.5);
                // The box being learned gets a larger clear area, leaving room for its thicker
                // outline; its plain area is kept for that outline.
                last.mappable.push_back(area.expanded(grow));
            } else {
                last.mappable.push_back(area);
            }
            if (kind && kind->name[0] && canvas_->isBoxMapped(c, kind))
                last.markers.push_back({area.getRight() - 6, area.getY() + 1, 5, 5});
        } else if (mappable(canvas_->patcher, b, true)) {
            last.dashed.push_back(area);
        } else if (c->doesDisplayPatcherView()) {
            symbol *cls = object_classname(jbox_get_object(b));
            // These two classes are not listed as holders, so they get no clear area of their own
            // in the dimming.
            if (cls != os("qor~") && cls != os("tzdv~")) last.holders.push_back(area);
        }
    }
    const juce::Colour tint = colour.withMultipliedSaturation(1.5f);
    g.setColour(tint.withAlpha(0.2f));
    for (const auto &r : last.mappable) g.fillRect(r);
    if (!last.dashed.empty()) {
        juce::Path path;
        for (const auto &r : last.dashed) path.addRectangle(r.toFloat());
        juce::Path outline;
        // The solid outline is filled first and the dashes go over it more strongly, so the gaps
        // stay faintly tinted. The dash length follows the zoom.
        juce::PathStrokeType(4.0f).createStrokedPath(outline, path);
        g.setColour(tint.withAlpha(0.45f));
        g.fillPath(outline);
        const float dash = static_cast<float>(5.0 * z);
        const float dashes[4] = {dash, dash, dash, dash};
        juce::Path dashed;
        juce::PathStrokeType(4.0f).createDashedStroke(dashed, path, dashes, 4);
        g.setColour(tint.withAlpha(0.7f));
        g.fillPath(dashed);
    }
    // Empty unless the focus box was found among the mappable ones above.
    if (!learning.isEmpty()) {
        last.learning = learning;
        g.setColour(colour.withMultipliedSaturation(0.6f));
        g.drawRect(learning.expanded(static_cast<int>(0.25 * m * z)).toFloat(), static_cast<float>(m * z * 0.5));
    }
    g.setColour(colour.darker(0.4f).withAlpha(0.8f));
    for (const auto &r : last.markers) g.fillRect(r);
    // Dimming: everything but the mappable boxes and the view holders, the
    // dashed boxes included.
    juce::RectangleList<int> clear;
    const juce::Rectangle<int> inner = getLocalBounds().reduced(3);
    for (const auto &r : last.mappable) clear.add(r.getIntersection(inner));
    for (const auto &r : last.holders) clear.add(r);
    // Subtracted after all the adds, so a dashed box inside a view holder is dimmed too. The 2
    // pixels cover the outer half of its 4 pixel stroke.
    for (const auto &r : last.dashed) clear.subtract(r.expanded(2));
    {
        // The clip changes end with this block; otherwise the frame below would be cut as well.
        juce::Graphics::ScopedSaveState saved(g);
        for (const auto &r : clear) g.excludeClipRegion(r);
        g.setColour(juce::Colour(0xfff5f5f5).withAlpha(0.5f));
        g.fillRect(getLocalBounds());
    }
    object *root = view ? static_cast<object *>(object_method(view, os("rootpatcherview"))) : nullptr;
    // Only the top view draws the frame, not a view nested in another. A view that names no root
    // counts as the top one.
    if (view && (root == view || !root)) {
        last.frame = true;
        g.setColour(colour.withMultipliedSaturation(0.5f));
        g.drawRect(getLocalBounds().toFloat(), 6.0f);
    }
}

}  // namespace qor::editor
