// Callout bubbles: small always-on-top windows, with or without an arrow,
// that point at a rectangle or a point on the screen. A content bubble
// follows a target component, fades, and deletes itself after its display
// time or when its target goes away; a message bubble shows a text on one
// line or wrapped into balanced lines, optionally led by an activity dot.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qor::app {

class MyBubbleComponent : public juce::Component {
public:
    enum Side { automatic = -1, below = 0, right = 1, above = 2, left = 3 };

    MyBubbleComponent();
    ~MyBubbleComponent() override;

    void setMargins(int horizontal, int vertical, int extraHeight);
    void setMinimumWidth(int width) { minimumWidth_ = width; }
    void setRound(double radius) { round_ = static_cast<float>(radius); }
    void setColours(juce::Colour top, juce::Colour bottom, juce::Colour outline);
    void setShowArrow(bool show) { showArrow_ = show; }
    void setTargetDistance(int distance) { targetDistance_ = distance; }
    void setPreferredSide(int side) { preferredSide_ = side; }
    void setHorizontalPreference(int preference) { horizontalPreference_ = preference; }
    void setAboveOrBelowOnly(bool only) { aboveOrBelowOnly_ = only; }
    void setShowDot(bool show, float radius) {
        showDot_ = show;
        dotRadius_ = radius;
    }
    void setDrawsBubble(bool draws) { drawsBubble_ = draws; }

    // Rectangle placement against a screen rectangle.
    void setPosition(juce::Rectangle<int> target);
    // Point placement at (x, y) beside the area.
    void setPosition(int x, int y, juce::Rectangle<int> area);
    void updatePathAndBounds(juce::Point<int> tip, juce::Rectangle<int> body);

    virtual void getContentSize(int &width, int &height) = 0;
    virtual void paintContent(juce::Graphics &, int width, int height) = 0;
    void paint(juce::Graphics &) override;

    // The side the last rectangle placement chose, and the content area.
    int placedSide() const { return placedSide_; }
    juce::Rectangle<int> getContentArea() const { return contentArea_; }
    juce::Point<int> getTip() const { return {tipX_, tipY_}; }

protected:
    // The body's width (content and margin, at least the minimum width) and
    // height (content and margin).
    juce::Point<int> bodySize();

    juce::Path shape_;
    juce::Rectangle<int> contentArea_, targetArea_;
    float round_ = 3.0f;
    int marginX_ = 16, marginY_ = 16;
    int targetDistance_ = 10;
    bool showDot_ = false;
    float dotRadius_ = 0;
    float innerBorder_ = 3.0f;
    int extraHeight_ = 0;
    int minimumWidth_ = 0;
    juce::Path dotPath_;
    juce::Colour dotColour_ = juce::Colours::red.withAlpha(0.3f);
    bool drawsBubble_ = true;
    int horizontalPreference_ = 0;
    bool showArrow_ = false;
    juce::Colour top_, bottom_, outline_;
    bool customColours_ = false;
    bool aboveOrBelowOnly_ = false;
    int tipX_ = -1, tipY_ = -1;
    int preferredSide_ = automatic;
    int placedSide_ = automatic;
};

class MyBubbleContentComponent : public MyBubbleComponent,
                                 public juce::ComponentListener,
                                 public juce::Timer {
public:
    MyBubbleContentComponent();
    ~MyBubbleContentComponent() override;

    void setFadeTimes(int fadeIn, int fadeOut) {
        fadeIn_ = fadeIn;
        fadeOut_ = fadeOut;
    }
    void setDisplayTime(int ms) { displayTime_ = ms; }
    int getDisplayTime() const { return displayTime_; }

    // Attaches to the target and shows the bubble; true when it was shown.
    bool showContentAt(juce::Component *target);
    void fadeOutAndDelete();
    juce::Component *getTarget() const { return target_; }

    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void timerCallback() override;
    void componentMovedOrResized(juce::Component &, bool moved, bool resized) override;
    void componentBeingDeleted(juce::Component &) override;
    void componentVisibilityChanged(juce::Component &) override;
    void componentParentHierarchyChanged(juce::Component &) override;

protected:
    void appear();
    void detach();

    int fadeIn_ = 0, fadeOut_ = 0;
    int displayTime_ = 0;
    bool mouseInside_ = false;
    juce::Component *target_ = nullptr;
};

// The dot that lights for a moment when a message bubble's text changes.
class ActivityIndicator : public juce::Timer {
public:
    ActivityIndicator(juce::Component *owner, juce::Colour on, juce::Colour off, bool ring = false)
        : owner_(owner), on_(on), off_(off), ring_(ring) {}
    void paint(juce::Graphics &, int width, int height);
    void trigger();
    void timerCallback() override;
    bool isActive() const { return active_ != 0; }

private:
    juce::Component *owner_;
    juce::Colour on_, off_;
    int active_ = 0;
    bool ring_;
};

class MyBubbleMessageComponent : public MyBubbleContentComponent {
public:
    // Messages wider than this wrap into balanced lines.
    static constexpr int maximumLineWidth = 250;

    MyBubbleMessageComponent();
    ~MyBubbleMessageComponent() override;

    void showAt(int x, int y, juce::Rectangle<int> area, const juce::String &text);
    void showAt(juce::Rectangle<int> area, const juce::String &text);
    bool showAt(juce::Component *target, const juce::String &text);
    void setText(const juce::String &text);

    void setActivityIndicator(std::unique_ptr<ActivityIndicator> indicator) { indicator_ = std::move(indicator); }
    ActivityIndicator *getActivityIndicator() const { return indicator_.get(); }

    void getContentSize(int &width, int &height) override;
    void paintContent(juce::Graphics &, int width, int height) override;
    virtual void paintExtraContent(juce::Graphics &) {}

    const juce::String &getText() const { return text_; }
    int getMeasuredWidth() const { return measured_; }
    bool isWrapped() const { return wrapped_; }
    const juce::TextLayout &getLayout() const { return layout_; }
    juce::Font font;
    juce::Colour textColour;

protected:
    void updateTextLayout(const juce::String &text);
    void triggerIndicator();

    juce::String text_;
    int measured_ = 0;
    bool wrapped_ = false;
    std::unique_ptr<ActivityIndicator> indicator_;
    juce::TextLayout layout_;
};

}  // namespace qor::app
