// The canvas's answer to each event on a box: whether the box's object gets
// it (an operating click on a locked box, a box that asked for unlocked
// interaction, an unselected box under "autolockunselected") or the editor.
// The editor's side is the least a press needs: the selection.
#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "kernel/model/object_model.h"
#include "platform/desktop.h"
#include "qor/qor.h"
#include "qor/qor_hittest.h"

namespace qor::editor {

namespace {

using qor::kernel::fn_cast;

// A press on a sizing handle of the box.
constexpr long kHitGrow = 4;

struct gate_symbols {
    symbol *unlockedinteraction = gensym("unlockedinteraction");
    symbol *operateselected = gensym("operateselected");
    symbol *mousemove = gensym("mousemove");
    symbol *startdrag = gensym("startdrag");
    symbol *keymessage_begin = gensym("keymessage_begin");
    symbol *keymessage_end = gensym("keymessage_end");
};
const gate_symbols &gsyms() {
    static const gate_symbols s;
    return s;
}

t_jbox *box_of(juce::Component *c) {
    auto *b = dynamic_cast<BoxComponent *>(c);
    return b ? b->getBox() : nullptr;
}

bool is_selected(juce::Component *c) {
    auto *item = dynamic_cast<SelectableComponent *>(c);
    return item && item->isSelected();
}

}  // namespace

bool PatcherComponent::boxActsLocked(juce::Component *box) const {
    return getLocked() || (getAutoLockUnselected(box) && !is_selected(box));
}

bool PatcherComponent::boxMouseEnter(const juce::MouseEvent &, juce::Component *box) {
    return boxActsLocked(box);
}

bool PatcherComponent::boxMouseMove(const juce::MouseEvent &e, juce::Component *box) {
    if (mouseIsDown) return getLocked();
    if (!pendingCords.empty()) return false;
    if (getLocked()) return true;
    t_jbox *b = box_of(box);
    if (!b) return false;
    long part = 0, index = 0;
    const juce::Point<double> at = componentPositionToCanvas(e.eventComponent, e.position);
    jbox_hittest(b, view, qor_modifiers_from_juce_modifier_keys(e.mods.getRawFlags(), 0), &part, &index, at.x, at.y);
    const bool toObject = getAutoLockUnselected(box) && zgetfn(&b->b_ob, gsyms().mousemove) &&
                          (part == JBOX_HIT_CONTENT || part == JBOX_HIT_EDIT);
    updateMouseNearParameters(static_cast<int>(part), part ? box : nullptr, index);
    return toObject;
}

bool PatcherComponent::boxMouseDown(const juce::MouseEvent &e, juce::Component *box, long part, long index,
                                    bool allowEditOnClick, bool objectTookPress) {
    juce::Component::SafePointer<juce::Component> alive(box);
    const bool locked = getLocked();
    if (mouseIsDown) return locked || getAutoLockUnselected(box);
    t_jbox *b = box_of(box);
    beginMouseDown(e, box);
    // The box's hit parts are the canvas's (content, inlet, outlet, edit).
    pressPart = part != HitNothing ? static_cast<int>(part) : static_cast<int>(HitBox);
    pressIndex = index;
    lockedAtMouseDown = locked;
    mouseDownPosition = lastMousePosition = e.getEventRelativeTo(contentComponent.get()).position;
    pressModifiers = e.mods;
    bool toObject = locked;
    if (!locked && b) {
        const bool ignores = jbox_get_ignoreclick(b) != 0;
        if (part == kHitGrow || !pendingCords.empty())
            toObject = false;
        else if ((e.mods.isCommandDown() || objectTookPress) && !ignores)
            toObject = true;
        else if (part == JBOX_HIT_INLET || part == JBOX_HIT_OUTLET || part == JBOX_HIT_EDIT)
            toObject = false;
        else if (currentUseBox.get() == box)
            toObject = true;
        else
            toObject = part == JBOX_HIT_CONTENT && getAutoLockUnselected(box) &&
                       !(object_attr_getlong(view, gsyms().operateselected) == 0 && is_selected(box)) &&
                       !e.mods.isShiftDown() && !e.mods.isAltDown();
    }
    if (toObject) object_attr_setlong(view, gsyms().unlockedinteraction, 1);
    if (part != kHitGrow)
        if (auto *edited = dynamic_cast<BoxComponent *>(getCurrentEditBox())) edited->endEdit();
    if (!alive) return false;
    if (toObject) return true;

    // The editor's press: the selection.
    if (part == JBOX_HIT_CONTENT || part == JBOX_HIT_EDIT) {
        auto *item = dynamic_cast<SelectableComponent *>(box);
        if (item && item->canSelect()) {
            if (e.mods.isShiftDown() && !e.mods.isAltDown()) {
                if (!item->isSelected()) selectedBoxes.addToSelection(item);
            } else if (!item->isSelected() || e.getNumberOfClicks() == 3) {
                deselectAll(SelectionLines);
                selectedBoxes.selectOnly(item);
            }
        }
    }
    (void)index;
    (void)allowEditOnClick;
    object_notify(view, gsyms().startdrag, nullptr);
    return false;
}

bool PatcherComponent::boxMouseDrag(const juce::MouseEvent &e, juce::Component *box) {
    if (!mouseIsDown || !same_source(e, mouseSourceType, mouseSourceIndex))
        return getLocked() || getAutoLockUnselected(box);
    return object_attr_getlong(view, gsyms().unlockedinteraction) != 0;
}

bool PatcherComponent::boxMouseDoubleClick(const juce::MouseEvent &e, juce::Component *box) {
    const bool locked = getLocked();
    if (e.source.isTouch() || e.source.isPen() || locked) return locked;
    auto *c = dynamic_cast<BoxComponent *>(box);
    if (getAutoLockUnselected(nullptr) && c && c->boxWantsDoubleClick()) return true;
    return e.mods.isCommandDown() || currentUseBox.get() == box;
}

bool PatcherComponent::boxMouseExit(const juce::MouseEvent &e, juce::Component *box) {
    if (mouseIsDown && same_source(e, mouseSourceType, mouseSourceIndex)) {
        boxMouseUp(e, box);
        if (mouseIsDown) return getLocked();
    }
    if (e.source.canHover()) updateMouseNearParameters(0, nullptr, 0);
    return object_attr_getlong(view, gsyms().unlockedinteraction) != 0 || getAutoLockUnselected(box) || getLocked();
}

bool PatcherComponent::mouseWheelMoveOverBox(const juce::MouseEvent &, juce::Component *) { return getLocked(); }

bool PatcherComponent::boxKeyPressed(const juce::KeyPress &, juce::Component *box) {
    return object_attr_getlong(view, gsyms().unlockedinteraction) != 0 || boxActsLocked(box);
}

bool PatcherComponent::boxFocusGained(juce::Component::FocusChangeType, juce::Component *box) {
    return object_attr_getlong(view, gsyms().unlockedinteraction) != 0 || boxActsLocked(box);
}

}  // namespace qor::editor
