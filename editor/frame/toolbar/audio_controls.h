// The audio controls' records and components, shared with their tests.
#pragma once

#include <vector>

#include "editor/frame/toolbar/toolbar_controls.h"

namespace qor::editor::frame {

struct t_toolbarcpumeter {
    t_toolbarcontrol c;
    void *clock;
    void *qelem;
    char mode;  // 0 audio CPU, 1 frames per second
    std::vector<object *> *worlds;
    object *current;
    object *view;  // attached for its transactions
    long repaints;
};

struct t_toolbarmeterslider {
    t_toolbarcontrol c;
    object *owner;  // the mixer owner, found once, not attached
    object *global, *gaincontrol, *meter;
    char ownerlooked, gaintried, metertried;
};

// The meter's text for its mode (empty when it shows nothing).
juce::String cpumeter_text(t_toolbarcpumeter *x);
// Makes the mixer objects of the slider once, when the view has a mixer.
void meterslider_setup(t_toolbarmeterslider *x);

class ToolbarMeterSliderComponent : public ToolbarControlComponent, public juce::Timer {
public:
    static constexpr double kGainMidiPower = 4.816783015053441;
    static int valueForGain(double gain);
    static double gainForValue(int v);
    static int levelForDecibels(double d);
    // How many of the 4-pixel segments of a meter h pixels high a level
    // lights.
    static int litSegments(int level, int h);
    // The slider value of a press at y in a slider of that height.
    static int valueForY(int y, int height, bool reset);

    explicit ToolbarMeterSliderComponent(t_toolbarmeterslider *x);
    ~ToolbarMeterSliderComponent() override;
    void mouseMove(const juce::MouseEvent &) override {}
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void enablementChanged() override;
    void paint(juce::Graphics &g) override;
    void timerCallback() override;
    juce::Rectangle<int> getMeterBounds(int i) const;
    bool isLocal() const;
    bool getAudioState() const;
    void drawMeter(juce::Graphics &g, int i, juce::Rectangle<int> r, juce::Colour a, juce::Colour u,
                   juce::Colour back);

    int levels[16] = {};
    int channelCount = 2;
    long meterRepaints = 0;     // repaints the meters asked for
    long meterRepaintArea = 0;  // their pixels, summed

private:
    void drag(const juce::MouseEvent &e);
    t_toolbarmeterslider *x_;
};

}  // namespace qor::editor::frame
