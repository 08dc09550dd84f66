// The canvas's part of a click: which press it follows (one pointer at a
// time), the view's "startdrag" and "enddrag" around a press in an unlocked
// view, and the part under the mouse. Presses on boxes and cords and the
// gestures they start come with the editing of the canvas.
#include "editor/canvas/patcher_component.h"

#include "editor/canvas/patcher_content_component.h"
#include "kernel/messaging/symbol_by_text.h"
#include "qor/qor.h"

namespace qor::editor {

void PatcherComponent::beginMouseDown(const juce::MouseEvent &e, juce::Component *pressed) {
    mouseIsDown = true;
    pressedComponent = pressed;
    mouseSourceType = e.source.getType();
    mouseSourceIndex = e.source.getIndex();
}

void PatcherComponent::mouseDown(const juce::MouseEvent &event) {
    const juce::MouseEvent e = event.getEventRelativeTo(contentComponent.get());
    if (mouseIsDown) return;
    cordFinishedThisClick = false;
    beginMouseDown(e, this);
    grabKeyboardFocus();
    mouseDownPosition = lastMousePosition = e.position;
    mouseHistory.clear();
    addMousePositionToHistory(e);
    marqueeRect = juce::Rectangle<int>(e.getPosition().x, e.getPosition().y, 0, 0);
    if (getLocked()) {
        lockedAtMouseDown = true;
        if (e.mods.isCommandDown() && e.mods.isShiftDown()) {
            dragScrolling = true;
            dragScrollTotal = {};
        }
        return;
    }
    lockedAtMouseDown = false;
    object_notify(view, S("startdrag"), nullptr);
    if (connectingMouseDown(e)) return;
}

void PatcherComponent::mouseUp(const juce::MouseEvent &event) {
    const juce::MouseEvent e = event.getEventRelativeTo(contentComponent.get());
    if (!mouseIsDown || e.source.getType() != mouseSourceType || e.source.getIndex() != mouseSourceIndex) return;
    auto release = [this] {
        pressedComponent = nullptr;
        mouseIsDown = false;
        mouseSourceIndex = -1;
        if (boundsUpdatePending) {
            boundsUpdatePending = false;
            doUpdateBounds(false, true);
        }
    };
    if (lockedAtMouseDown) {
        release();
        dragScrolling = false;
        return;
    }
    marqueeActive = false;
    if (connectingMouseUp(e)) {
        release();
        object_notify(view, S("enddrag"), nullptr);
        return;
    }
    dragScrolling = false;
    if (!marqueeRect.isEmpty()) contentComponent->repaint(marqueeRect);
    object_notify(view, S("enddrag"), nullptr);
    release();
}

void PatcherComponent::mouseExit(const juce::MouseEvent &e) {
    if (mouseIsDown || !e.source.canHover()) return;
    updateMouseNearParameters(0, nullptr, 0);
}

}  // namespace qor::editor
