// What a patcher window's bounds constrainer asks of the frame it shows
// around the patcher's canvas: whether the frame is animating the window
// itself, and the two conversions between the frame's bounds and the
// canvas's. The window's size limits are the canvas's, not the frame's.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor::desktop {

class PatcherFrameBounds {
public:
    virtual bool isAnimatingWindowBounds() const = 0;
    // The canvas rectangle inside that frame rectangle (bars, toolbars,
    // drawer and tabs taken off), and the frame rectangle around a canvas.
    virtual juce::Rectangle<int> getPatcherComponentBoundsForPatcherFrameComponentBounds(
        juce::Rectangle<int> frame) const = 0;
    virtual juce::Rectangle<int> getBoundsForPatcherComponentBounds(juce::Rectangle<int> canvas) const = 0;

protected:
    ~PatcherFrameBounds() = default;
};

}  // namespace qor::desktop
