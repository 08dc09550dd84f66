// Mouse events made by a test: the main mouse source at a point of a
// component, with the modifiers given, pressed and sent now, one click.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor::test {

inline juce::MouseEvent mouse_event_on(juce::Component *c, juce::Point<float> at, juce::ModifierKeys mods = {}) {
    const juce::Time now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            at,
            mods,
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            c,
            c,
            now,
            at,
            now,
            1,
            false};
}

}  // namespace qor::test
