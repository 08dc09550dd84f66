// The probes of the cord under the mouse. The signal probe opens a bubble
// that draws the current values of a signal cord, one row per channel, a
// page of at most 16 at a time (Space or Right for the next page, Left for
// the one before) with the visualizer chosen by Up and Down; the event probe
// shows the last message that went through a message cord and keeps it
// current while the cord reports new ones. The rows are drawn by the
// visualizers a signal layer publishes (qor/qor_visualizers.h).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>

#include "app/widgets/bubbles.h"
#include "editor/canvas/patcher_component.h"
#include "qor/qor_visualizers.h"

namespace qor::editor {

class PatchlineComponent;

// The visualizer hook bound to the name when it is a record of this
// version and of the kind asked for; null otherwise (nothing bound, or an
// object or a record of another kind or version).
const t_visualizer_hook *visualizer_hook(const char *name, uint32_t kind);

class SignalBubbleComponent final : public qor::app::MyBubbleContentComponent, public juce::KeyListener {
public:
    static constexpr int kMaxVisibleChannels = 16;

    SignalBubbleComponent();
    ~SignalBubbleComponent() override;

    // Shows the bubble on the desktop (ignoring the mouse and keys) beside
    // the screen rectangle around the point.
    void open(juce::Point<int> at);
    // The channels from `first`, as many as the bubble shows or as remain.
    int shownChannels() const;
    // Tells the signal layer which channels are shown now.
    void activateShown() const;
    // "1 - 16 of 40" while paging, else empty.
    juce::String getPagingText() const;
    // The visualizer's name, with the next one's when there are several.
    juce::String getVisualizerText() const;

    bool keyPressed(const juce::KeyPress &key) override;
    bool keyPressed(const juce::KeyPress &key, juce::Component *) override;
    void getContentSize(int &width, int &height) override;
    void paintContent(juce::Graphics &g, int width, int height) override;

    juce::Font font;
    int contentWidth = 100;
    int lineHeight = 0;
    int visibleChannels = 1;
    int channelCount = 1;
    int firstChannel = 0;
    int visualizerCount = 0;

    // The visualizer chosen, kept under "visualizer_index"; -1 until the
    // first bubble reads it.
    static int m_visualizer;
};

class SignalProbePatcherComponentListener final : public PatcherComponentListener, public juce::Timer {
public:
    explicit SignalProbePatcherComponentListener(PatcherComponent *c) : canvas(c) {}
    ~SignalProbePatcherComponentListener() override;

    void mouseEnterLine(PatcherComponent *) override { enter(); }
    void mouseEnterLineLocked(PatcherComponent *) override { enter(); }
    void mouseExitLine(PatcherComponent *) override { exit(); }
    void mouseExitLineLocked(PatcherComponent *) override { exit(); }
    void freeingLine(PatcherComponent *, juce::Component *cord) override;
    void timerCallback() override;

    SignalBubbleComponent *getBubble() const { return signalBubble.getComponent(); }
    PatchlineComponent *getProbedCord() const { return probedCord; }

private:
    void enter();
    void exit();
    void closeBubble();

    juce::Component::SafePointer<SignalBubbleComponent> signalBubble;
    PatchlineComponent *probedCord = nullptr;
    bool messageProbe = false;
    PatcherComponent *canvas;
    juce::WeakReference<juce::Component> keyTarget;
};

class EventProbePatcherComponentListener final : public PatcherComponentListener, public juce::Timer {
public:
    static constexpr int kDelay = 100;

    EventProbePatcherComponentListener(PatcherComponent *c, symbol *name_space) : canvas(c), classNamespace(name_space) {}
    ~EventProbePatcherComponentListener() override;

    void mouseEnterLine(PatcherComponent *) override { enter(); }
    void mouseEnterLineLocked(PatcherComponent *) override { enter(); }
    void mouseExitLine(PatcherComponent *) override { exit(); }
    void mouseExitLineLocked(PatcherComponent *) override { exit(); }
    void freeingLine(PatcherComponent *, juce::Component *cord) override;
    void lineWatchpointGotMessage(PatcherComponent *, juce::Component *cord) override;
    void timerCallback() override;

    qor::app::MyBubbleMessageComponent *getBubble() const { return bubble.getComponent(); }
    PatchlineComponent *getProbedCord() const { return probedCord; }

private:
    void enter();
    void exit();
    void closeBubble();
    // Posts the text as it is, from the cord's source, while Alt is held.
    void postWithAlt(const std::string &text) const;

    juce::Component::SafePointer<qor::app::MyBubbleMessageComponent> bubble;
    PatchlineComponent *probedCord = nullptr;
    PatcherComponent *canvas;
    juce::Rectangle<int> anchor;
    symbol *classNamespace;
};

}  // namespace qor::editor
