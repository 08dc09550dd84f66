// Pop-up notes: see popup_notes.h.
#include "app/widgets/popup_notes.h"

#include <utility>

#include "app/widgets/widget_services.h"
#include "platform/toolkit_text.h"
#include "qor/qor.h"
#include "qor/qor_registration.h"

namespace qor::app {

// --- The note ---------------------------------------------------------------------

PopupComponent::PopupComponent(juce::Component *box) : box_(box) {
    setInterceptsMouseClicks(true, true);
    setActivityIndicator(std::make_unique<ActivityIndicator>(this, juce::Colour(255, 230, 128), juce::Colour(153, 153, 153)));
    setFadeTimes(0, 250);
    setDisplayTime(1500);
    setShowArrow(true);
    setTargetDistance(1);
}

PopupComponent::~PopupComponent() {
    // window_ goes null by itself once the window is deleted, so the listener is removed only from
    // a window that still exists.
    if (window_) window_->removeComponentListener(this);
}

// Each call reuses the same bubble. The text is laid out before the bubble is placed, because the
// placing depends on the size the text needs. The window is followed from the first call that
// finds one.
void PopupComponent::show(const juce::String &text) {
    if (!isOnDesktop())
        addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    updateTextLayout(text);
    // A note already at its box takes the new text's size there.
    if (box_ && getTarget() == box_) setPosition(box_->getScreenBounds());
    if (showContentAt(box_)) triggerIndicator();
    if (box_ && !window_) {
        juce::Component *window = box_->getTopLevelComponent();
        // A box without a parent is its own top-level component. There is nothing to follow then,
        // and window_ stays null so that the next show looks again.
        if (window != box_) {
            window_ = window;
            window->addComponentListener(this);
        }
    }
}

// Moving the window shifts the box on the screen without a move callback from the box itself, so
// the window is watched and the place is worked out again from the box's screen bounds.
void PopupComponent::componentMovedOrResized(juce::Component &c, bool moved, bool resized) {
    if (&c == window_.getComponent()) {
        if (box_) setPosition(box_->getScreenBounds());
        return;
    }
    MyBubbleMessageComponent::componentMovedOrResized(c, moved, resized);
}

void PopupComponent::componentBeingDeleted(juce::Component &c) {
    if (&c == window_.getComponent()) {
        c.removeComponentListener(this);
        window_ = nullptr;
        return;
    }
    MyBubbleMessageComponent::componentBeingDeleted(c);
}

// --- The hand-over from any thread ----------------------------------------------------------

Popper::~Popper() {
    // First, so that no queued update can run on a partly destroyed object.
    cancelPendingUpdate();
    delete note_.getComponent();
    std::vector<object *> weak;
    {
        std::lock_guard<std::mutex> hold(lock_);
        weak = std::exchange(retired_, {});
        if (owner_) weak.push_back(std::exchange(owner_, nullptr));
    }
    for (object *w : weak) object_free(w);
}

// Calls made before the main thread runs merge into one update: show(a, "1") followed by show(b,
// "2") leaves b's weak pointer in owner_, a's in retired_, and only "2" to be shown.
void Popper::show(object *owner, const char *text) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        text_ = text ? text : "";
        // The owner is held weakly: one freed before the main thread takes it
        // is seen as gone, not read.
        if (!owner_ || weakptr_get(owner_) != owner) {
            if (owner_) retired_.push_back(owner_);
            owner_ = owner ? weakptr_new(owner) : nullptr;
        }
    }
    triggerAsyncUpdate();
}

void Popper::handleAsyncUpdate() {
    object *weak = nullptr;
    juce::String text;
    std::vector<object *> retired;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Taking the pointer leaves owner_ null, so the next call makes a new weak pointer even
        // for the same owner.
        weak = std::exchange(owner_, nullptr);
        retired = std::exchange(retired_, {});
        text = qor::platform::toolkit_string(text_);
    }
    for (object *w : retired) object_free(w);
    object *owner = weak ? static_cast<object *>(weakptr_lock(weak)) : nullptr;
    PopupComponent *note = note_.getComponent();
    // A null owner passed to show gives a null weak, which is not the same as an owner that has
    // gone: a note that already exists still shows the new text.
    if (weak && !owner) {
        note = nullptr;  // the owner went away before its note was shown
    } else if (!note && owner) {
        if (juce::Component *box = widgets().box_component(owner)) {
            note = new PopupComponent(box);
            note_ = note;
        }
    }
    // The owner stays locked while its box is looked up. The unlock needs the weak pointer, so it
    // comes before the free.
    if (owner) weakptr_unlock(weak);
    if (weak) object_free(weak);
    if (note) note->show(text);
}

}  // namespace qor::app

extern "C" {

void *popup_new(void) { return new qor::app::Popper(); }

void popup_free(void *popup) { delete static_cast<qor::app::Popper *>(popup); }

void popup_show(void *popup, object *x, const char *text) {
    if (popup) static_cast<qor::app::Popper *>(popup)->show(x, text);
}

}  // extern "C"
