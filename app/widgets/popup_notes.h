// Pop-up notes: any object, from any thread, shows a short message bubble
// beside its own box in the first view of its patcher. popup_show only
// stores the owner (weakly: an owner freed before the note is shown shows
// nothing) and the text; the note is made on the main thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/widgets/bubbles.h"
#include "qor/qor_popup.h"
#include "qor/qor_types.h"

namespace qor::app {

class PopupComponent : public MyBubbleMessageComponent {
public:
    explicit PopupComponent(juce::Component *box);
    ~PopupComponent() override;

    void show(const juce::String &text);
    juce::Component *getBox() const { return box_; }

    void componentMovedOrResized(juce::Component &, bool moved, bool resized) override;
    void componentBeingDeleted(juce::Component &) override;

private:
    juce::Component *box_;
    juce::Component::SafePointer<juce::Component> window_;
};

class Popper : public juce::AsyncUpdater {
public:
    Popper() = default;
    ~Popper() override;

    // Any thread: keeps the owner and the text for the main thread.
    void show(object *owner, const char *text);
    void handleAsyncUpdate() override;

    PopupComponent *getNote() const { return note_.getComponent(); }

private:
    std::mutex lock_;
    object *owner_ = nullptr;  // a weak pointer to the owner, or null
    // Weak pointers replaced by later calls, freed on the main thread (where
    // owners are freed too: a weak pointer freed on one thread while its
    // target is freed on another is not safe).
    std::vector<object *> retired_;
    std::string text_;
    juce::Component::SafePointer<PopupComponent> note_;
};

}  // namespace qor::app
