// The patcher view's toolkit set-up and shut-down (see the source).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor::editor {

// Takes the toolkit's log lines into the program's log (level 2, "%s").
class QorJuceLogger final : public juce::Logger {
public:
    ~QorJuceLogger() override;
    // Makes the one logger on first use (any thread) and makes it current.
    static QorJuceLogger &createAndMakeCurrent();

protected:
    void logMessage(const juce::String &message) override;
};

// The kernel event-context variant of a toolkit event kind: mouse, keys,
// command, paint and window events have their own, the others none.
long event_context_variant(int kind);

// What a tooltip client may add to the toolkit's tooltips: its own delay
// before the tip shows (0: the tooltip window's) and a say in where the tip
// goes (screen pixels, after the look-and-feel placed it near the pointer).
class TooltipHooks {
public:
    virtual ~TooltipHooks() = default;
    virtual int getDelayBeforeTipAppears() { return 0; }
    virtual void updateTooltipBounds(const juce::String & /*tip*/, juce::Point<int> /*pointer*/,
                                     juce::Rectangle<int> /*parentArea*/, juce::Rectangle<int> & /*bounds*/) {}
};

// The program's tooltip window: it asks the client under the mouse for its
// delay before each tip and lets it move the tip once placed.
class QorTooltipWindow final : public juce::TooltipWindow {
public:
    explicit QorTooltipWindow(int defaultDelay);
    juce::String getTipFor(juce::Component &c) override;
    void moved() override { letClientPlaceTip(); }
    void resized() override { letClientPlaceTip(); }
    // The delay before a tip that the last client asked for (or the default).
    int getDelayInUse() const { return delay_; }

private:
    void letClientPlaceTip();
    int defaultDelay_, delay_;
    juce::Component::SafePointer<juce::Component> client_;
    juce::String tip_;
    // Where the client last put the tip (the toolkit's calls after a move
    // come more than once).
    juce::Rectangle<int> placed_;
    bool placing_ = false;
};

// The event-context parameter of a window peer: what the event-context
// callback gives the kernel as the data of that window's events in place of
// the peer (null: the peer itself). Kept by the peer's address, so any
// event's data may be looked up, whether it is a peer or not.
void set_peer_event_context_param(juce::ComponentPeer *peer, void *param);
void *peer_event_context_param(const void *peer);

void patcherview_initjuce();
void patcherview_uninitjuce();

// What the set-up installed (null before it and after the shut-down).
juce::EventContextCallback *installed_event_context_callback();
juce::TooltipWindow *installed_tooltip_window();
juce::LookAndFeel *installed_look_and_feel();

}  // namespace qor::editor

extern "C" {
// Posts the number of paint rectangles that will be deferred and makes it the
// toolkit's limit (0 or less: none; beyond it a window's waiting rectangles
// are joined into one).
void qor_set_maxdeferredpaintrects(long n);
// Turns the toolkit's typeface font fallback on (nonzero) or off.
void qor_set_enablefontfallback(long on);
}
