// What the canvas shows after a change of the view's lock or layout: the
// boxes of the mode, the cords faded in or out over the fade time.
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "qor/qor.h"

namespace qor::editor {

namespace {

// Shows or hides a canvas item, fading over the time when it is on screen
// (an item never painted has nothing to fade).
void show_with_fade(juce::Component *c, bool show, int fadeTime) {
    auto &animator = juce::Desktop::getInstance().getAnimator();
    if (show) {
        if (c->isVisible() && !animator.isAnimating(c)) return;
        juce::Component *parent = c->getParentComponent();
        if (fadeTime > 0 && !c->isVisible() && parent && parent->isShowing()) {
            animator.fadeIn(c, fadeTime);
        } else {
            animator.cancelAnimation(c, false);
            c->setAlpha(1.0f);
            c->setVisible(true);
        }
        return;
    }
    if (!c->isVisible()) return;
    auto *z = dynamic_cast<ZoomableComponent *>(c);
    if (fadeTime > 0 && c->isShowing() && z && z->hasBeenPainted())
        animator.fadeOut(c, fadeTime);
    else
        c->setVisible(false);
}

}  // namespace

int PatcherComponent::contentFadeTime(bool animate, bool fade) const {
    if (!isShowing()) return 0;
    if (animate) {
        const long t = static_cast<long>(object_attr_getlong(patcher, gensym("boxanimatetime")));
        return static_cast<int>(juce::ModifierKeys::getCurrentModifiers().isShiftDown() ? t * 7 : t);
    }
    return fade ? s_boxfadetime : 0;
}

void PatcherComponent::updateBoxVisibility(int fadeTime) {
    const bool locked = getLocked();
    // Nothing is moved or sized by the mouse in a locked or presentation
    // view: a gesture running ends here.
    if (locked || getPresentation()) {
        freeInspectorButtonIfSafe();
        endSizeBoxes();
        if (isMovingBoxes) endMoveBoxes(false);
        if (contentComponent) contentComponent->setMouseCursor(juce::MouseCursor::NormalCursor);
    }
    for (const auto &owned : boxComponents) {
        auto *c = dynamic_cast<BoxComponent *>(owned.get());
        if (!c) continue;
        c->updateComponentBounds();
        show_with_fade(c, !jbox_hiddenforview(c->getBox(), view), fadeTime);
        c->repaint();
        c->notify_locked(locked);
        boxnotify_ignoreclick(&c->getBox()->b_ob);
    }
}

void PatcherComponent::updateCordVisibility(int fadeTime) {
    const bool presentation = getPresentation(), locked = getLocked();
    for (const auto &owned : cordComponents) {
        auto *c = dynamic_cast<ZoomableComponent *>(owned.get());
        if (!c) continue;
        auto *item = dynamic_cast<SelectableComponent *>(c);
        auto *cord = item ? reinterpret_cast<t_jpatchline *>(item->getObject()) : nullptr;
        // No cord shows in presentation; a hidden cord shows only while the
        // view is unlocked.
        const bool show = !presentation && (!locked || !cord || !jpatchline_get_hidden(cord));
        if (show) c->updateComponentBounds();
        show_with_fade(c, show, fadeTime);
    }
}

}  // namespace qor::editor
