// The canvas's hover feedback: the assistance bubble of the inlet or outlet
// under the mouse (or its text in the clue bar), the hilite of that inlet or
// outlet and of its cords, and the hover state of the cord under the mouse
// with the cursor for dragging its segment. Each is a listener of the canvas.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

#include "editor/canvas/patcher_component.h"

namespace qor::app {
class MyBubbleMessageComponent;
}

namespace qor::editor {

// The carrier of one assistance bubble: an invisible child of the canvas
// that takes no clicks and shows the bubble on the desktop. Deleting it
// closes the bubble.
class AssistanceComponent final : public juce::Component {
public:
    explicit AssistanceComponent(PatcherComponent *canvas);
    ~AssistanceComponent() override;
    // Shows the assistance of the inlet or outlet under the mouse.
    void show();
    qor::app::MyBubbleMessageComponent *getBubble() const;

private:
    PatcherComponent *canvas_;
    juce::Component::SafePointer<juce::Component> bubble_;
};

class AssistancePatcherComponentListener final : public PatcherComponentListener,
                                                 public juce::Timer,
                                                 public juce::MouseListener {
public:
    ~AssistancePatcherComponentListener() override;

    void mouseEnterOutletArea(PatcherComponent *canvas) override { enterArea(canvas, 1000); }
    void mouseEnterInletArea(PatcherComponent *canvas) override { enterArea(canvas, 2000); }
    void mouseExitOutletArea(PatcherComponent *) override { exitArea(); }
    void mouseExitInletArea(PatcherComponent *) override {
        pendingCanvas = nullptr;
        exitArea();
    }
    void mouseConnectBegin(PatcherComponent *) override { assistance.reset(); }
    void mouseConnectEnd(PatcherComponent *) override { assistance.reset(); }
    void mouseEnterBox(BoxComponent *box) override;
    void mouseExitBox(BoxComponent *box) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void timerCallback() override;

    // Makes the assistance for the canvas (none in presentation).
    void makeAssistanceComponent(PatcherComponent *canvas);
    AssistanceComponent *getAssistance() const { return assistance.get(); }
    // The delay the timer was last started with, in ms.
    int getLastDelay() const { return lastDelay; }

    // The clock of the re-entry windows (ms); tests set their own.
    static uint32_t (*clock)();

private:
    void enterArea(PatcherComponent *canvas, uint32_t window);
    void exitArea();

    std::unique_ptr<AssistanceComponent> assistance;
    PatcherComponent *pendingCanvas = nullptr;
    const void *lastBox = nullptr;  // compared, never followed
    uint32_t lastEnterTime = 0;
    bool inIoArea = false;
    int lastDelay = -1;
    juce::Component::SafePointer<juce::Component> listenedBox;
};

// The hilite of the inlet or outlet under the mouse and of its cords.
class BoxIOComponentListener final : public PatcherComponentListener {
public:
    void mouseEnterOutletArea(PatcherComponent *canvas) override { enter(canvas, true); }
    void mouseEnterInletArea(PatcherComponent *canvas) override { enter(canvas, false); }
    void mouseExitOutletArea(PatcherComponent *canvas) override { exit(canvas, true); }
    void mouseExitInletArea(PatcherComponent *canvas) override { exit(canvas, false); }

private:
    static void enter(PatcherComponent *canvas, bool outlet);
    static void exit(PatcherComponent *canvas, bool outlet);
};

// The cord under the mouse: its hover state and the cursor over its segment.
class PatchlinePatcherComponentListener final : public PatcherComponentListener, public juce::Timer {
public:
    explicit PatchlinePatcherComponentListener(PatcherComponent *c) : canvas(c) {}
    ~PatchlinePatcherComponentListener() override { stopTimer(); }

    void mouseEnterOutletArea(PatcherComponent *) override { handleMouseExitLine(); }
    void mouseEnterInletArea(PatcherComponent *) override { handleMouseExitLine(); }
    void mouseEnterBox(BoxComponent *) override { handleMouseExitLine(); }
    void mouseEnterLine(PatcherComponent *canvas) override;
    void mouseExitLine(PatcherComponent *canvas) override;
    void freeingLine(PatcherComponent *canvas, juce::Component *cord) override;
    void timerCallback() override { handleMouseExitLine(); }

    void handleMouseExitLine();
    juce::Component *getHoverCord() const { return hoverCord.getComponent(); }

private:
    PatcherComponent *canvas;
    juce::Component::SafePointer<juce::Component> hoverCord;
};

// The delete button shown on a cord under the mouse in a locked view with
// "lockededit": a red disc with a white cross. Leaving it removes it; a
// release on it removes it and deletes the cord.
class PatchlineDeleterComponent final : public ZoomableComponent {
public:
    // x, y: the canvas position of its top-left corner.
    PatchlineDeleterComponent(PatcherComponent *canvas, PatchlineComponent *cord, double x, double y);

    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;
    void paint(juce::Graphics &g) override;
    void mouseExit(const juce::MouseEvent &) override;
    void mouseDown(const juce::MouseEvent &) override;
    void mouseUp(const juce::MouseEvent &) override;

    PatchlineComponent *getCord() const;
    // Places it at another canvas position.
    void moveTo(double x, double y);

    static constexpr int kSize = 16;

private:
    PatcherComponent *canvas_;
    juce::Component::SafePointer<juce::Component> cord_;
    // The cord object, only ever compared with the canvas's map.
    object *line_;
    double x_, y_;
    bool pressed_ = false;
};

}  // namespace qor::editor
