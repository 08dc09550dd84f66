// The application object's desktop services that need nothing of the system
// but the toolkit: following the program in and out of the front, hiding
// temporary windows, and finding a component under a screen point.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qor::app {

// Turns the toolkit's focus changes into one notice each time the program
// leaves the front and one each time it comes back: focus moving between
// the program's own windows changes nothing.
class activation_tracker {
public:
    struct notices {
        std::function<void()> suspended;  // another program is in front now
        std::function<void()> resumed;    // this one is back in front
    };
    explicit activation_tracker(notices n) : notices_(std::move(n)) {}

    // After a focus change: whether the program is in front now.
    void focus_changed(bool in_front);
    bool suspended() const { return suspended_; }

private:
    notices notices_;
    bool suspended_ = false;
};

// Hides every top-level window of the temporary kind (menus, bubbles,
// pop-ups), front to back.
void hide_all_temporary_windows();

// The front-most visible component under the screen point that the test
// accepts: searched in the front top-level window that contains the point,
// children before their parent and front children first; null when no
// top-level window contains the point or nothing there is accepted.
juce::Component *find_acceptable_component_at(juce::Point<int> screen,
                                              const std::function<bool(juce::Component *)> &accept);

}  // namespace qor::app
