// The viewport that scrolls a canvas's content: animated programmatic
// scrolling in 33 ms steps, the strips beside the content painted in the
// patcher's background, arrow keys only when the preference asks, and every
// change of the visible area reported to the view. It keeps a picture of
// what it shows between frames, so that a scroll moves the pixels already
// drawn and draws only the strip it uncovers.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

namespace qor::editor {

class PatcherComponent;
class ScrollbarFader;

class PatcherViewport final : public juce::Viewport, private juce::Timer {
public:
    static constexpr int kAnimationPeriod = 33;

    explicit PatcherViewport(PatcherComponent *canvas);
    ~PatcherViewport() override;

    // Moves toward target in timer steps until the toolkit's millisecond
    // counter reaches end (ms).
    void startAnimation(juce::Point<int> target, uint32_t end);
    void stopAnimation();
    bool isAnimating() const { return endTime_ != 0; }
    uint32_t getAnimationEndTime() const { return endTime_; }
    juce::Point<int> getAnimationTarget() const { return target_; }
    // One animation step at the time now (ms): what the timer runs.
    void animationStep(uint32_t now);

    bool clamp = true;  // a programmatic scroll pulls the view back inside the content
    juce::Component *getMappingOverlay() const { return overlay_.get(); }

    void paint(juce::Graphics &g) override;
    bool keyPressed(const juce::KeyPress &key) override;
    void visibleAreaChanged(const juce::Rectangle<int> &area) override;
    void componentMovedOrResized(juce::Component &c, bool wasMoved, bool wasResized) override;

    // The fading of the scroll bars (by the look-and-feel's fade-out time).
    ScrollbarFader *getScrollbarFader() const { return fader_.get(); }

    // Drops the kept picture (it is drawn again whole at the next frame).
    void releaseScrollImage();
    // The area (in pixels of the picture) drawn anew by the last frame; -1
    // once another cached image has taken the picture's place.
    long getLastDrawnArea() const;
    // Whether every pixel the viewport and its children paint is opaque: the
    // content covers the area it is shown in and fills it with an opaque
    // background, and the strips beside that area are filled opaque too. The
    // kept picture then needs no alpha.
    bool paintsOpaque() const;

private:
    class ScrollImage;
    // The colour of the strips beside the content.
    juce::Colour getStripColour() const;
    void timerCallback() override;
    // The picture, while it is still the component's cached image.
    ScrollImage *keptPicture() const;

    ScrollImage *scrollImage_ = nullptr;  // owned by the component as its cached image

    PatcherComponent *canvas_;
    uint32_t endTime_ = 0;
    juce::Point<int> target_;
    std::unique_ptr<juce::Component> overlay_;
    std::unique_ptr<ScrollbarFader> fader_;
};

}  // namespace qor::editor
