// The bubble a watched cord shows at its badge when its watchpoint catches a
// message: the watchpoint's last message, with an activity dot that lights
// at each one, for a moment (the bubble closes itself unless the mouse rests
// on it). It belongs to the desktop; the cord keeps a weak link to it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/widgets/bubbles.h"

namespace qor::editor {

class PatchlineComponent;

class WatchpointDisplayComponent final : public qor::app::MyBubbleMessageComponent {
public:
    static constexpr int kDisplayTime = 1500;
    static constexpr int kFadeOutTime = 250;

    explicit WatchpointDisplayComponent(PatchlineComponent *cord);
    ~WatchpointDisplayComponent() override;

    // Shows the watchpoint's last message at the cord's badge; nothing when
    // the cord has no watchpoint or the message is empty.
    void show();
    PatchlineComponent *getCordComponent() const { return cord_; }

private:
    PatchlineComponent *cord_;
};

// Repaints the badges and the watchpoint displays of every view (the
// debugger's tracing, which dims the badges, changed).
void watchpoint_marks_redraw();

}  // namespace qor::editor
