// The message a cord carries, shown as a small rounded label that slides
// along the cord: for the message debugger's steps (pending, breakpoint,
// continue) and for cords asked to animate (complete line). The label
// follows a copy of the cord's path, refreshed at each trigger and whenever
// the cord changes; after a run it holds at its end and runs again, or goes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

#include "editor/canvas/zoom_controller.h"

namespace qor::editor {

class PatchlineComponent;
class PatchlineBadgeComponent;

class PatchlineMessageAnimation final : public ZoomableComponent, public juce::ChangeListener, public juce::Timer {
public:
    // The millisecond counter the runs are timed with (the toolkit's, unless
    // replaced, as tests do to step the runs by hand).
    static uint32_t (*s_clock)();

    PatchlineMessageAnimation(PatchlineComponent *cord, PatchlineBadgeComponent *badge, uint32_t holdTime,
                              uint32_t frameInterval, uint32_t travelTime, float height);
    ~PatchlineMessageAnimation() override;

    // Runs between 0.45 and 0.55 of the cord, again and again.
    void triggerPendingAnimation();
    // Runs from the start to the badge (the middle without one), again and again.
    void triggerBreakpointAnimation();
    // Runs on from the badge to the end, once; nothing when the label is
    // already at the end.
    void triggerContinueAnimation();
    // Runs from where the label is to the end, taking the debugger's
    // illustration speed into account (the time goes to the cord's
    // "pulsationtime"); with repeat, again and again.
    void triggerCompleteLineAnimation(bool repeat);

    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;
    using ZoomableComponent::paint;
    void paint(juce::Graphics &g) override;
    void changeListenerCallback(juce::ChangeBroadcaster *source) override;
    void timerCallback() override;

    float getStartPosition() const { return start_; }
    float getEndPosition() const { return end_; }
    float getCurrentPosition() const { return current_; }
    uint32_t getTravelTime() const { return travelTime_; }
    bool isHolding() const { return holding_; }
    bool getRepeat() const { return repeat_; }
    const juce::String &getText() const { return text_; }
    juce::Colour getColour() const { return colour_; }
    float getPathLength() const { return path_.getLength(); }

private:
    void refreshPath();
    float badgePoint() const;
    void begin(const char *colourName, float start, float end, bool repeat);

    PatchlineComponent *cord_;
    PatchlineBadgeComponent *badge_;
    uint32_t holdTime_, frameInterval_, travelTime_;
    float height_;
    juce::Path path_;
    float start_ = 0, end_ = 0;
    uint32_t startTime_ = 0;
    bool repeat_ = false, holding_ = false;
    float current_ = 0;
    juce::String text_;
    juce::Font font_;
    juce::Colour colour_;
    float textWidth_ = 0;
};

}  // namespace qor::editor
